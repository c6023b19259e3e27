// The spectrum and waterfall panel on a scripted modem: its conversions
// and scale, the property rules, palette and waterfall adaptation, notes,
// mouse tuning, and what it draws (offscreen, read back from grab()).
#include "FakeModemControl.h"
#include "digital/spectrum/FFTPanelZr.h"
#include "digital/spectrum/SoundFFTModem.h"
#include "Utils/core/Utils_String.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace {

constexpr uint64_t kDial = 14070000;

// A panel of `w` x `h` bound to a fake modem (FFT 2048 at 11025 Hz), in a
// window of its own (a top-level window could not be as narrow).
struct TPanelBench {
    TFakeModemControl Modem;
    QWidget Host;
    TFFTPanelZr Panel{&Host};
    explicit TPanelBench(int w = 300, int h = 100)
    {
        Host.resize(std::max(w, 200), h);
        Panel.resize(w, h);
        Panel.SetMMVARI(&Modem);
        Panel.FFTReadTimer().stop();  // frames are read by the test
    }
    // One frame of `value` in every bin.
    void Frame(int32_t value, int bins = 1024) { Modem.Frames = {std::vector<int32_t>(size_t(bins), value)}; Modem.ReadCount = 0; }
};

// The palette index of a waterfall pixel (the highest entry of that colour).
int paletteIndex(const TFFTPanelZr& panel, QRgb pixel)
{
    const auto& colors = panel.WaterFallColors();
    for (int i = 255; i >= 0; --i)
        if ((colors[size_t(i)] & 0xffffff) == (pixel & 0xffffff))
            return i;
    return -1;
}

QImage grabbed(TFFTPanelZr& panel)
{
    return panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(FFTPanel, FrequencyAndPixelConversionsForBothSidebandsAndWithoutRadio)
{
    TPanelBench b(300, 100);
    TFFTPanelZr& p = b.Panel;
    struct Case {
        uint64_t FreqHz;
        bool LSB;
        uint64_t Rig;      // radio frequency at audio 1000 Hz
    };
    for (const Case c : {Case{0, false, 1000}, Case{kDial, false, kDial + 1000}, Case{kDial, true, kDial - 1000}}) {
        SCOPED_TRACE(c.FreqHz + c.LSB);
        p.SetFreqHz(c.FreqHz);
        p.SetLSB(c.LSB);
        EXPECT_EQ(p.FreqToX(1000), 100);
        EXPECT_EQ(p.XToFreq(100), 1000);
        uint64_t rig = 0, carrier = 0;
        p.FromXToFreq(100, rig, carrier);
        EXPECT_EQ(carrier, 1000u);
        EXPECT_EQ(rig, c.Rig);
        if (c.FreqHz) {
            EXPECT_EQ(p.RigFreqToX(c.Rig), 100);
        }
        p.FromXToFreq(-20, rig, carrier);  // left of the panel: its left edge
        EXPECT_EQ(carrier, 0u);
    }
    // With a base and a narrower span, and halves to even.
    p.SetFreqHz(0);
    p.SetWidthFreq(1500);
    p.SetBaseFreq(500);
    EXPECT_EQ(p.FreqToX(500), 0);
    EXPECT_EQ(p.FreqToX(2000), 300);
    EXPECT_EQ(p.XToFreq(1), 505);  // 1 * 1500 / 300 + 500
    EXPECT_EQ(p.FreqToBin(1000), 186);  // round(1000 * 2048 / 11025)
    // No span: nothing to divide by.
    p.SetWidthFreq(0);
    EXPECT_EQ(p.FreqToX(1000), 0);
    EXPECT_TRUE(p.ScaleTicks().empty());
    b.Frame(5000);
    p.ReadFFTTick();
    (void)grabbed(p);
}

TEST(FFTPanel, ScaleLabelsAudioHertzOrRadioKilohertzAtTheSpansSteps)
{
    TPanelBench b(600, 100);
    TFFTPanelZr& p = b.Panel;
    auto labels = [&] {
        QStringList out;
        for (const TScaleTick& t : p.ScaleTicks())
            if (t.Labelled)
                out << t.Label;
        return out;
    };
    // The first tick lies one step in: audio 0 has none.
    EXPECT_EQ(labels(), QStringList({"500", "1000", "1500", "2000", "2500", "3000"}));
    p.SetWidthFreq(600);
    p.SetBaseFreq(0);
    EXPECT_EQ(labels().mid(0, 3), QStringList({"100", "200", "300"}));
    EXPECT_EQ(p.ScaleTicks().size(), 12u);  // a tick every 50 Hz
    p.SetWidthFreq(1000);
    p.SetBaseFreq(0);
    EXPECT_EQ(labels().mid(0, 3), QStringList({"200", "400", "600"}));

    p.SetWidthFreq(3000);
    p.SetBaseFreq(0);
    p.SetFreqHz(kDial + 30);  // ticks fall on whole 100 Hz of the radio
    const QChar sep = ProgramDecimalSeparator();
    const QStringList usb = labels();
    ASSERT_GE(usb.size(), 5);
    EXPECT_EQ(usb[0], QStringLiteral("14070") + sep + u'5');
    EXPECT_EQ(usb[1], QStringLiteral("14071") + sep + u'0');
    for (const TScaleTick& t : p.ScaleTicks()) {
        const int audio = p.XToFreq(t.X);
        EXPECT_EQ((kDial + 30 + uint64_t(audio)) % 100, 0u) << audio;
    }
    p.SetLSB(true);
    const QStringList lsb = labels();
    ASSERT_GE(lsb.size(), 2);
    EXPECT_EQ(lsb[0], QStringLiteral("14070") + sep + u'0');
    EXPECT_EQ(lsb[1], QStringLiteral("14069") + sep + u'5');
}

TEST(FFTPanel, PropertyRulesForSpeedBaseWidthAndCursor)
{
    TPanelBench b;
    TFFTPanelZr& p = b.Panel;
    int speedEvents = 0, cursorEvents = 0;
    p.OnWaterfallSpeedChange = [&] { ++speedEvents; };
    p.OnCursorFreqChange = [&](TFFTPanelZr* sender) {
        EXPECT_EQ(sender, &p);
        ++cursorEvents;
    };
    struct Speed {
        int Set, Speed, Interval, Events;
    };
    // Created at speed 1: setting 0 gives 1 again and raises nothing.
    for (const Speed s : {Speed{0, 1, 186, 0}, Speed{9, 7, 6, 1}, Speed{7, 7, 6, 1}, Speed{3, 3, 126, 2}}) {
        SCOPED_TRACE(s.Set);
        p.SetWaterfallSpeed(s.Set);
        EXPECT_EQ(p.WaterfallSpeed(), s.Speed);
        EXPECT_EQ(p.FFTReadTimer().interval(), s.Interval);
        EXPECT_EQ(speedEvents, s.Events);
    }
    p.SetBaseFreq(2800);
    p.SetBaseFreq(-1);
    EXPECT_EQ(p.BaseFreq(), 0);
    p.SetBaseFreq(2799);
    EXPECT_EQ(p.BaseFreq(), 2799);
    p.SetBaseFreq(0);
    p.SetWidthFreq(5000);
    EXPECT_EQ(p.WidthFreq(), 3000);

    struct Width {
        int Base, Carrier, Width, NewBase;
    };
    // Re-centred on the main carrier when it falls out of the middle; a
    // negative base is ignored; a carrier in the middle of a span from 0 keeps 0.
    for (const Width w : {Width{0, 2500, 1000, 2000}, Width{1000, 800, 2000, 1000}, Width{200, 1200, 2500, 0},
                          Width{0, 1200, 2000, 0}}) {
        SCOPED_TRACE(w.Carrier);
        p.SetWidthFreq(3000);
        p.SetBaseFreq(w.Base);
        b.Modem.SetwRxCarrier(0, w.Carrier);
        p.SetWidthFreq(w.Width);
        EXPECT_EQ(p.BaseFreq(), w.NewBase);
    }
    p.SetCursorFreq(5000);
    EXPECT_EQ(p.CursorFreq(), 3000);
    p.SetCursorFreq(-5);
    EXPECT_EQ(p.CursorFreq(), 0);
    EXPECT_EQ(cursorEvents, 2);
    EXPECT_EQ(p.WaterFallLevels(0), 65535);
    EXPECT_EQ(p.WaterFallLevels(7), 65535);
    EXPECT_FALSE(p.WaterFallLevelColors(8).isValid());
    // The timer runs exactly while a modem is bound.
    p.SetMMVARI(nullptr);
    EXPECT_FALSE(p.FFTReadTimer().isActive());
    p.SetMMVARI(&b.Modem);
    EXPECT_TRUE(p.FFTReadTimer().isActive());
}

TEST(FFTPanel, LevelsAndPaletteAtTheDefaults)
{
    TFFTPanelZr p;
    EXPECT_EQ(TFFTPanelZr::LevelToSignal(0), 0);
    EXPECT_EQ(TFFTPanelZr::LevelToSignal(-500), 0);  // no fourth root of a negative number
    EXPECT_NEAR(TFFTPanelZr::LevelToSignal(109 * 94), 10900, 10);
    EXPECT_EQ(p.WaterSigData().LimitL, 237);
    EXPECT_EQ(p.WaterSigData().LimitH, 1158);
    p.SetWaterNoiseL(70);  // above the high setting: the two swap
    EXPECT_EQ(p.WaterNoiseL(), 65);
    EXPECT_EQ(p.WaterNoiseH(), 70);
    const auto& c = p.WaterFallColors();
    struct Entry {
        int Index;
        QRgb Color;
    };
    for (const Entry e : {Entry{0, qRgb(0, 0, 0)}, Entry{10, qRgb(0, 0, 255)}, Entry{35, qRgb(0, 128, 255)},
                          Entry{60, qRgb(0, 255, 255)}, Entry{134, qRgb(255, 255, 0)}, Entry{192, qRgb(255, 128, 0)},
                          Entry{220, qRgb(255, 0, 0)}, Entry{240, qRgb(255, 0, 0)}, Entry{255, qRgb(255, 0, 0)}}) {
        SCOPED_TRACE(e.Index);
        EXPECT_EQ(c[size_t(e.Index)] & 0xffffff, e.Color & 0xffffff);
    }
    // The first ramp rises from the background: entry 1 is still the background.
    EXPECT_EQ(c[1] & 0xffffff, 0u);
}

TEST(FFTPanel, WaterfallRowAdaptsFloorPeakAndSpan)
{
    struct Case {
        const char* Name;
        int Width;     // columns, each one value
        int32_t Value;
        bool TX;
        int Mode;
        int Sum, Max, VW;
    };
    // Start: Sum 1000, Max 5120, VW 5120; LimitL 237, LimitH 1158.
    const Case cases[] = {
        {"15 values in the limits pull to LimitL", 15, 500, false, 0, 618, 2810, 4000},
        {"16 values: their mean with LimitL", 16, 500, false, 0, 758, 2810, 4000},
        {"transmitting: LimitL", 16, 500, true, 0, 618, 2810, 4000},
        {"transmitting FSK: between the limits", 16, 500, true, 1, 849, 2810, 4000},
        {"transmitting mode 5", 16, 500, true, 5, 849, 2810, 4000},
        {"strong signal: a wider span", 16, 10900, false, 0, 618, 8010, 7392},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPanelBench b(c.Width, 60);
        b.Panel.SetViewType(vtWATER);
        b.Frame(c.Value);
        b.Modem.SetTransmitting(c.TX);
        b.Modem.SetwMode(0, c.Mode);
        b.Panel.ReadFFTTick();
        const TFFTData& d = b.Panel.WaterSigData();

        EXPECT_EQ(d.Sum, c.Sum);
        EXPECT_EQ(d.Max, c.Max);
        EXPECT_EQ(d.VW, c.VW);
    }
    // The span stays within 4000..10000 however strong the signal.
    TPanelBench b(40, 60);
    b.Panel.SetViewType(vtWATER);
    b.Frame(10900);
    for (int i = 0; i < 30; ++i) {
        b.Panel.ReadFFTTick();
        ASSERT_GE(b.Panel.WaterSigData().VW, 4000);
        ASSERT_LE(b.Panel.WaterSigData().VW, 10000);
    }
    EXPECT_EQ(b.Panel.WaterSigData().VW, 10000);
}

TEST(FFTPanel, ABinPastWhatTheReadFilledReadsZero)
{
    TPanelBench b(300, 60);
    b.Panel.SetViewType(vtWATER);
    b.Modem.Frames = {std::vector<int32_t>(1024, 9000), std::vector<int32_t>(100, 9000)};
    b.Panel.ReadFFTTick();
    b.Panel.ReadFFTTick();  // fills 100 bins: the array beyond still holds the first frame
    EXPECT_EQ(b.Panel.FCount, 100);
    const QImage& area = b.Panel.SignalImage();
    const int past = b.Panel.FreqToX(1000);  // bin 186
    EXPECT_GT(paletteIndex(b.Panel, area.pixel(10, 0)), 200);
    EXPECT_EQ(area.pixel(past, 0) & 0xffffff, b.Panel.WaterFallColors()[0] & 0xffffff);
}

TEST(FFTPanel, NotesDropTheOldestAndClearOnlyWithin49Hz)
{
    TFFTPanelZr p;
    p.AddNoteFreq(kDial, QString());
    EXPECT_EQ(p.NotesForFreq(), 0);
    for (int i = 1; i <= 52; ++i)
        p.AddNoteFreq(kDial + uint64_t(i), QString::number(i));
    EXPECT_EQ(p.NotesForFreq(), TFFTPanelZr::MaxNotes);
    EXPECT_EQ(p.NoteFreq(0).Note, QStringLiteral("2"));
    EXPECT_EQ(p.NoteFreq(50).Note, QStringLiteral("52"));
    p.ClearNote(-1);
    p.ClearNote(51);
    EXPECT_EQ(p.NotesForFreq(), 51);

    TFFTPanelZr q;
    q.AddNoteFreq(kDial + 50, QStringLiteral("fifty"));
    q.AddNoteFreq(kDial - 49, QStringLiteral("minus 49"));
    q.AddNoteFreq(kDial + 10, QStringLiteral("ten"));
    q.ClearNoteOnFreq(kDial);
    ASSERT_EQ(q.NotesForFreq(), 2);
    EXPECT_EQ(q.NoteFreq(0).Note, QStringLiteral("fifty"));
    EXPECT_EQ(q.NoteFreq(1).Note, QStringLiteral("ten"));
    q.ClearNoteOnFreq(kDial);
    q.ClearNoteOnFreq(kDial);
    ASSERT_EQ(q.NotesForFreq(), 1);
    EXPECT_EQ(q.NoteFreq(0).Note, QStringLiteral("fifty"));
}

TEST(FFTPanel, TheSpectrumCurvePeaksAtTheTonesPixel)
{
    TPanelBench b(300, 100);
    b.Panel.SetDrawMainMarker(false);
    b.Modem.Frames = {b.Modem.ToneFrame({1000}, 10900, 300)};
    b.Host.show();
    b.Panel.ReadFFTTick();
    const QImage shot = grabbed(b.Panel);
    ASSERT_EQ(shot.size(), QSize(300, 100));
    int topY = 1000, topX = -1;
    for (int y = TFFTPanelZr::ScaleHeight; y < shot.height() && topX < 0; ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xffffff) == 0x00ff00) {
                topY = y;
                topX = x;
                break;
            }
    ASSERT_GE(topX, 0) << "no curve";
    EXPECT_NEAR(topX, b.Panel.FreqToX(1000), 1);
    EXPECT_LT(topY, TFFTPanelZr::ScaleHeight + 3);
    // The floor (300) lies low in the area.
    EXPECT_EQ(b.Panel.SignalToY(300), 80 - 2);
}

TEST(FFTPanel, TheWaterfallAdvancesOneRowPerFrameWithTheToneBrightest)
{
    TPanelBench b(300, 100);
    b.Panel.SetViewType(vtWATER);
    b.Modem.Frames = {b.Modem.ToneFrame({1000}, 10900, 400)};
    b.Modem.SetwRxCarrier(0, 2500);  // the markers away from the tone's column
    b.Modem.SetwTxCarrier(2500);
    b.Host.show();
    std::vector<QRgb> previousRow0;
    for (int frame = 0; frame < 50; ++frame) {
        if (frame == 49) {
            const QImage& area = b.Panel.SignalImage();
            previousRow0.assign(reinterpret_cast<const QRgb*>(area.constScanLine(0)),
                                reinterpret_cast<const QRgb*>(area.constScanLine(0)) + area.width());
        }
        b.Panel.ReadFFTTick();
        // Qt may coalesce these; each frame still made its row.
        b.Panel.update();
    }
    QCoreApplication::processEvents();
    const QImage& area = b.Panel.SignalImage();
    const auto* row0 = reinterpret_cast<const QRgb*>(area.constScanLine(0));
    const auto* row1 = reinterpret_cast<const QRgb*>(area.constScanLine(1));
    EXPECT_TRUE(std::equal(previousRow0.begin(), previousRow0.end(), row1));
    int brightest = 0, index = -1;
    for (int x = 0; x < area.width(); ++x)
        if (paletteIndex(b.Panel, row0[x]) > index) {
            index = paletteIndex(b.Panel, row0[x]);
            brightest = x;
        }
    EXPECT_NEAR(brightest, b.Panel.FreqToX(1000), 1);
    EXPECT_GT(index, 200);
    // 50 rows written: row 49 holds the first frame, row 50 still the cleared area.
    EXPECT_NE(area.pixel(b.Panel.FreqToX(1000), 49) & 0xffffff, 0u);
    EXPECT_EQ(area.pixel(b.Panel.FreqToX(1000), 50) & 0xffffff, 0u);
    // The grabbed window shows the same rows under the scale.
    const QImage shot = grabbed(b.Panel);
    EXPECT_EQ(shot.pixel(brightest, TFFTPanelZr::ScaleHeight + 30), area.pixel(brightest, 30));
}

TEST(FFTPanel, MarkersStandAtTheReceiveAndTransmitCarriers)
{
    TPanelBench b(300, 100);
    b.Modem.Frames = {std::vector<int32_t>(1024, 0)};
    b.Modem.SetwRxCarrier(0, 1000);
    b.Modem.SetwTxCarrier(2000);
    b.Host.show();
    b.Panel.ReadFFTTick();
    QImage shot = grabbed(b.Panel);
    const int top = TFFTPanelZr::ScaleHeight;
    const int rx = b.Panel.FreqToX(1000), tx = b.Panel.FreqToX(2000);
    EXPECT_EQ(shot.pixel(rx, top + 9) & 0xffffff, 0x0000ffu);  // RX: blue triangle pointing down
    EXPECT_EQ(shot.pixel(tx, top + 4) & 0xffffff, 0xff0000u);  // TX: red triangle pointing up
    EXPECT_EQ(shot.pixel(rx + 2, TFFTPanelZr::ScaleHeight - 5) & 0xffffff, 0x00ff00u);  // RX pointer in the scale
    EXPECT_EQ(shot.pixel(tx + 2, TFFTPanelZr::ScaleHeight - 5) & 0xffffff, 0xff0000u);  // TX pointer
    // NET: the transmit marker follows the receive carrier.
    b.Modem.SetbNET(true);
    b.Panel.ReadFFTTick();
    shot = grabbed(b.Panel);
    EXPECT_NE(shot.pixel(tx, top + 4) & 0xffffff, 0xff0000u);
    // A mode not in the table gets the one triangle; "rtty-U" two at the shift.
    b.Modem.SetModes({QStringLiteral("unknown"), QStringLiteral("rtty-U")});
    b.Modem.SetbNET(false);
    b.Modem.SetwMode(0, 1);
    b.Panel.ReadFFTTick();
    shot = grabbed(b.Panel);
    EXPECT_EQ(shot.pixel(b.Panel.FreqToX(1000 - 85), top + 9) & 0xffffff, 0x0000ffu);
    EXPECT_EQ(shot.pixel(b.Panel.FreqToX(1000 + 85), top + 9) & 0xffffff, 0x0000ffu);
}

TEST(FFTPanel, MouseTunesTheCarrierAndTheWheelKeepsItInRange)
{
    TPanelBench b(300, 100);
    TFFTPanelZr& p = b.Panel;
    b.Host.show();
    int downs = 0;
    p.OnMouseDown = [&](QMouseEvent*) { ++downs; };
    auto press = [&](Qt::MouseButton button, int x) {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(x, 50), QPointF(x, 50), button, button, Qt::NoModifier);
        QApplication::sendEvent(&p, &down);
    };
    auto release = [&](Qt::MouseButton button, int x) {
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(x, 50), QPointF(x, 50), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&p, &up);
    };
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent w(QPointF(10, 50), QPointF(10, 50), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&p, &w);
    };
    press(Qt::LeftButton, 150);
    EXPECT_EQ(b.Modem.wRxCarrier(0), 1500);
    EXPECT_EQ(p.MouseFreqCarrier(), 1500u);
    release(Qt::LeftButton, 150);
    press(Qt::RightButton, 50);
    EXPECT_EQ(p.CursorFreq(), 500);
    release(Qt::RightButton, 50);
    EXPECT_EQ(p.CursorFreq(), 0);

    p.MouseWheelFreqStep = 10;
    b.Modem.SetwRxCarrier(0, 2995);
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(b.Modem.wRxCarrier(0), 3000);
    b.Modem.SetwRxCarrier(0, 5);
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(b.Modem.wRxCarrier(0), 0);
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(b.Modem.wRxCarrier(0), 0);  // never wraps to 65530
    p.SetWaterfallSpeed(3);
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(p.WaterfallSpeed(), 4);

    // Locked: only the event.
    p.LockMouse = true;
    press(Qt::LeftButton, 30);
    EXPECT_EQ(b.Modem.wRxCarrier(0), 0);
    EXPECT_EQ(downs, 3);
}

TEST(FFTPanel, AModemThatCannotOpenItsDeviceShowsWhyInsteadOfABlackArea)
{
    TSoundFFTModem modem;
    modem.SetstrSoundID(QStringLiteral("99,0"));
    modem.SetbActive(true);
    ASSERT_FALSE(modem.bActive());
    QWidget host;
    host.resize(300, 100);
    TFFTPanelZr panel(&host);
    panel.resize(300, 100);
    panel.SetMMVARI(&modem);
    host.show();
    panel.ReadFFTTick();
    const QImage shot = grabbed(panel);
    int lit = 0;
    for (int y = TFFTPanelZr::ScaleHeight + 16; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            lit += qGray(shot.pixel(x, y)) > 100;
    EXPECT_GT(lit, 20) << modem.StatusText().toStdString();
}

TEST(FFTPanel, TheSpectrumShowsTheLastFrameReadAndTheWaterfallEveryFrame)
{
    TPanelBench b(300, 80);
    b.Panel.SetViewType(vtFFT);
    b.Modem.Frames = {std::vector<int32_t>(1024, 9000), std::vector<int32_t>(1024, 300)};
    b.Panel.ReadFFTTick();
    b.Panel.ReadFFTTick();
    EXPECT_EQ(b.Modem.ReadCount, 2);
    const QImage& area = b.Panel.SignalImage();
    // The curve of the second, low frame: nothing of the first near the top.
    const int high = b.Panel.SignalToY(9000), low = b.Panel.SignalToY(300);
    ASSERT_LT(high + 5, low);
    const QRgb background = area.pixel(150, 0);
    EXPECT_EQ(area.pixel(150, high) & 0xffffff, background & 0xffffff);
    EXPECT_NE(area.pixel(150, low) & 0xffffff, background & 0xffffff);

    TPanelBench w(300, 60);
    w.Panel.SetViewType(vtWATER);
    w.Modem.Frames = {std::vector<int32_t>(1024, 9000), std::vector<int32_t>(1024, 0)};
    w.Panel.ReadFFTTick();
    w.Panel.ReadFFTTick();
    const QImage& rows = w.Panel.SignalImage();
    EXPECT_GT(paletteIndex(w.Panel, rows.pixel(10, 1)), 200);  // the first frame, one row down
    EXPECT_LT(paletteIndex(w.Panel, rows.pixel(10, 0)), 50);
}
