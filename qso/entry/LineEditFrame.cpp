/*
 * Passes the Qt focus and mouse events of a field edit on to the callbacks set by the window, and
 * builds and lays out one field line around two such edits. The line type decides what else is
 * created: the call line gets a save button, the others get two captions, and the pointers not
 * used stay null. Each resize runs through DoResize, which the window also calls itself after it
 * has set the caption widths.
 */
#include "LineEditFrame.h"
#include "EntryFieldRules.h"
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

TEntryEdit::TEntryEdit(QWidget* parent, const QString& name) : TEditZr(parent, name)
{
    SetBorderStyle(TZrBorderStyle::bsNone);
    SetWantReturns(false);
    SetWantTabs(true);
    SetMaxCount(1);
    SetMargins(QMargins(3, 0, 3, 0));
    SetVerticalAlignment(TZrVerticalAlignment::taVerticalCenter);
}

void TEntryEdit::focusInEvent(QFocusEvent* e)
{
    TEditZr::focusInEvent(e);
    if (OnEnter)
        OnEnter();
}

void TEntryEdit::focusOutEvent(QFocusEvent* e)
{
    TEditZr::focusOutEvent(e);
    if (OnExit)
        OnExit();
}

void TEntryEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    TEditZr::mouseDoubleClickEvent(e);
    if (OnDblClick)
        OnDblClick();
}

void TEntryEdit::mousePressEvent(QMouseEvent* e)
{
    // The callback runs before the base class handles the press, so the window sees a Ctrl+click
    // before the edit can react to it.
    if (OnMouseDown)
        OnMouseDown(e);
    TEditZr::mousePressEvent(e);
}

TLineEditFrame::TLineEditFrame(QWidget* owner, int lineNumber, TQSOEditFrameType frameType, TQSOEntryForm*)
    : QFrame(owner), FQSOEditFrameType(frameType), FrameNumber(lineNumber)
{
    setObjectName(QStringLiteral("LineEditFrame_") + QString::number(lineNumber));
    const QString n = QString::number(lineNumber);
    Dop1Edit = new TEntryEdit(this, QStringLiteral("Dop1Edit_") + n);
    Dop2Edit = new TEntryEdit(this, QStringLiteral("Dop2Edit_") + n);
    // Code that walks over the lines must test the captions and the button for null, since a line
    // has either the one or the other.
    if (frameType == qefCallFrame) {
        Dop1Edit->SetCharCase(TEditCharCase::ecUpperCase);
        Dop2Edit->SetCharCase(TEditCharCase::ecUpperCase);
        SaveButton = new QToolButton(this);
        SaveButton->setObjectName(QStringLiteral("SaveButton"));
        SaveButton->setAutoRaise(true);
    } else {
        Dop1Label = new QLabel(this);
        Dop1Label->setObjectName(QStringLiteral("Dop1Label_") + n);
        Dop2Label = new QLabel(this);
        Dop2Label->setObjectName(QStringLiteral("Dop2Label_") + n);
        // Tag 555: the translation from language files leaves these captions alone.
        Dop1Label->setProperty("Tag", 555);
        Dop2Label->setProperty("Tag", 555);
    }
}

void TLineEditFrame::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    DoResize();
}

void TLineEditFrame::DoResize()
{
    // Shown() asks only for the edit's own hidden flag, so the layout is right even before the
    // window is on screen. A hidden second edit keeps its old rectangle until the next DoResize
    // after it is shown.
    const bool second = Dop2Edit->Shown();
    TFrameGeometry g;
    if (FQSOEditFrameType == qefCallFrame)
        g = CallFrameGeometry(width(), height(), second);
    else
        g = EditFrameGeometry(width(), height(), Label1Width, Label2Width, Dop1Label->sizeHint().height(),
                              Dop2Label->sizeHint().height(), second);
    Dop1Edit->setGeometry(g.Edit1);
    if (second)
        Dop2Edit->setGeometry(g.Edit2);
    if (SaveButton)
        SaveButton->setGeometry(g.Button);
    if (Dop1Label)
        Dop1Label->setGeometry(g.Label1);
    if (Dop2Label && second)
        Dop2Label->setGeometry(g.Label2);
}
