/*
 * Checks the table that describes the log's fields, and the upgrade that brings an older database
 * file up to that table. The upgrade tests build a small file by hand, run UpgradeLogTable on it
 * and compare text snapshots of schema and rows from before and after. They also look at the
 * ".old" copy beside the file and at the recorded messages. The field table is shared by the
 * tests, so a test that loads it with other settings has to load it again before it ends.
 */
#include "log/LogFields.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A database file made by hand, as an older version left it.
struct UpgradeFixture : ::testing::Test {
    // Removes the folder with the database and its copies when the test ends.
    QTemporaryDir Dir;
    QString Path;

    // The messages are cleared so that a test can count its own from zero, and the file starts
    // without tables so that a test decides what the old log looked like.
    void SetUp() override
    {
        InitLogFieldTable();
        ClearRecordedMessages();
        Path = Dir.path() + "/Main.kvr2";
        QString error;
        CreateAccessDatabase(Path, error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // Uses a connection of its own, local to the call, so none made here is still around when the
    // upgrade opens the file.
    void Run(const QStringList& statements)
    {
        TZrConnection c;
        c.Open(Path);
        for (const QString& s : statements)
            c.Execute(s);
    }

    // Everything a change could touch: the schema and every row.
    QString Snapshot()
    {
        TZrConnection c;
        c.Open(Path);
        QStringList out;
        TZrQuery q(c);
        // The fixed order makes two snapshots comparable as plain text. The names of the tables
        // are gathered in the same pass, leaving out SQLite's own "sqlite_" tables, whose rows are
        // not listed.
        q.SetSQL("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
        q.Exec();
        QStringList tables;
        while (q.Next()) {
            out << q.Value(0).toString() + '|' + q.Value(1).toString() + '|' + q.Value(2).toString();
            if (q.Value(0).toString() == "table" && !q.Value(1).toString().startsWith("sqlite_"))
                tables << q.Value(1).toString();
        }
        for (const QString& t : tables) {
            TZrQuery rows(c);
            rows.SetSQL("SELECT * FROM [" + t + "]");
            rows.Exec();
            while (rows.Next()) {
                QStringList values;
                for (int i = 0; i < rows.FieldCount(); ++i)
                    values << rows.Value(i).toString();
                out << t + ':' + values.join(',');
            }
        }
        return out.join('\n');
    }

    // Lists plain files, so a folder with such a name is not counted as a copy.
    QStringList OldCopies() const { return QDir(Dir.path()).entryList({"*.old"}, QDir::Files); }

    std::vector<TZrFieldDef> Columns(const QString& table)
    {
        TZrConnection c;
        c.Open(Path);
        return GetFieldDefs(c, table);
    }
};

// An older log: no HamlogR, Call only 30 long, a wide text of the right
// size and a date stored with its time, and a few columns.
const QStringList OldLog = {
    "CREATE TABLE Main (KeyField COUNTER PRIMARY KEY, Call VARCHAR(30), DateQSO DATETIME, TimeQSO TIME, Freq FLOAT, "
    "BandADIF VARCHAR(10), Mode VARCHAR(20), Address MEMO)",
    "CREATE INDEX Call_ind ON Main (Call)",
    "INSERT INTO Main (Call, DateQSO, TimeQSO, Freq, BandADIF, Mode, Address) VALUES ('UA3AAA', 45000, 0.5, 14.025, '20M', 'CW', 'x')",
    "INSERT INTO Main (Call, DateQSO, TimeQSO, Freq, BandADIF, Mode) VALUES ('DL1ABC', 45001, 0.25, 7.01, '40M', 'CW')",
};

}  // namespace

// Lookups by name respect case: "Call" is entry 1 and "call" is not found. Unknown names give -1,
// ftUnknown or 0 depending on the function, and a size of 0 also belongs to types without a
// length, such as Freq.
TEST(LogFieldTable, EntriesLookupsAndSelectText)
{
    InitLogFieldTable();
    EXPECT_EQ(LogFieldCount(), 100);
    EXPECT_EQ(IndexOfLogField("Call"), 1);
    EXPECT_EQ(IndexOfLogField("call"), -1);
    EXPECT_EQ(IndexOfLogField("Nothing"), -1);
    EXPECT_EQ(GetLogFieldName(0), "KeyField");
    EXPECT_EQ(GetLogFieldName(88), "HamlogR");
    EXPECT_EQ(GetLogFieldName(99), "User20");
    EXPECT_EQ(GetLogFieldType("Address"), TFieldType::ftMemo);
    EXPECT_EQ(GetLogFieldType("TimeQSO_Off"), TFieldType::ftTime);
    EXPECT_EQ(GetLogFieldType("nothing"), TFieldType::ftUnknown);
    EXPECT_EQ(GetLogFieldSize("Continent"), 2);
    EXPECT_EQ(GetLogFieldSize("Freq"), 0);
    EXPECT_EQ(GetLogFieldSize("nothing"), 0);
    const QString& s = LogSelectText();
    EXPECT_TRUE(s.startsWith("SELECT KeyField,Call,DateQSO,TimeQSO,Freq,BandADIF,BandType,Mode,")) << s.toStdString();
    EXPECT_TRUE(s.endsWith(",User18,User19,User20 FROM %LOGNAME%")) << s.toStdString();
    EXPECT_FALSE(s.contains(", "));
    // 100 fields joined by commas leave 99 of them, so no field is missing and none is followed by
    // a stray comma.
    EXPECT_EQ(s.count(','), 99);
    const TFieldTag* t = LogFieldTable();
    // An ADIF name alone does not mean that a field is exported: entry 48 has a name and is
    // visible, yet its export flag is off.
    EXPECT_EQ(t[48].ToADIFName, "APP_KAVRO_QSLREQUEST");
    EXPECT_FALSE(t[48].ExportToADIFFile);
    EXPECT_TRUE(t[48].ADIFVisible);
    EXPECT_FALSE(t[62].ADIFVisible);  // SelectField
    EXPECT_TRUE(t[62].FromADIFName.isEmpty());
    EXPECT_EQ(t[18].FromADIFName, "RX_PWR");
    // The type text begins with a space, so it can follow a column name directly, and it carries a
    // length for the text field but not for the yes/no or memo one.
    EXPECT_EQ(LogFieldJetType(t[1]), " VARCHAR (50)");
    EXPECT_EQ(LogFieldJetType(t[88]), " YESNO");
    EXPECT_EQ(LogFieldJetType(t[15]), " MEMO");
}

// Cleared parameters differ by type: text becomes an empty string, yes/no becomes false, memo and
// float become null.
TEST(LogFieldTable, ParametersAndOldTags)
{
    InitLogFieldTable();
    ClearLogFieldParameters();
    const TFieldTag* t = LogFieldTable();
    EXPECT_TRUE(t[15].Param.isNull());                       // memo
    EXPECT_EQ(t[49].Param, QVariant(false));                 // yes/no
    EXPECT_EQ(t[1].Param.toString(), "");                    // text
    // Needed beside the comparison above, because a null QVariant also converts to an empty
    // string.
    EXPECT_FALSE(t[1].Param.isNull());
    EXPECT_TRUE(t[4].Param.isNull());                        // float
    // Pairs of an old tag and the entry expected for it. Tags 0, 107 and 999 give 0, which is also
    // the index of KeyField, so the result alone does not tell an unknown tag from the key.
    const std::pair<int, int> tags[] = {{1, 1}, {5, 7}, {6, 5}, {101, 10}, {107, 0}, {125, 74}, {146, 8}, {190, 80}, {0, 0}, {999, 0}};
    for (const auto& [tag, entry] : tags)
        EXPECT_EQ(OldFieldTagToLogFieldIndex(tag), entry) << tag;
}

TEST(LogFieldTable, ADIFMapKeepsMissingKeysAndSkipsUnmappedEntries)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/INI");
    QFile f(dir.path() + "/INI/ADIF.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Call gets a lower-case name and a changed flag but no ToADIFName, and Photo gets a name
    // although its entry stays unmapped. The file is closed before it is read, so the text is on
    // disk.
    f.write("[Call]\r\nFromADIFName=my_call\r\nSendToServers=False\r\n[Photo]\r\nToADIFName=PHOTO\r\n");
    f.close();
    const auto saved = StationHooks().DataFolder;
    StationHooks().DataFolder = [&] { return dir.path() + "/"; };
    InitLogFieldTable();
    // Put back as soon as the table is loaded, since the replacement refers to the local dir.
    StationHooks().DataFolder = saved;
    const TFieldTag* t = LogFieldTable();
    EXPECT_EQ(t[1].FromADIFName, "MY_CALL");
    EXPECT_EQ(t[1].ToADIFName, "CALL");  // missing key keeps the default
    EXPECT_FALSE(t[1].SendToServers);
    EXPECT_TRUE(t[1].ExportToADIFFile);
    EXPECT_TRUE(t[77].ToADIFName.isEmpty());  // Photo takes no part in the map
    // Loads the shared table again through the restored folder; otherwise later tests in this
    // process would find MY_CALL in entry 1.
    InitLogFieldTable();
}

// The HamlogR column marks a table as upgraded. Call stays at 30 here although the field table
// wants 50, which shows that sizes are not looked at once the column is there.
TEST_F(UpgradeFixture, TableWithHamlogRIsLeftAlone)
{
    Run({"CREATE TABLE Main (KeyField COUNTER PRIMARY KEY, Call VARCHAR(30), HamlogR YESNO)",
         "INSERT INTO Main (Call) VALUES ('UA3AAA')"});
    const QString before = Snapshot();
    EXPECT_TRUE(UpgradeLogTable(Path));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(OldCopies().isEmpty());
    EXPECT_TRUE(RecordedMessages().empty());
}

// Bands and Modes lack HamlogR too, but they are not logs and must get neither log columns nor a
// copy of the file.
TEST_F(UpgradeFixture, OnlyBandsAndModesNeedNothing)
{
    Run({"CREATE TABLE Bands (Id COUNTER PRIMARY KEY, BandName FLOAT)", "CREATE TABLE Modes (Id COUNTER PRIMARY KEY, Mode VARCHAR(15))"});
    const QString before = Snapshot();
    EXPECT_TRUE(UpgradeLogTable(Path));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(OldCopies().isEmpty());
}

TEST_F(UpgradeFixture, OldTableGetsOneAlterThenAddsInOrderAndOneOldCopy)
{
    Run(OldLog);
    Run({"CREATE TABLE Second (KeyField COUNTER PRIMARY KEY, Call VARCHAR(50))"});
    // Taken before the upgrade, so the name of the copy can fall into this minute or the next:
    // started at 12:00:59, the copy may be named for 12:01. Both names are accepted below.
    const QDateTime at = QDateTime::currentDateTime();
    ASSERT_TRUE(UpgradeLogTable(Path));
    EXPECT_TRUE(RecordedMessages().empty());
    const QStringList old = OldCopies();
    // Two tables are changed, but the file is copied once.
    ASSERT_EQ(old.size(), 1);
    // The name holds the minute of the copy.
    EXPECT_TRUE(old[0] == QFileInfo(UpgradeBackupFileName(Path, at)).fileName() ||
                old[0] == QFileInfo(UpgradeBackupFileName(Path, at.addSecs(60))).fileName())
        << old[0].toStdString();
    // The copy is the file as it was.
    {
        TZrConnection c;
        c.Open(Dir.path() + "/" + old[0]);
        EXPECT_EQ(GetFieldDef(c, "Main", "Call").Size, 30);
        EXPECT_EQ(c.ExecuteScalar("SELECT COUNT(*) FROM Main").toInt(), 2);
    }
    for (const QString table : {"Main", "Second"}) {
        const auto cols = Columns(table);
        ASSERT_EQ(cols.size(), 100u) << table.toStdString();
        if (table == "Main") {
            // Kept columns first, then the added ones in table order.
            const QStringList kept = {"KeyField", "Call", "DateQSO", "TimeQSO", "Freq", "BandADIF", "Mode", "Address"};
            for (int i = 0; i < kept.size(); ++i)
                EXPECT_EQ(cols[i].Name, kept[i]);
            // Main keeps its 8 columns at 0 to 7, and the 92 missing ones fill 8 to 99. Mode was
            // already there, so SubMode follows BandType directly.
            EXPECT_EQ(cols[8].Name, "BandType");
            EXPECT_EQ(cols[9].Name, "SubMode");
            EXPECT_EQ(cols[99].Name, "User20");
            EXPECT_EQ(cols[1].Size, 50);
            EXPECT_EQ(cols[2].DataType, TFieldType::ftDateTime);  // a date with its time fits
        }
    }
    TZrConnection c;
    c.Open(Path);
    EXPECT_EQ(c.ExecuteScalar("SELECT Call FROM Main WHERE KeyField = 1").toString(), "UA3AAA");
    EXPECT_EQ(c.ExecuteScalar("SELECT COUNT(*) FROM Main").toInt(), 2);
    // The index on Call has to survive the change of the column's size, exactly once.
    EXPECT_EQ(c.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Main.Call_ind'").toInt(), 1);
    EXPECT_EQ(c.ExecuteScalar("PRAGMA integrity_check").toString(), "ok");
    // Closed so that the second upgrade does not meet a connection left open by the test.
    c.Close();
    // Upgraded once: a second run changes nothing and copies nothing.
    EXPECT_TRUE(UpgradeLogTable(Path));
    EXPECT_EQ(OldCopies().size(), 1);
}

TEST_F(UpgradeFixture, FailingStatementLeavesTheFileUnchanged)
{
    Run(OldLog);
    // A second log that upgrades fine, before one whose ALTER fails (a view
    // on it keeps the table from being made again).
    Run({"CREATE TABLE AAA (KeyField COUNTER PRIMARY KEY, Call VARCHAR(50))", "CREATE VIEW MainCalls AS SELECT Call FROM Main"});
    const QString before = Snapshot();
    EXPECT_FALSE(UpgradeLogTable(Path));
    // The snapshot includes AAA, so its added columns have to be undone as well when Main fails:
    // the tables change together or not at all.
    EXPECT_EQ(Snapshot(), before);
    const auto msgs = RecordedMessages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_TRUE(msgs[0].Text.contains(":\r\n\r\nError change type/size for field Call (1)\r\n")) << msgs[0].Text.toStdString();
    EXPECT_EQ(msgs[0].Caption, "Error!");
}

TEST_F(UpgradeFixture, NoChangeWithoutTheOldCopy)
{
    Run(OldLog);
    const QString before = Snapshot();
    // Something that is no file stands where the copy would go.
    const QDateTime now = QDateTime::currentDateTime();
    // Blocks the names of this minute and the next, in case the clock turns over before the
    // upgrade. The file inside keeps the folder from being removed as an empty one.
    for (const QDateTime& at : {now, now.addSecs(60)}) {
        ASSERT_TRUE(QDir().mkpath(UpgradeBackupFileName(Path, at)));
        QFile f(UpgradeBackupFileName(Path, at) + "/keep");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(UpgradeLogTable(Path));
    EXPECT_EQ(Snapshot(), before);
    const auto msgs = RecordedMessages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_TRUE(msgs[0].Text.contains(":\r\n\r\nCan not copy log database file ")) << msgs[0].Text.toStdString();
}

// Neither a file without SQLite's header nor a path without a file counts as an upgrade error to
// show: the result is false and the user is told nothing.
TEST_F(UpgradeFixture, FileThatIsNoDatabaseGivesFalseWithoutMessage)
{
    QFile::remove(Path);
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'z'));
    f.close();
    EXPECT_FALSE(UpgradeLogTable(Path));
    EXPECT_FALSE(UpgradeLogTable(Dir.path() + "/missing.kvr2"));
    EXPECT_TRUE(RecordedMessages().empty());
}
