/*
 * Finds the QSL manager of a DX call on a given day, and fills, widens and exports the table
 * behind that look-up. A look-up reads the call's rows in ToDate order through a prepared query
 * and then picks one in memory, so a pass over a log can keep the rows and repeat just the choice.
 * Both text imports share one transaction frame, in which lines become periods and a single writer
 * decides whether a period adds a row, widens one or changes nothing. The writer and the export
 * name the Info column in their SQL, so that column is ensured before they prepare their
 * statements.
 */
#include "QSLManagers.h"
#include "qso/callbook/SetupImportForms.h"
#include "qso/callbook/SetupImportTXTForm.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include <QDate>
#include <QFile>
#include <QSaveFile>
#include <cmath>

namespace {

int ColumnOf(const TSqliteStatement& s, const char* name)
{
    for (int c = 0; c < s.ColumnCount(); ++c)
        if (s.ColumnName(c).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// A stored date as a whole day: rounded; null counts as day 0.
int64_t StoredDay(const TSqliteStatement& stmt, int column)
{
    if (column < 0 || stmt.ColumnType(column) == SQLITE_NULL)
        return 0;
    // Rounding keeps small fractions from moving a date off its day: 45000.4 is day 45000, 45000.6
    // is day 45001.
    return int64_t(std::llround(stmt.Double(column)));
}

// The position is the month number less one, and both directions of the conversion rely on it: MAR
// at index 2 is month 3.
const char* const MonthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Runs one import in a transaction of its own; a failure ends it with what
// was stored kept.
TManagerImportResult RunManagerImport(TZrConnection& db, const std::function<void(TManagerPeriodWriter&, TManagerImportResult&)>& body)
{
    TManagerImportResult result;
    // Stands outside the try, so a failure here reaches the caller as an exception and not through
    // result.Error.
    EnsureQSLManagersInfoColumn(db);
    // When the caller already has a transaction open, it stays the caller's: nothing is begun or
    // committed here.
    const bool own = !db.InTransaction();
    if (own)
        db.BeginTrans();
    try {
        // Built inside the try, so a failed prepare ends up in result.Error, and the statements
        // are destroyed before the commit below.
        TManagerPeriodWriter writer(db);
        body(writer, result);
    } catch (const std::exception& e) {
        result.Error = ExceptionMessage(e);
    }
    if (own)
        db.CommitTrans();
    return result;
}

}  // namespace

// --- The look-up ----------------------------------------------------------------

TQSLManagersQuery::TQSLManagersQuery(TZrConnection& userDataBase) : FConnection(userDataBase)
{
    // Id breaks ties of equal ends, so the walk is the same on every run.
    FStatement = std::make_unique<TSqliteStatement>(
        userDataBase.Handle(), QStringLiteral("SELECT Id, Manager, FromDate, ToDate FROM QSLManagers WHERE DXCall = :DXCall ORDER BY ToDate, Id"));
    IdColumn = ColumnOf(*FStatement, "Id");
    ManagerColumn = ColumnOf(*FStatement, "Manager");
    FromColumn = ColumnOf(*FStatement, "FromDate");
    ToColumn = ColumnOf(*FStatement, "ToDate");
    // Date columns are not required here, since StoredDay reads an index of -1 as day 0.
    if (IdColumn < 0 || ManagerColumn < 0)
        throw EZrException(QStringLiteral("The table QSLManagers has no Id or Manager column"));
}

TQSLManagersQuery::~TQSLManagersQuery() = default;

std::unique_ptr<TQSLManagersQuery> CreateQSLManagersQuery(TZrConnection& userDataBase)
{
    return std::make_unique<TQSLManagersQuery>(userDataBase);
}

std::unique_ptr<TQSLManagersQuery> CreateQSLManagersQuery()
{
    if (!DataBaseModule || !DataBaseModule->UserDataBaseConnection.Connected())
        return nullptr;
    return CreateQSLManagersQuery(DataBaseModule->UserDataBaseConnection);
}

std::vector<TQSLManagerRow> QSLManagerRows(TQSLManagersQuery& query, const QString& dxCall)
{
    std::vector<TQSLManagerRow> rows;
    TSqliteStatement& s = query.Statement();
    s.Reset();
    const TSqliteStatement& h = s;
    // The call outlives the statement's run (reset below): bound in place.
    s.BindTextStatic(1, dxCall);
    while (s.Step()) {
        TQSLManagerRow r;
        r.Id = h.Int64(query.IdColumn);
        // SQLite wants the text asked for before its size, so that the size is that of the UTF-16
        // form. The size is in bytes, hence the division by 2: a manager of 5 characters reports
        // 10.
        const void* text = h.Utf16(query.ManagerColumn);
        r.Manager = text ? QString::fromUtf16(static_cast<const char16_t*>(text), h.Bytes16(query.ManagerColumn) / 2)
                         : QString();
        r.From = StoredDay(h, query.FromColumn);
        r.To = StoredDay(h, query.ToColumn);
        rows.push_back(std::move(r));
    }
    s.Reset();
    return rows;
}

// Relies on the rows being in ToDate order, as QSLManagerRows gives them. With A from 100 to 200
// and B from 150 to 300, day 180 takes A, the first period that holds it; day 400 lies in neither
// and takes B, the last fallback.
int64_t ChooseQSLManager(const std::vector<TQSLManagerRow>& rows, int32_t day, QString& manager)
{
    manager.clear();
    if (rows.empty())
        return -1;
    const TQSLManagerRow* chosen = nullptr;
    const TQSLManagerRow* fallback = nullptr;
    if (rows.size() == 1) {
        chosen = &rows.front();  // one row counts whatever its dates
    } else {
        for (const TQSLManagerRow& r : rows) {
            if (r.From <= day && day <= r.To) {
                chosen = &r;
                break;
            }
            // A reversed period that leaves the day out is never a fallback.
            if (!(r.From > day && r.To < day))
                fallback = &r;
        }
        // All rows may be reversed around the day, such as 300 to 100 for day 200. The last row is
        // then taken, so a call with rows always gets a choice.
        if (!chosen)
            chosen = fallback ? fallback : &rows.back();
    }
    manager = chosen->Manager;
    return chosen->Id;
}

int64_t FindQSLManager(TQSLManagersQuery& query, const QString& dxCall, QString& manager, int32_t day)
{
    return ChooseQSLManager(QSLManagerRows(query, dxCall), day, manager);
}

QString TQSLManagerPassCache::Find(const QString& dxCall, int32_t day)
{
    // The rows are kept, not the chosen manager, since one call can have different managers on
    // different days. A call without rows is stored as an empty list and so is not queried again
    // until Clear().
    auto it = FRows.find(dxCall);
    if (it == FRows.end())
        it = FRows.insert(dxCall, QSLManagerRows(FQuery, dxCall));
    QString manager;
    ChooseQSLManager(*it, day, manager);
    return manager;
}

void EnsureQSLManagersInfoColumn(TZrConnection& userDataBase)
{
    // SQLite refuses to add a column that already exists, so the field list is searched first and
    // repeated calls do nothing.
    for (const TZrFieldDef& f : GetFieldDefs(userDataBase, QStringLiteral("QSLManagers")))
        if (f.Name.compare(QLatin1String("Info"), Qt::CaseInsensitive) == 0)
            return;
    userDataBase.Execute(QStringLiteral("ALTER TABLE QSLManagers ADD COLUMN Info VARCHAR (255)"));
}

// --- The writer ---------------------------------------------------------------------

TManagerPeriodWriter::TManagerPeriodWriter(TZrConnection& userDataBase) : FConnection(userDataBase)
{
    sqlite3* db = userDataBase.Handle();
    FPair = std::make_unique<TSqliteStatement>(
        db, QStringLiteral("SELECT Id, FromDate, ToDate FROM QSLManagers WHERE (DXCall = :DXCall) AND (Manager = :Manager) "
                           "ORDER BY ToDate, Id"));
    FInsert = std::make_unique<TSqliteStatement>(
        db, QStringLiteral("INSERT INTO QSLManagers (DXCall, Manager, FromDate, ToDate) VALUES (:DXCall, :Manager, :FromDate, :ToDate)"));
    FInsertInfo = std::make_unique<TSqliteStatement>(
        db, QStringLiteral("INSERT INTO QSLManagers (DXCall, Manager, FromDate, ToDate, Info) "
                           "VALUES (:DXCall, :Manager, :FromDate, :ToDate, :Info)"));
    FWiden = std::make_unique<TSqliteStatement>(db, QStringLiteral("UPDATE QSLManagers SET FromDate = :FromDate, ToDate = :ToDate WHERE Id = :Id"));
    FWidenInfo = std::make_unique<TSqliteStatement>(
        db, QStringLiteral("UPDATE QSLManagers SET FromDate = :FromDate, ToDate = :ToDate, Info = :Info WHERE Id = :Id"));
}

TManagerPeriodWriter::~TManagerPeriodWriter() = default;

void TManagerPeriodWriter::AddManagerPeriod(const QString& dxCall, const QString& manager, const QString& info, TDateTime fromDay,
                                            TDateTime toDay, int& added, int& edited)
{
    if (dxCall.isEmpty() || manager.isEmpty())
        return;
    const QString cutInfo = info.left(255);
    fromDay = std::floor(fromDay);
    toDay = std::floor(toDay);
    FPair->Reset();
    // The search cuts both values to 20 characters just as the insert does. Searching with the
    // full text would miss a row that was stored cut, and the next import would add it again.
    FPair->BindAt(1, dxCall.left(20));
    FPair->BindAt(2, manager.left(20));
    bool any = false;
    int64_t id = -1;
    double from = 0, to = 0;
    const TSqliteStatement& h = *FPair;
    // The loop has no early exit: rows come by ToDate, so the variables finish with the pair's
    // latest period. SQLite sorts NULL first, so a row without an end is used only when no row of
    // the pair has one.
    while (FPair->Step()) {
        any = true;
        id = h.Int64(0);
        from = h.ColumnType(1) == SQLITE_NULL ? 0 : h.Double(1);
        to = h.ColumnType(2) == SQLITE_NULL ? 0 : h.Double(2);
    }
    FPair->Reset();
    if (!any) {
        TSqliteStatement& ins = cutInfo.isEmpty() ? *FInsert : *FInsertInfo;
        ins.Reset();
        ins.BindAt(1, dxCall.left(20));
        ins.BindAt(2, manager.left(20));
        ins.BindAt(3, fromDay);
        ins.BindAt(4, toDay);
        if (!cutInfo.isEmpty())
            ins.BindAt(5, cutInfo);
        ins.Step();
        ins.Reset();
        ++added;
        return;
    }
    // A stored 100 to 200 given 150 to 250 becomes 100 to 250, since 250 is later than 200. Given
    // 120 to 180, neither test holds and the row stays as it is, including its Info, even if the
    // import brought another.
    if (!(toDay > to || fromDay < from))
        return;
    // Without new info the statement that leaves Info alone is taken, so a list without remarks
    // cannot blank a stored one.
    TSqliteStatement& upd = cutInfo.isEmpty() ? *FWiden : *FWidenInfo;
    upd.Reset();
    upd.Bind(QStringLiteral(":FromDate"), std::min(from, fromDay));
    upd.Bind(QStringLiteral(":ToDate"), std::max(to, toDay));
    if (!cutInfo.isEmpty())
        upd.Bind(QStringLiteral(":Info"), cutInfo);
    // Bound by name because Id is the third parameter of one statement and the fourth of the
    // other.
    upd.Bind(QStringLiteral(":Id"), qint64(id));
    upd.Step();
    upd.Reset();
    ++edited;
}

// --- qslmanager.txt ---------------------------------------------------------------

int MonthNumberFromName(const QString& abbreviation)
{
    const QString upper = abbreviation.trimmed().toUpper();
    for (int m = 0; m < 12; ++m)
        if (upper == QLatin1String(MonthNames[m]))
            return m + 1;
    return 0;
}

bool QSLMngDateToDay(const QString& text, TDateTime& day)
{
    QString t = text.trimmed();
    // A one-digit day is padded so that the fixed positions below fit: 1-MAR-24 becomes 01-MAR-24,
    // with MAR at index 3 and 24 at index 7.
    if (t.size() == 8)
        t.prepend(u'0');
    if (t.size() < 9)
        return false;
    bool dayOk = false, yearOk = false;
    const int d = t.mid(0, 2).trimmed().toInt(&dayOk);
    const int month = MonthNumberFromName(t.mid(3, 3));
    const int yy = t.mid(7, 2).toInt(&yearOk);
    if (!dayOk || !yearOk || month == 0)
        return false;
    const int year = yy >= 96 ? 1900 + yy : 2000 + yy;
    return TryEncodeDate(year, month, d, day);
}

QString QSLMngDayText(TDateTime day)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(day, y, m, d);
    return QString::number(d) + u'-' + QLatin1String(MonthNames[std::clamp(m, 1, 12) - 1]) + u'-' + QString::number(y);
}

// The day comes by value, so a caller may pass one variable both as the day and as an output, as
// ReadLine does with PeriodStart.
void WeekendOfDay(TDateTime day, TDateTime& friday, TDateTime& sunday)
{
    const int64_t d = int64_t(std::floor(day));
    // Day 0 (30 December 1899) was a Saturday: 1 Sunday ... 7 Saturday.
    const int w = int(((d % 7) + 7 + 6) % 7) + 1;
    // For day 0, w is 7, which gives Friday -1 and Sunday 1, the days on either side of that
    // Saturday. A Sunday such as day 1 has w 1 and gets 6 and 8, the weekend that follows it.
    friday = double(d + 6 - w);
    sunday = double(d + 8 - w);
}

void QSLMngLinePairs(const QString& line, TManagerPair (&pairs)[3])
{
    // Columns count from 1 and include both ends: cut(13, 24) takes 12 characters from index 12.
    // On a short line mid returns what there is or nothing, so missing pairs come out empty.
    auto cut = [&line](int from, int to) { return line.mid(from - 1, to - from + 1).trimmed(); };
    pairs[0] = {cut(1, 12), cut(13, 24)};
    pairs[1] = {cut(25, 37), cut(38, 50)};
    pairs[2] = {cut(51, 62), cut(63, 74)};
}

void TQSLMngTxtReader::ReadLine(const QString& rawLine)
{
    if (rawLine.trimmed().isEmpty())
        return;  // neither a date nor calls
    if (rawLine.startsWith(u' ')) {
        QString text = rawLine.trimmed();
        if (text.size() < 8 && Correct)
            text = Correct(QStringLiteral("Last date: ") + QSLMngDayText(LastDate), QStringLiteral("Correct value\r\n8 Chars!"), text)
                       .trimmed();
        TDateTime day = 0;
        if (!QSLMngDateToDay(text, day))
            throw EZrException(QStringLiteral("'") + text + QStringLiteral("' is not a valid date"));
        // The period stays in force for the lines that follow, until another date line or WEEKEND
        // changes it. LastDate keeps the date itself for the caption of a later correction.
        PeriodStart = PeriodEnd = LastDate = day;
        return;
    }
    const QString text = rawLine.trimmed();
    if (text.toUpper() == QLatin1String("WEEKEND")) {
        // A second WEEKEND in a row changes nothing, because PeriodStart is then a Friday and a
        // Friday maps to itself.
        WeekendOfDay(PeriodStart, PeriodStart, PeriodEnd);
        return;
    }
    TManagerPair pairs[3];
    QSLMngLinePairs(rawLine, pairs);
    // Empty pairs are handed on as well; in the import AddManagerPeriod drops them.
    for (const TManagerPair& p : pairs)
        if (Pair)
            Pair(p.DXCall, p.Manager, PeriodStart, PeriodEnd);
}

// --- Imports and export ------------------------------------------------------------------

QStringList ReadAnsiLines(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Can not open file: ") + fileName;
        return {};
    }
    const QByteArray data = file.readAll();
    QStringList lines;
    qsizetype start = 0;
    // Goes one past the last byte so that a final line without a line end is still taken. Text
    // ending in CR LF yields no extra empty line, because start has then reached the end too;
    // empty lines in the middle are kept.
    for (qsizetype i = 0; i <= data.size(); ++i) {
        if (i == data.size() || data[i] == '\r' || data[i] == '\n') {
            if (i < data.size() || i > start)
                lines.append(AnsiToString(data.mid(start, i - start)));
            if (i + 1 < data.size() && data[i] == '\r' && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    return lines;
}

TManagerImportResult ImportQSLMngTxt(TZrConnection& userDataBase, const QStringList& lines, const TQSLMngTxtReader& readerTemplate,
                                     const std::function<bool()>& step)
{
    return RunManagerImport(userDataBase, [&](TManagerPeriodWriter& writer, TManagerImportResult& result) {
        // A copy, so the dates read here do not change the caller's template. Its Correct handler
        // is kept, while Pair is replaced by the writer.
        TQSLMngTxtReader reader = readerTemplate;
        reader.Pair = [&](const QString& call, const QString& manager, TDateTime from, TDateTime to) {
            writer.AddManagerPeriod(call, manager, QString(), from, to, result.Added, result.Edited);
        };
        for (const QString& line : lines) {
            reader.ReadLine(line);
            // Asked after the line has been handled, so a stop keeps what this line stored.
            if (step && !step())
                break;
        }
    });
}

TManagerImportResult ImportQSLManagersByMask(TZrConnection& userDataBase, const QStringList& lines, TSetupImportTXTForm& mask,
                                             const std::function<bool()>& step)
{
    return RunManagerImport(userDataBase, [&](TManagerPeriodWriter& writer, TManagerImportResult& result) {
        for (const QString& line : lines) {
            QString call, manager, info;
            TDateTime from = 0, to = 0;
            // A line the mask does not describe (a heading) stores nothing.
            if (mask.GetDataFromStr(line, call, manager, info, from, to))
                writer.AddManagerPeriod(call, manager, info, from, to, result.Added, result.Edited);
            if (step && !step())
                break;
        }
    });
}

TManagerMdbRow ManagerMdbRow(const TZrQuery& source, const TManagerMdbColumns& columns, bool startIsDate, bool endIsDate)
{
    if (columns.DXCall.isEmpty() || columns.Manager.isEmpty() || columns.StartDate.isEmpty() || columns.EndDate.isEmpty())
        throw EZrException(QStringLiteral("A column for the DX call, the manager or a date is not chosen"));
    TManagerMdbRow row;
    row.DXCall = GetImportFieldText(source, columns.DXCall);
    row.Manager = GetImportFieldText(source, columns.Manager);
    row.Info = GetImportFieldText(source, columns.Info);
    auto day = [&source](const QString& column, bool isDate, const QString& pattern, bool periodStart) {
        // A real date column loses its time of day, and a null in it becomes day 0. A text column
        // is read by its pattern instead, where periodStart tells which end of the period is
        // meant.
        if (isDate) {
            const QVariant v = source.Value(column);
            return v.isNull() ? 0.0 : std::floor(v.toDouble());
        }
        return std::floor(StrToDateByMask(GetImportFieldText(source, column), pattern, periodStart));
    };
    row.From = day(columns.StartDate, startIsDate, columns.StartPattern, true);
    row.To = day(columns.EndDate, endIsDate, columns.EndPattern, false);
    return row;
}

int ExportQSLManagers(TZrConnection& userDataBase, const QString& fileName, const QString& dateFormat,
                      const std::function<bool(int written, int total)>& step)
{
    EnsureQSLManagersInfoColumn(userDataBase);
    const int total = userDataBase.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM QSLManagers")).toInt();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EZrException(QStringLiteral("Can not create file: ") + fileName);
    TSqliteStatement s(userDataBase.Handle(),
                       QStringLiteral("SELECT DXCall, Manager, FromDate, ToDate, Info FROM QSLManagers ORDER BY DXCall, FromDate, Id"));
    // A missing date leaves an empty field, so the commas keep their places. Adding 0.5 before the
    // floor rounds to the nearest day, as the look-up does.
    auto dateText = [&s, &dateFormat](int column) {
        const QVariant v = s.Value(column);
        return v.isNull() ? QString() : DateTimeToQDate(std::floor(v.toDouble() + 0.5)).toString(dateFormat);
    };
    int written = 0;
    while (s.Step()) {
        QString line = s.Value(0).toString() + u',' + s.Value(1).toString() + u',' + dateText(2) + u',' + dateText(3);
        const QString info = s.Value(4).toString();
        if (!info.isEmpty())
            line += u',' + info;
        line += QStringLiteral("\r\n");
        file.write(StringToAnsi(line));
        ++written;
        // A stop still goes on to the commit, so the new file then holds the lines written so far.
        if (step && !step(written, total))
            break;
    }
    s.Reset();
    // QSaveFile remembers a failed write, so this one check covers the writes of the loop as well.
    if (!file.commit())
        throw EZrException(QStringLiteral("Can not write file: ") + fileName);
    return written;
}
