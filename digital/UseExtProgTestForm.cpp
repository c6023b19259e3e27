/*
 * Keeps one log window at a time and appends coloured lines to it. The constructor registers the
 * window in a shared guarded pointer and the destructor takes it out, so callers reach it through
 * the accessor functions and get null once it is closed. The free AddTestLine drops its text when
 * no window exists.
 */
#include "UseExtProgTestForm.h"
#include <QPointer>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
QPointer<TUseExtProgTestForm>& testFormPointer()
{
    // A QPointer becomes null by itself when the widget is destroyed.
    static QPointer<TUseExtProgTestForm> form;
    return form;
}
}  // namespace

TUseExtProgTestForm::TUseExtProgTestForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("UseExtProgTestForm"));
    setWindowTitle(QStringLiteral("Use Ext Prog Test"));
    setAttribute(Qt::WA_DeleteOnClose);
    Memo = new QTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo);
    testFormPointer() = this;
}

TUseExtProgTestForm::~TUseExtProgTestForm()
{
    // The comparison leaves the entry alone if another form has registered since.
    if (testFormPointer() == this)
        testFormPointer() = nullptr;
}

void TUseExtProgTestForm::AddTestLine(const QString& text, const QColor& fontColor, const QColor& backColor, bool bold,
                                      bool italic, bool underline)
{
    // A separate cursor leaves the user's own selection in Memo untouched.
    QTextCursor cursor(Memo->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(fontColor);
    format.setBackground(backColor);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(italic);
    format.setFontUnderline(underline);
    // The break comes before the text, so the first line of an empty log stays blank.
    cursor.insertText(QStringLiteral("\n"), format);
    cursor.insertText(text, format);
    Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
}

TUseExtProgTestForm* UseExtProgTestForm() { return testFormPointer().data(); }

TUseExtProgTestForm* CreateUseExtProgTestForm(QWidget* parent)
{
    // The constructor registers the form. While one exists, `parent` is ignored.
    if (!testFormPointer())
        new TUseExtProgTestForm(parent);
    return testFormPointer().data();
}

void AddTestLine(const QString& text, const QColor& fontColor, const QColor& backColor)
{
    if (TUseExtProgTestForm* form = UseExtProgTestForm())
        form->AddTestLine(text, fontColor, backColor);
}
