/*
 * Supplies the two previous-QSO windows with the log, the list of logs to search and the signals
 * that make them refresh. The windows are made on demand from the main window's log data module.
 * Entering a call starts the search through the active call's hook, and a log switch reaches the
 * open window through a log listener.
 */
#include "PrevQSOLink.h"
#include "app/window/MainForm.h"
#include "awards/SelectLogsForm.h"
#include "controls/ZagrForm.h"
#include "log/LogDataModule.h"
#include "log/LogListener.h"
#include "qso/call/ActiveCall.h"
#include "qso/prevqso/PrevQSOForm.h"
#include "spots/store/SpotSettings.h"
#include "Utils/station/Utils_TimeZone.h"

void InstallPrevQSOLink(TMainForm& mainForm)
{
    TMainForm* main = &mainForm;
    // Builds the factory for either class: false gives TPrevQSOForm, true the band and mode
    // variant. While there is no log data module the result is null.
    auto factory = [main](bool bandModeList) {
        return [main, bandModeList](QWidget* owner) -> QWidget* {
            if (!main->LogDataModule)
                return nullptr;
            return bandModeList ? static_cast<TPrevQSOForm*>(new TQSOForBandModeForm(*main->LogDataModule, owner))
                                : new TPrevQSOForm(*main->LogDataModule, owner);
        };
    };
    RegisterFormClass(QStringLiteral("TPrevQSOForm"), factory(false));
    RegisterFormClass(QStringLiteral("TQSOForBandModeForm"), factory(true));
    for (const char* name : {"TPrevQSOForm", "TQSOForBandModeForm"})
        RegisterFormViewSave(QString::fromLatin1(name), [](QWidget* form) {
            if (auto* w = qobject_cast<TPrevQSOForm*>(form))
                w->SaveFrames();
        });

    TPrevQSOHooks& p = PrevQSOHooks();
    // Prefers the list held by the shared variable object; before that exists, the stored
    // selection is read directly.
    p.LogsForSearch = [] {
        if (TGlobalThreadSaveVariable* g = GlobalThreadSaveVariable())
            return g->LogsForSearch();
        QStringList logs;
        ReadSelectedLogsList(QStringLiteral("PrevQSOLogs"), logs);
        return logs;
    };
    p.SelectLogs = [main](const QString& listName, QStringList& logs) {
        // False tells the caller that nothing was chosen, here because no log base is active.
        if (!main->LogDataModule || !main->LogDataModule->LogBase.FActive)
            return false;
        return SelectLogsForSection(main->LogDataModule->LogConnection(), listName, logs, main);
    };
    p.ReloadLogsForSearch = [] {
        if (TGlobalThreadSaveVariable* g = GlobalThreadSaveVariable())
            g->ReadPrevQSOLogsForSearch();
    };

    ActiveCallHooks().StartPreviousQSOSearch = [] {
        if (TPrevQSOForm* f = PrevQSOForm())
            f->StartPrevQSOSearch();
    };
    // A log switch: every log list of the view is read again, and, unless
    // the view was applied anew (which rebuilds the windows), the
    // previous-QSO window rebuilds its frames.
    static int listener = 0;
    TLogListener l;
    l.LogSelected = [](bool running, bool viewReloaded) {
        // With running and viewReloaded both true nothing is done. Running alone rereads the lists
        // and rebuilds the frames; without running the lists are reread and the frames left alone.
        if (running && viewReloaded)
            return;
        if (TGlobalThreadSaveVariable* g = GlobalThreadSaveVariable())
            g->ReadLogsForSearch();
        if (!running)
            return;
        if (TPrevQSOForm* f = PrevQSOForm()) {
            AddLoadingInfo(QStringLiteral("Show statistic Previous QSO..."));
            // Comes after ReadLogsForSearch, so the frames are built from the new log's lists.
            f->CreatePrevQSOFrames(TPrevQSOForm::LogsForSearch());
        }
    };
    LogListeners().Put(listener, std::move(l));
}
