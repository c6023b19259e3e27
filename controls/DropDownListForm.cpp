/*
 * Shows a pop-up list beside an edit and waits in a local event loop until an entry is picked or
 * the list is cancelled. ShowDropDownList creates the form on the stack, places it and starts the
 * loop. Keys, double clicks, focus changes and hiding all end in SetResult, whose first call
 * counts and whose signal stops the loop.
 */
#include "DropDownListForm.h"
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

// On a 1920 x 1080 screen with a bar from 1040 down, an edit at top 900 and 20 high with a list of
// 150 would reach 920 + 150 = 1070, past 1040, so the list opens upwards at 750.
QRect PlaceDropDownList(const QRect& editRect, int listHeight, const QRect& screen, const QRect& taskBar)
{
    const int editTop = editRect.top();
    const int editBottom = editRect.top() + editRect.height();
    const int screenBottom = screen.top() + screen.height();
    const bool barAtBottom = !taskBar.isEmpty() && taskBar.top() > screen.top() + screen.height() / 2;
    bool upwards;
    if (barAtBottom && screenBottom - taskBar.height() < editBottom + listHeight)
        upwards = true;
    else
        upwards = !(barAtBottom || editBottom + listHeight <= screenBottom);
    return QRect(editRect.left(), upwards ? editTop - listHeight : editBottom, editRect.width(), listHeight);
}

QRect BottomTaskBar(const QRect& screen, const QRect& available)
{
    // Top plus height is used because QRect::bottom() lies one less than the real edge.
    const int screenBottom = screen.top() + screen.height();
    const int workBottom = available.top() + available.height();
    if (available.isEmpty() || workBottom >= screenBottom)
        return QRect();
    return QRect(screen.left(), workBottom, screen.width(), screenBottom - workBottom);
}

namespace {
// The form lives on the stack of ShowDropDownList; QPointer turns null by itself when it is
// destroyed.
QPointer<TDropDownListForm> gOpenList;
}

TDropDownListForm* DropDownListForm()
{
    return gOpenList.data();
}

TDropDownListForm::TDropDownListForm(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("DropDownListForm"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    layout->addWidget(ListBox);
    setFocusProxy(ListBox);
    // Keys reach the window before the list (key preview).
    ListBox->installEventFilter(this);
    ListBox->viewport()->installEventFilter(this);

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible())
            SetResult(drCancel);
    });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        // A null focus window is ignored here; the state handler above covers the program losing
        // its active state.
        if (focus && isVisible() && focus != windowHandle())
            SetResult(drCancel);
    });
}

TDropDownListForm::~TDropDownListForm() = default;

void TDropDownListForm::SetResult(TResult result)
{
    if (FResult != drNone || result == drNone)
        return;
    // Stored before close(), because closing hides the window and hideEvent then calls
    // SetResult(drCancel). The check above drops that second call, so an OK is not overwritten.
    FResult = result;
    close();
    emit ResultSet();
}

bool TDropDownListForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SetResult(drOk);
            // Returning true keeps the key from the list as well.
            return true;
        }
        if (key == Qt::Key_Escape) {
            SetResult(drCancel);
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == ListBox->viewport()) {
        SetResult(drOk);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TDropDownListForm::hideEvent(QHideEvent* event)
{
    // A pop-up closed by a click outside it.
    QWidget::hideEvent(event);
    SetResult(drCancel);
}

bool ShowDropDownList(const QRect& editRect, int listHeight, const QString& currentText, QString& resultText,
                      const QStringList* items)
{
    resultText = currentText;
    // Only one list is open at a time. The wait of the earlier call can return only after this
    // nested one has ended.
    if (gOpenList)
        gOpenList->SetResult(TDropDownListForm::drCancel);

    TDropDownListForm form;
    gOpenList = &form;
    if (items && !items->isEmpty()) {
        form.ListBox->addItems(*items);
        const QList<QListWidgetItem*> same = form.ListBox->findItems(currentText, Qt::MatchFixedString);
        form.ListBox->setCurrentItem(same.isEmpty() ? form.ListBox->item(0) : same.first());
    }

    QScreen* screen = QGuiApplication::screenAt(editRect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect();
    const QRect bar = screen ? BottomTaskBar(screenRect, screen->availableGeometry()) : QRect();
    form.setGeometry(PlaceDropDownList(editRect, listHeight, screenRect, bar));

    // The events keep flowing while the list waits; the program quitting
    // ends the wait as well.
    QEventLoop loop;
    // Queued, so the loop quits through an event of its own, after the handler that set the result
    // has returned.
    QObject::connect(&form, &TDropDownListForm::ResultSet, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    form.show();
    form.ListBox->setFocus();
    // Showing the form or moving the focus may already have brought a result, and then there is
    // nothing to wait for.
    if (form.Result() == TDropDownListForm::drNone)
        loop.exec();
    // Read before the form is closed below. If the loop ended without a result, closing records a
    // cancel, and ok is false already.
    const bool ok = form.Result() == TDropDownListForm::drOk && form.ListBox->currentItem();
    if (form.isVisible())
        form.close();
    if (ok)
        resultText = form.ListBox->currentItem()->text();
    return ok;
}
