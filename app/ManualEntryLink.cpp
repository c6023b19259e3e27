/*
 * Registers the factory of the manual QSO editor and the log hook that brings the editor up and
 * puts the cursor in its call field. Both callbacks hold the main window by plain pointer, so it
 * must outlive them.
 */
#include "ManualEntryLink.h"
#include "MainForm.h"
#include "app/log/LogHooks.h"
#include "qso/manual/ManualEntryForm.h"
#include <QLineEdit>

void InstallManualEntryLink(TMainForm& mainForm)
{
    TMainForm* main = &mainForm;
    ManualEntryHooks().MainIni = main->MainIni.get();
    // One editor at a time: a second creation hands back the one that exists.
    RegisterFormClass(QStringLiteral("TQSOManuallyEntryForm"), [main](QWidget* owner) -> QWidget* {
        if (TQSOManuallyEntryForm* f = QSOManuallyEntryForm())
            return f;
        // The editor takes the log module by reference, so without one the factory returns null
        // and the show hook ends without a window.
        if (!main->LogDataModule)
            return nullptr;
        auto* form = new TQSOManuallyEntryForm(*main->LogDataModule, owner);
        form->setWindowFlag(Qt::Window);
        return form;
    });
    LogHooks().QSOManuallyWindowShow = [main] {
        TQSOManuallyEntryForm* f = QSOManuallyEntryForm();
        if (!f) {
            static QPointer<QWidget> made;
            main->CreateAndShowForm(made, QStringLiteral("QSOManuallyEntry"), fcpTranslate | fcpCaptionPanel, caFree);
            f = QSOManuallyEntryForm();
        }
        if (!f)
            return;
        f->show();
        f->activateWindow();
        f->Follow();
        f->CallEdit()->setFocus();
    };
}
