#include "TermSignal.h"
#include "MainBlock.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/core/Utils_Msg.h"
#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gSignalPair[2] = {-1, -1};

void onSignalRaised(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPair[0], &byte, 1);
}
}  // namespace

void InstallTerminationSignals()
{
    if (gSignalPair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPair) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onSignalRaised;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void WatchTerminationSignals(std::function<void()> onSignal)
{
    if (gSignalPair[1] < 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalPair[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal = std::move(onSignal)] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(gSignalPair[1], &byte, 1);
        if (onSignal)
            onSignal();
    });
}

namespace {
void rejectModal(QWidget* modal)
{
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

// Every open modal dialog, innermost first: each one's loop ends once the
// caller returns to it.
void rejectModalDialogs()
{
    for (int guard = 0; guard < 32; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        rejectModal(modal);
        QCoreApplication::processEvents();
    }
}

// Rejects each modal window as it is shown, from inside its own loop (a
// reject before the loop begins would leave the loop waiting), until the
// main loop runs.
class TRejectModalsOnShow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && w->isModal())
                QMetaObject::invokeMethod(w, [w] { rejectModal(w); }, Qt::QueuedConnection);
        }
        return false;
    }
};

void reportUnattended(const std::function<void(const QString& line)>& debugLog, const QString& text, const QString& caption)
{
    QString line = caption + QStringLiteral(": ") + text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    AddMessageLine(line, false);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    if (!debugLog)
        return;
    if (QThread::currentThread() == qApp->thread())
        debugLog(line);
    else
        QMetaObject::invokeMethod(qApp, [debugLog, line] { debugLog(line); }, Qt::QueuedConnection);
}
}  // namespace

namespace {
TRejectModalsOnShow* gRejectOnShow = nullptr;  // while the start-up's questions are answered
}

void AnswerStartUpAsCancel(std::function<void(const QString& line)> debugLog)
{
    if (gRejectOnShow || MainLoopRuns())
        return;
    SetMsgUnattended(
        [debugLog = std::move(debugLog)](const QString& text, const QString& caption) {
            reportUnattended(debugLog, text, caption);
        },
        true);
    gRejectOnShow = new TRejectModalsOnShow(qApp);
    qApp->installEventFilter(gRejectOnShow);
    WhenMainLoopRuns(StopAnsweringStartUpAsCancel);
    rejectModalDialogs();
}

void StopAnsweringStartUpAsCancel()
{
    delete gRejectOnShow;
    gRejectOnShow = nullptr;
}

void CloseProgramOrdinarily(QWidget* mainWindow)
{
    // A dialog's own loop must end before the main window can close.
    rejectModalDialogs();
    if (mainWindow)
        mainWindow->close();
    else
        QCoreApplication::quit();
}

void ReportBoxesUnattended(std::function<void(const QString& line)> debugLog)
{
    SetMsgUnattended([debugLog = std::move(debugLog)](const QString& text, const QString& caption) {
        reportUnattended(debugLog, text, caption);
    });
}
