#pragma once
#include <QEvent>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// Window messages of the platform, as one small layer: a message with its
// wParam and lParam is posted to a target object and delivered as a
// TZrMessageEvent on the target's thread, in posting order.
constexpr uint32_t WM_USER = 0x0400;

class TZrMessageEvent : public QEvent {
public:
    TZrMessageEvent(uint32_t msg, intptr_t wParam, intptr_t lParam)
        : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam) {}
    static QEvent::Type EventType();
    uint32_t Msg;
    intptr_t WParam;
    intptr_t LParam;
    intptr_t Result = 0;
};

// False when the target is gone (nothing is posted then).
bool PostMessageZr(QObject* target, uint32_t msg, intptr_t wParam = 0, intptr_t lParam = 0);
// Delivers on the target's thread and waits for the handler's result.
intptr_t SendMessageZr(QObject* target, uint32_t msg, intptr_t wParam = 0, intptr_t lParam = 0);

// A registered window message: the same name gives the same number (from
// 0xC000 up) within the process.
uint32_t RegisterWindowMessageZr(const QString& name);
// The same for a name that came in a frame from another process: a name
// the program registered gives its number; a new one is registered only
// while fewer than 256 such names are, so a peer that sends a new name in
// every frame cannot grow the registry. 0 when refused (the frame is dropped).
uint32_t RegisterPeerWindowMessageZr(const QString& name);
// The name a registered number was given; empty for other numbers.
QString RegisteredMessageName(uint32_t msg);

// A window handle that the user's other processes can post to: the
// process id and a slot of this process (never 0).
using HWNDZr = uint32_t;

// A hidden message target: posted messages reach OnMessage on the thread
// that owns the object.
class TZrMessageWindow : public QObject {
public:
    explicit TZrMessageWindow(QObject* parent = nullptr);
    ~TZrMessageWindow() override;
    std::function<intptr_t(uint32_t msg, intptr_t wParam, intptr_t lParam)> OnMessage;
    // The window's handle, made on first use on the window's thread: from
    // then on the window listens on a local socket (the user's own, in the
    // runtime folder) for messages of other processes. 0 when that fails.
    HWNDZr Handle();
    // Stops listening; later posts to the handle fail.
    void ReleaseHandle();

protected:
    bool event(QEvent* e) override;

private:
    struct THandleListener;
    std::unique_ptr<THandleListener> FListener;
    HWNDZr FHandle = 0;
};

// Posts to a window handle, of this process or of another process of the
// same user. A registered message travels by its name, so the receiver
// gets its own number for it. False when the window does not exist (the
// platform's posts to a closed window fail silently too).
bool PostMessageToHandle(HWNDZr handle, uint32_t msg, intptr_t wParam = 0, intptr_t lParam = 0);
// True while a window with that handle listens.
bool IsWindowZr(HWNDZr handle);
// The process a window handle belongs to (0 for none).
uint32_t WindowHandleProcessId(HWNDZr handle);
