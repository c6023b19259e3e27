#pragma once
// Rebuilding the two worked/confirmed stores from the log and keeping them
// in the log between runs (through the log data module's statistics hooks).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class TLogDataModule;
class TStatistic;
class TZrConnection;

// What the rebuild needs of the windows above the log (spots/, the
// state/county window). Every member may stay empty: nothing happens.
struct TStatisticRebuildHooks {
    // Recolours every spot after a rebuild.
    std::function<void()> RecalcColorForSpots;
    // The state/county statistic window recalculates when it is open.
    std::function<void()> RecalculateStateCountyStatistic;
    // Progress of one log's rows ("Calculate " + IDStr + " statistic: ");
    // false cancels that log. Empty: no window, never cancelled.
    std::function<bool(const QString& text, int64_t row, int64_t rows)> Progress;
    // Closes what Progress showed, once the rebuild ended.
    std::function<void()> CloseProgress;
};
TStatisticRebuildHooks& StatisticRebuildHooks();

// While a combined download of confirmations runs, rebuilds do nothing.
void SetStatisticDownloadInProgress(bool value);
bool StatisticDownloadInProgress();

// One store to rebuild and the logs it covers (in order).
struct TStatisticRebuildJob {
    TStatistic* Store = nullptr;
    QStringList Logs;
};
// Fills a new store per job from the logs, reading each log once for all
// jobs that cover it, and swaps each into its store. `cancel` (may be
// empty) is asked at the first row and every 4096 rows with the store names and the row;
// true ends that log's rows. A cancelled or failed job's store is swapped
// in marked incomplete; a failure then throws EZrException.
// True when every store is complete.
bool RebuildStatistics(TZrConnection& connection, const std::vector<TStatisticRebuildJob>& jobs,
                       const std::function<bool(const QString& text, int64_t row, int64_t rows)>& cancel = {});

// Re-derives one key of a store from the logs through the log's index
// (Country for a country key, the country's rows for a P150C key, Call for
// a call), after an edit or a delete. Throws EZrException on a failure
// (the key then stays as it was).
void RederiveStatisticKey(TZrConnection& connection, const QStringList& logs, TStatistic& store, const QString& key);

// The distinct keys the rows of `condition` (Jet, without WHERE, no
// parameters) give the two stores: their countries (P150C codes when the
// country store counts by P150C) and their calls. Read before the rows go,
// they are what a delete must re-derive.
void ReadStatisticKeysOfRows(TZrConnection& connection, const QString& table, const QString& condition, QStringList& countryKeys,
                             QStringList& calls);

// The logs a store covers: ReadSelectedLogsList(IDStr + "Logs"), else `activeLog`.
QStringList StatisticLogs(const TStatistic& store, const QString& activeLog);

// The three rebuild steps on the installed module.
void BeforeRecalculateStatistic();
void OnRecalculateStatistic(TStatistic* statistic);  // runs at AfterRecalculateStatistic when inside the steps
void AfterRecalculateStatistic();

// Start-up: fills the statistics members of LogHooks() for `module`
// (load, save, rebuild and the steps around them); the stores must exist
// (CreateStatistics). Null clears them.
void InstallWorkedStatisticHooks(TLogDataModule* module);
