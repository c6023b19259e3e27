// The road of a spot end to end: a scripted cluster, the real Norwick
// started through the link, a small real log, and the headless control
// object with its reader, as Kavro3 runs them.
#include "NorwickEndToEndFixture.h"
#include <QHostAddress>
#include <QUdpSocket>

// A call worked on 20 m CW is a dupe there: stored with the dupe bits, and
// with HideDupeGeneralSpots in no store at all. New spots go out in a
// datagram that equals the fixture, and to the TCI hook cleaned.
TEST_F(NorwickEndToEnd, WorkedCallDupeDatagramAndTci)
{
    Log.Qso("K1ABC", "K", "20M", "CW", WorkedDay(2025, 5, 1));
    RebuildFromLog();
    ASSERT_EQ(GetCallCountryStatus("K1ABC", "20M", "CW") & 0x1C000u, 0x1C000u);
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    BroadcastDataSetup().Spot_Send_N1MM = true;
    BroadcastDataSetup().SpotAddress_Send_N1MM = "127.0.0.1";
    BroadcastDataSetup().SpotPort_Send_N1MM = receiver.localPort();
    TThreadTexts& tci = Tci;
    NorwickHooks().TciShowsSpots = [](int radio, TTciSpotColours& colours) {
        colours.NewCountry = 0xFF0000;
        return radio == 1;
    };
    NorwickHooks().TciSendSpot = [&](int radio, const QString& a) { tci.Add(QString::number(radio) + " SPOT:" + a + ";"); };

    TScriptedCluster cluster;
    cluster.Answers = {{"N0CALL", "\r\nHello N0CALL\r\n" + EndToEndLine("14025.3", "K1ABC", "up <&\"> 5")}};
    Start(cluster, false);
    const TSpot dupe = StoredSpot("K1ABC");
    ASSERT_EQ(dupe.GetDXCall(), "K1ABC");
    EXPECT_EQ(dupe.CountryStatus & 0x1C00Eu, 0x1C000u);  // the three dupe bits, none of the new-call bits
    EXPECT_EQ(dupe.GetBandADIF(), "20M");
    EXPECT_EQ(dupe.GetMode(), "CW");

    // The datagram of the new spot, byte for byte.
    QByteArray datagram;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            if (!receiver.hasPendingDatagrams())
                return false;
            datagram.resize(int(receiver.pendingDatagramSize()));
            receiver.readDatagram(datagram.data(), datagram.size());
            return true;
        },
        5000));
    const QByteArray fixture = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<spot>\r\n     <app>Kavro</app>\r\n"
                               "     <StationName>%HOST%</StationName>\r\n     <dxcall>K1ABC</dxcall>\r\n"
                               "     <frequency>14025.30</frequency>\r\n     <spottercall>W3LPL</spottercall>\r\n"
                               "     <timestamp>%DATE% 12:34:00</timestamp>\r\n     <action>add</action>\r\n"
                               "     <mode>CW</mode>\r\n     <status>dupe</status>\r\n"
                               "     <statuslist>dupe</statuslist>\r\n"
                               "     <comment>up &lt;&amp;&quot;&gt; 5</comment>\r\n</spot>";
    QByteArray expected = fixture;
    expected.replace("%HOST%", SpotXmlText(GetLocalHostName()).toUtf8());
    expected.replace("%DATE%", DateToStrByMask("YYYY-MM-DD", dupe.DateTimeSpot).toUtf8());
    EXPECT_EQ(datagram, expected);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !tci.Get().isEmpty(); }, 5000));
    EXPECT_EQ(tci.Get(), QStringList{"1 SPOT:K1ABC,CW,14025300,12632256,up <&\"> 5;"});  // silver for a dupe

    // A comment with ";" and "," gives one command, its fields cleaned.
    cluster.Send(EndToEndLine("14035.0", "W1AW", "tx;trx:0,true"));
    ASSERT_EQ(StoredSpot("W1AW").GetDXCall(), "W1AW");
    ASSERT_TRUE(ProcessEventsUntil([&] { return tci.Get().size() >= 2; }, 5000));
    EXPECT_EQ(tci.Get().value(1).count(';'), 1);
    EXPECT_EQ(tci.Get().value(1), "1 SPOT:W1AW,CW,14035000,0,txtrx0true;")  // the country is worked: not needed
        << tci.Get().value(1).toStdString();

    // Hidden dupes: the dupe goes nowhere, the spot after it is stored.
    GlobalThreadSaveVariable()->SetHideDupeGeneralSpots(true);
    Form->ClearSpots();
    cluster.Send(EndToEndLine("14025.5", "K1ABC", "again") + EndToEndLine("14040.0", "W2AW", "CQ"));
    ASSERT_EQ(StoredSpot("W2AW").GetDXCall(), "W2AW");
    EXPECT_EQ(Calls(Form->SpotsData), QStringList{"W2AW"});
    EXPECT_FALSE(Calls(Form->AlarmSpotsData).contains("K1ABC"));
}

// A new country spotted on a connection marked Skimmer: the reply goes back
// to that cluster.
TEST_F(NorwickEndToEnd, SkimmerGetsTheStatusOfANewCountry)
{
    RebuildFromLog();
    TScriptedCluster cluster;
    cluster.Answers = {{"N0CALL", "\r\nHello N0CALL\r\n" + EndToEndLine("14025.3", "K1ABC", "CW 20 dB")}};
    Start(cluster, true);
    const TSpot spot = StoredSpot("K1ABC");
    ASSERT_EQ(spot.GetDXCall(), "K1ABC");
    EXPECT_TRUE(spot.Skimmer);
    EXPECT_EQ(spot.GetBandADIF(), "20M");
    EXPECT_EQ(spot.GetMode(), "CW");
    EXPECT_EQ(spot.GetCountry(), "K");
    EXPECT_EQ(spot.CountryStatus & 0x2000u, 0x2000u);
    ASSERT_TRUE(ProcessEventsUntil([&] { return cluster.ReceivedLines().contains("SKIMMER/STATUS K1ABC 14025.3 NEWCTY"); },
                                   10000))
        << cluster.ReceivedLines().join("|").toStdString();
}
