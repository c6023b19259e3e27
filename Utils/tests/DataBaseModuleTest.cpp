/*
 * Starts the database module on a temporary folder and checks what it creates, repairs and copies,
 * then what its look-ups return. The work happens in the constructor, so input files are written
 * before it, and a second module on the same folder plays the next program start. A module in an
 * inner block is closed before the next one opens the same databases. Message boxes are recorded
 * instead of shown, and SetUp clears the record so that tests can count them.
 */
#include "Utils/db/DataBaseModule.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_Msg.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A failed ASSERT leaves only this helper, so the test goes on after a file that could not be
// written.
void WriteFile(const QString& path, const QByteArray& bytes)
{ ASSERT_TRUE(WriteTestFile(path, bytes)); }

// Messages carry a leading text added by ComposeMsgText. Its length is measured with an empty
// message and cut off, so the tests compare just the message itself.
QString BoxText(const TRecordedMsg& m) { return m.Text.mid(ComposeMsgText(QString()).size()); }

struct DataBaseModuleFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString Data(const QString& name) const { return Dir.path() + "/DATA/" + name; }
    void SetUp() override { ClearRecordedMessages(); }
};

}  // namespace

TEST_F(DataBaseModuleFixture, FreshDataFolderGetsTheThreeDatabases)
{
    WriteFile(Data("SubModes.txt"), "FT4;MFSK\r\nUSB;SSB\r\n");
    TDataBaseModule m(Dir.path());
    EXPECT_EQ(m.GetModeFromSubmode("FT4"), "MFSK");  // the program's own submodes, in the user's copy
    EXPECT_EQ(m.Tag, 0);
    EXPECT_TRUE(RecordedMessages().empty());
    for (const char* t : {"IOTA", "RIC", "PrimaryArea", "SecondaryArea", "ClubMembers", "SubModes"})
        EXPECT_TRUE(TableExistsInConnection(m.DataBaseConnection, t)) << t;
    for (const char* t : {"ClubMembers", "Locators", "QSLManagers", "RDA", "LogModesToADIFModes", "ADIFModesToLogModes",
                          "ExtProgModesToLogModes", "SubModes"})
        EXPECT_TRUE(TableExistsInConnection(m.UserDataBaseConnection, t)) << t;
    EXPECT_TRUE(TableExistsInConnection(m.MasterDatConnection, "MasterDat"));
    EXPECT_EQ(m.DataBaseConnection.ExecuteScalar("SELECT COUNT(*) FROM IOTA").toInt(), 0);  // outside data starts empty
    EXPECT_EQ(m.GetIOTADescription("EU-001"), "");
    EXPECT_EQ(m.GetClubs("UA1AA"), "");
}

// The outside-program mode map of a new data folder, and one an earlier start
// left empty, come from the program's shipped mode tables: a mode as itself,
// a submode under its mode. A map with rows is the user's and stays.
TEST_F(DataBaseModuleFixture, ShippedModeTablesFillAnEmptyOutsideProgramMap)
{
    // The program folder with the shipped tables is kept apart from the user's folder, so the rows
    // found can only have come from the shipped files.
    QTemporaryDir program;
    WriteFile(program.path() + "/DATA/Modes.txt", "FT8;DIGITAL;-10\r\nMFSK;DIGITAL;-10\r\n");
    WriteFile(program.path() + "/DATA/SubModes.txt", "FT4;MFSK\r\n");
    // Each row becomes "outside mode=mode/submode", with nothing after the slash for a plain mode.
    // Ordering by Id makes the result comparable as a list.
    auto rows = [](TZrConnection& c) {
        QStringList out;
        TZrQuery q(c);
        q.SetSQL("SELECT ExtProgMode, LogMode, LogSubMode FROM ExtProgModesToLogModes ORDER BY Id");
        q.Exec();
        while (q.Next())
            out << q.Value(0).toString() + "=" + q.Value(1).toString() + "/" + q.Value(2).toString();
        return out;
    };
    const QStringList shipped = {"FT8=FT8/", "MFSK=MFSK/", "FT4=MFSK/FT4"};
    {
        TDataBaseModule m(Dir.path(), program.path());
        EXPECT_EQ(rows(m.UserDataBaseConnection), shipped);
        EXPECT_EQ(rows(m.DataBaseConnection), shipped);
        EXPECT_EQ(m.GetModeFromSubmode("FT4"), "MFSK");
        // Emptied tables imitate what an earlier start may have left; the next module must fill
        // both again.
        m.UserDataBaseConnection.Execute("DELETE FROM ExtProgModesToLogModes");
        m.UserDataBaseConnection.Execute("DELETE FROM SubModes");
    }
    {
        TDataBaseModule m(Dir.path(), program.path());
        EXPECT_EQ(rows(m.UserDataBaseConnection), shipped);
        EXPECT_EQ(m.GetModeFromSubmode("FT4"), "MFSK");
        // One row is left on purpose: a single row is enough for the map to count as the user's,
        // so the other modes must not come back.
        m.UserDataBaseConnection.Execute("DELETE FROM ExtProgModesToLogModes WHERE ExtProgMode <> 'FT4'");
    }
    TDataBaseModule m(Dir.path(), program.path());
    EXPECT_EQ(rows(m.UserDataBaseConnection), QStringList({"FT4=MFSK/FT4"}));
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(DataBaseModuleFixture, DamagedUserDatabaseIsMovedAsideNotDeleted)
{
    { TDataBaseModule first(Dir.path()); }
    const QByteArray garbage(8192, '\x5a');
    // The first start created sound databases, and only the user's is overwritten with bytes that
    // are no database.
    WriteFile(Data("UserDataBase.mdb"), garbage);
    TDataBaseModule m(Dir.path());
    EXPECT_EQ(m.Tag, 0);
    const auto msgs = RecordedMessages();
    ASSERT_EQ(msgs.size(), 2u);  // the opening error, then the module's own
    EXPECT_TRUE(BoxText(msgs[0]).startsWith("OpenADOConnection error!\r\nCan not open: <"));
    EXPECT_TRUE(BoxText(msgs[1]).startsWith("UserDataBase recreated!\r\nThe damaged file was kept as: "));
    EXPECT_EQ(msgs[1].Caption, "Error!");
    // The path follows the first ": ", and section returns everything after it, even if the path
    // contains the same characters again.
    const QString kept = BoxText(msgs[1]).section(": ", 1);
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << kept.toStdString();
    EXPECT_EQ(f.readAll(), garbage);
    EXPECT_TRUE(QFileInfo(kept).fileName().startsWith("UserDataBase_damaged_"));
    EXPECT_TRUE(TableExistsInConnection(m.UserDataBaseConnection, "ClubMembers"));
}

TEST_F(DataBaseModuleFixture, MissingUserTableIsCopiedOthersKeepTheirRows)
{
    {
        TDataBaseModule first(Dir.path());
        first.DataBaseConnection.Execute("INSERT INTO RDA (Call, RDA) VALUES ('UA1AA', 'SP-01')");
        first.UserDataBaseConnection.Execute("INSERT INTO ClubMembers (Call, Club) VALUES ('UA1AA', 'RCC')");
        // The main database still has the RDA table with its row, so the next start can copy both
        // structure and contents from there.
        first.UserDataBaseConnection.Execute("DROP TABLE RDA");
    }
    TDataBaseModule m(Dir.path());
    EXPECT_EQ(m.GetRDA("UA1AA"), "SP-01");
    EXPECT_EQ(m.GetClubs("UA1AA"), "RCC");
    EXPECT_EQ(m.UserDataBaseConnection.ExecuteScalar("SELECT COUNT(*) FROM ClubMembers").toInt(), 1);
}

TEST_F(DataBaseModuleFixture, UsersListsAsHashLookUp)
{
    // Line ends are mixed, empty lines and repeated calls occur, and the two long calls mark the
    // limit: 14 characters are accepted and 15 are dropped.
    WriteFile(Data("LoTWUsers.txt"), "UA1AA\r\nABCDEFGHIJKLMN\nABCDEFGHIJKLMNO\r\rUA1AA\nK1ABC\n");
    WriteFile(Data("eQSLUsers.txt"), "UA1AA\nDL1XX\n");
    // The byte C0 is read as the Cyrillic letter А of code page 1251, which is why the case below
    // looks for that letter and not the Latin A.
    WriteFile(Data("HamlogUsers.txt"), "UA1AA\r\nR3\xc0\r\n");
    TDataBaseModule m(Dir.path());
    struct Case {
        QString Call;
        bool L, E, H;
    };
    const Case cases[] = {
        {"UA1AA", true, true, true},       {"ABCDEFGHIJKLMN", true, false, false}, {"ABCDEFGHIJKLMNO", false, false, false},
        {"ua1aa", false, false, false},    {"DL1XX", false, true, false},           {"K1ABC", true, false, false},
        {QString::fromUtf8("R3А"), false, false, true}, {"UA1AA/P", false, false, false}, {"", false, false, false},
    };
    for (const Case& c : cases) {
        // The flags start as true, so a false result proves that the look-up writes them even for
        // an unknown or empty call.
        bool l = true, e = true, h = true;
        m.IsUserOf(c.Call, l, e, h);
        EXPECT_EQ(std::tuple(l, e, h), std::tuple(c.L, c.E, c.H)) << c.Call.toStdString();
    }
    // Different calls are counted across the three lists: UA1AA, the 14-character call, K1ABC,
    // DL1XX and the Cyrillic one make five. Without the eQSL file DL1XX goes, while UA1AA stays
    // through the other lists.
    EXPECT_EQ(m.UsersCount(), 5);
    QFile::remove(Data("eQSLUsers.txt"));
    m.InitUsersList();
    EXPECT_EQ(m.UsersCount(), 4);
}

TEST_F(DataBaseModuleFixture, LookUps)
{
    TDataBaseModule m(Dir.path());
    auto& u = m.UserDataBaseConnection;
    // The order of the rows matters: a club whose text already occurs in the collected text is not
    // added. X after XY is left out, while XY after X is joined on.
    for (const char* row : {"('A1', 'XY')", "('A1', 'X')", "('B1', 'X')", "('B1', 'XY')"})
        u.Execute(QStringLiteral("INSERT INTO ClubMembers (Call, Club) VALUES ") + row);
    EXPECT_EQ(m.GetClubs("A1"), "XY");
    EXPECT_EQ(m.GetClubs("B1"), "X,XY");

    m.DataBaseConnection.Execute("INSERT INTO RIC (CALL, IM, GOR, EMAIL) VALUES ('O''NEIL', 'Ivan', 'Moscow', 'i@x.ru')");
    // A name that is already given is kept, and the empty town and e-mail are filled in.
    QString name = "Given", town, email;
    EXPECT_TRUE(GetRICInfo(m, "O'NEIL", name, town, email));
    EXPECT_EQ(name, "Given");
    EXPECT_EQ(town, "Moscow");
    EXPECT_EQ(email, "i@x.ru");
    EXPECT_FALSE(GetRICInfo(m, "", name, town, email));
    EXPECT_FALSE(GetRICInfo(m, "NONE", name, town, email));

    u.Execute("INSERT INTO Locators (Call, Locator) VALUES ('O''NEIL', 'KO85')");
    EXPECT_EQ(GetUserLocatorForCall(m, "O'NEIL"), "KO85");
    EXPECT_EQ(GetUserLocatorForCall(m, "' OR 1=1 --"), "");

    for (const char* row : {"('FT4', 'MFSK')", "('JS8', 'MFSK')", "('USB', 'SSB')"})
        u.Execute(QStringLiteral("INSERT INTO SubModes (SubMode, Mode) VALUES ") + row);
    EXPECT_EQ(m.GetModeFromSubmode("FT4"), "MFSK");
    // The last argument tells whether the list is emptied first. True removes "old", while false
    // below keeps the two submodes, and an empty mode adds none.
    QStringList list = {"old"};
    m.GetSubModesFromMode("MFSK", list, true);
    EXPECT_EQ(list, QStringList({"FT4", "JS8"}));
    m.GetSubModesFromMode("", list, false);
    EXPECT_EQ(list.size(), 2);
    m.GetAllModesNameList(list, true);
    EXPECT_EQ(list, QStringList({"MFSK", "SSB"}));
    m.GetAllSubModesNameList(list, false);
    EXPECT_EQ(list, QStringList({"MFSK", "SSB", "FT4", "JS8", "USB"}));

    m.DataBaseConnection.Execute("INSERT INTO IOTA (IOTA, Description) VALUES ('EU-001', 'Isle')");
    EXPECT_EQ(m.GetIOTADescription("EU-001"), "Isle");

    // The look-ups on their own connections work from a worker thread.
    QString fromThread;
    std::unique_ptr<QThread> t(QThread::create([&] {
        fromThread = GetUserLocatorForCall(m, "O'NEIL");
        bool l, e, h;
        m.IsUserOf("X", l, e, h);
    }));
    t->start();
    // Waiting ends before fromThread is read and before the thread object is destroyed; destroying
    // a running QThread would abort the program.
    t->wait();
    EXPECT_EQ(fromThread, "KO85");
}
