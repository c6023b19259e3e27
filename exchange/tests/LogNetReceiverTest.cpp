/*
 * Checks the network log protocol from raw bytes up to the receiver's hooks. The datagram parser
 * and the list of recent datagrams are tested by plain calls, while most receiver tests send real
 * loopback datagrams through TNetFixture, whose hooks record what would be stored and count
 * refreshes. Delivery is asynchronous, so such a test sends its datagrams, then calls Settle,
 * which sends a numbered marker QSO and waits until it has been handled, and then compares the
 * counters. A marker travels like a normal QSO and causes a refresh too, which the expected counts
 * include.
 */
#include "exchange/network/LogNetReceiver.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/net/Utils_Socket.h"
#include "Utils/tests/support/TestSupport.h"
#include <QHostAddress>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {
// Datagrams written out by hand: a byte array is a 32-bit big-endian
// length and its bytes, an integer 32-bit big-endian.
const char* const kTag = "000000054b6176726f";  // "Kavro"
const QByteArray kRecordA = "<CALL:4>UA3A<QSO_DATE:8>20240105<TIME_ON:4>1200<EOR>";
const QByteArray kRecordB = "<CALL:4>DL1B<QSO_DATE:8>20240105<TIME_ON:4>1201<EOR>";

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }
// Writes the length by hand, high byte first, because the cast to char keeps just the low eight
// bits of each shift. kRecordA has 52 bytes, so 00 00 00 34 goes in front of it.
QByteArray withRecord(const char* head, const QByteArray& record)
{
    QByteArray d = hex(head);
    const uint32_t n = uint32_t(record.size());
    d += char(n >> 24);
    d += char(n >> 16);
    d += char(n >> 8);
    d += char(n);
    return d + record;
}
// Tag, common-base flag, type 3 and the record.
QByteArray newQSO(int commonBase, const QByteArray& record)
{
    return withRecord(commonBase ? "000000054b6176726f" "00000001" "00000003" : "000000054b6176726f" "00000000" "00000003",
                      record);
}
// A refresh ends after its type: 4 + 5 bytes of tag, 4 of flag and 4 of type make 17 bytes, with
// no record length behind them.
QByteArray refresh(int commonBase)
{
    return hex(commonBase ? "000000054b6176726f" "00000001" "00000002" : "000000054b6176726f" "00000000" "00000002");
}

// A receiver on a free loopback port with recording hooks.
struct TNetFixture {
    QList<QByteArray> stored;  // markers left out
    int refreshes = 0;         // as of the last marker
    int markers = 0;
    // The running count. Tests compare refreshes instead, the copy taken when a marker arrives.
    int liveRefreshes = 0;
    TLogNetReceiver receiver{0, liLocalhost, {QStringLiteral("192.168.1.20")}};

    // The hooks capture this, so a fixture must stay where it was built and not be copied.
    TNetFixture()
    {
        // The copy is taken while the marker is being stored, before the refresh that the marker
        // itself causes. That refresh therefore shows up in the next copy, not in this one.
        receiver.StoreRecord = [this](const QByteArray& r) {
            if (r.startsWith("<MARKER:")) {
                refreshes = liveRefreshes;
                ++markers;
            } else {
                stored << r;
            }
        };
        receiver.RefreshGridForm = [this] { ++liveRefreshes; };
    }
    // The hooks are already set when the receiver starts. The wait matters because Send takes its
    // port from BoundPort, which the system chooses for port 0.
    bool Start()
    {
        receiver.Start();
        return ProcessEventsUntil([&] { return receiver.IsReceiving(); });
    }
    void Send(const QByteArray& d) { SendUDPString(QStringLiteral("127.0.0.1"), receiver.BoundPort(), d); }
    // Datagrams arrive in order on loopback: once a marker QSO sent behind
    // them has been handled, everything before it has been too.
    bool Settle()
    {
        // The number makes each marker a different datagram (01, 02 and so on); identical markers
        // would be dropped as repeats and the wait would time out. Two digits match the tag's
        // length of 2 up to 99 markers.
        const int target = markers + 1;
        Send(newQSO(0, QByteArray("<MARKER:2>") + QByteArray::number(target).rightJustified(2, '0') + "<EOR>"));
        return ProcessEventsUntil([&] { return markers >= target; });
    }
};}

TEST(LogNetMessage, ReadsHandWrittenDatagrams)
{
    // For lnrForeign just the result is compared. For lnrTruncated the fields hold what was read
    // before the data ran out: type 0 if the type itself is cut, type 3 if the record is.
    struct TCase {
        const char* name;
        QByteArray datagram;
        TLogNetReadResult result;
        int32_t commonBase;
        int32_t type;
        QByteArray record;
    };
    using R = TLogNetReadResult;
    // The length cases differ in how far they overshoot. A tag length of 0x10 claims 16 bytes
    // where 5 follow, a record length of 0x20 claims 32 where 12 follow, and the chopped record
    // claims 52 where 51 follow. The last two lengths are the values around the sign bit, where
    // signed arithmetic or an added offset could overflow. A length of ffffffff means null, which
    // is fine for a record but foreign for a tag.
    const TCase cases[] = {
        {"refresh, common base", refresh(1), R::lnrOk, 1, 2, {}},
        {"refresh, own base", refresh(0), R::lnrOk, 0, 2, {}},
        {"new QSO", newQSO(0, kRecordA), R::lnrOk, 0, 3, kRecordA},
        {"new QSO, null record", hex("000000054b6176726f" "00000000" "00000003" "ffffffff"), R::lnrOk, 0, 3, {}},
        {"new QSO, bytes behind it", newQSO(0, "<EOR>") + "xyz", R::lnrOk, 0, 3, "<EOR>"},
        {"other type", hex("000000054b6176726f" "00000000" "00000007"), R::lnrOk, 0, 7, {}},
        {"refresh carries no record", refresh(0) + hex("00000002") + "ab", R::lnrOk, 0, 2, {}},
        {"empty", {}, R::lnrForeign, 0, 0, {}},
        {"other tag", hex("000000054b6176726d" "00000000" "00000002"), R::lnrForeign, 0, 0, {}},
        {"tag in lower case", hex("000000056b6176726f" "00000000" "00000002"), R::lnrForeign, 0, 0, {}},
        {"longer tag", hex("000000064b6176726f33" "00000000" "00000002"), R::lnrForeign, 0, 0, {}},
        {"null tag", hex("ffffffff" "00000000" "00000002"), R::lnrForeign, 0, 0, {}},
        {"tag length past the end", hex("000000104b6176726f"), R::lnrForeign, 0, 0, {}},
        {"half a length", hex("0000"), R::lnrForeign, 0, 0, {}},
        {"no type", hex("000000054b6176726f" "00000000"), R::lnrTruncated, 0, 0, {}},
        {"half a type", hex("000000054b6176726f" "00000000" "0000"), R::lnrTruncated, 0, 0, {}},
        {"no record", hex("000000054b6176726f" "00000000" "00000003"), R::lnrTruncated, 0, 3, {}},
        {"record length past the end", hex("000000054b6176726f" "00000000" "00000003" "00000020") + "<CALL:4>UA3A",
         R::lnrTruncated, 0, 3, {}},
        {"record length one past", withRecord("000000054b6176726f" "00000000" "00000003", kRecordA).chopped(1),
         R::lnrTruncated, 0, 3, {}},
        {"record length with the top bit", hex("000000054b6176726f" "00000000" "00000003" "80000000") + "ab",
         R::lnrTruncated, 0, 3, {}},
        {"record length 2^31-1", hex("000000054b6176726f" "00000000" "00000003" "7fffffff") + "ab", R::lnrTruncated,
         0, 3, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TLogNetMessage m = ReadLogNetMessage(c.datagram);
        EXPECT_EQ(m.Result, c.result);
        if (c.result == R::lnrForeign)
            continue;
        EXPECT_EQ(m.CommonBase, c.commonBase);
        EXPECT_EQ(m.MessageType, c.type);
        EXPECT_EQ(m.Record, c.record);
    }
}

TEST(LogNetMessage, RecentDatagramsWithinTheWindowOnly)
{
    // A window of 60000 ms and room for three entries. Times are passed in, so the test needs no
    // waiting.
    TRecentDatagrams recent(60000, 3);
    recent.Add("a", 1000);
    EXPECT_TRUE(recent.IsRecent("a", 1000));
    // The window's end is exclusive: 60999 - 1000 = 59999 is still recent, while an age of exactly
    // 60000 is not.
    EXPECT_TRUE(recent.IsRecent("a", 60999));
    EXPECT_FALSE(recent.IsRecent("b", 2000));
    EXPECT_FALSE(recent.IsRecent("a", 61000));  // the window has passed
    // At most three are kept: the oldest goes first.
    recent.Add("a", 70000);
    recent.Add("b", 70001);
    recent.Add("c", 70002);
    recent.Add("d", 70003);
    // Only 4 ms old, yet gone: adding the fourth entry pushed it out, so capacity counts as well
    // as age.
    EXPECT_FALSE(recent.IsRecent("a", 70004));
    EXPECT_TRUE(recent.IsRecent("b", 70004));
    EXPECT_TRUE(recent.IsRecent("d", 70004));
    // A window of 0 turns the rule off, since even an age of 0 is not below it.
    TRecentDatagrams off(0);
    off.Add("a", 0);
    EXPECT_FALSE(off.IsRecent("a", 0));
}

TEST(LogNetReceiver, HearsOnlyLoopbackAndTheStationList)
{
    // The list mixes a single IPv4 address, a /16 network, a station name and an IPv6 address.
    // Loopback is not listed and has to be accepted all the same.
    TLogNetReceiver r(0, liLocalhost,
                      {QStringLiteral("192.168.1.20"), QStringLiteral("10.1.0.0/16"), QStringLiteral("station-b"),
                       QStringLiteral("fd00::7")});
    struct TCase {
        const char* address;
        bool heard;
    };
    // An IPv4 sender may show up in its IPv6-mapped form and must match the same entry. The near
    // misses are one address or one network beside a listed one.
    const TCase cases[] = {
        {"127.0.0.1", true},      {"::1", true},           {"::ffff:127.0.0.1", true}, {"192.168.1.20", true},
        {"::ffff:192.168.1.20", true}, {"10.1.200.3", true}, {"fd00::7", true},         {"192.168.1.21", false},
        {"10.2.0.1", false},      {"fd00::8", false},      {"0.0.0.0", false},         {"8.8.8.8", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(r.AcceptsSender(QHostAddress(QString::fromLatin1(c.address))), c.heard) << c.address;
    // An empty station list: this computer only, never everyone.
    TLogNetReceiver alone(0, liLocalhost, {});
    EXPECT_TRUE(alone.AcceptsSender(QHostAddress(QStringLiteral("127.0.0.1"))));
    EXPECT_FALSE(alone.AcceptsSender(QHostAddress(QStringLiteral("192.168.1.20"))));
}

TEST(LogNetReceiver, NewQSOAndRefreshByCommonBaseFlag)
{
    TNetFixture f;
    ASSERT_TRUE(f.Start());
    // Own database: the QSO is stored once and the log refreshed.
    f.Send(newQSO(0, kRecordA));
    ASSERT_TRUE(f.Settle());
    EXPECT_EQ(f.stored, QList<QByteArray>{kRecordA});
    EXPECT_EQ(f.refreshes, 1);
    // Common base: the QSO is already in the shared file, only a refresh.
    f.Send(newQSO(1, kRecordB));
    ASSERT_TRUE(f.Settle());
    EXPECT_EQ(f.stored.size(), 1);
    // 1 from the first QSO, 1 from the first marker after its copy was taken, and 1 from this
    // common-base QSO.
    EXPECT_EQ(f.refreshes, 3);  // and the first marker's
    // A refresh from a station with its own database changes nothing; one
    // from a station on the shared file refreshes.
    f.Send(refresh(0));
    ASSERT_TRUE(f.Settle());
    // The increase from 3 to 4 is the second marker's own refresh; the datagram added none.
    EXPECT_EQ(f.refreshes, 4);
    f.Send(refresh(1));
    ASSERT_TRUE(f.Settle());
    // 4, plus the third marker's refresh, plus the one asked for here.
    EXPECT_EQ(f.refreshes, 6);
    EXPECT_EQ(f.stored.size(), 1);
}

TEST(LogNetReceiver, ForeignTruncatedAndOtherDatagramsChangeNothing)
{
    TNetFixture f;
    ASSERT_TRUE(f.Start());
    // Each entry has to be dropped without upsetting the ones behind it. The second claims 0x40 =
    // 64 bytes for a 52-byte record. The one with the null record is a valid new QSO: nothing is
    // stored, but the refresh still happens.
    const QByteArray ignored[] = {
        hex("000000054b6176726d" "00000000" "00000003") + kRecordA,                  // other tag
        hex("000000054b6176726f" "00000000" "00000003" "00000040") + kRecordA,      // record past the end
        hex("000000054b6176726f" "00000001"),                                      // no type
        hex("000000054b6176726f" "00000000" "00000004"),                           // other type
        hex("000000054b6176726f" "00000001" "00000001"),                           // other type, common base
        hex("000000054b6176726f" "00000000" "00000003" "ffffffff"),                // no record to store
        QByteArray("<CALL:4>UA3A<EOR>"),                                           // bare ADIF is not ours
    };
    for (const QByteArray& d : ignored)
        f.Send(d);
    ASSERT_TRUE(f.Settle());
    EXPECT_TRUE(f.stored.isEmpty());
    EXPECT_EQ(f.refreshes, 1);  // the record-less QSO's
}

TEST(LogNetReceiver, OneDatagramTwiceIsOneQSO)
{
    TNetFixture f;
    ASSERT_TRUE(f.Start());
    // The repeat rule compares datagrams, so the second copy of A is dropped while B, sent within
    // the same window, gets through.
    f.Send(newQSO(0, kRecordA));
    f.Send(newQSO(0, kRecordA));
    f.Send(newQSO(0, kRecordB));
    ASSERT_TRUE(f.Settle());
    EXPECT_EQ(f.stored, (QList<QByteArray>{kRecordA, kRecordB}));
    // Without the repeat rule the second copy would have been stored.
    f.receiver.SetRepeatWindowMs(0);
    // Both copies are now stored, on top of the two from before: 2 + 2 = 4.
    f.Send(newQSO(0, kRecordA));
    f.Send(newQSO(0, kRecordA));
    ASSERT_TRUE(f.Settle());
    EXPECT_EQ(f.stored.size(), 4);
}

TEST(LogNetReceiver, RecordOfALoggedQSOIsNotStored)
{
    TNetFixture f;
    QList<QByteArray> checked;
    // Asked about a record before it is stored; true keeps it out. Markers must get false here, or
    // Settle would never see them, and they do because their text has no UA3A.
    f.receiver.IsLoggedQSO = [&](const QByteArray& r) {
        if (!r.startsWith("<MARKER:"))
            checked << r;
        return r.contains("UA3A");
    };
    ASSERT_TRUE(f.Start());
    f.Send(newQSO(0, kRecordA));
    f.Send(newQSO(0, kRecordB));
    ASSERT_TRUE(f.Settle());
    EXPECT_EQ(checked, (QList<QByteArray>{kRecordA, kRecordB}));
    EXPECT_EQ(f.stored, QList<QByteArray>{kRecordB});
}

TEST(LogNetReceiver, FailedStoreIsReportedAndMayComeAgain)
{
    TNetFixture f;
    bool fail = true;
    // The fixture's hook is copied into store before it is replaced, so markers still reach it and
    // Settle keeps working while the other records fail.
    f.receiver.StoreRecord = [&, store = f.receiver.StoreRecord](const QByteArray& r) {
        if (fail && !r.startsWith("<MARKER:"))
            throw EZrException(QStringLiteral("disk full"));
        store(r);
    };
    ASSERT_TRUE(f.Start());
    ClearRecordedMessages();
    f.Send(newQSO(0, kRecordA));
    ASSERT_TRUE(f.Settle());
    // Waited for separately, since Settle shows only that the marker was handled, not that the
    // report has been recorded.
    ASSERT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }));
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("disk full")));
    // Not taken for a repeat: the station's next try is stored.
    fail = false;
    // The same bytes as the failed datagram, well within the repeat window. They get through only
    // if a failed store leaves no entry among the recent datagrams.
    f.Send(newQSO(0, kRecordA));
    ASSERT_TRUE(f.Settle());
    EXPECT_EQ(f.stored, QList<QByteArray>{kRecordA});
}

TEST(LogNetReceiver, EmptyHooksStoreAndRefreshNothing)
{
    TLogNetReceiver r(0, liLocalhost, {});
    // Called directly, without a socket. Passing means that hooks left unset are skipped and not
    // called.
    r.ProcessLogNetworkMessages(newQSO(0, kRecordA));
    r.ProcessLogNetworkMessages(refresh(1));
    EXPECT_FALSE(r.IsReceiving());  // not started
}

TEST(LogNetReceiver, TakenPortIsReported)
{
    // DontShareAddress keeps the port exclusive, so the receiver's bind has to fail. The holder is
    // declared before the receiver and so keeps the port for the receiver's whole life.
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    ClearRecordedMessages();
    TLogNetReceiver r(holder.localPort(), liLocalhost, {});
    r.Start();
    ASSERT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }));
    const TRecordedMsg m = RecordedMessages()[0];
    EXPECT_EQ(m.Caption, QStringLiteral("UDP Error!"));
    EXPECT_TRUE(m.Text.contains(QStringLiteral("UDP Error LogNetwork (%1): ").arg(SOCKET_ERROR_ADDRINUSE))) << m.Text.toStdString();
    EXPECT_FALSE(r.IsReceiving());
}
