/*
 * Opens the reference, user and MasterDat databases, replaces one that will not open with a new
 * file, and answers look-ups from them. Construction runs the whole start-up in a fixed order: the
 * reference database first, since its master tables are copied into the user database, then the
 * prepared queries and the in-memory list of service users. A step that fails sets Tag to -1 and
 * ends the sequence there. Single-value look-ups reuse the prepared queries on the open
 * connections, while list look-ups get a connection of their own per call. FMonitor guards the
 * user list and makes the list look-ups take turns.
 */
#include "DataBaseModule.h"
#include "BandModeFunction.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

TDataBaseModule* DataBaseModule = nullptr;

namespace {

const QString MessageCRLF = QStringLiteral("\r\n");

// Tables of the reference database, the master copies of the user tables
// first, in the order they are copied into the user database.
struct TTableDef {
    const char* Name;
    // The key column Id is left out here because CreateTables names it separately; the queries
    // that say ORDER BY Id rely on it.
    const char* Fields;
    // One CREATE INDEX statement per line, so a table with two indexes has a line break between
    // them.
    const char* Indexes;
};

// Start-up creates these tables only when it makes a new reference file, but copies them to the
// user database on every run. An entry added here is therefore not created in a reference file
// that already exists and opens.
const TTableDef UserTables[] = {
    {"ClubMembers", "Call VARCHAR(20), Club VARCHAR(50), ClubNumber VARCHAR(20)",
     "CREATE INDEX Call ON ClubMembers(Call)\nCREATE INDEX Club ON ClubMembers(Club)"},
    {"Locators", "Call VARCHAR(20), Locator VARCHAR(10)", "CREATE INDEX Call ON Locators(Call)"},
    {"QSLManagers", "DXCall VARCHAR(20), Manager VARCHAR(20), FromDate DATE, ToDate DATE, Info VARCHAR(255)",
     "CREATE INDEX DXCall ON QSLManagers(DXCall)"},
    {"RDA", "Call VARCHAR(20), RDA VARCHAR(10)", "CREATE INDEX Call ON RDA(Call)"},
    {"LogModesToADIFModes", "LogMode VARCHAR(20), LogSubMode VARCHAR(20), ADIFMode VARCHAR(20), ADIFSubMode VARCHAR(20)",
     "CREATE INDEX LogMode ON LogModesToADIFModes(LogMode, LogSubMode)"},
    {"ADIFModesToLogModes", "ADIFMode VARCHAR(20), ADIFSubMode VARCHAR(20), LogMode VARCHAR(20), LogSubMode VARCHAR(20)",
     "CREATE INDEX ADIFMode ON ADIFModesToLogModes(ADIFMode, ADIFSubMode)"},
    {"ExtProgModesToLogModes", "ExtProgMode VARCHAR(20), LogMode VARCHAR(20), LogSubMode VARCHAR(20)",
     "CREATE INDEX ExtProgMode ON ExtProgModesToLogModes(ExtProgMode)"},
    {"SubModes", "SubMode VARCHAR(20), Mode VARCHAR(20)", "CREATE INDEX SubMode ON SubModes(SubMode)\nCREATE INDEX Mode ON SubModes(Mode)"},
};

const TTableDef ReferenceOnlyTables[] = {
    {"IOTA", "IOTA VARCHAR(6), Description VARCHAR(255)", "CREATE INDEX IOTA ON IOTA(IOTA)"},
    {"RIC",
     "CALL VARCHAR(20), FAM VARCHAR(50), IM VARCHAR(50), OTCH VARCHAR(50), IND VARCHAR(10), REG VARCHAR(50), GOR VARCHAR(50), "
     "ULIC VARCHAR(100), TEL VARCHAR(50), PRIM VARCHAR(255), STRANA VARCHAR(50), EMAIL VARCHAR(100), URL VARCHAR(255), RDA VARCHAR(10)",
     "CREATE INDEX CALL ON RIC(CALL)"},
    {"PrimaryArea", "Country VARCHAR(10), Code VARCHAR(10), Description VARCHAR(100)", "CREATE INDEX Country ON PrimaryArea(Country)"},
    {"SecondaryArea",
     "DXCC VARCHAR(10), PrimaryAdminCode VARCHAR(10), SecondaryAdminCode VARCHAR(10), SecondaryAdminDescription VARCHAR(100), "
     "Separator VARCHAR(5)",
     "CREATE INDEX DXCC ON SecondaryArea(DXCC, PrimaryAdminCode)"},
};

void CreateTables(const QString& filePath, const TTableDef* begin, const TTableDef* end)
{
    for (const TTableDef* t = begin; t != end; ++t)
        CreateTableWithCounterKey(filePath, QString::fromLatin1(t->Name), QStringLiteral("Id"), QString::fromLatin1(t->Indexes),
                                  QString::fromLatin1(t->Fields));
}

// Creates the file, then lets `tables` fill it. With a null `tables` the database stays empty, as
// for the user database, whose tables arrive by copying. An error is not reported from here: the
// tables are skipped and the caller finds out when it opens the file.
void CreateDatabaseWith(const QString& filePath, void (*tables)(const QString&))
{
    QString error;
    CreateAccessDatabase(filePath, error);
    if (error.isEmpty() && tables)
        tables(filePath);
}

// The lines of an 8-bit text file: lines end at CR or LF, empty ones are
// skipped. A missing file has none.
template <class F>
void ForEachLine(const QString& filePath, F f)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    const char* p = data.constData();
    const char* end = p + data.size();
    while (p < end) {
        const char* e = p;
        while (e < end && *e != '\r' && *e != '\n')
            ++e;
        // The view points into `data` without copying, so it is valid only during the call and a
        // callback that keeps a line must copy it. With "A\r\nB" the gap between CR and LF has
        // length 0 and is skipped, giving just A and B.
        if (e > p)
            f(QByteArray::fromRawData(p, int(e - p)));
        p = e + 1;
    }
}

}  // namespace

// Renames a database within its own folder and returns the new path, or an empty string when the
// rename fails and the file is still in place.
QString MoveDatabaseAside(const QString& filePath)
{
    const QFileInfo fi(filePath);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString target;
    // Tries names until one is free. Log.db first becomes Log_damaged_ plus the UTC stamp; a
    // second file set aside within the same second gets _1 after the stamp, so an earlier copy is
    // not in the way.
    for (int n = 0;; ++n) {
        target = fi.absolutePath() + u'/' + fi.completeBaseName() + QStringLiteral("_damaged_") + stamp +
                 (n ? QStringLiteral("_%1").arg(n) : QString()) + u'.' + fi.suffix();
        if (!QFileInfo::exists(target))
            break;
    }
    if (!QFile::rename(filePath, target))
        return {};
    // The write-ahead log belongs to the damaged file; the new one must not read it.
    if (QFileInfo::exists(filePath + QStringLiteral("-wal")))
        QFile::rename(filePath + QStringLiteral("-wal"), target + QStringLiteral("-wal"));
    // The -shm file is only SQLite's shared index of the write-ahead log and can be rebuilt, so it
    // is deleted rather than kept with the damaged file.
    QFile::remove(filePath + QStringLiteral("-shm"));
    return target;
}

void TDataBaseModule::CreateReferenceTables(const QString& filePath)
{
    CreateTables(filePath, std::begin(UserTables), std::end(UserTables));
    CreateTables(filePath, std::begin(ReferenceOnlyTables), std::end(ReferenceOnlyTables));
}

void TDataBaseModule::CreateMasterDatTables(const QString& filePath)
{
    CreateTableWithCounterKey(filePath, QStringLiteral("MasterDat"), QStringLiteral("Id"), QStringLiteral("CREATE INDEX Call ON MasterDat(Call)"),
                              QStringLiteral("Call VARCHAR(20)"));
}

TDataBaseModule::TDataBaseModule(const QString& dataFolder, const QString& shippedFolder)
    : FDataFolder(dataFolder), FShippedFolder(shippedFolder.isEmpty() ? dataFolder : shippedFolder)
{
    DataModuleCreate();
}

// The prepared queries go before the connections they were prepared on are closed.
TDataBaseModule::~TDataBaseModule()
{
    FIOTADataSet.reset();
    FRDADataSet.reset();
    FSubModesDataSet.reset();
    FCallMemberDataSet.reset();
    std::lock_guard<std::recursive_mutex> lock(FMonitor);
    FUserList.clear();
    DataBaseConnection.Close();
    UserDataBaseConnection.Close();
    MasterDatConnection.Close();
}

// Gives the file two chances: it is created if missing and opened; if that fails it is moved
// aside, created afresh and opened once more. When it cannot be moved, the function stops with
// false instead of writing over the user's data. The message is shown before the second open, so
// the return value alone tells whether the connection is usable.
bool TDataBaseModule::OpenOrRecreate(TZrConnection& connection, const QString& filePath, void (*create)(const QString&),
                                     const QString& messageHead)
{
    if (!QFileInfo::exists(filePath))
        CreateDatabaseWith(filePath, create);
    if (OpenADOConnection(connection, filePath))
        return true;
    const QString kept = MoveDatabaseAside(filePath);
    if (kept.isEmpty()) {
        MSG(messageHead + MessageCRLF + QStringLiteral("Can not move the damaged file aside: ") + filePath, QStringLiteral("Error!"), MB_OK, true);
        return false;
    }
    CreateDatabaseWith(filePath, create);
    MSG(messageHead + MessageCRLF + QStringLiteral("The damaged file was kept as: ") + kept, QStringLiteral("Error!"), MB_OK, true);
    return OpenADOConnection(connection, filePath);
}

// Each stage needs the one before it, so a failure returns at once with Tag at -1 and the later
// members stay unset. Nothing is thrown for a database that will not open; the owner has to look
// at Tag.
void TDataBaseModule::DataModuleCreate()
{
    QDir().mkpath(FDataFolder + QStringLiteral("/DATA"));
    if (!OpenOrRecreate(DataBaseConnection, DataBasePath(), &CreateReferenceTables, QStringLiteral("DataBase recreated!"))) {
        Tag = -1;
        return;
    }
    if (!OpenOrRecreate(UserDataBaseConnection, UserDataBasePath(), nullptr, QStringLiteral("UserDataBase recreated!"))) {
        Tag = -1;
        return;
    }
    // Filled before the copy below, so that the user database receives the mode tables with their
    // rows.
    FillEmptyModeTables(DataBaseConnection);
    for (const TTableDef& t : UserTables)
        CopyAccessTable(DataBasePath(), QString::fromLatin1(t.Name), UserDataBasePath(), QString::fromLatin1(t.Name), true);
    // The copy works by file path and not through UserDataBaseConnection, so that connection is
    // refreshed before rows are counted through it.
    RefreshJetCache(UserDataBaseConnection);
    // Covers mode tables that are still empty in the user database after the copy.
    FillEmptyModeTables(UserDataBaseConnection);
    if (!OpenOrRecreate(MasterDatConnection, MasterDatPath(), &CreateMasterDatTables, QStringLiteral("MasterDat recreated!"))) {
        Tag = -1;
        return;
    }
    try {
        auto prepare = [](TZrConnection& c, const char* sql) {
            auto q = std::make_unique<TZrQuery>(c);
            q->SetSQL(QString::fromLatin1(sql));
            return q;
        };
        // IOTA exists only among the reference tables, so this query runs on the reference
        // database; the other three read the user's copies.
        FIOTADataSet = prepare(DataBaseConnection, "SELECT Description FROM IOTA WHERE IOTA = :IOTA");
        FRDADataSet = prepare(UserDataBaseConnection, "SELECT RDA FROM RDA WHERE Call = :Call");
        FSubModesDataSet = prepare(UserDataBaseConnection, "SELECT Mode FROM SubModes WHERE SubMode = :SubMode");
        FCallMemberDataSet = prepare(UserDataBaseConnection, "SELECT Club FROM ClubMembers WHERE Call = :Call ORDER BY Id");
    } catch (const std::exception& e) {
        MSG(QStringLiteral("DataBase Error!") + MessageCRLF + ExceptionMessage(e), QStringLiteral("Error!"), MB_OK, true);
        Tag = -1;
        return;
    }
    // Reached only when all three databases are open and the queries are prepared; otherwise the
    // list stays empty and IsUserOf finds nobody.
    InitUsersList();
}

// Errors are shown and swallowed, so start-up goes on without the mode rows. Both tables share one
// try block: if SubModes fails, ExtProgModesToLogModes is not attempted.
void TDataBaseModule::FillEmptyModeTables(TZrConnection& connection)
{
    // A table with rows is the user's: only an empty one is filled.
    auto empty = [&connection](const QString& table) {
        // The existence test comes first, so the count is never run on a missing table.
        return TableExistsInConnection(connection, table) &&
               connection.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong() == 0;
    };
    try {
        if (empty(QStringLiteral("SubModes")) && QFileInfo::exists(FShippedFolder + QStringLiteral("/DATA/SubModes.txt")))
            RebuildSubModesTableFromFile(FShippedFolder, connection);
        if (empty(QStringLiteral("ExtProgModesToLogModes")))
            FillExtProgModesFromFiles(FShippedFolder, connection);
    } catch (const std::exception& e) {
        MSG(QStringLiteral("DataBase Error!") + MessageCRLF + ExceptionMessage(e), QStringLiteral("Error!"), MB_OK, true);
    }
}

// Rebuilds the list from scratch under the lock, so a concurrent IsUserOf waits and sees the
// finished list. A call found in several files has a single entry with several flags: one listed
// for LoTW and eQSL gets both set and Hamlog left at its default. A missing file simply adds no
// calls.
void TDataBaseModule::InitUsersList()
{
    std::lock_guard<std::recursive_mutex> lock(FMonitor);
    FUserList.clear();
    FUserList.reserve(1 << 16);
    auto load = [this](const char* file, bool TUserOf::*flag) {
        ForEachLine(FDataFolder + QStringLiteral("/DATA/") + QLatin1String(file), [&](const QByteArray& line) {
            // Lines over 14 bytes are not taken as calls.
            if (line.size() > 14)
                return;
            auto it = FUserList.find(line);
            // The key is a deep copy, because `line` points into the file buffer that ForEachLine
            // frees.
            if (it == FUserList.end())
                it = FUserList.insert(QByteArray(line.constData(), line.size()), TUserOf());
            it.value().*flag = true;
        });
    };
    load("LoTWUsers.txt", &TUserOf::LoTW);
    load("eQSLUsers.txt", &TUserOf::eQSL);
    load("HamlogUsers.txt", &TUserOf::Hamlog);
}

// The match is exact and byte for byte, with no trimming or change of case. An unknown call yields
// the flags of a default TUserOf.
void TDataBaseModule::IsUserOf(const QString& call, bool& LoTW, bool& eQSL, bool& Hamlog)
{
    // Calls are ASCII, the same bytes in every ANSI code page: no codec needed.
    char buffer[32];
    const bool ascii = call.size() <= int(sizeof buffer) &&
                       std::all_of(call.cbegin(), call.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        for (int i = 0; i < call.size(); ++i)
            buffer[i] = char(call[i].unicode());
    // For ASCII calls of up to 32 characters the key only wraps the stack buffer, which avoids an
    // allocation per look-up. That is enough because the key is used for searching and is never
    // stored.
    const QByteArray key = ascii ? QByteArray::fromRawData(buffer, int(call.size())) : StringToAnsi(call);
    std::lock_guard<std::recursive_mutex> lock(FMonitor);
    const auto it = FUserList.constFind(key);
    const TUserOf u = it == FUserList.cend() ? TUserOf() : it.value();
    LoTW = u.LoTW;
    eQSL = u.eQSL;
    Hamlog = u.Hamlog;
}

int TDataBaseModule::UsersCount()
{
    std::lock_guard<std::recursive_mutex> lock(FMonitor);
    return int(FUserList.size());
}

// Runs a prepared one-parameter query and returns the first column of its first row, or an empty
// string for no row or a query that was never prepared. It is closed before binding, to drop any
// earlier run, and again after the value has been copied out.
QString TDataBaseModule::FirstValue(TZrQuery* query, const QString& param, const QString& value)
{
    if (!query)
        return {};
    query->Close();
    query->Bind(param, value);
    query->Exec();
    const QString result = query->Next() ? query->Value(0).toString() : QString();
    query->Close();
    return result;
}

QString TDataBaseModule::GetIOTADescription(const QString& IOTA)
{
    if (IOTA.isEmpty())
        return {};
    return FirstValue(FIOTADataSet.get(), QStringLiteral("IOTA"), IOTA);
}

QString TDataBaseModule::GetRDA(const QString& call) { return FirstValue(FRDADataSet.get(), QStringLiteral("Call"), call); }

QString TDataBaseModule::GetModeFromSubmode(const QString& subMode)
{
    return FirstValue(FSubModesDataSet.get(), QStringLiteral("SubMode"), subMode);
}

// Joins the clubs in table order: rows A1 and B2 build "A1,B2," and the final chop leaves "A1,B2".
// With no rows the chop has nothing to remove and the result is empty.
QString TDataBaseModule::GetClubs(const QString& call)
{
    if (!FCallMemberDataSet)
        return {};
    FCallMemberDataSet->Close();
    FCallMemberDataSet->Bind(QStringLiteral("Call"), call);
    FCallMemberDataSet->Exec();
    QString result;
    while (FCallMemberDataSet->Next()) {
        const QString club = FCallMemberDataSet->Value(0).toString();
        if (!result.contains(club))
            result += club + u',';
    }
    FCallMemberDataSet->Close();
    result.chop(1);
    return result;
}

// Returns all fields as one flat list, row after row: two rows of three columns give six strings,
// so callers must know the column count. Without a connection the list is empty. FMonitor is held
// for the whole query, which also makes IsUserOf wait.
QStringList TDataBaseModule::ListOnOwnConnection(const QString& filePath, const QString& jetSql, const QVariantMap& params)
{
    std::lock_guard<std::recursive_mutex> lock(FMonitor);
    QStringList out;
    auto c = CreateADOConnection(filePath);
    if (!c)
        return out;
    // Declared after the connection, so it is destroyed before it.
    TZrQuery q(*c);
    q.SetSQL(jetSql);
    q.Bind(params);
    q.Exec();
    while (q.Next())
        for (int i = 0; i < q.FieldCount(); ++i)
            out << q.Value(i).toString();
    return out;
}

// Despite its name, `subModes` receives modes here, each once. With clearList false they are
// appended without checking what the list already holds.
void TDataBaseModule::GetAllModesNameList(QStringList& subModes, bool clearList)
{
    if (clearList)
        subModes.clear();
    subModes << ListOnOwnConnection(UserDataBasePath(), QStringLiteral("SELECT DISTINCT Mode FROM SubModes ORDER BY Mode"), {});
}

void TDataBaseModule::GetAllSubModesNameList(QStringList& subModes, bool clearList)
{
    if (clearList)
        subModes.clear();
    subModes << ListOnOwnConnection(UserDataBasePath(), QStringLiteral("SELECT SubMode FROM SubModes ORDER BY Id"), {});
}

void TDataBaseModule::GetSubModesFromMode(const QString& mode, QStringList& subModes, bool clearList)
{
    if (clearList)
        subModes.clear();
    // Comes after the clearing, so an empty mode with clearList set leaves an empty list, not the
    // old one.
    if (mode.isEmpty())
        return;
    subModes << ListOnOwnConnection(UserDataBasePath(), QStringLiteral("SELECT SubMode FROM SubModes WHERE Mode = :Mode ORDER BY Id"),
                                    {{QStringLiteral("Mode"), mode}});
}

// Fills in only the arguments that arrive empty, so values the caller already has are kept. True
// means the call was found, even if nothing was changed.
bool GetRICInfo(TDataBaseModule& module, const QString& call, QString& name, QString& town, QString& email)
{
    if (call.isEmpty())
        return false;
    const QStringList row = module.ListOnOwnConnection(module.DataBasePath(),
                                                             QStringLiteral("SELECT TOP 1 IM, GOR, EMAIL FROM RIC WHERE CALL = :Call ORDER BY Id"),
                                                             {{QStringLiteral("Call"), call}});
    // One row gives exactly three strings, so fewer means the call is not in the table.
    if (row.size() < 3)
        return false;
    if (name.isEmpty())
        name = row[0];
    if (town.isEmpty())
        town = row[1];
    if (email.isEmpty())
        email = row[2];
    return true;
}

// An unknown call gives an empty string, because value(0) on an empty list returns a default
// QString instead of failing.
QString GetUserLocatorForCall(TDataBaseModule& module, const QString& call)
{
    if (call.isEmpty())
        return {};
    return module
        .ListOnOwnConnection(module.UserDataBasePath(), QStringLiteral("SELECT TOP 1 Locator FROM Locators WHERE Call = :Call ORDER BY Id"),
                                   {{QStringLiteral("Call"), call}})
        .value(0);
}
