#include "EntryToolsHooks.h"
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

void UpperCaseAsTyped(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const int at = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(at);
    });
}
