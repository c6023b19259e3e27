/*
 * Supplies the default host and the access point to the installed one. CallbookHost() returns the
 * host set by SetCallbookHost, or a static default created on first use.
 */
#include "CallbookHost.h"
#include "SearchInInternet.h"
#include <QDesktopServices>
#include <QUrl>

QWidget* TCallbookHost::CreateAndShowForm(const QString& windowName, bool noFocus)
{
    // Without the program's factory: the look-up windows this library makes.
    for (uint8_t kind = skQRZRU; kind <= skClublog; ++kind) {
        const TSearchKindInfo* info = SearchKindInfo(kind);
        if (windowName != QLatin1String(info->WindowName))
            continue;
        // An existing window is reused; only without one is the registered factory asked, and a
        // product of another class gives null.
        TSearchInInternetForm* form = GetInternetSearchForm(kind);
        if (!form) {
            const auto factory = CallbookFormFactory(windowName);
            if (!factory)
                return nullptr;
            form = qobject_cast<TSearchInInternetForm*>(factory(nullptr));
            if (!form)
                return nullptr;
        }
        // Qt reads this attribute when the window is shown, so it must be set before show().
        if (noFocus)
            form->setAttribute(Qt::WA_ShowWithoutActivating);
        form->show();
        return form;
    }
    return nullptr;
}

void TCallbookHost::OpenURL(const QString& url)
{
    const QUrl u(url);
    // Other schemes, such as "file:", are dropped silently. QUrl lower-cases the scheme, so
    // "HTTPS:" passes too.
    if (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(u);
}

namespace {
TCallbookHost* gHost = nullptr;
}

TCallbookHost& CallbookHost()
{
    static TCallbookHost defaultHost;
    return gHost ? *gHost : defaultHost;
}

void SetCallbookHost(TCallbookHost* host) { gHost = host; }
