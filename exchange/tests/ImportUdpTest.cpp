// ADIF datagrams over real UDP into a real log: the broadcast receiver on
// a loopback port of its own, its ADIF target storing through the received
// record insert as the program wires it.
#include "ImportTestSupport.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/station/BroadcastDataServer.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/ShowMessagesForm.h"
#include "exchange/imports/ImportRecord.h"
#include <QHostAddress>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

// Only the ADIF target does anything.
struct TUdpImportTargets : TBroadcastDataTargets {
    TLogDataModule& Module;
    int Buffers = 0;
    explicit TUdpImportTargets(TLogDataModule& module) : Module(module) {}
    int64_t ActiveTrxTxFreq() override { return 0; }
    void SetActiveTrxTxFreq(int64_t) override {}
    void SetActiveTrxMode(const QString&, int64_t) override {}
    bool QSOEntryExists() override { return false; }
    void SetQSOEntryCall(const QString&) override {}
    void AppendQSO(const TQSOValues&) override {}
    void InsertToSpot(const QString&, const QString&, uint64_t, const QString&, const QString&, uint8_t) override {}
    // Counts the buffer before storing it, so the test can watch Buffers to see that a datagram
    // was delivered, whether or not its record turns out to be new.
    int ImportADIFBuffer(const QByteArray& buffer) override
    {
        ++Buffers;
        return StoreReceivedADIF(Module, buffer);
    }
    void RefreshGridForm() override {}
};

}  // namespace

struct ImportUdp : TImportTestLog {};

TEST_F(ImportUdp, CyrillicNameArrivesIntactAndTheSameDatagramTwiceStoresOneQSO)
{
    // Emptied first so that the text checked at the end comes from this test.
    MessagesQueue().Clear();
    TUdpImportTargets targets(*Log->Module);
    // Port 0 lets the system pick a free port. The wait below is needed because the sender can't
    // address a datagram until BoundPort is known.
    TBroadcastDataServer server(bstContact_ADIF, 0, liLocalhost, &targets);
    ASSERT_TRUE(ProcessEventsUntil([&] { return server.BoundPort() != 0; }));

    const QByteArray name = QString::fromUtf8("Пётр Иванович").toUtf8();  // 25 bytes, 13 characters
    // The NAME length is the UTF-8 byte count, 25. With the character count, 13, a reader that
    // counts bytes would stop after the second letter of the second word.
    const QByteArray record = "<CALL:6>UA3ABC<QSO_DATE:8>20240305<TIME_ON:6>120000<BAND:3>20M<MODE:3>SSB<NAME:" +
                              QByteArray::number(name.size()) + ">" + name + "<EOR>";
    const QByteArray wrapped = "<command:3>Log<parameters:" + QByteArray::number(record.size()) + ">" + record;
    QUdpSocket sender;
    // The QSO comes twice in the wrapped form and then as bare ADIF, so both forms must be
    // accepted and meet the same duplicate check. Waiting for each one keeps the three stores
    // apart.
    for (const QByteArray& datagram : {wrapped, wrapped, record}) {
        const int before = targets.Buffers;
        ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress::LocalHost, server.BoundPort()), datagram.size());
        ASSERT_TRUE(ProcessEventsUntil([&] { return targets.Buffers > before; }));
    }
    EXPECT_EQ(Log->Rows("1=1"), 1);
    EXPECT_EQ(Log->Rows("Call='UA3ABC'"), 1);
    // A second connection to the log's file reads back the name as it was stored.
    TZrConnection c;
    c.Open(Log->Path);
    EXPECT_EQ(c.ExecuteScalar("SELECT Name FROM Main").toString(), QString::fromUtf8("Пётр Иванович"));
    EXPECT_TRUE(MessagesQueue().GetText().contains("not stored again: UA3ABC"));
}
