#pragma once
#include <QTextBrowser>
#include <QWidget>

class QPushButton;
class QStatusBar;

// The HTML view of TWebForm: shows the text it is given and nothing else;
// no image, style sheet or other resource is fetched from anywhere.
class TWebView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TWebView(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
};

// A stay-on-top window that shows an HTML answer. Links open only in the
// browser, and only http and https ones; Close hides the window.
class TWebForm : public QWidget {
    Q_OBJECT
public:
    explicit TWebForm(QWidget* parent = nullptr);
    void SetHTML(const QString& html);

    TWebView* WebView = nullptr;
    QStatusBar* StatusBar = nullptr;
    QWidget* BottomPanel = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
};
