/*
 * Matches one record of a confirmation service's report to a QSO in the log and updates that QSO.
 * SynchronizeRecord works out the record's country, queries the QSOs near its start time and picks
 * the nearest, then gathers the differing columns in a map and writes them with a single UPDATE. A
 * record without a match goes to the inserter or to the not-found file. The import type given to
 * the constructor fixes the two flag columns in the SQL as well as the rule for what counts as
 * confirmed.
 */
#include "Synchronize.h"
#include "exchange/adif/ADIFReader.h"
#include "ImportRecord.h"
#include "exchange/StateCountyAreas.h"
#include "log/LogFields.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include <QIODevice>
#include <QVariantMap>
#include <cmath>
#include <vector>

namespace {

int SyncField(const char* name) { return IndexOfLogField(QLatin1String(name)); }

// Column indexes looked up by name once, on the first call of SF. The same index serves the
// record's values and the field table that gives the column sizes.
struct TSyncFields {
    int Call = SyncField("Call"), DateQSO = SyncField("DateQSO"), TimeQSO = SyncField("TimeQSO"),
        BandADIF = SyncField("BandADIF"), Mode = SyncField("Mode"), Country = SyncField("Country"),
        WWLoc = SyncField("WWLoc"), WAZ = SyncField("WAZ"), ITU = SyncField("ITU"), State = SyncField("State"),
        County = SyncField("County"), IOTA = SyncField("IOTA"), QSLR = SyncField("QSLR"), HamlogR = SyncField("HamlogR");
};

const TSyncFields& SF()
{
    static const TSyncFields f;
    return f;
}

// A copy of one matching log row. Moment is date plus time in days; WAZ and ITU stay QVariant so
// that an empty column can be told from the number 0.
struct TSyncRow {
    qint64 Key = 0;
    double Moment = 0;
    bool Received = false, Sent = false;
    QString Country, State, County, WWLoc, IOTA;
    QVariant WAZ, ITU;
};

}  // namespace

QString SynchronizeSentField(TImportType importType)
{
    // The names go straight into the SQL text as columns. Each ends in S, because
    // SynchronizeReceivedField swaps that last letter.
    switch (importType) {
    case TImportType::synchLoTW:
        return QStringLiteral("LoTWS");
    case TImportType::synchClublog:
        return QStringLiteral("ClublogS");
    case TImportType::syncheQSL:
        return QStringLiteral("eQSLS");
    case TImportType::synchHamlog:
        return QStringLiteral("HamlogS");
    default:
        return QString();
    }
}

void InstallSynchronizeRecord()
{
    SetSynchronizeRecord([](TSynchronizeRun& run, TADIFRecord& record) {
        // The context is built anew for each record from the run's state; the last member tells
        // whether a CheckForNew callback is set.
        TSynchronizeContext context{run.State, run.Inserter, run.State.AddNonExistentQSO, bool(run.State.CheckForNew)};
        return run.Synchronizer.SynchronizeRecord(context, record);
    });
}

QString SynchronizeReceivedField(TImportType importType)
{
    QString s = SynchronizeSentField(importType);
    // Turns "LoTWS" into "LoTWR". The test is needed because back() must not be called on an empty
    // string.
    if (!s.isEmpty())
        s.back() = QLatin1Char('R');
    return s;
}

TSynchronizer::TSynchronizer(TZrConnection& connection, const QString& logTable, TImportType importType)
    : FConnection(connection), FTable(logTable), FType(importType), FSentField(SynchronizeSentField(importType)),
      FReceivedField(SynchronizeReceivedField(importType)),
      FStatements(std::make_unique<TSqliteStatementCache>(connection))
{
    // SynchronizeRecord reads the columns by position, so a change to this list must be carried
    // over there. The limit 0.0208333 is 30 minutes as a fraction of a day, and the search for the
    // nearest row depends on the ORDER BY. The type must be one of the four with flag columns, or
    // the text is not valid SQL.
    FQueryText = QStringLiteral("SELECT KeyField, DateQSO + TimeQSO AS DateTimeQSO, ") + FReceivedField +
                 QStringLiteral(", ") + FSentField +
                 QStringLiteral(", Country, State, County, WAZ, ITU, WWLoc, Distance, IOTA, FlagNumer, Spec FROM [") +
                 FTable +
                 QStringLiteral("] WHERE (Call=:Call) AND (BandADIF=:BandADIF) AND (Mode=:Mode) AND "
                                "(ABS(DateQSO + TimeQSO - :DateTimeQSO) < 0.0208333) ORDER BY DateQSO, TimeQSO");
}

// Defined here because the unique_ptr needs the complete TSqliteStatementCache to delete it, and
// the header just declares that class.
TSynchronizer::~TSynchronizer() = default;

bool TSynchronizer::SynchronizeRecord(TSynchronizeContext& context, TADIFRecord& record)
{
    TImportWindowState& state = context.State;
    if (state.AbortPressed && state.AbortPressed())
        return false;
    const TSyncFields& f = SF();
    const TFieldTag* table = LogFieldTable();
    const QString call = record.Text(f.Call);

    // Country of the record.
    TCountryData country;
    country.ADIFCode = -1;
    bool dxccOk = false;
    const int dxcc = record.Text(f.Country).trimmed().toInt(&dxccOk);
    const bool hasDxcc = dxccOk && !record.IsEmpty(f.Country);
    bool haveCountry = false;
    if (hasDxcc) {
        // IgnoreDXCC skips the lookup unless the new-area check still needs a country; even then
        // the log's own country is left alone further down.
        if (!(state.IgnoreDXCC && !context.NewAreaCheckInUse)) {
            GetCountryDataByADIFCode(uint16_t(dxcc), country);
            haveCountry = country.ADIFCode != -1 && !country.MainPref.isEmpty();
        }
    } else if (context.NewAreaCheckInUse) {
        // A country found from the call serves the new-area check and does not reach the log,
        // since the country change below requires hasDxcc.
        GetCountryDataForCall(call, int32_t(std::floor(NowUTCDateTime())), country);
        haveCountry = !country.MainPref.isEmpty();
    }

    const double day = ADIFToDate(record.Bytes(f.DateQSO));
    const double time = ADIFToTime(record.Bytes(f.TimeQSO));
    // An unreadable date or time gives -1; the query is then skipped and the record is handled as
    // one without a QSO.
    const double moment = day < 0 || time < 0 ? -1 : day + time;

    std::vector<TSyncRow> rows;
    if (moment >= 0) {
        TSqliteStatement& q = FStatements->Get(FQueryText);
        q.Bind(QStringLiteral(":Call"), call);
        q.Bind(QStringLiteral(":BandADIF"), record.Text(f.BandADIF));
        q.Bind(QStringLiteral(":Mode"), record.Text(f.Mode));
        q.Bind(QStringLiteral(":DateTimeQSO"), moment);
        while (q.Step()) {
            TSyncRow r;
            r.Key = q.Value(0).toLongLong();
            r.Moment = q.Value(1).toDouble();
            r.Received = q.Value(2).toLongLong() != 0;
            r.Sent = q.Value(3).toLongLong() != 0;
            r.Country = q.Value(4).toString();
            r.State = q.Value(5).toString();
            r.County = q.Value(6).toString();
            r.WAZ = q.Value(7);
            r.ITU = q.Value(8);
            r.WWLoc = q.Value(9).toString();
            r.IOTA = q.Value(11).toString();
            rows.push_back(std::move(r));
        }
        // The rows are copied and the statement is reset before anything is written, which leaves
        // it ready for the next record.
        q.Reset();
    }

    if (rows.empty()) {
        // The inserter's answer is passed on as this record's result, and the counters below are
        // not touched on this path.
        if (context.AddNonExistentQSO)
            return context.Inserter.ImportRecordToLog(record);
        // Counted in the total but not as imported, whether or not there is a not-found file to
        // write to.
        ++state.TotalRecords;
        if (state.BadRecordFile) {
            state.BadRecordFile->write(record.Raw, record.RawLength);
            state.BadRecordFile->write("\r\n");
        }
        if (state.Refresh)
            state.Refresh(record.Percent);
        return true;
    }

    // The nearest start: walk while the difference does not grow; equal
    // differences keep the later row.
    size_t chosen = rows.size() - 1;
    double best = 1.0 / 48;
    for (size_t i = 0; i < rows.size(); ++i) {
        const double diff = std::fabs(rows[i].Moment - moment);
        // Rows come in time order, so the difference shrinks and then grows. With starts at 12:00,
        // 12:10 and 12:25 and a report of 12:09 the differences are 9, 1 and 16 minutes; the third
        // is larger, so the second row is chosen. Without such a growth the last row stands.
        if (diff > best) {
            chosen = i == 0 ? 0 : i - 1;
            break;
        }
        best = diff;
    }
    const TSyncRow& row = rows[chosen];

    // Keyed by column name, so a later step that sets the same column replaces the earlier value
    // and the UPDATE names it once.
    QVariantMap changes;
    QString rowCountry = row.Country;
    QVariant waz = row.WAZ, itu = row.ITU;
    if (hasDxcc && !state.IgnoreDXCC && country.ADIFCode != -1 && row.Country != country.MainPref) {
        changes[QStringLiteral("Country")] = country.MainPref;
        // waz and itu follow the pending change so that the zone tests below compare with what
        // will be stored. If the log has 14, the country gives 15 and the report says 14, the
        // report's 14 still replaces the 15.
        changes[QStringLiteral("WAZ")] = waz = country.WAZ;
        changes[QStringLiteral("ITU")] = itu = country.ITU;
        changes[QStringLiteral("FlagNumer")] = country.FlagNumer;
        changes[QStringLiteral("Spec")] = true;
        rowCountry = country.MainPref;
    }
    const QString grid = record.Text(f.WWLoc).trimmed();
    // A locator is replaced just by a longer one: a 6-character grid refines a 4-character one,
    // while a different grid of equal length leaves the log as it is.
    if (!grid.isEmpty() && IsValidLocator(grid) && grid.size() > row.WWLoc.size()) {
        changes[QStringLiteral("WWLoc")] = CutToFieldSize(grid, table[f.WWLoc].Size);
        double lat = 0, lon = 0;
        // Distance follows the new locator; without a home position or usable coordinates the
        // stored distance stays.
        if (MyData().HasHomePosition() && LocatorToCoordinates(grid, lat, lon, true)) {
            const TCoordinate& home = MyData().HomeCoordinate;
            changes[QStringLiteral("Distance")] = GetDistanceKm(home.Lat, home.Lon, lat, lon);
        }
    }
    bool ok = false;
    const int cqz = record.Text(f.WAZ).trimmed().toInt(&ok);
    if (ok && (waz.isNull() || waz.toInt() != cqz))
        changes[QStringLiteral("WAZ")] = cqz;
    const int ituz = record.Text(f.ITU).trimmed().toInt(&ok);
    if (ok && (itu.isNull() || itu.toInt() != ituz))
        changes[QStringLiteral("ITU")] = ituz;
    QString newState = row.State;
    // State and county are not taken from a Hamlog report.
    if (FType != TImportType::synchHamlog) {
        const QString st = record.Text(f.State);
        if (!st.isEmpty() && st != row.State) {
            newState = CutToFieldSize(st, table[f.State].Size);
            changes[QStringLiteral("State")] = newState;
        }
        if (!record.IsEmpty(f.County)) {
            // Split by rowCountry, which already holds a corrected country. When the county
            // differs, the state from this split replaces the one set just above.
            const TStateCounty area = SeparateStateFromCountyOf(rowCountry, st, record.Text(f.County));
            if (!area.County.isEmpty() && area.County != row.County) {
                changes[QStringLiteral("State")] = CutToFieldSize(area.State, table[f.State].Size);
                changes[QStringLiteral("County")] = CutToFieldSize(area.County, table[f.County].Size);
            }
        }
    }
    const QString iota = record.Text(f.IOTA);
    if (!iota.isEmpty() && iota != row.IOTA)
        changes[QStringLiteral("IOTA")] = CutToFieldSize(iota, table[f.IOTA].Size);
    // Independent of the confirmation: a matched QSO gets its sent flag even when the report does
    // not confirm it.
    if (!row.Sent)
        changes[FSentField] = true;

    // Confirmation by the service's rule.
    const bool confirms = FType == TImportType::synchLoTW     ? record.Text(f.QSLR).trimmed().toUpper() == QLatin1String("Y")
                          : FType == TImportType::synchHamlog ? record.Text(f.HamlogR).trimmed().toUpper() == QLatin1String("Y")
                                                              : true;
    // Runs just when the flag goes from unset to set, so repeating a synchronisation does not
    // report the same QSO as new again. The check comes before the UPDATE, while the log does not
    // yet hold this confirmation.
    if (confirms && !row.Received) {  // MarkReceived
        if (state.CheckForNew && haveCountry) {
            const TStateCounty area = SeparateStateFromCountyOf(country.MainPref, record.Text(f.State), record.Text(f.County));
            state.CheckForNew(TNewAreaQSO{country.ADIFCode, country.MainPref, call, day, time, record.Text(f.BandADIF),
                                          record.Text(f.Mode), area.State, area.County});
        }
        changes[FReceivedField] = true;
    }
    // With nothing to change, the SET list would be empty and the statement invalid. The map is
    // sorted by name, so the same set of columns gives the same SQL text for the statement cache.
    if (!changes.isEmpty()) {
        QStringList sets;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            sets << it.key() + QStringLiteral("=:") + it.key();
        TSqliteStatement& u = FStatements->Get(QStringLiteral("UPDATE [") + FTable + QStringLiteral("] SET ") +
                                               sets.join(u',') + QStringLiteral(" WHERE KeyField=:SyncKey"));
        u.Bind(changes);
        u.Bind(QStringLiteral(":SyncKey"), row.Key);
        u.Step();
        u.Reset();
    }
    ++state.TotalRecords;
    // A matched record counts as imported even when the log already held everything it says.
    ++state.ImportRecords;
    if (state.Refresh)
        state.Refresh(record.Percent);
    return true;
}
