#include "EntryToolsHooks.h"
#include <QKeyEvent>
#include <QLineEdit>

TEntryToolsHooks& EntryToolsHooks()
{
    static TEntryToolsHooks hooks;
    return hooks;
}

void ForwardKeyToMainForm(QKeyEvent* event)
{
    if (const auto& f = EntryToolsHooks().MainFormKeyDown)
        f(event);
}

bool ForwardKeyToMainForm(int key, Qt::KeyboardModifiers modifiers)
{
    if (!EntryToolsHooks().MainFormKeyDown)
        return false;
    QKeyEvent e(QEvent::KeyPress, key, modifiers);
    e.ignore();
    EntryToolsHooks().MainFormKeyDown(&e);
    return e.isAccepted();
}

void UpperCaseAsTyped(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const int at = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(at);
    });
}
