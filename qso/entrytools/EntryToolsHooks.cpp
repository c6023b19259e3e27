/*
 * Holds the shared hook table of the entry tools, passes key presses on to the main window's
 * handler, and keeps a line edit in upper case.
 */
#include "EntryToolsHooks.h"
#include "Utils/station/ProgramServices.h"
#include "controls/VirtualKeys.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

TEntryToolsHooks& EntryToolsHooks()
{
    static TEntryToolsHooks hooks;
    return hooks;
}

void ForwardKeyToMainForm(QKeyEvent* event)
{
    const auto& mainKeyDown = ProgramServices().MainKeyDown;
    if (!mainKeyDown)
        return;
    uint16_t key = 0;
    TShiftState shift;
    KeyEventToVirtualKey(event, key, shift);
    QWidget* w = QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr;
    if (mainKeyDown(w, key, shift))
        event->accept();
}

bool ForwardKeyToMainForm(int key, Qt::KeyboardModifiers modifiers)
{
    if (!ProgramServices().MainKeyDown)
        return false;
    QKeyEvent e(QEvent::KeyPress, key, modifiers);
    // A new QKeyEvent starts out accepted, so without this the result would be true even when
    // nobody took the key.
    e.ignore();
    ForwardKeyToMainForm(&e);
    return e.isAccepted();
}

void UpperCaseAsTyped(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const int at = edit->cursorPosition();
        // setText does not emit textEdited, so the handler does not run again, but it moves the
        // cursor to the end.
        edit->setText(text.toUpper());
        edit->setCursorPosition(at);
    });
}
