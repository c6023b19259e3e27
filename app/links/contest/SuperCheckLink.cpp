#include "SuperCheckLink.h"
#include "app/window/MainForm.h"
#include "contest/ContestMainForm.h"
#include "contest/SuperCheckForm.h"
#include "qso/call/ActiveCall.h"
#include <QComboBox>
#include <QMutex>

namespace {
QMutex gContestBandModeLock;
QString gContestBand, gContestMode;
}  // namespace

void InstallSuperCheckLink(TMainForm& mainForm)
{
    SuperCheckHooks().MainIni = mainForm.MainIni.get();
    // One window of each kind: a second creation hands back the one there is.
    RegisterFormClass(QStringLiteral("TMasterDatForm"), [](QWidget* owner) -> QWidget* {
        if (TMasterDatForm* f = MasterDatForm())
            return f;
        auto* form = new TMasterDatForm(owner);
        form->setWindowFlag(Qt::Window);
        return form;
    });
    RegisterFormClass(QStringLiteral("TContestMasterDatForm"), [](QWidget* owner) -> QWidget* {
        if (TMasterDatForm* f = ContestMasterDatForm())
            return f;
        auto* form = new TContestMasterDatForm(owner);
        form->setWindowFlag(Qt::Window);
        return form;
    });
    TActiveCallHooks& hooks = ActiveCallHooks();
    hooks.ClearSuperCheckPartial = [] {
        for (TMasterDatForm* f : {MasterDatForm(), ContestMasterDatForm()})
            if (f)
                f->Clear();
    };
    hooks.SetSuperCheckLogSearchTimer = [](bool enabled) {
        if (TMasterDatForm* f = MasterDatForm())
            f->SetSearchTimer(enabled);
    };
    // A changed entry call re-arms the look-up timers; the plain window's
    // search timer follows them (the QSO entry window has no call of its own
    // for it).
    auto previous = hooks.EnableLookupTimers;
    hooks.EnableLookupTimers = [previous] {
        if (previous)
            previous();
        if (TMasterDatForm* f = MasterDatForm())
            f->SetSearchTimer(true);
    };

    // The contest window's side: its call field arms the search, and the
    // search thread rates calls on the band and mode the window showed when
    // the search was armed (the boxes themselves are main-thread only).
    TContestWindowHooks& contest = ContestWindowHooks();
    contest.SuperCheckTimer = [](bool run) {
        if (run)
            if (TContestMainForm* w = TContestMainForm::Instance()) {
                QMutexLocker lock(&gContestBandModeLock);
                gContestBand = w->BandBoxContest->currentText();
                gContestMode = w->ModeBoxContest->currentText();
            }
        if (TMasterDatForm* f = ContestMasterDatForm())
            f->SetSearchTimer(run);
    };
    contest.SuperCheckSearch = [] {
        if (TMasterDatForm* f = ContestMasterDatForm())
            f->SearchInLogsTimerTimer();
    };
    SuperCheckHooks().ContestCallStatus = [](const QString& call) -> uint32_t {
        QString band, mode;
        {
            QMutexLocker lock(&gContestBandModeLock);
            band = gContestBand;
            mode = gContestMode;
        }
        QString expected;
        int points = 0;
        QStringList mults;
        return GetCountryStatusContest(call, band, mode, expected, points, mults);
    };
}
