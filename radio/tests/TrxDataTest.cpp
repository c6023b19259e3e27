/*
 * Drives TTrxData from both sides. Reports enter through LogDataChange, or through a driver's
 * Publish, which posts a change event, and leave as shown frequencies, mode names and one
 * notification with a mask of what changed. Commands go the other way, and a recording driver
 * keeps what would reach the radio. A radio must be opened before it takes reports, and some
 * effects, such as a mode switch after a frequency change, arrive only once the event loop runs.
 * Hooks, the frequency lock and the program state are shared, so a test that sets one puts it
 * back.
 */
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/drivers/RadioDriver.h"
#include "radio/RadioHooks.h"
#include "radio/RadioStartup.h"
#include "radio/TrxData.h"
#include "radio/window/CATTestWindow.h"
#include <QCoreApplication>
#include <QLabel>
#include <QFileInfo>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One report after an optional first one, on a fresh no-radio radio.
struct TReportCase {
    const char* Name;
    // Runs after the radio is opened and before any report, so carrier, transverter and mode
    // source already apply to the reports in Before.
    std::function<void(TTrxData&)> Setup;
    std::vector<TRadioSnapshot> Before;  // reports before the one checked
    TRadioSnapshot Report;
    // The shown values, with carrier, transverter and RIT worked in, not the dial values of the
    // report.
    uint64_t FreqRx, FreqTx;
    uint32_t Mask;  // exactly this mask; 0: no notification
};

// Puts the same value in all three frequency fields, so the result does not depend on which of
// them the radio reads.
TRadioSnapshot Dial(uint64_t hz, uint32_t mode = pmSSB_U)
{
    TRadioSnapshot s;
    s.Freq = s.FreqA = s.FreqB = hz;
    s.ModeTrx = mode;
    return s;
}

// Freq and FreqA stay at a and only FreqB gets b, so a row can tell from the result which VFO was
// used for receive and transmit.
TRadioSnapshot SplitReport(uint64_t a, uint64_t b, uint32_t vfo, uint32_t split = pmSplitOn)
{
    TRadioSnapshot s = Dial(a);
    s.FreqB = b;
    s.Vfo = vfo;
    s.SplitOn = split;
    return s;
}

// With the mode source on manual the reported mode does not rename the mode, which keeps a mode
// name bit out of the exact masks in the table.
void ManualMode(TTrxData& trx) { trx.SetModeFrom(TModeFrom::mfManual); }

// The split rows need both VFOs marked readable: receive is then taken from A and, with pmVfoAB,
// transmit from B.
void TwoVfos(TTrxData& trx)
{
    ManualMode(trx);
    trx.FFreqA_Readable = trx.FFreqB_Readable = true;
}

struct TrxDataReport : ::testing::Test {
    TRadioTestEnv Env;
};

TEST_F(TrxDataReport, LogDataChangeTable)
{
    TRadioSnapshot rit = SplitReport(14010000, 14015000, pmVfoAB);
    rit.RitOn = pmRitOn;
    rit.RitOffset = 500;
    TRadioSnapshot ritNoSplit = Dial(14010000);
    ritNoSplit.RitOn = pmRitOn;
    ritNoSplit.RitOffset = 500;
    // TxOn 0 states neither transmit nor receive. It is used both as the earlier report and as the
    // checked one, so no field differs and no notification is due.
    TRadioSnapshot neitherTxNorRx = Dial(14000000, pmNone);
    neitherTxNorRx.TxOn = 0;
    TRadioSnapshot transmit = Dial(14000000, pmNone);
    transmit.TxOn = pmTx;
    // The upper sideband adds the carrier, 14074000 + 1500 = 14075500, and the lower one subtracts
    // it, giving 14072500. A dial below the carrier shows 0 even in USB, where the sum would be
    // 2500. The transverter is in kHz: 28074000 + 116000 * 1000 = 144074000. RIT moves receive
    // alone, 14010000 + 500, and only under split. The 10368100000 row does not fit in 32 bits.
    // Rows that stay on 14 MHz carry no band bits, because a fresh radio already counts as being
    // on that band.
    const std::vector<TReportCase> cases = {
        {"carrier in USB", [](TTrxData& t) { ManualMode(t); t.SetCarrierFreq(1500); }, {}, Dial(14074000),
         14075500, 14075500, cdFreqRx | cdFreqTx},
        {"carrier in LSB", [](TTrxData& t) { ManualMode(t); t.SetCarrierFreq(1500); }, {}, Dial(14074000, pmSSB_L),
         14072500, 14072500, cdFreqRx | cdFreqTx},
        {"below the carrier shows 0", [](TTrxData& t) { ManualMode(t); t.SetCarrierFreq(1500); }, {}, Dial(1000),
         0, 0, cdFreqRx | cdFreqTx | cdBandRx | cdBandTx},
        {"transverter 116000 kHz", [](TTrxData& t) { ManualMode(t); t.TransverterFreq = 116000; }, {},
         Dial(28074000), 144074000, 144074000, cdFreqRx | cdFreqTx | cdBandRx | cdBandTx},
        {"64-bit hertz", ManualMode, {}, Dial(10368100000ull), 10368100000ull, 10368100000ull,
         cdFreqRx | cdFreqTx | cdBandRx | cdBandTx},
        {"split VfoAB: rx A, tx B", TwoVfos, {}, SplitReport(14010000, 14015000, pmVfoAB), 14010000, 14015000,
         cdFreqRx | cdFreqTx | cdSplit | cdVfo},
        {"split VfoA: both A", TwoVfos, {}, SplitReport(14010000, 14015000, pmVfoA), 14010000, 14010000,
         cdFreqRx | cdFreqTx | cdSplit | cdVfo},
        {"RIT with split adds the offset", TwoVfos, {}, rit, 14010500, 14015000,
         cdFreqRx | cdFreqTx | cdSplit | cdVfo | cdRit | cdRitOffset},
        {"RIT without split adds nothing", ManualMode, {}, ritNoSplit, 14010000, 14010000,
         cdFreqRx | cdFreqTx | cdRit | cdRitOffset},
        {"band edge on receive and transmit", ManualMode, {Dial(14000000)}, Dial(7010000), 7010000, 7010000,
         cdFreqRx | cdFreqTx | cdBandRx | cdBandTx},
        {"identical report fires nothing", ManualMode, {Dial(14074000)}, Dial(14074000), 14074000, 14074000, 0},
        {"neither Tx nor Rx changes nothing", ManualMode, {neitherTxNorRx}, neitherTxNorRx, 14000000, 14000000, 0},
        {"Tx reported", ManualMode, {Dial(14000000, pmNone)}, transmit, 14000000, 14000000, cdTx},
    };
    for (const TReportCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new radio for each row, so a carrier, transverter or split from one row cannot leak
        // into the next.
        TTrxData trx(1);
        trx.OpenRadio(catNoRadio);
        c.Setup(trx);
        for (const TRadioSnapshot& s : c.Before)
            trx.LogDataChange(s, false);
        // The log is attached after the earlier reports, so it holds only what the checked report
        // causes.
        TNoticeLog log(trx);
        trx.LogDataChange(c.Report, false);
        // An expected mask of 0 means that nothing is sent at all. A forced report is different:
        // it does send a notification, and that one carries mask 0.
        if (c.Mask == 0) {
            EXPECT_TRUE(log.Notices.empty());
        } else {
            // All changes of one report must come in a single notification. The assertion also
            // guards the index below.
            ASSERT_EQ(log.Notices.size(), 1u);
            EXPECT_EQ(log.Notices[0].Mask, c.Mask);
        }
        EXPECT_EQ(trx.TrxFreqRx(), c.FreqRx);
        EXPECT_EQ(trx.TrxFreqTx(), c.FreqTx);
    }
}

// A report without a transmit state must neither drop the radio to receive nor notify; the last
// known state stays until a report names one.
TEST_F(TrxDataReport, TransmitStateFollowsOnlyTxAndRx)
{
    TTrxData trx(1);
    trx.OpenRadio(catNoRadio);
    TRadioSnapshot s = Dial(14000000, pmNone);
    s.TxOn = pmTx;
    trx.LogDataChange(s, false);
    EXPECT_TRUE(trx.TxOn());
    TNoticeLog log(trx);
    s.TxOn = 0;  // a poll that could not read the transmit state
    // Repeated, because the state must hold over several such polls and not just over the first.
    for (int i = 0; i < 3; ++i)
        trx.LogDataChange(s, false);
    EXPECT_TRUE(log.Notices.empty());
    EXPECT_TRUE(trx.TxOn());
}

TEST_F(TrxDataReport, DoItAnywayRefreshAndClosingState)
{
    TTrxData trx(1);
    std::vector<std::pair<int, QString>> rotorAsks;
    // The hook keeps a reference to a local vector, so it must be taken out before the test
    // returns.
    RadioHooks().RotorFor = [&rotorAsks](int radio, const QString& band) -> void* {
        rotorAsks.emplace_back(radio, band);
        return nullptr;
    };
    TNoticeLog log(trx);
    trx.LogDataChange(Dial(7010000), true);  // not opened yet: ignored
    EXPECT_TRUE(log.Notices.empty());
    trx.OpenRadio(catNoRadio);
    // Drops what the opening itself produced, so the counts below belong to the one report that
    // follows.
    log.Clear();
    rotorAsks.clear();
    // The second argument forces a notification although nothing differs, hence one notice with
    // mask 0. The same forced pass asks for the rotor of the current band.
    trx.LogDataChange(Dial(14000000, pmNone), true);
    ASSERT_EQ(log.Notices.size(), 1u);
    EXPECT_EQ(log.Notices[0].Mask, 0u);
    ASSERT_EQ(rotorAsks.size(), 1u);
    EXPECT_EQ(rotorAsks[0].second, "20M");
    log.Clear();
    trx.RefreshWindows();
    ASSERT_EQ(log.Notices.size(), 1u);
    // 4095 is 0xFFF, the twelve low bits all set: a refresh announces every one of them, whether
    // its value changed or not.
    EXPECT_EQ(log.Notices[0].Mask, 4095u);
    log.Clear();
    trx.LogDataChange(Dial(7010000), false);  // band change on transmit: the rotor again
    EXPECT_EQ(rotorAsks.back().second, "40M");

    log.Clear();
    // While the program is closing, even a forced report and a refresh are ignored. 21010000 must
    // leave no trace, so the frequency stays at the 7010000 reported before.
    SetProgramState(psClosing);
    trx.LogDataChange(Dial(21010000), true);
    trx.RefreshWindows();
    // The program state is put back before the checks, so a failing one cannot leave it at
    // closing.
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
    EXPECT_TRUE(log.Notices.empty());
    EXPECT_EQ(trx.TrxFreqRx(), 7010000u);  // dropped in state 4, not stored
    RadioHooks().RotorFor = nullptr;
}

TEST_F(TrxDataReport, BandMapModeSwitchesTheRadioAfterTheNotification)
{
    TTrxData trx(1);
    trx.OpenRadio(catNoRadio);
    trx.SetModeFrom(TModeFrom::mfBandMap);
    // Starts in CW so that the later switch to the digital mode is a visible change; without it
    // the last wait could succeed at once.
    trx.SetTrxMode(pmCW_U);
    ASSERT_EQ(trx.TrxMode(), pmCW_U);
    TNoticeLog log(trx);
    trx.SetTrxFreqRx(14074000);  // into the FT8 segment
    ASSERT_EQ(log.Notices.size(), 1u);
    // Only this bit is tested, since the same notification also carries the frequency change.
    EXPECT_TRUE(log.Notices[0].Mask & cdModeName);
    EXPECT_EQ(trx.TrxModeName(), "FT8");
    EXPECT_EQ(log.Notices[0].ModeTrx, pmCW_U);  // not switched inside the notification
    EXPECT_EQ(trx.TrxMode(), pmCW_U);
    // The rig mode command is queued, so the event loop has to run before it takes effect. The
    // name was already right and must survive the switch.
    EXPECT_TRUE(ProcessEventsUntil([&] { return trx.TrxMode() == pmDIG_U; }, 2000));
    EXPECT_EQ(trx.TrxModeName(), "FT8");
}

TEST_F(TrxDataReport, FrequencyLockPullsTheRadioBack)
{
    TTrxData trx(1);
    trx.OpenRadio(catNoRadio);
    trx.SetModeFrom(TModeFrom::mfManual);
    // The frequency must be in place before the lock is switched on, because a locked radio is
    // sent back to exactly this value.
    LockedFreq().RigFreq = 14010000;
    LockedFreq().Locked = true;
    trx.SetTrxFreqRx(14020000);
    // The lock is shared by all radios and is released before the checks, so a failure cannot
    // leave it on.
    LockedFreq().Locked = false;
    EXPECT_EQ(trx.TrxFreqRx(), 14010000u);
    // The driver's own snapshot is checked as well: the radio was commanded back to 14010000, not
    // just the shown value corrected.
    EXPECT_EQ(trx.Driver()->Snapshot().Freq, 14010000u);
}

TEST_F(TrxDataReport, DigitalWindowAndCATTestWindow)
{
    bool digital = true;
    // While this returns true, the mode name and rig mode come from the two digital window fields
    // and not from the reported USB.
    RadioHooks().IsDigWinActive = [&digital] { return digital; };
    TTestCATForm* test = ShowTestCATForm();
    ASSERT_NE(test, nullptr);
    QLabel* freq1 = test->findChild<QLabel*>("FreqLabel_1");
    QLabel* freq2 = test->findChild<QLabel*>("FreqLabel_2");
    ASSERT_TRUE(freq1 && freq2);
    // Kept to prove later that a report of radio 1 leaves the panel of radio 2 alone.
    const QString freq2Before = freq2->text();
    TTrxData trx(1);
    trx.OpenRadio(catNoRadio);
    trx.ModeNameDigitalWindow = "PSK31";
    trx.ModeTrxDigitalWindow = pmDIG_U;
    trx.SetCarrierFreq(1000);
    trx.LogDataChange(Dial(14070000, pmSSB_U), false);
    // The digital window's mode, its rig mode asked for after the report,
    // and the carrier without digital offset.
    EXPECT_EQ(trx.TrxModeName(), "PSK31");
    EXPECT_EQ(trx.TrxDXCCMode(), "DIGITAL");
    // 14070000 on the dial plus the carrier of 1000. The test window's panel keeps showing
    // 14070000.
    EXPECT_EQ(trx.TrxFreqRx(), 14071000u);
    EXPECT_EQ(freq2->text(), freq2Before);       // radio 1's values went to radio 1's panel
    EXPECT_EQ(freq1->text(), "Freq = 14070000");  // the raw value, not the shown one
    EXPECT_TRUE(ProcessEventsUntil([&] { return trx.TrxMode() == pmDIG_U; }, 2000));
    digital = false;
    RadioHooks().IsDigWinActive = nullptr;
    // The labels are children of this form, so freq1 and freq2 must not be used after it is freed.
    FreeTestCATForm();
}

TEST_F(TrxDataReport, ModeFromRadioNamesTheMainMode)
{
    TTrxData trx(1);
    trx.OpenRadio(catNoRadio);
    trx.SetModeFrom(TModeFrom::mfRadio);
    // Both reports keep the same frequency, so the change from SSB to RTTY can come only from the
    // reported mode bit.
    trx.LogDataChange(Dial(14200000, pmSSB_L), false);
    EXPECT_EQ(trx.TrxModeName(), "SSB");
    EXPECT_TRUE(trx.LSB());
    trx.LogDataChange(Dial(14200000, pmDIG_U), false);
    EXPECT_EQ(trx.TrxModeName(), "RTTY");
}

// --- The snapshot and its queued change event ----------------------------------

TEST(RadioDriverSnapshot, BurstFromAWorkerIsOneEventAndKeepsTheLastValue)
{
    TZrMessageWindow window;
    TNoRadioDriver driver(&window, 1, 0);
    int events = 0;
    uint64_t seen = 0;
    // The message does not bring the value, only the radio number 1 in wParam, so the handler
    // reads the snapshot. That read also marks the change as taken, and a later change posts a new
    // message.
    window.OnMessage = [&](uint32_t, intptr_t wParam, intptr_t) -> intptr_t {
        EXPECT_EQ(wParam, 1);
        ++events;
        seen = driver.Snapshot().Freq;
        return 0;
    };
    std::unique_ptr<QThread> worker(QThread::create([&driver] {
        for (uint64_t i = 1; i <= 1000; ++i)
            driver.Publish([i](TRadioSnapshot& s) { s.Freq = 7000000 + i; });
    }));
    worker->start();
    // Waiting here blocks this thread without running its event loop. Messages to the window stay
    // queued until the worker is done, so the 1000 changes have to collapse into fewer events.
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_TRUE(ProcessEventsUntil([&] { return seen == 7001000; }, 5000));
    // Empties the queue before counting, so a late event is not mistaken below for one caused by
    // the unchanged values.
    QCoreApplication::processEvents();
    EXPECT_GE(events, 1);
    EXPECT_LT(events, 1000);
    EXPECT_EQ(seen, 7001000u);
    // The same values again post nothing.
    const int before = events;
    driver.Publish([](TRadioSnapshot& s) { s.Freq = 7001000; });
    QCoreApplication::processEvents();
    EXPECT_EQ(events, before);
    // A change after the copy posts again.
    driver.Publish([](TRadioSnapshot& s) { s.Freq = 7002000; });
    EXPECT_TRUE(ProcessEventsUntil([&] { return seen == 7002000; }, 2000));
}

// --- Commands on the simulated radio ----------------------------------------------

struct TrxDataCommands : ::testing::Test {
    TRadioTestEnv Env;
};

// The reverse of the report path: the shown frequency is turned back into a dial value. USB gives
// 14074000 - 1500 = 14072500, LSB 14074000 + 1500 = 14075500, and the transverter 144300000 -
// 116000000 = 28300000.
TEST_F(TrxDataCommands, FrequencyUndoesCarrierAndTransverter)
{
    TTrxData trx(1);
    trx.OpenRadio(catNoRadio);
    trx.SetModeFrom(TModeFrom::mfManual);
    trx.SetTrxMode(pmSSB_U);
    trx.SetCarrierFreq(1500);
    trx.SetTrxFreqRx(14074000);
    EXPECT_EQ(trx.Driver()->Snapshot().Freq, 14072500u);
    EXPECT_EQ(trx.TrxFreqRx(), 14074000u);
    trx.SetTrxMode(pmSSB_L);
    // The same frequency is set again because the offset changes sign with the sideband, and the
    // dial has to move for the shown value to stay.
    trx.SetTrxFreqRx(14074000);
    EXPECT_EQ(trx.Driver()->Snapshot().Freq, 14075500u);
    // Removes the carrier first, so the next figures show the transverter offset alone.
    trx.SetCarrierFreq(0);
    trx.TransverterFreq = 116000;
    trx.SetTrxFreqRx(144300000);
    EXPECT_EQ(trx.Driver()->Snapshot().Freq, 28300000u);
    EXPECT_EQ(trx.TrxFreqRx(), 144300000u);
}

// Records what reaches a back end.
class TRecordingDriver : public TRadioDriver {
public:
    explicit TRecordingDriver(QObject* target) : TRadioDriver(target, WM_CATZR_DATA, 1) {}
    bool Active() const override { return true; }
    uint32_t ReadableFreqs() const override { return pmFreqA | pmFreqB; }
    uint32_t WriteableFreqs() const override { return pmFreqA | pmFreqB; }
    // Only noted, never published, so the snapshot keeps its old frequency after a command.
    void SetFrequency(uint32_t param, uint64_t hz) override { Sent << QString("F%1=%2").arg(param).arg(hz); }
    void SetMode(uint32_t modeBit) override
    {
        Sent << QString("M%1").arg(modeBit);
        // The mode is reported back like a real radio would do it. Tune type 1 waits for this
        // report before it transmits.
        Publish([modeBit](TRadioSnapshot& s) { s.ModeTrx = modeBit; });
    }
    // The transmit state is not reported back, so what the radio object believes after keying
    // comes from its own handling.
    void SetTx(bool on) override { Sent << QString("T%1").arg(on); }
    void SendCustomCommand(const QByteArray& command) override { Sent << "C:" + QString::fromLatin1(command); }
    QStringList Sent;
};

struct TrxDataDispatch : ::testing::Test {
    TRadioTestEnv Env;
    // Not owned: the driver belongs to Trx, and this pointer is valid only while Trx keeps that
    // driver.
    TRecordingDriver* Driver = nullptr;
    std::unique_ptr<TTrxData> Trx;
    void SetUp() override
    {
        RadioHooks().CreateDriver = [this](int, TTrxData& trx, TZrIniFile&) {
            auto d = std::make_unique<TRecordingDriver>(trx.Handle());
            Driver = d.get();
            return std::unique_ptr<TRadioDriver>(std::move(d));
        };
        Trx = std::make_unique<TTrxData>(1);
        Trx->OpenRadio(catCatZr);
        // Makes sure the recording driver is really in use; a back end that fails to open would be
        // replaced by the no-radio one and record nothing.
        ASSERT_EQ(Trx->CATType, catCatZr);
    }
    void TearDown() override
    {
        // The radio goes first and takes its driver along; only then is the factory removed, which
        // holds a pointer to this fixture.
        Trx.reset();
        RadioHooks().CreateDriver = nullptr;
    }
};

TEST_F(TrxDataDispatch, SplitSendsTransmitToVfoBAndReceiveToVfoA)
{
    Trx->LogDataChange(SplitReport(14010000, 14015000, pmVfoAB), false);
    ASSERT_TRUE(Trx->SplitOn());
    Trx->SetTrxFreqTx(14016000);
    Trx->SetTrxFreqRx(14011000);
    // The number after F is the VFO bit: 8 for B, which transmits under split, and 4 for A, which
    // receives.
    EXPECT_EQ(Driver->Sent, QStringList({"F8=14016000", "F4=14011000"}));
}

TEST_F(TrxDataDispatch, ModeNamesChooseTheSideband)
{
    struct {
        const char* Mode;
        uint64_t Freq;
        uint32_t Bit;
    } const cases[] = {{"SSB", 7100000, pmSSB_L}, {"SSB", 14200000, pmSSB_U}, {"SSB", 10000000, pmSSB_U},
                       {"CWR", 7010000, pmCW_L},  {"RTTYL", 7040000, pmDIG_L}, {"FT8", 14074000, pmDIG_U}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        Driver->Sent.clear();
        Trx->SetModeName(c.Mode, c.Freq);
        EXPECT_EQ(Driver->Sent, QStringList({QString("M%1").arg(c.Bit)}));
    }
    Driver->Sent.clear();
    Trx->SetModeName("NOSUCHMODE", 14074000);  // no segment: nothing is set
    EXPECT_TRUE(Driver->Sent.isEmpty());
}

TEST_F(TrxDataDispatch, ManualModeNameIsStoredAndAnnounced)
{
    Trx->SetModeFrom(TModeFrom::mfManual);
    std::vector<int> announced;
    RadioHooks().GlobalModeChangeProc = [&announced](int radio) { announced.push_back(radio); };
    Trx->SetModeName("RTTY", 14080000);
    EXPECT_EQ(Trx->TrxModeName(), "RTTY");
    EXPECT_EQ(announced, std::vector<int>({1}));
    // The same name a second time is no change, so the announcement count must stay at 1.
    Trx->SetModeName("RTTY", 14080000);
    EXPECT_EQ(announced.size(), 1u);
    RadioHooks().GlobalModeChangeProc = nullptr;
}

TEST_F(TrxDataDispatch, CustomCommandPieces)
{
    struct {
        const char* Command;
        const char* Deliver;
        QStringList Sent;
    } const cases[] = {
        {"", "|", {}},
        {"FA;", "", {"C:FA;"}},
        {"A|B", "|", {"C:A", "C:B"}},
        {"A||B", "|", {"C:A", "C:", "C:B"}},
        {"A|B|", "|", {"C:A", "C:B"}},
        {"A<>B", "<>", {"C:A", "C:B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        Driver->Sent.clear();
        Trx->SendCustomCommand(c.Command, c.Deliver);
        EXPECT_EQ(Driver->Sent, c.Sent);
    }
}

TEST_F(TrxDataDispatch, TuneTypesAndTheModeWait)
{
    Trx->SetModeFrom(TModeFrom::mfManual);
    // Gives the radio a known mode; USB is what each tune has to restore at its end.
    Trx->LogDataChange(Dial(14000000, pmSSB_U), false);
    TZrIniFile& cat = *Trx->CATSetupFile();
    // Type 2 with an empty start command sends nothing, and still restores the mode.
    cat.WriteInteger("Tune", "Type", 2);
    Driver->Sent.clear();
    Trx->SetTune(true);
    EXPECT_TRUE(Driver->Sent.isEmpty());
    Trx->SetTune(false);
    EXPECT_EQ(Driver->Sent, QStringList({QString("M%1").arg(pmSSB_U)}));
    cat.WriteString("Tune", "StartCommandCAT", "TU1;|AC1;");
    cat.WriteString("Tune", "StopCommandCAT", "TU0;");
    Driver->Sent.clear();
    Trx->SetTune(true);
    Trx->SetTune(false);
    // The start command is split at the bar into two. On stopping, the stop command goes out
    // before the mode is restored.
    EXPECT_EQ(Driver->Sent, QStringList({"C:TU1;", "C:AC1;", "C:TU0;", QString("M%1").arg(pmSSB_U)}));

    // Type 1: FM, waits until the radio reports FM, then transmits; a second
    // tune meanwhile does nothing.
    cat.WriteInteger("Tune", "Type", 1);
    TZrIniFile& view = *Trx->TrxViewSetupFile();
    Q_UNUSED(view);
    Driver->Sent.clear();
    bool nestedTried = false;
    // Called while the outer SetTune is still waiting for FM. The flag is set before the nested
    // call, so it is tried just once.
    Trx->OnTrxDataChange = [&](TTrxData* t, uint32_t) {
        if (!nestedTried && t->TrxMode() == pmFM) {
            nestedTried = true;
            t->SetTune(true);  // inside the wait: ignored
        }
    };
    // The PTT goes through CAT.
    cat.WriteString("CWPTTSetup", "PortType", "PTT via CAT");
    Trx->OpenCwPtt();
    ASSERT_TRUE(Trx->PTTviaCAT());
    // A tune ran since the start: opening the ports sends its stop actions.
    EXPECT_EQ(Driver->Sent, QStringList({"T0", QString("M%1").arg(pmSSB_U)}));
    Driver->Sent.clear();
    Trx->SetTune(true);
    EXPECT_TRUE(nestedTried);
    EXPECT_TRUE(Trx->Tune());
    // One mode command and one T1 prove that the nested call added nothing and that keying came
    // after the mode.
    EXPECT_EQ(Driver->Sent, QStringList({QString("M%1").arg(pmFM), "T1"}));
    Driver->Sent.clear();
    Trx->SetTune(false);
    // Stopping runs in the opposite order: transmit off first, then the mode, so the radio never
    // changes mode while keyed.
    EXPECT_EQ(Driver->Sent, QStringList({"T0", QString("M%1").arg(pmSSB_U)}));
    // The radio outlives this test body, but the callback refers to a local flag, so it is removed
    // here.
    Trx->OnTrxDataChange = nullptr;
}

TEST_F(TrxDataDispatch, TransmitWithoutReadableStateIsTakenAsDone)
{
    // The driver never reports a transmit state. With this flag the command itself counts as the
    // new state and the change is announced.
    Trx->FNotCheckRxTX = true;
    Trx->CATSetupFile()->WriteString("CWPTTSetup", "PortType", "PTT via CAT");
    Trx->OpenCwPtt();
    Driver->Sent.clear();
    TNoticeLog log(*Trx);
    Trx->SetTxOn(true);
    EXPECT_TRUE(Trx->TxOn());
    EXPECT_EQ(Driver->Sent, QStringList({"T1"}));
    ASSERT_FALSE(log.Notices.empty());
    EXPECT_TRUE(log.Notices[0].Mask & cdTx);
}

// --- Opening ---------------------------------------------------------------------------

struct TrxDataOpen : ::testing::Test {
    TRadioTestEnv Env;
};

TEST_F(TrxDataOpen, StoredTypeAndSavedState)
{
    Env.ViewIni->WriteUInt64("CATSetup", "SavedFreq", 7012345);
    Env.ViewIni->WriteString("CATSetup", "SavedModeName", "SSB");
    // Radio 1's settings folder is INI/ (no LinkToViews): its own view-linked file.
    TZrIniFile linked(Env.IniFolder() + "kavro_view.ini");
    linked.WriteInteger("CATSetup", "CATType", 255);
    // Written to disk now, because the radio opens this path through a file object of its own.
    linked.SaveAnyWay();
    TTrxData trx(1);
    // catNotOpened asks for the stored type. The stored 255 names no back end, so the radio opens
    // as no-radio without any message.
    trx.OpenRadio(catNotOpened);
    EXPECT_EQ(trx.CATType, catNoRadio);
    EXPECT_TRUE(trx.Starting);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(trx.TrxFreqRx(), 7012345u);
    EXPECT_EQ(trx.TrxBandRx(), "40M");
    EXPECT_EQ(QFileInfo(trx.TrxViewSetupFile()->FileName()).absoluteFilePath(),
              QFileInfo(Env.IniFolder() + "kavro_view.ini").absoluteFilePath());
    EXPECT_EQ(QFileInfo(trx.CATSetupFile()->FileName()).absoluteFilePath(),
              QFileInfo(Env.IniFolder() + "CAT/NoRadio1.ini").absoluteFilePath());
}

TEST_F(TrxDataOpen, LinkToViewsUsesTheCurrentViewFile)
{
    Env.MainIni->WriteBool("Radio2 Setup", "LinkToViews", true);
    Env.ViewIni->WriteInteger("CATSetup2", "CATType", 0);
    TTrxData trx(2);
    trx.OpenRadio(catNotOpened);
    // The very same object, not a second one on the same path, so changes by the radio and by the
    // view cannot overwrite each other.
    EXPECT_EQ(trx.TrxViewSetupFile(), Env.ViewIni.get());
    EXPECT_EQ(QFileInfo(trx.CATSetupFile()->FileName()).absoluteFilePath(),
              QFileInfo(Env.ViewFolder() + "CAT/NoRadio2.ini").absoluteFilePath());
    // A back end chosen here is written into the view file (saved with the view).
    trx.OpenRadio(catNoRadio);
    EXPECT_EQ(Env.ViewIni->ReadInteger("CATSetup2", "CATType", -1), 0);
}

TEST_F(TrxDataOpen, FailingBackEndFallsBackToNoRadio)
{
    Env.WriteCATFile("Flrig", "[]\r\nRunFlrig=1\r\nPath=/nonexistent/flrig\r\n");
    TTrxData trx(1);
    trx.OpenRadio(catFlrig);
    EXPECT_EQ(trx.CATType, catNoRadio);
    EXPECT_TRUE(trx.Starting);
    // Two messages in this order: the back end tells its own reason, then the radio tells that it
    // could not open it.
    const auto boxes = RecordedMessages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Caption, "Flrig Error!");
    EXPECT_TRUE(boxes[0].Text.contains("Can not find file: /nonexistent/flrig"));
    EXPECT_EQ(boxes[1].Caption, "Error");
    EXPECT_TRUE(boxes[1].Text.contains("Radio1: Can not open Flrig!"));
    // The stored choice stays for the next start.
    EXPECT_EQ(trx.TrxViewSetupFile()->ReadInteger("CATSetup", "CATType", -1), 5);
}

TEST_F(TrxDataOpen, RestoreAndSaveData)
{
    Env.ViewIni->WriteInteger("CATSetup2", "ModeFrom", 0);
    Env.ViewIni->WriteInteger("CATSetup2", "OnSpotClick", 3);
    Env.ViewIni->WriteInteger("DigitalSetup", "DigitalOffset", 1000);
    TTrxData trx(2);
    trx.OpenRadio(catNoRadio);
    trx.RestoreData();
    EXPECT_EQ(trx.ModeFrom(), TModeFrom::mfManual);
    EXPECT_EQ(trx.OnSpotClick, TOnSpotClick::scModePauseFreq);
    EXPECT_EQ(trx.DigitalFreqOffset(), 1000);
    trx.SetTrxFreqRx(21012000);
    trx.SaveData();
    EXPECT_EQ(Env.ViewIni->ReadUInt64("CATSetup2", "SavedFreq", 0), 21012000u);
    EXPECT_EQ(Env.ViewIni->ReadString("CATSetup2", "SavedModeName", ""), "CW");
    EXPECT_EQ(Env.ViewIni->ReadInteger("CATSetup2", "OnSpotClick", 0), 3);
}

TEST(RadioNames, BackEndsAndPortKinds)
{
    EXPECT_EQ(CATTypeToName(1), "CatZr");
    EXPECT_EQ(CATTypeToName(4), "Hamlib");
    EXPECT_EQ(CATTypeToName(5), "Flrig");
    EXPECT_EQ(CATTypeToName(0), "None");
    EXPECT_EQ(CATTypeToName(255), "None");
    EXPECT_EQ(CATTypeFileKind(2), "OmniRigSetup");
    EXPECT_EQ(NameToCWPTTPortType("ptt VIA cat"), cwpttPTTviaCAT);
    EXPECT_EQ(NameToCWPTTPortType("omnirig2"), cwpttOmniRig_v2);
    EXPECT_EQ(NameToCWPTTPortType("bogus"), cwpttNone);
    EXPECT_EQ(NameToCWPTTPortType(""), cwpttNone);
    // This kind has no name, so it could not survive the round trip below, which covers 0 up to
    // cwpttPTTviaCAT.
    EXPECT_TRUE(CWPTTPortTypeToName(cwpttTCI).isEmpty());
    for (int k = 0; k <= cwpttPTTviaCAT; ++k)
        EXPECT_EQ(NameToCWPTTPortType(CWPTTPortTypeToName(TCWPTTPortType(k))), k);
    QStringList names;
    FillCWPTTPortTypeNames(names, {cwpttNone, cwpttCOMPort, cwpttPTTviaCAT}, true);
    EXPECT_EQ(names, QStringList({"None", "COM"}));
}

TEST(RadioPair, ActiveRadioAndCarrierMove)
{
    TRadioTestEnv env;
    TTrx pair;
    pair.TrxData(1).OpenRadio(catNoRadio);
    pair.TrxData(2).OpenRadio(catNoRadio);
    std::vector<std::pair<int, uint32_t>> seen;
    pair.SetOnTrxDataChange([&seen](TTrxData* t, uint32_t mask) { seen.emplace_back(t->NumberRadio(), mask); });
    EXPECT_EQ(pair.ActiveNumber(), 1);
    // A number that is neither 1 nor 2 yields radio 1, so callers always get a valid reference.
    EXPECT_EQ(&pair.TrxData(7), &pair.TrxData(1));
    pair.UseExternalProgram = [] { return true; };
    pair.TrxData(1).SetCarrierFreq(1500);
    seen.clear();
    // With an external program in use the carrier moves to the new active radio, leaving 0 behind.
    // Both radios are then refreshed, the old one first.
    pair.SetActive(2);
    EXPECT_EQ(pair.ActiveNumber(), 2);
    EXPECT_EQ(pair.TrxData(2).CarrierFreq(), 1500u);
    EXPECT_EQ(pair.TrxData(1).CarrierFreq(), 0u);
    // Moving the carrier may notify as well, so only the last two entries are compared.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2], std::make_pair(1, 4095u));
    EXPECT_EQ(seen.back(), std::make_pair(2, 4095u));
    pair.ChangeActive();
    EXPECT_EQ(pair.ActiveNumber(), 1);
}

}  // namespace

namespace {

TEST(RadioStartup, PairViewLoadStopAndShutDown)
{
    TRadioTestEnv env;
    env.ViewIni->WriteInteger("MainSetup", "ActiveTrxData", 2);
    env.ViewIni->WriteUInt64("CATSetup2", "SavedFreq", 7020000);
    std::vector<std::pair<int, uint32_t>> seen;
    TTrx& pair = CreateRadioPair([&seen](TTrxData* t, uint32_t mask) { seen.emplace_back(t->NumberRadio(), mask); });
    EXPECT_EQ(Trx(), &pair);
    EXPECT_EQ(pair.TrxData(1).CATType, catNotOpened);
    // Creating the pair opens nothing. Loading the view opens both radios and then makes the
    // stored one active, here radio 2.
    LoadViewRadios(pair, true);
    EXPECT_EQ(pair.TrxData(1).CATType, catNoRadio);
    EXPECT_EQ(pair.TrxData(2).CATType, catNoRadio);
    EXPECT_EQ(pair.ActiveNumber(), 2);
    EXPECT_FALSE(seen.empty());
    EXPECT_DOUBLE_EQ(StationHooks().ActiveTxFreqMHz(), 7.02);
    EXPECT_EQ(ActiveTrxTxFreq(), 7020000);
    SetActiveTrxTxFreq(7025000);
    EXPECT_EQ(pair.TrxData(2).TrxFreqTx(), 7025000u);
    pair.TrxData(2).SetModeFrom(TModeFrom::mfManual);
    SetActiveTrxMode("SSB", 7025000);
    EXPECT_EQ(pair.TrxData(2).TrxMode(), pmSSB_L);

    // Switches to radio 1 first, so the number saved by the stop differs from the 2 written at the
    // start.
    pair.ChangeActive();
    // Stopping saves the frequencies and the active number and makes the radios refuse reports,
    // but does not free the pair.
    StopViewRadios(pair);
    EXPECT_FALSE(pair.TrxData(1).Starting);
    EXPECT_EQ(env.ViewIni->ReadInteger("MainSetup", "ActiveTrxData", 0), 1);
    EXPECT_EQ(env.ViewIni->ReadUInt64("CATSetup2", "SavedFreq", 0), 7025000u);
    // A second view load only lets the radios take reports again.
    LoadViewRadios(pair, false);
    EXPECT_TRUE(pair.TrxData(2).Starting);
    EXPECT_EQ(pair.TrxData(2).TrxFreqRx(), 7025000u);
    FreeRadioPair();
    EXPECT_EQ(Trx(), nullptr);
    // The station hook reaches into the pair, so it has to be emptied when the pair is freed.
    EXPECT_FALSE(StationHooks().ActiveTxFreqMHz);
}

}  // namespace
