// Kavro3's profile, operator and start-with-log program commands.
#include "app/commands/LoadProgramForm.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "app/commands/ProfileDialogs.h"
#include "log/LogDataModule.h"
#include "controls/Language.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/entrytools/ProfileForm.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QAction>

namespace {
// Without a language file the dialog keeps its built-in texts. Call it before exec(), so the
// dialog appears already translated.
void translateProfileDialog(QWidget& window)
{
    const QString file = LanguageFilePath();
    if (!file.isEmpty())
        TranslateComponent(&window, file, true);
}

// The dialog frees itself when it closes (done() deletes it).
void execSelfFreeing(QDialog* dialog)
{
    // The dialog must come from new, and the pointer must not be used after exec().
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    translateProfileDialog(*dialog);
    dialog->exec();
}

void createProfileMenuClick(TMainForm& main)
{
    // The form takes ProfileIni by reference, so it cannot open without one; MainIni goes as a
    // pointer and may be null.
    if (!main.ProfileIni)
        return;
    TProfileForm form(*main.ProfileIni, main.MainIni.get(), &main);
    translateProfileDialog(form);
    form.exec();
}

void selectProfileClick(TMainForm& main)
{
    if (!main.ProfileIni || !main.MainIni)
        return;
    TSelectProfileForm form(*main.ProfileIni, MyData().FProfile, &main);
    translateProfileDialog(form);
    if (form.exec() != QDialog::Accepted)
        return;
    // Without a log module the key stays empty. It is built after the dialog has closed, from the
    // base and log names current then.
    QString key;
    if (TLogDataModule* module = main.LogDataModule.get())
        key = ProfileForLogKey(module->LogBase.GetBaseName(), module->LogName());
    // The choice is applied before ChangeView, so the view is changed with the new profile already
    // set.
    ApplySelectedProfile(*main.MainIni, key, form.UseProfile, form.ProfileName);
    main.ChangeView(false, true);
}
}  // namespace

// The commands keep a plain pointer to the main window, which must therefore outlive them.
void InstallProfileCommands(TMainForm& mainForm)
{
    TMainForm* main = &mainForm;
    RegisterMainMenuCommand(QStringLiteral("ChangeOperatorMenu"),
                            [main](QAction*) { execSelfFreeing(new TChangeOperatorForm(main)); });
    RegisterMainMenuCommand(QStringLiteral("CreateEditProfileMenu"), [main](QAction*) { createProfileMenuClick(*main); });
    RegisterMainMenuCommand(QStringLiteral("SelectActiveProfileMenu"), [main](QAction*) { selectProfileClick(*main); });
    // MainIni is tested at the click, not at installation, since the form takes it by reference.
    RegisterMainMenuCommand(QStringLiteral("LoadProgramOnStartMenu"), [main](QAction*) {
        if (main->MainIni)
            execSelfFreeing(new TLoadProgramForm(*main->MainIni, main->ProgramFolder()));  // no owner
    });
    // The entry window's items run the main menu's commands of those names.
    QSOEntryHooks().MainMenuCommand = [](const QString& item) {
        // Triggering the main menu's own action makes both places run the same command. A missing
        // menu or an unknown item name does nothing, and Qt ignores trigger() on a disabled
        // action.
        if (TMainMenu* menu = MainMenu())
            if (QAction* action = menu->Item(item))
                action->trigger();
    };
}
