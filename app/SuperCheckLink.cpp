#include "SuperCheckLink.h"
#include "MainForm.h"
#include "contest/SuperCheckForm.h"
#include "qso/call/ActiveCall.h"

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
}
