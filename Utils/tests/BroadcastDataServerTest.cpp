/*
 * Gives a broadcast receiver the kinds of datagram that logging programs send and checks what it
 * passes on through TBroadcastDataTargets. A fake target records the calls as text, keeps stored
 * contacts and ADIF buffers, and can act as a failing store or a closed entry window. The fixture
 * hands datagrams straight to ProcessBroadcastMessages, so the results are there when Feed
 * returns; the last test uses a real UDP socket and has to run the event loop. What is handled
 * depends on the accept mask, the program state and, over the socket, the sender's address.
 */
#include "Utils/db/BandModeFunction.h"
#include "Utils/station/BroadcastDataServer.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include <QDate>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <map>

namespace {
// Stands in for the radio, the log, the spot list and the ADIF import. Since the calls go as text
// into one list, a test can compare kind, values and order in a single step.
struct TFakeTargets : TBroadcastDataTargets {
    // In hertz. The receiver reads it when a contact lacks a frequency, so the start value 7030000
    // turns up in a stored contact as 7.03 MHz.
    int64_t TxFreq = 7030000;
    QStringList Calls;  // what reached the targets, in order
    // False plays a closed QSO entry window: look-ups must then be dropped, while contacts are
    // still stored.
    bool Entry = true;
    // Makes AppendQSO cancel and throw instead of posting.
    bool FailPost = false;
    // False just while AppendQSO fills the row; a test that finds it false afterwards has caught a
    // handler left off.
    bool CallChangeAttached = true;
    bool Editing = false;
    // The row being filled. A field that the contact did not give has no key at all, which is why
    // tests use count() to check for absence.
    std::map<QString, QVariant> Record;
    std::vector<std::map<QString, QVariant>> Posted;
    QList<QByteArray> Imported;

    int64_t ActiveTrxTxFreq() override { return TxFreq; }
    void SetActiveTrxTxFreq(int64_t hz) override
    {
        // Kept as well as recorded, so a later contact sees the frequency the radio was tuned to.
        TxFreq = hz;
        Calls << QStringLiteral("tune %1").arg(hz);
    }
    void SetActiveTrxMode(const QString& mode, int64_t at) override { Calls << QStringLiteral("mode %1 %2").arg(mode).arg(at); }
    bool QSOEntryExists() override { return Entry; }
    void SetQSOEntryCall(const QString& call) override { Calls << QStringLiteral("lookup ") + call; }
    // As the log's AppendQSO does: the row filled with the Call handler
    // off, posted, or cancelled when the post fails (nothing stored).
    void AppendQSO(const TQSOValues& values) override
    {
        CallChangeAttached = false;
        Editing = true;
        Record.clear();
        for (const TQSOValues::TEntry& e : values.Entries())
            Record[FieldName(e.Field)] = e.Value;
        // Switched on again before the post, so that the throw below cannot leave it off.
        CallChangeAttached = true;
        if (FailPost) {
            // The row is closed and emptied before the throw, as the caller gets no other chance
            // to cancel it.
            Editing = false;
            Record.clear();
            Calls << QStringLiteral("cancel");
            throw EZrException(QStringLiteral("Disk full"));
        }
        Posted.push_back(Record);
        Editing = false;
        Calls << QStringLiteral("post");
    }
    // The log field table's names of the fields a contact gives.
    static QString FieldName(int field)
    {
        static const std::map<int, QString> names = {
            {lfCall, "Call"},   {lfDateQSO, "DateQSO"}, {lfTimeQSO, "TimeQSO"}, {lfFreq, "Freq"},
            {lfBandADIF, "BandADIF"}, {lfBandType, "BandType"}, {lfMode, "Mode"}, {lfSubMode, "SubMode"},
            {lfRSTR, "RSTR"},   {lfRSTS, "RSTS"},       {lfName, "Name"},       {lfInfo, "Info"},
            {lfWWLoc, "WWLoc"}, {lfFreq_Rx, "Freq_Rx"}, {lfBandADIF_Rx, "BandADIF_Rx"},
        };
        const auto it = names.find(field);
        // A field outside the table is stored under its number, so it stays visible in the record
        // instead of being lost.
        return it == names.end() ? QString::number(field) : it->second;
    }
    void InsertToSpot(const QString& call, const QString& mode, uint64_t freqHz, const QString& spotter, const QString& info,
                      uint8_t source) override
    {
        Calls << QStringLiteral("spot %1 %2 %3 %4 %5 %6").arg(call, mode).arg(freqHz).arg(spotter, info).arg(source);
    }
    int ImportADIFBuffer(const QByteArray& buffer) override
    {
        Imported << buffer;
        Calls << QStringLiteral("adif");
        // The count decides whether the receiver refreshes the grid: "adif" is followed by
        // "refresh" just when the buffer held an <EOR>.
        return buffer.contains("<EOR>") ? 1 : 0;  // a record stored
    }
    void RefreshGridForm() override { Calls << QStringLiteral("refresh"); }
};

// The fixture's default leaves ADIF out, so an XML datagram cannot add an "adif" entry to the
// expected calls.
const TAcceptBroadcastData kXml = bstRadio_N1MM | bstContact_N1MM | bstSpots_N1MM;
const TAcceptBroadcastData kAll = kXml | bstContact_ADIF;

// A receiver that nobody sends to: its handler is called directly.
struct TBroadcastTest : ::testing::Test {
    // Declared before Server, hence destroyed after it: the receiver holds a plain pointer to this
    // object.
    TFakeTargets Targets;
    std::unique_ptr<TBroadcastDataServer> Server;
    void Accept(TAcceptBroadcastData accept)
    {
        // Port 0 lets the system choose a free one. That matters when a test calls Accept again,
        // as the new receiver is built before the old one is destroyed.
        Server = std::make_unique<TBroadcastDataServer>(accept, 0, liLocalhost, &Targets);
    }
    void Feed(const QByteArray& datagram) { Server->ProcessBroadcastMessages(datagram); }
    void SetUp() override
    {
        // Recorded messages are kept outside the fixture; without this, one from an earlier test
        // would upset the count in the failed-store test.
        ClearRecordedMessages();
        Accept(kXml);
    }
};

// The frequency is passed as text, so tests can also give a comma, a word or nothing useful. The
// &amp; in the comment must reach the spot as a plain &.
QByteArray spotXml(const char* freq, const char* mode = "USB", const char* call = "DL1ABC")
{
    return QByteArray("<?xml version=\"1.0\"?><spot><app>N1MM</app><dxcall>") + call + "</dxcall><frequency>" + freq +
           "</frequency><spottercall>K1XX</spottercall><comment>up 5 &amp; QRZ</comment><mode>" + mode + "</mode></spot>";
}
}

TEST_F(TBroadcastTest, RadioInfoTunesInTensOfHertz)
{
    // In split the radio's transmit side follows <TXFreq>; <Freq> is the receive side.
    Feed("<RadioInfo><app>N1MM</app><Freq>1420000</Freq><TXFreq>1420500</TXFreq><IsSplit>True</IsSplit><Mode>USB</Mode></RadioInfo>");
    // Tens of hertz: 1420500 becomes 14205000 Hz. The mode is set after the tuning and gets the
    // new frequency with it.
    EXPECT_EQ(Targets.Calls, (QStringList{"tune 14205000", "mode USB 14205000"}));
    Targets.Calls.clear();
    // Three ways to choose the side: IsSplit False takes <Freq>, a missing IsSplit takes <TXFreq>,
    // and a <TXFreq> of 0 falls back to <Freq>. No <Mode> is given, so no mode call follows.
    Feed("<RadioInfo><Freq>1420000</Freq><TXFreq>1420500</TXFreq><IsSplit>False</IsSplit></RadioInfo>");
    Feed("<RadioInfo><Freq>1420000</Freq><TXFreq>1420500</TXFreq></RadioInfo>");
    Feed("<RadioInfo><Freq>1420000</Freq><TXFreq>0</TXFreq></RadioInfo>");
    EXPECT_EQ(Targets.Calls, (QStringList{"tune 14200000", "tune 14205000", "tune 14200000"}));
    Targets.Calls.clear();
    // Neither a word, an empty mode nor a negative number may reach the radio.
    Feed("<RadioInfo><Freq>abc</Freq><Mode></Mode></RadioInfo>");
    Feed("<RadioInfo><Freq>-5</Freq></RadioInfo>");
    Feed("<RadioInfo><Freq>702500702500</Freq></RadioInfo>");  // 7 THz: beyond any radio
    EXPECT_TRUE(Targets.Calls.isEmpty());
}

TEST_F(TBroadcastTest, ContactTakesItsOwnTimestamp)
{
    Feed("<contactinfo><app>N1MM</app><timestamp>2020-01-17 16:43:38</timestamp><call>W1AW</call><txfreq>1402500</txfreq>"
         "<mode>CW</mode></contactinfo>");
    // An unreadable timestamp does not cost the contact: it is still stored, without a date of its
    // own.
    Feed("<contactinfo><timestamp>yesterday</timestamp><call>K1AA</call></contactinfo>");
    ASSERT_EQ(Targets.Posted.size(), 2u);
    auto r = Targets.Posted[0];
    // Date and time are separate fields: whole days since 1899-12-30 here, the fraction of a day
    // in TimeQSO.
    EXPECT_DOUBLE_EQ(r["DateQSO"].toDouble(), double(QDate(1899, 12, 30).daysTo(QDate(2020, 1, 17))));
    EXPECT_NEAR(r["TimeQSO"].toDouble(), (16 * 3600 + 43 * 60 + 38) / 86400.0, 1e-9);
    EXPECT_EQ(Targets.Posted[1].count("DateQSO"), 0u);  // no readable stamp: the data set's own time stays
}

TEST_F(TBroadcastTest, SpotFrequencyInKilohertzWithEitherSeparator)
{
    Accept(bstSpots_N1MM);
    Feed(spotXml("14025.1"));
    Feed(spotXml("14025,1", "LSB"));
    Feed(spotXml("7012", "CW"));
    // Kilohertz become hertz, 14025.1 to 14025100, with a point or a comma. USB and LSB are both
    // reported as SSB, while CW stays as it is.
    EXPECT_EQ(Targets.Calls, (QStringList{"spot DL1ABC SSB 14025100 K1XX up 5 & QRZ 1", "spot DL1ABC SSB 14025100 K1XX up 5 & QRZ 1",
                                          "spot DL1ABC CW 7012000 K1XX up 5 & QRZ 1"}));
}

TEST_F(TBroadcastTest, SpotWithoutCallOrFrequencyEndsTheDatagram)
{
    // ADIF is switched on as well, so a refused spot that was passed on to the import would show
    // up as "adif".
    Accept(kAll);
    Feed(spotXml("0"));
    Feed(spotXml("x"));
    Feed(spotXml("14025", "CW", ""));
    Feed(spotXml("7074014148,0"));  // 7 THz: beyond any radio
    EXPECT_TRUE(Targets.Calls.isEmpty());  // not even the ADIF import is tried
}

TEST_F(TBroadcastTest, ContactIsStoredWithTheRadioFrequencyInPlaceOfAMissingOne)
{
    Feed("<contactinfo><call>OK1ABC</call><mycall>DL0XX</mycall><txfreq>702500</txfreq><mode>CW</mode>"
         "<snt>599</snt><rcv>579</rcv><name>O&apos;Brien</name><gridsquare>JO70</gridsquare><comment></comment></contactinfo>");
    ASSERT_EQ(Targets.Posted.size(), 1u);
    auto r = Targets.Posted[0];
    // The contact's own 702500 tens of hertz are 7.025 MHz. No receive frequency was sent, so that
    // field takes the radio's 7030000 Hz as 7.03 MHz.
    EXPECT_DOUBLE_EQ(r["Freq"].toDouble(), 7.025);
    EXPECT_DOUBLE_EQ(r["Freq_Rx"].toDouble(), 7.03);
    EXPECT_EQ(r["BandADIF"].toString(), GetADIFBandFromFreq(7.025));
    // Equal because 7.025 and 7.03 MHz lie in the same band.
    EXPECT_EQ(r["BandADIF_Rx"], r["BandADIF"]);
    EXPECT_EQ(r["Call"].toString(), QStringLiteral("OK1ABC"));
    EXPECT_EQ(r["WWLoc"].toString(), QStringLiteral("JO70"));
    EXPECT_EQ(r["RSTS"].toString(), QStringLiteral("599"));
    EXPECT_EQ(r["RSTR"].toString(), QStringLiteral("579"));
    EXPECT_EQ(r["Name"].toString(), QStringLiteral("O'Brien"));
    // An empty <comment> gives no field at all rather than an empty text.
    EXPECT_EQ(r.count("Info"), 0u);
    EXPECT_TRUE(Targets.CallChangeAttached);

    // Closed QSO entry window: the contact is stored, the look-up has no window.
    Targets.Entry = false;
    // Marks where the list stands, so that the search below covers just the calls made with the
    // window closed.
    const qsizetype calls = Targets.Calls.size();
    Feed("<contactinfo><call>OK1ABD</call></contactinfo>");
    Feed("<lookupinfo><call>OK1ABC</call></lookupinfo>");
    ASSERT_EQ(Targets.Posted.size(), 2u);
    EXPECT_EQ(Targets.Posted[1]["Call"].toString(), QStringLiteral("OK1ABD"));
    EXPECT_FALSE(Targets.Calls.mid(calls).contains(QStringLiteral("lookup OK1ABC")));
    Targets.Entry = true;
    Feed("<lookupinfo><call>OK1ABC</call></lookupinfo>");
    EXPECT_EQ(Targets.Calls.back(), QStringLiteral("lookup OK1ABC"));
}

TEST_F(TBroadcastTest, TextIsReadAsUtf8WhenValidElseInTheAnsiCodePage)
{
    // The bytes C3 BC are valid UTF-8 for ü and must not be read as two characters of the code
    // page.
    Feed(QByteArray("<contactinfo><call>DL1A</call><name>J\xC3\xBCrgen</name></contactinfo>"));
    // In windows-1251 this name begins with C8 E2. C8 would need a continuation byte after it and
    // E2 is none, so the UTF-8 check fails and the code page is used.
    Feed(StringToAnsi(QStringLiteral("<contactinfo><call>UA3A</call><name>Иван</name></contactinfo>")));
    ASSERT_EQ(Targets.Posted.size(), 2u);
    EXPECT_EQ(Targets.Posted[0]["Name"].toString(), QStringLiteral("Jürgen"));
    EXPECT_EQ(Targets.Posted[1]["Name"].toString(), QStringLiteral("Иван"));
}

TEST_F(TBroadcastTest, FailedStoreLeavesTheDataSetAsItWas)
{
    Targets.FailPost = true;
    Feed("<contactinfo><call>OK1ABC</call><txfreq>702500</txfreq></contactinfo>");
    EXPECT_TRUE(Targets.Posted.empty());
    EXPECT_FALSE(Targets.Editing);
    EXPECT_TRUE(Targets.CallChangeAttached);
    // The cancel stands alone: neither a post nor a second attempt follows it.
    EXPECT_EQ(Targets.Calls, QStringList{"cancel"});
    // The exception must not leave Feed; it ends as one message to the user that carries its text.
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QLatin1String("Disk full")));
    // The next datagram is handled as usual.
    Targets.FailPost = false;
    Feed("<contactinfo><call>OK1ABD</call></contactinfo>");
    EXPECT_EQ(Targets.Posted.size(), 1u);
}

TEST_F(TBroadcastTest, ADIFRecordsBareOrInTheWrapper)
{
    Accept(bstContact_ADIF);
    const QByteArray record = "<CALL:6>OK1ABC<BAND:3>40m<MODE:2>CW<EOR>";
    Feed(record);
    // The wrapper in any case, with its length: exactly that many characters.
    const QByteArray body = QByteArray(record).leftJustified(120, ' ');
    // Taking 120 characters leaves out TRAILING and the <EOR> after it; the padding spaces do
    // belong to the buffer.
    Feed("<command:3>log<parameters:120>" + body + "TRAILING<EOR>");
    Feed("<COMMAND:3>LOG<PARAMETERS:x>" + record);  // a length that is no number: nothing left
    Feed("<EOR>12345");                           // 10 characters
    // Four datagrams, two imports: the one with the unreadable length and the one of 10 characters
    // never reach the import.
    ASSERT_EQ(Targets.Imported.size(), 2);
    EXPECT_EQ(Targets.Imported[0], record);
    EXPECT_EQ(Targets.Imported[1], body);
    EXPECT_EQ(Targets.Calls, (QStringList{"adif", "refresh", "adif", "refresh"}));
}

TEST_F(TBroadcastTest, ADIFWrapperLengthCountsBytesAndUtf8StaysIntact)
{
    Accept(bstContact_ADIF);
    // "Сергей" is 6 characters and 12 bytes of UTF-8.
    const QByteArray record = "<CALL:6>UA3ABC<NAME:12>" + QString::fromUtf8("Сергей").toUtf8() + "<MODE:2>CW<EOR>";
    // The record is 50 bytes but 44 characters. Counting the length in characters would run 6 too
    // far and take "<EOR>T" from the tail.
    Feed("<command:3>Log<parameters:" + QByteArray::number(record.size()) + ">" + record + "<EOR>TRAILING");
    // Without the wrapper the bytes must arrive unchanged too, not converted to the code page on
    // the way.
    Feed(record);
    ASSERT_EQ(Targets.Imported.size(), 2);
    EXPECT_EQ(Targets.Imported[0], record);
    EXPECT_EQ(Targets.Imported[1], record);
}

TEST_F(TBroadcastTest, EachKindOnlyWithItsReceiveKey)
{
    const QByteArray radio = "<RadioInfo><Freq>1420000</Freq></RadioInfo>";
    const QByteArray contact = "<contactinfo><call>OK1ABC</call></contactinfo>";
    const QByteArray spot = spotXml("14025");
    // Each mask gets the same three datagrams, so Expected also proves that the kinds not named in
    // the mask had no effect.
    const struct {
        TAcceptBroadcastData Accept;
        QStringList Expected;
    } cases[] = {
        {bstRadio_N1MM, {"tune 14200000"}},
        {bstContact_N1MM, {"post"}},
        {bstSpots_N1MM, {"spot DL1ABC SSB 14025000 K1XX up 5 & QRZ 1"}},
        // Any long datagram goes to the ADIF reader; the grid is refreshed
        // only when it stored a QSO (none here).
        {bstContact_ADIF, {"adif", "adif", "adif"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Targets.Calls.clear();
        // The mask is given when the receiver is built, so every case needs a new one.
        Accept(c.Accept);
        for (const QByteArray& d : {radio, contact, spot})
            Feed(d);
        EXPECT_EQ(Targets.Calls, c.Expected) << c.Accept.toInt();
    }
}

TEST_F(TBroadcastTest, NothingIsStoredOutsideTheRunningState)
{
    Accept(kAll);
    // The state belongs to the whole program, so it is set back below, before the checks. Feed
    // works at once, so all four datagrams are handled while busy.
    SetProgramState(psBusy);
    Feed("<contactinfo><call>OK1ABC</call></contactinfo>");
    Feed(spotXml("14025"));
    Feed("<CALL:6>OK1ABC<EOR>");
    Feed("<RadioInfo><Freq>1420000</Freq></RadioInfo>");
    SetProgramState(psWorking);
    EXPECT_TRUE(Targets.Posted.empty());
    // Tuning the radio stores nothing and is therefore still allowed.
    EXPECT_EQ(Targets.Calls, QStringList{"tune 14200000"});
}

TEST(BroadcastReceiver, ListensOnLoopbackByDefaultAndDropsSendersNotAllowed)
{
    QTemporaryDir dir;
    TZrIniFile ini(dir.filePath(QStringLiteral("kavro.ini")));
    // The ini file does not exist yet, so this reads the defaults: loopback, and no kind of
    // datagram accepted until the user turns one on.
    TBroadcastReceiveSettings s = ReadBroadcastReceiveSettings(ini);
    EXPECT_EQ(s.ListenInterface, liLocalhost);
    EXPECT_EQ(s.Port, 12060);
    EXPECT_EQ(s.Accept, TAcceptBroadcastData());
    ini.WriteBool(QStringLiteral("BroadcastData"), QStringLiteral("Radio_Receive_N1MM"), true);
    ini.WriteString(QStringLiteral("BroadcastData"), QStringLiteral("Receive_AllowedHosts"), QStringLiteral("10.1.2.3, 192.168.0.0/16"));
    s = ReadBroadcastReceiveSettings(ini);
    EXPECT_EQ(s.Accept, TAcceptBroadcastData(bstRadio_N1MM));
    // The entries are separated by a comma, and the space after it does not count.
    EXPECT_EQ(s.AllowedHosts.size(), 2);

    TBroadcastAllowList list(s.AllowedHosts);
    // The /16 compares the first two numbers of the address; the other two may be anything.
    EXPECT_TRUE(list.Allows(QHostAddress(QStringLiteral("192.168.7.9"))));
    // An IPv4 sender can appear in its IPv6-mapped form and must still match the plain IPv4 entry.
    EXPECT_TRUE(list.Allows(QHostAddress(QStringLiteral("::ffff:10.1.2.3"))));
    // Loopback gets no exception once a list is given, whereas the empty list on the next line
    // lets any sender in.
    EXPECT_FALSE(list.Allows(QHostAddress(QStringLiteral("127.0.0.1"))));
    EXPECT_TRUE(TBroadcastAllowList().Allows(QHostAddress(QStringLiteral("8.8.8.8"))));
    // A list the user gave but mistyped lets nobody in, rather than everybody.
    const TBroadcastAllowList typo(QStringList{QStringLiteral("192.168.1.300")});
    // 300 does not fit into one part of an address. The entry is reported as invalid, yet the list
    // still counts as given.
    EXPECT_EQ(typo.Invalid(), QStringList{QStringLiteral("192.168.1.300")});
    EXPECT_FALSE(typo.Allows(QHostAddress(QStringLiteral("8.8.8.8"))));
    EXPECT_FALSE(typo.Allows(QHostAddress(QStringLiteral("127.0.0.1"))));

    // Over the wire: a loopback sender is dropped while the list leaves it
    // out, and taken once it names it.
    for (const QString& allowed : {QStringLiteral("10.1.2.3"), QStringLiteral("127.0.0.1")}) {
        // New for each pass, so a call from one cannot count for the other, and declared before
        // the server that points to it.
        TFakeTargets targets;
        TBroadcastDataServer server(bstRadio_N1MM, 0, liLocalhost, &targets, {allowed});
        // The port reads 0 until the socket is bound; sending earlier would have no destination.
        ASSERT_TRUE(ProcessEventsUntil([&] { return server.BoundPort() != 0; }));
        QUdpSocket sender;
        sender.writeDatagram(QByteArray("<RadioInfo><Freq>1420000</Freq></RadioInfo>"), QHostAddress::LocalHost, server.BoundPort());
        // That nothing arrives can be shown just by waiting, so the dropped case uses up its short
        // limit. The long limit for the allowed sender costs little, as the wait ends when the
        // call comes in.
        const bool got = ProcessEventsUntil([&] { return !targets.Calls.isEmpty(); }, allowed.startsWith(QLatin1String("127")) ? 5000 : 500);
        EXPECT_EQ(got, allowed.startsWith(QLatin1String("127"))) << allowed.toStdString();
    }
}
