#pragma once
// Answers a modal dialog a test opens: `act` runs on the first modal widget
// of type T that comes up while the dialog's own loop runs (polled by a
// timer); after 5 s without one it gives up.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

template <class T>
void WhenModalDialog(std::function<void(T&)> act)
{
    auto* timer = new QTimer;
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, polls, act] {
        auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (dialog || ++*polls > 500) {
            timer->stop();
            timer->deleteLater();
        }
        if (dialog)
            act(*dialog);
    });
    timer->start(10);
}
