/*
 * Exercises the log network over real loopback UDP: the datagram bytes, the station list file,
 * sending and receiving. The sending tests write a station list into a temporary data folder, load
 * it into a TLogNetwork and read what arrives at sockets of their own. Sending does not finish
 * within the call, so the tests wait for arrivals, and wait for the senders before they claim that
 * something was not sent. The last test works on the process-wide LogNetwork() and LogHooks() and
 * has to put them back.
 */
#include "app/commands/LogNetwork.h"
#include "log/LogHooks.h"
#include "exchange/network/LogNetReceiver.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace {
// A station of the list: a loopback socket on a free port.
struct TLogNetStation {
    QUdpSocket socket;
    QList<QByteArray> got;
    // Binding to port 0 lets the system choose, so a station list must take the number from
    // Port(). The check is an EXPECT because a fatal assertion cannot be used in a constructor.
    TLogNetStation() { EXPECT_TRUE(socket.bind(QHostAddress::LocalHost, 0)); }
    uint16_t Port() const { return socket.localPort(); }
    // Waits for `count` datagrams in all.
    bool WaitFor(int count)
    {
        // The count is a running total that includes what got already holds, so a test asks for 1,
        // then 2, then 3. All pending datagrams are drained at once, so got may end up longer than
        // asked.
        return ProcessEventsUntil([&] {
            while (socket.hasPendingDatagrams())
                got << socket.receiveDatagram().data();
            return got.size() >= count;
        });
    }
    // Everything sent before this call has arrived once a marker sent now
    // arrives (loopback keeps the order); the marker is not kept.
    void Settle()
    {
        QUdpSocket out;
        out.writeDatagram(QByteArray("MARKER"), QHostAddress::LocalHost, Port());
        // Waits for one entry more than got holds now. An unexpected datagram drained together
        // with the marker stays in got, where the caller's size check finds it.
        ASSERT_TRUE(WaitFor(int(got.size()) + 1));
        ASSERT_EQ(got.takeLast(), QByteArray("MARKER"));
    }
};

// A data folder with DATA/ and a main settings file.
struct TLogNetFolder {
    QTemporaryDir dir;
    // Declared after dir, so the settings object is destroyed while its folder still exists.
    std::unique_ptr<TZrIniFile> ini;
    TLogNetFolder()
    {
        QDir(dir.path()).mkpath(QStringLiteral("DATA"));
        ini = std::make_unique<TZrIniFile>(dir.filePath(QStringLiteral("kavro.ini")));
    }
    QString Folder() const { return dir.path() + QLatin1Char('/'); }
    // The fatal assertion leaves only this method; the calling test runs on after a failed write.
    void Stations(const QByteArray& lines) { ASSERT_TRUE(WriteTestFile(NetClientsFileName(Folder()), lines)); }
};

QByteArray LogNetHex(const char* h) { return QByteArray::fromHex(h); }
}  // namespace

TEST(LogNetworkDatagram, GoldenBytes)
{
    // Type 2: the tag, the common-base flag and the type; no text field.
    const QByteArray refresh = BuildLogNetDatagram(1, 2, QByteArray());
    EXPECT_EQ(refresh.size(), 17);
    // The adjacent literals join into one hex string: a 4-byte length, the 5 tag bytes, then flag
    // and type of 4 bytes each, 4 + 5 + 4 + 4 = 17. An empty record adds nothing, not even a zero
    // length.
    EXPECT_EQ(refresh, LogNetHex("00000005" "4B6176726F" "00000001" "00000002"));
    EXPECT_EQ(BuildLogNetDatagram(0, 3, "<EOR>"),
              LogNetHex("00000005" "4B6176726F" "00000000" "00000003" "00000005" "3C454F523E"));
    // What is built is what the receiver reads.
    const TLogNetMessage m = ReadLogNetMessage(BuildLogNetDatagram(1, 3, "<CALL:4>UA3A<EOR>"));
    EXPECT_EQ(m.Result, TLogNetReadResult::lnrOk);
    EXPECT_EQ(m.CommonBase, 1);
    EXPECT_EQ(m.MessageType, 3);
    EXPECT_EQ(m.Record, QByteArray("<CALL:4>UA3A<EOR>"));
}

TEST(LogNetworkClients, FileLinesAndTheirFaults)
{
    // A line counts only with exactly three fields, a numeric port and a readable flag; a bad line
    // is dropped and the next one still read. Of these eight lines four survive, whether they end
    // in CRLF, in LF or with the text.
    const TLogNetworkClients clients = ParseNetClients(QStringLiteral(
        "192.168.1.20;3700;True\r\n"
        "station-b;3701;False\r\n"
        "10.0.0.5;3702\r\n"            // two fields: skipped
        "10.0.0.6;x;True\r\n"          // port not a number
        "10.0.0.7;3703;maybe\r\n"      // flag not a Boolean
        "10.0.0.8;3704;True;extra\r\n" // four fields
        ";3705;1\n"                    // empty address: broadcast
        "10.0.0.9;3706;0"));
    const TLogNetworkClients expected = {
        {QStringLiteral("192.168.1.20"), 3700, true},
        {QStringLiteral("station-b"), 3701, false},
        {QString(), 3705, true},
        {QStringLiteral("10.0.0.9"), 3706, false},
    };
    EXPECT_EQ(clients, expected);
    // Writing normalises what was read: the flags 1 and 0 become True and False, and each line
    // gets CRLF.
    EXPECT_EQ(FormatNetClients(expected),
              QStringLiteral("192.168.1.20;3700;True\r\nstation-b;3701;False\r\n;3705;True\r\n10.0.0.9;3706;False\r\n"));
}

TEST(LogNetworkClients, WrittenWholeAndDeletedWhenEmpty)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("NetClients.txt"));
    EXPECT_TRUE(ReadNetClientsFile(file).empty());  // no file: no stations
    const TLogNetworkClients two = {{QStringLiteral("127.0.0.1"), 3701, false}, {QStringLiteral("h"), 3702, true}};
    WriteNetClientsFile(file, two);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("127.0.0.1;3701;False\r\nh;3702;True\r\n"));
    f.close();
    EXPECT_EQ(ReadNetClientsFile(file), two);
    // An empty list deletes the file. Since a missing file reads as an empty list, write followed
    // by read gives the same list here too.
    WriteNetClientsFile(file, {});
    EXPECT_FALSE(QFile::exists(file));
    WriteNetClientsFile(file, {});  // nothing to delete is no fault
    EXPECT_THROW(WriteNetClientsFile(dir.filePath(QStringLiteral("no/such/NetClients.txt")), two), EZrException);
}

TEST(LogNetworkSend, RefreshToCommonBaseOnlyNewQSOToAll)
{
    TLogNetFolder folder;
    TLogNetStation common, own;
    // The third field is the common-base flag. True makes a station receive refreshes (type 2) as
    // well as new QSOs (type 3), False new QSOs only.
    folder.Stations("127.0.0.1;" + QByteArray::number(common.Port()) + ";True\r\n127.0.0.1;" +
                    QByteArray::number(own.Port()) + ";False\r\n");
    TLogNetwork net;
    net.LoadLogNetwork(*folder.ini, folder.Folder(), nullptr);
    ASSERT_EQ(net.Clients().size(), 2u);
    EXPECT_EQ(net.Receiver(), nullptr);  // GetMessages is off by default

    net.SendLogNetworkMessage(2, QByteArray());
    // The refresh has to be out before the next message is sent, because got[0] and got[1] are
    // compared by position below.
    ASSERT_TRUE(net.WaitForSenders(5000));
    ASSERT_TRUE(common.WaitFor(1));
    net.SendLogNetworkMessage(3, "<CALL:4>UA3A<EOR>");
    ASSERT_TRUE(common.WaitFor(2));
    ASSERT_TRUE(own.WaitFor(1));
    ASSERT_TRUE(net.WaitForSenders(5000));
    // Proves an absence: once the marker is in, a refresh sent to this station would be in got
    // too, and the size would be 2.
    own.Settle();
    EXPECT_EQ(own.got.size(), 1) << "the refresh went to the station with its own database";
    EXPECT_EQ(common.got[0], BuildLogNetDatagram(1, 2, QByteArray()));
    EXPECT_EQ(common.got[1], BuildLogNetDatagram(1, 3, "<CALL:4>UA3A<EOR>"));
    // The flag in the datagram is that of the receiving station, so one QSO goes out as two
    // different byte strings, with 1 for the first station and 0 for this one.
    EXPECT_EQ(own.got[0], BuildLogNetDatagram(0, 3, "<CALL:4>UA3A<EOR>"));

    net.FreeLogNetwork();
    EXPECT_TRUE(net.Clients().empty());
    net.SendLogNetworkMessage(3, "<EOR>");  // no list: nothing is sent
    ASSERT_TRUE(net.WaitForSenders(5000));
    common.Settle();
    EXPECT_EQ(common.got.size(), 2);
}

TEST(LogNetworkSend, UnreachableStationIsReportedOnceAndTheNextServed)
{
    TLogNetFolder folder;
    TLogNetStation second;
    // Names under .invalid are reserved and never resolve, so the first station fails without
    // depending on the network around the test.
    folder.Stations("no-such-station.invalid;3701;True\r\n127.0.0.1;" + QByteArray::number(second.Port()) +
                    ";True\r\n");
    TLogNetwork net;
    QStringList reports;
    QMutex lock;
    net.OnSendError = [&](const QString& text) {
        QMutexLocker l(&lock);
        reports << text;
    };
    net.LoadLogNetwork(*folder.ini, folder.Folder(), nullptr);
    net.SendLogNetworkMessage(2, QByteArray());
    ASSERT_TRUE(second.WaitFor(1));
    net.SendLogNetworkMessage(2, QByteArray());
    ASSERT_TRUE(second.WaitFor(2));
    // The senders must be done before the test ends, since the callback writes to reports and
    // lock, which are destroyed before net. The timeout is longer here because a failing name
    // lookup can take its time.
    ASSERT_TRUE(net.WaitForSenders(10000));
    QMutexLocker l(&lock);
    ASSERT_EQ(reports.size(), 1);  // once, while it keeps failing
    EXPECT_TRUE(reports[0].contains(QStringLiteral("no-such-station.invalid:3701"))) << reports[0].toStdString();
}

TEST(LogNetworkReceive, ListenerOnThisComputerHearsOnlyTheListAndAllowedHosts)
{
    TLogNetFolder folder;
    const TLogNetListenSettings defaults = ReadLogNetListenSettings(*folder.ini);
    EXPECT_FALSE(defaults.GetMessages);
    EXPECT_EQ(defaults.GetPort, 3700);
    EXPECT_EQ(defaults.Interface, 1);  // this computer only

    folder.ini->WriteBool(QStringLiteral("Network"), QStringLiteral("GetMessages"), true);
    // The settings have to be in place before LoadLogNetwork reads them. With port 0 the real
    // number is known only from BoundPort(), once the receiver is running.
    folder.ini->WriteInteger(QStringLiteral("Network"), QStringLiteral("GetPort"), 0);  // a free port
    folder.ini->WriteString(QStringLiteral("Network"), QStringLiteral("AllowedHosts"),
                            QStringLiteral("10.9.0.0/16,192.168.5.7"));
    // The sender's own station list: this computer (whose receiver is the
    // station) and a station on the network.
    TLogNetwork net;
    folder.Stations("192.168.1.20;3701;False\r\n");
    net.LoadLogNetwork(*folder.ini, folder.Folder(), nullptr);
    ASSERT_NE(net.Receiver(), nullptr);
    TLogNetReceiver& r = *net.Receiver();
    ASSERT_TRUE(ProcessEventsUntil([&] { return r.IsReceiving(); }));
    struct TCase {
        const char* address;
        bool heard;
    };
    const TCase cases[] = {{"127.0.0.1", true},   {"192.168.1.20", true}, {"10.9.44.1", true},
                           {"192.168.5.7", true}, {"192.168.1.21", false}, {"10.8.0.1", false}};
    for (const TCase& c : cases)
        EXPECT_EQ(r.AcceptsSender(QHostAddress(QString::fromLatin1(c.address))), c.heard) << c.address;

    // A new QSO from this computer reaches the real receiver.
    QList<QByteArray> stored;
    int refreshes = 0;
    r.StoreRecord = [&](const QByteArray& record) { stored << record; };
    r.RefreshGridForm = [&] { ++refreshes; };
    TLogNetwork sender;
    TLogNetFolder senderFolder;
    senderFolder.Stations("127.0.0.1;" + QByteArray::number(r.BoundPort()) + ";False\r\n");
    sender.LoadLogNetwork(*senderFolder.ini, senderFolder.Folder(), nullptr);
    sender.SendLogNetworkMessage(3, "<CALL:4>UA3A<EOR>");
    // The wait ends on the refresh alone, and stored is compared right after it, so the record has
    // to be stored before the grid is refreshed.
    ASSERT_TRUE(ProcessEventsUntil([&] { return refreshes == 1; }));
    EXPECT_EQ(stored, QList<QByteArray>{QByteArray("<CALL:4>UA3A<EOR>")});
}

TEST(LogNetworkLink, LogModuleTypesBecomeRefreshOrNewQSO)
{
    TLogNetFolder folder;
    TLogNetStation station;
    folder.Stations("127.0.0.1;" + QByteArray::number(station.Port()) + ";True\r\n");
    InstallLogNetworkLink();
    LogNetwork().LoadLogNetwork(*folder.ini, folder.Folder(), nullptr);
    ASSERT_TRUE(LogHooks().SendLogNetworkMessage);
    // The log module's types 2 and 1 both go out as a refresh of type 2 without a record; only
    // type 3 carries the QSO.
    LogHooks().SendLogNetworkMessage(2, QString());  // a changed QSO (data set state "edit")
    ASSERT_TRUE(station.WaitFor(1));
    LogHooks().SendLogNetworkMessage(1, QString());  // a deletion (state "browse")
    ASSERT_TRUE(station.WaitFor(2));
    LogHooks().SendLogNetworkMessage(3, QStringLiteral("<NAME:4>Иван<EOR>"));
    ASSERT_TRUE(station.WaitFor(3));
    EXPECT_EQ(station.got[0], BuildLogNetDatagram(1, 2, QByteArray()));
    EXPECT_EQ(station.got[1], BuildLogNetDatagram(1, 2, QByteArray()));
    // The four Cyrillic letters become one byte each, which agrees with the length in NAME:4; in
    // UTF-8 they would take eight.
    EXPECT_EQ(station.got[2], BuildLogNetDatagram(1, 3, QByteArray("<NAME:4>\xC8\xE2\xE0\xED<EOR>")));  // ANSI bytes
    // Both objects outlive this test, so the list and the hook are cleared for the tests that
    // follow.
    LogNetwork().FreeLogNetwork();
    LogHooks().SendLogNetworkMessage = nullptr;
}
