// The band maps following a real rigctld (its dummy rig) through the radio
// fan-out: the knob moves the arrow, a click on the scale tunes the rig, a
// button's Control+click holds the view only until the next step, and one
// radio's steps leave the other radio's maps alone.
#include "Utils/net/Utils_Socket.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "RadioFanOutTestSupport.h"
#include "app/links/radio/RadioFanOut.h"
#include "controls/PanelZr.h"
#include "radio/TrxData.h"
#include "spots/bandmap/BandMapForm.h"
#include "spots/bandmap/HorizontalBandMapForm.h"
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

TEST(BandMapRigctld, MapsFollowTheKnobAndTuneTheRig)
{
    TFanOutEnv env;
    QProcess process;
    uint16_t port = 0;
    ASSERT_NO_FATAL_FAILURE(StartFanOutRigctld(env, process, port));
    TTrxData& radio = env.Pair->TrxData(1);
    radio.OpenRadio(catHamlib);
    ASSERT_EQ(radio.CATType, catHamlib);
    env.Pair->TrxData(2).OpenRadio(catNoRadio);
    TFanOutKnob knob(port);
    auto tuneTo = [&](uint64_t hz) {
        knob.Send("F " + QByteArray::number(qulonglong(hz)));
        return ProcessEventsUntil([&] { return radio.TrxFreqRx() == hz; }, 10000);
    };
    ASSERT_TRUE(tuneTo(14025000));

    TZrIniFile view;
    TBandMapForm map1(nullptr, nullptr, TBandMapOptions{nullptr, &view});
    TBandMap2Form map2(nullptr, nullptr, TBandMapOptions{nullptr, &view});
    THorizontalBandMap2Form horizontal2(nullptr, nullptr, TBandMapOptions{nullptr, &view});
    for (TBandMapWindow* w : std::initializer_list<TBandMapWindow*>{&map1, &map2, &horizontal2}) {
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(w == &horizontal2 ? QSize(542, 120) : QSize(250, 450));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ASSERT_TRUE(ProcessEventsUntil([w] { return w->PaintCount > 0 && w->BitMap.size() == w->BandMapFormPanel->size(); }));
    }
    TRadioWindowSlots& windows = RadioWindowSlots();
    windows.BandMapCatProc[0] = [&] { map1.GlobalCatProc(); };
    windows.BandMapCatProc[1] = [&] { map2.GlobalCatProc(); };
    windows.HorizontalBandMapCatProc[1] = [&] { horizontal2.GlobalCatProc(); };
    const int half = map1.BitMap.height() / 2;

    // The knob moves the arrow: in the Kavro view the radio stays in the middle.
    ASSERT_TRUE(tuneTo(14030000));
    EXPECT_EQ(map1.FirstFreq(), 14030000u - uint64_t(half) * 100);
    EXPECT_EQ(map1.PosRigFreq, half);
    const int paints2 = map2.PaintCount, paintsH2 = horizontal2.PaintCount;
    ASSERT_TRUE(tuneTo(14031000));
    EXPECT_EQ(map1.FirstFreq(), 14031000u - uint64_t(half) * 100);
    EXPECT_EQ(QColor(map1.BandMapFormPanel->grab().toImage().pixel(map1.PositionLineDivision - 8, half)),
              QColor(Qt::red));
    // Radio 1's steps leave radio 2's maps alone.
    EXPECT_EQ(map2.PaintCount, paints2);
    EXPECT_EQ(horizontal2.PaintCount, paintsH2);

    // A click on the scale tunes the rig to that row's frequency.
    const uint64_t target = map1.Scale().PointToFreq(40);
    map1.PanelMouseDown(QPoint(10, 40), Qt::LeftButton, Qt::NoModifier, false);
    EXPECT_TRUE(ProcessEventsUntil([&] { return radio.TrxFreqRx() == target; }, 10000));

    // Control+click on a band button holds the view there; the next knob
    // step brings it back to the radio.
    map1.FreqButton[1].ButtonFreq = 3550000;
    map1.ButtonClick(2, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return map1.FirstFreq() == 3550000; }));
    EXPECT_NE(radio.TrxFreqRx(), 3550000u);
    ASSERT_TRUE(tuneTo(14032000));
    EXPECT_EQ(map1.FirstFreq(), 14032000u - uint64_t(half) * 100);
    windows = {};
    radio.CloseRadio();
    process.kill();
    process.waitForFinished(5000);
}
