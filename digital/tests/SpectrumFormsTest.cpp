// The windows on the spectrum panel: the beacon monitor (slots, lamps,
// bands, radio, map), the receiver spectrum window with its per-radio
// settings, and the sound-card dialog on a private sound server.
#include "FakeModemControl.h"
#include "digital/spectrum/BeaconsForm.h"
#include "digital/spectrum/FFTPanelZr.h"
#include "digital/spectrum/RadioSpectrumForm.h"
#include "digital/spectrum/SelectSoundCardForm.h"
#include "Utils/media/SoundDevices.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/SoundTestFixture.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/ColorButtonZr.h"
#include "radio/drivers/RigParam.h"
#include "radio/TrxData.h"
#include "spots/norwick/SpotDatagram.h"
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Settings files of a test and the radio pair on the no-radio back end.
struct TSpectrumFormsBench {
    // The order of the members matters: both settings files take their paths from Dir, so it must
    // be constructed before them and removed after them.
    QTemporaryDir Dir;
    std::unique_ptr<TZrIniFile> Main, View;
    TTrx Pair;
    TSpectrumFormsBench()
        : Main(std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("kavro.ini")))),
          View(std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("kavro_view.ini"))))
    {
        // Both radios start alike except for the frequency, 7074000 Hz for the first and 3573000
        // for the second, so a window that follows the wrong radio shows it. Tests below compare
        // against this manual mode and upper sideband.
        for (int n = 1; n <= 2; ++n) {
            Pair.TrxData(n).OpenRadio(catNoRadio);
            Pair.TrxData(n).SetModeFrom(TModeFrom::mfManual);
            Pair.TrxData(n).SetTrxMode(pmSSB_U);
            Pair.TrxData(n).SetTrxFreqRx(n == 1 ? 7074000 : 3573000);
        }
        // The forms reach the radios through this shared pointer. Pair belongs to the bench, so
        // the destructor resets the pointer. Each test declares its bench before its forms, and
        // the forms are therefore destroyed first.
        SetTrx(&Pair);
        ClearRecordedMessages();
    }
    ~TSpectrumFormsBench() { SetTrx(nullptr); }
    // Builds a beacon window on the bench's files with its own modem control. The clock is stopped
    // at `at`, captured by value because it is read after this function has returned. The form
    // keeps raw pointers to the files and must not outlive the bench.
    std::unique_ptr<TBeaconsForm> Beacons(const QTime& at = QTime(12, 0, 0))
    {
        auto form = std::make_unique<TBeaconsForm>(nullptr, Main.get(), View.get(), std::make_unique<TFakeModemControl>());
        form->Clock = [at] { return at; };
        return form;
    }
};

// Selects the band and reads back which beacon the form puts there at its stopped time.
int beaconOn(TBeaconsForm& form, const QString& band)
{
    form.SetActiveBand(band);
    return form.ActiveBeacon();
}

}  // namespace

TEST(BeaconMonitor, SlotsGiveEachBandsBeaconOnTheAir)
{
    // Eighteen slots of ten seconds fill three minutes, and then the cycle starts again. 12:02:59
    // is second 179, so slot 18; 12:03:10 is second 190, ten seconds into the next cycle, so slot
    // 2.
    EXPECT_EQ(CurrentTimeSlot(QTime(12, 0, 0)), 1);
    EXPECT_EQ(CurrentTimeSlot(QTime(12, 2, 59)), 18);
    EXPECT_EQ(CurrentTimeSlot(QTime(12, 3, 10)), 2);
    TSpectrumFormsBench b;
    struct Case {
        QTime At;
        const char* Band;
        int Beacon;
    };
    // Each higher band is one beacon behind the band before it. In slot 1 that gives 1 on 20M,
    // then wraps to 18, 17, 16 and 15; in slot 18 the 10M band has 18 - 4 = 14. An empty or
    // unknown band is treated as 20M.
    for (const Case c : {Case{QTime(12, 0, 0), "20M", 1}, Case{QTime(12, 0, 0), "18M", 18}, Case{QTime(12, 0, 0), "15M", 17},
                         Case{QTime(12, 0, 0), "12M", 16}, Case{QTime(12, 0, 0), "10M", 15},
                         Case{QTime(12, 2, 59), "20M", 18}, Case{QTime(12, 2, 59), "10M", 14},
                         Case{QTime(12, 0, 0), "", 1}, Case{QTime(12, 0, 0), "40M", 1}}) {
        SCOPED_TRACE(std::string(c.Band) + " " + c.At.toString().toStdString());
        auto form = b.Beacons(c.At);
        EXPECT_EQ(beaconOn(*form, QString::fromLatin1(c.Band)), c.Beacon);
    }
    // The calls stand in slot order, with their map positions.
    ASSERT_EQ(BeaconRows().size(), 18u);
    // The rows count from zero and the beacons from one, so beacon 14 is row 13.
    EXPECT_EQ(BeaconRows()[0].Call, BeaconTable()[0]);
    EXPECT_EQ(BeaconRows()[13].Place, QStringLiteral("Lohja"));
    EXPECT_NEAR(BeaconRows()[13].Latitude, 60.5, 0.05);  // KP20: about the square's centre
    EXPECT_NEAR(BeaconRows()[13].Longitude, 25.0, 0.05);
}

TEST(BeaconMonitor, TheBeaconOnTheAirLightsItsBandsLampAndTheButtonStaysDown)
{
    TSpectrumFormsBench b;
    auto form = b.Beacons(QTime(12, 0, 0));
    // Buttons count from zero but lamps from one, so button 1 belongs to lamp 2 below.
    form->BandButtons[1]->click();  // 18 MHz
    EXPECT_EQ(form->ActiveBand(), QStringLiteral("18M"));
    EXPECT_EQ(form->ActiveBeacon(), 18);
    EXPECT_TRUE(form->BandButtons[1]->Down());
    EXPECT_FALSE(form->BandButtons[0]->Down());
    // The band is stored by the click itself, without waiting for the window to close.
    EXPECT_EQ(b.View->ReadString(QStringLiteral("BeaconForm"), QStringLiteral("ActiveBand"), QString()), QStringLiteral("18M"));
    // All 90 lamps are checked, since lighting the right one is not enough: every other lamp has
    // to be off. ASSERT stops at the first wrong one, which saves a long list of failures.
    for (int row = 1; row <= 18; ++row)
        for (int lamp = 1; lamp <= 5; ++lamp) {
            const bool on = row == 18 && lamp == 2;
            ASSERT_EQ(form->BeaconFrame[size_t(row - 1)]->LampColor(lamp).rgb(), on ? BeaconLampOn : BeaconLampOff)
                << row << " " << lamp;
        }
    EXPECT_EQ(form->BeaconFrame[17]->objectName(), QStringLiteral("BeaconFrame_18"));
    EXPECT_EQ(form->BeaconFrame[17]->CallPanel->text(), BeaconTable()[17]);
    // The rows are 22 pixels high and start at 30, so the last one stands at 404.
    EXPECT_EQ(form->BeaconFrame[17]->y(), 30 + 22 * 17);
}

TEST(BeaconMonitor, UseCATTunesTheRadioOnlyWhenChecked)
{
    TSpectrumFormsBench b;
    TTrxData& radio = b.Pair.Active();
    // The radio starts in CW, so the change to upper sideband further down can only come from
    // tuning to a beacon.
    radio.SetTrxMode(pmCW_U);
    auto form = b.Beacons();
    form->show();  // takes the radio's carrier offset: the modem's 700 Hz
    EXPECT_EQ(radio.CarrierFreq(), 700u);
    const uint64_t before = radio.TrxFreqRx();
    // With the menu unchecked a band button may only change the display: frequency and mode must
    // stay as they were.
    form->BandButtons[2]->click();
    EXPECT_EQ(radio.TrxFreqRx(), before);
    EXPECT_EQ(radio.TrxMode(), pmCW_U);
    // Triggering the action toggles its check mark, and from here on a band button also sets the
    // radio.
    form->UseCATMenu->trigger();
    ASSERT_TRUE(form->UseCATMenu->isChecked());
    form->BandButtons[4]->click();  // 28 MHz
    EXPECT_EQ(radio.TrxMode(), pmSSB_U);
    EXPECT_EQ(radio.ModeFrom(), TModeFrom::mfRadio);
    // The panel and caption follow the radio: its dial is the carrier's audio 0.
    form->GlobalCatProc();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Beacon / Rx freq: %1 kHz").arg(radio.TrxFreqRx() / 1000.0, 0, 'f', 1));
    // The radio's frequency stands at 700 Hz of audio, so the panel's left edge, audio 0, lies 700
    // Hz below it.
    EXPECT_EQ(form->BeaconFFTPanel->FreqHz(), radio.TrxFreqRx() - 700);
    // Closing gives the radio back.
    form->close();
    EXPECT_EQ(radio.CarrierFreq(), 0u);
    EXPECT_EQ(radio.ModeFrom(), TModeFrom::mfManual);
    EXPECT_FALSE(form->BeaconMMVARI()->bActive());
}

TEST(BeaconMonitor, TheShownWindowSetsUpItsModemAndWaterfall)
{
    TSpectrumFormsBench b;
    // The settings are stored before the form is built and shown, so they must arrive through the
    // form's own loading. None of them is set on the panel or the modem directly.
    b.Main->WriteString(QStringLiteral("BeaconsSetup"), QStringLiteral("SoundCards"), QStringLiteral("3,1"));
    b.View->WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("WaterfallSpeed"), 5);
    b.View->WriteString(QStringLiteral("BeaconForm"), QStringLiteral("ActiveBand"), QStringLiteral("12M"));
    auto form = b.Beacons();
    form->show();
    const TModemControl& modem = *form->BeaconMMVARI();
    EXPECT_EQ(modem.strSoundID(), QStringLiteral("3,1"));
    EXPECT_EQ(modem.wRxCarrier(0), 700);
    EXPECT_TRUE(modem.bNET());
    EXPECT_FALSE(modem.bAFC(0));
    EXPECT_EQ(modem.wSQLevel(0), 0);
    EXPECT_TRUE(modem.bActive());
    const TFFTPanelZr& panel = *form->BeaconFFTPanel;
    EXPECT_EQ(panel.ViewType(), vtWATER);
    // The view covers audio 0 to 1500 Hz, so the 700 Hz marker lies near its middle.
    EXPECT_EQ(panel.WidthFreq(), 1500);
    EXPECT_EQ(panel.BaseFreq(), 0);
    EXPECT_TRUE(panel.LockMouse);
    EXPECT_EQ(panel.WaterfallSpeed(), 5);
    EXPECT_EQ(form->ActiveBand(), QStringLiteral("12M"));
    // The stored band has to press its button too, and 12M is the fourth one, index 3.
    EXPECT_TRUE(form->BandButtons[3]->Down());
}

TEST(BeaconMonitor, MapFromTheSettingsTheDebianWorldMapOrAGreyPage)
{
    TSpectrumFormsBench b;
    {
        // Nothing chosen and no map of our own: the world map, without a word.
        auto form = b.Beacons(QTime(12, 0, 0));
        EXPECT_TRUE(RecordedMessages().empty());
        // The ratio is width to height, 2.0 for a map twice as wide as it is high.
        EXPECT_DOUBLE_EQ(form->SrcMapWtoH(), 2.0);
        form->resize(640, 520);
        form->show();
        // The map is on the second page, which must be the current one before its panel is
        // grabbed.
        form->PageControl->setCurrentIndex(1);
        const QImage shot = form->PanelZr->grab().toImage();
        // The expected places come from the same two geometry functions, so the check holds for
        // whatever size the panel takes after the resize.
        const QRect map = BeaconMapRect(form->PanelZr->size(), 2.0);
        const QPoint first = BeaconMapPoint(map, BeaconRows()[0].Latitude, BeaconRows()[0].Longitude);
        // The mask drops the alpha byte and compares red, green and blue only. At 12:00:00 beacon
        // 1 is on the air, so its mark is red while the second one stays black.
        EXPECT_EQ(shot.pixel(first) & 0xffffff, 0xff0000u) << "the beacon on the air is red";
        const QPoint second = BeaconMapPoint(map, BeaconRows()[1].Latitude, BeaconRows()[1].Longitude);
        EXPECT_EQ(shot.pixel(second) & 0xffffff, 0x000000u);
    }
    // A file the operator chose that is gone: one message, a grey page.
    b.Main->WriteString(QStringLiteral("Beacons"), QStringLiteral("MapFile"), b.Dir.filePath(QStringLiteral("gone.gif")));
    {
        auto form = b.Beacons();
        // Building the form is enough to load the map. The list was empty until now, so exactly
        // one message means the failure is reported once.
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("File ") + b.Dir.filePath(QStringLiteral("gone.gif")) +
                                                        QStringLiteral(" not exists!")))
            << RecordedMessages()[0].Text.toStdString();
        EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));
        // A ratio of 0 means that there is no map, and the page is then painted plain grey.
        EXPECT_EQ(form->SrcMapWtoH(), 0);
        form->show();
        form->PageControl->setCurrentIndex(1);
        const QImage shot = form->PanelZr->grab().toImage();
        EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2) & 0xffffff, 0x808080u);
    }
    // A file that is no picture.
    ClearRecordedMessages();
    // This file exists but cannot be decoded, which must give a different message from the one for
    // a missing file.
    ASSERT_TRUE(WriteTestFile(b.Dir.filePath(QStringLiteral("bad.jpg")), "not a picture"));
    b.Main->WriteString(QStringLiteral("Beacons"), QStringLiteral("MapFile"), b.Dir.filePath(QStringLiteral("bad.jpg")));
    {
        auto form = b.Beacons();
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Error load file ") + b.Dir.filePath(QStringLiteral("bad.jpg"))))
            << RecordedMessages()[0].Text.toStdString();
        // "Select map" takes a good one and keeps it.
        form->ChooseMapFile = [](const QString&) { return QStringLiteral("/usr/share/xplanet/images/earth.jpg"); };
        // The menu asks ChooseMapFile for the path, so the replacement above answers in place of a
        // file dialog. The new map must take effect at once and its path must go into the
        // settings.
        form->SelectMapMenu->trigger();
        EXPECT_DOUBLE_EQ(form->SrcMapWtoH(), 2.0);
        EXPECT_EQ(b.Main->ReadString(QStringLiteral("Beacons"), QStringLiteral("MapFile"), QString()),
                  QStringLiteral("/usr/share/xplanet/images/earth.jpg"));
    }
    // Geometry: bands beside a map narrower than its area, above and below otherwise.
    EXPECT_EQ(BeaconMapRect(QSize(400, 100), 2.0), QRect(100, 0, 200, 100));
    // The map keeps its ratio and is centred. At 200 x 300 the full width gives a height of 200 /
    // 2 = 100, which leaves (300 - 100) / 2 = 100 above and below. At 400 x 100 the height limits
    // it to 200 wide, with 100 on each side.
    EXPECT_EQ(BeaconMapRect(QSize(200, 300), 2.0), QRect(0, 100, 200, 100));
    // Longitude runs from -180 at the left edge and latitude from 90 at the top. Zero and zero
    // therefore give x = 100 + 200 * 180 / 360 = 200 and y = 100 * 90 / 180 = 50, the middle.
    EXPECT_EQ(BeaconMapPoint(QRect(100, 0, 200, 100), 0, 0), QPoint(200, 50));
    EXPECT_EQ(BeaconMapPoint(QRect(100, 0, 200, 100), 90, -180), QPoint(100, 0));
}

TEST(RadioSpectrum, EachRadioHasItsOwnSettingsAndTheActiveOneIsLoaded)
{
    TSpectrumFormsBench b;
    // The two sets differ in every value, so one setting taken from the other radio's section is
    // enough to fail the test.
    TRadioSpectrumSettings one{1, 1, 1, 800, 100, 2000};
    TRadioSpectrumSettings two{2, 2, 2, 1500, 300, 1000};
    one.Write(*b.View, 1);
    two.Write(*b.View, 2);
    TRadioSpectrumForm form(nullptr, b.View.get(), std::make_unique<TFakeModemControl>());
    form.show();
    const TModemControl& modem = *form.RadioSpectrumMMVari();
    const TFFTPanelZr& panel = *form.RadioSpectrumFFTPanel;
    // The lambda holds references to the form's modem and panel, so the second call reads their
    // state after the switch. The sound ID ends in 0 for both radios, since only a receiving card
    // is stored.
    auto expectSettings = [&](const TRadioSpectrumSettings& s) {
        EXPECT_EQ(modem.strSoundID(), QString::number(s.SoundCard) + QStringLiteral(",0"));
        EXPECT_EQ(modem.wSoundCH(), s.AudioChanal);
        EXPECT_EQ(int(panel.FFTViewType()), s.FFTAmplitude);
        EXPECT_EQ(modem.wRxCarrier(0), s.MarkerFreq);
        EXPECT_EQ(modem.wTxCarrier(), s.MarkerFreq);
        EXPECT_EQ(panel.WidthFreq(), s.SpectrumWidth);
        EXPECT_EQ(panel.BaseFreq(), s.SpectrumBaseFreq);  // the stored base wins over the re-centring
        EXPECT_TRUE(modem.bActive());
    };
    expectSettings(one);
    EXPECT_TRUE(modem.bNET());
    EXPECT_TRUE(panel.LockMouse);
    EXPECT_EQ(panel.WaterfallSpeed(), 7);
    b.Pair.SetActive(2);
    // The test runs the setup itself after switching radios. SetUpRadio then tells which radio's
    // section was loaded.
    form.SetupRadioSpectrum();
    EXPECT_EQ(form.SetUpRadio(), 2);
    expectSettings(two);
}

TEST(RadioSpectrum, TheScaleShowsTheRadioOrAudioHertzAndTheViewFollowsTheMenu)
{
    TSpectrumFormsBench b;
    TRadioSpectrumForm form(nullptr, b.View.get(), std::make_unique<TFakeModemControl>());
    form.show();
    EXPECT_EQ(form.RadioSpectrumFFTPanel->FreqHz(), 7074000u);
    // The scale starts on the radio's frequency; the toggle moves its origin to 0, and the labels
    // then read as audio hertz.
    form.FreqFromRadioMenu->trigger();
    EXPECT_EQ(form.RadioSpectrumFFTPanel->FreqHz(), 0u);
    QStringList labels;
    // Unlabelled ticks are skipped, so the first label can be compared whatever small ticks stand
    // before it.
    for (const TScaleTick& t : form.RadioSpectrumFFTPanel->ScaleTicks())
        if (t.Labelled)
            labels << t.Label;
    EXPECT_EQ(labels.first(), QStringLiteral("500"));  // audio hertz
    EXPECT_EQ(form.RadioSpectrumFFTPanel->ViewType(), vtFFT);
    form.WaterfallMenu->trigger();
    EXPECT_EQ(form.RadioSpectrumFFTPanel->ViewType(), vtWATER);
    // The two view entries exclude each other: choosing the waterfall must clear the spectrum's
    // check mark.
    EXPECT_FALSE(form.SpectrumMenu->isChecked());
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
}

TEST(RadioSpectrum, TheMenuStatesComeBackWithTheWindow)
{
    TSpectrumFormsBench b;
    {
        // This window lives only inside the block and is destroyed before the next one is built.
        // The choices can therefore reach the second window only through the shared view settings,
        // even though the first was never shown.
        TRadioSpectrumForm form(nullptr, b.View.get(), std::make_unique<TFakeModemControl>());
        form.WaterfallMenu->trigger();
        form.FreqFromRadioMenu->trigger();
    }
    TRadioSpectrumForm form(nullptr, b.View.get(), std::make_unique<TFakeModemControl>());
    EXPECT_TRUE(form.WaterfallMenu->isChecked());
    EXPECT_FALSE(form.SpectrumMenu->isChecked());
    EXPECT_TRUE(form.FreqFromRadioMenu->isChecked());
    form.show();
    EXPECT_EQ(form.RadioSpectrumFFTPanel->ViewType(), vtWATER);
}

TEST(RadioSpectrum, AnyButtonButTheRightOneMovesTheWindow)
{
    TSpectrumFormsBench b;
    TRadioSpectrumForm form(nullptr, b.View.get(), std::make_unique<TFakeModemControl>());
    int moves = 0;
    // A counter takes the place of the real window move, so no window manager has to take part.
    form.StartSystemMove = [&] { ++moves; };
    form.show();
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
        // Press and release go straight to the panel, which covers the window and would otherwise
        // keep the mouse events for itself.
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(30, 50), QPointF(30, 50), button, button, Qt::NoModifier);
        QApplication::sendEvent(form.RadioSpectrumFFTPanel, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(30, 50), QPointF(30, 50), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form.RadioSpectrumFFTPanel, &up);
    }
    // Left and middle each start one move, while the right button starts none.
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(form.RadioSpectrumMMVari()->wRxCarrier(0), 1000) << "a locked panel does not tune";
}

TEST(RadioSpectrum, TheSetupDialogWritesTheActiveRadiosSectionAndTheWindowTakesIt)
{
    TSpectrumFormsBench b;
    // The second radio is made active before the form exists, so the form and its setup dialog
    // both have to pick section 2.
    b.Pair.SetActive(2);
    TRadioSpectrumForm form(nullptr, b.View.get(), std::make_unique<TFakeModemControl>());
    form.show();
    QString caption;
    // This stands in for running the dialog modally: it fills in the fields, presses OK and
    // returns the result, which tells the form whether to take the settings. The cast relies on
    // the setup menu opening this type of dialog.
    form.RunDialog = [&](QDialog& dialog) {
        auto& setup = static_cast<TRadioSpectrumSetupForm&>(dialog);
        caption = setup.windowTitle();
        EXPECT_EQ(setup.RadioNumber, 2);
        // The dialog is not shown here, so its settings are loaded by hand. The test has stored
        // nothing for radio 2, and the 1000 and 3000 below are the defaults.
        setup.LoadSettings();
        EXPECT_EQ(setup.MarkerFreqSpinEdit->value(), 1000);
        EXPECT_EQ(setup.SpectrumWidthSpinEdit->value(), 3000);
        // The value is above the range on purpose: the spin edit cuts 5000 down to 2500, and that
        // is what must be stored and set on the modem.
        setup.MarkerFreqSpinEdit->setValue(5000);  // the spin edit keeps 250..2500
        setup.SpectrumBaseFreqSpinEdit->setValue(200);
        setup.SpectrumWidthSpinEdit->setValue(1200);
        setup.AudioChanalRadioGroup->button(2)->setChecked(true);
        setup.FFTAmplitudeRadioGroup->button(1)->setChecked(true);
        setup.OKButtonClick();
        return setup.result();
    };
    form.SpectrumSetupMenu->trigger();
    // The caption was copied inside the callback because the dialog belongs to the menu's handler.
    EXPECT_EQ(caption, QStringLiteral("Spectrum Setup for Radio2"));
    const TRadioSpectrumSettings s = TRadioSpectrumSettings::Read(*b.View, 2);
    EXPECT_EQ(s.MarkerFreq, 2500);
    EXPECT_EQ(s.SpectrumBaseFreq, 200);
    EXPECT_EQ(s.SpectrumWidth, 1200);
    EXPECT_EQ(s.AudioChanal, 2);
    EXPECT_EQ(s.FFTAmplitude, 1);
    EXPECT_EQ(TRadioSpectrumSettings::Read(*b.View, 1).MarkerFreq, 1000) << "radio 1 untouched";
    // The window must take the new values as soon as the dialog is accepted, without being opened
    // again.
    EXPECT_EQ(form.RadioSpectrumMMVari()->wRxCarrier(0), 2500);
    EXPECT_EQ(form.RadioSpectrumFFTPanel->WidthFreq(), 1200);
    EXPECT_EQ(form.RadioSpectrumFFTPanel->BaseFreq(), 200);
    EXPECT_EQ(form.RadioSpectrumMMVari()->wSoundCH(), 2);
}

TEST(SelectSoundCard, StoredPairsAreReadByTheirDigits)
{
    struct Case {
        const char* Text;
        int Receive, Send;
        bool Stored;
    };
    // The text must have exactly two parts, and each part is reduced to its digits: "dev3,x12"
    // gives 3 and 12. One or three parts give zeros with Stored false, which sets them apart from
    // a stored "0,0".
    for (const Case c : {Case{"0,0", 0, 0, true}, Case{"2,1", 2, 1, true}, Case{"dev3,x12", 3, 12, true},
                         Case{"2", 0, 0, false}, Case{"1,2,3", 0, 0, false}, Case{"", 0, 0, false}}) {
        SCOPED_TRACE(c.Text);
        const TSoundCardPair p = ParseSoundCards(QString::fromLatin1(c.Text));
        EXPECT_EQ(p.Receive, c.Receive);
        EXPECT_EQ(p.Send, c.Send);
        EXPECT_EQ(p.Stored, c.Stored);
    }
}

// The dialog on the private sound server: two playback devices, one microphone.
class SelectSoundCardDevices : public TSoundServerTest {};

TEST_F(SelectSoundCardDevices, TheDialogSelectsTheStoredDevicesAndWritesTheChoice)
{
    QTemporaryDir dir;
    TZrIniFile main(dir.filePath(QStringLiteral("kavro.ini")));
    QStringList outputs, inputs;
    GetWaveOutDeviceNames(outputs);
    GetWaveInDeviceNames(inputs);
    ASSERT_GE(outputs.size(), 2) << outputs.join(u',').toStdString();
    ASSERT_GE(inputs.size(), 1);
    const int sinkB = FindSoundDeviceByName(outputs, QString::fromLatin1(TTestSoundServer::SinkBDescription));
    // The second output must not be the first in the list. Index 0 is also the fallback, and
    // finding it selected would prove nothing.
    ASSERT_GE(sinkB, 1);

    TSelectSoundCardForm dialog(nullptr, &main);
    // The section has to be set before LoadDevices, as it decides which stored pair is read and
    // where OK writes.
    dialog.INISection = QStringLiteral("BeaconsSetup");
    // The receiving device comes first in the pair and the sending one second.
    main.WriteString(QStringLiteral("BeaconsSetup"), QStringLiteral("SoundCards"), QStringLiteral("0,%1").arg(sinkB));
    dialog.LoadDevices();
    EXPECT_EQ(dialog.SendComboBox->currentText(), QString::fromLatin1(TTestSoundServer::SinkBDescription));
    EXPECT_EQ(dialog.ReceiveComboBox->currentIndex(), 0);
    EXPECT_EQ(dialog.SendComboBox->count(), outputs.size());
    EXPECT_EQ(dialog.ReceiveComboBox->count(), inputs.size());
    // One item: both lists at their first device.
    main.WriteString(QStringLiteral("BeaconsSetup"), QStringLiteral("SoundCards"), QStringLiteral("2"));
    // Loading again on the same dialog must also drop the selection made before, so the send list
    // goes back from the second output to index 0.
    dialog.LoadDevices();
    EXPECT_EQ(dialog.SendComboBox->currentIndex(), 0);
    EXPECT_EQ(dialog.ReceiveComboBox->currentIndex(), 0);
    // Only the sending device is chosen by hand; the receiving one stays at 0, and OK must write
    // both as a full pair in place of the single "2".
    dialog.SendComboBox->setCurrentIndex(sinkB);
    dialog.OKButtonClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(main.ReadString(QStringLiteral("BeaconsSetup"), QStringLiteral("SoundCards"), QString()),
              QStringLiteral("0,%1").arg(sinkB));
    // Other sections are left alone.
    EXPECT_EQ(main.ReadString(QStringLiteral("RTTYSetup"), QStringLiteral("SoundCards"), QStringLiteral("none")),
              QStringLiteral("none"));
}
