#pragma once
// Operations on single QSO rows of the log: which confirmations count
// (QSLStatus settings), whether a row counts as confirmed or sent, setting
// a QSL flag by key, copying the current QSO, deleting duplicate QSOs, and
// the state/county/zone a received contest exchange gives.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>

class TZrConnection;
class TZrDataSet;
class TZrIniFile;
class TLogDataModule;

// Section "QSLStatus" of the main settings file. Received: PaperQSLR
// (field QSLR), LoTWQSLR (LoTWR), eQSLR, ClublogR, HamlogR, QSOVerified,
// User11..User20; sent: PaperQSLS (QSLS), LoTWQSLS (LoTWS), eQSLS,
// ClublogS, HamlogS, QSLRequest. Only the paper keys default on.
struct TQSLStatusSettings {
    bool Received[16] = {true};
    bool Sent[6] = {true};
};
// The log fields behind the keys, in the order they are checked.
const QStringList& ReceivedQSLFields();
const QStringList& SentQSLFields();
// Reads the section; used at start-up and after the settings dialog.
void ReadQSLStatusSettings(const TZrIniFile& mainIni);
void SetQSLStatusSettings(const TQSLStatusSettings& settings);
TQSLStatusSettings QSLStatusSettings();
// The fields that count: those switched on, all of them when none is.
QStringList CountedReceivedQSLFields();
QStringList CountedSentQSLFields();

// True when any counted field of the row is true; `field` gives a field's
// value by name (an invalid QVariant when the row has no such field).
bool GetReseiveQSLStatus(const std::function<QVariant(const QString&)>& field);
bool GetSentQSLStatus(const std::function<QVariant(const QString&)>& field);
// The same on a data set's current row.
bool GetReseiveQSLStatus(const TZrDataSet& dataSet);
bool GetSentQSLStatus(const TZrDataSet& dataSet);

// Sets the Boolean log field `fieldName` of the QSO whose KeyField is
// `keyField` with one bound UPDATE on `connection` (no follow-up runs,
// nothing else moves). False, with nothing changed, when no row has that
// key or the name is not a Boolean field of the log field table.
bool SetFieldForKeyField(TZrConnection& connection, const QString& table, int64_t keyField, const QString& fieldName,
                         bool value = true);

// Duplicates the log data set's current QSO into a new, unposted row (a
// pending edit or insert is posted first; the new-row defaults apply
// first): every data field but the key, TimeQSO and TimeQSO_Off cut to the
// whole minute, other date and time fields only where the new row already
// holds a value over 1 (DateQSO, DateQSO_Off), else null. Then the log's
// listeners are told (CopyAwaitsEditing). False, with nothing changed, when no
// log is open or the view has no current row.
bool CopyCurrentQSO(TLogDataModule& module);

// Duplicates for DeleteDupeQSO: B (a later row of the same call, band and
// mode) lies within `deltaMinutes` after A, counted in whole minutes from
// the hours and minutes only: the same hour, the next hour of the same day,
// or 23 to 0 of the next day. `day` is the whole day number, `minuteOfDay`
// hour * 60 + minute.
bool IsDupeQSOTime(int64_t dayA, int minuteOfDayA, int64_t dayB, int minuteOfDayB, int deltaMinutes);

struct TDeleteDupeResult {
    int Deleted = 0;
    bool Cancelled = false;
};
// Deletes duplicate QSOs of `table`. Rows are read first in the order Call,
// BandADIF, Mode, date, time (key last), so a QSO on another band never
// stands between two duplicates; the statistic pseudo-rows take no part.
// Each duplicate B is merged into the row A it follows: B's non-empty
// texts, its numbers, times and real dates (over 1000) overwrite A's, a
// Boolean only when B's is true (flags of either QSO survive); A then takes
// B's time for the next comparison. All merges and deletes are one
// transaction: a failure changes nothing (and throws EZrException).
// `progress(row, rows)` is asked once per row while reading; false stops
// the reading, and the duplicates found up to there are still merged.
TDeleteDupeResult DeleteDupeQSO(TZrConnection& connection, const QString& table, int deltaMinutes,
                                const std::function<bool(int64_t row, int64_t rows)>& progress = {});
// The grid command's boundary: runs DeleteDupeQSO and shows "Delete
// records: " + the count captioned "Check for dupe QSO" (MSG), or the
// failure. Gives the count (0 after a failure).
int DeleteDupeQSOAndReport(TZrConnection& connection, const QString& table, int deltaMinutes,
                           const std::function<bool(int64_t row, int64_t rows)>& progress = {});

// What a received contest exchange gives (GetInfoFromReceiveContestNr);
// an empty text is not written.
struct TContestNrInfo {
    QString State, County, ITU;
    bool IsEmpty() const { return State.isEmpty() && County.isEmpty() && ITU.isEmpty(); }
};
// The contest table: contest names compared exactly, `country` the row's
// main prefix.
TContestNrInfo DecodeReceiveContestNr(const QString& contestName, const QString& country, const QString& contestNrReceive);
// On the data set's current row: puts it into edit state when a field is
// written; does not post.
void GetInfoFromReceiveContestNr(TZrDataSet& dataSet);
