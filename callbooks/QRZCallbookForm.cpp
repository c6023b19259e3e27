/*
 * Shows the values of the last look-up on the callbook CD in a small tool window and keeps a
 * program-wide pointer to that window. The constructor sets the pointer, builds the labels,
 * restores the saved position and fills the labels from LastQRZCDDisplay; ShowRecord replaces the
 * values later. One event filter turns presses into window moves and opens the pop-up menu.
 * Closing deletes the window, and its destructor saves the state and clears the pointer.
 */
#include "QRZCallbookForm.h"
#include "CDCallbooks.h"
#include "CallbookHost.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QContextMenuEvent>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// Goes null by itself when the window is deleted, so QRZCallbookForm() cannot hand out a dangling
// pointer.
QPointer<TQRZCallbookForm> gForm;
TZrIniFile* ViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }
}  // namespace

TQRZCallbookForm* QRZCallbookForm() { return gForm.data(); }

// CustomizeWindowHint drops the default title bar buttons, so the window is closed through the
// pop-up menu's Close.
TQRZCallbookForm::TQRZCallbookForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("QRZCallbookForm"));
    setWindowTitle(QStringLiteral("QRZ callbook"));
    gForm = this;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    outer->addWidget(Panel1);
    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(8, 6, 8, 6);
    const char* const captions[] = {"Call:", "First name:", "Last name:", "Street:", "City:", "ZIP:", "Ex callign:"};
    const char* const names[] = {"CallLabel", "FNLabel", "LNLabel", "StreetLabel", "CityLabel", "ZipLabel", "ExLabel"};
    // The three arrays run in parallel and the index is also the grid row: i = 3 puts "Street:"
    // and StreetLabel into row 3.
    QLabel** const values[] = {&CallLabel, &FNLabel, &LNLabel, &StreetLabel, &CityLabel, &ZipLabel, &ExLabel};
    for (int i = 0; i < 7; ++i) {
        auto* caption = new QLabel(QLatin1String(captions[i]), Panel1);
        *values[i] = new QLabel(Panel1);
        (*values[i])->setObjectName(QLatin1String(names[i]));
        (*values[i])->setMinimumWidth(160);
        QFont bold = (*values[i])->font();
        bold.setBold(true);
        (*values[i])->setFont(bold);
        grid->addWidget(caption, i, 0);
        grid->addWidget(*values[i], i, 1);
    }
    Panel1->installEventFilter(this);
    for (QLabel** v : values)
        (*v)->installEventFilter(this);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    QAction* close = PopupMenu->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("CloseMenu"));
    connect(close, &QAction::triggered, this, &QWidget::close);
    // A close leads to the destructor, so a pointer got from QRZCallbookForm() must not be kept
    // past it.
    setAttribute(Qt::WA_DeleteOnClose);
    // The window follows the size its labels ask for: a long street widens it, and the user cannot
    // resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Position and state only; no component properties.
    SaveRestoreForm(this, ViewIni(), srfCreate, [this](QAction* item) { SwitchFormOnTop(this, item); });
    ShowRecord(LastQRZCDDisplay());
}

TQRZCallbookForm::~TQRZCallbookForm()
{
    SaveRestoreForm(this, ViewIni(), srfDestroy);
    SyncFormMenuState(this, false);
    // A newer window may have taken the pointer over; then it must stay.
    if (gForm == this)
        gForm = nullptr;
}

void TQRZCallbookForm::SaveState() { SaveFormPos(this, ViewIni()); }

void TQRZCallbookForm::ShowRecord(const TQRZCDDisplay& display)
{
    CallLabel->setText(display.Call);
    LNLabel->setText(display.Record.LastName);
    FNLabel->setText(display.Record.FirstName);
    StreetLabel->setText(display.Record.Street);
    CityLabel->setText(display.Record.City);
    ZipLabel->setText(display.Record.Zip);
    ExLabel->setText(display.Record.ExCall);
}

void TQRZCallbookForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RestoreFormStateAndStyle(this, ViewIni());
}

bool TQRZCallbookForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(event);
        // Passed on, so that the context menu event handled below can follow.
        if (m->button() == Qt::RightButton)
            return false;
        // Reset first: a press while the windows are locked, or before a native window exists,
        // leaves false and goes on to the label or panel.
        MoveStarted = false;
        if (!CallbookHost().LockWindows() && windowHandle())
            MoveStarted = windowHandle()->startSystemMove();
        return MoveStarted;
    }
    if (event->type() == QEvent::ContextMenu) {
        PopupMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
