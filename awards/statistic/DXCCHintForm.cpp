/*
 * Keeps one pop-up window that shows the worked/confirmed grid of a country next to a given screen
 * cell. A request places the window, turns a call into its country value if needed, and has the
 * embedded frame paint the statistic; when the frame reports its result, the window is widened to
 * fit the grid. A timer then watches the pointer and hides the window once it is no longer over
 * the widget that asked. The instance must be created before the accessor returns anything but
 * null.
 */
#include "DXCCHintForm.h"
#include "StatisticHooks.h"
#include "WkdCfmFrame.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "controls/StringGridZr.h"
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
TDXCCHintForm*& hintInstance()
{
    static TDXCCHintForm* hint = nullptr;
    return hint;
}
}  // namespace

TDXCCHintForm* DXCCHintForm() { return hintInstance(); }

void CreateDXCCHintForm()
{
    if (!hintInstance())
        hintInstance() = new TDXCCHintForm();
}

// Resetting the pointer makes the accessor return null afterwards and lets CreateDXCCHintForm
// build a new hint; calling this without a hint is harmless, as deleting null does nothing.
void FreeDXCCHintForm()
{
    delete hintInstance();
    hintInstance() = nullptr;
}

TDXCCHintForm::TDXCCHintForm()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("DXCCHintForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    resize(279, 115);
    CloseTimer = new QTimer(this);
    CloseTimer->setObjectName(QStringLiteral("CloseTimer"));
    CloseTimer->setInterval(250);
    connect(CloseTimer, &QTimer::timeout, this, [this] { CloseTimerTick(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    DXCCFrame = new TWkdCfmFrame(this, this);
    DXCCFrame->setObjectName(QStringLiteral("StatisticFrame_DXCC"));
    DXCCFrame->setFrameShape(QFrame::NoFrame);
    DXCCFrame->InitAwardData(StatisticName());
    DXCCFrame->HideStatisticIfEmptyMenu->setChecked(false);
    DXCCFrame->WorkedConfirmedGrid->SetColAutoFit(true);
    DXCCFrame->WorkedConfirmedGrid->setContextMenuPolicy(Qt::NoContextMenu);
    DXCCFrame->WorkedConfirmedGrid->setFocusPolicy(Qt::NoFocus);
    DXCCFrame->StatNameLabel->hide();
    DXCCFrame->OnResultShown = [this](TWkdCfmFrame*) { Widen(); };
    layout->addWidget(DXCCFrame);
    WidgetUnderPointer = [] { return QApplication::widgetAt(QCursor::pos()); };
    WorkArea = [](const QPoint& p) {
        // screenAt returns null for a point that lies on no screen, such as a cell centre beyond
        // the desktop's edge. The primary screen then serves, and a fixed rectangle if there is
        // none either.
        QScreen* s = QGuiApplication::screenAt(p);
        if (!s)
            s = QGuiApplication::primaryScreen();
        return s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
    };
}

// The frame is deleted here, while this object's members still exist, because its OnResultShown
// callback captures `this`. Left to QWidget's destructor, it would go after them.
TDXCCHintForm::~TDXCCHintForm()
{
    CloseTimer->stop();
    delete DXCCFrame;  // cancels and waits for its query
    DXCCFrame = nullptr;
}

// Read afresh on each call, so a changed setting takes effect with the next hint. Without a
// settings file the answer is "DXCC".
QString TDXCCHintForm::StatisticName() const
{
    const TZrIniFile* ini = StatisticMainIni();
    return ini && ini->ReadBool(QStringLiteral("ColorOfCountryStatus"), QStringLiteral("P150C"), false) ? QStringLiteral("P150C")
                                                                                                       : QStringLiteral("DXCC");
}

// Each axis is decided on its own. In a 1920 by 1080 area at 0,0, a cell at 1800,500 of size 100
// by 20 ends at 1900,520. A hint of 279 by 115 would reach 2179, so it goes left to 1800 - 279 =
// 1521; downwards it reaches 635, so its top stays at 520.
QPoint TDXCCHintForm::HintPlace(const QRect& cellRect, const QSize& hintSize, const QRect& workArea)
{
    // QRect's right and bottom are the last pixels: the cell ends one further.
    const int cellRight = cellRect.x() + cellRect.width();
    const int cellBottom = cellRect.y() + cellRect.height();
    const int areaRight = workArea.x() + workArea.width();
    const int areaBottom = workArea.y() + workArea.height();
    const int left = areaRight < hintSize.width() + cellRight ? cellRect.x() - hintSize.width() : cellRight;
    const int top = areaBottom < hintSize.height() + cellBottom ? cellRect.y() - hintSize.height() : cellBottom;
    return {left, top};
}

void TDXCCHintForm::ShowDXCCHint(QWidget* owner, const QRect& cellRect, const QString& value, bool isCountry)
{
    CloseTimer->stop();
    FOwnerHandle = owner;
    const QPoint place = HintPlace(cellRect, size(), WorkArea(cellRect.center()));
    // The frame's view is restored when the hint appears, not while it moves from cell to cell.
    if (!isVisible()) {
        DXCCFrame->RestoreView();
        move(place);
        show();
    } else
        move(place);
    const QString statistic = StatisticName();
    QString shown = value;
    // `value` is a call here; the country is looked up as of today, and the field taken from the
    // result must match the statistic in use.
    if (!isCountry) {
        TCountryData data;
        GetCountryDataForCall(value, TodayDayNumber(), data);
        shown = statistic == QLatin1String("P150C") ? data.P150C : data.MainPref;
    }
    // The setting has changed since the last hint, so the frame is set up for the other statistic
    // and LastDXCCStat is emptied along with it.
    if (DXCCFrame->AwardName != statistic) {
        DXCCFrame->InitAwardData(statistic);
        DXCCFrame->LastDXCCStat.clear();
    }
    DXCCFrame->PaintDXCCStatistic(shown);
    DXCCFrame->WorkedConfirmedGrid->SetCells(0, 0, shown);
    DXCCFrame->WorkedConfirmedGrid->viewport()->update();
    CloseTimer->start();
}

void TDXCCHintForm::CloseDXCCHint()
{
    CloseTimer->stop();
    hide();
}

// The hint stays while the pointer is over the owner or one of its descendants; a grid's cells are
// drawn on its viewport, which is such a child. A deleted owner reads as null through the QPointer
// and closes the hint, as does a pointer over no widget of this program.
void TDXCCHintForm::CloseTimerTick()
{
    if (!isVisible()) {
        CloseTimer->stop();
        return;
    }
    QWidget* under = WidgetUnderPointer ? WidgetUnderPointer() : nullptr;
    QWidget* owner = FOwnerHandle.data();
    if (owner && under && (under == owner || owner->isAncestorOf(under)))
        return;
    CloseDXCCHint();
}

// Keeps the space around the grid and swaps the grid's width for the needed one: a 279 pixel
// window with a 270 pixel grid that needs 320 becomes 329 wide. With fewer than two columns the
// size is left alone.
void TDXCCHintForm::Widen()
{
    if (DXCCFrame->WorkedConfirmedGrid->ColCount() < 2)
        return;
    resize(width() - DXCCFrame->WorkedConfirmedGrid->width() + DXCCFrame->NeededGridWidth(), height());
}
