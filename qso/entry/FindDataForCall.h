#pragma once
// The local call-data look-up: earlier QSOs of the call in the logs chosen
// for searching, the internal callbook, the state, locator, RIC data and
// QSL-service membership, gathered on a thread of its own and handed to the
// main thread in one queued call.
#include "Utils/core/Utils_Thread.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The result of one look-up (empty texts: not found).
struct TFindDataForCallDataClass {
    int FOwnerFormIndex = 1;  // 1 the QSO entry window, 2 the manual QSO editor
    QString FCall, FBand, FMode;
    QString FName, FQTH, FVia, FState, FCounty, FWWLoc, FEMail;
    QString FUserOf;  // "LoTW", "eQSL", "Hamlog" joined by ", "
    bool FShowDropDownCall = false;
    bool FIsDupeQSO = false;
    bool FHasCallsList = false;  // FCallsList was made (the original's list object exists)
    QStringList FCallsList;      // sorted, each call once

    static std::shared_ptr<TFindDataForCallDataClass> Create(int ownerFormIndex, const QString& call,
                                                             const QString& band, const QString& mode,
                                                             bool showDropDownCall);
};
using TFindDataForCallData = std::shared_ptr<TFindDataForCallDataClass>;

// Where a look-up reads from, taken on the main thread when it starts.
struct TFindDataForCallSources {
    QString LogDatabaseFile;  // the open log database
    QStringList Logs;         // ReadSelectedLogsList("PrevQSOLogs")
    QString CallBookFile;     // DATA/CallBook.mdb of the data folder
    bool InsertDataFromRICCallbook = false;  // CallBook/InsertDataFromRICCallbook
    int32_t Today = 0;        // day number the call's country is resolved at
    // The reference-data look-ups; empty ones are skipped (no reference
    // module).
    std::function<QString(const QString& call)> UserLocator;
    std::function<void(const QString& call, QString& name, QString& town, QString& email)> RICInfo;
    std::function<QString(const QString& call)> UserOf;
};

// The sources of the program as it stands: the log database and log of
// StationHooks(), the "PrevQSOLogs" choice, the data folder's callbook and
// the program-wide reference module. Main thread.
TFindDataForCallSources CurrentFindDataForCallSources();

// "LoTW", "eQSL", "Hamlog" of the set flags, in that order, joined by ", ".
QString UserOfText(bool loTW, bool eQSL, bool hamlog);

// The database part on connections of its own (any thread): the earlier
// QSOs, newest first (its values win, and a QSO on the same band and mode
// marks a dupe), the list of calls beginning with the call, then the
// internal callbook (skipped when its file or table is missing). Values
// are bound and table names quoted. Throws EZrException on an error of the
// log database. `terminated` is asked between the steps.
void FindDataForCallInDatabases(TFindDataForCallDataClass& data, const TFindDataForCallSources& sources,
                                const std::function<bool()>& terminated);
// The steps after the databases: the country's state, the user locator,
// the RIC data when asked, the service membership.
void CompleteFindDataForCall(TFindDataForCallDataClass& data, const TFindDataForCallSources& sources);

// Whoever shows a result: the QSO entry window (owner 1) or the manual
// editor (owner 2). Main thread.
using TFindDataForCallApplier = std::function<void(const TFindDataForCallDataClass& data)>;
// Seam. Empty: the result is dropped.
void SetFindDataForCallApplier(int ownerFormIndex, TFindDataForCallApplier applier);
// The CD-ROM callbooks, asked when name or QTH is still empty; they fill
// only empty values (empty: none).
// Seam. Empty: no CD-ROM callbook.
void SetCDCallbookLookup(std::function<void(TFindDataForCallDataClass& data)> lookup);
// The main thread's end of a look-up: nothing unless the program state is
// 2; the CD-ROM callbooks, then the owner's applier.
void ApplyFindDataForCallResult(const TFindDataForCallData& data);

// One look-up, started (start()) by its owner, which terminates it when the
// call changes again and frees it once finished. Database errors end it
// without a result.
class TFindDataForCallThread : public TZrThread {
public:
    TFindDataForCallThread(int ownerFormIndex, const QString& call, const QString& band, const QString& mode,
                           bool showDropDownCall, TFindDataForCallSources sources);
    ~TFindDataForCallThread() override;
    const QString& Call() const { return FCall; }

protected:
    void Execute() override;

private:
    QString FCall;
    TFindDataForCallData FCallData;
    TFindDataForCallSources FSources;
};
