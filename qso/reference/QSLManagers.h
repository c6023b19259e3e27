#pragma once
// Topics: the QSL-manager table QSLManagers of the user database (its
//         counter Id is the row key): the look-up of a call's manager on a
//         day, the writer that adds or widens a (DX call, manager) period,
//         the qslmanager.txt reader, the imports and the text export.
#include "Utils/core/Utils_DateTime.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TSqliteStatement;
class TSetupImportTXTForm;
class TZrConnection;

// The rows of a DX call in ToDate order (Id, Manager, FromDate, ToDate),
// prepared once: one query serves any number of look-ups on its thread.
class TQSLManagersQuery {
public:
    explicit TQSLManagersQuery(TZrConnection& userDataBase);
    ~TQSLManagersQuery();
    TQSLManagersQuery(const TQSLManagersQuery&) = delete;
    TQSLManagersQuery& operator=(const TQSLManagersQuery&) = delete;
    TZrConnection& Connection() const { return FConnection; }
    TSqliteStatement& Statement() const { return *FStatement; }
    int IdColumn = -1, ManagerColumn = -1, FromColumn = -1, ToColumn = -1;

private:
    TZrConnection& FConnection;
    std::unique_ptr<TSqliteStatement> FStatement;
};

// A new query on the user database of DataBaseModule (null when there is
// none), owned by the caller. Throws EZrException when it cannot be prepared.
std::unique_ptr<TQSLManagersQuery> CreateQSLManagersQuery();
std::unique_ptr<TQSLManagersQuery> CreateQSLManagersQuery(TZrConnection& userDataBase);

// The row for a QSO of `day` (a whole day number): its Id and Manager; -1
// and an empty manager when the call has no row. One row counts whatever
// its dates; of several, the first in ToDate order whose period holds the
// day, else the last row that is not a reversed period excluding the day,
// else the last row. Stored dates count as whole days (rounded), a missing
// one as day 0. Throws EZrException on a database error.
int64_t FindQSLManager(TQSLManagersQuery& query, const QString& dxCall, QString& manager, int32_t day);

// The two halves of FindQSLManager, for callers that keep a call's rows
// (a pass over a log meets each call many times).
struct TQSLManagerRow {
    int64_t Id = -1;
    QString Manager;
    int64_t From = 0, To = 0;  // whole days
};
std::vector<TQSLManagerRow> QSLManagerRows(TQSLManagersQuery& query, const QString& dxCall);
int64_t ChooseQSLManager(const std::vector<TQSLManagerRow>& rows, int32_t day, QString& manager);

// The look-up of a pass over a log: each call's rows read once through the
// query, the choice made per QSO day. Clear() forgets them (the table may
// have changed since).
class TQSLManagerPassCache {
public:
    explicit TQSLManagerPassCache(TQSLManagersQuery& query) : FQuery(query) {}
    QString Find(const QString& dxCall, int32_t day);
    void Clear() { FRows.clear(); }

private:
    TQSLManagersQuery& FQuery;
    QHash<QString, std::vector<TQSLManagerRow>> FRows;
};

// Adds "ALTER TABLE QSLManagers ADD COLUMN Info VARCHAR (255)" when the
// table lacks Info (older files).
void EnsureQSLManagersInfoColumn(TZrConnection& userDataBase);

// TManagerForm.AddManagerPeriod on prepared statements: the pair query
// "... WHERE (DXCall = :DXCall) AND (Manager = :Manager) ORDER BY ToDate",
// an insert and an update by Id.
class TManagerPeriodWriter {
public:
    explicit TManagerPeriodWriter(TZrConnection& userDataBase);
    ~TManagerPeriodWriter();
    TManagerPeriodWriter(const TManagerPeriodWriter&) = delete;
    TManagerPeriodWriter& operator=(const TManagerPeriodWriter&) = delete;
    // Nothing for an empty call or manager. A new pair: a row, one added.
    // Else the pair's row with the latest ToDate takes the later ToDate and
    // the earlier FromDate (and a non-empty Info) when either widens it:
    // one edited. A period inside the stored one changes nothing.
    void AddManagerPeriod(const QString& dxCall, const QString& manager, const QString& info, TDateTime fromDay,
                          TDateTime toDay, int& added, int& edited);

private:
    TZrConnection& FConnection;
    std::unique_ptr<TSqliteStatement> FPair, FInsert, FInsertInfo, FWiden, FWidenInfo;
};

// --- qslmanager.txt -----------------------------------------------------------

// JAN ... DEC in any case; 0 when none.
int MonthNumberFromName(const QString& abbreviation);
// "D-MON-YY" / "DD-MON-YY" as the list writes it, trimmed: the day
// (characters 1-2), the English month (4-6), the year (8-9; 96-99 are
// 1996-1999, 00-95 2000-2095). A text of eight characters gets a "0" in
// front. False for fewer than eight characters or a value that is no date.
bool QSLMngDateToDay(const QString& text, TDateTime& day);
// "1-MAR-2024" style caption text of a day: day number, "-", JAN..DEC, "-",
// four-digit year.
QString QSLMngDayText(TDateTime day);
// The Friday and the Sunday of the Sunday-to-Saturday week holding `day`.
void WeekendOfDay(TDateTime day, TDateTime& friday, TDateTime& sunday);

struct TManagerPair {
    QString DXCall, Manager;
};
// The three call/manager pairs of a list line (columns 1-12/13-24, 25-37/
// 38-50, 51-62/63-74), each value trimmed; empty ones stay empty.
void QSLMngLinePairs(const QString& line, TManagerPair (&pairs)[3]);

// The reader of the published list, line by line: a line beginning with a
// space is a date line (both period days become it), "WEEKEND" (any case)
// makes the period that week's Friday to Sunday, an empty line is skipped,
// any other line holds up to three pairs for `pair`. A date line of fewer
// than eight characters goes to `correct` (caption, prompt, start text ->
// the corrected text; empty: no correction); a date that still cannot be
// read throws EZrException and ends the import.
struct TQSLMngTxtReader {
    std::function<void(const QString& dxCall, const QString& manager, TDateTime from, TDateTime to)> Pair;
    std::function<QString(const QString& caption, const QString& prompt, const QString& startText)> Correct;
    TDateTime PeriodStart = 0, PeriodEnd = 0;
    TDateTime LastDate = 0;
    void ReadLine(const QString& rawLine);
};

// --- The imports and the export, without windows ------------------------------

struct TManagerImportResult {
    int Added = 0, Edited = 0;
    QString Error;  // the failure that ended the import; empty: none
};

// A text file's lines as ANSI text (CR, LF or CR LF ends a line).
QStringList ReadAnsiLines(const QString& fileName, QString* error = nullptr);

// Each import runs in one transaction of the user database, committed also
// when a failure or `step` (false: Break) ends it, so what was stored stays.
TManagerImportResult ImportQSLMngTxt(TZrConnection& userDataBase, const QStringList& lines,
                                     const TQSLMngTxtReader& reader, const std::function<bool()>& step = {});
TManagerImportResult ImportQSLManagersByMask(TZrConnection& userDataBase, const QStringList& lines, TSetupImportTXTForm& mask,
                                             const std::function<bool()>& step = {});

// The Access-table import's columns (empty: not chosen) and patterns.
struct TManagerMdbColumns {
    QString DXCall, Manager, StartDate, EndDate, Info;
    QString StartPattern, EndPattern;
};
// One row of the source data set (its current row): the texts of the
// chosen columns; a date column's value as a day, a text one read by its
// pattern (missing day and month: 1 January for the start, 31 December for
// the end). Throws EZrException when a needed column is not chosen or a
// date cannot be read.
struct TManagerMdbRow {
    QString DXCall, Manager, Info;
    TDateTime From = 0, To = 0;
};
class TZrQuery;
TManagerMdbRow ManagerMdbRow(const TZrQuery& source, const TManagerMdbColumns& columns, bool startIsDate, bool endIsDate);

// The export: every row by DXCall, FromDate as "DXCall,Manager,From,To"
// and ",Info" when Info is not empty, dates in `dateFormat` (Qt pattern),
// CR LF after each line, ANSI text, written through QSaveFile (a failure
// leaves the old file). `step`(lines, total) false stops. The number of
// lines written; throws EZrException when the file cannot be written.
int ExportQSLManagers(TZrConnection& userDataBase, const QString& fileName, const QString& dateFormat,
                      const std::function<bool(int written, int total)>& step = {});
