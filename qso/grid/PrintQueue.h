#pragma once
// The paper-QSL print queue of the log (PrintQueue "Q" queued, "P" printed,
// "N" not needed, '' none): its export to ADIF, the move of the exported
// QSOs from Q to P and back, printed cards marked as sent, and the QSL
// flags of every QSO with one call. Each change is one bound statement.
#include <QString>
#include <cstdint>
#include <vector>

class TLogDataModule;
class TZrConnection;

// Writes the queued QSOs of the module's log (its select text and sort) to
// a plain ADIF file (destination 1), then marks exactly the QSOs written as
// printed: a QSO queued while the file was written stays queued. `keys`
// gets the KeyFields written. False, with nothing changed, when the file
// could not be written (its message shown by the writer); throws
// EZrException when the log cannot be read or written.
bool ExportPrintQueueOfLog(TLogDataModule& module, const QString& fileName, std::vector<int64_t>& keys);
// PrintQueue of the listed QSOs from `from` to `to` (those holding `from`
// only); one statement with the keys as one bound JSON array. The rows
// changed.
int MovePrintQueueOfKeys(TZrConnection& connection, const QString& logTableName, const std::vector<int64_t>& keys,
                         const QString& from, const QString& to);
// "Set printed QSL as send": the printed QSOs get QSLS true and QSLS_Date
// `dayNumber`, then lose their print status (''), in one transaction. The
// QSOs changed.
int SetPrintedQSLAsSentInLog(TZrConnection& connection, const QString& logTableName, int32_t dayNumber);
// QSLR and QSLS true for every QSO of `call` (bound). The rows changed.
int SetQSLForCallInLog(TZrConnection& connection, const QString& logTableName, const QString& call);

// The keys as a JSON array of integers ("[1,2,3]"), the one value a
// statement takes for a list of any length (json_each).
QString KeysAsJsonArray(const std::vector<int64_t>& keys);
