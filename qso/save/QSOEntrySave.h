#pragma once
// Saving from the QSO entry window: the checks, the optional date/time
// dialog, the new row through the log's AppendQSO or the edited row posted
// through the log data set (its handlers do the follow-up), "Save and Send to Print Queue", edit mode
// and the internal callbook entry.
//
// A save that fails (a locked or read-only database, a full disk) cancels
// the insert or edit, gives the Call field its change handler back,
// reports the reason and returns -1: every typed field stays in the window.
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>

class TLogDataModule;
class TQSOEntryForm;
class TQSOValues;
class TZrConnection;
class TZrDataSet;
class TSqliteStatement;

// The three checks (State, County, IOTA); each failing one asks, and No
// refuses. Fields that no line carries read as empty.
bool QSOEntrySaveChecksPass(TQSOEntryForm& form);
// The lines as typed texts of their fields (cut to the fields' sizes),
// unless `checkCall` is given and differs from the call edit's text.
void FromQSOEntryToGridForm(TQSOEntryForm& form, TQSOValues& values, const QString& checkCall);
// The whole save; the stored row's KeyField or -1. Reports its failures.
int QSOEntrySaveQSO(TQSOEntryForm& form, TLogDataModule& module);
// SaveQSO, then with `toPrintQueue` PrintQueue := "Q" of the stored row by
// one bound UPDATE on the log connection; the data set stays on its row.
int QSOEntrySaveButtonClick(TQSOEntryForm& form, TLogDataModule& module, bool toPrintQueue);
// Edit mode on (the log's last row loaded) or off (the call edit emptied).
void SetQSOEntryEditMode(TQSOEntryForm& form, TLogDataModule& module, bool on);
// The data set's current row into the lines.
void LoadQSOEntryRecord(TQSOEntryForm& form, TZrDataSet& dataSet);
// Ctrl+Q, Ctrl+A and Escape; true when the key was consumed.
bool QSOEntryEditModeKey(TQSOEntryForm& form, TLogDataModule& module, int key, int modifiers);

// The internal callbook: DATA/CallBook.mdb under the data folder, made with
// its table Calls when missing.
QString InternalCallbookFile();
void EnsureInternalCallbook(const QString& filePath);
// Inserts the call's row or overwrites the stored values with the non-empty
// ones; texts are cut to their columns. Throws EZrException.
void AddCallToInternalCallbook(const QString& filePath, const QString& call, const QString& name, const QString& qth,
                               const QString& via, const QString& state, const QString& county, const QString& wwloc);
// The same rule on a held connection, its statements prepared once (the
// callbook window's fills): the column sizes are read when it is made.
// Throws EZrException.
class TInternalCallbookWriter {
public:
    enum TResult { icNone, icAdded, icEdited };
    explicit TInternalCallbookWriter(TZrConnection& connection);
    ~TInternalCallbookWriter();
    TInternalCallbookWriter(const TInternalCallbookWriter&) = delete;
    TInternalCallbookWriter& operator=(const TInternalCallbookWriter&) = delete;
    // Nothing for an empty call; an existing row counts as edited also
    // when nothing changed.
    TResult AddOrUpdate(const QString& call, const QString& name, const QString& qth, const QString& via, const QString& state,
                        const QString& county, const QString& wwloc);
    TZrConnection& Connection() const { return FConnection; }

private:
    TZrConnection& FConnection;
    QHash<QString, int> FSizes;
    std::unique_ptr<TSqliteStatement> FFind, FInsert, FUpdate;
};
// The window's lines into the callbook; reports a failure.
void AddCallDataToInternalCallbookButtonClick(TQSOEntryForm& form);

// The QSO entry window's commands on the open log, for the window itself:
// "Save and Send to Print Queue", the internal callbook's button, and edit
// mode's keys (true when consumed; a failure is reported and consumes the
// key). QSOEntryForm() and LogModule() are asked at each call: without the
// window or an open log nothing happens (false).
void SaveAndPrintQueueOfQSOEntry();
void AddQSOEntryToInternalCallbook();
bool QSOEntryEditModeKeyOfOpenLog(int key, Qt::KeyboardModifiers modifiers);

// Fills QSOEntryHooks().SaveQSO and ExchangeHooks()' QSOEntryExists,
// FromQSOEntryToGridForm and ClearQSOEntryCall; LogModule() is asked at each
// call (null or no log open: nothing is saved). Uninstall empties them again.
void InstallQSOEntrySave();
void UninstallQSOEntrySave();
