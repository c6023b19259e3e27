// The WSJT-X datagrams: the received field lists with their end checks,
// FormatReport, and the sent datagrams read back with Qt's own QDataStream.
#include "WSJTTestSupport.h"
#include <QDataStream>
#include <gtest/gtest.h>

TEST(WSJTMessages, ShortDatagramsAndTheType)
{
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
        EXPECT_GE(r.Fields, 7);
        EXPECT_EQ(st.Id, "WSJT-X");
        EXPECT_TRUE(st.Tx_Enabled);
    }
    {
        // Only Tx_first after Fast_mode (schema 2): complete.
        QByteArray b = WsjtSideStatus(s, false);
        b.append('\0');
        TWSJTData_Status st;
        EXPECT_TRUE(ReadWSJTStatus(b, st).Complete);
    }
    {
        // A string whose length runs past the end.
        QByteArray b = WsjtSideHeader(wsjtStatus);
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
            EXPECT_NEAR(logged.Date_Time_Off, q.Off, 1e-8);
            EXPECT_EQ(logged.My_call.isEmpty(), !c.hasMyCall) << c.fields;
        }
    }
    TWSJTData_QSOLogged all;
    ReadWSJTQSOLogged(WsjtSideLogged(q), all);
    EXPECT_EQ(all.ADIF_Propagation_mode, "ES");
}

TEST(WSJTMessages, DecodeEndChecks)
{
    TWSJTData_Decode d;
    EXPECT_TRUE(ReadWSJTDecode(WsjtSideDecode("CQ K1ABC FN42"), d).Complete);
    EXPECT_EQ(d.Message, "CQ K1ABC FN42");
    EXPECT_EQ(d.snr, -12);
    QByteArray cut = WsjtSideDecode("CQ K1ABC FN42");
    cut.chop(2);  // ends right after the message
    TWSJTData_Decode e;
    EXPECT_FALSE(ReadWSJTDecode(cut, e).Complete);
}

TEST(WSJTMessages, FormatReportTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"7", "+07"}, {"-15", "-15"}, {"0", "+00"}, {"-7", "-07"}, {"", "???"}, {"R-7", "???"}, {"+3", "+03"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FormatReport(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(WSJTMessages, SentDatagramsReadBackWithQDataStream)
{
    TWSJTReplyData r;
    r.Time = 45015000;
    r.snr = -12;
    r.Delta_time = 0.2;
    r.Delta_frequency = 1234;
    r.Mode = "~";
    r.Message = "CQ K1ABC FN42";
    const QByteArray reply = BuildWSJTReply("WSJT-X", r);
    QDataStream in(reply);
    in.setVersion(QDataStream::Qt_5_4);
    quint32 magic, schema, type, time, df;
    qint32 snr;
    double dt;
    QByteArray id, mode, message;
    bool low;
    in >> magic >> schema >> type >> id >> time >> snr >> dt >> df >> mode >> message >> low;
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
    bool autoOnly = true;
    h >> magic >> schema >> type >> hid >> autoOnly;
    EXPECT_EQ(h.status(), QDataStream::Ok);
    EXPECT_EQ(type, 8u);
    EXPECT_TRUE(hid.isEmpty());  // before any message: an empty Id
    EXPECT_FALSE(autoOnly);
}
