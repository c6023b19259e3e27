/*
 * Connects the current-call object, the exchange windows and the station profile to the main
 * window through hook callbacks. One caption object, made on first use, is shared by the
 * installer, the profile callback and the refresh function. The timer and title callbacks hold a
 * QPointer, so they do nothing once the window is destroyed.
 */
#include "ActiveCallLink.h"
#include "MainForm.h"
#include "TimersKavro.h"
#include "controls/CaptionPanelZr.h"
#include "controls/VirtualKeys.h"
#include "exchange/ExchangeHooks.h"
#include "qso/call/ActiveCall.h"
#include "qso/call/CallSignKey.h"
#include "qso/call/MainFormCaption.h"
#include "Utils/station/MyData.h"
#include <QPointer>

namespace {
TMainFormCaption& mainFormCaption()
{
    static TMainFormCaption caption;
    return caption;
}
}  // namespace

void InstallActiveCallLink(TMainForm& form)
{
    CreateActiveCall();
    QPointer<TMainForm> window(&form);
    TActiveCallHooks& hooks = ActiveCallHooks();
    hooks.DisableLookupTimers = [window] {
        if (window && window->Timers) {
            window->Timers->SearchInLocalBaseTimer.stop();
            window->Timers->SearchInInternetBaseTimer.stop();
        }
    };
    // SuperCheckLink.cpp wraps this callback when it is installed, so this assignment has to come
    // first; run later, it would drop the wrapper.
    hooks.EnableLookupTimers = [window] {
        if (window && window->Timers) {
            window->Timers->SearchInLocalBaseTimer.start();
            window->Timers->SearchInInternetBaseTimer.start();
        }
    };
    hooks.RunInternetLookupNow = [window] {
        if (window && window->Timers && window->Timers->OnInternetSearch)
            window->Timers->OnInternetSearch();
    };

    TMainFormCaption& caption = mainFormCaption();
    caption.OnSetCaption = [window](const QString& text) {
        // An unchanged title returns here without a repaint of the caption panel.
        if (!window || text == window->windowTitle())
            return;
        window->setWindowTitle(text);
        if (window->CaptionPanel)
            window->CaptionPanel->update();
    };
    // The station data announces a new profile; what was there runs too.
    auto previous = StationHooks().ProfileChanged;
    // The earlier callback is captured by value and runs first, so installing this link twice
    // would run the profile step twice.
    StationHooks().ProfileChanged = [previous] {
        if (previous)
            previous();
        mainFormCaption().SetProfile(MyData().FProfile);
    };

    // The exchange windows' operator calls: the Qt key alone (they get no scan code).
    ExchangeHooks().CallSignKeyTranslation = [](int key, int modifiers, QChar typed) {
        const auto mods = Qt::KeyboardModifiers(modifiers);
        return TranslateTypedCallSignChar(CallSignKeyState(QStringLiteral("TExportForm")), cskCall,
                                          CallSignKeyOfQtKey(key, mods), QtModifiersToShiftState(mods), typed);
    };
}

void RefreshMainFormCaption() { mainFormCaption().SetCaption(); }
