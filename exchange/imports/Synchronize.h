#pragma once
// The confirmation synchronisation: each record of a QSL service's report
// is matched to its QSO of the active log (same call, band and mode, the
// nearest start within 30 minutes), which is marked as uploaded, completed
// from the report and, by the service's rule, marked as confirmed. A record
// without a QSO is added (when asked) or written, as it was, to the
// not-found file.
#include "ImportRun.h"
#include <QString>
#include <memory>

class TADIFRecord;
class TImportRecordInserter;
class TSqliteStatementCache;
class TZrConnection;
struct TImportWindowState;

// What one record needs besides the record itself.
struct TSynchronizeContext {
    TImportWindowState& State;       // options, counters, new-area check, not-found file (BadRecordFile)
    TImportRecordInserter& Inserter;  // for "Add non-existent QSO in log"
    bool AddNonExistentQSO = false;
    // A "Check for new..." box is ticked (the window's CheckForNew is set).
    bool NewAreaCheckInUse = false;
};

// One synchronisation run: the query is prepared once (it searches by the
// Call index) and finalised with the object, which must go before the
// connection closes.
class TSynchronizer {
public:
    TSynchronizer(TZrConnection& connection, const QString& logTable, TImportType importType);
    ~TSynchronizer();
    TSynchronizer(const TSynchronizer&) = delete;
    TSynchronizer& operator=(const TSynchronizer&) = delete;

    // The record procedure: false stops the reading (Abort). A database
    // error while storing the matched QSO is thrown on.
    bool SynchronizeRecord(TSynchronizeContext& context, TADIFRecord& record);

    // The synchronisation query's text (Jet SQL).
    QString QueryText() const { return FQueryText; }

private:
    TZrConnection& FConnection;
    QString FTable;
    TImportType FType;
    QString FSentField, FReceivedField, FQueryText;
    std::unique_ptr<TSqliteStatementCache> FStatements;
};

// Registers the record procedure of the import window's synchronisations
// (SetSynchronizeRecord): each record goes to the run's synchroniser with
// the run's options, counters, not-found file and record insert. Called
// once at start-up.
void InstallSynchronizeRecord();

// The sent and received flag columns of a synchronisation ("LoTWS", "LoTWR").
QString SynchronizeSentField(TImportType importType);
QString SynchronizeReceivedField(TImportType importType);
