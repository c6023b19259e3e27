/*
 * Joins the CW window to the contest, QSO entry, main, cluster and frequency windows by filling
 * their hook tables with small lambdas. Window pointers are fetched when a hook runs, not when it
 * is installed, so the windows may open and close in whatever order the user likes. Control runs
 * both ways: the CW window asks the contest and entry windows for calls, numbers and modes, while
 * those windows send it text, keys, speeds and auto-CQ stops. InstallCWLink registers the window
 * class and then fills the tables. The auto-CQ hooks are chained onto what was installed before,
 * so each further call of InstallCWLink adds another layer there.
 */
#include "CWLink.h"
#include "Utils/station/ProgramServices.h"
#include "RadioFanOut.h"
#include "RadioLink.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "contest/ContestMacros.h"
#include "contest/ContestMainForm.h"
#include "controls/Language.h"
#include "controls/VirtualKeys.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/LineEditFrame.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/entry/QSOEntryRadioPanel.h"
#include "radio/window/FreqForm.h"
#include "spots/window/ClusterHooks.h"
#include "radio/drivers/TCI.h"
#include "radio/TrxData.h"
#include "radio/cw/CWForm.h"
#include "radio/cw/MacrosSetupForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTextEdit>

namespace {

TContestMainForm* contestWindow() { return TContestMainForm::Instance(); }

// With no language file path the dialog keeps the texts it was built with.
void translatedDialog(QWidget& w)
{
    const QString file = LanguageFilePath();
    if (!file.isEmpty())
        TranslateComponent(&w, file, true);
}

// The window in use owns the dialog, so a modal editor opens above the window it was called from;
// the main window stands in when the program has no active window.
QWidget* dialogOwner()
{
    if (QWidget* w = QApplication::activeWindow())
        return w;
    return MainFormWindow();
}

void fillCWFormHooks()
{
    // A missing window is an ordinary case for these hooks: questions answer false, an empty
    // string or 0, and actions do nothing.
    TCWFormHooks& h = CWFormHooks();
    h.ContestWindowExists = [] { return contestWindow() != nullptr; };
    h.ContestUseEnterSpace = [] { return contestWindow() && contestWindow()->ESModeMenu->isChecked(); };
    h.ContestRunsCQ = [] { return contestWindow() && contestWindow()->CQMode; };
    h.ContestVisible = [] { return contestWindow() && contestWindow()->isVisible(); };
    h.ContestCall = [] { return contestWindow() ? contestWindow()->CallContestEdit->text() : QString(); };
    h.ContestReceivedNumber = [] { return contestWindow() ? contestWindow()->RcvN1ContestEdit->text() : QString(); };
    h.FocusContestCall = [] {
        // A hidden contest window is left alone, so the focus cannot go to a field the user does
        // not see.
        if (TContestMainForm* w = contestWindow(); w && w->isVisible()) {
            w->activateWindow();
            w->CallContestEdit->setFocus();
        }
    };
    h.FocusContestNumber = [](bool caretAtEnd) {
        TContestMainForm* w = contestWindow();
        if (!w || !w->isVisible())
            return;
        w->activateWindow();
        w->RcvN1ContestEdit->setFocus();
        w->RcvN1ContestEdit->selectAll();
        if (caretAtEnd)  // the text selected from its start, the caret after it
            w->RcvN1ContestEdit->setSelection(0, int(w->RcvN1ContestEdit->text().size()));
    };
    h.ContestShowSpeed = [](int speed) {
        if (TContestMainForm* w = contestWindow()) {
            // Without the blocker setValue would emit valueChanged, and a speed that is merely
            // being shown would look like one the user entered.
            const QSignalBlocker quiet(w->ContestSpeedEdit);
            w->ContestSpeedEdit->setValue(speed);
        }
    };
    h.EntryMode = [] {
        const TQSOEntryForm* f = QSOEntryForm();
        if (!f)
            return 0;
        // 1 for the DXpedition menu item, 2 for the DX hunter item, 0 for neither or no entry
        // window; were both checked, 1 would win.
        return f->DXpedtionModeMenu->isChecked() ? 1 : f->DXHunterModeMenu->isChecked() ? 2 : 0;
    };
    h.EntryVisible = [] { return QSOEntryForm() && QSOEntryForm()->isVisible(); };
    h.FocusEntryCall = [] {
        if (TQSOEntryForm* f = QSOEntryForm())
            f->FocusCallEdit();
    };
    h.FocusEntryWindow = [] {
        // The program-wide focus service goes first; focusing the call field directly is the
        // fallback while that service is not installed.
        if (ProgramServices().SetFocusToQSOEntryForm)
            ProgramServices().SetFocusToQSOEntryForm();
        else if (TQSOEntryForm* f = QSOEntryForm())
            f->FocusCallEdit();
    };
    h.EntrySpeedLabel = RefreshQSOEntryCWSpeedLabel;
    h.EntryWheel = QSOEntryWheelTurn;
    // The new file is saved into the main settings and made the program's
    // CW macro file (what is open is saved first).
    h.SetMacrosFile = [](const QString& name) {
        // False means that nothing was changed: this test comes before the first write.
        if (!MainFormWindow() || !MainFormWindow()->MainIni)
            return false;
        // This has to happen before CWMacrosIni is replaced below, because unsaved macros live in
        // the old object.
        if (MainFormWindow()->CWMacrosIni)
            MainFormWindow()->CWMacrosIni->SaveIfChanged();
        MainFormWindow()->MainIni->WriteString(QStringLiteral("MacrosFiles"), QStringLiteral("CWMacros"), name);
        MainFormWindow()->MainIni->SaveIfChanged();
        // The settings hold the bare file name, and the folder is put before it here without
        // adding a slash, so DataFolder() has to end in one. The old file object is replaced, so
        // code that needs the macro file should ask for CWMacrosIni again instead of keeping a
        // pointer.
        MainFormWindow()->CWMacrosIni =
            std::make_unique<TZrIniFile>(MainFormWindow()->DataFolder() + QStringLiteral("INI/") + name);
        return true;
    };
    h.SetupCWPTT = [](int radio) {
        // Triggers the menu item as a click would. Radio 2 opens Radio2SetupMenu, and any other
        // number opens Radio1SetupMenu.
        if (MainMenu())
            if (QAction* a = MainMenu()->Item(QStringLiteral("Radio%1SetupMenu").arg(radio == 2 ? 2 : 1)))
                a->trigger();
    };
}

// The slots and hooks of other windows that reach the CW window.
void fillCWWindowReach()
{
    TCWWindowSlot& slot = HotKeyWindows().CW;
    slot.Window = []() -> QWidget* { return CWForm(); };
    slot.HotKeys = [](int id) { return CWForm() && CWForm()->HotKeys(id); };
    slot.KeyDown = [](QObject*, uint16_t& key, TShiftState shift) {
        TCWForm* f = CWForm();
        if (!f)
            return;
        // Virtual key 0x1B is Esc. Setting `key` to 0 tells the caller that the key was taken;
        // keys not handled here keep their value.
        if (key == 0x1B) {
            f->EscClick(false);
            key = 0;
        } else if (key >= 0x70 && key <= 0x7B) {
            // 0x70 to 0x7B are F1 to F12, and subtracting 0x6F numbers them from 1: F1 gives 0x70
            // - 0x6F = 1, F12 gives 12.
            f->FButtonClick(key - 0x6F, KeyModifierBits(shift));
            key = 0;
        }
    };
    slot.TxWindow = []() -> QWidget* { return CWForm() ? CWForm()->TxWindow : nullptr; };
    slot.AutoSend = [] { return CWForm() && CWForm()->AutoSend(); };
    slot.SetTxOn = [](bool on) {
        if (TCWForm* f = CWForm()) {
            // The new state is set before TxOnChangeProc runs, so that step already works with it.
            f->SetTxOn(on);
            f->TxOnChangeProc();
        }
    };

    TMainCommandHooks& main = MainCommandHooks();
    // Text is dropped silently when no CW window is open, unlike the contest macros' CWSendText
    // below, which shows a warning.
    main.SendCWText = [](const QString& text) {
        if (CWForm())
            CWForm()->SendText(text);
    };
    main.CWKeyDown = [](uint16_t& key, TShiftState shift) {
        if (CWForm())
            CWForm()->SendCWMode(key, shift);
    };

    ContestMacrosHooks().CWSendText = [](const QString& text) {
        if (CWForm())
            CWForm()->SendText(text);
        else
            MSG(QStringLiteral("For send open CW window!"), QStringLiteral("Warning!"), MB_OK | MB_ICONWARNING);
    };
    // -1 says that there is no CW window, which no real speed can be mistaken for.
    QSOEntryRadioHooks().CWWindowSpeed = [] { return CWForm() ? CWForm()->Speed() : -1; };
    QSOEntryHooks().CWModeStartOver = [] {
        // Key 0 stands for no key at all, so SendCWMode runs without a keystroke behind it.
        uint16_t key = 0;
        if (CWForm())
            CWForm()->SendCWMode(key, {});
    };
    TContestWindowHooks& contest = ContestWindowHooks();
    contest.CWSpeed = [] { return CWForm() ? CWForm()->Speed() : -1; };
    contest.SetCWSpeed = [](int speed) {
        if (TCWForm* f = CWForm()) {
            {
                // Signals are blocked for setValue alone; the inner block ends before
                // SpeedEditChange, which then applies the speed by one explicit call.
                const QSignalBlocker quiet(f->SpeedEdit);
                f->SpeedEdit->setValue(speed);
            }
            f->SpeedEditChange(true);
        }
    };
    contest.ResetCWSendMode = [] {
        uint16_t key = 0;
        if (CWForm())
            CWForm()->SendCWMode(key, {});
    };
    // A closed CW window counts as not running auto CQ, and switching it off is then a no-op.
    ChainAutoCQWindow(
        TAutoCQWindow::CW, [] { return CWForm() && CWForm()->AutoCQ(); },
        [] {
            if (CWForm())
                CWForm()->SetAutoCQ(false);
        });
    RadioWindowSlots().CWTxOnChange = [] {
        if (CWForm())
            CWForm()->TxOnChangeProc();
    };
    // A radio change adapts the bar to the new radio's CW port (the active
    // radio's fan-out, ActiveRadioChanging).
    RadioWindowSlots().CWActiveChanging = [](bool before) {
        // The call made ahead of the change is skipped, since the bar must be adapted to the new
        // radio, not the old one.
        if (!before && CWForm())
            CWForm()->CWView();
    };
}

void fillMacroEditors()
{
    ContestMacrosHooks().EditMacro = [](TZrIniFile& file, const QString& section, const QString& key, const QFont& font,
                                        const QString& buttonCaption, const QString& title) {
        // The form lives on the stack and exec() blocks, so `file` must stay valid until the
        // dialog closes. The result is true when the user accepted the dialog.
        TMacrosSetupForm form(dialogOwner(), file, section, key, buttonCaption, QString(), font);
        if (!title.isEmpty())
            form.setWindowTitle(title);
        translatedDialog(form);
        return form.exec() == QDialog::Accepted;
    };
    // The cluster window's telnet macro buttons (right click), stored in
    // the main settings beside the other telnet settings.
    ClusterHooks().EditMacro = [](QWidget* owner, const QString& section, const QString& ident, const QFont& font) {
        // Both the hook and the file it returns may be absent; no dialog opens then, as there
        // would be nowhere to store the macro.
        TZrIniFile* ini = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
        if (!ini)
            return;
        // `ident` serves twice, as the key in the section and as the caption of the button.
        TMacrosSetupForm form(owner ? owner : dialogOwner(), *ini, section, ident, ident, QString(), font);
        translatedDialog(form);
        form.exec();
    };
    // The frequency window's buttons: one text, no catalogue, two states.
    FreqFormHooks().MacroButtonEditor = [](const QString& buttonName, TZrIniFile& file) {
        // The section is empty here and the button's name is the key. The two panels are hidden
        // before exec(), so they never appear.
        TMacrosSetupForm form(dialogOwner(), file, QString(), buttonName, QString(), QString(), DefaultMacroFont());
        form.ModifierPanel->hide();
        form.RightPanel->hide();
        form.ShowOnOffBox(true);
        translatedDialog(form);
        form.exec();
    };
}
}  // namespace

uint16_t KeyModifierBits(TShiftState shift)
{
    // The bits are or-ed together: Ctrl with Shift gives 1 + 64 = 65. Other members of the shift
    // state add nothing, and no modifier gives 0.
    uint16_t bits = 0;
    if (shift & TShiftStateItem::ssCtrl)
        bits |= mkCtrl;
    if (shift & TShiftStateItem::ssAlt)
        bits |= mkAlt;
    if (shift & TShiftStateItem::ssShift)
        bits |= mkShift;
    return bits;
}

void ChainAutoCQWindow(TAutoCQWindow window, std::function<bool()> running, std::function<void()> switchOff)
{
    TActiveCallHooks& h = ActiveCallHooks();
    // The earlier handler is copied before the hook is overwritten and is held by value in the new
    // one; a reference to the hook would make the lambda call itself without end.
    auto before = h.AutoCQRunning;
    h.AutoCQRunning = [window, running, before](TAutoCQWindow w) {
        // A window that nobody in the chain answers for counts as not running. `running` and
        // `switchOff` are called untested, so they must not be empty.
        return w == window ? running() : before && before(w);
    };
    auto beforeOff = h.SwitchAutoCQOff;
    h.SwitchAutoCQOff = [window, switchOff, beforeOff](TAutoCQWindow w) {
        if (w == window)
            switchOff();
        else if (beforeOff)
            beforeOff(w);
    };
}

void InstallCWLink(TMainForm&)
{
    RegisterFormClass(QStringLiteral("TCWForm"), [](QWidget* owner) -> QWidget* {
        // A second request gets the open window back, so there is one CW window at a time.
        if (TCWForm* f = CWForm())
            return f;
        // The view settings are borrowed from the main window, and the form gets null when there
        // is none.
        auto* f = new TCWForm(owner, MainFormWindow() ? MainFormWindow()->ViewIni.get() : nullptr);
        translatedDialog(*f);
        return f;
    });
    fillCWFormHooks();
    fillCWWindowReach();
    fillMacroEditors();
}
