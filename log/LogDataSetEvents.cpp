/*
 * Fills in QSO log rows as they are added, edited, deleted and scrolled, and spreads the effects
 * to the statistics and the log listeners. One shared handler object is bound into the log
 * module's handler table and carries state from a Before event to its After event. BeforePost and
 * BeforeDelete copy the row as it was stored; AfterPost and AfterDelete use the copy to count the
 * affected statistic keys again and to tell listeners what the row held before. On the way in,
 * calls, dates, frequencies and locators become country data, bands and distance. The text and
 * calculated-field handlers turn stored values into display text, and the free functions at the
 * end do the work that needs none of that state.
 */
#include "LogDataSetEvents.h"
#include "CallStatus.h"
#include "LogDataModule.h"
#include "LogFields.h"
#include "LogHost.h"
#include "LogListener.h"
#include "QSORecordOps.h"
#include "Statistic.h"
#include "StatisticRebuild.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <memory>
#include <utility>

namespace {

const QString FCall = QStringLiteral("Call");

// What a stored QSO gives the two stores: their keys and what else they count.
struct TStatisticRow {
    // Country and P150C are both kept because a setting decides which of them is the key, and a
    // change to either one has to be noticed in an edit.
    QString Call, Country, P150C, Band, Mode;
    QVariant Date;
    QVariantList Counted;  // the counted received-QSL flags, in their order
    QString CountryKey() const { return StatisticP150C() ? P150C : Country; }
};

// Reads through a lookup by field name instead of a data set, so the same code serves the current
// record and the record as it was before an edit.
TStatisticRow StatisticRowOf(const std::function<QVariant(const QString&)>& value)
{
    TStatisticRow r;
    r.Call = value(FCall).toString();
    r.Country = value(QStringLiteral("Country")).toString();
    r.P150C = value(QStringLiteral("P150C")).toString();
    r.Band = value(QStringLiteral("BandADIF")).toString();
    r.Mode = value(QStringLiteral("Mode")).toString();
    r.Date = value(QStringLiteral("DateQSO"));
    // toBool makes a null flag equal to a false one, so a flag going from null to false does not
    // look like a change when Statistics compares two rows.
    for (const QString& f : CountedReceivedQSLFields())
        r.Counted << value(f).toBool();
    return r;
}

// The returned function holds references to the data set and the row, so it must not outlive
// either of them. A field name the data set does not have gives a null value instead of an error.
std::function<QVariant(const QString&)> RecordValues(const TZrDataSet& ds, const TZrRecord& row)
{
    return [&ds, &row](const QString& name) {
        const int i = ds.FieldIndex(name);
        return i < 0 ? QVariant() : row[i];
    };
}

// Gives the day number that country lookups need. A null, zero or negative date falls back to
// today; otherwise the time part is cut off, so 45000.75 gives 45000.
int32_t DayOf(const QVariant& date)
{
    const double d = date.toDouble();
    return date.isNull() || d <= 0 ? TodayDayNumber() : int32_t(std::floor(d));
}

// The country data of a row: of its Country when the country was chosen by
// hand (Spec), else of the call at the row's date.
TCountryData RowCountryData(const TZrDataSet& ds)
{
    TCountryData data;
    if (ds.Value(QStringLiteral("Spec")).toBool())
        GetCountryDataByMainPrefix(ds.Value(QStringLiteral("Country")).toString(), data);
    else
        GetCountryDataForCall(ds.Value(FCall).toString(), DayOf(ds.Value(QStringLiteral("DateQSO"))), data);
    return data;
}

// State is left out on purpose of this set: CallChange writes it separately, under its own
// condition.
void WriteCountryData(TZrDataSet& ds, const TCountryData& d)
{
    ds.SetValue(QStringLiteral("Country"), d.MainPref);
    ds.SetValue(QStringLiteral("P150C"), d.P150C);
    ds.SetValue(QStringLiteral("Continent"), d.Continent);
    ds.SetValue(QStringLiteral("WAZ"), d.WAZ);
    ds.SetValue(QStringLiteral("ITU"), d.ITU);
    ds.SetValue(QStringLiteral("FlagNumer"), d.FlagNumer);
    ds.SetValue(QStringLiteral("Prefix"), d.Prefix);
}

// Distance from home to the row's locator, the country's position when the
// locator gives none; unknown (-1) when neither gives a position or no home
// position is set.
double RowDistance(const TZrDataSet& ds, const TCountryData& d)
{
    const QString loc = ds.Value(QStringLiteral("WWLoc")).toString();
    // An empty MainPref means that no country was found, so d.Lat and d.Lon could not stand in for
    // a missing locator.
    if ((!IsValidLocator(loc) && d.MainPref.isEmpty()) || !MyData().HasHomePosition())
        return -1;
    const TCoordinate& home = MyData().HomeCoordinate;
    return GetDistanceToLocator(loc, d.Lat, d.Lon, home.Lat, home.Lon);
}

// Delphi's Trim: characters up to the blank go at both ends.
QString TrimControls(const QString& s)
{
    // The rest is the half-open range from b to e. For two blanks, "AB" and a tab, b stops at 2
    // and e goes from 5 to 4, so mid(2, 2) gives "AB". The b < e test stops a text of nothing but
    // blanks at its end, which leaves an empty string. Unlike QString::trimmed, this also takes
    // off control characters that are not white space.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] <= u' ')
        ++b;
    while (e > b && s[e - 1] <= u' ')
        --e;
    return s.mid(b, e - b);
}

void Report(const std::exception& e) { MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_ICONERROR, false); }

// A null value becomes empty text, so its XML element is still written, but with no content.
QString ElementText(const QVariant& v)
{
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double)
        return FloatToPointStr(v.toDouble());
    return v.toString();
}

// Holds what a Before event has to hand to its After event. FHaveOld and FHaveDeleted tell whether
// the copy beside them is valid, and Statistics clears them as it uses the copy, so one edit or
// delete is not applied twice.
class TLogDataSetEvents {
public:
    explicit TLogDataSetEvents(TLogDataModule& module) : FModule(module) {}

    void NewRecord(TZrDataSet& ds);
    void CallChange(TZrDataSet& ds, int field);
    void BeforePost(TZrDataSet& ds);
    void AfterPost(TZrDataSet& ds)
    {
        AfterPostFollowUp(ds, false);
        TellRowLeftOut(ds);
    }
    void BeforeDelete(TZrDataSet& ds);
    void AfterDelete(TZrDataSet& ds);
    void AfterScroll(TZrDataSet* ds);
    void AfterOpen(TZrDataSet& ds);
    void QSLFieldChange(TZrDataSet& ds, int field);
    void CalcFields(const QString& dataSetName, const TZrDataSet& ds, TZrRecord& row) const;
    QString DateText(const TZrDataSet& ds, const TZrRecord& row, int field) const;
    QString TimeText(const TZrDataSet& ds, const TZrRecord& row, int field) const;
    QString CountryText(const TZrDataSet& ds, const TZrRecord& row, int field) const;

private:
    void AfterPostFollowUp(TZrDataSet& ds, bool deleting);
    // A stored row the filtered view leaves out because its filter could not
    // tell within its bound whether to show it: said in the messages window.
    static void TellRowLeftOut(const TZrDataSet& ds);
    void Statistics(const TZrDataSet& ds, bool deleting);
    void Rederive(const TStatisticRow& oldRow, const TStatisticRow& newRow, bool countries, bool calls);
    void RederiveBulkDeleted();

    TLogDataModule& FModule;
    bool FQuiet = false;            // a new row's defaults: the field handlers stay out
    bool FInQSLChange = false;      // the QSL handler detached from its six fields
    bool FHaveOld = false;          // an edit's row as stored before (FOld)
    TStatisticRow FOld;
    bool FHaveDeleted = false;      // the row a delete removed (FDeleted)
    TStatisticRow FDeleted;
    // The whole rows for the listeners: an edit's row as stored before, the
    // row a delete removed.
    TZrRecord FOldRecord, FDeletedRecord;
};

// Walks the log's field table and gives each field the data set has either its default from the
// map or an empty value for its type: empty text, false or null.
void TLogDataSetEvents::NewRecord(TZrDataSet& ds)
{
    TLogHost& host = LogHost();
    TNewQSORadioData radio;
    // When the host has no radio data, the structure is made anew, so nothing half filled in gets
    // into the row.
    if (!host.NewQSORadioData(radio))
        radio = TNewQSORadioData();
    // The radio gives Hz and the log stores MHz: 14074000 becomes 14.074.
    const double tx = double(radio.TxHz) / 1000000.0, rx = double(radio.RxHz) / 1000000.0;
    const TDateTime now = UTCNow();
    // Date and time go into separate fields: whole days in one, the fraction of a day in the
    // other. Noon is stored as 0.5.
    const double today = std::floor(now);
    const TDateTime minute = UTCNowToMinute();
    const double time = minute - std::floor(minute);
    const TMyData& my = MyData();
    const QString report = GetDefaultReport(radio.Mode);
    // These stay null when the host has no solar indices, so the row stores "not known" and not a
    // measured 0.
    QVariant a, k, sfi;
    if (int ai = 0, ki = 0, si = 0; host.SolarIndices(ai, ki, si)) {
        a = ai;
        k = ki;
        sfi = si;
    }
    // The keys must be spelled exactly like the names in the field table, because QHash tells
    // upper from lower case; a misspelled one would silently fall back to the empty value.
    // Distance starts at -1, the mark for unknown that DistanceText shows as blank.
    const QHash<QString, QVariant> values = {
        {QStringLiteral("DateQSO"), today},
        {QStringLiteral("DateQSO_Off"), today},
        {QStringLiteral("TimeQSO"), time},
        {QStringLiteral("TimeQSO_Off"), time},
        {QStringLiteral("Freq"), tx},
        {QStringLiteral("BandADIF"), GetADIFBandFromFreq(tx)},
        {QStringLiteral("BandType"), GetBandFromFreq(tx)},
        {QStringLiteral("Mode"), radio.Mode},
        {QStringLiteral("SubMode"), radio.SubMode},
        {QStringLiteral("RSTR"), report},
        {QStringLiteral("RSTS"), report},
        {QStringLiteral("User1"), my.GetUser1()},
        {QStringLiteral("User2"), my.GetUser2()},
        {QStringLiteral("User3"), my.GetUser3()},
        {QStringLiteral("Operator"), my.GetOperator()},
        {QStringLiteral("MyState"), my.GetState()},
        {QStringLiteral("MyCounty"), my.GetCounty()},
        {QStringLiteral("MyIOTA"), my.GetIOTA()},
        {QStringLiteral("MyLocator"), my.GetLocator()},
        {QStringLiteral("MyWFF"), my.GetWFF()},
        {QStringLiteral("MyRIG"), my.GetTrcvr()},
        {QStringLiteral("MyPower"), my.GetPower()},
        {QStringLiteral("MyAnt"), my.GetAntenna()},
        {QStringLiteral("StationCallsign"), my.GetCallsign()},
        {QStringLiteral("Aindex"), a},
        {QStringLiteral("Kindex"), k},
        {QStringLiteral("SFIindex"), sfi},
        {QStringLiteral("Distance"), -1.0},
        {QStringLiteral("FlagNumer"), 1},
        {QStringLiteral("Color"), 16777215},
        {QStringLiteral("Freq_Rx"), rx},
        {QStringLiteral("BandADIF_Rx"), GetADIFBandFromFreq(rx)},
    };
    // The Call and QSL handlers would only write what the defaults write
    // after them anyway.
    FQuiet = true;
    // FQuiet has to be reset when a SetValue throws as well; left on, it would keep the Call and
    // QSL handlers silent for later edits.
    try {
        const TFieldTag* t = LogFieldTable();
        // Entry 0 of the table gets no default here.
        for (int i = 1; i < LogFieldCountConst; ++i) {
            const int field = ds.FieldIndex(t[i].FieldName);
            if (field < 0)
                continue;
            // The map goes before the defaults by type, so a null index from the map is written as
            // null too.
            if (auto it = values.find(t[i].FieldName); it != values.end())
                ds.SetValue(field, *it);
            else if (t[i].DataType == TFieldType::ftWideString)
                ds.SetValue(field, QStringLiteral(""));
            else if (t[i].DataType == TFieldType::ftBoolean)
                ds.SetValue(field, false);
            else
                ds.SetValue(field, QVariant());
        }
    } catch (...) {
        FQuiet = false;
        throw;
    }
    FQuiet = false;
}

// Runs when the call changes and derives the country fields again from the call and the QSO's
// date.
void TLogDataSetEvents::CallChange(TZrDataSet& ds, int)
{
    if (FQuiet)
        return;
    // A country chosen by hand must survive a new call, so here just the flag is refreshed, from
    // the chosen country.
    if (ds.Value(QStringLiteral("Spec")).toBool()) {
        TCountryData d;
        GetCountryDataByMainPrefix(ds.Value(QStringLiteral("Country")).toString(), d);
        ds.SetValue(QStringLiteral("FlagNumer"), d.FlagNumer);
        return;
    }
    TCountryData d;
    GetCountryDataForCall(ds.Value(FCall).toString(), DayOf(ds.Value(QStringLiteral("DateQSO"))), d);
    WriteCountryData(ds, d);
    // A State that is already there is kept; the country data fill it in just while it is empty.
    if (ds.Value(QStringLiteral("State")).toString().isEmpty())
        ds.SetValue(QStringLiteral("State"), d.State);
}

// Completes the row before it is stored. Both times are cut to the minute for every post; a new
// QSO then has its call, mode, bands, country data and distance filled in, while an edit has its
// distance worked out again and its stored version copied for AfterPost.
void TLogDataSetEvents::BeforePost(TZrDataSet& ds)
{
    for (const char* name : {"TimeQSO", "TimeQSO_Off"}) {
        const QString f = QString::fromLatin1(name);
        const QVariant v = ds.Value(f);
        if (!v.isNull()) {
            const QVariant cut = LogTimeToMinute(v);
            // The value is written back just when cutting changed it, which spares a field change
            // for times that already are whole minutes.
            if (cut.toDouble() != v.toDouble())
                ds.SetValue(f, cut);
        }
    }
    const TDataSetState state = ds.State();
    // Drops a copy left by an edit whose post did not get as far as AfterPost; otherwise a later
    // insert would be counted as a change of that older row.
    FHaveOld = false;
    FOldRecord = TZrRecord();
    if (state == TDataSetState::dsInsert) {
        // The placeholder is written without setting off CallChange, since the country data are
        // derived further down anyway.
        if (ds.Value(FCall).toString().isEmpty())
            FModule.WithoutCallChange([&] { ds.SetValue(FCall, QStringLiteral("?????")); });
        const QString via = ds.Value(QStringLiteral("Via")).toString();
        if (const QString trimmed = TrimControls(via); trimmed != via)
            ds.SetValue(QStringLiteral("Via"), trimmed);
        if (ds.Value(QStringLiteral("Mode")).toString().isEmpty())
            ds.SetValue(QStringLiteral("Mode"), QStringLiteral("???"));
        // Tx and Rx bands are settled before GetInfoFromReceiveContestNr gets the row.
        DeriveNewQSOBand(ds);
        DeriveNewQSORxBand(ds);
        const bool spec = ds.Value(QStringLiteral("Spec")).toBool();
        // The lookup reads Spec, Country, Call and DateQSO from the row, so it has to come after
        // the placeholder call is written.
        const TCountryData d = RowCountryData(ds);
        if (spec)
            ds.SetValue(QStringLiteral("FlagNumer"), d.FlagNumer);
        else
            WriteCountryData(ds, d);
        ds.SetValue(QStringLiteral("Distance"), RowDistance(ds, d));
        // This write comes last, so the stored flag is the one found from the call itself, also
        // when the country was chosen by hand.
        TCountryData own;
        GetCountryDataForCall(ds.Value(FCall).toString(), DayOf(ds.Value(QStringLiteral("DateQSO"))), own);
        ds.SetValue(QStringLiteral("FlagNumer"), own.FlagNumer);
        GetInfoFromReceiveContestNr(ds);
    } else if (state == TDataSetState::dsEdit) {
        // The other country fields are left as the edit has them; the locator may have changed
        // without the call, so the distance is worked out again here.
        ds.SetValue(QStringLiteral("Distance"), RowDistance(ds, RowCountryData(ds)));
        // The stored version is copied twice: the few values Statistics compares, and the whole
        // record for the listeners.
        FOld = StatisticRowOf(RecordValues(ds, ds.OldRecord()));
        FOldRecord = ds.OldRecord();
        FHaveOld = true;
    }
    // AfterPostFollowUp reads this state back to tell an insert from an edit.
    FModule.DataSetState = int(state);
    // Posting listeners run last, so they find the row with its derived fields already set.
    LogListeners().ForEach([](const TLogListener& l) {
        if (l.Posting)
            l.Posting();
    });
}

// Counts the keys of a changed row again in the stores asked for. When a call goes from A to B,
// both keys are counted again, so A loses the QSO and B gains it; when the key stayed the same, it
// is done once. A store that does not exist is skipped.
void TLogDataSetEvents::Rederive(const TStatisticRow& oldRow, const TStatisticRow& newRow, bool countries, bool calls)
{
    auto run = [this](TStatistic* store, const QString& oldKey, const QString& newKey) {
        if (!store)
            return;
        const QStringList logs = StatisticLogs(*store, FModule.LogName());
        RederiveStatisticKey(FModule.LogConnection(), logs, *store, oldKey);
        if (newKey != oldKey)
            RederiveStatisticKey(FModule.LogConnection(), logs, *store, newKey);
    };
    if (countries)
        run(CountryStatistic(), oldRow.CountryKey(), newRow.CountryKey());
    if (calls)
        run(DupeQSOStatistic(), oldRow.Call, newRow.Call);
}

void TLogDataSetEvents::RederiveBulkDeleted()
{
    // std::exchange empties the module's lists before the work starts, so these keys are not
    // handled a second time after a later delete, even if counting throws.
    const QStringList countries = std::exchange(FModule.BulkDeletedCountryKeys, {});
    const QStringList calls = std::exchange(FModule.BulkDeletedCalls, {});
    auto run = [this](TStatistic* store, const QStringList& keys) {
        if (!store || keys.isEmpty())
            return;
        const QStringList logs = StatisticLogs(*store, FModule.LogName());
        for (const QString& key : keys)
            RederiveStatisticKey(FModule.LogConnection(), logs, *store, key);
    };
    run(CountryStatistic(), countries);
    run(DupeQSOStatistic(), calls);
}

// Brings both stores in line after a post or a delete. A delete counts the removed keys again and
// then goes on with the row the cursor now stands on. An edit counts again what its changes touch.
// A new QSO is simply added.
void TLogDataSetEvents::Statistics(const TZrDataSet& ds, bool deleting)
{
    const TStatisticRow now = StatisticRowOf(RecordValues(ds, ds.CurrentRecord()));
    if (deleting) {
        // The deleted QSO no longer counts, whatever the rebuild question got.
        if (FHaveDeleted) {
            FHaveDeleted = false;
            // The same row serves as old and new, so each store counts its key once.
            Rederive(FDeleted, FDeleted, true, true);
        }
        RederiveBulkDeleted();
        if (ds.RecNo() == 0)
            return;  // nothing left in the view to count again
    } else if (FHaveOld) {
        FHaveOld = false;
        // Band, mode and date matter to both stores. The call matters to the dupe store alone, and
        // the country, P150C and received-QSL flags to the country store alone. Example: ticking
        // one counted QSL flag leaves calls false and makes countries true, so the country key is
        // counted again and the dupe store just gets an Add.
        const bool common = FOld.Band != now.Band || FOld.Mode != now.Mode || FOld.Date != now.Date;
        const bool calls = common || FOld.Call != now.Call;
        const bool countries = common || FOld.Country != now.Country || FOld.P150C != now.P150C || FOld.Counted != now.Counted;
        if (calls || countries) {
            Rederive(FOld, now, countries, calls);
            if (!countries || !calls) {
                // The store whose inputs did not change still gets the row, as it always did.
                if (!countries && CountryStatistic())
                    CountryStatistic()->Add(now.CountryKey(), now.Band, now.Mode, GetReseiveQSLStatus(ds), now.Date.toDouble());
                if (!calls && DupeQSOStatistic())
                    DupeQSOStatistic()->Add(now.Call, now.Band, now.Mode, false, now.Date.toDouble());
            }
            return;
        }
    }
    // Reached by a new QSO, by an edit that changed nothing the stores count, and by a delete that
    // left a row in the view.
    AddQSOToStatistics(now.Country, now.P150C, now.Call, now.Band, now.Mode, GetReseiveQSLStatus(ds), now.Date.toDouble());
}

// The statistics, then the listeners' follow-up (the windows', then the
// steps' in their order). DataSetState is the follow-up's own: it goes back
// to the data set's state before the listeners run, the event keeps the
// state of the post.
void TLogDataSetEvents::AfterPostFollowUp(TZrDataSet& ds, bool deleting)
{
    TLogPosted posted;
    // Must be read before Statistics runs, because that clears both flags. It is empty for a new
    // QSO, and also for a delete after a full rebuild, since AfterDelete has cleared FHaveDeleted
    // by then.
    posted.PreviousCountry = deleting ? (FHaveDeleted ? FDeleted.Country : QString()) : (FHaveOld ? FOld.Country : QString());
    // The row is already stored or gone at this point, so an error in the statistics is reported
    // and the listeners still get their event.
    try {
        Statistics(ds, deleting);
    } catch (const std::exception& e) {
        Report(e);
    }
    // Taken before DataSetState is overwritten two lines further down; the kind of event depends
    // on it.
    posted.State = FModule.DataSetState;
    const bool inserted = posted.State == int(TDataSetState::dsInsert) && !deleting;
    FModule.DataSetState = int(ds.State());
    posted.Kind = deleting ? TLogPosted::TKind::Deleted : inserted ? TLogPosted::TKind::Inserted : TLogPosted::TKind::Edited;
    posted.DataSet = &ds;
    if (deleting) {
        // The event points into this object and the data set instead of holding copies, so its
        // pointers are good just while the listeners run. Both kept records are emptied
        // afterwards.
        posted.Before = &FDeletedRecord;
        // The size test covers an empty FDeletedRecord; Key then keeps its initial value.
        if (const int key = ds.FieldIndex(QStringLiteral("KeyField")); key >= 0 && size_t(key) < FDeletedRecord.Values.size())
            posted.Key = FDeletedRecord[key].toLongLong();
    } else {
        posted.Key = ds.Value(QStringLiteral("KeyField")).toLongLong();
        posted.After = &ds.CurrentRecord();
        // A new QSO has no earlier version, so Before stays unset for it.
        if (!inserted && !FOldRecord.Values.empty())
            posted.Before = &FOldRecord;
    }
    LogListeners().ForEach([&posted](const TLogListener& l) {
        if (l.Posted)
            l.Posted(posted);
    });
    FOldRecord = TZrRecord();
}

void TLogDataSetEvents::TellRowLeftOut(const TZrDataSet& ds)
{
    if (ds.PostRunFailure().isEmpty())
        return;
    AddMessageLine(QStringLiteral("The QSO with ") + ds.Value(QStringLiteral("Call")).toString() +
                       QStringLiteral(" is stored, but the filtered log does not show it: ") + ds.PostRunFailure(),
                   true);
}

void TLogDataSetEvents::BeforeDelete(TZrDataSet& ds)
{
    // Both copies have to be taken now, while the row can still be read; after the delete the
    // cursor stands elsewhere.
    FDeleted = StatisticRowOf(RecordValues(ds, ds.CurrentRecord()));
    FDeletedRecord = ds.CurrentRecord();
    FHaveDeleted = true;
    FHaveOld = false;
    // Refreshes the current country data and tells the scroll listeners. The null argument marks
    // the call as not coming from the data set, so the event carries no record count and no call.
    AfterScroll(nullptr);
}

// Offers a full rebuild of the statistics, then runs the follow-up in any case. The Deleted
// listeners are called first, before the follow-up's own event with the kind Deleted.
void TLogDataSetEvents::AfterDelete(TZrDataSet& ds)
{
    if (MSG(QStringLiteral("Recalculate all statistics?"), QStringLiteral("DXCC Statistic"), MB_YESNO | MB_ICONQUESTION, true) == IDYES) {
        BeforeRecalculateStatistic();
        OnRecalculateStatistic(CountryStatistic());
        OnRecalculateStatistic(DupeQSOStatistic());
        AfterRecalculateStatistic();
        // The rebuild left the deleted QSOs out (unless a download held it back).
        if (!StatisticDownloadInProgress()) {
            FHaveDeleted = false;
            FModule.BulkDeletedCountryKeys.clear();
            FModule.BulkDeletedCalls.clear();
        }
    }
    LogListeners().ForEach([](const TLogListener& l) {
        if (l.Deleted)
            l.Deleted();
    });
    // There is no state of a post here, so the event for a delete carries dsEdit; its Kind is what
    // tells it from an edit.
    FModule.DataSetState = int(TDataSetState::dsEdit);
    AfterPostFollowUp(ds, true);
    FDeletedRecord = TZrRecord();
}

// Works on the module's log data set; the argument just decides what the event says about its
// origin. In a program state other than psWorking, neither the country data nor the listeners are
// touched.
void TLogDataSetEvents::AfterScroll(TZrDataSet* ds)
{
    if (ProgramState() != psWorking)
        return;
    TZrDataSet& log = *FModule.LogDataSet;
    if (log.Active() && log.RecNo() != 0) {
        // The lookup supplies the country's name and position, then the values stored in the row
        // replace the looked-up ones, so a zone or prefix corrected by hand is what the rest of
        // the program sees.
        TCountryData d = RowCountryData(log);
        d.P150C = log.Value(QStringLiteral("P150C")).toString();
        d.Continent = log.Value(QStringLiteral("Continent")).toString();
        d.WAZ = log.Value(QStringLiteral("WAZ")).toInt();
        d.ITU = log.Value(QStringLiteral("ITU")).toInt();
        d.Prefix = log.Value(QStringLiteral("Prefix")).toString();
        d.FlagNumer = log.Value(QStringLiteral("FlagNumer")).toInt();
        double lat = 0, lon = 0;
        // A usable locator is closer to the station than the country's position; if it gives none,
        // the country's Lat and Lon stay.
        if (LocatorToCoordinates(log.Value(QStringLiteral("WWLoc")).toString(), lat, lon, true)) {
            d.Lat = lat;
            d.Lon = lon;
        }
        FModule.CurrentRecCountryData = d;
    } else {
        // Without a current row the data are blanked, so those of the previous row do not linger.
        FModule.CurrentRecCountryData = TCountryData();
    }
    TLogScrolled scrolled;
    scrolled.Module = &FModule;
    scrolled.FromDataSet = ds != nullptr;
    scrolled.Active = log.Active();
    if (scrolled.Active)
        scrolled.RecNo = log.RecNo();
    if (ds && ds->Active()) {
        scrolled.RecordCount = ds->RecordCount();
        scrolled.Call = ds->Value(FCall).toString();
    }
    LogListeners().ForEach([&scrolled](const TLogListener& l) {
        if (l.Scrolled)
            l.Scrolled(scrolled);
    });
}

void TLogDataSetEvents::AfterOpen(TZrDataSet&)
{
    // The cursor's place (last row ascending, first descending) is the
    // log module's open (LogDataSetOpenAndSort), which also goes back to a
    // bookmark.
    LogListeners().ForEach([](const TLogListener& l) {
        if (l.Opened)
            l.Opened();
    });
}

// Keeps the paper QSL dates and legends in step with their flags. Ticking QSLR while QSLR_Date is
// null stores today's UTC day there; unticking it clears both QSLR_Date and QSLR_Legend.
void TLogDataSetEvents::QSLFieldChange(TZrDataSet& ds, int field)
{
    // The writes below change fields this handler may itself be bound to, so FInQSLChange stops it
    // from running inside itself.
    if (FQuiet || FInQSLChange)
        return;
    FInQSLChange = true;
    try {
        const QString name = ds.Field(field).FieldName;
        for (const char* side : {"QSLR", "QSLS"}) {
            const QString flag = QString::fromLatin1(side);
            // Just the two flags lead to any writing; a change of a date or legend field passes
            // through the loop without effect.
            if (name.compare(flag, Qt::CaseInsensitive) != 0)
                continue;
            if (ds.Value(field).toBool()) {
                // Set again, the flag keeps the date it was first set on.
                if (ds.Value(flag + QStringLiteral("_Date")).isNull())
                    ds.SetValue(flag + QStringLiteral("_Date"), std::floor(UTCNow()));
            } else {
                ds.SetValue(flag + QStringLiteral("_Date"), QVariant());
                ds.SetValue(flag + QStringLiteral("_Legend"), QStringLiteral(""));
            }
        }
    } catch (...) {
        // Left set, this would switch the handler off for good after one failed write.
        FInQSLChange = false;
        throw;
    }
    FInQSLChange = false;
}

// Fills the calculated columns of the row it is given, which need not be the current one, so
// values are read from that row and not from the data set.
void TLogDataSetEvents::CalcFields(const QString& dataSetName, const TZrDataSet& ds, TZrRecord& row) const
{
    if (ds.State() == TDataSetState::dsBrowse && ds.RecNo() == 0)
        return;  // an empty data set
    const auto v = RecordValues(ds, row);
    // A column this data set does not have is skipped.
    auto set = [&](const char* name, const QString& text) {
        const int i = ds.FieldIndex(QString::fromLatin1(name));
        if (i >= 0)
            row[i] = text;
    };
    set("QSL_R", QSLLegendLetters(v(QStringLiteral("QSLR")).toBool(), v(QStringLiteral("QSLR_Legend")).toString(),
                                  v(QStringLiteral("LoTWR")).toBool(), v(QStringLiteral("eQSLR")).toBool(),
                                  v(QStringLiteral("ClublogR")).toBool(), v(QStringLiteral("HamlogR")).toBool()));
    set("QSL_S", QSLLegendLetters(v(QStringLiteral("QSLS")).toBool(), v(QStringLiteral("QSLS_Legend")).toString(),
                                  v(QStringLiteral("LoTWS")).toBool(), v(QStringLiteral("eQSLS")).toBool(),
                                  v(QStringLiteral("ClublogS")).toBool(), v(QStringLiteral("HamlogS")).toBool()));
    // The QSL letters need just the row itself; the columns from here on need the database module.
    if (!DataBaseModule)
        return;
    TLogHost& host = LogHost();
    const QString call = v(FCall).toString();
    // The lookups for MemberOf and Clubs are made just while their column is shown, which spares
    // them for hidden ones.
    if (host.CalculatedColumnShown(dataSetName, QStringLiteral("MemberOf"))) {
        bool lotw = false, eqsl = false, hamlog = false;
        DataBaseModule->IsUserOf(call, lotw, eqsl, hamlog);
        set("MemberOf", QString(lotw ? QStringLiteral("L") : QString()) + (eqsl ? QStringLiteral("E") : QString()) +
                            (hamlog ? QStringLiteral("H") : QString()));
    }
    if (host.CalculatedColumnShown(dataSetName, QStringLiteral("Clubs")))
        set("Clubs", DataBaseModule->GetClubs(call));
}

QString TLogDataSetEvents::DateText(const TZrDataSet& ds, const TZrRecord& row, int field) const
{
    const QVariant v = row[field];
    // A date of 1 or less counts as not set and is shown as blank, like null.
    if (v.isNull() || v.toDouble() <= 1)
        return QString();
    (void)ds;
    return DateTimeToQDateTime(v.toDouble()).date().toString(FModule.LogDateFormat);
}

QString TLogDataSetEvents::TimeText(const TZrDataSet&, const TZrRecord& row, int field) const
{
    const QVariant v = row[field];
    // Unlike for a date, 0 is a real value here: it is midnight and is shown as such.
    if (v.isNull())
        return QString();
    return DateTimeToQDateTime(v.toDouble()).time().toString(FModule.LogTimeFormat);
}

// Shows the stored code or, if the host wants country names, the name found for it. It serves the
// P150C field as well as the main prefix, and the field's name decides which lookup fits the code.
QString TLogDataSetEvents::CountryText(const TZrDataSet& ds, const TZrRecord& row, int field) const
{
    const QVariant v = row[field];
    if (v.isNull())
        return QString();
    const QString code = v.toString();
    if (!LogHost().CountryNamesShown())
        return code;
    TCountryData d;
    if (ds.Field(field).FieldName.compare(u"P150C", Qt::CaseInsensitive) == 0)
        GetCountryDataByP150C(code, d);
    else
        GetCountryDataByMainPrefix(code, d);
    return d.Country;
}

QString DistanceText(const TZrDataSet&, const TZrRecord& row, int field)
{
    const QVariant v = row[field];
    // The exact comparison works because -1 is written as such for an unknown distance, not
    // calculated.
    if (v.isNull() || v.toDouble() == -1)
        return QString();
    return QLocale().toString(v.toDouble(), 'f', 1) + QStringLiteral(" km.");
}

}  // namespace

// Makes band, band type and frequency of a new QSO agree. A given band name goes before the
// frequency; a frequency alone gives both band fields; with neither, the fields are set to empty
// text and 0 instead of null.
void DeriveNewQSOBand(TZrDataSet& ds)
{
    const QString band = ds.Value(QStringLiteral("BandADIF")).toString();
    const double freq = ds.Value(QStringLiteral("Freq")).toDouble();
    if (!band.isEmpty()) {
        const double bandType = GetBandFromADIFBand(band);
        ds.SetValue(QStringLiteral("BandType"), bandType);
        // Below 0.001 MHz the frequency counts as not given, and the band's own number is stored
        // in its place. A real frequency on another band brings up a warning, but nothing is
        // changed.
        if (freq < 0.001)
            ds.SetValue(QStringLiteral("Freq"), bandType);
        else if (GetBandFromFreq(freq) != bandType)
            MSG(QStringLiteral("Freq not equal BandADIF!"), QStringLiteral("Warning!"), MB_ICONWARNING, true);
    } else if (freq != 0) {
        const double bandType = GetBandFromFreq(freq);
        ds.SetValue(QStringLiteral("BandType"), bandType);
        ds.SetValue(QStringLiteral("BandADIF"), GetADIFBandFromBand(bandType));
    } else {
        ds.SetValue(QStringLiteral("BandADIF"), QStringLiteral(""));
        ds.SetValue(QStringLiteral("Freq"), 0.0);
        ds.SetValue(QStringLiteral("BandType"), 0.0);
    }
}

// Without a receive frequency (null reads as 0) the receive band is cleared, even if one was
// given. With one, a band that is already there is kept and just an empty one is filled in.
void DeriveNewQSORxBand(TZrDataSet& ds)
{
    const double freqRx = ds.Value(QStringLiteral("Freq_Rx")).toDouble();
    if (freqRx == 0)
        ds.SetValue(QStringLiteral("BandADIF_Rx"), QStringLiteral(""));
    else if (ds.Value(QStringLiteral("BandADIF_Rx")).toString().isEmpty())
        ds.SetValue(QStringLiteral("BandADIF_Rx"), GetADIFBandFromFreq(freqRx));
}

// Cuts a time to its whole minute and drops a date part, so 45000.75 gives 0.75 and 12:34:59
// becomes 12:34. Null stays null.
QVariant LogTimeToMinute(const QVariant& time)
{
    if (time.isNull())
        return time;
    double t = time.toDouble();
    if (t >= 1)
        t -= std::floor(t);
    // Rounding to milliseconds first takes out floating-point error: 12:34 stored a hair too low
    // would otherwise be cut to 12:33.
    const int64_t ms = std::llround(t * 86400000.0);
    // The remainder is for times just short of midnight that round up to 86400000 ms: that is
    // minute 1440, which becomes 0 instead of a full day.
    const int64_t minutes = (ms / 60000) % 1440;
    return double(minutes) / 1440.0;
}

// Builds the short QSL column: at most one letter for the paper card, then L, E, C and H in that
// order. A paper card with the legend "buro", LoTW and Hamlog gives "BLH". A paper card without a
// legend gives "P", and one with an unknown legend adds no letter.
QString QSLLegendLetters(bool paper, const QString& legend, bool lotw, bool eqsl, bool clublog, bool hamlog)
{
    QString out;
    if (paper) {
        const QString l = legend.toUpper();
        if (l == u"B" || l == u"BURO")
            out = QStringLiteral("B");
        else if (l == u"D" || l == u"DIRECT")
            out = QStringLiteral("D");
        else if (l == u"G" || l == u"GLOBAL")
            out = QStringLiteral("G");
        else if (l.isEmpty())
            out = QStringLiteral("P");
    }
    if (lotw)
        out += u'L';
    if (eqsl)
        out += u'E';
    if (clublog)
        out += u'C';
    if (hamlog)
        out += u'H';
    return out;
}

// Builds the contactinfo message for one QSO as UTF-8 XML. Values come through a lookup by field
// name, so no data set is needed.
QByteArray GetContactInfoXml(const std::function<QVariant(const QString&)>& field, const TContactInfoStation& station)
{
    const QString crlf = QStringLiteral("\r\n");
    auto text = [&](const char* name) { return ElementText(field(QString::fromLatin1(name))); };
    // Converts MHz to whole tens of Hz: 14.074 becomes 1407400. Rounding keeps a product just
    // below the whole number from losing one.
    auto tens = [&](const char* name) { return QString::number(std::llround(field(QString::fromLatin1(name)).toDouble() * 100000.0)); };
    QString stamp;
    const QVariant date = field(QStringLiteral("DateQSO")), time = field(QStringLiteral("TimeQSO"));
    if (!date.isNull())
        stamp = DateTimeToQDateTime(std::floor(date.toDouble())).date().toString(QStringLiteral("yyyy-MM-dd"));
    // The blank is added even without a date, so a stamp with a time alone begins with it.
    stamp += u' ';
    // Subtracting the whole days leaves the time of day, should the field hold a date as well.
    if (!time.isNull())
        stamp += DateTimeToQDateTime(time.toDouble() - std::floor(time.toDouble())).time().toString(QStringLiteral("HH:mm:ss"));
    // The order here is the order in the message. Some sources are used twice: ContestNrSend for
    // contestnr and sntnr, the station's call for mycall and stationprefix.
    const std::pair<const char*, QString> elements[] = {
        {"contestname", text("ContestName")},
        {"contestnr", text("ContestNrSend")},
        {"timestamp", stamp},
        {"mycall", station.MyCall},
        {"band", text("BandType")},
        {"rxfreq", tens("Freq_Rx")},
        {"txfreq", tens("Freq")},
        {"operator", text("Operator")},
        {"mode", text("Mode")},
        {"call", text("Call")},
        {"countryprefix", text("Country")},
        {"wpxprefix", text("Prefix")},
        {"stationprefix", station.MyCall},
        {"continent", text("Continent")},
        {"snt", text("RSTS")},
        {"sntnr", text("ContestNrSend")},
        {"rcv", text("RSTR")},
        {"rcvnr", text("ContestNrReceive")},
        {"gridsquare", text("WWLoc")},
        {"comment", text("Info")},
        {"qth", text("QTH")},
        {"name", text("Name")},
        {"power", text("PWR")},
        {"zone", text("WAZ")},
        {"points", text("ContestPoints")},
        {"radionr", QString::number(station.RadioNr)},
        {"NetBiosName", QString()},
        {"IsRunQSO", QStringLiteral("0")},
        {"StationName", station.StationName},
        {"ID", station.ID},
        {"IsClaimedQso", QStringLiteral("0")},
    };
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + crlf + QStringLiteral("<contactinfo>") + crlf;
    int n = 0;
    for (const auto& [name, value] : elements) {
        const QString tag = QString::fromLatin1(name);
        // The first two elements are written without indentation, the rest with five blanks.
        if (n++ >= 2)
            out += QStringLiteral("     ");
        // Values are encoded because free text such as a comment or a name may hold characters
        // that would break the markup; the tags are fixed names from the table above.
        out += u'<' + tag + u'>' + HtmlEncodeEntities(value) + QStringLiteral("</") + tag + u'>';
        // No line break follows IsRunQSO, so StationName lands on the same line, after its five
        // blanks.
        if (tag != u"IsRunQSO")
            out += crlf;
    }
    out += QStringLiteral("</contactinfo>");
    return out.toUtf8();
}

// Binds the events to one handler object. The lambdas share its ownership, so it lives as long as
// one of them is in the table, and what BeforePost keeps is there for AfterPost. The two frequency
// text handlers are not set here.
void InstallLogDataSetEvents(TLogDataModule& module)
{
    auto e = std::make_shared<TLogDataSetEvents>(module);
    TLogDataSetHandlers& h = module.DataSetHandlers;
    h.LogDataSetNewRecord = [e](TZrDataSet& ds) { e->NewRecord(ds); };
    h.LogDataSetBeforePost = [e](TZrDataSet& ds) { e->BeforePost(ds); };
    h.LogDataSetAfterPost = [e](TZrDataSet& ds) { e->AfterPost(ds); };
    h.LogDataSetBeforeDelete = [e](TZrDataSet& ds) { e->BeforeDelete(ds); };
    h.LogDataSetAfterDelete = [e](TZrDataSet& ds) { e->AfterDelete(ds); };
    // Passing the address marks the scroll as coming from the data set, in contrast to the null
    // that BeforeDelete passes.
    h.LogDataSetAfterScroll = [e](TZrDataSet& ds) { e->AfterScroll(&ds); };
    h.LogDataSetAfterOpen = [e](TZrDataSet& ds) { e->AfterOpen(ds); };
    h.LogDataSetCallChange = [e](TZrDataSet& ds, int field) { e->CallChange(ds, field); };
    h.LogDataSetOnQSLFieldChange = [e](TZrDataSet& ds, int field) { e->QSLFieldChange(ds, field); };
    h.LogDataSetDateGetText = [e](const TZrDataSet& ds, const TZrRecord& row, int field) { return e->DateText(ds, row, field); };
    h.LogDataSetTimeGetText = [e](const TZrDataSet& ds, const TZrRecord& row, int field) { return e->TimeText(ds, row, field); };
    h.LogDataSetDistanceGetText = DistanceText;
    h.LogDataSetCountryGetText = [e](const TZrDataSet& ds, const TZrRecord& row, int field) { return e->CountryText(ds, row, field); };
    // The name bound here is what the host is asked about when it decides whether a column is
    // shown.
    h.LogDataSetCalcFields = [e](const TZrDataSet& ds, TZrRecord& row) { e->CalcFields(QStringLiteral("LogDataSet"), ds, row); };
}

// Clearing the table drops the lambdas and with them their hold on the handler object. The
// frequency text handlers do not come from InstallLogDataSetEvents, so they are saved first and
// put back.
void UninstallLogDataSetEvents(TLogDataModule& module)
{
    TLogDataSetHandlers& h = module.DataSetHandlers;
    const TZrDataSet::TSetTextEvent freqSet = h.LogDataSetFreqSetText;
    const TZrDataSet::TGetTextEvent freqGet = h.LogDataSetFreqGetText;
    h = TLogDataSetHandlers();
    h.LogDataSetFreqSetText = freqSet;
    h.LogDataSetFreqGetText = freqGet;
}
