/*
 * Checks how the events of an open log reach several listeners: who is told, in what order and
 * with what values. The fixture registers two recorders that turn an event into a line of text in
 * one shared list, so a test compares whole lists and an extra, missing or swapped event shows.
 * Steps drive the log's data set, and Run returns just what was recorded during one step.
 * Registrations outlive a test's local variables, so whatever a test adds has to be removed before
 * the fixture goes.
 */
#include "log/LogDataSetEvents.h"
#include "log/LogListener.h"
#include "log/StatisticRebuild.h"
#include "WorkedTestSupport.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/tests/support/TestSupport.h"

namespace {

// Two windows that follow the log, each writing what it is told as
// "<window> <event> <details>" into one list.
struct LogListenerFixture : ::testing::Test {
    std::unique_ptr<TWorkedLog> Log;
    // Shared by the recorders, so the order of its lines is the order of the calls across windows.
    // Run empties it before a step.
    std::vector<QString> Told;
    // Tokens handed out by Add, needed to remove or replace a listener later.
    int First = 0, Second = 0;

    // The module has to exist before its hooks and events can be installed. The grid is added
    // before the editor, and the expected lists rely on that order.
    void SetUp() override
    {
        LoadShippedBandModeTables();
        ResetWorkedStores();
        ClearRecordedMessages();
        Log = std::make_unique<TWorkedLog>();
        InstallWorkedStatisticHooks(Log->Module.get());
        InstallLogDataSetEvents(*Log->Module);
        First = LogListeners().Add(Recorder("grid"));
        Second = LogListeners().Add(Recorder("editor"));
    }
    // The recorders hold a pointer to this fixture, so they are removed before it is destroyed.
    // Log is released last because uninstalling the events still uses its module.
    void TearDown() override
    {
        LogListeners().Remove(First);
        LogListeners().Remove(Second);
        UninstallLogDataSetEvents(*Log->Module);
        InstallWorkedStatisticHooks(nullptr);
        Log.reset();
    }
    TZrDataSet& DS() { return *Log->Module->LogDataSet; }

    // A "-" stands for a row that is absent or a column that does not exist, while a null value
    // gives an empty text. An insert has no row before, so its Call reads "->F5XYZ", that is "-",
    // then ">", then the new value.
    static QString Field(const TLogPosted& p, const TZrRecord* row, const char* name)
    {
        const int i = p.DataSet->FieldIndex(QString::fromLatin1(name));
        return row && i >= 0 ? (*row)[i].toString() : QStringLiteral("-");
    }
    TLogListener Recorder(const QString& window)
    {
        TLogListener l;
        l.Opened = [this, window] { Told.push_back(window + " opened"); };
        l.Scrolled = [this, window](const TLogScrolled& s) {
            Told.push_back(window + QStringLiteral(" scrolled %1 %2/%3 %4")
                                        .arg(s.FromDataSet ? "moved" : "deleting")
                                        .arg(s.RecNo)
                                        .arg(s.RecordCount)
                                        .arg(s.Call));
        };
        l.Deleted = [this, window] { Told.push_back(window + " deleted"); };
        l.Posted = [this, window](const TLogPosted& p) {
            const char* kind = p.Kind == TLogPosted::TKind::Inserted ? "inserted" : p.Kind == TLogPosted::TKind::Edited ? "edited" : "deleted";
            Told.push_back(window + QStringLiteral(" posted %1 key %2 %3>%4 %5>%6")
                                        .arg(kind)
                                        .arg(p.Key)
                                        .arg(Field(p, p.Before, "Call"), Field(p, p.After, "Call"))
                                        .arg(Field(p, p.Before, "Name"), Field(p, p.After, "Name")));
        };
        l.LogSelected = [this, window](bool running, bool reloaded) {
            Told.push_back(window + QStringLiteral(" selected %1 %2").arg(running).arg(reloaded));
        };
        return l;
    }
    // Returns a copy, so a later step can clear the list without touching a result already taken.
    std::vector<QString> Run(const std::function<void()>& step)
    {
        Told.clear();
        step();
        return Told;
    }
};

}  // namespace

// One QSO through the log: every listener is told each event, in the order
// the listeners were registered, with the row's key and its values before
// and after.
TEST_F(LogListenerFixture, TheLogTellsEveryListenerInRegistrationOrder)
{
    // Inserted before the log is opened, so the open finds one row to stand on. The next key is
    // then expected to be this one plus 1.
    const qint64 old = Log->Insert({{"Call", "DL1AAA"}, {"Name", "Hans"}, {"DateQSO", WorkedDay(2024, 3, 4)}});
    struct Step {
        const char* What;
        std::function<void()> Do;
        std::vector<QString> Told;
    };
    const QString oldKey = QString::number(old), newKey = QString::number(old + 1);
    // The steps build on each other and can't be reordered: the insert makes it two rows, First
    // goes back to DL1AAA at 1/2, and the delete removes that row and leaves F5XYZ at 1/1.
    const Step steps[] = {
        // The open stands on the first place, then goes to the last QSO.
        {"open", [&] { Log->Open(); },
         {"grid selected 1 0", "editor selected 1 0", "grid opened", "editor opened", "grid scrolled moved 1/1 DL1AAA",
          "editor scrolled moved 1/1 DL1AAA", "grid scrolled moved 1/1 DL1AAA",
          "editor scrolled moved 1/1 DL1AAA"}},
        {"insert and post",
         [&] {
             DS().Insert();
             DS().SetValue("Call", "F5XYZ");
             DS().SetValue("Name", "Jean");
             DS().SetValue("BandADIF", "20M");
             DS().SetValue("DateQSO", WorkedDay(2024, 3, 5));
             DS().Post();
         },
         {"grid scrolled moved 1/1 ", "editor scrolled moved 1/1 ",
          "grid posted inserted key " + newKey + " ->F5XYZ ->Jean", "editor posted inserted key " + newKey + " ->F5XYZ ->Jean"}},
        {"edit and post",
         [&] {
             DS().Edit();
             DS().SetValue("Name", "Pierre");
             DS().Post();
         },
         {"grid posted edited key " + newKey + " F5XYZ>F5XYZ Jean>Pierre", "editor posted edited key " + newKey + " F5XYZ>F5XYZ Jean>Pierre"}},
        {"scroll", [&] { DS().First(); },
         {"grid scrolled moved 1/2 DL1AAA", "editor scrolled moved 1/2 DL1AAA"}},
        {"delete",
         [&] {
             // Queued before Delete, so that it is waiting if a message is asked for on the way.
             // The row is expected to go even with IDNO.
             QueueMsgAnswer(IDNO);
             DS().Delete();
         },
         {"grid scrolled deleting 1/0 ", "editor scrolled deleting 1/0 ", "grid deleted",
          "editor deleted",
          "grid posted deleted key " + oldKey + " DL1AAA>- Hans>-", "editor posted deleted key " + oldKey + " DL1AAA>- Hans>-",
          "grid scrolled moved 1/1 F5XYZ", "editor scrolled moved 1/1 F5XYZ"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.What);
        EXPECT_EQ(Run(s.Do), s.Told);
    }
}

// A listener removed while an event is dispatched is not called again, not
// even later in that dispatch; one added then hears the next event; Put
// replaces a listener in its place.
TEST_F(LogListenerFixture, ListenersComeAndGoBetweenEvents)
{
    // Opened before the other listeners are added, so the scrolls of the open do not set off the
    // remover.
    Log->Open();
    int added = 0;
    int tail = LogListeners().Add(Recorder("tail"));
    TLogListener remover;
    remover.Scrolled = [&](const TLogScrolled&) {
        Told.push_back("remover scrolled");
        LogListeners().Remove(Second);
        LogListeners().Remove(tail);
        // The remover runs again on the Cancel below; without this test it would register a second
        // "late" listener.
        if (added == 0)
            added = LogListeners().Add(Recorder("late"));
    };
    int removerToken = 0;
    // The token is still 0, so this registers a new listener at the end and stores its token,
    // which is used to remove it further down. With First, a token in use, Put replaces instead.
    LogListeners().Put(removerToken, remover);
    // The order: grid, editor, tail, remover.
    EXPECT_EQ(Run([&] { DS().Insert(); }),
              (std::vector<QString>{"grid scrolled moved 0/0 ", "editor scrolled moved 0/0 ", "tail scrolled moved 0/0 ",
                                    "remover scrolled"}));
    EXPECT_EQ(Run([&] { DS().Cancel(); }),
              (std::vector<QString>{"grid scrolled moved 0/0 ", "remover scrolled", "late scrolled moved 0/0 "}));
    // The first listener replaced in its place: still told first.
    LogListeners().Put(First, Recorder("grid2"));
    LogListeners().Remove(removerToken);
    const std::vector<QString> told = Run([&] { DS().Insert(); });
    // Stops the test here when nothing was told, as front() of an empty vector is undefined.
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), "grid2 scrolled moved 0/0 ");
    DS().Cancel();
    EXPECT_TRUE(LogListeners().Any(&TLogListener::Posted));
    // TearDown knows just First and Second, so this one is removed by hand; its recorder points
    // into the fixture.
    LogListeners().Remove(added);
}
