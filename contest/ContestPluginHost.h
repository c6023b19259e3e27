#pragma once
// The host side of the contest-rules plug-in: the table of host functions
// handed to every plug-in, the notification list, and the one loaded
// plug-in with its call wrappers. The contest window and the other parts of
// the system call a plug-in only through these wrappers.
#include "contest_plugins/PluginAPI.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class TContestPluginLibrary;
struct TLogListener;

// What the host table reaches above contest/, filled at start-up; every
// member may stay empty. Entries 6 to 8 act on the QSO entry window only
// (InstallContestPluginHost fills them over it).
struct TContestHostHooks {
    // Entry 6: the text of the QSO entry edit bound to a log field (-1 none).
    std::function<QString(int fieldIdent)> GetFieldText;
    // Entry 7: sets that edit's text (only when empty, without its change event).
    std::function<void(int fieldIdent, const QString& text, bool onlyIfEmpty, bool silent)> SetFieldText;
    // Entry 8: the QSO entry window's Save button.
    std::function<void()> SaveQSO;
};
TContestHostHooks& ContestHostHooks();

// Fills the host table (once), sets entries 6 to 8 over the QSO entry
// window and feeds the notification list from the current call's events
// (codes 1 and 2). Called once at start-up.
void InstallContestPluginHost();

// The plug-ins' part in the log's events, a step of its follow-up (the
// program registers it): 5 before a row is stored, 4 after it was stored or
// deleted, 3 when the cursor moved.
TLogListener PluginLogEvents();

// The host table; filled on first use and never changed afterwards.
const TKavroFunctions* KavroFunctions();

// The notification list: entry 1 appends, NotifyPluginEvent calls every
// procedure in order on the calling thread (the main thread).
void NotifyPluginEvent(int code);
int NotifyProcCount();

// The one loaded plug-in. Main thread loads and unloads; the wrappers may
// be called from any thread (with `lock`, under ContestMonitor()).
//
// A missing export is reported once per loaded plug-in ("PGetFrom_Call =
// nil", caption "Error ContestMainWindow"); on a worker thread the box is
// queued to the main thread, never waited for. An exception thrown through
// an export fails that call (0 or empty results) and is reported the same
// way, once per export and loaded plug-in.
class TContestPluginHost {
public:
    TContestPluginHost();
    ~TContestPluginHost();

    // Loads <programFolder>/Contests/<name>.so (empty name: Greyvane) after
    // unloading the previous one. A failure shows "Contest DLL <path> not
    // found!" (caption "Error") and returns false.
    bool Load(const QString& programFolder, const QString& name);
    // Forgets the exports, frees the library and empties the notification
    // list (its procedures belong to the library).
    void Unload();
    bool IsLoaded() const;
    QString FileName() const;

    void SetContestData(const QString& baseDir, const QString& contestCfg, const QString& sendNumber);
    QString ContestName();
    QString GetSendNr(const QString& call, const QString& band, const QString& mode, bool lock);
    int GetFrom_Call(const QString& call, const QString& band, const QString& mode, QString& nr, QString& mults,
                     bool lock);
    int GetFrom_Call_Nr(const QString& call, const QString& nr, const QString& band, const QString& mode,
                        QString& mults, bool lock);
    int GetMultsCount(bool lock);
    int GetMultsName(int index, QString& name, bool lock);
    QString GetMultsList(int index, bool lock);
    QString GetBandsName(bool lock);
    QString GetModesName(bool lock);
    void GetLabelsCaption(QString& sentCaption, QString& rcv1Caption, QString& rcv2Caption, bool lock);
    int CheckNr(const QString& call, const QString& rcv1, const QString& rcv2, bool lock);

    // Shows `text` unless `key` was reported since the load (see above).
    void ReportOnce(const QString& key, const QString& text);

private:
    std::unique_ptr<TContestPluginLibrary> FLib;
    QStringList FReportedKeys;
};

// The program-wide host of the contest window.
TContestPluginHost& ContestPlugin();
