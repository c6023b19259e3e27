/*
 * Keeps calls waiting to be worked and gives them out one at a time. The list widget is the only
 * store: taking a call reads it into a string list, changes that and writes it back. Calls leave
 * either when TakeCallFromQueue asks for the next one, or by Ctrl and a left click, which pushes
 * the call into the active call object. One event filter, set on the child widgets and the list's
 * viewport, sees clicks and keys before those widgets do.
 */
#include "CallsQueueForm.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "qso/call/ActiveCall.h"
#include "QSOEntryForm.h"
#include "radio/TrxData.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// The window deletes itself on close, and a QPointer to it then turns null without anyone
// resetting it.
QPointer<TCallsQueueForm> CallsQueueForm;

namespace {
TZrIniFile* queueFormIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }
}

QString TakeNextQueuedCall(QStringList& queue, const QString& currentCall)
{
    if (queue.isEmpty())
        return QString();
    // removeOne drops just the first match, so a call queued twice comes round again. With A, B, C
    // queued and B current, B goes, A is returned and C stays.
    queue.removeOne(currentCall);
    return queue.isEmpty() ? QString() : queue.takeFirst();
}

TCallsQueueForm::TCallsQueueForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("CallsQueueForm"));
    setWindowTitle(QStringLiteral("Calls queue"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    CallsQueueListBox = new QListWidget(this);
    CallsQueueListBox->setObjectName(QStringLiteral("CallsQueueListBox"));
    CallEdit = new QLineEdit(this);
    CallEdit->setObjectName(QStringLiteral("CallEdit"));
    UpperCaseAsTyped(CallEdit);
    connect(CallEdit, &QLineEdit::returnPressed, this, [this] { InsertCallButtonClick(); });
    InsertCallButton = new QPushButton(QStringLiteral("Insert call"), this);
    InsertCallButton->setObjectName(QStringLiteral("InsertCallButton"));
    connect(InsertCallButton, &QPushButton::clicked, this, [this] { InsertCallButtonClick(); });
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(InsertCallButton);
    buttons->addWidget(CloseButton);
    layout->addWidget(CallsQueueListBox, 1);
    layout->addWidget(CallEdit);
    layout->addLayout(buttons);
    for (QWidget* w : {static_cast<QWidget*>(CallsQueueListBox), static_cast<QWidget*>(CallEdit),
                       static_cast<QWidget*>(InsertCallButton), static_cast<QWidget*>(CloseButton)})
        w->installEventFilter(this);
    // Mouse events of an item view arrive at its viewport, key events at the list itself, so the
    // list needs the filter on both.
    CallsQueueListBox->viewport()->installEventFilter(this);
    // Runs last, when the child widgets and their object names exist.
    SaveRestoreForm(this, queueFormIni(), srfCreate);
}

TCallsQueueForm::~TCallsQueueForm()
{
    // The child widgets are still alive here; QWidget's own destructor deletes them afterwards.
    SaveRestoreForm(this, queueFormIni(), srfDestroy);
}

QStringList TCallsQueueForm::Calls() const
{
    QStringList out;
    for (int i = 0; i < CallsQueueListBox->count(); ++i)
        out << CallsQueueListBox->item(i)->text();
    return out;
}

void TCallsQueueForm::SetCalls(const QStringList& calls)
{
    CallsQueueListBox->clear();
    CallsQueueListBox->addItems(calls);
}

QString TCallsQueueForm::TakeNextCall(const QString& currentCall)
{
    QStringList calls = Calls();
    const QString next = TakeNextQueuedCall(calls, currentCall);
    // Written back even when nothing is returned: with only A queued and A current, the result is
    // empty but A must still leave the list.
    SetCalls(calls);
    return next;
}

void TCallsQueueForm::InsertCallButtonClick()
{
    if (CallEdit->text().isEmpty())
        return;
    // Appended without a duplicate check, so calls are served in the order they were entered.
    CallsQueueListBox->addItem(CallEdit->text());
    CallEdit->clear();
}

void TCallsQueueForm::DeleteSelected()
{
    const int row = CallsQueueListBox->currentRow();
    // The current item may be unselected, hence both checks. takeItem passes ownership to the
    // caller, so the item has to be deleted here.
    if (row >= 0 && CallsQueueListBox->currentItem()->isSelected())
        delete CallsQueueListBox->takeItem(row);
}

void TCallsQueueForm::HandOverSelected()
{
    QListWidgetItem* item = CallsQueueListBox->currentItem();
    // With Ctrl held, the mouse press can already have deselected the item; such a click hands
    // nothing over.
    if (!item || !item->isSelected())
        return;
    const QString call = item->text();
    if (TActiveCall* current = ActiveCall()) {
        // Focus to the entry window, counted as from a spot, on the radio's receive frequency.
        TTrx* trx = Trx();
        current->SetQSOEntryCallData(call, trx ? trx->Active().TrxFreqRx() : 0, true, true);
    }
    delete CallsQueueListBox->takeItem(CallsQueueListBox->row(item));
}

bool TCallsQueueForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CallsQueueListBox->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton && (m->modifiers() & Qt::ControlModifier))
            HandOverSelected();
        // False lets the list finish its own handling of the release.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ControlModifier)) {
        const TEntryToolsHooks& h = EntryToolsHooks();
        // The contest call edit has the first chance; the entry window gets the focus only when
        // that hook is unset or returns false.
        if (!(h.FocusContestCallEdit && h.FocusContestCallEdit()) && QSOEntryForm())
            QSOEntryForm()->FocusCallEdit();
        return true;
    }
    // Left to Qt for moving the focus within this window, and not forwarded.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
        return false;
    // Restricted to the list, so that Delete in the call edit still edits text.
    if (watched == CallsQueueListBox && k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier) {
        DeleteSelected();
        return true;
    }
    // The key is forwarded and, because of the false, also reaches the focused widget; otherwise
    // typing into the call edit would not work.
    ForwardKeyToMainForm(k);
    return false;
}

void TCallsQueueForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RestoreFormStateAndStyle(this, queueFormIni());
}

void TCallsQueueForm::closeEvent(QCloseEvent* event)
{
    SyncFormMenuState(this, false);
    QWidget::closeEvent(event);
}

QString TakeCallFromQueue(const QString& currentCall)
{
    return CallsQueueForm ? CallsQueueForm->TakeNextCall(currentCall) : QString();
}
