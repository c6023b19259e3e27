// QSOs other programs hand to the running Kavro3 (the contest-logger
// broadcast, the WSJT-X link) as they reach the log file, and the
// receiver under a flood of junk.
#include "Kavro3ProcessSupport.h"
#include "digital/tests/WSJTTestSupport.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QTemporaryDir>
#include <QVariant>

namespace {

// Whether a socket of this network namespace is bound to the UDP port.
bool udpPortBound(uint16_t port)
{
    const QByteArray suffix = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QString& table : {QStringLiteral("/proc/net/udp"), QStringLiteral("/proc/net/udp6")}) {
        QFile f(table);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.simplified().split(' ').value(1).endsWith(suffix))
                return true;
    }
    return false;
}

// A fresh data folder whose settings switch on what a test needs, and
// Kavro3 started on it with the debug log (its "Step State2" says the
// start-up has ended).
struct TStorageRun {
    QTemporaryDir Dir;
    QString Data;
    const std::vector<uint16_t> Ports = FreeLoopbackUdpPorts(2);
    const uint16_t BroadcastPort = Ports[0], WsjtPort = Ports[1];
    std::unique_ptr<TKavro3Run> Run;

    TStorageRun() : Data(Dir.path() + QStringLiteral("/data")) {}

    void Start(const std::function<void(TZrIniFile& mainIni, TZrIniFile& viewIni)>& fill)
    {
        QDir().mkpath(Data + QStringLiteral("/INI"));
        {
            TZrIniFile mainIni(Data + QStringLiteral("/INI/kavro.ini"));
            TZrIniFile viewIni(Data + QStringLiteral("/INI/kavro_view.ini"));
            mainIni.WriteInteger("BroadcastData", "Receive_Port", BroadcastPort);
            mainIni.WriteInteger("WSJT", "Port", WsjtPort);
            fill(mainIni, viewIni);
            mainIni.SaveAnyWay();
            viewIni.SaveAnyWay();
        }
        Run = std::make_unique<TKavro3Run>(QStringList{QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log"),
                                                       QStringLiteral("-D=") + Data, QStringLiteral("-Debug=1")});
        ASSERT_TRUE(Run->Process.waitForStarted(10000));
        ASSERT_TRUE(waitFor(Run->Process, [this] { return debugLogHas(Data, "Step State2"); }, 60000)) << "no start-up";
    }
    // The broadcast receiver with one receive key, and the WSJT-X link
    // started with the view (as the Windows of a station that uses it);
    // `Wsjtx` is the WSJT-X side's socket.
    QUdpSocket Wsjtx;
    void StartWithWsjt(const char* receiveKey)
    {
        ASSERT_TRUE(Wsjtx.bind(QHostAddress::LocalHost, 0));
        Start([receiveKey](TZrIniFile& mainIni, TZrIniFile& viewIni) {
            mainIni.WriteBool("BroadcastData", receiveKey, true);
            viewIni.WriteBool("UseExtProg", "UseWSJTMenu_Checked", true);
            viewIni.WriteBool("WSJT", "AutoStart", true);
        });
    }
    QString LogFile() const { return Data + QStringLiteral("/Log/Main.kvr2"); }
    // One column of the QSO with this call; invalid while there is none.
    QVariant Stored(const QString& call, const QString& column) const
    {
        TZrConnection c;
        c.Open(LogFile());
        return c.ExecuteScalar(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Log WHERE Call = :c"),
                               {{QStringLiteral("c"), call}});
    }
    bool WaitStored(const QString& call, int timeoutMs = 20000)
    {
        return waitFor(Run->Process, [&] { return Stored(call, QStringLiteral("count(*)")).toInt() > 0; }, timeoutMs);
    }
    // Sent once the program's receiver is bound to the port: its thread
    // binds after the start-up, and a datagram before that is lost.
    void SendTo(uint16_t port, const QByteArray& datagram, QUdpSocket* from = nullptr) const
    {
        ASSERT_TRUE(waitFor(Run->Process, [port] { return udpPortBound(port); }, 60000)) << "nothing bound port " << port;
        QUdpSocket own;
        QUdpSocket& s = from ? *from : own;
        ASSERT_EQ(s.writeDatagram(datagram, QHostAddress::LocalHost, port), datagram.size());
    }
};

QByteArray contactInfo(const QString& call, const QString& comment = QString())
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><contactinfo><timestamp>2024-03-05 12:34:00</timestamp>"
                           "<call>") +
            call +
            QStringLiteral("</call><txfreq>1402500</txfreq><rxfreq>1402500</rxfreq><mode>CW</mode><snt>599</snt><rcv>579</rcv>"
                           "<name>Hans</name><comment>") +
            comment + QStringLiteral("</comment></contactinfo>"))
        .toUtf8();
}

}  // namespace

// A contest logger's contact is stored while no QSO Entry window is open,
// which a fresh station never has at its first start.
TEST(Kavro3Storage, BroadcastContactIsStoredWithoutTheQSOEntryWindow)
{
    TStorageRun r;
    ASSERT_TRUE(r.Dir.isValid());
    ASSERT_NO_FATAL_FAILURE(
        r.Start([](TZrIniFile& mainIni, TZrIniFile&) { mainIni.WriteBool("BroadcastData", "Contact_Receive_N1MM", true); }));
    r.SendTo(r.BroadcastPort, contactInfo(QStringLiteral("DL1ABC")));
    ASSERT_TRUE(r.WaitStored(QStringLiteral("DL1ABC"))) << "the contact never reached the log";
    EXPECT_EQ(r.Stored(QStringLiteral("DL1ABC"), QStringLiteral("Name")).toString(), QStringLiteral("Hans"));
    EXPECT_EQ(r.Stored(QStringLiteral("DL1ABC"), QStringLiteral("BandADIF")).toString(), QStringLiteral("20M"));
    EXPECT_EQ(r.Run->Terminate(), 0);
}

// A 10 kB comment through the WSJT-X link and through the broadcast is
// stored cut to the Info field, as the ADIF import stores it; the QSO is
// never dropped.
TEST(Kavro3Storage, LongTextsAreCutToTheirFieldsByEveryWriter)
{
    TStorageRun r;
    ASSERT_TRUE(r.Dir.isValid());
    ASSERT_NO_FATAL_FAILURE(r.StartWithWsjt("Contact_Receive_N1MM"));
    const QByteArray comment(10240, 'c');
    QUdpSocket& wsjtx = r.Wsjtx;
    TWsjtSideStatus status;
    r.SendTo(r.WsjtPort, WsjtSideStatus(status), &wsjtx);
    TWsjtSideLogged logged;
    logged.Call = "K1ABC";
    logged.Comments = comment;
    r.SendTo(r.WsjtPort, WsjtSideLogged(logged), &wsjtx);
    r.SendTo(r.BroadcastPort, contactInfo(QStringLiteral("DL2XYZ"), QString::fromLatin1(comment)));
    ASSERT_TRUE(r.WaitStored(QStringLiteral("K1ABC"))) << "the WSJT-X QSO was lost";
    ASSERT_TRUE(r.WaitStored(QStringLiteral("DL2XYZ"))) << "the broadcast QSO was lost";
    TZrConnection c;
    c.Open(r.LogFile());
    const int infoSize = c.ExecuteScalar(QStringLiteral("SELECT length(Info) FROM Log WHERE Call = 'K1ABC'")).toInt();
    EXPECT_GT(infoSize, 0);
    EXPECT_LT(infoSize, comment.size());
    EXPECT_EQ(r.Stored(QStringLiteral("K1ABC"), QStringLiteral("Info")).toString(), QString(infoSize, u'c'));
    EXPECT_EQ(r.Stored(QStringLiteral("DL2XYZ"), QStringLiteral("Info")).toString(), QString(infoSize, u'c'));
    EXPECT_EQ(r.Stored(QStringLiteral("K1ABC"), QStringLiteral("BandADIF")).toString(), QStringLiteral("20M"));
    EXPECT_EQ(r.Run->Terminate(), 0);
}

// 12,000 datagrams of 64 kB of malformed ADIF tags at the broadcast port:
// the program's memory stays bounded and it keeps answering; WSJT-X's next
// heartbeat is answered within a second, and the broadcast port still
// stores the next good record.
TEST(Kavro3Storage, JunkFloodKeepsMemoryBoundedAndTheLinksAnswering)
{
    TStorageRun r;
    ASSERT_TRUE(r.Dir.isValid());
    ASSERT_NO_FATAL_FAILURE(r.StartWithWsjt("Contact_Receive_ADIF"));
    QUdpSocket& wsjtx = r.Wsjtx;
    auto heartbeatAnswered = [&](int timeoutMs) {
        while (wsjtx.hasPendingDatagrams())
            wsjtx.receiveDatagram();
        r.SendTo(r.WsjtPort, WsjtSideHeartbeat("WSJT-X"), &wsjtx);
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired())
            if (wsjtx.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                while (wsjtx.hasPendingDatagrams())
                    if (WSJTMessageType(wsjtx.receiveDatagram().data()) == wsjtHeartbeat)
                        return true;
        return false;
    };
    // The link learns its peer from a Status, then answers heartbeats.
    r.SendTo(r.WsjtPort, WsjtSideStatus(TWsjtSideStatus()), &wsjtx);
    ASSERT_TRUE(heartbeatAnswered(20000));
    const int64_t before = r.Run->ResidentKb();
    ASSERT_GT(before, 0);

    QByteArray junk;
    while (junk.size() < 65000)
        junk += "<A:x>";  // a length that is no number: every tag is malformed
    QUdpSocket flood;
    int64_t peak = before;
    for (int i = 0; i < 12000; ++i) {
        flood.writeDatagram(junk, QHostAddress::LocalHost, r.BroadcastPort);
        if (i % 500 == 0)
            peak = std::max(peak, r.Run->ResidentKb());
    }
    peak = std::max(peak, r.Run->ResidentKb());
    EXPECT_TRUE(heartbeatAnswered(1000)) << "the heartbeat after the flood waited over a second";

    const QByteArray record = "<CALL:6>OK1GUD<QSO_DATE:8>20240305<TIME_ON:4>1200<BAND:3>20M<MODE:2>CW<EOR>";
    r.SendTo(r.BroadcastPort, record);
    EXPECT_TRUE(r.WaitStored(QStringLiteral("OK1GUD"), 120000)) << "the good record after the flood was never stored";
    peak = std::max(peak, r.Run->ResidentKb());
    if (ResidentMemoryMeasurable) {
        EXPECT_LT(peak - before, 120 * 1024) << "resident memory grew from " << before / 1024 << " to " << peak / 1024 << " MiB";
    }
    EXPECT_TRUE(heartbeatAnswered(1000));
    EXPECT_EQ(r.Run->Terminate(), 0);
}
