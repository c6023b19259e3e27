/*
 * Shows message boxes from any thread and returns the chosen button as a number. MSG routes the
 * call: the main thread goes straight to present, a waiting worker has present run on the main
 * thread, and a worker that does not wait leaves it in the queue. present asks the unattended sink
 * first, then the installed presenter, then the QMessageBox. The sink, its answer mode and the
 * presenter are shared by all threads behind gPresenterLock, which is held only to copy or set
 * them.
 */
#include "Utils_Msg.h"
#include "Utils_Path.h"
#include "Utils_Thread.h"
#include <QApplication>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QThread>
#include <cstdio>

namespace {
QMutex gPresenterLock;
TMsgPresenter gPresenter;
TMsgSink gUnattendedSink;
bool gUnattendedCancel = false;  // the sink's boxes answer Cancel, not their default

struct ButtonSet {
    std::vector<std::pair<QMessageBox::StandardButton, int>> buttons;
};

// The order of the buttons matters, since the MB_DEFBUTTON bits index into this list. An unknown
// type gives a lone OK.
ButtonSet buttonsFor(uint32_t flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}};
    case MB_ABORTRETRYIGNORE: return {{{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}}};
    case MB_YESNOCANCEL: return {{{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}};
    case MB_YESNO: return {{{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}};
    case MB_RETRYCANCEL: return {{{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}};
    default: return {{{QMessageBox::Ok, IDOK}}};
    }
}

int defaultPresenter(const QString& text, const QString& caption, uint32_t flags)
{
    // The cast also fails when there is no application object at all, so an early message still
    // reaches standard error.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n%s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return DefaultButtonResult(flags);
    }
    QMessageBox box;
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    box.setWindowTitle(caption);
    box.setText(text);
    ButtonSet set = buttonsFor(flags);
    QMessageBox::StandardButtons all;
    for (auto& b : set.buttons)
        all |= b.first;
    box.setStandardButtons(all);
    // MB_DEFBUTTON2 is 0x100, which shifts down to index 1: No in a Yes/No box. An index past the
    // list leaves the default to QMessageBox.
    size_t def = ((flags & MB_DEFMASK) >> 8);
    if (def < set.buttons.size())
        box.setDefaultButton(set.buttons[def].first);
    Qt::WindowFlags wf = box.windowFlags();
    if (flags & MB_TOPMOST)
        wf |= Qt::WindowStaysOnTopHint;
    box.setWindowFlags(wf);
    if (flags & MB_SYSTEMMODAL)
        box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (auto& b : set.buttons)
        if (box.button(b.first) == clicked)
            return b.second;
    // Closed without a button: the platform answers Cancel where there is one, else the only button.
    for (auto& b : set.buttons)
        if (b.second == IDCANCEL)
            return IDCANCEL;
    // MB_OK closed this way gives IDOK, MB_YESNO gives 0.
    return set.buttons.size() == 1 ? set.buttons[0].second : 0;
}

// Hands the box to the unattended sink when one is set: true, with the
// answer it then gives.
bool answeredUnattended(const QString& text, const QString& caption, uint32_t flags, int& answer)
{
    TMsgSink sink;
    bool asCancel = false;
    {
        QMutexLocker lock(&gPresenterLock);
        sink = gUnattendedSink;
        asCancel = gUnattendedCancel;
    }
    if (!sink)
        return false;
    // Called on the copy with the lock released, so a sink may itself call SetMsgUnattended
    // without a deadlock.
    sink(text, caption);
    answer = asCancel ? CancelButtonResult(flags) : DefaultButtonResult(flags);
    return true;
}

// Shows the box of `text` (the program's path is put before it), or hands
// it to the unattended sink.
int present(const QString& text, const QString& caption, uint32_t flags)
{
    int answer = 0;
    // The sink is asked again here for boxes that MSG has queued: it may have been set since. It
    // gets the text without the program's path.
    if (answeredUnattended(text, caption, flags, answer))
        return answer;
    TMsgPresenter p;
    {
        QMutexLocker lock(&gPresenterLock);
        p = gPresenter;
    }
    const QString boxText = ComposeMsgText(text);
    return p ? p(boxText, caption, flags) : defaultPresenter(boxText, caption, flags);
}

bool onMainThread()
{
    auto app = QCoreApplication::instance();
    // Without an application there is no thread to hand over to, so the caller's counts as the
    // main one.
    return !app || QThread::currentThread() == app->thread();
}
}

int DefaultButtonResult(uint32_t flags)
{
    ButtonSet set = buttonsFor(flags);
    size_t def = ((flags & MB_DEFMASK) >> 8);
    return def < set.buttons.size() ? set.buttons[def].second : set.buttons[0].second;
}

void SetMsgPresenter(TMsgPresenter presenter)
{
    QMutexLocker lock(&gPresenterLock);
    gPresenter = std::move(presenter);
}

QString ComposeMsgText(const QString& text)
{
    return ProgramFilePath() + QStringLiteral(":\r\n\r\n") + text;
}

int CancelButtonResult(uint32_t flags)
{
    const ButtonSet set = buttonsFor(flags);
    // The order is the preference: MB_RETRYCANCEL gives IDCANCEL, MB_YESNO gives IDNO,
    // MB_ABORTRETRYIGNORE gives IDABORT.
    for (const int answer : {IDCANCEL, IDNO, IDABORT})
        for (const auto& b : set.buttons)
            if (b.second == answer)
                return answer;
    return IDOK;
}

void SetMsgUnattended(TMsgSink sink, bool asCancel)
{
    // Both values change under one lock, so no reader pairs the new sink with the old answer mode.
    QMutexLocker lock(&gPresenterLock);
    gUnattendedSink = std::move(sink);
    gUnattendedCancel = asCancel;
}

int MSG(const QString& text, const QString& caption, uint32_t flags, bool wait)
{
    if (onMainThread())
        return present(text, caption, flags | MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST);
    {
        // Nobody answers: a worker's message is not held back until the main
        // thread would show it (which a closing program may never do).
        int answer = 0;
        if (answeredUnattended(text, caption, flags, answer))
            return answer;
    }
    if (wait) {
        int result = 0;
        // result can be captured by reference because the worker waits; it stays 0 when the call
        // is not run.
        TThreadHelper::SynchronizeIfWorking(QThread::currentThread(), [&] {
            result = present(text, caption, flags | MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST);
        });
        return result;
    }
    QueueAsyncCall(
        [](const QVariantList& args) {
            // The box opens after MSG has returned, so the texts travel by value in the list, and
            // the button chosen is dropped.
            present(args.value(0).toString(), args.value(1).toString(),
                    args.value(2).toUInt() | MB_SETFOREGROUND | MB_TOPMOST);
        },
        QVariantList{text, caption, flags}, false);
    return 0;
}
