/*
 * Drives the log selection window against a real database file, with its message boxes recorded
 * for the checks. TLogFile builds the file with two logs and makes one active; a test then opens a
 * window on its module, selects a row, types a name and calls a button's handler directly.
 * Selecting a row overwrites the name field, so a name has to be typed after the selection.
 * Results are checked both in the window and in the database, where rows, index names and the
 * absence of an open transaction show whether a rename, delete or copy was completed or fully
 * undone.
 */
#include "qso/SelectLogForm.h"
#include "log/LogDataModule.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/tests/support/TestSupport.h"
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A log database file with the logs "Main" and "Field", opened by a log
// data module on "Main".
struct TLogFile {
    // Declared before the module so that it is destroyed after it: the module goes first, then the
    // folder with its database file.
    QTemporaryDir dir;
    TLogDataModule module;

    TLogFile()
    {
        module.BandPlanFolder = QStringLiteral(KAVRO_PROGRAM_DIR);
        const QString file = dir.filePath(QStringLiteral("Test.kvr2"));
        QString error;
        CreateAccessDatabase(file, error);
        module.LogBase.OpenDataBase(file);
        module.CreateTable(QStringLiteral("Main"));
        module.CreateTable(QStringLiteral("Field"));
        // Both tables exist by now, so the active log can be chosen. Main is the log the window
        // protects and the one it copies into.
        module.SetLogName(QStringLiteral("Main"));
        // Drops whatever the setup recorded, so that a test sees only the window's own messages.
        ClearRecordedMessages();
    }
    TZrConnection& C() { return module.LogConnection(); }
    void AddQSO(const QString& log, const QString& call, const QVariant& address = {})
    {
        // A table name cannot be a bound parameter, so the log's name is spliced in within
        // brackets, while the values are bound. Address is null unless given; the copy test uses
        // it to carry raw bytes.
        C().Execute(QStringLiteral("INSERT INTO [") + log +
                        QStringLiteral("] (Call, DateQSO, TimeQSO, Freq, BandADIF, Mode, Address) "
                                       "VALUES (:Call, 45000, 0.5, 14.025, '20M', 'CW', :Address)"),
                    {{QStringLiteral("Call"), call}, {QStringLiteral("Address"), address}});
    }
    QStringList Calls(const QString& log)
    {
        QStringList out;
        TZrQuery q(C());
        // Ordered by key, which is the order of insertion, so a test can compare the whole list.
        q.SetSQL(QStringLiteral("SELECT Call FROM [") + log + QStringLiteral("] ORDER BY KeyField"));
        q.Exec();
        while (q.Next())
            out << q.Value(0).toString();
        return out;
    }
    QStringList Indexes(const QString& log)
    {
        QStringList out;
        TZrQuery q(C());
        // SQLite compares tbl_name here with regard to case, although it finds tables without it.
        // After a rename from "Portable" to "PORTABLE" only the new spelling finds the indexes.
        q.SetSQL(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = :T ORDER BY name"));
        q.Bind(QStringLiteral("T"), log);
        q.Exec();
        while (q.Next())
            out << q.Value(0).toString();
        return out;
    }
};

QStringList listed(const TSelectLogForm& form)
{
    QStringList out;
    for (int i = 0; i < form.TablesListBox->count(); ++i)
        out << form.TablesListBox->item(i)->text();
    return out;
}

// Fails the test if the log is not listed exactly once. The window copies the selected name into
// the name field, so call this before typing a new name.
void select(TSelectLogForm& form, const QString& name)
{
    const auto found = form.TablesListBox->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    form.TablesListBox->setCurrentItem(found.first());
}

// The part of the last message after its first blank line, which leaves out the heading above it.
// Empty when nothing was recorded.
QString lastText()
{
    const auto m = RecordedMessages();
    return m.empty() ? QString() : m.back().Text.mid(m.back().Text.indexOf(QStringLiteral("\r\n\r\n")) + 4);
}
QString lastCaption()
{
    const auto m = RecordedMessages();
    return m.empty() ? QString() : m.back().Caption;
}
}

TEST(SelectLogForm, NameKeys)
{
    // Backspace, line feed, return and escape are no name letters, but have to pass as keys or
    // editing and closing by keyboard would stop working.
    for (QChar c : QStringLiteral("AZaz09_\b\n\r\x1b"))
        EXPECT_TRUE(IsLogNameKey(c)) << int(c.unicode());
    // Letters outside ASCII are refused as well, and so are tab and the Ctrl+V character.
    for (QChar c : QStringLiteral("- .;'\"[]ÄЖ\t\x16"))
        EXPECT_FALSE(IsLogNameKey(c)) << int(c.unicode());
    struct TCase {
        const char* name;
        bool valid;
    };
    // Bands and Modes are refused in any case, but only as whole names: "Bands2" is valid. "a\rb"
    // shows that a character allowed as a key need not be allowed in a name.
    for (const TCase& c : {TCase{"Main", true}, {"log_2024", true}, {"bands", false}, {"MODES", false}, {"Bands2", true},
                           {"", false}, {"a b", false}, {"x]y", false}, {"a\rb", false}})
        EXPECT_EQ(IsValidLogName(QString::fromLatin1(c.name)), c.valid) << c.name;
}

TEST(SelectLogForm, ListShowsLogsWithTheActiveOneSelected)
{
    TLogFile f;
    // A table that is no log and must stay out of the list.
    f.C().Execute(QStringLiteral("CREATE TABLE Old_DXCCStat (Id INTEGER)"));
    TSelectLogForm form(f.module);
    form.FormShow();
    EXPECT_EQ(listed(form), (QStringList{"Field", "Main"}));
    EXPECT_EQ(form.TablesListBox->currentItem()->text(), QStringLiteral("Main"));
    EXPECT_EQ(form.NewLogNameEdit->text(), QStringLiteral("Main"));
    select(form, QStringLiteral("Field"));
    EXPECT_EQ(form.NewLogNameEdit->text(), QStringLiteral("Field"));
}

TEST(SelectLogForm, TypedKeysOutsideTheNameLettersAreRefused)
{
    TLogFile f;
    TSelectLogForm form(f.module);
    form.NewLogNameEdit->clear();
    // Of the seven keys typed, the hyphen and the space are refused. Each gives one message, hence
    // two below, and the five others remain as "abc_1".
    QTest::keyClicks(form.NewLogNameEdit, QStringLiteral("a-b c_1"));
    EXPECT_EQ(form.NewLogNameEdit->text(), QStringLiteral("abc_1"));
    const auto m = RecordedMessages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[0].Text.endsWith(QStringLiteral("Wrong letter")));
    EXPECT_EQ(m[0].Caption, QStringLiteral("Error!"));
}

TEST(SelectLogForm, OpenComparesNamesWithoutCase)
{
    TLogFile f;
    struct TCase {
        const char* typed;
        bool accepted;
        const char* selected;
        const char* message;
    };
    const TCase cases[] = {
        {"main", true, "Main", nullptr},    // an existing log in another case opens it
        {"FIELD", true, "Field", nullptr},
        {"Bands", false, "", "Enter not valid Log Name!"},
        {"bands", false, "", "Enter not valid Log Name!"},
        {"mOdEs", false, "", "Enter not valid Log Name!"},
        {"Contest2024", true, "Contest2024", nullptr},  // a new log
    };
    // A new window for each case, so no result or selection carries over. The file is shared,
    // though, and the log made by the last case is still there for the checks after the loop.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        TSelectLogForm form(f.module);
        form.FormShow();
        form.NewLogNameEdit->setText(QString::fromLatin1(c.typed));
        ClearRecordedMessages();
        form.OpenButtonClick();
        // A dialog's result is Rejected until it is accepted, so a refused name simply leaves it
        // as it was.
        EXPECT_EQ(form.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
        // The name as the database has it, not as typed: "main" gives "Main". A refused name
        // leaves it empty.
        EXPECT_EQ(form.SelectedLogName, QString::fromLatin1(c.selected));
        if (c.message) {
            EXPECT_EQ(lastText(), QString::fromLatin1(c.message));
            EXPECT_EQ(lastCaption(), QStringLiteral("Error"));
        } else {
            EXPECT_TRUE(RecordedMessages().empty()) << lastText().toStdString();
        }
    }
    // The new log has the log table's layout and indexes; no second "main" was made.
    EXPECT_EQ(f.module.GetLogTableNames(), (QStringList{"Contest2024", "Field", "Main"}));
    EXPECT_EQ(f.Indexes(QStringLiteral("Contest2024")).size(), 13);
    // Throws if the new table lacks any of the columns named in the insert.
    f.AddQSO(QStringLiteral("Contest2024"), QStringLiteral("UA3A"));

    TSelectLogForm empty(f.module);
    empty.FormShow();
    // The selection goes first and the text after it, so that neither a selected row nor a typed
    // name is left for Open to use.
    empty.TablesListBox->setCurrentRow(-1);
    empty.NewLogNameEdit->clear();
    empty.OpenButtonClick();
    EXPECT_EQ(lastText(), QStringLiteral("Enter not empty Log Name!"));
    EXPECT_EQ(empty.result(), QDialog::Rejected);
}

TEST(SelectLogForm, RenameTakesTheTablesIndexesAlong)
{
    TLogFile f;
    f.AddQSO(QStringLiteral("Field"), QStringLiteral("DL1B"));
    TSelectLogForm form(f.module);
    form.FormShow();
    select(form, QStringLiteral("Field"));
    form.NewLogNameEdit->setText(QStringLiteral("Portable"));
    form.RenameButtonClick();
    EXPECT_TRUE(RecordedMessages().empty()) << lastText().toStdString();
    EXPECT_EQ(listed(form), (QStringList{"Main", "Portable"}));
    EXPECT_EQ(f.Calls(QStringLiteral("Portable")), QStringList{"DL1B"});
    // Index names are unique in the whole SQLite file and carry the log's name in front. If
    // "Field.Call_ind" kept its name after the rename, a new log called Field could not be given
    // its own indexes.
    EXPECT_EQ(f.Indexes(QStringLiteral("Portable")),
              (QStringList{"Portable.Call_ind", "Portable.Country_ind", "Portable.County_ind", "Portable.DateTimeQSO_ind",
                           "Portable.IOTA_ind", "Portable.ITU_ind", "Portable.P150C_ind", "Portable.Prefix_ind",
                           "Portable.State_ind", "Portable.Statistic_ind", "Portable.WAZ_ind", "Portable.WFF_ind",
                           "Portable.WWLoc_ind"}));
    // A new log of the old name can be made and indexed again.
    EXPECT_NO_THROW(f.module.CreateTable(QStringLiteral("Field")));
    EXPECT_EQ(f.Indexes(QStringLiteral("Field")).size(), 13);

    // A change of case only is a rename too.
    form.FormShow();
    select(form, QStringLiteral("Portable"));
    // SQLite takes both spellings for the same table, so the check for a name already in use must
    // not stop a log from being renamed to itself in another case.
    form.NewLogNameEdit->setText(QStringLiteral("PORTABLE"));
    form.RenameButtonClick();
    EXPECT_TRUE(RecordedMessages().empty()) << lastText().toStdString();
    EXPECT_EQ(listed(form), (QStringList{"Field", "Main", "PORTABLE"}));
    EXPECT_TRUE(f.Indexes(QStringLiteral("PORTABLE")).contains(QStringLiteral("PORTABLE.Call_ind")));
    // The row from the start has come through both renames.
    EXPECT_EQ(f.Calls(QStringLiteral("PORTABLE")), QStringList{"DL1B"});
}

TEST(SelectLogForm, FailedRenameChangesNothing)
{
    TLogFile f;
    TSelectLogForm form(f.module);
    form.FormShow();
    select(form, QStringLiteral("Field"));
    form.NewLogNameEdit->setText(QStringLiteral("main"));  // taken: names compare without case
    form.RenameButtonClick();
    EXPECT_EQ(lastCaption(), QStringLiteral("Error!"));
    EXPECT_EQ(listed(form), (QStringList{"Field", "Main"}));
    // The indexes count too: a rename that fails after moving some of them has to bring them back
    // under their old names.
    EXPECT_EQ(f.Indexes(QStringLiteral("Field")).size(), 13);
    EXPECT_TRUE(f.Indexes(QStringLiteral("Field")).contains(QStringLiteral("Field.Call_ind")));
    // A transaction left open would hold back later writes on this connection.
    EXPECT_FALSE(f.C().InTransaction());
}

TEST(SelectLogForm, ActiveLogIsNeverRenamedDeletedOrCopiedIntoItself)
{
    TLogFile f;
    f.AddQSO(QStringLiteral("Main"), QStringLiteral("UA3A"));
    TSelectLogForm form(f.module);
    form.FormShow();
    select(form, QStringLiteral("Main"));
    form.NewLogNameEdit->setText(QStringLiteral("Other"));
    form.RenameButtonClick();
    EXPECT_EQ(lastText(), QStringLiteral("Can not rename active log!"));
    form.DeleteButtonClick();
    EXPECT_EQ(lastText(), QStringLiteral("Can not delete active log!"));
    // Copying goes from the selected log into the active one, so with the active log selected,
    // source and target are the same.
    form.CopyQSOButtonClick();
    EXPECT_EQ(lastText(), QStringLiteral("Can not copy log to yourself!\r\n") + QString(56, u'-') +
                              QStringLiteral("\r\nНе могу скопировать лог в самого себя!"));
    EXPECT_EQ(lastCaption(), QStringLiteral("Error!"));
    // None of the three refused actions may have touched the tables.
    EXPECT_EQ(f.module.GetLogTableNames(), (QStringList{"Field", "Main"}));
    EXPECT_EQ(f.Calls(QStringLiteral("Main")), QStringList{"UA3A"});

    // The same name in another case is the active log too.
    select(form, QStringLiteral("Field"));
    // Selecting Field filled this in, so it has to be cleared after the selection to reach the
    // check for an empty name.
    form.NewLogNameEdit->clear();
    form.RenameButtonClick();
    EXPECT_EQ(lastText(), QStringLiteral("Log name field is empty!\r\nEnter new log name in \"Log name\" edit"));
}

TEST(SelectLogForm, DeleteAsksFirst)
{
    TLogFile f;
    TSelectLogForm form(f.module);
    form.FormShow();
    select(form, QStringLiteral("Field"));
    // The answer is queued before the click, because the handler asks its question and reads the
    // answer within the call.
    QueueMsgAnswer(IDCANCEL);
    form.DeleteButtonClick();
    EXPECT_EQ(lastText(), QStringLiteral("Are yuo sure?"));
    EXPECT_EQ(lastCaption(), QStringLiteral("Delete log"));
    EXPECT_EQ(listed(form), (QStringList{"Field", "Main"}));
    QueueMsgAnswer(IDOK);
    // Field is still selected after the cancel, so the second click needs no new selection.
    form.DeleteButtonClick();
    EXPECT_EQ(listed(form), QStringList{"Main"});
    // The indexes went with the table, so the log's name is free again.
    EXPECT_TRUE(f.Indexes(QStringLiteral("Field")).isEmpty());
}

TEST(SelectLogForm, CopySkipsStatisticRowsInOneTransaction)
{
    TLogFile f;
    // One row is in the target beforehand: it must stay first, and it takes key 1.
    f.AddQSO(QStringLiteral("Main"), QStringLiteral("K1AA"));
    // Eight bytes with a zero at each end. The length is given because a C string would end at the
    // first one, and a copy that passes through text would damage them.
    const QByteArray bytes("\x00\x01photo\x00", 8);
    // Eight rows, of which five bear the names of statistic rows. Only UA3A, DL1B and G4C are
    // QSOs, hence the total of 3.
    for (const char* call : {"UA3A", "CountryStatistic", "DL1B", "DupeQSO", "DXCC_Statistic", "DXCCStatisticList",
                             "DupeQSOList", "G4C"})
        f.AddQSO(QStringLiteral("Field"), QString::fromLatin1(call), bytes);
    f.C().Execute(QStringLiteral("UPDATE [Field] SET Photo = :P"), {{QStringLiteral("P"), QByteArray("jpeg")}});
    TSelectLogForm form(f.module);
    form.FormShow();
    select(form, QStringLiteral("Field"));
    form.CopyQSOButtonClick();
    EXPECT_EQ(lastText(), QStringLiteral("Total QSO Add: 3"));
    EXPECT_EQ(lastCaption(), QStringLiteral("Add QSO"));
    EXPECT_EQ(f.Calls(QStringLiteral("Main")), (QStringList{"K1AA", "UA3A", "DL1B", "G4C"}));
    // Bytes kept as bytes, pictures not copied, new keys.
    TZrQuery q(f.C());
    q.SetSQL(QStringLiteral("SELECT Address, Photo, KeyField FROM [Main] WHERE Call = 'UA3A'"));
    q.Exec();
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Value(0).toByteArray(), bytes);
    EXPECT_TRUE(q.Value(1).isNull());
    // UA3A has key 1 in Field, but K1AA already holds 1 in Main. The copy must leave the key to
    // the target, which gives 2.
    EXPECT_EQ(q.Value(2).toInt(), 2);
    EXPECT_FALSE(f.C().InTransaction());
}

TEST(SelectLogForm, CancelledOrFailedCopyAddsNothing)
{
    TLogFile f;
    for (int i = 0; i < 5; ++i)
        f.AddQSO(QStringLiteral("Field"), QStringLiteral("CALL%1").arg(i));
    // A cancel after the third row.
    EXPECT_EQ(CopyLogQSOs(f.C(), QStringLiteral("Field"), QStringLiteral("Main"), [](int n) { return n == 3; }), 0);
    EXPECT_TRUE(f.Calls(QStringLiteral("Main")).isEmpty());
    EXPECT_FALSE(f.C().InTransaction());
    // A target that lacks a column of the source fails on the first row.
    f.C().Execute(QStringLiteral("CREATE TABLE Narrow (KeyField COUNTER PRIMARY KEY, Call VARCHAR(20))"));
    // Narrow has no column but the key and Call, so the insert cannot even be built for it. The
    // error must reach the caller with the transaction closed.
    EXPECT_THROW(CopyLogQSOs(f.C(), QStringLiteral("Field"), QStringLiteral("Narrow")), std::exception);
    EXPECT_FALSE(f.C().InTransaction());
    // A source row that cannot go in: the rows before it are rolled back too.
    f.C().Execute(QStringLiteral("CREATE TABLE Small (KeyField COUNTER PRIMARY KEY, Call VARCHAR(20), Name VARCHAR(20) NOT NULL)"));
    f.C().Execute(QStringLiteral("CREATE TABLE Src (KeyField COUNTER PRIMARY KEY, Call VARCHAR(20), Name VARCHAR(20))"));
    // The null name is allowed in Src but not in Small. It comes last on purpose: Ivan and Karl
    // have gone in by then, and only a rollback leaves Small empty.
    for (const char* name : std::initializer_list<const char*>{"Ivan", "Karl", nullptr})
        f.C().Execute(QStringLiteral("INSERT INTO Src (Call, Name) VALUES ('X', :N)"),
                      {{QStringLiteral("N"), name ? QVariant(QString::fromLatin1(name)) : QVariant()}});
    EXPECT_THROW(CopyLogQSOs(f.C(), QStringLiteral("Src"), QStringLiteral("Small")), std::exception);
    EXPECT_TRUE(f.Calls(QStringLiteral("Small")).isEmpty());
    EXPECT_FALSE(f.C().InTransaction());
}

TEST(SelectLogForm, MustChooseHidesAllButOpen)
{
    TLogFile f;
    TSelectLogForm form(f.module, true);
    // show() returns at once, where exec() would wait for the user. It is needed because
    // isVisible() is false for any button while its window is hidden.
    form.show();
    EXPECT_TRUE(form.OpenButton->isVisible());
    for (QPushButton* b : {form.CancelButton, form.RenameButton, form.DeleteButton, form.CopyQSOButton})
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_EQ(listed(form), (QStringList{"Field", "Main"}));  // filled when shown
    form.close();
}
