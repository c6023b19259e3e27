// The worked/confirmed window and the worked/confirmed hint offscreen, with
// the real current call, QSO entry window and log (countries by cty.dat).
#include "awards/statistic/DXCCHintForm.h"
#include "awards/statistic/StatisticHooks.h"
#include "awards/statistic/WkdCfmFrame.h"
#include "awards/statistic/WorkedConfirmedForm.h"
#include "controls/StringGridZr.h"
#include "log/LogDataModule.h"
#include "Utils/db/LogFieldIds.h"
#include "log/Statistic.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/entry/CallsQueueForm.h"
#include "qso/tests/CountryLogFixture.h"
#include "radio/TrxData.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {

struct WorkedConfirmedWindowFixture : TCountryLogFixture {
    std::unique_ptr<TZrIniFile> View, Main;
    std::unique_ptr<TTrx> Pair;
    std::unique_ptr<TQSOEntryForm> Entry;
    QPointer<TWorkedConfirmedForm> Window;
    void SetUp() override
    {
        TCountryLogFixture::SetUp();
        if (IsSkipped())
            return;
        LoadShippedBandModeTables();
        CreateStatistics(nullptr);
        SetLogModule(Log.Module.get());
        View = std::make_unique<TZrIniFile>(Log.Dir.filePath("kavro_view.ini"));
        Main = std::make_unique<TZrIniFile>(Log.Dir.filePath("kavro.ini"));
        StationHooks().ViewIni = [this] { return View.get(); };
        StationHooks().MainIni = [this] { return Main.get(); };
        Pair = std::make_unique<TTrx>();
        Pair->TrxData(1).OpenRadio(catNoRadio);
        Pair->TrxData(1).SetModeFrom(TModeFrom::mfManual);
        Pair->TrxData(1).SetTrxFreqRx(14025000);
        Pair->TrxData(1).SetTrxFreqTx(14025000);
        Pair->TrxData(1).SetModeName("CW", 14025000);
        SetTrx(Pair.get());
        CreateActiveCall();
        ActiveCallHooks().StartStatistic = [](const QString& f) {
            if (TWorkedConfirmedForm* w = WorkedConfirmedForm())
                w->StartStatistic(f);
        };
        ActiveCallHooks().StopStatistics = [] {
            if (TWorkedConfirmedForm* w = WorkedConfirmedForm())
                w->StopStatistic(QString());
        };
        // Calls of MASTER.SCP: two German, one US. DL1ABC's QSO names no
        // state, so the look-up of the typed call fills none in.
        Add("DL1ABC", "DL", "", "20M", "CW", true);
        Add("DL2ARD", "DL", "BY", "40M", "SSB", false);
        Add("K1AR", "K", "MA", "20M", "CW", false);
    }
    void TearDown() override
    {
        delete Window.data();
        FreeDXCCHintForm();
        Entry.reset();
        delete CallsQueueForm.data();
        ActiveCallHooks() = TActiveCallHooks();
        FreeActiveCall();
        SetTrx(nullptr);
        Pair.reset();
        SetLogModule(nullptr);
        StationHooks().ViewIni = nullptr;
        StationHooks().MainIni = nullptr;
        QSOEntryHooks() = TQSOEntryHooks();
    }
    void Add(const QString& call, const QString& country, const QString& state, const QString& band, const QString& mode, bool qslr)
    {
        Log.C().Execute("INSERT INTO Main (Call, Country, State, WAZ, BandADIF, Mode, DateQSO, TimeQSO, QSLR) "
                        "VALUES (:c, :k, :s, :z, :b, :m, 45000, 0.5, :r)",
                        {{"c", call}, {"k", country}, {"s", state}, {"z", country == "DL" ? 14 : 5}, {"b", band}, {"m", mode}, {"r", qslr}});
    }
    TWorkedConfirmedForm& MakeWindow(const QStringList& statistics)
    {
        View->WriteList("Statistics", TWorkedConfirmedForm::StatisticsKey(), statistics);
        Window = new TWorkedConfirmedForm();
        Window->SetTimerInterval(50);
        Window->show();
        return *Window;
    }
    static QString CellText(TWkdCfmFrame* f, const QString& band, const QString& mode)
    {
        const QPoint p = f->CellOf(int(f->BandList.indexOf(band)), int(f->ModeList.indexOf(mode)));
        return f->WorkedConfirmedGrid->Cells(p.x(), p.y());
    }
};

}  // namespace

TEST_F(WorkedConfirmedWindowFixture, ANewLogShowsOneDXCCFrameAndTheListIsAlphabetical)
{
    TWorkedConfirmedForm& w = MakeWindow({});
    ASSERT_EQ(w.StatisticFrame.size(), 1u);
    EXPECT_EQ(w.StatisticFrame[0]->objectName(), "StatisticFrame_DXCC");
    EXPECT_TRUE(w.isWindow());
    delete Window.data();
    TWorkedConfirmedForm& v = MakeWindow({"WAZ", "Call Worked", "DXCC", "State/Oblast"});
    QStringList names;
    for (TWkdCfmFrame* f : v.StatisticFrame)
        names << f->objectName();
    EXPECT_EQ(names, QStringList({"StatisticFrame_CallWorked", "StatisticFrame_DXCC", "StatisticFrame_StateOblast", "StatisticFrame_WAZ"}));
    // The last statistic cannot be hidden; another can.
    v.HideStatistic(v.Frame("WAZ"));
    EXPECT_EQ(v.StatisticsWindow, QStringList({"Call Worked", "DXCC", "State/Oblast"}));
    while (v.StatisticsWindow.size() > 1)
        v.HideStatistic(v.StatisticFrame[0]);
    v.HideStatistic(v.StatisticFrame[0]);
    EXPECT_EQ(v.StatisticsWindow, QStringList({"State/Oblast"}));
}

// With every band of the plan as a column, no band label is squeezed: the
// window takes the width its table needs, within the screen, and where the
// screen is too narrow the table keeps its columns and scrolls.
TEST_F(WorkedConfirmedWindowFixture, TheBandHeaderIsReadableWithEveryBandOfThePlan)
{
    TWorkedConfirmedForm& w = MakeWindow({"DXCC", "WAZ"});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QSize most = w.screen()->availableGeometry().size() * 9 / 10;
    for (TWkdCfmFrame* f : w.StatisticFrame) {
        TStringGridZr* g = f->WorkedConfirmedGrid;
        ASSERT_GE(f->BandList.size(), 25);
        QFont bold = g->font();
        bold.setBold(true);
        const QFontMetrics fm(bold);
        int sum = 0;
        for (int c = 1; c < g->ColCount(); ++c) {
            sum += g->columnWidth(c);
            EXPECT_GE(g->columnWidth(c), fm.horizontalAdvance(g->Cells(c, 0))) << g->Cells(c, 0).toStdString();
        }
        // Whole on the screen, or scrolled with the window as wide as the screen lets it be.
        if (g->horizontalScrollBar()->maximum() > 0) {
            EXPECT_EQ(w.width(), most.width());
        } else {
            EXPECT_LE(sum + g->columnWidth(0), g->viewport()->width());
        }
    }
    EXPECT_GT(w.width(), 403);
    EXPECT_LE(w.width(), most.width());
}

TEST_F(WorkedConfirmedWindowFixture, TypingACallRecomputesTheCallFramesOnceAndTheStateEditOnlyItsFrame)
{
    // The DXCC frame by mode groups on two bands, so its cells are large.
    View->WriteBool("StatisticFrame_DXCC", "UseDXCCModesMenu_Checked", true);
    QStringList bands;
    FillADIFBandList(bands, true);
    for (const QString& b : bands)
        View->WriteBool("WkdCfmGrid_StatisticFrame_DXCC_DXCCModes", b, b == "20M" || b == "40M");
    TWorkedConfirmedForm& w = MakeWindow({"DXCC", "WAZ", "Call Worked", "State/Oblast"});
    w.SetTimerInterval(80);
    Entry = std::make_unique<TQSOEntryForm>();
    Entry->show();
    QTest::keyClicks(Entry->CallEdit, "DL1ABC");
    TWkdCfmFrame* dxcc = w.Frame("DXCC");
    TWkdCfmFrame* waz = w.Frame("WAZ");
    TWkdCfmFrame* call = w.Frame("Call Worked");
    TWkdCfmFrame* state = w.Frame("State/Oblast");
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return CellText(dxcc, "20M", "CW") == "Cfm" && CellText(call, "20M", "CW") == "Cfm" && CellText(waz, "20M", "CW") == "Cfm";
    }));
    EXPECT_EQ(dxcc->QueriesStarted(), 1);
    EXPECT_EQ(waz->QueriesStarted(), 1);
    EXPECT_EQ(call->QueriesStarted(), 1);
    EXPECT_EQ(state->QueriesStarted(), 0);  // the call gives no state
    EXPECT_EQ(w.QueryReadsStarted(), 1);    // the three frames read together
    EXPECT_EQ(dxcc->BandList, QStringList({"40M", "20M"}));  // band-plan order
    EXPECT_EQ(CellText(dxcc, "40M", "PHONE"), "Wkd");
    EXPECT_EQ(CellText(waz, "40M", "SSB"), "Wkd");
    EXPECT_EQ(CellText(call, "40M", "SSB"), "");
    EXPECT_TRUE(dxcc->StatNameLabel->text().contains("DL")) << dxcc->StatNameLabel->text().toStdString();

    // The current band and mode (20M CW) is framed; the cells carry the statistic colours.
    const QImage shot = dxcc->WorkedConfirmedGrid->viewport()->grab().toImage();
    const QPoint p = dxcc->CellOf(int(dxcc->BandList.indexOf("20M")), int(dxcc->ModeList.indexOf("CW")));
    const QRect cell = dxcc->WorkedConfirmedGrid->visualRect(dxcc->WorkedConfirmedGrid->model()->index(p.y(), p.x()));
    ASSERT_TRUE(cell.isValid());
    const qreal dpr = shot.devicePixelRatio();
    auto pixel = [&](int x, int y) { return QColor(shot.pixel(int(x * dpr), int(y * dpr))); };
    EXPECT_EQ(pixel(cell.left() + 2, cell.center().y()), QColor(Qt::black));  // the frame's pen
    EXPECT_EQ(pixel(cell.left() + 5, cell.top() + 5), QColor(255, 0, 0));     // Confirmed: 0x0000FF
    const QPoint worked = dxcc->CellOf(int(dxcc->BandList.indexOf("40M")), int(dxcc->ModeList.indexOf("PHONE")));
    const QRect wr = dxcc->WorkedConfirmedGrid->visualRect(dxcc->WorkedConfirmedGrid->model()->index(worked.y(), worked.x()));
    EXPECT_EQ(pixel(wr.left() + 5, wr.top() + 5), QColor(0, 128, 0));  // Worked: 0x008000
    EXPECT_EQ(pixel(wr.left() + 2, wr.center().y()), QColor(0, 128, 0));  // not framed

    // The State edit starts only the State/Oblast frame.
    ActiveCall()->SetAction(2);
    Entry->SetTextForEditForLogField(lfState, "BY", false, false);
    ActiveCall()->SetAction(2);
    ASSERT_TRUE(ProcessEventsUntil([&] { return state->QueriesStarted() == 1 && !state->QueryRunning(); }));
    if (!Entry->GetTextFromEditForLogField(lfState).isEmpty()) {
        ASSERT_TRUE(ProcessEventsUntil([&] { return CellText(state, "40M", "SSB") == "Wkd"; }));
        EXPECT_EQ(CellText(state, "20M", "CW"), "");
    }
    EXPECT_EQ(dxcc->QueriesStarted(), 1);
    EXPECT_EQ(call->QueriesStarted(), 1);
    EXPECT_EQ(w.QueryReadsStarted(), 1 + state->QueriesStarted());

    // An emptied call clears every frame.
    Entry->CallEdit->SetText(QString());
    ActiveCall()->SetAction(0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return CellText(dxcc, "20M", "CW").isEmpty(); }));
}

TEST_F(WorkedConfirmedWindowFixture, HideIfEmptyCollapsesFramesWithoutData)
{
    TWorkedConfirmedForm& w = MakeWindow({"DXCC", "Call Worked"});
    w.HideStatisticIfEmpty(true);
    Entry = std::make_unique<TQSOEntryForm>();
    Entry->show();
    QTest::keyClicks(Entry->CallEdit, "DL9ZZZ");  // Germany worked, this call never
    TWkdCfmFrame* dxcc = w.Frame("DXCC");
    TWkdCfmFrame* call = w.Frame("Call Worked");
    ASSERT_TRUE(ProcessEventsUntil([&] { return CellText(dxcc, "40M", "SSB") == "Wkd"; }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return call->QueriesStarted() == 1 && !call->QueryRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dxcc->WorkedConfirmedGrid->isVisible());
    EXPECT_FALSE(call->WorkedConfirmedGrid->isVisible());
    EXPECT_EQ(call->height(), 17);
    EXPECT_GE(dxcc->height(), 37);
}

TEST(DXCCHintPlace, FlipsLeftAndAboveAtTheWorkAreaEdges)
{
    const QRect area(0, 0, 1000, 800);
    const QSize hint(279, 115);
    struct TCase {
        QRect Cell;
        QPoint Place;
    };
    const std::vector<TCase> cases = {
        {QRect(100, 100, 50, 20), QPoint(150, 120)},   // right of and below
        {QRect(800, 100, 50, 20), QPoint(521, 120)},   // near the right edge: left of the cell
        {QRect(100, 700, 50, 20), QPoint(150, 585)},   // near the bottom: above it
        {QRect(900, 750, 50, 20), QPoint(621, 635)},   // the corner: both
        {QRect(671, 665, 50, 20), QPoint(721, 685)},   // exactly fits
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TDXCCHintForm::HintPlace(c.Cell, hint, area), c.Place) << c.Cell.x() << "," << c.Cell.y();
    // A work area that does not start at 0 (a second screen).
    EXPECT_EQ(TDXCCHintForm::HintPlace(QRect(1900, 100, 50, 20), hint, QRect(1000, 0, 1000, 800)), QPoint(1621, 120));
}

TEST_F(WorkedConfirmedWindowFixture, TheHintQueriesOncePerCountryFollowsTheP150CSettingAndClosesWhenThePointerLeaves)
{
    CreateDXCCHintForm();
    TDXCCHintForm* hint = DXCCHintForm();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(hint->testAttribute(Qt::WA_ShowWithoutActivating));
    QWidget grid;
    grid.resize(200, 100);
    grid.show();
    QWidget elsewhere;
    QWidget* under = &grid;
    hint->WidgetUnderPointer = [&] { return under; };
    hint->WorkArea = [](const QPoint&) { return QRect(0, 0, 1000, 800); };
    hint->ShowDXCCHint(&grid, QRect(800, 100, 50, 20), "DL1ABC", false);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->pos(), QPoint(800 - hint->width(), 120));
    TWkdCfmFrame* f = hint->DXCCFrame;
    ASSERT_TRUE(ProcessEventsUntil([&] { return CellText(f, "20M", "CW") == "Cfm"; }));
    EXPECT_EQ(f->WorkedConfirmedGrid->Cells(0, 0), "DL");
    EXPECT_EQ(f->QueriesStarted(), 1);
    // Another call of Germany: no new query.
    hint->ShowDXCCHint(&grid, QRect(100, 100, 50, 20), "DL2ARD", false);
    EXPECT_EQ(f->QueriesStarted(), 1);
    // A country never worked: a query and an empty grid; an unknown call none.
    hint->ShowDXCCHint(&grid, QRect(100, 100, 50, 20), "G4XYZ", false);
    EXPECT_EQ(f->QueriesStarted(), 2);
    hint->ShowDXCCHint(&grid, QRect(100, 100, 50, 20), "Q0Q", false);
    EXPECT_EQ(f->QueriesStarted(), 2);
    EXPECT_EQ(f->WorkedConfirmedGrid->Cells(0, 0), "");
    ProcessEventsUntil([&] { return !f->QueryRunning(); });
    EXPECT_EQ(CellText(f, "20M", "CW"), "");

    // With the country status by P150C the hint counts by P150C entity.
    Main->WriteBool("ColorOfCountryStatus", "P150C", true);
    Log.C().Execute("UPDATE Main SET P150C = Country");
    hint->ShowDXCCHint(&grid, QRect(100, 100, 50, 20), "K1AR", false);
    EXPECT_EQ(f->AwardName, "P150C");
    ASSERT_TRUE(ProcessEventsUntil([&] { return CellText(f, "20M", "CW") == "Wkd"; }));

    // The pointer stays on the grid: the hint stays; it leaves: the hint goes.
    QTest::qWait(0);
    EXPECT_TRUE(hint->isVisible());
    under = &elsewhere;
    ASSERT_TRUE(ProcessEventsUntil([&] { return !hint->isVisible(); }));
}
