/*
 * Shows a service's HTML answer in the window and checks that displaying it fetches nothing, that
 * only web links are handed to the host for opening, and that closing merely hides the window.
 */
#include "CallbookTestSupport.h"
#include "callbooks/WebForm.h"
#include <QPushButton>

TEST_F(TLookupFixture, WebFormLoadsNothingRemoteAndOpensOnlyWebLinks)
{
    TWebForm form;
    // Both the style sheet and the image point at the test server, so any attempt to load them
    // would appear in its request list.
    form.SetHTML(QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"></head><body><img src=\"%2\">"
                                "<p>Upload <a href=\"https://lotw.example/x\">done</a> <a href=\"file:///etc/passwd\">f</a>"
                                " <a href=\"javascript:alert(1)\">j</a></p><pre>log</pre></body></html>")
                     .arg(Server.Url(QStringLiteral("/style.css")), Server.Url(QStringLiteral("/x/DL1ABC.jpg"))));
    form.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.WebView->toPlainText().contains(QLatin1String("Upload done")));
    for (const QString& link : {QStringLiteral("https://lotw.example/x"), QStringLiteral("file:///etc/passwd"),
                                QStringLiteral("javascript:alert(1)"), QStringLiteral("http://a.example/")})
        emit form.WebView->anchorClicked(QUrl(link));
    EXPECT_EQ(Host.OpenedURLs, QStringList({"https://lotw.example/x", "http://a.example/"}));
    // The page shown is still the answer: a link never navigates the view.
    EXPECT_TRUE(form.WebView->toPlainText().contains(QLatin1String("Upload done")));

    form.CloseButton->click();
    EXPECT_FALSE(form.isVisible());
    form.show();
    form.close();
    EXPECT_FALSE(form.isVisible());
    // The native window still exists after close(), so the form can be shown again.
    EXPECT_TRUE(form.testAttribute(Qt::WA_WState_Created));
    // Checked last, after the view had every chance to fetch: no request at all.
    EXPECT_TRUE(Server.Requests.empty());
}
