#include "MainBlock.h"
#include "controls/WaitForm.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/ZrException.h"
#include <QPointer>
#include <QWidget>
#include <vector>

uint32_t MyMessageToFlash = 0;

namespace {
// While the main block's event loop runs (an exit outside it would make
// every later nested loop return at once).
bool gInMainLoop = false;

std::vector<std::function<void()>>& waitingForMainLoop()
{
    static std::vector<std::function<void()>> actions;
    return actions;
}

QPointer<QWidget>& mainWindowReference()
{
    static QPointer<QWidget> window;
    return window;
}

// A second start's request: the running main window comes forward and is
// told to flash.
void bringMainWindowForward()
{
    QWidget* w = MainWindow();
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    else
        w->raise();
    w->activateWindow();
    PostMessageZr(w, MyMessageToFlash, 0, 0);
}
}

void SetMainWindow(QWidget* window)
{
    mainWindowReference() = window;
}

void WhenMainLoopRuns(std::function<void()> action)
{
    if (!action)
        return;
    if (gInMainLoop)
        action();
    else
        waitingForMainLoop().push_back(std::move(action));
}

bool MainLoopRuns()
{
    return gInMainLoop;
}

void EndMainLoop()
{
    if (gInMainLoop)
        QCoreApplication::exit(0);
}

QWidget* MainWindow()
{
    return mainWindowReference().data();
}

TKavroApplication::TKavroApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKavroApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        if (OnMessage && event->type() == TZrMessageEvent::EventType() && MainWindow() &&
            OnMessage(receiver, static_cast<TZrMessageEvent&>(*event)))
            return true;
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        AppException(receiver, e);
    } catch (...) {
        AppException(receiver, EZrException(QStringLiteral("Unknown exception")));
    }
    return false;
}

void AppException(QObject* sender, const std::exception& e)
{
    CloseWaitForm();
    ReportObjectException(sender, e);
}

int MainBlock(int& argc, char** argv, const TMainBlockHooks& hooks)
{
    TKavroApplication app(argc, argv);
    // The main window's close ends the loop, without Qt's quit: that would
    // first close every tool window, before the view has saved them and
    // closed them in its order.
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [] { EndMainLoop(); });
    MyMessageToFlash = RegisterWindowMessageZr(QStringLiteral("MyMessageToFlash"));
    if (IsAnotherInstanceRunning(0, false)) {
        MSG(QStringLiteral("Another copy Kavro running!\r\nClose Kavro or wait when program end of work!"),
            QStringLiteral("Error!"), MB_OK | MB_ICONERROR, true);
        ReleaseInstanceMutex();
        return 0;
    }
    // Both hooks are bound before the main window exists and reach it only
    // through MainWindow(), which it sets as its making begins. (Window ghosting and the separate task-bar
    // window of the other platform have no counterpart here.)
    app.OnMessage = hooks.AppMessage;
    SetAnotherInstanceHandler(bringMainWindowForward);
    if (hooks.CreateMainWindow) {
        try {
            mainWindowReference() = hooks.CreateMainWindow();
        } catch (const std::exception& e) {
            AppException(nullptr, e);
        }
    }
    gInMainLoop = true;
    // What waited for the start-up to end runs first in the loop.
    QMetaObject::invokeMethod(
        &app,
        [] {
            std::vector<std::function<void()>> actions;
            actions.swap(waitingForMainLoop());
            for (const auto& action : actions)
                action();
        },
        Qt::QueuedConnection);
    const int code = MainWindow() ? app.exec() : 1;
    gInMainLoop = false;
    SetAnotherInstanceHandler(nullptr);
    app.OnMessage = nullptr;
    delete MainWindow();  // unless it freed itself on closing
    ReleaseInstanceMutex();
    return code;
}
