// The WSJT-X datagrams: the received field lists with their end checks,
// FormatReport, and the sent datagrams read back with Qt's own QDataStream.
#include "WSJTTestSupport.h"
#include "Utils/core/ZrException.h"
#include <QDataStream>
#include <QFile>
#include <gtest/gtest.h>

TEST(WSJTMessages, ShortDatagramsAndTheType)
{
    // Magic, schema and type take four bytes each, 12 in all, so a datagram of 11 bytes ends
    // inside the type and -1 stands for no type.
    EXPECT_EQ(WSJTMessageType(QByteArray(11, '\0')), -1);
    EXPECT_EQ(WSJTMessageType(WsjtSideHeader(wsjtHeartbeat)), 0);
    EXPECT_EQ(WSJTMessageType(WsjtSideHeader(7)), 7);
}

TEST(WSJTMessages, StatusEndChecks)
{
    TWsjtSideStatus s;
    s.TxEnabled = true;
    {
        TWSJTData_Status st;
        const TWSJTReadResult r = ReadWSJTStatus(WsjtSideStatus(s), st);
        EXPECT_TRUE(r.Complete);
        EXPECT_EQ(st.Dial_Frequency, 14074000u);
        EXPECT_EQ(st.DX_call, "K1ABC");
        EXPECT_EQ(st.Tx_DF, 1500);
        EXPECT_EQ(st.DX_grid, "FN42");
    }
    {
        // Ending right after Fast_mode: dropped; Id and Tx_Enabled were read on the way.
        TWSJTData_Status st;
        const TWSJTReadResult r = ReadWSJTStatus(WsjtSideStatus(s, false), st);
        EXPECT_FALSE(r.Complete);
        // Tx_Enabled is the seventh field after the header, following Id, dial, mode, DX call,
        // report and Tx mode, so a count below 7 would contradict the value checked two lines
        // further on.
        EXPECT_GE(r.Fields, 7);
        EXPECT_EQ(st.Id, "WSJT-X");
        EXPECT_TRUE(st.Tx_Enabled);
    }
    {
        // Only Tx_first after Fast_mode (schema 2): complete.
        QByteArray b = WsjtSideStatus(s, false);
        // The header still says schema 3 although the datagram now ends as a schema 2 one would,
        // so it is the bytes present that decide completeness, not the schema number.
        b.append('\0');
        TWSJTData_Status st;
        EXPECT_TRUE(ReadWSJTStatus(b, st).Complete);
    }
    {
        // A string whose length runs past the end.
        QByteArray b = WsjtSideHeader(wsjtStatus);
        // The length promises 100 bytes and three follow. The Id is the first field, so its
        // failure leaves the count at 0.
        WriteQtUInt32(b, 100);
        b.append("abc");
        TWSJTData_Status st;
        const TWSJTReadResult r = ReadWSJTStatus(b, st);
        EXPECT_FALSE(r.Complete);
        EXPECT_EQ(r.Fields, 0);
    }
}

TEST(WSJTMessages, QSOLoggedRequiredAndOptionalFields)
{
    TWsjtSideLogged q;
    q.Propagation = "ES";
    // The field count includes the Id. 12 ends with Date_Time_On and is still too short; 13 adds
    // Operator and is the shortest complete message. My_call is the 14th field, so a message of 13
    // is complete but leaves it empty.
    struct Case {
        int fields;
        bool complete;
        bool hasMyCall;
    } cases[] = {{18, true, true}, {12, false, false}, {11, false, false}, {14, true, true}, {13, true, false}};
    for (const Case& c : cases) {
        TWSJTData_QSOLogged logged;
        const TWSJTReadResult r = ReadWSJTQSOLogged(WsjtSideLogged(q, c.fields), logged);
        EXPECT_EQ(r.Complete, c.complete) << c.fields;
        if (c.complete) {
            EXPECT_EQ(logged.DX_call, "K1ABC");
            EXPECT_DOUBLE_EQ(logged.Date_Time_On, q.On);
            // Off is noon plus 60/86400 of a day, which a double cannot hold exactly. The
            // tolerance of 1e-8 day is about 0.86 ms, while On at exactly half a day can be
            // compared more strictly.
            EXPECT_NEAR(logged.Date_Time_Off, q.Off, 1e-8);
            EXPECT_EQ(logged.My_call.isEmpty(), !c.hasMyCall) << c.fields;
        }
    }
    TWSJTData_QSOLogged all;
    ReadWSJTQSOLogged(WsjtSideLogged(q), all);
    EXPECT_EQ(all.ADIF_Propagation_mode, "ES");
}

// A file that does not open fails the test but does not stop it: the caller then gets an empty
// array. EXPECT is used because gtest's ASSERT macros need a function returning void.
QByteArray WsjtFixture(const char* name)
{
    QFile f(QStringLiteral(KAVRO_TEST_DATA "/wsjt/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// A frequency no radio has is refused where it is read: a Status with such
// a dial like a cut one (nothing past its Id taken), a QSO Logged with such
// a Tx frequency with an error; a dial and offset that make no radio's
// frequency give the QSO none (no signed overflow, no wrap below 0 Hz).
TEST(WSJTMessages, FrequenciesNoRadioHasAreRefused)
{
    {
        TWSJTData_Status st;
        const TWSJTReadResult r = ReadWSJTStatus(WsjtFixture("status_dial_max_tx_df_1.bin"), st);
        EXPECT_FALSE(r.Complete);
        EXPECT_EQ(r.Fields, 1);
        EXPECT_EQ(st.Id, "WSJT-X");
    }
    // The limit lies between 999999999999 and 1000000000000 Hz. Zero passes, as it means no
    // frequency. The last two rows are the highest signed and unsigned 64-bit numbers, and each
    // dial is tried in both message types because they refuse it differently.
    const struct {
        uint64_t Dial;
        bool Complete;
    } dials[] = {{0, true}, {137000, true}, {999999999999ull, true}, {1000000000000ull, false},
                 {0x7FFFFFFFFFFFFFFFull, false}, {~0ull, false}};
    for (const auto& d : dials) {
        TWsjtSideStatus s;
        s.Dial = d.Dial;
        TWSJTData_Status st;
        EXPECT_EQ(ReadWSJTStatus(WsjtSideStatus(s), st).Complete, d.Complete) << d.Dial;
        TWsjtSideLogged q;
        q.Dial = d.Dial;
        TWSJTData_QSOLogged logged;
        if (d.Complete)
            EXPECT_TRUE(ReadWSJTQSOLogged(WsjtSideLogged(q), logged).Complete) << d.Dial;
        else
            EXPECT_THROW(ReadWSJTQSOLogged(WsjtSideLogged(q), logged), EZrException) << d.Dial;
    }
    TWSJTData_QSOLogged logged;
    EXPECT_THROW(ReadWSJTQSOLogged(WsjtFixture("qso_logged_frequency_max.bin"), logged), EZrException);
    // The record that was in use when the previous read threw is read into again and must end with
    // a dial of 0.
    EXPECT_TRUE(ReadWSJTQSOLogged(WsjtFixture("qso_logged_without_frequency.bin"), logged).Complete);
    EXPECT_EQ(logged.Dial_frequency, 0u);

    // A dial of 100 Hz with offsets below it reads, but gives no frequency.
    TWSJTData_Status low;
    ASSERT_TRUE(ReadWSJTStatus(WsjtFixture("status_dial_100_tx_df_minus_1000.bin"), low).Complete);
    // A dial of 100 Hz with an offset of -1000 would be -900 Hz, which an unsigned result cannot
    // hold, so 0 is returned as no frequency.
    const TWSJTQSOFreqs none = WSJTQSOFreqs(0, low.Dial_Frequency, low.Tx_DF, low.Rx_DF);
    EXPECT_EQ(none.TxHz, 0u);
    EXPECT_EQ(none.RxHz, 0u);
    // With nothing logged the result is dial plus offset: 14074000 + 1500 = 14075500 for Tx,
    // 14074000 + 1200 = 14075200 for Rx. A logged frequency equal to the Tx sum still takes Rx
    // from the dial. In the fifth row the Rx sum alone would be in range, yet the Tx sum is too
    // high and both become 0. In the last row the dial's sums are out of range and the logged
    // 7074000 stands for both.
    const struct {
        uint64_t Logged, Dial;
        int32_t TxDF, RxDF;
        uint64_t TxHz, RxHz;
    } sums[] = {
        {0, 14074000, 1500, 1200, 14075500, 14075200},
        {14075500, 14074000, 1500, 1200, 14075500, 14075200},
        {0, 0x7FFFFFFFFFFFFFFFull, 1, 1, 0, 0},
        {0, ~0ull, INT32_MIN, INT32_MAX, 0, 0},
        {0, 999999999999ull, INT32_MAX, 0, 0, 0},
        {7074000, 999999999999ull, 1, 1, 7074000, 7074000},
    };
    for (const auto& c : sums) {
        const TWSJTQSOFreqs f = WSJTQSOFreqs(c.Logged, c.Dial, c.TxDF, c.RxDF);
        EXPECT_EQ(f.TxHz, c.TxHz) << c.Dial << " " << c.TxDF;
        EXPECT_EQ(f.RxHz, c.RxHz) << c.Dial << " " << c.RxDF;
    }
}

TEST(WSJTMessages, DecodeEndChecks)
{
    TWSJTData_Decode d;
    EXPECT_TRUE(ReadWSJTDecode(WsjtSideDecode("CQ K1ABC FN42"), d).Complete);
    EXPECT_EQ(d.Message, "CQ K1ABC FN42");
    EXPECT_EQ(d.snr, -12);
    // A decode ends with two bools of one byte each, so chopping two bytes removes exactly these
    // and shows that the message text alone does not complete it.
    QByteArray cut = WsjtSideDecode("CQ K1ABC FN42");
    cut.chop(2);  // ends right after the message
    TWSJTData_Decode e;
    EXPECT_FALSE(ReadWSJTDecode(cut, e).Complete);
}

TEST(WSJTMessages, FormatReportTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"7", "+07"}, {"-15", "-15"}, {"0", "+00"}, {"-7", "-07"}, {"", "???"}, {"R-7", "???"}, {"+3", "+03"},
        {"-2147483648", "-2147483648"}, {"2147483647", "+2147483647"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FormatReport(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(WSJTMessages, SentDatagramsReadBackWithQDataStream)
{
    TWSJTReplyData r;
    // Counted in milliseconds from midnight this is 12:30:15.
    r.Time = 45015000;
    r.snr = -12;
    r.Delta_time = 0.2;
    r.Delta_frequency = 1234;
    r.Mode = "~";
    r.Message = "CQ K1ABC FN42";
    const QByteArray reply = BuildWSJTReply("WSJT-X", r);
    QDataStream in(reply);
    // Fixes the stream format, so the reading does not follow the default of the Qt the tests are
    // built with.
    in.setVersion(QDataStream::Qt_5_4);
    quint32 magic, schema, type, time, df;
    qint32 snr;
    double dt;
    QByteArray id, mode, message;
    bool low;
    in >> magic >> schema >> type >> id >> time >> snr >> dt >> df >> mode >> message >> low;
    // An Ok status shows that no field was missing or short, and atEnd that nothing is left over.
    // Together they hold the datagram to exactly the eleven values read above.
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(magic, WSJTMagic);
    EXPECT_EQ(schema, 2u);
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(id, "WSJT-X");
    EXPECT_EQ(time, 45015000u);
    EXPECT_EQ(snr, -12);
    EXPECT_DOUBLE_EQ(dt, 0.2);
    EXPECT_EQ(df, 1234u);
    EXPECT_EQ(message, "CQ K1ABC FN42");

    const QByteArray halt = BuildWSJTHaltTx(QByteArray());
    QDataStream h(halt);
    QByteArray hid;
    // Starts as true so that the false expected below cannot be just its initial value.
    bool autoOnly = true;
    h >> magic >> schema >> type >> hid >> autoOnly;
    EXPECT_EQ(h.status(), QDataStream::Ok);
    EXPECT_EQ(type, 8u);
    EXPECT_TRUE(hid.isEmpty());  // before any message: an empty Id
    EXPECT_FALSE(autoOnly);
}
