// Engine 0: the rules (mode names, speed tables, filters), the engine on
// the scripted modem (transmit offset with NET, PTT port, settings file,
// channel windows) and on the real FFT source through the private sound
// server with a radio that has no CAT.
#include "FakeModemControl.h"
#include "DigitalTestHost.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/media/SoundDevices.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/SoundTestFixture.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/ColorButtonZr.h"
#include "controls/EditZr.h"
#include "digital/engines/ChanelForm.h"
#include "digital/engines/MMVariEngine.h"
#include "digital/engines/MMVariStrip.h"
#include "digital/spectrum/SetupMMVARIForm.h"
#include "digital/spectrum/FFTPanelZr.h"
#include "digital/spectrum/SoundFFTModem.h"
#include "radio/drivers/RigParam.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// The position in this list is the mode number the tests pass to SelectMode, store as Mode in the
// settings file and use to pick an entry of a channel window's mode menu, so a changed order
// changes all three. bpsk (3) and BPSK (4) are separate entries and differ only in case.
const QStringList kModes{QStringLiteral("GMSK"),   QStringLiteral("FSK"),    QStringLiteral("FSK-W"),
                         QStringLiteral("bpsk"),   QStringLiteral("BPSK"),   QStringLiteral("rtty-L"),
                         QStringLiteral("rtty-U"), QStringLiteral("qpsk-L"), QStringLiteral("qpsk-U"),
                         QStringLiteral("mfsk-L"), QStringLiteral("mfsk-U")};

// The search is case-sensitive, so "rtty-U" gives 6, while a name that is not in the list gives
// -1. Callers use the result as an index without checking it, so a new test must spell the mode
// exactly as in kModes.
int modeIndex(const char* mode)
{
    return int(kModes.indexOf(QString::fromLatin1(mode)));
}

// The scripted modem, recording the band-pass filters made.
class TFilterModem : public TFakeModemControl {
public:
    TFilterModem() : TFakeModemControl(kModes) {}
    struct TFilter {
        int Type, Taps;
        double FC1, FC2;
        int DB;
    };
    // This is a history, not the current filter: entries are appended and stay when the filter is
    // deleted. Its size tells how often a filter was made, and tests clear it to count from a
    // chosen point.
    std::vector<TFilter> Filters;
    int FilterDeletes = 0;
    // The base call keeps the fake modem's own handling in place, and the record is an addition to
    // it. Without that call the fake would not learn of the filter, and bCustomFilter() is asked
    // of the same object later.
    void CreateCustomFilterByKW(int nType, int nTaps, double fc1, double fc2, int wDB) override
    {
        TFakeModemControl::CreateCustomFilterByKW(nType, nTaps, fc1, fc2, wDB);
        Filters.push_back({nType, nTaps, fc1, fc2, wDB});
    }
    void DeleteCustomFilter() override
    {
        TFakeModemControl::DeleteCustomFilter();
        ++FilterDeletes;
    }
};

// Adds counters to the shared test host for the calls an engine makes on its window and on the
// radio's keying ports. The counters run on across engines made on the same host, so a test with
// several rounds resets them or compares with an earlier value.
class TEngineHost : public TDigitalTestHost {
public:
    int AutoCQOffs = 0, PortsClosed = 0, PortsOpened = 0;
    QString CATFile;
    void SwitchAutoCQOff() override { ++AutoCQOffs; }
    void CloseCwPtt() override { ++PortsClosed; }
    void OpenCwPtt() override { ++PortsOpened; }
    QString CATFileName() const override { return CATFile; }
};

// The member order matters. Dir comes first because the settings paths are built from it, and
// since members are destroyed in reverse, the folder outlives the settings objects. Engine stands
// after Host, MainIni and ViewIni, which it is given by reference or pointer.
struct MMVariEngineFixture : ::testing::Test {
    QTemporaryDir Dir;
    TZrIniFile MainIni{Dir.filePath(QStringLiteral("kavro.ini"))};
    TZrIniFile ViewIni{Dir.filePath(QStringLiteral("kavro_view.ini"))};
    QString IniFile = Dir.filePath(QStringLiteral("MMVARI_Kavro.ini"));
    TEngineHost Host;
    // Borrowed from Engine, which owns the modem. It dangles once Engine is reset and is valid
    // again after the next Make(). Tests that build Engine themselves leave it null.
    TFilterModem* Modem = nullptr;
    std::unique_ptr<TMMVariEngine> Engine;
    QStringList Boxes;

    void SetUp() override
    {
        // The presenter answers for the operator, so a message box cannot hold up the run, and it
        // keeps each text so a test can check that no box came.
        SetMsgPresenter([this](const QString& text, const QString&, uint32_t) {
            Boxes << text;
            return IDOK;
        });
        // This flag is reached through the class, not through an engine, so it survives from one
        // test to the next. Clearing it makes each test start alike, whatever ran before.
        TMMVariEngine::NoModemBoxShown() = false;
    }
    // The engine goes first because the presenter captures this fixture: a message raised while
    // the engine shuts down still lands in Boxes. The presenter is then removed before the fixture
    // dies.
    void TearDown() override
    {
        Engine.reset();
        SetMsgPresenter({});
    }
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. Reset
    // Engine before a second call: the assignment would otherwise destroy the old engine only
    // after the new one had been built on the same settings file.
    void Make()
    {
        auto modem = std::make_unique<TFilterModem>();
        Modem = modem.get();
        Engine = std::make_unique<TMMVariEngine>(Host, std::move(modem), IniFile, &MainIni, &ViewIni);
    }
    void MakeAndStart()
    {
        Make();
        QString why;
        // A fatal assertion returns from this helper alone, so the calling test still runs on
        // after a failed start. It is also why the helper has to return void.
        ASSERT_TRUE(Engine->Start(why)) << why.toStdString();
    }
};

}

TEST(MMVariRules, ModeNamesForTheLog)
{
    struct Case {
        const char* Mode;
        double Speed;
        const char* LogMode;
        const char* SubMode;
    };
    // The number in a submode is the speed rounded, with halves going to the even neighbour: 10.5
    // gives MFSK10 and 3.9063 gives MFSK4. By that rule 62.5 would give 62, yet PSK63 and MFSK64
    // are expected, so this speed needs names of its own. 62.4 proves that the exception is not
    // taken for speeds near it.
    const Case cases[] = {
        {"bpsk", 62.5, "PSK", "PSK63"},      {"BPSK", 31.25, "PSK", "PSK31"},    {"BPSK", 62.4, "PSK", "PSK62"},  // 62.5 to even
        {"FSK-W", 15.625, "PSK", "FSK16"},   {"qpsk-U", 125, "PSK", "QPSK125"},  {"rtty-L", 45.45, "RTTY", ""},
        {"mfsk-U", 3.9063, "MFSK", "MFSK4"}, {"mfsk-U", 62.5, "MFSK", "MFSK64"}, {"mfsk-L", 10.5, "MFSK", "MFSK10"},
        {"mfsk-L", 31.25, "MFSK", "MFSK31"}, {"GMSK", 250, "GMSK", ""},          {"Bpsk", 31.25, "Bpsk", ""},  // exact names only
    };
    for (const Case& c : cases) {
        QString mode, subMode;
        GetMMVARIModeNames(QString::fromLatin1(c.Mode), c.Speed, mode, subMode);
        EXPECT_EQ(mode, QString::fromLatin1(c.LogMode)) << c.Mode << " " << c.Speed;
        EXPECT_EQ(subMode, QString::fromLatin1(c.SubMode)) << c.Mode << " " << c.Speed;
    }
}

TEST(MMVariRules, SpeedTablesSoundIDsAndFilterWidths)
{
    EXPECT_EQ(MMVARISpeedsForMode(QStringLiteral("rtty-U")), (std::vector<double>{45.45, 75, 110}));
    EXPECT_EQ(MMVARISpeedsForMode(QStringLiteral("mfsk-L")).front(), 3.9063);
    EXPECT_EQ(MMVARISpeedsForMode(QStringLiteral("mfsk-L")).size(), 8u);
    EXPECT_EQ(MMVARISpeedsForMode(QStringLiteral("GMSK")),
              (std::vector<double>{15.625, 20, 31.25, 62.5, 93.75, 125, 250}));
    // A default is an index into the mode's own table, not a speed. For bpsk, 2 selects 31.25 from
    // 15.625, 20, 31.25 and so on; for rtty-U, 0 selects 45.45.
    EXPECT_EQ(MMVARIDefaultSpeedIndex(QStringLiteral("bpsk")), 2);
    EXPECT_EQ(MMVARIDefaultSpeedIndex(QStringLiteral("rtty-U")), 0);
    // The flag picks the part: false takes the number before the comma, the receive card, and true
    // the one after it, the transmit card. A setting with a single number serves both, so "2"
    // gives 2 either way.
    EXPECT_EQ(SoundIDPart(QStringLiteral("3,1"), false), 3);
    EXPECT_EQ(SoundIDPart(QStringLiteral("3,1"), true), 1);
    EXPECT_EQ(SoundIDPart(QStringLiteral("2"), false), 2);
    EXPECT_EQ(SoundIDPart(QStringLiteral("2"), true), 2);
    // The value is the distance from the centre to each edge, so button 2 passes a band 600 Hz
    // wide and button 3 one of 200 Hz. Button 0 has no width because it stands for no filter.
    EXPECT_EQ(MMVARIFilterHalfWidth(0), 0);
    EXPECT_EQ(MMVARIFilterHalfWidth(1), 500);
    EXPECT_EQ(MMVARIFilterHalfWidth(2), 300);
    EXPECT_EQ(MMVARIFilterHalfWidth(3), 100);
}

TEST_F(MMVariEngineFixture, AModeChoiceOffersItsSpeedsAndHandsTheModeOver)
{
    MakeAndStart();
    struct Case {
        const char* Mode;
        double Speed;
        int Offered;
    };
    for (const Case c : {Case{"rtty-U", 45.45, 3}, Case{"bpsk", 31.25, 7}, Case{"mfsk-U", 3.9063, 8}}) {
        // The counter is compared with its value before the choice, as the start and the earlier
        // rounds have already raised it. The check asks for at least one hand-over and does not
        // fix how many a choice makes.
        const int before = Host.ModeHandOvers;
        Engine->SelectMode(modeIndex(c.Mode));
        EXPECT_DOUBLE_EQ(Modem->dblSpeed(0), c.Speed) << c.Mode;
        EXPECT_EQ(int(Engine->CurrentSpeeds().size()), c.Offered) << c.Mode;
        EXPECT_EQ(Engine->Strip()->SpeedComboBox->count(), c.Offered) << c.Mode;
        // QString::number prints up to six significant digits, so 3.9063 and 45.45 appear in full.
        // The combo box and the status panel must format the speed the same way for both checks to
        // hold.
        EXPECT_EQ(Engine->Strip()->SpeedComboBox->currentText(), QString::number(c.Speed)) << c.Mode;
        EXPECT_EQ(Host.Status[1], QStringLiteral("Mode : ") + QString::fromLatin1(c.Mode));
        EXPECT_EQ(Host.Status[2], QStringLiteral("Speed : ") + QString::number(c.Speed));
        EXPECT_GT(Host.ModeHandOvers, before) << c.Mode;
    }
    Engine->SelectMode(modeIndex("bpsk"));
    Engine->SelectSpeed(3);  // 62.5
    QString mode, subMode;
    Engine->ModeSubMode(mode, subMode);
    EXPECT_EQ(mode, QStringLiteral("PSK"));
    EXPECT_EQ(subMode, QStringLiteral("PSK63"));
}

TEST_F(MMVariEngineFixture, ATransmitOffsetSwitchesNETOffWhileSendingAndBackAfter)
{
    MakeAndStart();
    Modem->SetbNET(true);
    Modem->SetwRxCarrier(0, 1500);
    // This checks the fake, not the engine: with NET on, its transmit carrier must follow the
    // receive carrier. The 1550 expected below is this 1500 plus the offset of 50.
    ASSERT_EQ(Modem->wTxCarrier(), 1500);
    Engine->SetTxOffset(50);
    Engine->TX();
    EXPECT_TRUE(Modem->bTX());
    EXPECT_FALSE(Modem->bNET());
    EXPECT_EQ(Modem->wTxCarrier(), 1550);
    EXPECT_EQ(Host.TxOnLog, QStringList{QStringLiteral("on")});
    EXPECT_EQ(Host.TxDelayWaits, 1);
    Modem->RaiseTxState(1);
    EXPECT_EQ(Host.Status[6], QStringLiteral("TX"));
    // The fake's own transmit flag has to drop before it reports state 0, so that the engine finds
    // a modem that is really back in receive when it handles the report. RaiseTxState delivers the
    // report and stands for the modem's event.
    Modem->SetTransmitting(false);
    Modem->RaiseTxState(0);
    EXPECT_EQ(Host.Status[6], QStringLiteral("RX"));
    EXPECT_TRUE(Modem->bNET());
    EXPECT_EQ(Modem->wTxCarrier(), 1550);  // NET on again: the carrier is not changed back
    EXPECT_EQ(Host.TxOnLog, (QStringList{QStringLiteral("on"), QStringLiteral("off")}));
    EXPECT_EQ(Host.AfterRXCount, 1);

    // NET off: the offset comes off again, once, though RX_Now and the
    // modem's return to receive both undo it.
    Modem->SetbNET(false);
    // The offset of 50 is still set, so sending starts at 1000 + 50 = 1050. Both RX_Now and the
    // state report end the transmission; if each took the offset off, the carrier would finish at
    // 950 instead of 1000.
    Modem->SetwTxCarrier(1000);
    Engine->TX();
    EXPECT_EQ(Modem->wTxCarrier(), 1050);
    Engine->RX_Now();
    Modem->RaiseTxState(0);
    EXPECT_FALSE(Modem->bNET());
    EXPECT_EQ(Modem->wTxCarrier(), 1000);
}

TEST_F(MMVariEngineFixture, ReceiveAfterTextWaitsForPSKAndRequestsItForMFSK)
{
    MakeAndStart();
    Engine->SelectMode(modeIndex("mfsk-U"));
    Engine->TX();
    Engine->RX();
    // For MFSK, RX() leaves a request with the modem, which goes on sending until it has finished,
    // so bTX() is still true. For PSK, further down, RX() returns with the modem already out of
    // transmit and 0 as its last request.
    EXPECT_TRUE(Modem->bReqRX());
    EXPECT_TRUE(Modem->bTX());
    // The request alone does not end the fake's transmission. It is ended here so that the mode
    // change and the PSK part begin from receive.
    Engine->RX_Now();
    Engine->SelectMode(modeIndex("bpsk"));
    Engine->TX();
    Engine->RX();
    EXPECT_FALSE(Modem->bTX());
    EXPECT_EQ(Modem->TXRequests.back(), 0);
    // The tuning tone: PTT, the delay, then tone state 4.
    Modem->TXRequests.clear();
    Host.TxOnLog.clear();
    Engine->TX_Tone(200);
    EXPECT_EQ(Host.TxOnLog, QStringList{QStringLiteral("on")});
    EXPECT_EQ(Modem->TXRequests, std::vector<int>{4});
}

TEST_F(MMVariEngineFixture, TransmitCharactersComeFromTheTransmitWindow)
{
    MakeAndStart();
    Host.TxText = QStringLiteral("AB");
    int ch = 0;
    // Three requests for two characters: the third finds the transmit window empty and must add
    // nothing to the sent text.
    for (int i = 0; i < 3; ++i)
        Modem->OnGetTxChar(ch);
    EXPECT_EQ(Modem->SentText, QStringLiteral("AB"));
}

TEST_F(MMVariEngineFixture, TheBandPassButtonsMakeTheFilterAroundTheReceiveCentre)
{
    Make();
    Engine->PressBPF(2);  // not started: nothing
    EXPECT_TRUE(Modem->Filters.empty());
    QString why;
    ASSERT_TRUE(Engine->Start(why));
    Modem->SetwRxCarrier(0, 1500);
    // The start and the carrier change may have had filters made, so the record is emptied to
    // leave just the one from the press.
    Modem->Filters.clear();
    Engine->PressBPF(2);
    // The size is asserted because back() on an empty vector is undefined. Button 2 has a half
    // width of 300, so the edges around 1500 are 1500 - 300 = 1200 and 1500 + 300 = 1800.
    ASSERT_EQ(Modem->Filters.size(), 1u);
    const TFilterModem::TFilter f = Modem->Filters.back();
    EXPECT_EQ(f.Type, 2);
    EXPECT_EQ(f.Taps, 256);
    EXPECT_EQ(f.FC1, 1200);
    EXPECT_EQ(f.FC2, 1800);
    EXPECT_EQ(f.DB, 80);
    EXPECT_TRUE(Engine->Strip()->BPFButtons[2]->Down());
    // A new receive carrier makes it again around the new centre.
    Modem->SetwRxCarrier(0, 1000);
    // The test raises the carrier event itself, as a modem would after a change. The engine
    // answers with a filter from 700 to 1300 for the button still held down.
    Modem->OnRxCarrier(0, 1000);
    EXPECT_EQ(Modem->Filters.back().FC1, 1000 - 300);
    Engine->PressBPF(0);
    EXPECT_FALSE(Modem->bCustomFilter());
    // The two entries are the one from the press and the one from the carrier change. Releasing
    // with button 0 deletes the filter and must not make another.
    EXPECT_EQ(Modem->Filters.size(), 2u);

    // A button the view restored down makes its filter at the start.
    Engine.reset();
    Make();
    // The strip is built before the start, and the button is pressed without going through
    // PressBPF, as a restored view would do it. Start has to read the button state by itself;
    // button 3 then gives a band of 2 x 100 = 200.
    Engine->SpectrumStrip(Host.Window())->findChild<TColorButtonZr*>(QStringLiteral("BPF3Button"))->SetDown(true);
    ASSERT_TRUE(Engine->Start(why));
    ASSERT_FALSE(Modem->Filters.empty());
    EXPECT_EQ(Modem->Filters.front().FC2 - Modem->Filters.front().FC1, 200);
    EXPECT_EQ(Engine->PressedBPF(), 3);
}

TEST_F(MMVariEngineFixture, SettingsRoundTrip)
{
    {
        // The file is written and its object destroyed within this block, so the engine started
        // below reads finished content from disk and not values held in memory.
        TZrIniFile ini(IniFile);
        const QString s = QStringLiteral("MMVARI");
        ini.WriteInteger(s, QStringLiteral("ViewIndex"), 1);
        ini.WriteInteger(s, QStringLiteral("Mode"), modeIndex("rtty-U"));
        ini.WriteFloat(s, QStringLiteral("Speed"), 75);
        ini.WriteInteger(s, QStringLiteral("AFC"), 1);
        ini.WriteInteger(s, QStringLiteral("RXCarrier"), 1750);
        ini.WriteInteger(s, QStringLiteral("TXCarrier"), 1200);
        // NET stays off so that the receive carrier 1750 and the transmit carrier 1200 can come
        // back as two different values. With NET on, one would follow the other and the test could
        // not tell whether both were restored.
        ini.WriteBool(s, QStringLiteral("NET"), false);
        ini.WriteBool(s, QStringLiteral("ATC"), true);
        ini.WriteInteger(s, QStringLiteral("wSQLevel"), 420);
        ini.WriteInteger(s, QStringLiteral("TxOffset"), -20);
        ini.WriteInteger(s, QStringLiteral("SoundCH"), 2);
        ini.SaveAnyWay();
    }
    MainIni.WriteString(QStringLiteral("RTTYSetup"), QStringLiteral("SoundCards"), QStringLiteral("4,2"));
    ViewIni.WriteInteger(QStringLiteral("DigitalForm"), QStringLiteral("WidthFreq"), 2000);
    MakeAndStart();
    EXPECT_EQ(Modem->strMode(0), QStringLiteral("rtty-U"));
    EXPECT_DOUBLE_EQ(Modem->dblSpeed(0), 75);
    EXPECT_TRUE(Modem->bAFC(0));
    EXPECT_EQ(Modem->wRxCarrier(0), 1750);
    EXPECT_EQ(Modem->wTxCarrier(), 1200);
    EXPECT_TRUE(Modem->bATC());
    EXPECT_EQ(Modem->wSQLevel(0), 420);
    EXPECT_EQ(Modem->wSoundCH(), 2);
    EXPECT_EQ(Engine->TxOffset(), -20);
    EXPECT_EQ(Engine->GetRXSoundID(), 4);
    EXPECT_EQ(Engine->GetTXSoundID(), 2);
    EXPECT_EQ(Engine->FFTPanel()->ViewType(), vtWATER);
    EXPECT_EQ(Engine->FFTPanel()->WaterfallSpeed(), 7);  // the default
    EXPECT_EQ(Engine->FFTPanel()->WidthFreq(), 2000);
    EXPECT_EQ(Host.CarrierLog.last(), 1750);
    // A leading star in panels 7 to 9 marks a switch that is on. NET has no star here because the
    // file stored it as false.
    EXPECT_EQ(Host.Status[7], QStringLiteral("*AFC"));
    EXPECT_EQ(Host.Status[8], QStringLiteral("NET"));
    EXPECT_EQ(Host.Status[9], QStringLiteral("*ATC"));
    EXPECT_FALSE(Engine->Strip()->TimingEdit->isEnabled());

    Engine->SelectMode(modeIndex("bpsk"));
    Engine->SelectSpeed(3);
    Modem->SetwRxCarrier(0, 1000);
    // NET was loaded as off, so one toggle turns it on, and the saved value is expected to be
    // true. ATC and the squelch level are left alone to show that saving also keeps what was not
    // touched.
    Engine->ToggleNET();
    Engine->SetTxOffset(30);
    Engine->ApplyViewIndex(0);
    Engine->FFTPanel()->MouseWheelFreqStep = 5;
    Engine->Stop();
    EXPECT_FALSE(Modem->bActive());

    // A new settings object reads the file from disk, which proves that Stop wrote it. The engine
    // still exists at this point, so the save does not depend on its destruction.
    TZrIniFile saved(IniFile);
    const QString s = QStringLiteral("MMVARI");
    EXPECT_EQ(saved.ReadInteger(s, QStringLiteral("Mode"), -1), modeIndex("bpsk"));
    EXPECT_DOUBLE_EQ(saved.ReadFloat(s, QStringLiteral("Speed"), 0), 62.5);
    EXPECT_EQ(saved.ReadString(s, QStringLiteral("AFC"), QString()), QStringLiteral("1"));
    EXPECT_TRUE(saved.ReadBool(s, QStringLiteral("NET"), false));
    EXPECT_TRUE(saved.ReadBool(s, QStringLiteral("ATC"), false));
    EXPECT_EQ(saved.ReadInteger(s, QStringLiteral("RXCarrier"), 0), 1000);
    EXPECT_EQ(saved.ReadInteger(s, QStringLiteral("wSQLevel"), 0), 420);
    EXPECT_EQ(saved.ReadInteger(s, QStringLiteral("TxOffset"), 0), 30);
    EXPECT_EQ(saved.ReadInteger(s, QStringLiteral("ViewIndex"), -1), 0);
    // The wheel step and the width belong to the window and go into the view settings, not the
    // engine's own file. The same ViewIni object serves the engine and this check.
    EXPECT_EQ(ViewIni.ReadInteger(QStringLiteral("DigitalForm"), QStringLiteral("StepFreq"), 0), 5);
    EXPECT_EQ(ViewIni.ReadInteger(QStringLiteral("DigitalForm"), QStringLiteral("WidthFreq"), 0), 2000);

    // A second engine reads back what the first wrote.
    Engine.reset();
    MakeAndStart();
    EXPECT_EQ(Modem->strMode(0), QStringLiteral("bpsk"));
    EXPECT_DOUBLE_EQ(Modem->dblSpeed(0), 62.5);
    EXPECT_TRUE(Modem->bNET());
    EXPECT_EQ(Engine->TxOffset(), 30);
    EXPECT_EQ(Engine->FFTPanel()->MouseWheelFreqStep, 5);
}

TEST_F(MMVariEngineFixture, ThePTTPortSettingChoosesWhoKeys)
{
    struct Case {
        const char* Port;
        int Line;
        bool Own, Line0, Line1;
    };
    for (const Case c : {Case{"PTT via log", 0, false, false, false}, Case{"", 0, false, false, false},
                         Case{"/dev/ttyUSB0", 0, true, true, false}, Case{"/dev/ttyUSB0", 1, true, false, true},
                         Case{"/dev/ttyUSB0", 2, true, true, true}}) {
        ViewIni.WriteString(QStringLiteral("MMVariSetup"), QStringLiteral("MMVariPort"), QString::fromLatin1(c.Port));
        ViewIni.WriteInteger(QStringLiteral("MMVariSetup"), QStringLiteral("MMVariPTTLine"), c.Line);
        // Host outlives the rounds of this loop, so its counter and its keying log are reset
        // before each engine starts.
        Host.PortsClosed = 0;
        Host.TxOnLog.clear();
        MakeAndStart();
        EXPECT_EQ(Engine->UseMMVariPort(), c.Own) << c.Port;
        EXPECT_EQ(Modem->strPTTPort(), c.Own ? QString::fromLatin1(c.Port) : QStringLiteral("NONE")) << c.Port;
        EXPECT_EQ(Host.PortsClosed, c.Own ? 1 : 0) << c.Port;
        if (c.Own) {
            EXPECT_EQ(Modem->bPTTLines(0), c.Line0) << c.Line;
            EXPECT_EQ(Modem->bPTTLines(1), c.Line1) << c.Line;
        }
        Engine->TX();
        EXPECT_TRUE(Modem->bTX());
        // Exactly one side may key: with a port of its own the modem does it and the host is never
        // asked, otherwise the host gets the single "on". The modem itself transmits in both
        // cases.
        EXPECT_EQ(Host.TxOnLog, c.Own ? QStringList() : QStringList{QStringLiteral("on")}) << c.Port;
        Engine->RX_Now();
        EXPECT_FALSE(Modem->bTX());
        Engine.reset();
    }
}

TEST_F(MMVariEngineFixture, AChannelsCharactersReachItsWindowAtTheNextTick)
{
    MakeAndStart();
    // Channel 0 is the main receive window and is served at once. The other channels collect their
    // characters in the window's ReceivedStr until a timer tick, which is why ChannelText[3] is
    // still empty right after the text came.
    Modem->ReceiveText(0, QStringLiteral("main"));
    EXPECT_EQ(Host.ReceivedStr().GetStr(), QStringLiteral("main"));
    Modem->ReceiveText(3, QStringLiteral("CQ DL1ABC"));  // the window is made for them
    TChanelForm* form = Engine->ChannelWindow(3);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Chanel 3"));
    EXPECT_EQ(form->Tag(), 3);
    EXPECT_TRUE(form->isWindow());
    EXPECT_TRUE(Host.ChannelText[3].isEmpty());
    EXPECT_TRUE(ProcessEventsUntil([&] { return Host.ChannelText[3] == QStringLiteral("CQ DL1ABC"); }, 2000))
        << Host.ChannelText[3].toStdString();
    EXPECT_EQ(Engine->ChannelRxWindow(3), form->RxWindow);
    // Asking for a window that is not open returns null and does not create one; received
    // characters do.
    EXPECT_EQ(Engine->ChannelRxWindow(2), nullptr);
    for (int n : {1, 2, 4})
        EXPECT_TRUE(Host.ChannelText[n].isEmpty());
    // Nothing for a character 0 or a channel outside 0..4.
    Modem->OnRxChar(3, 0);
    Modem->OnRxChar(7, 'X');
    Modem->OnRxChar(-1, 'X');
    EXPECT_TRUE(form->ReceivedStr.IsEmpty());
}

TEST_F(MMVariEngineFixture, ClosingAChannelWindowStopsOnlyThatChannel)
{
    MakeAndStart();
    TFFTPanelZr* panel = Engine->FFTPanel();
    // The panel is never shown, so it gets a size by hand. Without a width, a mouse position could
    // not be turned into a carrier.
    panel->resize(600, 80);
    // sendEvent delivers the press before it returns, so MouseFreqCarrier() can be read on the
    // next line without running the event loop.
    const auto rightClickAt = [panel](int x) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, 40), panel->mapToGlobal(QPointF(x, 40)), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &press);
    };
    rightClickAt(200);
    const int clicked = int(panel->MouseFreqCarrier());
    // A carrier of 0 could equal a channel's untouched value, and the comparisons below would then
    // prove nothing.
    ASSERT_GT(clicked, 0);
    for (int n = 1; n <= 4; ++n)
        Engine->OpenChannelWindow(n);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(Modem->bRxEnabled(n)) << n;
        EXPECT_EQ(Modem->wRxCarrier(n), clicked) << n;
        // Channels count from 1 and the menu entries from 0, so channel 3 belongs to
        // ChanelMenus[2].
        EXPECT_TRUE(Engine->Strip()->ChanelMenus[size_t(n - 1)]->isChecked()) << n;
    }
    Engine->ChannelWindow(3)->close();
    // The window is not gone when close() returns, so the event loop has to run until the engine
    // has dropped its pointer. The checks on the other channels are valid only after that.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Engine->ChannelWindow(3) == nullptr; }, 2000));
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(Modem->bRxEnabled(n), n != 3) << n;
    EXPECT_FALSE(Engine->Strip()->ChanelMenus[2]->isChecked());
    EXPECT_TRUE(Engine->Strip()->ChanelMenus[1]->isChecked());

    // Reopened, it starts at the carrier clicked last.
    rightClickAt(400);
    const int later = int(panel->MouseFreqCarrier());
    ASSERT_NE(later, clicked);
    Engine->Strip()->ChanelMenus[2]->trigger();
    ASSERT_NE(Engine->ChannelWindow(3), nullptr);
    EXPECT_TRUE(Modem->bRxEnabled(3));
    EXPECT_EQ(Modem->wRxCarrier(3), later);
    EXPECT_EQ(Modem->wRxCarrier(2), clicked);

    // The mode menu of a channel window sets that channel's mode.
    TChanelForm* form = Engine->ChannelWindow(3);
    ASSERT_EQ(form->ModePopupMenu->actions().size(), kModes.size());
    form->ModePopupMenu->actions()[modeIndex("rtty-U")]->trigger();
    EXPECT_EQ(Modem->strMode(3), QStringLiteral("rtty-U"));
    EXPECT_EQ(form->StatusBar->Text(0), QStringLiteral("rtty-U"));
    // Channel 0 must keep the mode it started with. No settings file was written in this test, so
    // that is the first one in the list.
    EXPECT_EQ(Modem->strMode(0), kModes[0]);

    Engine->Stop();  // frees the windows
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(Engine->ChannelWindow(n), nullptr);
}

TEST_F(MMVariEngineFixture, WithoutAModemNothingIsKeyedAndAutomaticCQEnds)
{
    // A keying port is configured on purpose: without a modem the engine must ignore it, leave the
    // radio's ports open and set the modem's port to NONE.
    ViewIni.WriteString(QStringLiteral("MMVariSetup"), QStringLiteral("MMVariPort"), QStringLiteral("/dev/ttyUSB0"));
    auto modem = std::make_unique<TSoundFFTModem>();
    // The pointer is borrowed before ownership moves to the engine and stays valid as long as
    // Engine does. The checks use it to see the real source type.
    TSoundFFTModem* fft = modem.get();
    fft->OpenMemorySource(11025, 1);
    Engine = std::make_unique<TMMVariEngine>(Host, std::move(modem), IniFile, &MainIni, &ViewIni);
    // SetbActive on the memory source keeps it: start the engine on it.
    QString why;
    ASSERT_TRUE(Engine->Start(why)) << why.toStdString();
    EXPECT_EQ(Host.Status[1], QStringLiteral("No modem"));
    // Said once, in the window's status line: no box.
    EXPECT_TRUE(Boxes.isEmpty());
    ASSERT_EQ(Host.StartNotes.size(), 1);
    EXPECT_TRUE(Host.StartNotes[0].contains(QStringLiteral("fldigi"))) << Host.StartNotes[0].toStdString();
    EXPECT_FALSE(Engine->UseMMVariPort());
    EXPECT_EQ(Host.PortsClosed, 0);  // the radio's ports stay open
    EXPECT_EQ(fft->strPTTPort(), QStringLiteral("NONE"));

    Engine->TX();
    Engine->TX_Tone(200);
    EXPECT_TRUE(Host.TxOnLog.isEmpty());
    EXPECT_EQ(Host.TxDelayWaits, 0);
    // TX and TX_Tone each switch automatic CQ off once. Otherwise it would go on calling although
    // nothing can be sent.
    EXPECT_EQ(Host.AutoCQOffs, 2);
    QString mode, subMode;
    Engine->ModeSubMode(mode, subMode);
    EXPECT_EQ(mode, QStringLiteral("RTTY"));

    // Once per run; a sound card that does not open leaves the engine
    // running, the reason on the spectrum panel, and shows no box.
    Engine->Stop();
    // Receive card 99 stands for a card that cannot be opened. Start still returns true, so the
    // reason has to be looked for in StatusText().
    MainIni.WriteString(QStringLiteral("RTTYSetup"), QStringLiteral("SoundCards"), QStringLiteral("99,0"));
    ASSERT_TRUE(Engine->Start(why)) << why.toStdString();
    EXPECT_FALSE(fft->bActive());
    EXPECT_FALSE(fft->StatusText().isEmpty());
    EXPECT_EQ(Engine->FFTPanel()->MMVARI(), fft);
    EXPECT_TRUE(Boxes.isEmpty());
}

// The real FFT source on the private sound server, with a radio that has
// no CAT: the spectrum runs, and TX leaves the radio receiving.
class MMVariEngineDevice : public TSoundServerTest {};

namespace {

// Passes the engine's keying on to a real radio object, so the test sees whether the radio would
// transmit and not just what the host recorded. The radio is held by reference and must outlive
// the host.
class TNoRadioHost : public TEngineHost {
public:
    explicit TNoRadioHost(TTrxData& trx) : FTrx(trx) {}
    void SetTxOn(bool on) override
    {
        TEngineHost::SetTxOn(on);
        FTrx.SetTxOn(on);
    }
    bool RadioTransmits() const override { return FTrx.TxOn(); }

private:
    TTrxData& FTrx;
};

}

TEST_F(MMVariEngineDevice, TransmitLeavesTheNoRadioBackEndReceiving)
{
    // A data folder whose radio 1 has no CAT and keys PTT through it.
    QTemporaryDir data;
    const QString root = data.path() + QStringLiteral("/");
    StationHooks().DataFolder = [root] { return root; };
    ASSERT_TRUE(WriteTestFile(root + QStringLiteral("INI/CAT/NoRadio1.ini"), "[CWPTTSetup]\r\nPortType=PTT via CAT\r\n"));
    TZrIniFile mainIni(root + QStringLiteral("INI/kavro.ini")), viewIni(root + QStringLiteral("INI/kavro_view.ini"));
    // The program state is shared by the whole test process, and an earlier test may already have
    // reached psWorking. When it has not, psLoaded is passed through first.
    if (ProgramState() != psWorking) {
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
    TTrx pair;
    TTrxData& trx = pair.TrxData(1);
    trx.OpenRadio(catNoRadio);
    trx.OpenCwPtt();
    ASSERT_TRUE(trx.PTTviaCAT());
    // A control step: it shows that this radio does key when asked. Without it, the later check
    // that TX leaves the radio receiving would also pass on a radio that could never key.
    trx.SetTxOn(true);  // the back end does key when asked
    ASSERT_TRUE(trx.TxOn());
    trx.SetTxOn(false);
    ASSERT_FALSE(trx.TxOn());

    QStringList names;
    GetWaveInDeviceNames(names);
    // The position of a sound device depends on the machine, so the test microphone is looked up
    // by its description. A negative result means it is missing, and the assertion then lists the
    // names found.
    const int mic = FindSoundDeviceByName(names, QString::fromLatin1(TTestSoundServer::MicDescription));
    ASSERT_GE(mic, 0) << names.join(u',').toStdString();
    mainIni.WriteString(QStringLiteral("RTTYSetup"), QStringLiteral("SoundCards"), QString::number(mic) + QStringLiteral(",0"));

    QTemporaryDir dir;
    TNoRadioHost host(trx);
    SetMsgPresenter([](const QString&, const QString&, uint32_t) { return IDOK; });
    // With a null modem the engine provides its own. The cast to TSoundFFTModem below relies on
    // that, so passing another modem here would break it.
    TMMVariEngine engine(host, nullptr, dir.filePath(QStringLiteral("MMVARI_Kavro.ini")), &mainIni, &viewIni);
    QString why;
    ASSERT_TRUE(engine.Start(why)) << why.toStdString();
    EXPECT_TRUE(engine.Modem().bActive());
    EXPECT_FALSE(engine.HasModem());
    // Samples come from the sound card, and the panel reads their spectrum.
    auto& fft = static_cast<TSoundFFTModem&>(engine.Modem());
    // Two stages have to happen: the source computes a spectrum from live samples, and the panel
    // then takes it over. Real audio has to arrive first, hence the wait of up to 10 seconds.
    EXPECT_TRUE(ProcessEventsUntil([&] { return fft.FFTCount() > 0 && engine.FFTPanel()->FCount > 0; }, 10000));

    engine.TX();
    EXPECT_FALSE(trx.TxOn());
    EXPECT_TRUE(host.TxOnLog.isEmpty());
    EXPECT_FALSE(engine.Modem().bTX());
    EXPECT_EQ(host.AutoCQOffs, 1);
    engine.Stop();
    SetMsgPresenter({});
    StationHooks().DataFolder = nullptr;
}

TEST_F(MMVariEngineFixture, StatusPanelsStripButtonsAndSpectrumMenuItems)
{
    MakeAndStart();
    Modem->SetbNET(false);
    struct Case {
        int Panel;
        const char* On;
        std::function<bool()> State;
    };
    const Case cases[] = {{7, "*AFC", [&] { return Modem->bAFC(0); }},
                          {8, "*NET", [&] { return Modem->bNET(); }},
                          {9, "*ATC", [&] { return Modem->bATC(); }}};
    for (const Case& c : cases) {
        const bool before = c.State();
        EXPECT_TRUE(Engine->StatusPanelClick(c.Panel, QPoint()));
        EXPECT_NE(c.State(), before) << c.Panel;
        EXPECT_EQ(Engine->StatePanelOn(c.Panel), c.State());
        // The table holds the text with its star, and c.On + 1 skips that first character: "*AFC"
        // becomes "AFC" when the switch is off.
        EXPECT_EQ(Host.Status[c.Panel], c.State() ? QString::fromLatin1(c.On) : QString::fromLatin1(c.On + 1));
    }
    EXPECT_FALSE(Engine->StatusPanelClick(4, QPoint()));  // the window's
    // NET does not change while the radio transmits.
    Host.Transmits = true;
    const bool net = Modem->bNET();
    Engine->StatusPanelClick(8, QPoint());
    EXPECT_EQ(Modem->bNET(), net);
    Host.Transmits = false;

    // Carrier lists: a number sets it, anything else leaves it.
    Engine->SetCarrierText(true, QStringLiteral("1234"));
    EXPECT_EQ(Modem->wRxCarrier(0), 1234);
    EXPECT_EQ(Host.Status[5], QStringLiteral("1234Hz"));
    EXPECT_EQ(Host.CarrierLog.last(), 1234);
    Engine->SetCarrierText(true, QStringLiteral("12a"));
    EXPECT_EQ(Modem->wRxCarrier(0), 1234);
    // The rejected "12a" must also disappear from the list box, which goes back to showing the
    // carrier in use.
    EXPECT_EQ(Engine->Strip()->RXCarrierComboBox->currentText(), QStringLiteral("1234"));
    Modem->SetbNET(false);
    Engine->SetCarrierText(false, QStringLiteral("900"));
    EXPECT_EQ(Modem->wTxCarrier(), 900);
    Engine->Strip()->RXUpDown->stepBy(1);
    EXPECT_EQ(Modem->wRxCarrier(0), 1235);

    // Align: the radio moves so that the signal lands on the align carrier.
    struct AlignCase {
        bool LSB;
        uint64_t Want;
    };
    // The signal's radio frequency has to stay the same while its carrier moves from 1235 to 1500.
    // In USB it is dial plus carrier, 14071235, so the dial becomes 14069735. In LSB it is dial
    // minus carrier, 14068765, so the dial becomes 14070265.
    for (const AlignCase a : {AlignCase{false, 14070000 + 1235 - 1500}, AlignCase{true, 14070000 + 1500 - 1235}}) {
        // This host keeps a dial frequency of its own that the engine can read and set, so each
        // sideband starts again from 14070000.
        struct TAlignHost : TEngineHost {
            uint64_t Rx = 14070000;
            uint64_t RadioRxFreq() const override { return Rx; }
            void SetRadioRxFreq(uint64_t hz) override { Rx = hz; }
        };
        TAlignHost host;
        host.LSB = a.LSB;
        auto modem = std::make_unique<TFilterModem>();
        TFilterModem* m = modem.get();
        TMMVariEngine engine(host, std::move(modem), IniFile, &MainIni, &ViewIni);
        QString why;
        ASSERT_TRUE(engine.Start(why));
        m->SetwRxCarrier(0, 1235);
        engine.Strip()->AlignEdit->setValue(1500);
        engine.Strip()->AlignButton->click();
        EXPECT_EQ(host.Rx, a.Want) << a.LSB;
        EXPECT_EQ(m->wRxCarrier(0), 1500);
    }

    // Spectrum menu: TX frequency, notches, the spectrum's view.
    TFFTPanelZr* panel = Engine->FFTPanel();
    panel->resize(600, 80);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 40), panel->mapToGlobal(QPointF(300, 40)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &press);
    const int at = int(panel->MouseFreqCarrier());
    // NET is switched on first so that the menu item has to switch it off; otherwise the transmit
    // carrier could not stay apart from the receive carrier.
    Modem->SetbNET(true);
    Engine->Strip()->SetTXFreqMenu->trigger();
    EXPECT_FALSE(Modem->bNET());
    EXPECT_EQ(Modem->wTxCarrier(), at);
    Engine->Strip()->SetNotchMenu->trigger();
    // Asserted before the notch is read, since index 0 exists only if one was set.
    ASSERT_EQ(Modem->wNumNotches(), 1);
    EXPECT_EQ(Modem->wNotches(0), at);
    EXPECT_TRUE(Engine->Strip()->ClearAllNotchMenu->isVisible());
    Engine->Strip()->ClearAllNotchMenu->trigger();
    EXPECT_EQ(Modem->wNumNotches(), 0);
    EXPECT_FALSE(Engine->Strip()->ClearAllNotchMenu->isVisible());
    Engine->Strip()->MaxSignalViewMenu->trigger();
    EXPECT_EQ(panel->FFTViewType(), fftMaxSignal);
    Engine->Strip()->WidthButtons[3]->click();
    EXPECT_EQ(panel->WidthFreq(), 500);
    EXPECT_TRUE(Engine->Strip()->WidthButtons[3]->Down());
    EXPECT_FALSE(Engine->Strip()->WidthButtons[0]->Down());
    Engine->Strip()->BtnFFT1->click();
    EXPECT_EQ(panel->ViewType(), vtWATER);
    // Panels hidden through the strip's menu leave the others in order.
    Engine->Strip()->ViewBPFPanelMenu->setChecked(false);
    // The strip is never shown, so isVisible() would be false for any panel. isVisibleTo() tells
    // whether the panel would appear if the strip were shown.
    EXPECT_FALSE(Engine->Strip()->BPFPanel->isVisibleTo(Engine->Strip()));
    EXPECT_TRUE(Engine->Strip()->CarrierPanel->isVisibleTo(Engine->Strip()));
    // The receive frequency on the scale: the carrier off the dial by sideband.
    Modem->SetwRxCarrier(0, 1000);
    Engine->RxFreqChanged(14070000);
    // In the upper sideband the carrier is taken off the given frequency, 14070000 - 1000 =
    // 14069000; in LSB it is added, 7040000 + 1000 = 7041000. A value of 0 means the scale shows
    // no radio frequency.
    EXPECT_EQ(panel->FreqHz(), 14070000u - 1000);
    Host.LSB = true;
    Engine->RxFreqChanged(7040000);
    EXPECT_EQ(panel->FreqHz(), 7040000u + 1000);
    Engine->Strip()->NotShowFreqMenu->trigger();
    EXPECT_EQ(panel->FreqHz(), 0u);
}

TEST_F(MMVariEngineFixture, SetupMMVARIAppliesItsValuesToTheRunningModem)
{
    ViewIni.WriteString(QStringLiteral("MMVariSetup"), QStringLiteral("MMVariPort"), QStringLiteral("/dev/ttyUSB0"));
    MakeAndStart();
    ASSERT_TRUE(Engine->UseMMVariPort());
    QAction* item = Engine->Strip()->SetupMMVARIMenu;
    ASSERT_TRUE(item->isEnabled());
    // The operator sets the sense level and gives the PTT back to the log.
    Engine->RunDialog = [](QDialog& d) {
        // RunDialog takes the place of showing the dialog and waiting for the operator. The cast
        // holds because the menu item triggered below opens the MMVARI setup, so do not trigger
        // another dialog while this handler is set.
        auto& form = static_cast<TSetupMMVARIForm&>(d);
        form.wSQLevel_Edit->setEditText(QStringLiteral("17"));
        form.PortComboBox->setCurrentIndex(form.PortComboBox->findText(QStringLiteral("PTT via log")));
        form.OKButtonClick();
        return d.result();
    };
    item->trigger();
    EXPECT_EQ(Modem->wSQLevel(0), 17);
    EXPECT_FALSE(Engine->UseMMVariPort());
    // Giving the keying back to the log must reopen the ports that were released at the start, and
    // do so once.
    EXPECT_EQ(Host.PortsOpened, 1);
    // The engine's own save at stop keeps the new level for the next start.
    Engine.reset();
    // The new engine does not carry over the RunDialog handler of the old one, which is why it is
    // set again before the next menu call.
    MakeAndStart();
    EXPECT_EQ(Modem->wSQLevel(0), 17);
    // Cancel changes nothing.
    Engine->RunDialog = [](QDialog&) { return int(QDialog::Rejected); };
    Engine->Strip()->SetupMMVARIMenu->trigger();
    EXPECT_EQ(Modem->wSQLevel(0), 17);
}
