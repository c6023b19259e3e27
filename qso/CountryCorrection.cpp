/*
 * Writes country data into logged QSOs in two ways. For a single QSO the values come from the
 * dialog's edits or are worked out from the call and date, and go through the data set. For a list
 * of non-standard prefixes, SQL statements change the matching QSOs directly in the table, within
 * one transaction. Because this second way goes past the data set, RunNonStandardCallCorrection
 * has to reload the log afterwards and then rebuilds the statistic.
 */
#include "CountryCorrection.h"
#include "log/LogDataModule.h"
#include "log/LogHooks.h"
#include "Utils/db/SqliteStatement.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/station/FndCall.h"
#include <cmath>

// One set for the whole program, created on first use and returned by reference, so that the
// dialog can assign to it and later calls read the same values.
TChangeDataForCallValues& ChangeDataForCallValues()
{
    static TChangeDataForCallValues values;
    return values;
}

namespace {

// Blanks around the number are allowed, so " 14 " gives 14. Empty text, "14a" and a number too
// large for an int all throw, and the message quotes the text as entered.
int32_t WholeNumber(const QString& text)
{
    bool ok = false;
    const int32_t v = text.trimmed().toInt(&ok);
    if (!ok)
        throw EZrException(QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value"));
    return v;
}

// Cuts the time of day off a day number, so 45000.75 gives 45000; a null date gives 0.
int32_t DayOf(const QVariant& date) { return date.isNull() ? 0 : int32_t(std::floor(date.toDouble())); }

}  // namespace

TChangeDataForCallValues ChangeDataForCallValuesFromEdits(bool manual, const QString& dxcc, const QString& p150c,
                                                          const QString& waz, const QString& itu, const QString& prefix,
                                                          const QString& continent)
{
    TChangeDataForCallValues v;
    v.Manual = manual;
    v.Country = dxcc;
    v.P150C = p150c;
    v.Prefix = prefix;
    v.Continent = continent;
    // Both conversions can throw, in which case the caller gets no values at all.
    v.WAZ = WholeNumber(waz);
    v.ITU = WholeNumber(itu);
    TCountryData country;
    // The dialog has no edit for the flag, so its number is looked up from the DXCC prefix.
    GetCountryDataByMainPrefix(dxcc, country);
    v.FlagNumer = country.FlagNumer;
    return v;
}

void SetCountryDataForQSO(TZrDataSet& dataSet, const TChangeDataForCallValues& values)
{
    TChangeDataForCallValues v = values;
    // Worked out anew from this QSO's own call and day, so the same non-manual values can be
    // applied to many QSOs and each gets its own country.
    if (!values.Manual) {
        TCountryData c;
        GetCountryDataForCall(dataSet.Value(QStringLiteral("Call")).toString(), DayOf(dataSet.Value(QStringLiteral("DateQSO"))), c);
        v.Country = c.MainPref;
        v.P150C = c.P150C;
        v.WAZ = c.WAZ;
        v.ITU = c.ITU;
        v.FlagNumer = c.FlagNumer;
        v.Prefix = c.Prefix;
        v.Continent = c.Continent;
    }
    // A data set that is already being edited or filled keeps its pending changes, and Post then
    // saves them together with the country data.
    if (dataSet.State() == TDataSetState::dsBrowse)
        dataSet.Edit();
    dataSet.SetValue(QStringLiteral("Spec"), values.Manual);
    dataSet.SetValue(QStringLiteral("Country"), v.Country);
    dataSet.SetValue(QStringLiteral("P150C"), v.P150C);
    dataSet.SetValue(QStringLiteral("WAZ"), v.WAZ);
    dataSet.SetValue(QStringLiteral("ITU"), v.ITU);
    dataSet.SetValue(QStringLiteral("Prefix"), v.Prefix);
    dataSet.SetValue(QStringLiteral("Continent"), v.Continent);
    dataSet.SetValue(QStringLiteral("FlagNumer"), v.FlagNumer);
    dataSet.Post();
}

// Applies the values kept by the last OK in the dialog.
void SetCountryDataForQSO(TZrDataSet& dataSet) { SetCountryDataForQSO(dataSet, ChangeDataForCallValues()); }

// For each row, finds the QSOs in its period whose call begins with the old prefix and takes the
// country data of the call with the new prefix. The logged call itself keeps its text. A QSO that
// fits two rows is therefore updated twice, counted twice and left with the data of the later row.
int CorrectNonStandardCalls(TZrConnection& connection, const QString& table, const std::vector<TNonStandardCall>& rows,
                            const std::function<bool(const QString&)>& stop)
{
    int changed = 0;
    // A table name cannot be bound as a parameter, so it goes into the statement text in brackets.
    const QString t = BracketJetName(table);
    RunInTransaction(connection, [&] {
        // Comparing the first characters with substr, and not with LIKE, makes % and _ in a prefix
        // stand for themselves. Both statements are prepared once and reused for all rows.
        TSqliteStatement select(connection.Handle(),
                                connection.Translate(QStringLiteral("SELECT KeyField, Call, DateQSO FROM ") + t +
                                                     QStringLiteral(" WHERE (DateQSO >= :FromDateQSO) AND (DateQSO <= :ToDateQSO) "
                                                                    "AND substr(Call, 1, :Length) = :OldPrefix")));
        TSqliteStatement update(connection.Handle(),
                                connection.Translate(QStringLiteral("UPDATE ") + t +
                                                     QStringLiteral(" SET Spec = -1, Country = :Country, P150C = :P150C, WAZ = :WAZ, "
                                                                    "ITU = :ITU, FlagNumer = :FlagNumer, Continent = :Continent "
                                                                    "WHERE KeyField = :KeyField")));
        for (const TNonStandardCall& row : rows) {
            // Asked before each row and given its old prefix. Stopping leaves the loop in the
            // normal way, so the result still counts the QSOs updated so far.
            if (stop && stop(row.OldPrefix))
                break;
            // With length 0 the comparison would hold for every call in the period.
            if (row.OldPrefix.isEmpty())
                continue;
            struct TQso {
                qint64 Key;
                QString Call;
                int32_t Day;
            };
            // The matches are collected first and the select is reset before the updates start, so
            // the table is not changed while it is still being read.
            std::vector<TQso> qsos;
            select.Reset();
            select.Bind({{QStringLiteral("FromDateQSO"), row.FromPeriod},
                         {QStringLiteral("ToDateQSO"), row.ToPeriod},
                         {QStringLiteral("Length"), int(row.OldPrefix.size())},
                         {QStringLiteral("OldPrefix"), row.OldPrefix}});
            while (select.Step())
                qsos.push_back({select.Value(0).toLongLong(), select.Value(1).toString(), DayOf(select.Value(2))});
            select.Reset();
            for (const TQso& q : qsos) {
                const QString newCall = ReplaceLeadingText(q.Call, row.OldPrefix, row.NewPrefix);
                // A call that yields no new text, or whose new form belongs to no known country,
                // keeps the data it has.
                if (newCall.isEmpty())
                    continue;
                TCountryData c;
                GetCountryDataForCall(newCall, q.Day, c);
                if (c.MainPref.isEmpty())
                    continue;
                update.Reset();
                update.Bind({{QStringLiteral("Country"), c.MainPref},
                             {QStringLiteral("P150C"), c.P150C},
                             {QStringLiteral("WAZ"), c.WAZ},
                             {QStringLiteral("ITU"), c.ITU},
                             {QStringLiteral("FlagNumer"), c.FlagNumer},
                             {QStringLiteral("Continent"), c.Continent},
                             {QStringLiteral("KeyField"), q.Key}});
                update.Step();
                ++changed;
            }
        }
        return true;
    });
    return changed;
}

// Runs the correction on the open log and brings the display up to date. Errors are shown and not
// passed on; after a failed correction the result is 0, because the assignment never took place.
int RunNonStandardCallCorrection(TLogDataModule& module, const std::vector<TNonStandardCall>& rows,
                                 const std::function<bool(const QString&)>& stop)
{
    int changed = 0;
    try {
        if (module.LogDataSet && module.LogDataSet->Active())
            module.LogDataSet->DisableControls();
        changed = CorrectNonStandardCalls(module.LogConnection(), module.LogName(), rows, stop);
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    // A block of its own, so that the controls are switched on again and the log is reloaded even
    // when the correction has failed.
    try {
        // Asks for the actual state, because the controls were not disabled if the data set was
        // closed before.
        if (module.LogDataSet && module.LogDataSet->ControlsDisabled())
            module.LogDataSet->EnableControls();
        module.LogDataSetOpenAndSort(true);
        module.RefreshGridForm(true);
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    // Done without asking, unlike in the dialog, and also after an error.
    RebuildCountryStatistic();
    return changed;
}
