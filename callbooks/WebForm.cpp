/*
 * Shows HTML in a top-level window and passes clicked web links to the callbook host. SetHTML()
 * fills the view, which gets no resources through loadResource() and does not navigate itself.
 * Closing hides the window, so the object, its text and its place survive until its parent or
 * owner deletes it.
 */
#include "WebForm.h"
#include "CallbookHost.h"
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

TWebView::TWebView(QWidget* parent) : QTextBrowser(parent)
{
    // With both switches off a click just emits anchorClicked, and the handler below decides. QUrl
    // gives the scheme in lower case, so "HTTP:" passes the test too.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    QFont f(QStringLiteral("Times New Roman"));
    setFont(f);
    // A default style sheet affects only HTML set after it, so it has to be in place before
    // SetHTML().
    document()->setDefaultStyleSheet(QStringLiteral("pre, code, tt { font-family: 'Courier New'; }"));
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            CallbookHost().OpenURL(url.toString());
    });
}

QVariant TWebView::loadResource(int, const QUrl&) { return {}; }

TWebForm::TWebForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("WebForm"));
    auto* layout = new QVBoxLayout(this);
    WebView = new TWebView(this);
    WebView->setObjectName(QStringLiteral("WebView"));
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottom = new QHBoxLayout(BottomPanel);
    CloseButton = new QPushButton(QStringLiteral("Close"), BottomPanel);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    bottom->addStretch();
    bottom->addWidget(CloseButton);
    bottom->addStretch();
    layout->addWidget(WebView, 1);
    layout->addWidget(BottomPanel);
    layout->addWidget(StatusBar);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    resize(640, 480);
    // Centring needs the final size, so it follows resize(). On a 1920 x 1080 area at the origin,
    // (959, 539) minus (319, 239) puts the corner at (640, 300).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TWebForm::SetHTML(const QString& html) { WebView->setHtml(html); }

void TWebForm::closeEvent(QCloseEvent* event)
{
    // Ignoring the event stops Qt from going on with the close.
    hide();
    event->ignore();
}
