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
