// Every road a QSO takes into the log of the running main window (the
// broadcast receiver's ADIF, the log network, the WSJT-X link) leaves its
// call a dupe and its country worked, as a QSO saved by hand does.
#include "MainFormTestStart.h"
#include "app/commands/LogNetwork.h"
#include "exchange/network/LogNetReceiver.h"
#include "app/links/program/BroadcastTargets.h"
#include "app/links/digital/ExtProgLink.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "digital/ExtProgData.h"
#include "digital/links/WSJTExtProg.h"
#include "digital/tests/WSJTTestSupport.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "exchange/network/LogNetReceiver.h"
#include "log/Statistic.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <memory>

namespace {
// The length in the CALL tag is taken from the call, so "DL1UDP" gives <CALL:6>DL1UDP. Band and
// mode are fixed at 20M and CW, which the dupe checks below rely on.
QByteArray adifRecord(const QByteArray& call)
{
    return "<CALL:" + QByteArray::number(call.size()) + ">" + call +
           "<QSO_DATE:8>20240305<TIME_ON:4>1200<BAND:3>20M<FREQ:6>14.025<MODE:2>CW<EOR>";
}

bool isDupe(const QString& call, const char* band, const char* mode)
{
    // The status is a set of bits, so the mask keeps the answer to the dupe bit alone.
    return (GetCallCountryStatus(call, QString::fromLatin1(band), QString::fromLatin1(mode)) & sbDupeQSO) != 0;
}
}  // namespace

TEST(StoredQSOStatistics, EveryRoadIntoTheLogMakesTheCallADupe)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ClearRecordedMessages();
    // Hooks left by an earlier test are dropped before the new form is built.
    MainFormHooks() = TMainFormHooks();
    const TStartOptions options = MainFormTestOptions(dir.path());
    // The ports are picked before the form exists, because the settings file it starts from must
    // already name them.
    const std::vector<uint16_t> ports = FreeLoopbackUdpPorts(3);
    const uint16_t broadcastPort = ports[0], netPort = ports[1], wsjtPort = ports[2];
    // The folder name is joined without a separator, so DataFolder has to end in a slash.
    QDir().mkpath(options.DataFolder + QStringLiteral("INI"));
    {
        TZrIniFile ini(options.DataFolder + QStringLiteral("INI/kavro.ini"));
        ini.WriteBool("BroadcastData", "Contact_Receive_ADIF", true);
        ini.WriteInteger("BroadcastData", "Receive_Port", broadcastPort);
        ini.WriteBool("Network", "GetMessages", true);
        ini.WriteInteger("Network", "GetPort", netPort);
        ini.WriteInteger("WSJT", "Port", wsjtPort);
        ini.WriteBool("WSJT", "UseFreq", true);  // the QSO takes the band of WSJT-X's dial
        ini.SaveAnyWay();
    }
    auto form = std::make_unique<TMainForm>(options);
    ASSERT_FALSE(form->Terminated());
    ASSERT_NE(BroadcastReceiver(), nullptr);
    // UDP does not resend: a datagram sent before the socket is bound would be lost, so each
    // receiver is waited for.
    ASSERT_TRUE(ProcessEventsUntil([] { return BroadcastReceiver()->BoundPort() != 0; }));
    // The receiver of the log network as the settings start it.
    LogNetwork().LoadLogNetwork(*form->MainIni, options.DataFolder, form->LogDataModule.get());
    ASSERT_NE(LogNetwork().Receiver(), nullptr);
    ASSERT_TRUE(ProcessEventsUntil([] { return LogNetwork().Receiver()->IsReceiving(); }));
    ExtProgSetButtonAndMenu(QStringLiteral("WSJT"));
    BeginUseExtProg();
    auto* wsjt = dynamic_cast<TWSJT_ExtProg*>(ActiveExtProg());
    ASSERT_NE(wsjt, nullptr);
    ASSERT_TRUE(ProcessEventsUntil([wsjt] { return wsjt->BoundPort() != 0; }));
    // Messages of the start-up are dropped here, so the loop at the end sees just those the three
    // roads cause.
    ClearRecordedMessages();

    // The baseline: no call is a dupe yet, so a dupe found later comes from the datagrams.
    for (const char* call : {"DL1UDP", "DL2NET", "K1WSJ"})
        EXPECT_FALSE(isDupe(QString::fromLatin1(call), "20M", "CW")) << call;
    TZrConnection& log = form->LogDataModule->LogConnection();
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    peer.writeDatagram(adifRecord("DL1UDP"), QHostAddress::LocalHost, broadcastPort);
    peer.writeDatagram(BuildLogNetDatagram(0, 3, adifRecord("DL2NET")), QHostAddress::LocalHost, netPort);
    TWsjtSideStatus status;
    // The status goes out before the logged QSO because UseFreq takes the band from the dial:
    // 14074000 lies in 20M.
    status.Dial = 14074000;
    peer.writeDatagram(WsjtSideStatus(status), QHostAddress::LocalHost, wsjtPort);
    TWsjtSideLogged logged;
    logged.Call = "K1WSJ";
    peer.writeDatagram(WsjtSideLogged(logged), QHostAddress::LocalHost, wsjtPort);
    // The log table itself is polled, since the three roads finish in no fixed order. If one is
    // lost, the failure prints the calls that did arrive.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return log.ExecuteScalar("SELECT count(*) FROM MyLog WHERE Call IN ('DL1UDP', 'DL2NET', 'K1WSJ')").toInt() == 3;
    })) << log.ExecuteScalar("SELECT group_concat(Call) FROM MyLog").toString().toStdString();

    // Typed next, each call is a dupe on its band and mode, and its country worked.
    EXPECT_TRUE(isDupe(QStringLiteral("DL1UDP"), "20M", "CW"));
    EXPECT_TRUE(isDupe(QStringLiteral("DL2NET"), "20M", "CW"));
    EXPECT_TRUE(isDupe(QStringLiteral("K1WSJ"), "20M", "FT8"));
    // DL9ZZZ and W9ZZZ were never logged. Their countries count as worked through DL1UDP and
    // DL2NET on CW, and through K1WSJ on FT8.
    EXPECT_EQ(GetCallCountryStatus(QStringLiteral("DL9ZZZ"), QStringLiteral("20M"), QStringLiteral("CW")) & sbNewCountry, 0u);
    EXPECT_EQ(GetCallCountryStatus(QStringLiteral("W9ZZZ"), QStringLiteral("20M"), QStringLiteral("FT8")) & sbNewCountry, 0u);
    for (const TRecordedMsg& m : RecordedMessages())
        ADD_FAILURE() << m.Caption.toStdString() << ": " << m.Text.toStdString();

    // The link and the log network end while the form still lives, as the network was handed the
    // form's LogDataModule pointer.
    FreeActiveExtProg();
    LogNetwork().FreeLogNetwork();
    form.reset();
    MainFormHooks() = TMainFormHooks();
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
}
