// The band maps offscreen over a headless spot server control object and a
// radio without CAT: pixels of the grabbed panel, clicks, the wheel, the
// pop-up menu, the band buttons and the stored settings.
#include "spots/norwick/NorwickForm.h"
#include "Utils/station/ProgramServices.h"
#include "spots/bandmap/BandMapForm.h"
#include "spots/bandmap/BandMapHooks.h"
#include "spots/bandmap/HorizontalBandMapForm.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Spot.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/PanelZr.h"
#include "radio/TrxData.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUuid>
#include <QWheelEvent>
#include <gtest/gtest.h>

void ClusterTestLoadBandPlan();

namespace {

// Builds a CW spot received one minute ago, young enough for the 30-minute default lifetime, with
// the band worked out from the frequency in Hz.
TSpot BwSpot(const char* call, uint64_t freq, uint32_t status)
{
    TSpot s;
    s.ClearData();
    s.SetDXCall(call);
    s.Freq = freq;
    s.SetBandADIF(GetADIFBandFromFreq(freq / 1e6));
    s.SetMode("CW");
    s.SetSpotterCall("DL1AAA");
    s.SetInfo("test");
    s.DateTimeOfGet = UTCNow() - 1.0 / 1440;
    s.DateTimeSpot = s.DateTimeOfGet;
    // The division is between integers, so 14025000 gives 14.0 and 7025000 gives 7.0.
    s.BandName = double(freq / 1000000);
    s.CountryStatus = status;
    s.SpotSource = 1;
    return s;
}

// Compares the end of the text, so whatever stands before it does not matter. SetUp clears the
// recorded messages, which keeps those of earlier tests out.
bool BwShown(const QString& text)
{
    for (const TRecordedMsg& m : RecordedMessages())
        if (m.Text.endsWith(text) && m.Caption == "Error!")
            return true;
    return false;
}

bool BwIsBlack(QRgb c) { return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60; }

}  // namespace

// Sets up a control object without a spot reader and two radios without CAT, all on a temporary
// folder and ini objects in memory. Tests put spots straight into the stores, open a map with Make
// and read its pixels or what Taken recorded.
struct BandMapFormFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString Folder;
    TZrIniFile Main, View, LastFreq;
    std::unique_ptr<TZrNamedMutex> Mutex;
    std::unique_ptr<TNorwickForm> Norwick;
    std::unique_ptr<TTrx> Pair;
    TTrx* SavedTrx = nullptr;
    std::function<QString()> SavedFolder;
    std::function<TZrIniFile*()> SavedIni;
    struct TTaken {
        QString Call, Info, Mode;
        uint64_t Freq;
        bool GoToFreq;
        // Stored at the moment of the call, so a test can tell which radio the map had made active
        // by then.
        int ActiveRadio;
    };
    std::vector<TTaken> Taken;

    void SetUp() override
    {
        ClusterTestLoadBandPlan();
        ASSERT_TRUE(Dir.isValid());
        Folder = Dir.path() + "/";
        QDir().mkpath(Folder + "Temp");
        QDir().mkpath(Folder + "DATA");
        // The hooks are global to the test program, so their old values are kept for TearDown.
        SavedFolder = StationHooks().DataFolder;
        SavedIni = StationHooks().MainIni;
        StationHooks().DataFolder = [this] { return Folder; };
        StationHooks().MainIni = [this] { return &Main; };
        SetLastFreqIniFile(&LastFreq);
        Main.WriteBool("ColorOfCountryStatus", "UseHighlightNewCountryStatus", true);
        ReadAlarmStatusSettings(Main);
        // The random part of the name keeps test runs at the same time from sharing one mutex.
        Mutex = std::make_unique<TZrNamedMutex>("bandmap-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
        TNorwickOptions o;
        o.DataFolder = Folder;
        o.MainIni = &Main;
        o.SpotMutex = Mutex.get();
        // Commands for the cluster end here and go nowhere.
        o.SendCommand = [](const QString&) {};
        Norwick = std::make_unique<TNorwickForm>(o);
        SavedTrx = Trx();
        Pair = std::make_unique<TTrx>();
        for (int n : {1, 2}) {
            Pair->TrxData(n).OpenRadio(catNoRadio);
            Pair->TrxData(n).SetModeFrom(TModeFrom::mfManual);
        }
        SetTrx(Pair.get());
        // The values are listed in the order of TTaken's members, which differs from the parameter
        // order: mode comes before the frequency.
        ProgramServices().InsertSpot = [this](const QString& call, const QString& info, uint64_t hz,
                                              const QString& mode, bool go) { Taken.push_back({call, info, mode, hz, go, Trx()->ActiveNumber()}); };
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // The hooks and the global radio pointer are reset before the objects behind them are
        // freed. The maps are local to the tests and are already gone by now.
        BandMapHooks() = TBandMapHooks();
        ProgramServices() = TProgramServices();
        SetTrx(SavedTrx);
        Pair.reset();
        Norwick.reset();
        SetLastFreqIniFile(nullptr);
        StationHooks().DataFolder = SavedFolder;
        StationHooks().MainIni = SavedIni;
        TZrIniFile empty;
        ReadAlarmStatusSettings(empty);
    }
    // Sets both frequencies but waits for the receive one. The change arrives through the event
    // loop, so a map drawn without the wait could still show the old place.
    void Tune(uint64_t hz, int radio = 1)
    {
        Pair->TrxData(radio).SetTrxFreqRx(hz);
        Pair->TrxData(radio).SetTrxFreqTx(hz);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Pair->TrxData(radio).TrxFreqRx() == hz; }));
    }
    // Opens a map and returns it ready for pixel checks: exposed, painted at least once and with a
    // bitmap of the panel's size. The caller owns it, so deletion on close is switched off.
    template <class Form>
    std::unique_ptr<Form> Make(QSize size)
    {
        auto form = std::make_unique<Form>(Norwick.get(), nullptr, TBandMapOptions{&Main, &View});
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->resize(size);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        Form* f = form.get();
        EXPECT_TRUE(ProcessEventsUntil([f] { return f->PaintCount > 0 && f->BitMap.size() == f->BandMapFormPanel->size(); }));
        Redraw(*f);
        return form;
    }
    // The radio callback asks for the drawing, and the event loop then carries it out; both steps
    // are needed before a grab.
    void Redraw(TBandMapWindow& form)
    {
        form.GlobalCatProc();
        QCoreApplication::processEvents();
    }
    // One fixed pixel format lets the tests compare colours exactly.
    QImage Grab(TBandMapWindow& form) { return form.BandMapFormPanel->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// Ticks, the red arrow and the blue TX arrow at 100 Hz per pixel.
TEST_F(BandMapFormFixture, ScaleTicksAndArrows)
{
    Tune(14031000);
    auto form = Make<TBandMapForm>(QSize(300, 500));
    const TBandMapScale sc = form->Scale();
    ASSERT_EQ(sc.HerzInPoint, 100u);
    const int pld = form->PositionLineDivision;
    QImage img = Grab(*form);
    // At 100 Hz per pixel 14020000 lies 11000 / 100 = 110 rows above the radio's row, and 14025000
    // lies 60 rows above it.
    const int y20 = sc.FreqToPoint(14020000), y25 = sc.FreqToPoint(14025000), y21 = sc.FreqToPoint(14021000);
    ASSERT_GE(y20, 0);
    EXPECT_TRUE(BwIsBlack(img.pixel(pld - 19, y20)));   // major: down to PLD - 20
    EXPECT_TRUE(BwIsBlack(img.pixel(pld - 17, y25)));   // half: down to PLD - 18
    // The counter-checks tell the tick lengths apart: a half tick must not reach the column where
    // a major one is still black.
    EXPECT_FALSE(BwIsBlack(img.pixel(pld - 19, y25)));
    EXPECT_TRUE(BwIsBlack(img.pixel(pld - 11, y21)));   // minor: down to PLD - 12
    EXPECT_FALSE(BwIsBlack(img.pixel(pld - 14, y21)));
    const int yR = sc.FreqToPoint(14031000);
    EXPECT_EQ(QColor(img.pixel(pld - 8, yR)), QColor(Qt::red));
    EXPECT_EQ(form->PosRigFreq, yR);
    EXPECT_EQ(form->windowTitle(), "Radio1 = 14031.0");

    // Split: the blue arrow only while the radio uses its main frequency.
    TTrxData& radio = Pair->TrxData(1);
    radio.SetSplitOn(true);
    radio.SetTrxFreqTx(14034000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return radio.SplitOn() && radio.TrxFreqTx() == 14034000; }));
    Redraw(*form);
    // The scale is read again because the redraw may have moved it. The transmit row lies 3000 /
    // 100 = 30 rows from the receive row.
    const int yT = form->Scale().FreqToPoint(14034000);
    img = Grab(*form);
    EXPECT_EQ(QColor(img.pixel(pld - 8, yT)), QColor(0, 0, 255));
    // Split stays on and the same pixel is read again, so the arrow's disappearance comes from
    // UsedFREQ alone.
    radio.UsedFREQ = pmFreqA;
    Redraw(*form);
    img = Grab(*form);
    EXPECT_NE(QColor(img.pixel(pld - 8, yT)), QColor(0, 0, 255));
}

// A band-plan segment's fill and its red dotted edge.
TEST_F(BandMapFormFixture, SegmentFillAndEdge)
{
    // The first segment edge of the plan inside 20 m.
    TBand edge;
    // The strict lower bound skips a segment that starts at 14.0 itself, so the edge found lies
    // inside the band with room on both sides.
    for (const TBand& b : BandTableCopy())
        if (b.Low > 14.0 && b.Low < 14.3) {
            edge = b;
            break;
        }
    ASSERT_GT(edge.Low, 0);
    // Rounding is needed because a decimal number of MHz times 1e6 can come out just below the
    // whole Hz, and plain truncation would lose 1 Hz.
    const uint64_t lo = uint64_t(std::llround(edge.Low * 1e6));
    // Five kHz above the edge puts the edge 50 rows from the centre at 100 Hz per pixel, well
    // inside the view and away from the radio's arrow.
    Tune(lo + 5000);
    auto form = Make<TBandMapForm>(QSize(300, 500));
    const TBandMapScale sc = form->Scale();
    const QImage img = Grab(*form);
    const int yEdge = sc.FreqToPoint(lo);
    int red = 0;
    for (int x = form->PositionLineDivision + 1; x < img.width() - 1; ++x)
        red += QColor(img.pixel(x, yEdge)) == QColor(Qt::red);
    EXPECT_GT(red, 20);
    EXPECT_LT(red, img.width() - form->PositionLineDivision - 5);  // dotted, not solid
    // Three rows past the edge is 300 Hz into the segment, clear of the dotted line.
    EXPECT_EQ(QColor(img.pixel(img.width() - 3, yEdge + 3)), ColorToQColor(edge.Color));
}

// A new-country label in its status box, the teal connector; a click on it
// takes the spot for the map's radio, a click on the scale tunes.
TEST_F(BandMapFormFixture, LabelColourConnectorAndClicks)
{
    Tune(14030000);
    Norwick->SpotsData.Append(BwSpot("K1ABC", 14025000, 0x2000 | 0x1), false);
    auto form = Make<TBandMap2Form>(QSize(300, 500));
    // This map follows radio 2, so that radio is tuned as well. The spot lies 5 kHz below it,
    // which puts its label in CallsVisibleUp.
    Tune(14030000, 2);
    Redraw(*form);
    ASSERT_EQ(form->CallsVisibleUp.size(), 1u);
    const TCall label = form->CallsVisibleUp[0];
    ASSERT_TRUE(label.Visible);
    const QImage img = Grab(*form);
    int boxed = 0;
    for (int x = label.Rect.left(); x <= label.Rect.right(); ++x)
        for (int y = label.Rect.top(); y <= label.Rect.bottom(); ++y)
            boxed += QColor(img.pixel(x, y)) == QColor(255, 0, 0);
    EXPECT_GT(boxed, label.Rect.width() * label.Rect.height() / 3);
    // The connector meets the scale at the spot's row.
    const int ySpot = form->Scale().FreqToPoint(14025000);
    // One row to either side is accepted for the place where the line meets the scale.
    bool teal = false;
    for (int dy = -1; dy <= 1; ++dy)
        teal |= QColor(img.pixel(form->PositionLineDivision, ySpot + dy)) == QColor(0, 128, 128);
    EXPECT_TRUE(teal);

    // Radio 1 is made active first, so the 2 recorded below proves that the click switched radios.
    Pair->SetActive(1);
    form->PanelMouseDown(label.Rect.center(), Qt::LeftButton, Qt::NoModifier, false);
    ASSERT_EQ(Taken.size(), 1u);
    EXPECT_EQ(Taken[0].Call, "K1ABC");
    EXPECT_EQ(Taken[0].Freq, 14025000u);
    EXPECT_EQ(Taken[0].Mode, "CW");
    EXPECT_TRUE(Taken[0].GoToFreq);
    EXPECT_EQ(Taken[0].ActiveRadio, 2);
    // Double click wanted: a single click does nothing.
    form->Item("DoubleClickMenu")->setChecked(true);
    form->PanelMouseDown(label.Rect.center(), Qt::LeftButton, Qt::NoModifier, false);
    EXPECT_EQ(Taken.size(), 1u);
    form->Item("DoubleClickMenu")->setChecked(false);

    // Read before the click, because tuning moves the scale and row 100 then stands for another
    // frequency.
    const uint64_t target = form->Scale().PointToFreq(100);
    form->PanelMouseDown(QPoint(10, 100), Qt::LeftButton, Qt::NoModifier, false);
    EXPECT_TRUE(ProcessEventsUntil([&] { return Pair->TrxData(2).TrxFreqRx() == target; }));
    // The click on the second map must leave the first radio where it was.
    EXPECT_EQ(Pair->TrxData(1).TrxFreqRx(), 14030000u);

    // The pop-up menu names the spot; deleting removes it from both stores.
    Norwick->AlarmSpotsData.Append(BwSpot("K1ABC", 14025000, 0x2000 | 0x1), false);
    // The click on the scale moved radio 2, so it is tuned back to bring the spot to its earlier
    // place. The label is then fetched afresh, as the old copy may no longer fit.
    Tune(14030000, 2);
    Redraw(*form);
    const TCall again = form->CallsVisibleUp.at(0);
    form->MainPopupMenuPopup(QPoint(again.Rect.left() + 1, again.Rect.top() + 1));
    EXPECT_EQ(form->Item("DeleteSpotMenu")->text(), "Delete spot: K1ABC on 14025.0");
    EXPECT_TRUE(form->Item("DeleteSpotMenu")->isEnabled());
    form->DeleteSpotMenuClick();
    EXPECT_EQ(Norwick->SpotsData.Count(), 0);
    EXPECT_EQ(Norwick->AlarmSpotsData.Count(), 0);
    // This point lies on no label, so the menu entry names no spot and is disabled.
    form->MainPopupMenuPopup(QPoint(5, 5));
    EXPECT_EQ(form->Item("DeleteSpotMenu")->text(), "Delete spot: ");
    EXPECT_FALSE(form->Item("DeleteSpotMenu")->isEnabled());
}

// "Low freq Up" off: the scale mirrored, centred on the radio again.
TEST_F(BandMapFormFixture, MirroredScale)
{
    Tune(14025000);
    auto form = Make<TBandMapForm>(QSize(300, 500));
    form->Item("LowFreqUpMenu")->trigger();
    EXPECT_FALSE(form->Item("LowFreqUpMenu")->isChecked());
    // Mirrored, the first row holds the highest frequency, so FirstFreq has to rise above the
    // radio's.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->FirstFreq() > 14025000; }));
    const TBandMapScale sc = form->Scale();
    // The height is halved as an integer before the multiplication. A bitmap 400 rows high gives
    // 14025000 + 200 * 100 = 14045000.
    EXPECT_EQ(sc.FirstFreq, 14025000u + uint64_t(form->BitMap.height() / 2) * 100);
    const int y20 = sc.FreqToPoint(14020000), y30 = sc.FreqToPoint(14030000);
    EXPECT_GT(y20, y30);
    const QImage img = Grab(*form);
    EXPECT_TRUE(BwIsBlack(img.pixel(form->PositionLineDivision - 19, y20)));
    EXPECT_TRUE(BwIsBlack(img.pixel(form->PositionLineDivision - 19, y30)));
}

// The list view: every spot of the band in rows coloured by the band plan.
TEST_F(BandMapFormFixture, ListRowsInBandColours)
{
    Tune(14025000);
    Norwick->SpotsData.Append(BwSpot("K1AAA", 14010000, 0x1), false);
    Norwick->SpotsData.Append(BwSpot("K1BBB", 14250000, 0x1), false);
    // Lies on 40 m and must stay out of the list, which is why two rows are expected below.
    Norwick->SpotsData.Append(BwSpot("W1FORTY", 7025000, 0x1), false);
    auto form = Make<TBandMapForm>(QSize(300, 500));
    form->Item("ListViewMenu")->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->CallsVisibleDown.size() == 2; }));
    const QImage img = Grab(*form);
    for (const TCall& row : form->CallsVisibleDown) {
        ASSERT_TRUE(row.Visible) << row.Callsign.toStdString();
        EXPECT_EQ(QColor(img.pixel(img.width() - 2, row.Rect.top() + 1)),
                  ColorToQColor(GetBandColorFromFreq(row.Freq / 1e6)))
            << row.Callsign.toStdString();
    }
    // The rows follow the store's order, lowest frequency first.
    EXPECT_EQ(form->CallsVisibleDown[0].Callsign, "K1AAA");
    // A click at the left of the row is enough: in the list the row takes the spot.
    form->PanelMouseDown(QPoint(20, form->CallsVisibleDown[1].Rect.top() + 2), Qt::LeftButton, Qt::NoModifier, false);
    ASSERT_EQ(Taken.size(), 1u);
    EXPECT_EQ(Taken[0].Call, "K1BBB");
}

// Control+wheel zooms and the map repaints itself with no spot reader.
TEST_F(BandMapFormFixture, CtrlWheelZoomsWithoutReader)
{
    ASSERT_EQ(Norwick->Reader(), nullptr);
    Tune(14025000);
    auto form = Make<TBandMapForm>(QSize(300, 500));
    // Taken before the wheel turns, so the count afterwards shows the drawings this one event
    // caused.
    const int before = form->PaintCount;
    const QPoint local = form->BandMapFormPanel->rect().center();
    // An angle of 120 is one notch of an ordinary wheel.
    QWheelEvent wheel(QPointF(local), QPointF(form->BandMapFormPanel->mapToGlobal(local)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form->BandMapFormPanel, &wheel);
    // One notch takes the step from 100 to 98 Hz per pixel.
    EXPECT_EQ(form->HerzInPoint(), 98u);
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->PaintCount > before; }));
    EXPECT_EQ(form->PaintCount, before + 1);  // one drawing per turn of the loop
    // The new step is already stored under the band's name while the window is still open.
    EXPECT_EQ(LastFreq.ReadUInt64("20M", "BMV_HerzInPoint", 0, false), 98u);
    // Zooming keeps the radio in the middle: a bitmap 400 rows high starts at 14025000 - 200 * 98
    // = 14005400.
    EXPECT_EQ(form->Scale().FirstFreq, 14025000u - uint64_t(form->BitMap.height() / 2) * 98);
    // Outside the window the wheel is left alone.
    EXPECT_FALSE(form->WheelTurn(true, Qt::ControlModifier, form->frameGeometry().bottomRight() + QPoint(50, 50)));
    EXPECT_EQ(form->HerzInPoint(), 98u);
    // A plain notch scrolls 1/99 of the range and stays until the radio moves.
    const uint64_t first = form->FirstFreq();
    // Worked out from the range before the turn, since scrolling changes both ends.
    const uint64_t step = WheelScrollStep(first, form->LastFreq, 1);
    ASSERT_TRUE(form->WheelTurn(true, Qt::NoModifier, form->frameGeometry().center()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->FirstFreq() != first; }));
    EXPECT_EQ(form->FirstFreq(), first + step);
    // A move of 100 Hz is enough to end the scrolled view and centre the map on the radio again.
    Tune(14025100);
    Redraw(*form);
    EXPECT_EQ(form->FirstFreq(), 14025100u - uint64_t(form->BitMap.height() / 2) * 98);
}

// Horizontal rows: two spots on one frequency take two rows; the scale strip
// below them takes a click.
TEST_F(BandMapFormFixture, HorizontalRows)
{
    // The two spots above this frequency go to the right-hand list and the one below it to the
    // left-hand list.
    Tune(14025000);
    Norwick->SpotsData.Append(BwSpot("K1AAA", 14027000, 0x2000 | 0x1), false);
    Norwick->SpotsData.Append(BwSpot("K1BBB", 14027000, 0x2000 | 0x1), false);
    Norwick->SpotsData.Append(BwSpot("K1CCC", 14020000, 0x1), false);
    auto form = Make<THorizontalBandMapForm>(QSize(542, 160));
    ASSERT_EQ(form->CallsVisibleRight.size(), 2u);
    ASSERT_EQ(form->CallsVisibleLeft.size(), 1u);
    EXPECT_GE(form->CallDrawLinesCount, 2);
    EXPECT_EQ(form->CallsVisibleRight[0].LineNr, 0);
    EXPECT_EQ(form->CallsVisibleRight[1].LineNr, 1);
    const TCall second = form->CallsVisibleRight[1];
    const QImage img = Grab(*form);
    int boxed = 0;
    // Samples the bottom line of the box alone, where a third of the width in red is enough.
    for (int x = second.Rect.left(); x <= second.Rect.right(); ++x)
        boxed += QColor(img.pixel(x, second.Rect.bottom())) == QColor(255, 0, 0);
    EXPECT_GT(boxed, second.Rect.width() / 3);
    // The red arrow under the radio's column at the scale.
    const int T = form->ScaleTop();
    EXPECT_EQ(QColor(img.pixel(form->Scale().FreqToPoint(14025000), T + 8)), QColor(Qt::red));
    // A major tick at 14,020 kHz (10 kHz labels at 100 Hz per pixel).
    const int x20 = form->Scale().FreqToPoint(14020000);
    EXPECT_TRUE(BwIsBlack(img.pixel(x20, T + 19)));
    // Read before the click, because tuning shifts the scale under column 100.
    const uint64_t target = form->Scale().PointToFreq(100);
    form->PanelMouseDown(QPoint(100, form->BitMap.height() - 10), Qt::LeftButton, Qt::NoModifier, false);
    EXPECT_TRUE(ProcessEventsUntil([&] { return Pair->TrxData(1).TrxFreqRx() == target; }));
    // A window too low for a label row shows the scale but no labels.
    form->resize(542, 90);
    // The bitmap takes its new size through the event loop. Waiting for a height under 75 keeps
    // the old drawing from being tested.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->BitMap.height() > 0 && form->BitMap.height() < 75; }));
    Redraw(*form);
    // The count may also be negative when there is no room. Labels can stay in the list, but must
    // not be marked visible.
    EXPECT_LE(form->CallDrawLinesCount, 0);
    for (const TCall& c : form->CallsVisibleRight)
        EXPECT_FALSE(c.Visible);
}

// Band buttons: a click tunes, Control+click only moves the view until the
// next radio change; the active button follows the radio; bad counts are
// refused and change nothing.
TEST_F(BandMapFormFixture, BandButtons)
{
    Tune(14025000);
    auto form = Make<TBandMapForm>(QSize(300, 500));
    EXPECT_EQ(form->ActiveFreqButton, 4);  // "20M", button 5
    EXPECT_TRUE(form->Buttons[4]->isChecked());
    EXPECT_EQ(form->Buttons[4]->text(), "14.0");
    // ButtonClick counts from 1 while FreqButton and Buttons count from 0, so button 3 is index 2.
    form->ButtonClick(3, false);  // 40 m, nothing remembered: the nominal frequency
    EXPECT_TRUE(ProcessEventsUntil([&] { return Pair->TrxData(1).TrxFreqRx() == 7000000; }));
    Tune(14025000);
    // Gives button 2 a remembered frequency. The Control click must show it without tuning the
    // radio.
    form->FreqButton[1].LastButtonFreq = 3550000;
    form->ButtonClick(2, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(Pair->TrxData(1).TrxFreqRx(), 14025000u);
    // The remembered frequency becomes the start of the view, not its centre.
    EXPECT_EQ(form->FirstFreq(), 3550000u);
    Tune(14025100);
    Redraw(*form);
    EXPECT_EQ(form->FirstFreq(), 14025100u - uint64_t(form->BitMap.height() / 2) * 100);

    // After the refusals 2 lines of 6 columns remain, which is 12 buttons: index 11 is the last
    // one shown and 12 is hidden.
    EXPECT_FALSE(form->SetButtonLines(0));
    EXPECT_FALSE(form->SetButtonColumns(7));
    EXPECT_EQ(form->ButtonLines(), 2);
    EXPECT_EQ(form->ButtonColumns(), 6);
    EXPECT_TRUE(form->Buttons[11]->isVisible());
    EXPECT_FALSE(form->Buttons[12]->isVisible());
    // The texts must match the program's messages letter for letter, its spelling included.
    EXPECT_TRUE(BwShown("Wrong buttoms lines!"));
    EXPECT_TRUE(BwShown("Wrong buttoms columns!"));
    auto horizontal = Make<THorizontalBandMapForm>(QSize(542, 109));
    // Nine buttons stay after the refusal, so index 8 is the last one shown.
    EXPECT_FALSE(horizontal->SetButtonCount(19));
    EXPECT_EQ(horizontal->ButtonCount(), 9);
    EXPECT_TRUE(BwShown("Wrong buttom count!"));
    EXPECT_TRUE(horizontal->Buttons[8]->isVisible());
    EXPECT_FALSE(horizontal->Buttons[9]->isVisible());
}

// What the maps keep: the shared "BandMap" section, the window's ticks, the
// view's first frequency per band in LastFreq.ini.
TEST_F(BandMapFormFixture, SettingsKept)
{
    Tune(14025000);
    {
        // The inner block ends the map's life, so the checks that follow read what it left in the
        // ini objects.
        auto form = Make<TBandMapForm>(QSize(300, 500));
        form->Item("ClassicViewMenu")->trigger();
        form->OutBandColor = QColor(10, 20, 30);
        form->FreqButton[0].ButtonFreq = 1830000;
    }
    // Each of these two reads has the opposite of the expected value as its default, so a missing
    // entry would fail.
    EXPECT_TRUE(View.ReadBool("BandMapForm", "ClassicViewMenu_Checked", false));
    EXPECT_FALSE(View.ReadBool("BandMapForm", "KavroViewMenu_Checked", true));
    // The stored names count from 1, so FreqButton[0] is kept as BandFreq1.
    EXPECT_EQ(View.ReadUInt64("BandMap", "BandFreq1", 0, false), 1830000u);
    EXPECT_EQ(View.ReadColor("BandMap", "OutBandColor", Qt::white), QColor(10, 20, 30));
    EXPECT_EQ(View.ReadString("BandMap", "BandButton12", ""), "70CM");
    const uint64_t first = LastFreq.ReadUInt64("20M", "BMV_FirstFreq", 0, false);
    // The view starts half a bitmap below the radio. At 100 Hz per pixel a height of 400 gives
    // 14005000, inside these limits.
    EXPECT_GT(first, 13990000u);
    EXPECT_LT(first, 14025000u);
    // A second map on the same ini objects has to come up with the kept values; 1830000 Hz shows
    // as "1.8" on its button.
    auto again = Make<TBandMapForm>(QSize(300, 500));
    EXPECT_TRUE(again->Item("ClassicViewMenu")->isChecked());
    EXPECT_EQ(again->Buttons[0]->text(), "1.8");
    EXPECT_EQ(again->OutBandColor, QColor(10, 20, 30));
}
