/*
 * Checks that parsed ADIF records are stored as rows of the log, and which program hooks run
 * around each insertion. The fixture opens a fresh log, installs hooks that append their names to
 * one shared list, and feeds bytes through the real parser into the insertion. Tests then compare
 * the table, the reported issues and that list. The hooks and the log module are global, so they
 * are set before each test and reset after it.
 */
#include "ExchangeTestSupport.h"
#include "Utils/station/ProgramServices.h"
#include "exchange/adif/ADIFInsert.h"
#include "exchange/ExchangeHooks.h"
#include "log/StatisticRebuild.h"
#include "log/dataset/ZrDataSet.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/core/Utils_DateTime.h"
#include <gtest/gtest.h>

struct ADIFInsert : ::testing::Test {
    std::unique_ptr<TWorkedLog> Log;
    TZrDataSet* DataSet = nullptr;
    QStringList Calls;  // hook calls in order

    void SetUp() override
    {
        InitBuiltInLogFields();
        Log = std::make_unique<TWorkedLog>();
        Log->Open();
        ASSERT_TRUE(Log->Module->LogDataSet->Active());
        DataSet = Log->Module->LogDataSet.get();
        // The log's Call handler: it must stay out of the record's writing.
        Log->Module->DataSetHandlers.LogDataSetCallChange = [this](TZrDataSet&, int) { Calls << "call change"; };
        SetLogModule(Log->Module.get());
        TExchangeHooks& h = ExchangeHooks();
        h.QSOEntryExists = [] { return true; };
        h.FromQSOEntryToGridForm = [this](const QString& call, TQSOValues&) { Calls << "entry " + call; };
        h.ClearQSOEntryCall = [this] { Calls << "clear call"; };
        ProgramServices().SetShowSpotOnWindows = [this](bool on) { Calls << QString("spots %1").arg(on); };
        h.ActiveTrxModeName = [] { return QStringLiteral("USB"); };
        StationHooks().ActiveTxFreqMHz = [] { return 7.1; };
    }
    void TearDown() override
    {
        // The global module pointer is cleared before the log that owns the module is destroyed,
        // so it does not dangle.
        SetLogModule(nullptr);
        Log.reset();
        ExchangeHooks() = TExchangeHooks();
        ProgramServices() = TProgramServices();
        StationHooks().ActiveTxFreqMHz = nullptr;
    }
    // Each record goes straight into the log, so the result carries the parser's return value and
    // issues but no records; tests read the rows instead.
    TReadResult Insert(const QByteArray& bytes)
    {
        TReadResult res;
        res.Result = ParseADIFBuffer(
            bytes.constData(), bytes.size(), TADIFFieldMap::FromLogFieldTable(LogFieldTable(), LogFieldCountConst),
            [&](TADIFRecord& r) { return InsertParsedADIFRecord(r, *Log->Module); },
            [&](const TADIFIssue& i) { res.Issues.push_back(i); });
        return res;
    }
    int64_t Rows() { return Log->C().ExecuteScalar("SELECT COUNT(*) FROM Main").toLongLong(); }
};

TEST_F(ADIFInsert, StoresTheRecordWithTheHooksInOrder)
{
    const TReadResult r = Insert("<CALL:5>dl1ab<QSO_DATE:8>20240315<TIME_ON:4>1230<MODE:2>CW<NAME:3>Bob"
                                 "<GRIDSQUARE:6>jo62qm<FREQ:6>14,025<EOR>");
    EXPECT_TRUE(r.Issues.empty());
    ASSERT_EQ(Rows(), 1);
    DataSet->Refresh();
    DataSet->First();
    EXPECT_EQ(DataSet->Value("Call").toString(), "DL1AB");
    EXPECT_EQ(DataSet->Value("DateQSO").toDouble(), EncodeDate(2024, 3, 15));
    EXPECT_NEAR(DataSet->Value("TimeQSO").toDouble(), EncodeTime(12, 30, 0, 0), 1e-9);
    // The input writes the frequency with a decimal comma, "14,025", and it must still be stored
    // as 14.025.
    EXPECT_DOUBLE_EQ(DataSet->Value("Freq").toDouble(), 14.025);
    EXPECT_EQ(DataSet->Value("Mode").toString(), "CW");
    EXPECT_EQ(DataSet->Value("Name").toString(), "Bob");
    EXPECT_EQ(DataSet->Value("WWLoc").toString(), "JO62QM");
    // The list is compared whole, so it proves the order and also that the log's own Call handler
    // added nothing during the insertion.
    EXPECT_EQ(Calls, QStringList({"spots 0", "entry DL1AB", "clear call", "spots 1"}));
    // The Call handler is back once the record is stored.
    DataSet->Edit();
    // Cancel drops this change again; the edit is there to make the handler fire.
    DataSet->SetValue("Call", "DL1AC");
    DataSet->Cancel();
    EXPECT_EQ(Calls.last(), "call change");
}

TEST_F(ADIFInsert, RadioGivesWhatTheRecordLacks)
{
    Insert("<CALL:4>K1AB<QSO_DATE:8>20240315<TIME_ON:6>123000<EOR>");
    ASSERT_EQ(Rows(), 1);
    DataSet->Refresh();
    DataSet->First();
    // The record has neither FREQ nor MODE, so both values come from the hooks set in SetUp.
    EXPECT_DOUBLE_EQ(DataSet->Value("Freq").toDouble(), 7.1);
    EXPECT_EQ(DataSet->Value("Mode").toString(), "USB");
}

TEST_F(ADIFInsert, InvalidDateOrTimeIsRefusedAndReported)
{
    // Three records are refused: 31 February, the time 25:61, and a missing date. The fourth, at
    // 00:01, is valid and shows that reading goes on after refusals.
    const TReadResult r = Insert("<CALL:4>K1AB<QSO_DATE:8>20240231<TIME_ON:4>1230<EOR>\r\n"
                                 "<CALL:4>K1AC<QSO_DATE:8>20240301<TIME_ON:4>2561<EOR>\r\n"
                                 "<CALL:4>K1AD<TIME_ON:4>1230<EOR>\r\n"
                                 "<CALL:4>K1AE<QSO_DATE:8>20240301<TIME_ON:4>0001<EOR>");
    EXPECT_EQ(Rows(), 1);
    ASSERT_EQ(r.Issues.size(), 3u);
    EXPECT_EQ(r.Issues[0].Kind, TADIFIssueKind::CallbackFailed);
    EXPECT_TRUE(r.Issues[0].Message.contains("20240231")) << r.Issues[0].Message.toStdString();
    // Each record stands on its own line, so the line number tells which one was refused.
    EXPECT_EQ(r.Issues[1].Line, 2);
    EXPECT_EQ(r.Issues[2].Line, 3);
    // Nothing was paused for the refused records.
    EXPECT_EQ(Calls.count("spots 0"), 1);
}

TEST_F(ADIFInsert, NothingWithoutTheQSOEntryWindow)
{
    // The rest of the fixture stays in place, so the missing hook alone must prevent both the row
    // and the hook calls.
    ExchangeHooks().QSOEntryExists = nullptr;
    Insert("<CALL:4>K1AB<QSO_DATE:8>20240315<TIME_ON:4>1230<EOR>");
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(Calls.isEmpty());
}
