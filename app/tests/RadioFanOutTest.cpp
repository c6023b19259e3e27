/*
 * Drives radio 1 of a radio pair and checks what its changes set off in the rest of the program:
 * the current call, the spot store, the window slots and the "RadioInfo" datagram. The changes
 * come from a rigctld process that a second client retunes, or from a recording driver that
 * reports each frequency and mode command straight back; GlobalCatProc passes them on. In the
 * other direction, InsertSpot tunes the radio to a spot, and the recorded commands show the order.
 * The hooks and slots are program-wide, so a TFanOutEnv must exist before they are filled, and its
 * destructor empties those of the fan-out.
 */
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/net/Utils_Socket.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Spot.h"
#include "Utils/tests/support/TestSupport.h"
#include "app/links/radio/RadioFanOut.h"
#include "RadioFanOutTestSupport.h"
#include "radio/FreqText.h"
#include "qso/call/ActiveCall.h"
#include "radio/drivers/RadioDriver.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

// Radio 1 on a real rigctld dummy, retuned by a second client.
TEST(RadioFanOutRigctld, FollowsTheWorkedCallWithTheRadio)
{
    TFanOutEnv env;
    QProcess process;
    uint16_t port = 0;
    // A failed ASSERT inside the helper only leaves the helper; this wrapper ends the test too, so
    // that it does not go on without a server or a port.
    ASSERT_NO_FATAL_FAILURE(StartFanOutRigctld(env, process, port));
    TTrxData& radio = env.Pair->TrxData(1);
    // Opened only now because the helper has just written the Hamlib settings with the port into
    // the data folder.
    radio.OpenRadio(catHamlib);
    ASSERT_EQ(radio.CATType, catHamlib);
    TFanOutKnob knob(port);
    // The knob's command changes the rig behind the program's back, and the radio learns of it by
    // polling. The wait therefore lasts until the radio itself reports the new frequency; the
    // checks would otherwise run against the old one.
    auto tuneTo = [&](uint64_t hz) {
        knob.Send("F " + QByteArray::number(qulonglong(hz)));
        return ProcessEventsUntil([&] { return radio.TrxFreqRx() == hz; }, 10000);
    };
    ASSERT_TRUE(tuneTo(14025000));

    QStringList localSpots, taken;
    int freqForm = 0, bandMap1 = 0, bandMap2 = 0;
    // Captured by reference in the store's answer below, so assigning it later moves the spot that
    // the next look-up returns.
    uint64_t storeOffset = 300;
    TRadioWindowSlots& w = RadioWindowSlots();
    w.QSOEntryOptions = [] { return std::optional<TCallFollowOptions>(TCallFollowOptions{true, true, true}); };
    w.FreqForm = [&] { ++freqForm; };
    w.BandMapCatProc[0] = [&] { ++bandMap1; };
    w.BandMapCatProc[1] = [&] { ++bandMap2; };
    // The tolerance in Hz, the same for every call. The steps below are measured against this 300.
    FanOutSpotStore().TuneValue = [](const QString&) { return uint64_t(300); };
    FanOutSpotStore().InsertToSpot = [&](const QString& call, const QString&, uint8_t source, const QString& info,
                                         const QString& spotter, uint64_t hz) {
        localSpots << QString("%1 %2 %3 %4 '%5'").arg(call).arg(hz).arg(source).arg(spotter, info);
    };
    // Places a spot at a fixed distance from whatever frequency is asked for. `taken` records each
    // look-up, including those whose spot is then refused.
    FanOutSpotStore().FindSpotsFromFreq = [&](uint64_t hz, uint64_t) {
        TSpot spot;
        spot.SetDXCall("UA9XYZ");
        spot.Freq = hz + storeOffset;
        taken << QString::number(spot.Freq);
        return spot;
    };
    // The call is tied to 14025000, and the distances in the next steps count from there, not from
    // the radio's previous frequency.
    ActiveCall()->SetQSOEntryCallData("DL1ABC", 14025000, false, false);

    // 301 Hz away: within tolerance + 1, the call stays and is not spotted.
    ASSERT_TRUE(tuneTo(14025301));
    EXPECT_EQ(ActiveCall()->GetQSOEntryCall(), "DL1ABC");
    EXPECT_TRUE(localSpots.isEmpty());
    // 302 Hz: spotted as a local spot and cleared; the store's spot 300 Hz
    // from the radio is not taken.
    ASSERT_TRUE(tuneTo(14025302));
    // The spot carries 14025000, where the call was entered, and not 14025302, where the radio is
    // now. The 5 is the source argument, and the empty quotes are the info text.
    EXPECT_EQ(localSpots, QStringList{"DL1ABC 14025000 5 Local spot ''"});
    EXPECT_EQ(ActiveCall()->GetQSOEntryCall(), "");
    // Shows that the store was asked and its spot at 14025602 refused, rather than never looked
    // up.
    EXPECT_FALSE(taken.isEmpty());
    // 299 Hz away it is taken into QSO entry.
    storeOffset = 299;
    // The call is empty by now, so the look-up can fill it: the store answers with 14026299, and
    // 299 is below the tolerance where 300 was not.
    ASSERT_TRUE(tuneTo(14026000));
    EXPECT_EQ(ActiveCall()->GetQSOEntryCall(), "UA9XYZ");
    EXPECT_GT(freqForm, 0);
    EXPECT_GT(bandMap1, 0);
    // Slot 0 belongs to radio 1 and slot 1 to radio 2, so a retune of radio 1 must leave the
    // second untouched.
    EXPECT_EQ(bandMap2, 0);

    // Transmitting: no call handling at all.
    FanOutSpotStore().FindSpotsFromFreq = nullptr;
    ActiveCall()->SetQSOEntryCallData("DL1ABC", 14026000, false, false);
    localSpots.clear();
    knob.Send("T 1");
    ASSERT_TRUE(ProcessEventsUntil([&] { return radio.TxOn(); }, 10000));
    // 4000 Hz from the call's frequency, far beyond the 301 that would clear it on receive.
    ASSERT_TRUE(tuneTo(14030000));
    EXPECT_EQ(ActiveCall()->GetQSOEntryCall(), "DL1ABC");
    EXPECT_TRUE(localSpots.isEmpty());
    knob.Send("T 0");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !radio.TxOn(); }, 10000));

    // Radio 2 active: radio 1 moves only its own band maps.
    env.Pair->SetActive(2);  // radio 2's windows are refreshed as it becomes active
    // Lets the refresh caused by the switch run before the counters are zeroed; otherwise it could
    // be counted as an effect of the next retune.
    QCoreApplication::processEvents();
    freqForm = bandMap1 = bandMap2 = 0;
    ASSERT_TRUE(tuneTo(14040000));
    EXPECT_EQ(ActiveCall()->GetQSOEntryCall(), "DL1ABC");
    EXPECT_TRUE(localSpots.isEmpty());
    EXPECT_EQ(freqForm, 0);
    EXPECT_GT(bandMap1, 0);
    EXPECT_EQ(bandMap2, 0);
    // The radio is closed while rigctld still runs, and the process is ended and waited for before
    // its QProcess object is destroyed.
    radio.CloseRadio();
    process.kill();
    process.waitForFinished(5000);
}

TEST(RadioFanOutInfo, DatagramIsEscapedUtf8OnTheWire)
{
    TFanOutEnv env;
    TFanOutDriver* driver = FanOutOpenRecording(*env.Pair);
    ASSERT_NE(driver, nullptr);
    QUdpSocket receiver;
    // Port 0 lets the system pick a free port, which is then entered as the destination of the
    // datagrams.
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    BroadcastDataSetup().Radio_Send_N1MM = true;
    BroadcastDataSetup().RadioAddress_Send_N1MM = "127.0.0.1";
    BroadcastDataSetup().RadioPort_Send_N1MM = receiver.localPort();
    RadioFanOutHooks().StationName = [] { return QString("shack"); };
    RadioFanOutHooks().ActiveRotorName = [] { return QString("Az"); };
    // MyData() is shared by the whole program and TFanOutEnv does not restore it, so a copy is put
    // back at the end.
    const TMyData saved = MyData();
    MyData().FCallsign = "DL1ABC";
    // Holds the characters that XML needs escaped and a Cyrillic letter, which has to arrive as
    // the two UTF-8 bytes D0 96.
    MyData().FAntenna = QString::fromUtf8("Yagi <6el> & \"Ж\"");
    MyData().BandProfileIndex = -1;
    // "RadioInfo" goes out only while a window owns the current call.
    struct TOwner : TActiveCallOwner {
        QWidget Window;
        TActiveCallOwnerKind OwnerKind() const override { return TActiveCallOwnerKind::QSOEntry; }
        QWidget* OwnerWindow() override { return &Window; }
        QString OwnerCall() const override { return {}; }
    } owner;
    RegisterActiveCallOwner(&owner);
    ActiveCall()->SetForm(&owner);

    // 14025305 / 10 is 1402530.5, and the tie goes to the even 1402530; rounding halves up would
    // send 1402531.
    env.Pair->TrxData(1).SetTrxFreqRx(14025305);  // 10 Hz steps: halves to even
    ASSERT_TRUE(WaitForCondition(5000, [&] { return receiver.hasPendingDatagrams(); }));
    // Sized from the waiting datagram, since a shorter buffer would cut it off and the rest would
    // be lost.
    QByteArray datagram(int(receiver.pendingDatagramSize()), 0);
    receiver.readDatagram(datagram.data(), datagram.size());
    const QByteArray fixture = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                               "<RadioInfo>\r\n"
                               "     <StationName>shack</StationName>\r\n"
                               "     <RadioNr>1</RadioNr>\r\n"
                               "     <Freq>1402530</Freq>\r\n"
                               "     <TXFreq>1402530</TXFreq>\r\n"
                               "     <Mode>CW</Mode>\r\n"
                               "     <OpCall>DL1ABC</OpCall>\r\n"
                               "     <Antenna>Yagi &lt;6el&gt; &amp; &quot;\xD0\x96&quot;</Antenna>\r\n"
                               "     <Rotors>Az</Rotors>\r\n"
                               "</RadioInfo>";
    // Compared byte for byte, so the order of the elements, the indentation, the CRLF line ends
    // and the missing one after the last tag are all fixed.
    EXPECT_EQ(datagram, fixture) << datagram.toStdString();
    // The tie 1402531.5 goes up to the even 1402532, and 1402531.6 reaches the same value by
    // ordinary rounding.
    EXPECT_EQ(HzToTensRoundEven(14025315), 1402532u);
    EXPECT_EQ(HzToTensRoundEven(14025316), 1402532u);

    // A failed send is reported once, without a wait, and the windows are
    // still told.
    QStringList reported;
    int freqForm = 0;
    RadioFanOutHooks().ReportSendError = [&](const QString& text) { reported << text; };
    RadioWindowSlots().FreqForm = [&] { ++freqForm; };
    // The "invalid" top-level domain is reserved and never resolves, so every send from here on
    // fails.
    BroadcastDataSetup().RadioAddress_Send_N1MM = "no-such-host.invalid";
    env.Pair->TrxData(1).SetTrxFreqRx(14026000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return env.Pair->TrxData(1).TrxFreqRx() == 14026000 && freqForm == 1; }));
    env.Pair->TrxData(1).SetTrxFreqRx(14027000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return freqForm == 2; }));
    // Two retunes mean two failed sends, but the second adds no further report.
    EXPECT_EQ(reported.size(), 1);
    // The owner is a local object registered by address. It is destroyed before `env` frees the
    // current call, so it has to be taken out first.
    UnregisterActiveCallOwner(&owner);
    MyData() = saved;
}

TEST(RadioFanOutInsertSpot, TunesInTheRadiosOrder)
{
    TFanOutEnv env;
    TFanOutDriver* driver = FanOutOpenRecording(*env.Pair);
    ASSERT_NE(driver, nullptr);
    TTrxData& radio = env.Pair->TrxData(1);
    radio.SetModeFrom(TModeFrom::mfRadio);
    QStringList waits;
    // Stands in for the real pause and writes into the same list as the driver's commands, so that
    // one comparison covers commands and pauses in sequence. Running the events lets the driver's
    // reports reach the radio meanwhile.
    RadioFanOutHooks().Wait = [&](uint32_t ms) {
        waits << QString::number(ms);
        driver->Sent << QString("wait %1").arg(ms);
        QCoreApplication::processEvents();
    };
    // A frequency command is followed by a wait of 10 in each order. The two orders with a pause
    // add 250 between the halves, so frequency first gives 10 and then 250 before the mode.
    const struct {
        TOnSpotClick Order;
        QStringList Expected;
    } cases[] = {
        {TOnSpotClick::scFreq, {"F 7010000", "wait 10"}},
        {TOnSpotClick::scModeFreq, {"M 32", "F 7010000", "wait 10"}},
        {TOnSpotClick::scFreqMode, {"F 7010000", "wait 10", "M 32"}},
        {TOnSpotClick::scModePauseFreq, {"M 32", "wait 250", "F 7010000", "wait 10"}},
        {TOnSpotClick::scFreqPauseMode, {"F 7010000", "wait 10", "wait 250", "M 32"}},
    };
    for (const auto& c : cases) {
        // Each case starts away from 7010000, because a radio already on the spot's frequency gets
        // no commands. Sent is cleared only after the move back, so that this move does not count.
        radio.SetTrxFreqRx(14000000);
        ASSERT_TRUE(ProcessEventsUntil([&] { return radio.TrxFreqRx() == 14000000; }));
        driver->Sent.clear();
        radio.OnSpotClick = c.Order;
        InsertSpot("OH2XX", "", 7010000, "USB", true);
        QStringList sent = driver->Sent;
        sent.removeAll("M 0");
        // The mode's bit is the back end's business; only the order counts.
        for (QString& s : sent)
            if (s.startsWith("M "))
                s = "M 32";
        EXPECT_EQ(sent, c.Expected) << int(c.Order);
        EXPECT_EQ(ActiveCall()->GetQSOEntryCall(), "OH2XX");
        // Both flags have to be down again after each insertion, so that no case leaves its state
        // to the next.
        EXPECT_FALSE(RadioFanOutState().SpotInsertBusy);
        EXPECT_FALSE(RadioFanOutState().BeforeInsertSpotChangeFreq);
    }

    // At the spot's frequency already: the call only.
    ASSERT_TRUE(ProcessEventsUntil([&] { return radio.TrxFreqRx() == 7010000; }));
    driver->Sent.clear();
    // "CW" differs from the "USB" of the cases above, yet no mode command goes out either.
    InsertSpot("OH3YY", "", 7010000, "CW", true);
    EXPECT_TRUE(driver->Sent.isEmpty()) << driver->Sent.join(",").toStdString();
    EXPECT_EQ(ActiveCall()->GetQSOEntryCall(), "OH3YY");

    // Re-entered from inside a wait, or while transmitting: nothing.
    RadioFanOutHooks().Wait = [&](uint32_t) { InsertSpot("K1AAA", "", 7020000, "", true); };
    radio.OnSpotClick = TOnSpotClick::scFreq;
    InsertSpot("OH4ZZ", "", 7015000, "", true);
    EXPECT_EQ(ActiveCall()->GetQSOEntryCall(), "OH4ZZ");
    RadioFanOutHooks().Wait = [](uint32_t) {};
    // Published as a report from the radio rather than sent as a command; InsertSpot has to go by
    // the reported state.
    driver->Publish([](TRadioSnapshot& s) { s.TxOn = pmTx; });  // the radio reports transmit
    ASSERT_TRUE(ProcessEventsUntil([&] { return radio.TxOn(); }));
    driver->Sent.clear();
    InsertSpot("K2BBB", "", 7030000, "", true);
    EXPECT_TRUE(driver->Sent.isEmpty());
    EXPECT_EQ(ActiveCall()->GetQSOEntryCall(), "OH4ZZ");
}

// A spot without a mode takes the band plan's: narrowed to the open contest's modes.
TEST(RadioFanOutBandPlan, SpotModeFollowsTheOpenContest)
{
    TFanOutEnv env;
    TZrConnection bands;
    QString error;
    CreateAccessDatabase(env.Dir.path() + "/bands.kvr2", error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(OpenADOConnection(bands, env.Dir.path() + "/bands.kvr2"));
    // The band plan and the modes are built from the program's data files into a temporary
    // database and then loaded into the tables that the mode look-up uses.
    ASSERT_TRUE(RebuildBandsTableFromBandPlan(QStringLiteral(KAVRO_SOURCE_DIR "/data"), bands));
    ASSERT_TRUE(RebuildModesTableFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/data"), bands));
    LoadBandModeTables(bands, nullptr, nullptr);
    TFanOutDriver* driver = FanOutOpenRecording(*env.Pair);
    ASSERT_NE(driver, nullptr);
    TTrxData& radio = env.Pair->TrxData(1);
    radio.SetModeFrom(TModeFrom::mfRadio);
    radio.OnSpotClick = TOnSpotClick::scModeFreq;
    RadioFanOutHooks().Wait = [](uint32_t) { QCoreApplication::processEvents(); };
    // Returns the mode commands that one spot without a mode causes under the given contest modes.
    // The radio is first put back on 7010000, so that each call really tunes. The wait is checked
    // with EXPECT because an ASSERT cannot be used in a function that returns a value.
    const auto modeCommands = [&](const QStringList& contestModes, uint64_t hz) {
        RadioHooks().ContestModes = [contestModes] { return contestModes; };
        radio.SetTrxFreqRx(7010000);
        EXPECT_TRUE(ProcessEventsUntil([&] { return radio.TrxFreqRx() == 7010000; }));
        driver->Sent.clear();
        InsertSpot("OH2XX", "", hz, "", true);
        QStringList modes = driver->Sent.filter(QRegularExpression("^M "));
        modes.removeAll("M 0");
        return modes;
    };
    // 14.2 MHz is SSB in the plan; a CW-only contest leaves the radio's mode alone.
    EXPECT_EQ(modeCommands({}, 14200000), QStringList{QString("M %1").arg(PM_SSB_U)});
    // The plan's SSB is not among the contest's modes, so nothing is left to set. With "SSB" added
    // to the list in the next line, the same spot sets it again.
    EXPECT_EQ(modeCommands({"CW"}, 14200000), QStringList{});
    EXPECT_EQ(modeCommands({"CW", "SSB"}, 14200000), QStringList{QString("M %1").arg(PM_SSB_U)});
    // Reset by hand, since TFanOutEnv clears only the driver hook of RadioHooks().
    RadioHooks().ContestModes = nullptr;
    // The tables emptied again for the tests after this one.
    bands.Execute("DELETE FROM Bands");
    // Deleting the rows changes only the database; the load that follows is what empties the
    // tables in memory.
    bands.Execute("DELETE FROM Modes");
    LoadBandModeTables(bands, nullptr, nullptr);
}
