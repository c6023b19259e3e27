/*
 * Runs the manager search against a local HTTP server and two Access databases created anew for
 * each fixture test. Calls of the selected log rows go out one request each, the first line of an
 * answer is read as a call sign, and the window's table collects the results until an insert
 * copies them into the log's Via column. A separate test merges found managers into the user
 * database. The fixture keeps ownership of both connections and lends the log to the host by raw
 * pointer, so tear-down has to follow a fixed order.
 */
#include "CallbookTestSupport.h"
#include "callbooks/ManagersTable.h"
#include "callbooks/Quillbeck.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/Utils_Access.h"

// The expected values fix the parsing: only the first line counts, a colon ends the call, blanks
// around it go and letters become capitals, so "  f4abc:\nx" gives F4ABC. A line without a colon
// is taken whole if it looks like a call, as EA5/M0XYZ does.
TEST(QuillbeckAnswers, TheFirstLineReadsAsACallOrGivesNothing)
{
    const struct {
        const char* Answer;
        const char* Manager;
    } cases[] = {
        {"DL1ABC: via bureau since 2020\r\nmore", "DL1ABC"},
        {"  f4abc:\nx", "F4ABC"},
        {"EA5/M0XYZ", "EA5/M0XYZ"},
        {"Nothing found!", ""},
        {"", ""},
        {"<html><head><title>Error</title></head>", ""},
        {"Service unavailable", ""},
        {"ABC", ""},  // no digit: no call sign
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuillbeckManagerOfAnswer(QString::fromUtf8(c.Answer)), QString::fromUtf8(c.Manager)) << c.Answer;
}

namespace {
// The handler reads Answers at request time, so a test can change an answer between two searches
// without setting the route again.
struct TQuillbeckFixture : TLookupFixture {
    std::unique_ptr<TZrConnection> LogDb, UserDb;
    std::map<QString, QByteArray> Answers;
    void SetUp() override
    {
        TLookupFixture::SetUp();
        const QString log = Dir.filePath(QStringLiteral("Log/Main.kvr2"));
        const QString user = Dir.filePath(QStringLiteral("DATA/UserDataBase.mdb"));
        QDir().mkpath(Dir.filePath(QStringLiteral("Log")));
        QDir().mkpath(Dir.filePath(QStringLiteral("DATA")));
        for (const QString& f : {log, user}) {
            QString error;
            // Failure is judged by the error text alone.
            CreateAccessDatabase(f, error);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
        ASSERT_TRUE(CreateTableWithCounterKey(log, QStringLiteral("MyLog"), QStringLiteral("KeyField"), QString(),
                                              QStringLiteral("Call TEXT(20), Via TEXT(20), SelectField BIT")));
        ASSERT_TRUE(CreateTableWithCounterKey(user, QStringLiteral("QSLManagers"), QStringLiteral("Id"), QString(),
                                              QStringLiteral("DXCall TEXT(20), Manager TEXT(20), FromDate DATETIME, ToDate DATETIME")));
        LogDb = CreateADOConnection(log);
        UserDb = CreateADOConnection(user);
        // A failed assertion here makes gtest skip the test body but still run TearDown, which
        // copes with connections that were not made.
        ASSERT_TRUE(LogDb && UserDb);
        // The counter key numbers these rows 1 to 4 in this order, and ViaOf() relies on it. The
        // repeated call shows that duplicates share a request, the last row that unselected ones
        // are passed over.
        const std::pair<const char*, bool> qsos[] = {{"3B8XYZ", true}, {"3B8XYZ", true}, {"VK9XX", true}, {"ZZ1ZZ", false}};
        for (const auto& [call, selected] : qsos)
            LogDb->Execute(QStringLiteral("INSERT INTO MyLog (Call, Via, SelectField) VALUES (:C, 'old', :S)"),
                           {{"C", QLatin1String(call)}, {"S", ToJetValue(selected)}});
        Host.Log = LogDb.get();
        Host.LogTable = QStringLiteral("MyLog");
        Main->WriteString(QStringLiteral("CallBook"), QStringLiteral("QuillbeckURL"), Server.Url());
        Answers[QStringLiteral("3B8XYZ")] = "F4ABC: via bureau\r\n";
        Answers[QStringLiteral("VK9XX")] = "Nothing found!";
        Server.Route("/directsearch/directsearch.aspx", [this](const TTestHTTPServer::TRequest& r) {
            TTestHTTPServer::TAnswer a;
            // The 5 skips "call=" itself; the rest of the path up to its end is the key, so
            // "call=VK9XX" looks up VK9XX. A call without an entry gets an empty body.
            a.Body = Answers[QString::fromLatin1(r.Path.mid(r.Path.indexOf("call=") + 5))];
            return a;
        });
    }
    void TearDown() override
    {
        // The host's borrowed pointer is cleared before its connection is destroyed, and both
        // connections are closed before the base fixture cleans up.
        Host.Log = nullptr;
        LogDb.reset();
        UserDb.reset();
        TLookupFixture::TearDown();
    }
    QString ViaOf(int key) { return LogDb->ExecuteScalar(QStringLiteral("SELECT Via FROM MyLog WHERE KeyField = :K"), {{"K", key}}).toString(); }
};
}  // namespace

TEST_F(TQuillbeckFixture, OneRequestPerSelectedCallAndManagersIntoTheLog)
{
    // Four rows shrink to two calls: the second 3B8XYZ is a duplicate and ZZ1ZZ is not selected.
    EXPECT_EQ(SelectedQSOCalls(*LogDb, QStringLiteral("MyLog")), QStringList({"3B8XYZ", "VK9XX"}));
    EXPECT_TRUE(SelectedQSOCalls(*LogDb, QStringLiteral("My]Log; DROP TABLE MyLog")).isEmpty());
    auto* form = new TQuillbeckForm;
    form->SearchButtonClick();
    // Both conditions are needed: F4ABC may arrive while the request for VK9XX is still running,
    // and the counts below need both finished.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->ManagersTable->ManagerOf("3B8XYZ") == QLatin1String("F4ABC") &&
                                                 form->GetThreadList()->ThreadsCount() == 0; }, 10000));
    // VK9XX has its row as well, though its answer named no manager.
    EXPECT_EQ(form->ManagersTable->Count(), 2);
    EXPECT_EQ(Server.CountRequests("/directsearch/directsearch.aspx"), 2);
    EXPECT_EQ(form->Caption(), Server.Url());
    // A second search asks again but keeps a manager already there.
    Answers[QStringLiteral("3B8XYZ")] = "M0XYZ";
    form->SearchButtonClick();
    // The server's count runs on from the first search: 2 requests then and 2 now make 4.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.CountRequests("/directsearch/directsearch.aspx") == 4 &&
                                                 form->GetThreadList()->ThreadsCount() == 0; }, 10000));
    // The condition is never true, so this just runs the event loop for 50 ms. A late result that
    // replaced the manager would show up in the next check.
    ProcessEventsUntil([] { return false; }, 50);
    EXPECT_EQ(form->ManagersTable->ManagerOf("3B8XYZ"), QStringLiteral("F4ABC"));
    form->InsertInLogButtonClick();
    // One manager found fills both rows of the same call, keys 1 and 2.
    EXPECT_EQ(ViaOf(1), QStringLiteral("F4ABC"));
    EXPECT_EQ(ViaOf(2), QStringLiteral("F4ABC"));
    EXPECT_EQ(ViaOf(3), QStringLiteral("old"));  // no manager found
    EXPECT_EQ(ViaOf(4), QStringLiteral("old"));  // not selected
    // The log is reopened once for the whole insert, not once per changed row.
    EXPECT_EQ(Host.LogReopened, 1);
    delete form;
}

TEST_F(TQuillbeckFixture, MergingTheSameManagerTwiceADayKeepsOneRow)
{
    const QDate day(2026, 3, 1);
    const QList<QPair<QString, QString>> found = {{"3B8XYZ", "F4ABC"}};
    EXPECT_EQ(MergeFoundManagers(*UserDb, found, day), 1);
    // The result is 1 again although no row is added, so it is not a count of new rows.
    EXPECT_EQ(MergeFoundManagers(*UserDb, found, day), 1);
    EXPECT_EQ(UserDb->ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM QSLManagers")).toInt(), 1);
    // The same manager found later moves the end date of the existing row: 1 March plus 5 days
    // makes ToDate 6 March.
    MergeFoundManagers(*UserDb, found, day.addDays(5));
    EXPECT_EQ(UserDb->ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM QSLManagers")).toInt(), 1);
    EXPECT_EQ(UserDb->ExecuteScalar(QStringLiteral("SELECT ToDate FROM QSLManagers")), ToJetValue(day.addDays(5)));
    // Another manager for the same call gets a row of its own instead of replacing the first.
    MergeFoundManagers(*UserDb, {{"3B8XYZ", "M0XYZ"}}, day.addDays(6));
    EXPECT_EQ(UserDb->ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM QSLManagers")).toInt(), 2);
}

// Without the service's address the window keeps a plain caption and a box
// says what to set, when it opens and at a search; nothing is asked.
TEST_F(TQuillbeckFixture, WithoutAnAddressABoxSaysWhatToSet)
{
    Main->WriteString(QStringLiteral("CallBook"), QStringLiteral("QuillbeckURL"), QString());
    ClearRecordedMessages();
    auto* form = new TQuillbeckForm;
    form->show();
    EXPECT_EQ(form->Caption(), QStringLiteral("Quillbeck"));
    // The box at opening comes through the event loop, so the test has to wait for it; the one at
    // a search is there as soon as the click returns.
    ASSERT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }, 5000));
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Set the Quillbeck address (CallBook/QuillbeckURL) first!")));
    // Cleared so that the single message counted below belongs to the search.
    ClearRecordedMessages();
    form->SearchButtonClick();
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(Server.CountRequests("/directsearch/directsearch.aspx"), 0);
    EXPECT_EQ(form->ManagersTable->Count(), 0);
    delete form;
}
