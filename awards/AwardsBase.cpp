/*
 * Keeps award definitions and their counted values in one database file, and supplies the rules
 * for building and matching them. An award is one row of AwardsList plus a table that carries the
 * award's own name, so StoreAward and DeleteAward change both inside one transaction. Opening a
 * missing file creates it, then the list table, then three starter awards that go through the same
 * StoreAward path as any other. The free functions produce candidate values level by level,
 * countries feeding states and states feeding counties. The text file functions move a definition
 * and its rows in and out without touching the database.
 */
#include "AwardsBase.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString AwardsListTable = QStringLiteral("AwardsList");

// Takes the list by value and appends User1 to User10, so each level's own fields stay ahead of
// the user fields.
QStringList Users(QStringList head)
{
    for (int i = 1; i <= 10; ++i)
        head << QStringLiteral("User%1").arg(i);
    return head;
}

// Builds zero-padded numbers from 1 up to and including last: TwoDigits(40) gives "01", "02" ...
// "40". The padding makes text order agree with number order.
QStringList TwoDigits(int last)
{
    QStringList out;
    for (int i = 1; i <= last; ++i)
        out << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return out;
}

// Removes empty entries, sorts with case respected and keeps one of each value. Comparing with
// QString() drops null and empty strings alike, because Qt treats the two as equal.
QStringList SortedUnique(QStringList list)
{
    list.removeAll(QString());
    list.sort();
    list.removeDuplicates();
    return list;
}

}  // namespace

// The lists are built once and returned by reference, so the result stays valid for the life of
// the program. A level outside 1 to 3 gets the shared empty list.
const QStringList& AwardFieldChoices(int level)
{
    static const QStringList first = Users({"Country", "P150C", "Call", "WAZ", "ITU", "IOTA", "WWLoc", "BigWWLoc", "Prefix", "WFF"});
    static const QStringList second = Users({"State", "WFF"});
    static const QStringList third = Users({"County"});
    static const QStringList none;
    return level == 1 ? first : level == 2 ? second : level == 3 ? third : none;
}

// Field names are compared without case here. A name that is none of the four special ones, user
// fields and empty text included, falls through to plain equality.
TAwardMatch AwardFirstMatch(const QString& firstField)
{
    if (firstField.compare(QLatin1String("WAZ"), Qt::CaseInsensitive) == 0 ||
        firstField.compare(QLatin1String("ITU"), Qt::CaseInsensitive) == 0)
        return TAwardMatch::amInteger;
    if (firstField.compare(QLatin1String("WWLoc"), Qt::CaseInsensitive) == 0)
        return TAwardMatch::amLeft4;
    if (firstField.compare(QLatin1String("BigWWLoc"), Qt::CaseInsensitive) == 0)
        return TAwardMatch::amLeft2;
    return TAwardMatch::amEqual;
}

// Uses the match rule to recognise BigWWLoc, the one field that yields amLeft2. Its two-character
// values are the start of the text in WWLoc, so no log column of its own is read; other names come
// back unchanged.
QString AwardLogColumn(const QString& field)
{
    return AwardFirstMatch(field) == TAwardMatch::amLeft2 ? QStringLiteral("WWLoc") : field;
}

// firstVisible is both input and output, so the caller must set it before the call. With three
// criteria and both visible the result is 3, with only the first hidden it is 2. With two criteria
// secondVisible is not looked at.
int AwardVisibleCount(int criteriaCount, bool secondVisible, bool& firstVisible)
{
    switch (criteriaCount) {
    case 3:
        // Hiding the second of three criteria hides the first as well, whatever the caller asked
        // for, which leaves the third as the single column.
        if (!secondVisible) {
            firstVisible = false;
            return 1;
        }
        return firstVisible ? 3 : 2;
    case 2:
        return firstVisible ? 2 : 1;
    // One criterion always stays visible, since hiding it would leave no column. A count of 0
    // takes this branch too and also returns 1.
    default:
        firstVisible = true;
        return 1;
    }
}

// The position in the array is the flag number, so reordering entries changes which flag a check
// box sets. Entries from index 6 on have null sent fields and letters; code that walks the sent
// side must stop at AwardSentFlagCount or test for null.
const TConfirmationKind* ConfirmationKinds()
{
    static const TConfirmationKind kinds[AwardReceivedFlagCount] = {
        {"Paper", "paper QSL", "QSLS", "P", "QSLR", "P"},
        {"LoTW", "LoTW", "LoTWS", "L", "LoTWR", "L"},
        {"eQSL", "eQSL", "eQSLS", "E", "eQSLR", "E"},
        {"Clublog", "Club Log", "ClublogS", "C", "ClublogR", "C"},
        {"Hamlog", "Hamlog", "HamlogS", "H", "HamlogR", "H"},
        {"Verified/Request", "QSL requested / verified", "QSLRequest", "R", "QSOVerified", "V"},
        {"User11", "user flag 11", nullptr, nullptr, "User11", "U11"},
        {"User12", "user flag 12", nullptr, nullptr, "User12", "U12"},
        {"User13", "user flag 13", nullptr, nullptr, "User13", "U13"},
        {"User14", "user flag 14", nullptr, nullptr, "User14", "U14"},
        {"User15", "user flag 15", nullptr, nullptr, "User15", "U15"},
        {"User16", "user flag 16", nullptr, nullptr, "User16", "U16"},
        {"User17", "user flag 17", nullptr, nullptr, "User17", "U17"},
        {"User18", "user flag 18", nullptr, nullptr, "User18", "U18"},
        {"User19", "user flag 19", nullptr, nullptr, "User19", "U19"},
        {"User20", "user flag 20", nullptr, nullptr, "User20", "U20"},
    };
    return kinds;
}

// Field names must match in exact case here, unlike in AwardFirstMatch. Only IOTA uses module, so
// a null module is fine for the other fields.
QStringList AwardFirstCandidates(const QString& field, TDataBaseModule* module)
{
    QStringList out;
    if (field == QLatin1String("Country")) {
        FillMainPrefixList(out, true);
        return SortedUnique(out);
    }
    if (field == QLatin1String("P150C")) {
        FillP150CList(out);
        return SortedUnique(out);
    }
    // The zone lists come out padded, and AwardFirstMatch gives these two fields integer matching,
    // so "07" still meets a log value of 7.
    if (field == QLatin1String("WAZ"))
        return TwoDigits(40);
    if (field == QLatin1String("ITU"))
        return TwoDigits(80);
    if (field == QLatin1String("IOTA")) {
        if (module)
            out = module->ListOnOwnConnection(module->DataBasePath(), QStringLiteral("SELECT IOTA FROM IOTA ORDER BY IOTA"), {});
        return out;
    }
    if (field == QLatin1String("WWLoc") || field == QLatin1String("BigWWLoc")) {
        const bool squares = field == QLatin1String("WWLoc");
        // Two letters from A to R make 18 x 18 = 324 fields, and 100 squares in each make 32400.
        // Reserving that up front avoids repeated growth.
        out.reserve(squares ? 32400 : 324);
        for (char a = 'A'; a <= 'R'; ++a)
            for (char b = 'A'; b <= 'R'; ++b) {
                const QString head = QString(QLatin1Char(a)) + QLatin1Char(b);
                if (!squares) {
                    out << head;
                    continue;
                }
                // Adds the two digits to the letter pair, so "JO" yields "JO00" to "JO99". The
                // nesting of the loops leaves the whole list already in sorted order.
                for (int d = 0; d < 100; ++d)
                    out << head + QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0'));
            }
        return out;
    }
    return out;
}

// Runs one query for each country and appends the results in the order of the input. Nothing is
// merged, so a country given twice returns its states twice; a country without states adds
// nothing.
std::vector<TAwardRow> AwardStateCandidates(TDataBaseModule& module, const QStringList& countries)
{
    std::vector<TAwardRow> out;
    for (const QString& c : countries) {
        const QStringList v = module.ListOnOwnConnection(
            module.DataBasePath(), QStringLiteral("SELECT Country, Code FROM PrimaryArea WHERE Country = :Country ORDER BY Country, Code"),
            {{QStringLiteral("Country"), c}});
        // The query result is one flat list with the columns of each row side by side, hence the
        // step of two. Four strings make two rows, at i = 0 and i = 2. The column count in the
        // SELECT and this step must change together.
        for (int i = 0; i + 1 < v.size(); i += 2)
            out.push_back({v[i], v[i + 1], QString()});
    }
    return out;
}

// Takes rows shaped like those of AwardStateCandidates: the country in FirstCriteria and the state
// in SecondCriteria. Both are needed in the query because a state code is looked up within its
// country.
std::vector<TAwardRow> AwardCountyCandidates(TDataBaseModule& module, const std::vector<TAwardRow>& states)
{
    std::vector<TAwardRow> out;
    for (const TAwardRow& s : states) {
        const QStringList v = module.ListOnOwnConnection(
            module.DataBasePath(),
            QStringLiteral("SELECT DXCC, PrimaryAdminCode, SecondaryAdminCode FROM SecondaryArea WHERE DXCC = :DXCC AND "
                           "PrimaryAdminCode = :Code ORDER BY DXCC, PrimaryAdminCode, SecondaryAdminCode"),
            {{QStringLiteral("DXCC"), s.FirstCriteria}, {QStringLiteral("Code"), s.SecondCriteria}});
        // Three selected columns give a step of three; the bound i + 2 keeps the last access
        // inside the list.
        for (int i = 0; i + 2 < v.size(); i += 3)
            out.push_back({v[i], v[i + 1], v[i + 2]});
    }
    return out;
}

QString AwardCandidateTitle(const QString& field)
{
    if (field == QLatin1String("Country") || field == QLatin1String("P150C"))
        return QStringLiteral("Country");
    if (field == QLatin1String("WAZ"))
        return QStringLiteral("WAZ zone");
    if (field == QLatin1String("ITU"))
        return QStringLiteral("ITU zone");
    return field;
}

// Changes the row in place: UA with "5" becomes "05", while "12" and an empty value stay as they
// are. The length test makes a second call harmless. The country must match in exact case.
void PadDistrictNumber(TAwardRow& row)
{
    static const QStringList districted = {"UA", "UA9", "UA2", "R1FJ", "UR", "UN", "UK"};
    if (row.ThridCriteria.size() == 1 && districted.contains(row.FirstCriteria))
        row.ThridCriteria.prepend(u'0');
}

QString AwardsBaseFileName()
{
    // The data folder the program runs on (the main window's), else the one of the command line.
    const TStationHooks& h = StationHooks();
    return JoinPath(h.DataFolder ? h.DataFolder() : GetDataFolderPath(), QStringLiteral("Awards/AwardsBase.mdb"));
}

// --- TAwardsBase -------------------------------------------------------------

TAwardsBase::TAwardsBase(const QString& filePath)
    : FFileName(filePath), FConnection(std::make_unique<TZrConnection>())
{
    // Taken before anything is created, because Open needs an existing file and the later steps
    // must still know whether this run made it.
    const bool made = !QFileInfo::exists(filePath);
    if (made) {
        QDir().mkpath(QFileInfo(filePath).absolutePath());
        QString error;
        CreateAccessDatabase(filePath, error);
        if (!error.isEmpty())
            throw EZrException(error);
    }
    FConnection->Open(filePath);
    // An existing file without AwardsList gets the table but no starter awards; those belong to a
    // new file only. The table must come first, since StoreAward reads and writes it.
    if (made || !TableExistsInConnection(*FConnection, AwardsListTable)) {
        CreateListTable();
        if (made)
            CreateStarterAwards();
    }
}

// Defined here rather than in the header because unique_ptr needs the complete TZrConnection to
// delete it, and the header only declares that class.
TAwardsBase::~TAwardsBase() = default;

void TAwardsBase::CreateListTable()
{
    FConnection->Execute(QStringLiteral("CREATE TABLE AwardsList (AwardName VARCHAR(64), FirstField VARCHAR(64), SecondField VARCHAR(64), "
                                        "ThridField VARCHAR(64), FirstFieldVisible YESNO, SecondFieldVisible YESNO)"));
}

// Fills a new file with three awards of one criterion each. For WAZ and ITU the award name is also
// the field name; DXCC counts the Country field. Passing a null module works because none of these
// fields is read from the reference database.
void TAwardsBase::CreateStarterAwards()
{
    auto rowsOf = [](const QStringList& values) {
        std::vector<TAwardRow> rows;
        rows.reserve(values.size());
        for (const QString& v : values)
            rows.push_back({v, QString(), QString()});
        return rows;
    };
    for (const char* name : {"DXCC", "WAZ", "ITU"}) {
        TAwardDef def;
        def.AwardName = QLatin1String(name);
        def.FirstField = def.AwardName == QLatin1String("DXCC") ? QStringLiteral("Country") : def.AwardName;
        StoreAward(def, rowsOf(AwardFirstCandidates(def.FirstField, nullptr)));
    }
}

QStringList TAwardsBase::AwardNames()
{
    QStringList out;
    TZrQuery q(*FConnection);
    q.SetSQL(QStringLiteral("SELECT DISTINCT AwardName FROM AwardsList ORDER BY AwardName"));
    q.Exec();
    while (q.Next())
        out << q.Value(0).toString();
    return out;
}

// Uses the first matching row and leaves def untouched when there is none, so the caller must
// check the result before using it.
bool ReadAwardDef(TZrConnection& connection, const QString& awardName, TAwardDef& def)
{
    TZrQuery q(connection);
    q.SetSQL(QStringLiteral("SELECT * FROM AwardsList WHERE AwardName = :AwardName"));
    q.Bind(QStringLiteral("AwardName"), awardName);
    q.Exec();
    if (!q.Next())
        return false;
    def.AwardName = q.Value(QStringLiteral("AwardName")).toString();
    def.FirstField = q.Value(QStringLiteral("FirstField")).toString();
    def.SecondField = q.Value(QStringLiteral("SecondField")).toString();
    def.ThridField = q.Value(QStringLiteral("ThridField")).toString();
    // Testing against zero accepts any non-zero number as true, so a YESNO value reads the same
    // whether it is held as 1 or as -1.
    def.FirstFieldVisible = q.Value(QStringLiteral("FirstFieldVisible")).toInt() != 0;
    def.SecondFieldVisible = q.Value(QStringLiteral("SecondFieldVisible")).toInt() != 0;
    return true;
}

// KeyField is a counter filled in insertion order, so sorting by it returns the rows in the order
// StoreAward received them. A table name cannot be a bound parameter, which is why it goes into
// the text through BracketJetName.
std::vector<TAwardRow> ReadAwardRowsOn(TZrConnection& connection, const QString& awardName)
{
    std::vector<TAwardRow> out;
    TZrQuery q(connection);
    q.SetSQL(QStringLiteral("SELECT FirstCriteria, SecondCriteria, ThridCriteria FROM ") + BracketJetName(awardName) +
             QStringLiteral(" ORDER BY KeyField"));
    q.Exec();
    while (q.Next())
        out.push_back({q.Value(0).toString(), q.Value(1).toString(), q.Value(2).toString()});
    return out;
}

bool TAwardsBase::ReadAward(const QString& awardName, TAwardDef& def) { return ReadAwardDef(*FConnection, awardName, def); }

std::vector<TAwardRow> TAwardsBase::ReadAwardRows(const QString& awardName) { return ReadAwardRowsOn(*FConnection, awardName); }

int64_t TAwardsBase::AwardRowCount(const QString& awardName)
{
    return FConnection->ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ") + BracketJetName(awardName)).toLongLong();
}

// Must run before an award name is used to create or drop a table, since the name becomes part of
// the SQL text. It reads AwardsList and therefore needs that table to exist.
void TAwardsBase::CheckAwardName(const QString& awardName)
{
    if (!IsValidJetName(awardName))
        throw EZrException(QStringLiteral("Invalid award name: <") + awardName + u'>');
    if (awardName.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        throw EZrException(QStringLiteral("Award name is reserved: <") + awardName + u'>');
    // Tested on its own so that the list table stays refused even if AwardsList held an award of
    // that name, which the loop below would let pass.
    if (awardName.compare(AwardsListTable, Qt::CaseInsensitive) == 0)
        throw EZrException(QStringLiteral("Award name is the name of a table of the awards database: <") + awardName + u'>');
    // A table that already has this name is acceptable only when it is a listed award, as in
    // replacing or deleting one. Without the award list, storing DXCC a second time would be
    // refused because of its own table.
    QStringList awards = AwardNames();
    for (const QString& table : FConnection->GetTableNames())
        if (table.compare(awardName, Qt::CaseInsensitive) == 0 && !awards.contains(table, Qt::CaseInsensitive))
            throw EZrException(QStringLiteral("Award name is the name of a table of the awards database: <") + awardName + u'>');
}

// The name check comes before BeginTrans, so a refused name throws with no transaction open. After
// that the old list row and table are removed and rebuilt from the arguments; nothing of the
// earlier award is merged in.
void TAwardsBase::StoreAward(const TAwardDef& def, const std::vector<TAwardRow>& rows)
{
    CheckAwardName(def.AwardName);
    const QString table = BracketJetName(def.AwardName);
    TZrConnection& c = *FConnection;
    c.BeginTrans();
    try {
        c.Execute(QStringLiteral("DELETE FROM AwardsList WHERE AwardName = :AwardName"), {{QStringLiteral("AwardName"), def.AwardName}});
        // A new award has no table yet, and dropping a missing one would fail, so existence is
        // tested first.
        if (TableExistsInConnection(c, def.AwardName))
            c.Execute(QStringLiteral("DROP TABLE ") + table);
        c.Execute(QStringLiteral("CREATE TABLE ") + table +
                  QStringLiteral(" (KeyField COUNTER PRIMARY KEY, FirstCriteria VARCHAR(255), SecondCriteria VARCHAR(255), "
                                 "ThridCriteria VARCHAR(255))"));
        // One statement is set up once and then bound and executed for each row. With no rows the
        // loop is skipped and the award is stored with an empty table.
        TZrQuery insert(c);
        insert.SetSQL(QStringLiteral("INSERT INTO ") + table +
                      QStringLiteral(" (FirstCriteria, SecondCriteria, ThridCriteria) VALUES (:F, :S, :T)"));
        for (const TAwardRow& r : rows) {
            // Columns without a criterion hold empty text, never null.
            insert.Bind(QStringLiteral("F"), r.FirstCriteria.isNull() ? QStringLiteral("") : r.FirstCriteria);
            insert.Bind(QStringLiteral("S"), r.SecondCriteria.isNull() ? QStringLiteral("") : r.SecondCriteria);
            insert.Bind(QStringLiteral("T"), r.ThridCriteria.isNull() ? QStringLiteral("") : r.ThridCriteria);
            insert.Exec();
        }
        // Finishes with the insert statement before the list row is written and the transaction
        // committed.
        insert.Close();
        c.Execute(QStringLiteral("INSERT INTO AwardsList (AwardName, FirstField, SecondField, ThridField, FirstFieldVisible, "
                                 "SecondFieldVisible) VALUES (:AwardName, :FirstField, :SecondField, :ThridField, :FirstVisible, "
                                 ":SecondVisible)"),
                  {{QStringLiteral("AwardName"), def.AwardName},
                   {QStringLiteral("FirstField"), def.FirstField.isNull() ? QStringLiteral("") : def.FirstField},
                   {QStringLiteral("SecondField"), def.SecondField.isNull() ? QStringLiteral("") : def.SecondField},
                   {QStringLiteral("ThridField"), def.ThridField.isNull() ? QStringLiteral("") : def.ThridField},
                   {QStringLiteral("FirstVisible"), def.FirstFieldVisible},
                   {QStringLiteral("SecondVisible"), def.SecondFieldVisible}});
        c.CommitTrans();
    } catch (...) {
        // The failed call may already have ended the transaction, so rollback runs only while one
        // is open. The original exception is then passed on to the caller.
        if (c.InTransaction())
            c.RollbackTrans();
        throw;
    }
}

// Goes through the same name check as StoreAward, which keeps AwardsList and other non-award
// tables from being dropped. An award that is listed but has no table is still removed from the
// list.
void TAwardsBase::DeleteAward(const QString& awardName)
{
    CheckAwardName(awardName);
    TZrConnection& c = *FConnection;
    c.BeginTrans();
    try {
        c.Execute(QStringLiteral("DELETE FROM AwardsList WHERE AwardName = :AwardName"), {{QStringLiteral("AwardName"), awardName}});
        if (TableExistsInConnection(c, awardName))
            c.Execute(QStringLiteral("DROP TABLE ") + BracketJetName(awardName));
        c.CommitTrans();
    } catch (...) {
        if (c.InTransaction())
            c.RollbackTrans();
        throw;
    }
}

// --- Award text file -------------------------------------------------------------

void ReadAwardTextFile(const QString& filePath, TAwardDef& def, std::vector<TAwardRow>& rows)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw EZrException(QStringLiteral("Can not open file ") + filePath);
    const QString text = AnsiToString(file.readAll());
    QStringList lines;
    // Splitting at LF and trimming also removes the CR of a CR LF ending, so both kinds of line
    // end are read.
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    if (lines.isEmpty())
        throw EZrException(QStringLiteral("No award fields in file ") + filePath);
    // Brings a line to exactly three items, so the indexes 0 to 2 used below always exist. "UA;MO"
    // becomes "UA", "MO" and an empty text; "A;B;C;D" loses "D".
    auto items = [](const QString& line) {
        QStringList parts = line.split(u';');
        while (parts.size() > 3)
            parts.removeLast();
        while (parts.size() < 3)
            parts << QString();
        return parts;
    };
    const QStringList fields = items(lines.front());
    def = TAwardDef();
    // Only the last extension is cut: "My.Award.txt" names the award "My.Award". The name is not
    // checked here; StoreAward does that.
    def.AwardName = QFileInfo(filePath).completeBaseName();
    def.FirstField = fields[0];
    def.SecondField = fields[1];
    def.ThridField = fields[2];
    def.FirstFieldVisible = def.ThridField.isEmpty();
    def.SecondFieldVisible = true;
    // A header such as ";State" has text but no first field. By now def has been overwritten,
    // while rows still holds what the caller passed in.
    if (def.FirstField.isEmpty())
        throw EZrException(QStringLiteral("No award fields in file ") + filePath);
    rows.clear();
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList v = items(lines[i]);
        rows.push_back({v[0], v[1], v[2]});
    }
}

// Writes only as many columns as the definition has criteria, for the header and the rows alike.
// With two criteria a row becomes "UA;MO" and its third value is left out.
void WriteAwardTextFile(const QString& filePath, const TAwardDef& def, const std::vector<TAwardRow>& rows)
{
    const int count = def.CriteriaCount();
    auto line = [count](const QString& a, const QString& b, const QString& c) {
        QStringList parts = {a, b, c};
        return StringToAnsi(parts.mid(0, count).join(u';')) + "\r\n";
    };
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failure leaves
    // an existing file intact. Write errors are remembered and make commit return false, which is
    // why the single writes are not tested.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw EZrException(QStringLiteral("Can not create file ") + filePath);
    file.write(line(def.FirstField, def.SecondField, def.ThridField));
    for (const TAwardRow& r : rows)
        file.write(line(r.FirstCriteria, r.SecondCriteria, r.ThridCriteria));
    if (!file.commit())
        throw EZrException(QStringLiteral("Can not create file ") + filePath);
}
