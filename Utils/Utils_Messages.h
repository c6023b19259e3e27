#pragma once
#include <QEvent>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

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

// A hidden message target: posted messages reach OnMessage on the thread
// that owns the object.
class TZrMessageWindow : public QObject {
public:
    explicit TZrMessageWindow(QObject* parent = nullptr) : QObject(parent) {}
    std::function<intptr_t(uint32_t msg, intptr_t wParam, intptr_t lParam)> OnMessage;

protected:
    bool event(QEvent* e) override;
};
