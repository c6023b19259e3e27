/*
 * Installs a hook that shows an answer page in a modal window on the stack and runs a nested event
 * loop until that window is hidden, so the caller waits.
 */
#include "QSLAnswerPage.h"
#include "WebForm.h"
#include "exchange/qsl/QSLServices.h"
#include <QEventLoop>
#include <QStatusBar>

void InstallQSLAnswerPage()
{
    QSLServiceHooks().ShowAnswerPage = [](const QString& caption, const QString& html, const QString& statusText) {
        TWebForm form;
        form.setWindowTitle(caption);
        form.SetHTML(html);
        form.StatusBar->showMessage(statusText);
        form.setWindowModality(Qt::ApplicationModal);
        form.show();
        QEventLoop loop;
        while (form.isVisible())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    };
}
