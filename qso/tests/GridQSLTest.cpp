// The grid's paper-QSL items, the print queue with its export and the
// label program, on the real grid over a small log whose filter hides some
// of the selected QSOs.
#include "GridOpsTestSupport.h"
#include "qso/grid/PrintQueue.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

struct GridQSLFixture : TGridOpsFixture {
    void SetUp() override
    {
        TGridOpsFixture::SetUp();
        if (IsSkipped())
            return;
        Select({1, 3, 5, 6});
        OpenGrid();
        FilterUpToKey(4);  // 5 and 6 are selected but not shown
    }
    QString Text(int64_t key, const char* field)
    {
        const QVariant v = Field(key, QLatin1String(field));
        return v.isNull() ? QStringLiteral("NULL") : v.toString();
    }
};

TEST_F(GridQSLFixture, SelectedItemsWriteFlagsDatesLegendsAndPrintStatusOfHiddenRowsToo)
{
    const QString today = QString::number(TodayDayNumber());
    struct Case {
        const char* item;
        std::vector<std::pair<const char*, QString>> want;  // field, text of every selected row
    } const cases[] = {
        {"SelQSLSendBuroMenu", {{"QSLS", "-1"}, {"QSLS_Date", today}, {"QSLS_Legend", "Buro"}}},
        {"SelQSLSendDirectMenu", {{"QSLS", "-1"}, {"QSLS_Legend", "Direct"}}},
        {"SelQSLRBuroMenu", {{"QSLR", "-1"}, {"QSLR_Date", today}, {"QSLR_Legend", "Buro"}}},
        {"SelQSLPrintedMenu", {{"PrintQueue", "P"}}},
        // Printed cards received again are queued again.
        {"SelQSLRPrintDirectMenu", {{"QSLR", "-1"}, {"PrintQueue", "Q"}, {"QSLR_Date", today}, {"QSLR_Legend", "Direct"}}},
        {"SelQSLNotNeedMenu", {{"PrintQueue", "N"}}},
        {"SelSendToPrintQueueMenu", {{"PrintQueue", "Q"}}},
        {"SelClearPrintStatusMenu", {{"PrintQueue", ""}}},
    };
    for (const Case& c : cases) {
        Item(c.item)->trigger();
        for (int key : {1, 3, 5, 6})
            for (const auto& [field, text] : c.want)
                EXPECT_EQ(Text(key, field), text) << c.item << " key " << key << " " << field;
        for (int key : {2, 4, 7})
            EXPECT_EQ(Text(key, "PrintQueue"), QStringLiteral("NULL")) << c.item << " key " << key;
    }
    for (int key : {2, 4, 7})
        EXPECT_EQ(Text(key, "QSLS"), QStringLiteral("0"));
    EXPECT_TRUE(RecordedMessages().empty());
    // The received cards count: the countries of the selection are confirmed.
    EXPECT_EQ(CountryStatistic()->AreaStatistic("JA"), TAreaStatistic::asCfm);
    EXPECT_EQ(CountryStatistic()->AreaStatistic("G"), TAreaStatistic::asWkd);
}

// A shared filter of the operator's own SQL that fails on the log as it is
// now (the month of a number that is no date, once a QSO has a zone): the
// grid's items that read the view again throw nothing into Qt; the log is
// shown without that filter, with "Set filter error!". The items' updates
// of the selected QSOs are stored; "Select all QSO", whose QSOs are the
// filter's, marks none.
TEST_F(GridQSLFixture, ItemsThatReadTheViewAgainOverAFilterThatFailsNowDropItAndSaySo)
{
    const char* const items[] = {"SelQSLNotNeedMenu", "SelQSLPrintedMenu", "SelClearPrintStatusMenu", "SelectAllMenu"};
    for (const char* item : items) {
        SCOPED_TRACE(item);
        C().Execute(QStringLiteral("UPDATE Main SET WAZ = NULL"));
        TFilterData& f = Log->Module->Filter.MainFilter;
        f.FilterStr = QStringLiteral("Format(Nz(WAZ, 0) * 1e12, 'mmm') <> ''");
        f.Params.clear();
        f.RunBound = TSqlRunBound{};
        Log->Module->LogDataSetOpenAndSort(false);
        ASSERT_EQ(DS().RecordCount(), 10);
        ClearRecordedMessages();
        C().Execute(QStringLiteral("UPDATE Main SET WAZ = 14 WHERE KeyField = 2"));
        EXPECT_NO_THROW(Item(item)->trigger());
        const auto boxes = RecordedMessages();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Caption, QStringLiteral("Set filter error!"));
        EXPECT_TRUE(boxes[0].Text.contains(QLatin1String("is no date"))) << boxes[0].Text.toStdString();
        EXPECT_TRUE(Log->Module->Filter.MainFilter.FilterStr.isEmpty());
        ASSERT_TRUE(DS().Active());
        EXPECT_EQ(DS().RecordCount(), 10);
        EXPECT_EQ(Form->Model()->rowCount(), 10);
    }
    EXPECT_EQ(Text(5, "PrintQueue"), QString());
    EXPECT_EQ(Text(2, "SelectField"), QStringLiteral("0"));
}

// The same items over a filter that has grown slow on the log (a QSO got a
// name since it was set): the view read again stops at the filter's bound,
// keeps the QSOs it showed, and the messages window says so; "Select all
// QSO" stops at the same bound.
TEST_F(GridQSLFixture, ItemsThatReadTheViewAgainOverAFilterGrownSlowKeepTheViewAndSaySo)
{
    C().Execute(QStringLiteral("UPDATE Main SET Name = NULL"));
    TFilterData& f = Log->Module->Filter.MainFilter;
    f.FilterStr = QStringLiteral("Name IS NULL OR EXISTS (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                 "WHERE x < 30000000) SELECT 1 FROM c WHERE x < 0)");
    f.Params.clear();
    f.RunBound = TSqlRunBound{};
    f.RunBound->TimeLimitMs = 300;
    Log->Module->LogDataSetOpenAndSort(false);
    ASSERT_EQ(DS().RecordCount(), 10);
    C().Execute(QStringLiteral("UPDATE Main SET Name = 'Ivan' WHERE KeyField = 2"));
    MessagesQueue().GetTextAndDelete();
    ClearRecordedMessages();
    EXPECT_NO_THROW(Item("SelQSLNotNeedMenu")->trigger());
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(DS().RecordCount(), 10);
    EXPECT_EQ(Text(5, "PrintQueue"), QStringLiteral("N"));
    const QString told = MessagesQueue().GetTextAndDelete();
    EXPECT_TRUE(told.contains("shows the QSOs it showed before") && told.contains("did not end")) << told.toStdString();
    // "Select all QSO" reads the filter's QSOs under its bound first: none
    // is marked, and the window says why.
    C().Execute(QStringLiteral("UPDATE Main SET SelectField = False"));
    EXPECT_NO_THROW(Item("SelectAllMenu")->trigger());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("No QSO is marked") && RecordedMessages()[0].Text.contains("did not end"))
        << RecordedMessages()[0].Text.toStdString();
    EXPECT_EQ(Log->Rows("SelectField = True"), 0);
    EXPECT_EQ(DS().RecordCount(), 10);
    EXPECT_FALSE(Log->Module->Filter.MainFilter.FilterStr.isEmpty());
}

TEST_F(GridQSLFixture, CurrentQSOItemsPostThroughTheLogAndItsHandlers)
{
    ASSERT_TRUE(DS().Locate(3));
    Item("QSLReceivedMenu")->trigger();
    EXPECT_EQ(Text(3, "QSLR"), QStringLiteral("-1"));
    EXPECT_EQ(Text(3, "QSLR_Date"), QString::number(TodayDayNumber()));  // the handler's date
    EXPECT_EQ(CountryStatistic()->AreaStatistic("F"), TAreaStatistic::asCfm);
    Item("QSLReceivedSentMenu")->trigger();
    EXPECT_EQ(Text(3, "QSLS"), QStringLiteral("-1"));
    struct Case {
        int hotKey;
        const char* item;
        const char* printQueue;
    } const cases[] = {{115, nullptr, "Q"}, {0, "QSLPrintedMenu", "P"}, {0, "QSLNotNeedMenu", "N"}, {116, nullptr, ""}};
    for (const Case& c : cases) {
        if (c.hotKey)
            Form->HotKeys(c.hotKey);
        else
            Item(c.item)->trigger();
        EXPECT_EQ(Text(3, "PrintQueue"), QLatin1String(c.printQueue)) << c.hotKey << " " << (c.item ? c.item : "");
    }
    EXPECT_EQ(DS().Value("KeyField").toInt(), 3);
    // Hot keys 117 and 118 are the selected QSOs' queue items.
    Form->HotKeys(117);
    EXPECT_EQ(Text(5, "PrintQueue"), QStringLiteral("Q"));
    Form->HotKeys(118);
    EXPECT_EQ(Text(5, "PrintQueue"), QString());
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(GridQSLFixture, AllWithTheCurrentStationBindsTheCallAndConfirmsTheCountry)
{
    // A call that would break a spliced statement.
    C().Execute("UPDATE Main SET Call = 'F5X''Y Z' WHERE Country = 'F'");
    Log->Module->LogDataSetOpenAndSort(false);
    ASSERT_TRUE(DS().Locate(3));
    EXPECT_EQ(CountryStatistic()->AreaStatistic("F"), TAreaStatistic::asWkd);
    Item("QSLForAllStationMenu")->trigger();
    EXPECT_TRUE(RecordedMessages().empty());
    for (int key : {3, 10}) {  // 10 is outside the filter
        EXPECT_EQ(Text(key, "QSLR"), QStringLiteral("-1"));
        EXPECT_EQ(Text(key, "QSLS"), QStringLiteral("-1"));
    }
    EXPECT_EQ(Text(1, "QSLR"), QStringLiteral("0"));
    EXPECT_EQ(CountryStatistic()->AreaStatistic("F"), TAreaStatistic::asCfm);
    EXPECT_EQ(DS().Value("KeyField").toInt(), 3);
}

TEST_F(GridQSLFixture, QueueExportWritesTheQueueMarksOnlyItPrintedAndKeepsItOnFailure)
{
    C().Execute("UPDATE Main SET PrintQueue = 'Q' WHERE KeyField IN (2, 5, 7)");
    C().Execute("UPDATE Main SET PrintQueue = 'N' WHERE KeyField = 8");
    // An unwritable path: the queue stays.
    Form->AskSaveFileName = [](const QString&, const QString&, const QString&, const QString&) { return QStringLiteral("/proc/nope/queue.adi"); };
    Item("ExportPrintQueueMenu")->trigger();
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(Log->Rows("PrintQueue = 'Q'"), 3);
    ClearRecordedMessages();

    QTemporaryDir dir;
    const QString file = dir.filePath("queue.adi");
    Form->AskSaveFileName = [&](const QString& title, const QString& filter, const QString&, const QString& suffix) {
        EXPECT_EQ(title, QStringLiteral("Convert to ADIF file"));
        EXPECT_TRUE(filter.contains("*.adi"));
        EXPECT_EQ(suffix, QStringLiteral("adi"));
        return file;
    };
    Item("ExportPrintQueueMenu")->trigger();
    EXPECT_EQ(Log->Rows("PrintQueue = 'P'"), 3);
    EXPECT_EQ(Log->Rows("PrintQueue = 'N'"), 1);
    // The file read back holds the queue: its three QSOs, hidden ones too.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_EQ(text.count("<EOR>") + text.count("<eor>"), 3);
    for (const char* call : {"DL1ABC", "JA1ZZZ", "OH2BH"})
        EXPECT_TRUE(text.contains(call)) << call;
    EXPECT_FALSE(text.contains("OK1XX"));

    // "Set printed QSL as send": sent today, print status cleared ('').
    Item("SetPrintedAsSendMenu")->trigger();
    EXPECT_EQ(Log->Rows(QStringLiteral("QSLS = True AND QSLS_Date = %1 AND PrintQueue = ''").arg(TodayDayNumber())), 3);
    EXPECT_EQ(Log->Rows("PrintQueue = 'N' AND QSLS = False"), 1);
}

TEST_F(GridQSLFixture, QueuedWhileExportingStaysQueued)
{
    C().Execute("UPDATE Main SET PrintQueue = 'Q' WHERE KeyField IN (2, 5)");
    std::vector<int64_t> keys;
    QTemporaryDir dir;
    ASSERT_TRUE(ExportPrintQueueOfLog(*Log->Module, dir.filePath("q.adi"), keys));
    EXPECT_EQ(keys, (std::vector<int64_t>{2, 5}));
    // A QSO queued after the file was written is not counted as printed.
    C().Execute("UPDATE Main SET PrintQueue = 'Q' WHERE KeyField = 9");
    EXPECT_EQ(MovePrintQueueOfKeys(C(), "Main", {2, 5, 9}, "P", "Q"), 2);
    EXPECT_EQ(Log->Rows("PrintQueue = 'Q'"), 3);
    // An empty queue writes an empty file and changes nothing.
    C().Execute("UPDATE Main SET PrintQueue = 'N'");
    EXPECT_TRUE(ExportPrintQueueOfLog(*Log->Module, dir.filePath("e.adi"), keys));
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(Log->Rows("PrintQueue = 'N'"), 10);
}

TEST_F(GridQSLFixture, LabelProgramGetsBothPathsAndAFailedStartQueuesAgain)
{
    QTemporaryDir dir;
    QDir().mkpath(Log->Dir.path() + "/Temp");
    const QString form = dir.filePath("QSL form.lxq");
    QFile(form).open(QIODevice::WriteOnly);
    C().Execute("UPDATE Main SET PrintQueue = 'Q' WHERE KeyField IN (1, 6)");
    bool installed = false, starts = false;
    QStringList started;
    GridFormHooks().QSLLabelFormFile = [&] { return form; };
    GridFormHooks().CheckLabelProgram = [&] { return installed; };
    GridFormHooks().StartLabelProgram = [&](const QString& f, const QString& adi) {
        started = {f, adi};
        return starts;
    };
    Form.reset();
    OpenGrid();
    // Without the program nothing is exported.
    Item("SendPrintQueueMenu")->trigger();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(Log->Rows("PrintQueue = 'Q'"), 2);
    // A start that fails leaves the queue.
    installed = true;
    Item("SendPrintQueueMenu")->trigger();
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[0], form);
    EXPECT_EQ(started[1], Log->Dir.path() + "/Temp/TmpPrint.adi");
    EXPECT_TRUE(QFileInfo::exists(started[1]));
    EXPECT_EQ(Log->Rows("PrintQueue = 'Q'"), 2);
    starts = true;
    Item("SendPrintQueueMenu")->trigger();
    EXPECT_EQ(Log->Rows("PrintQueue = 'P'"), 2);
    // A missing form stops first.
    QFile::remove(form);
    started.clear();
    C().Execute("UPDATE Main SET PrintQueue = 'Q' WHERE KeyField = 3");
    Item("SendPrintQueueMenu")->trigger();
    EXPECT_TRUE(started.isEmpty());
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_TRUE(RecordedMessages().back().Text.contains("Goto setup and check file name!"));
    EXPECT_EQ(Log->Rows("PrintQueue = 'Q'"), 1);
}

}  // namespace
