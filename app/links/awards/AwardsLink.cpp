/*
 * Registers the award window's factory and view save by class name and fills the hooks that open
 * its QSO list and refill its logs; the lambdas run later and hold the form's address, so the form
 * must outlive them.
 */
#include "AwardsLink.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "awards/window/ShowAwardForm.h"
#include "qso/prevqso/PrevQSOForm.h"
#include "spots/store/SpotSettings.h"

void InstallAwardsLink(TMainForm& form)
{
    TMainForm* main = &form;
    RegisterFormClass(QStringLiteral("TShowAwardForm"), [main](QWidget* owner) -> QWidget* {
        // The module is dereferenced below, so without one the caller gets null instead of a
        // window.
        if (!main->LogDataModule)
            return nullptr;
        return new TShowAwardForm(*main->LogDataModule, main->MainIni.get(), main->ViewIni.get(), owner);
    });
    RegisterFormViewSave(QStringLiteral("TShowAwardForm"), [](QWidget* w) {
        if (auto* f = qobject_cast<TShowAwardForm*>(w))
            f->SaveState();
    });
    AwardWindowHooks().ShowQSOForBandMode = [main]() -> TPrevQSOForm* {
        if (!MainMenu())
            return nullptr;
        QPointer<QWidget>& ref = MainMenu()->FormReference(QStringLiteral("QSOForBandMode"));
        // The slot is passed by reference and read again afterwards, so the cast sees the window
        // that was put there.
        main->CreateAndShowForm(ref, QStringLiteral("QSOForBandMode"), fcpTranslate | fcpCaptionPanel | fcpOnlyCreate, caNone);
        return qobject_cast<TPrevQSOForm*>(ref.data());
    };
    // Called under the settings' monitor when a view loads or the log changes.
    LogsForSearchHooks().ReadAwardLogs = [] {
        if (TShowAwardForm* f = ShowAwardForm())
            f->ReadSelectedLogs();
    };
}
