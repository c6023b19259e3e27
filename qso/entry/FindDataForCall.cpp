/*
 * Looks up what is known about a call on a worker thread and passes the result to the window that
 * asked. The thread gets its sources by value, searches the logs and then the callbook, completes
 * the data from country and user information, and queues the result for the applier registered
 * under the owner's index. Logs and callbook fill only fields that are still empty, so their order
 * is their priority. Termination is polled between steps, and a look-up found terminated at such a
 * check in the thread delivers nothing.
 */
#include "FindDataForCall.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QFileInfo>
#include <QHash>
#include <algorithm>

std::shared_ptr<TFindDataForCallDataClass> TFindDataForCallDataClass::Create(int ownerFormIndex, const QString& call,
                                                                             const QString& band, const QString& mode,
                                                                             bool showDropDownCall)
{
    auto d = std::make_shared<TFindDataForCallDataClass>();
    d->FOwnerFormIndex = ownerFormIndex;
    d->FCall = call;
    d->FBand = band;
    d->FMode = mode;
    d->FShowDropDownCall = showDropDownCall;
    return d;
}

QString UserOfText(bool loTW, bool eQSL, bool hamlog)
{
    QStringList parts;
    if (loTW)
        parts << QStringLiteral("LoTW");
    if (eQSL)
        parts << QStringLiteral("eQSL");
    if (hamlog)
        parts << QStringLiteral("Hamlog");
    return parts.join(QStringLiteral(", "));
}

// Gathers the settings a look-up needs. Whatever is unavailable stays empty, and the search steps
// take an empty file name, log list or function as a sign to skip that source.
TFindDataForCallSources CurrentFindDataForCallSources()
{
    TFindDataForCallSources s;
    const TStationHooks& h = StationHooks();
    if (h.LogDatabaseFileName)
        s.LogDatabaseFile = h.LogDatabaseFileName();
    ReadSelectedLogsList(QStringLiteral("PrevQSOLogs"), s.Logs);
    const QString folder = h.DataFolder ? h.DataFolder() : QString();
    // The path is joined without a separator, so the hook's folder has to end with one.
    if (!folder.isEmpty())
        s.CallBookFile = folder + QStringLiteral("DATA/CallBook.mdb");
    if (TZrIniFile* ini = h.MainIni ? h.MainIni() : nullptr)
        s.InsertDataFromRICCallbook = ini->ReadBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromRICCallbook"), false);
    s.Today = TodayDayNumber();
    // The functions below capture the plain module pointer, so the module must outlive every copy
    // of these sources.
    if (TDataBaseModule* module = DataBaseModule; module && module->Tag != -1) {
        s.UserLocator = [module](const QString& call) { return GetUserLocatorForCall(*module, call); };
        s.RICInfo = [module](const QString& call, QString& name, QString& town, QString& email) {
            GetRICInfo(*module, call, name, town, email);
        };
        s.UserOf = [module](const QString& call) {
            bool l = false, e = false, hl = false;
            module->IsUserOf(call, l, e, hl);
            return UserOfText(l, e, hl);
        };
    }
    return s;
}

namespace {

// Table names cannot be bound as parameters, so they are quoted as SQL identifiers: a double quote
// inside the name is doubled and cannot end it early.
QString QuotedTableName(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A LIKE pattern matching every text that begins with `text`.
QString PrefixPattern(const QString& text)
{
    QString p;
    p.reserve(text.size() + 1);
    for (QChar c : text) {
        // The wildcards and the escape character itself are escaped, so R_1 becomes R\_1% and the
        // underscore matches only itself. This works only in a query that says ESCAPE '\'.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            p += QLatin1Char('\\');
        p += c;
    }
    return p + QLatin1Char('%');
}

QString SqliteText(const TSqliteStatement& st, int column) { return st.Value(column).toString(); }

void TakeIfEmpty(QString& target, const QString& value)
{
    if (target.isEmpty())
        target = value;
}

// Name, QTH, Via, State, County and WWLoc from six columns from `first` on.
void TakeValuesIfEmpty(TFindDataForCallDataClass& data, const TSqliteStatement& st, int first)
{
    // The order must match the column order of both SELECTs that feed this function. Fields are
    // filled one by one, so the name may come from the newest QSO and the QTH from an older one.
    QString* const targets[] = {&data.FName, &data.FQTH, &data.FVia, &data.FState, &data.FCounty, &data.FWWLoc};
    for (int i = 0; i < 6; ++i)
        TakeIfEmpty(*targets[i], SqliteText(st, first + i));
}

void AddCalls(QStringList& list, const QStringList& calls)
{
    list += calls;
    // std::unique removes only neighbours, so the list is sorted first, with the same
    // case-insensitive comparison. Which spelling of two equal calls survives is not defined.
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }),
               list.end());
}

void SearchLogs(TFindDataForCallDataClass& data, const TFindDataForCallSources& sources,
                const std::function<bool()>& terminated)
{
    // Without logs the joined SQL below would have no SELECT at all.
    if (sources.LogDatabaseFile.isEmpty() || sources.Logs.isEmpty())
        return;
    TZrConnection c;
    c.Open(sources.LogDatabaseFile);
    QStringList parts;
    // Every part uses the same ?1, so a single bind serves all logs.
    for (const QString& log : sources.Logs)
        parts << QStringLiteral("SELECT KeyField,BandADIF,Mode,Name,QTH,Via,State,County,WWLoc,DateQSO,TimeQSO FROM ") +
                     QuotedTableName(log) + QStringLiteral(" WHERE Call = ?1");
    // Newest first: its values win over older ones.
    TSqliteStatement rows(c.Handle(), parts.join(QStringLiteral(" UNION ALL ")) +
                                          QStringLiteral(" ORDER BY DateQSO DESC, TimeQSO DESC, KeyField DESC"));
    rows.BindAt(1, data.FCall);
    // Goes through all rows even when the fields are filled, because the QSO that makes this one a
    // dupe may be an old one. Band and mode have to match in the same row.
    while (rows.Step()) {
        if (!data.FIsDupeQSO && SqliteText(rows, 1) == data.FBand && SqliteText(rows, 2) == data.FMode)
            data.FIsDupeQSO = true;
        TakeValuesIfEmpty(data, rows, 3);
    }
    // The drop-down list needs at least three characters; shorter prefixes would match too many
    // calls.
    if (data.FCall.size() <= 2 || !data.FShowDropDownCall || terminated())
        return;
    parts.clear();
    for (const QString& log : sources.Logs)
        parts << QStringLiteral("SELECT DISTINCT Call FROM ") + QuotedTableName(log) +
                     QStringLiteral(" WHERE Call LIKE ?1 ESCAPE '\\'");
    // UNION without ALL drops calls that occur in several logs; AddCalls later merges those
    // differing only in case.
    TSqliteStatement calls(c.Handle(), parts.join(QStringLiteral(" UNION ")));
    calls.BindAt(1, PrefixPattern(data.FCall));
    QStringList found;
    while (calls.Step())
        found << SqliteText(calls, 0);
    if (!found.isEmpty()) {
        data.FHasCallsList = true;
        AddCalls(data.FCallsList, found);
    }
}

// The internal callbook; a missing file or table is no error of the look-up.
void SearchCallBook(TFindDataForCallDataClass& data, const TFindDataForCallSources& sources,
                    const std::function<bool()>& terminated)
{
    if (sources.CallBookFile.isEmpty() || !QFileInfo::exists(sources.CallBookFile) || terminated())
        return;
    TZrConnection c;
    // Only opening the file and checking the table are covered here; an error in the queries
    // further down goes to the caller.
    try {
        c.Open(sources.CallBookFile);
        if (!TableExistsInConnection(c, QStringLiteral("Calls")))
            return;
    } catch (const EZrException&) {
        return;
    }
    QString shortCall = data.FCall;
    // Works on a copy: the exact match uses the call without suffixes, while the prefix search
    // below and the later steps still need the full call.
    RemoveCallSuffixes(shortCall);
    TSqliteStatement row(c.Handle(), QStringLiteral("SELECT Key,Name,QTH,Via,State,County,WWLoc FROM Calls WHERE Call = ?1 LIMIT 1"));
    row.BindAt(1, shortCall);
    if (row.Step()) {
        // Starts at column 1, since column 0 is Key.
        TakeValuesIfEmpty(data, row, 1);
    }
    if (data.FCall.size() <= 2 || !data.FShowDropDownCall || terminated())
        return;
    // Unlike the logs, the callbook adds at most one call to the drop-down list.
    TSqliteStatement first(c.Handle(), QStringLiteral("SELECT Call FROM Calls WHERE Call LIKE ?1 ESCAPE '\\' LIMIT 1"));
    first.BindAt(1, PrefixPattern(data.FCall));
    if (first.Step()) {
        data.FHasCallsList = true;
        AddCalls(data.FCallsList, {SqliteText(first, 0)});
    }
}

TFindDataForCallApplier& Applier(int ownerFormIndex)
{
    static TFindDataForCallApplier appliers[3];
    // Index 2 has its own slot and any other index shares slot 1, so an odd index cannot reach
    // outside the array.
    return appliers[ownerFormIndex == 2 ? 2 : 1];
}

std::function<void(TFindDataForCallDataClass&)>& CDCallbookLookup()
{
    static std::function<void(TFindDataForCallDataClass&)> lookup;
    return lookup;
}

}  // namespace

void FindDataForCallInDatabases(TFindDataForCallDataClass& data, const TFindDataForCallSources& sources,
                                const std::function<bool()>& terminated)
{
    // The search fills only empty fields, so leftovers of an earlier search would block new
    // values. The call, band and mode are input and stay.
    data.FName.clear();
    data.FQTH.clear();
    data.FVia.clear();
    data.FState.clear();
    data.FCounty.clear();
    data.FWWLoc.clear();
    data.FEMail.clear();
    data.FIsDupeQSO = false;
    data.FHasCallsList = false;
    data.FCallsList.clear();
    SearchLogs(data, sources, terminated);
    SearchCallBook(data, sources, terminated);
}

void CompleteFindDataForCall(TFindDataForCallDataClass& data, const TFindDataForCallSources& sources)
{
    // The country's state is only a fallback for when neither a log nor the callbook had one.
    if (data.FState.isEmpty()) {
        TCountryData country;
        GetCountryDataForCall(data.FCall, sources.Today, country);
        data.FState = country.State;
    }
    if (data.FWWLoc.isEmpty() && sources.UserLocator)
        data.FWWLoc = sources.UserLocator(data.FCall);
    // Name and QTH are passed by reference even when already filled, so this step may change what
    // the logs supplied.
    if (sources.InsertDataFromRICCallbook && sources.RICInfo)
        sources.RICInfo(data.FCall, data.FName, data.FQTH, data.FEMail);
    data.FUserOf = sources.UserOf ? sources.UserOf(data.FCall) : QString();
}

void SetFindDataForCallApplier(int ownerFormIndex, TFindDataForCallApplier applier)
{
    Applier(ownerFormIndex) = std::move(applier);
}

void SetCDCallbookLookup(std::function<void(TFindDataForCallDataClass& data)> lookup)
{
    CDCallbookLookup() = std::move(lookup);
}

void ApplyFindDataForCallResult(const TFindDataForCallData& data)
{
    // The result arrives through a queue, so the program may have left its working state in the
    // meantime; it is then dropped.
    if (!data || ProgramState() != psWorking)
        return;
    // Has to come before the applier, which should see the values added here. An unset look-up or
    // applier is an empty function and is skipped.
    if ((data->FName.isEmpty() || data->FQTH.isEmpty()) && CDCallbookLookup())
        CDCallbookLookup()(*data);
    if (const TFindDataForCallApplier& apply = Applier(data->FOwnerFormIndex))
        apply(*data);
}

TFindDataForCallThread::TFindDataForCallThread(int ownerFormIndex, const QString& call, const QString& band,
                                               const QString& mode, bool showDropDownCall,
                                               TFindDataForCallSources sources)
    : FCall(call),
      FCallData(TFindDataForCallDataClass::Create(ownerFormIndex == 2 ? 2 : 1, call, band, mode, showDropDownCall)),
      FSources(std::move(sources))
{
}

TFindDataForCallThread::~TFindDataForCallThread()
{
    // Sets the flag that Execute polls, then blocks until it has returned. The wait belongs in
    // this destructor, because the call data and sources that Execute uses are destroyed right
    // after it.
    Terminate();
    wait();
}

void TFindDataForCallThread::Execute()
{
    const auto terminated = [this] { return Terminated(); };
    try {
        FindDataForCallInDatabases(*FCallData, FSources, terminated);
    } catch (const EZrException&) {
        return;  // a database error ends the look-up without a result
    }
    if (Terminated())
        return;
    CompleteFindDataForCall(*FCallData, FSources);
    if (Terminated())
        return;
    // The queued function holds its own shared pointer, so the data outlives this thread object.
    // After the move FCallData is null, so Execute can run only once per object.
    TFindDataForCallData data = std::move(FCallData);
    QueueAsyncCall([data](const QVariantList&) { ApplyFindDataForCallResult(data); }, {});
}
