#pragma once
#include <QApplication>
#include <cstdint>
#include <exception>
#include <functional>

// The entry of the main program: one instance per program file, the
// application-wide message and exception hooks, the main window and the
// main thread's event loop.

class QWidget;
class TZrMessageEvent;

// The registered window message "MyMessageToFlash": a second start asks
// the running instance to flash its main window. 0 until the main block
// has registered it.
extern uint32_t MyMessageToFlash;

// The application message hook: sees every window message before its
// target; true when it handled the message.
using TAppMessageHook = std::function<bool(QObject* target, TZrMessageEvent& message)>;

// The application object. An exception that escapes an event handler is
// caught here and goes to AppException; the program keeps running.
class TKavroApplication : public QApplication {
public:
    TKavroApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Called only once the main window exists (MainWindow()); empty: none.
    TAppMessageHook OnMessage;
};

// The exception hook: hides the wait window and reports the exception
// captioned "Exception error!" (shows its own box).
void AppException(QObject* sender, const std::exception& e);

// The main window from the start of its making (its creation performs the
// start-up, whose steps reach it here); null before (and once it is gone).
QWidget* MainWindow();
// The main window names itself as its making begins.
void SetMainWindow(QWidget* window);
// Runs `action` now when the main block's event loop runs, else as soon as
// it starts (a request during the start-up waits for its end).
void WhenMainLoopRuns(std::function<void()> action);
// The main block's event loop runs: the start-up is over.
bool MainLoopRuns();

// Ends the main block's event loop with 0 (the main window was closed);
// nothing while that loop does not run.
void EndMainLoop();

struct TMainBlockHooks {
    // Makes the main window; its creation performs the start-up. The
    // window is not shown here: it shows itself once its view is ready.
    // A creation that throws is reported like an event handler's exception
    // and the program ends with 1; so does one that gives no window.
    std::function<QWidget*()> CreateMainWindow;
    // The main window's message hook. Empty: none.
    TAppMessageHook AppMessage;
};

// Runs the main program and gives its exit code. A second start of the
// same program file brings the running instance forward, shows "Another
// copy Kavro running!..." captioned "Error!" (its own box), and ends
// without making anything else.
int MainBlock(int& argc, char** argv, const TMainBlockHooks& hooks);
