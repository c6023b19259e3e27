/*
 * Carries out the main window's commands: choosing, creating and clearing logs, opening and
 * closing radio links, applying the settings dialog and routing keys. One TMainCommands object
 * publishes itself through MainCommands() and reaches windows it does not own through
 * MainCommandHooks(), checking that a hook is set before calling it. A key enters FormKeyDown,
 * which passes it to the function-key router, to MainHotKey, to the CW hook or, as a typed
 * character, to a call edit. A restart is only flagged here; the form is then closed.
 */
#include "MainCommands.h"
#include "MainForm.h"
#include "MainFormHooks.h"
#include "MainMenu.h"
#include "TimersKavro.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/QSORecordOps.h"
#include "log/Statistic.h"
#include "controls/EditZr.h"
#include "controls/HotKeys.h"
#include "controls/VirtualKeys.h"
#include "controls/WaitForm.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "radio/RadioLogCat.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

namespace {
// Set by the constructor and cleared by the destructor, so MainCommands() gives null outside the
// object's lifetime.
TMainCommands* gMainCommands = nullptr;
// Kept outside the class so that it can still be read after the main window and its commands are
// gone.
bool gRestartRequested = false;

const QString kReloadText = QStringLiteral(
    "For changes to take effect need reload log!\r\nДля вступления изменений в силу необходимо перезагрузить лог!");

// The windows that take typed keys themselves.
bool isTypingWindow(const QWidget* window)
{
    // Compared with objectName exactly, case included. A window renamed without changing this list
    // would start losing its typed keys to the entry window.
    static const QStringList names = {"QSOManuallyEntryForm", "QSOEntryForm", "CWForm", "ContestMainForm",
                                      "ManagerForm", "DigitalForm", "SendSpotForm"};
    return window && names.contains(window->objectName());
}

// Tells whether typing into w would change its text. Null and read-only edits give false, so
// RedirectsTypingKeys treats them like a window with no field at all.
bool isEditableField(const QWidget* w)
{
    if (!w)
        return false;
    // The line edit inside a combo box or spin box is decided here by its own read-only state,
    // before the parent check at the end is reached.
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return !e->isReadOnly();
    if (const auto* e = qobject_cast<const QTextEdit*>(w))
        return !e->isReadOnly();
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return !e->isReadOnly();
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    if (const auto* e = qobject_cast<const TEditZr*>(w))
        return !e->ReadOnly();
    // An editor inside a combo box or spin box.
    return w->parentWidget() && (qobject_cast<const QComboBox*>(w->parentWidget()) ||
                                 qobject_cast<const QAbstractSpinBox*>(w->parentWidget()));
}

// Sends the key to the edit as a press and a release with its text.
void sendTypedKey(QWidget* target, uint16_t key, TShiftState shift)
{
    const QKeyCombination qt = VirtualKeyToQtKey(key);
    QString text;
    // Qt's codes for digits, capital letters and this punctuation equal their character codes, so
    // the text follows by offset. For Qt::Key_C the offset from Key_A is 2, giving "c", or "C"
    // with ssShift. A key outside these groups is sent with empty text.
    const int k = int(qt.key());
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        text = QChar(u'0' + (k - Qt::Key_0));
    else if (k >= Qt::Key_A && k <= Qt::Key_Z)
        text = QChar((shift & TShiftStateItem::ssShift ? u'A' : u'a') + (k - Qt::Key_A));
    else if (k == Qt::Key_Comma || k == Qt::Key_Minus || k == Qt::Key_Period || k == Qt::Key_Slash)
        text = QChar(char16_t(k));
    else if (k == Qt::Key_Plus || k == Qt::Key_Asterisk)
        text = QChar(char16_t(k));
    // Modifiers that the key mapping itself returned are kept beside those of the shift state.
    const Qt::KeyboardModifiers mods = ShiftStateToQtModifiers(shift) | qt.keyboardModifiers();
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    // sendEvent delivers before it returns, which is why the events may live on the stack and why
    // FormKeyDown's FRedirecting flag covers the whole delivery. A posted event would have to be
    // on the heap.
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}
}  // namespace

TMainCommandHooks& MainCommandHooks()
{
    static TMainCommandHooks hooks;
    return hooks;
}

TMainCommands* MainCommands() { return gMainCommands; }
bool RestartRequested() { return gRestartRequested; }
void SetRestartRequested(bool on) { gRestartRequested = on; }

// Decodes the radio hot keys, which come in steps of 5: multiples of 10 belong to radio 1, the
// others to radio 2. So 500 is radio 1 with code 0, 505 is radio 2 with code 0, and 555 is radio 2
// with code 5. For an id such as 512 it returns false and leaves radio and code untouched.
bool CATCommandOfHotKey(int id, int& radio, int& code)
{
    if (id < 500 || id > 555 || id % 5 != 0)
        return false;
    radio = id % 10 == 0 ? 1 : 2;
    code = (id - 500) / 10;
    return true;
}

// Takes virtual key codes, not characters. The number pad's * and + (106 and 107) lie outside both
// ranges, so FormKeyDown handles them in its hot-key branch.
bool IsTypingKey(uint16_t key) { return (key >= 48 && key <= 105) || (key >= 188 && key <= 191); }

int AskOnlySelectedQSO()
{
    return MSG(QStringLiteral("Only selected QSO?"), QStringLiteral("Recalc QSO data"), MB_YESNOCANCEL | MB_ICONQUESTION);
}

bool RedirectsTypingKeys(QWidget* senderWindow)
{
    if (!senderWindow || isTypingWindow(senderWindow))
        return false;
    // A window remembers its focus child even while inactive. The application's focus widget is
    // the fallback, accepted only if it lies in this same window.
    QWidget* focused = senderWindow->focusWidget();
    if (!focused && QApplication::focusWidget() && QApplication::focusWidget()->window() == senderWindow)
        focused = QApplication::focusWidget();
    // With nothing focused this is true, so the key is redirected.
    return !isEditableField(focused);
}

TMainCommands::TMainCommands(TMainForm& form) : FForm(form)
{
    gMainCommands = this;
    // The lambda captures this, so the destructor has to take the hook away again.
    RadioHooks().SetRadioMenu = [this] { SetRadioMenu(); };
}

TMainCommands::~TMainCommands()
{
    // An object that is no longer the registered one must not clear the pointer of its successor.
    if (gMainCommands == this)
        gMainCommands = nullptr;
    RadioHooks().SetRadioMenu = nullptr;
}

// --- Log and database -------------------------------------------------------------

QStringList TMainCommands::LogsPopupNames() const
{
    // Without a module or an open database the list is empty, not an error.
    TLogDataModule* module = FForm.LogDataModule.get();
    if (!module || !module->LogBase.FActive)
        return {};
    return module->GetLogTableNames();  // without Bands, Modes and "_DXCCStat" tables
}

void TMainCommands::LogsPopupMenuOnClick(const QString& logName)
{
    if (!FForm.LogDataModule)
        return;
    FForm.LogDataModule->SetLogName(logName);
}

void TMainCommands::NewDataBaseMenuClick()
{
    TLogDataModule* module = FForm.LogDataModule.get();
    if (!module)
        return;
    // Repeats until a database opens, the user picks no name, or the error box is answered with
    // anything but OK. The last case closes the main form, since there is no log to work with; an
    // empty name only ends the command.
    for (;;) {
        QString name;
        FForm.SelectOrCreateDataBase(name);
        if (name.isEmpty())
            return;
        module->LogBase.OpenDataBase(name);
        if (module->LogBase.FActive) {
            if (MainFormHooks().NewLogMenuClick)
                MainFormHooks().NewLogMenuClick(true);
            return;
        }
        if (MSG(QStringLiteral("Error open log database ") + name + QStringLiteral("\r\n") +
                    QStringLiteral("Select OK for try again or Cancel for exit from log"),
                QStringLiteral("Error!"), MB_OKCANCEL | MB_ICONERROR) != IDOK) {
            FForm.close();
            return;
        }
    }
}

void TMainCommands::ClearLogMenuClick()
{
    TLogDataModule* module = FForm.LogDataModule.get();
    if (!module || module->LogName().isEmpty())
        return;
    // Two separate confirmations guard the deletion, and any answer but Yes to either one leaves
    // the log alone.
    if (MSG(QStringLiteral("Are you sure?"), QStringLiteral("Warning!"), MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    if (MSG(QStringLiteral("All record will be delete!\r\nAre you sure?"), QStringLiteral("Warning!"),
            MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    // The data set is closed before its records are deleted and reopened afterwards. An exception
    // in any of these steps returns early, so the statistics are not cleared for a log that may
    // still hold its records.
    try {
        if (module->LogDataSet)
            module->LogDataSet->Close();
        // The square brackets let the table name contain spaces or other special characters.
        module->LogConnection().Execute(QStringLiteral("DELETE * FROM [") + module->LogName() + u']');
        module->LogDataSetOpenAndSort(false);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    module->RefreshGridForm(true);
    if (CountryStatistic())
        CountryStatistic()->Clear();
    if (DupeQSOStatistic())
        DupeQSOStatistic()->Clear();
    // Runs after the statistics are cleared, so whatever the recolouring reads from them is
    // already empty.
    if (MainCommandHooks().RecolourAllSpots)
        MainCommandHooks().RecolourAllSpots();
    if (MainCommandHooks().StateCountyRecalculate)
        MainCommandHooks().StateCountyRecalculate();
}

// --- Radios -----------------------------------------------------------------------

void TMainCommands::InitCAT(int radio, int code)
{
    // Without the radio data object there is nothing to open, and the command quietly does
    // nothing.
    if (!Trx())
        return;
    TTrxData& data = Trx()->TrxData(radio);
    data.OpenRadio(uint8_t(code));
    data.OpenCwPtt();
    // Comes last so that the digital engine restarts with the radio and its CW/PTT port already
    // opened.
    if (MainCommandHooks().RestartDigitalEngine)
        MainCommandHooks().RestartDigitalEngine();
}

void TMainCommands::DeinitCAT(int radio)
{
    if (!Trx())
        return;
    // The frequency lock is released before the link goes down. The ports then close in the
    // reverse of InitCAT's order, CW/PTT first and the radio second.
    LockedFreq().SetLocked(false);
    TTrxData& data = Trx()->TrxData(radio);
    data.CloseCwPtt();
    data.CloseRadio();
}

void TMainCommands::ReInitCAT(int radio, int code)
{
    DeinitCAT(radio);
    InitCAT(radio, code);
}

void TMainCommands::ReopenCATWithProgress(int radio, int code)
{
    ShowWaitForm(QStringLiteral("Opening CAT: ") + CATTypeToName(code), false);
    ReInitCAT(radio, code);
    CloseWaitForm();
}

void TMainCommands::OpenCloseCWPTT(int radio)
{
    // The radio number becomes part of the item's name: radio 2 looks up
    // "Radio2OpenCloseCWPTTMenu".
    QAction* item = MainMenu() ? MainMenu()->Item(QStringLiteral("Radio%1OpenCloseCWPTTMenu").arg(radio)) : nullptr;
    if (!item || !Trx())
        return;
    // The item toggled itself before this runs: ticked now means it was not.
    const bool wasTicked = !item->isChecked();
    item->setChecked(!wasTicked);
    // A click on a ticked item arrives here with the tick already gone, so wasTicked is true and
    // the port opens. A click on an unticked item arrives ticked, and the port closes.
    if (wasTicked)
        Trx()->TrxData(radio).OpenCwPtt();
    else
        Trx()->TrxData(radio).CloseCwPtt();
}

// Brings the menu captions and ticks in line with each radio's current CATType, then copies them
// to the QSO entry window. It changes no link, so it must be called again after a link changes, as
// MainHotKey does.
void TMainCommands::SetRadioMenu()
{
    TMainMenu* menu = MainMenu();
    if (!menu || !Trx())
        return;
    const TMainCommandHooks& hooks = MainCommandHooks();
    // Prefers the name stored in the radio's setup file under the type name plus "Name". Without a
    // file or an entry it falls back to the type name followed by the radio number.
    auto captionOf = [](TTrxData& data, int code) {
        const QString name = CATTypeToName(code);
        const QString fallback = name + QString::number(data.NumberRadio());
        const TZrIniFile* ini = data.CATSetupFile();
        return ini ? ini->ReadString(data.CATSection(), name + QStringLiteral("Name"), fallback) : fallback;
    };
    for (int radio = 1; radio <= 2; ++radio) {
        TTrxData& data = Trx()->TrxData(radio);
        for (int code : {1, 2, 3, 4, 5, 0}) {
            const QString item = CATTypeToName(code) + QStringLiteral("Radio%1Menu").arg(radio);
            QAction* a = menu->Item(item);
            if (!a)
                continue;
            // The item for code 0 keeps the caption it already has.
            if (code != 0)
                a->setText(captionOf(data, code));
            a->setChecked(data.CATType == code);
            // Reads the caption and tick back from the action, so it has to follow the two setters
            // above.
            if (hooks.SetQSOEntryRadioItem && QSOEntryForm())
                hooks.SetQSOEntryRadioItem(item, a->text(), a->isChecked());
        }
    }
    if (hooks.SetQSOEntryRadioLabel && QSOEntryForm()) {
        TTrxData& active = Trx()->Active();
        // A CATType above 5 has no item in the loop above and is labelled as code 0; for example,
        // 7 becomes 0 while 5 stays 5.
        hooks.SetQSOEntryRadioLabel(captionOf(active, active.CATType <= 5 ? active.CATType : 0) + u':', Trx()->ActiveNumber());
    }
}

// --- Settings dialog -------------------------------------------------------------

void TMainCommands::SetupMenuClick(QObject* sender)
{
    const TMainCommandHooks& hooks = MainCommandHooks();
    if (!hooks.CreateSetupDialog)
        return;
    auto step = [&](const QString& name) {
        if (hooks.SetupStep)
            hooks.SetupStep(name);
    };
    std::unique_ptr<TSetupDialog> dialog = hooks.CreateSetupDialog();
    if (!dialog)
        return;
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)
        dialog->MoveToScreenTopLeft();
    bool firstRunMessage = false;
    // The first run outranks the sender: the station page opens whichever item was clicked.
    // FFirstRunDone limits this to one time for the life of this object.
    if (FForm.FirstRun() && !FFirstRunDone) {
        dialog->SetStartPage(TSetupDialog::spStation);
        firstRunMessage = true;
    } else if (sender && sender->objectName() == QLatin1String("RotorSetupMenu")) {
        dialog->SetStartPage(TSetupDialog::spRotor);
    } else if (sender && hooks.IsClusterSetupItem && hooks.IsClusterSetupItem(sender)) {
        dialog->SetStartPage(TSetupDialog::spCluster);
    } else {
        dialog->SetStartPage(TSetupDialog::spLastUsed);
    }
    if (firstRunMessage) {
        FForm.WriteToDebugFile(QStringLiteral("First run: general setup"));
        MSG(QStringLiteral("Please enter you callsign"), QStringLiteral("First run!"), MB_OK | MB_ICONWARNING);
        FFirstRunDone = true;
        // Closed meanwhile (a signal rejected the box): no dialog opens.
        if (ProgramState() == psClosing)
            return;
    }
    // Copied before the dialog opens, because the settings are read again from MainIni further
    // down and the two states are then compared.
    const TQSLStatusSettings before = QSLStatusSettings();
    if (dialog->Exec()) {
        ShowWaitForm(QStringLiteral("Apply Setup..."), false);
        try {
            // Files go to disk before the steps below run, so a step that reads a file again finds
            // the new values.
            for (TZrIniFile* f : {FForm.MainIni.get(), FForm.ViewIni.get(), FForm.CWMacrosIni.get(), FForm.DigitalMacrosIni.get(),
                                  FForm.VoiceMacrosIni.get(), FForm.ProfileIni.get(), FForm.LastFreqIni.get()})
                if (f)
                    f->SaveIfChanged();
            step(QStringLiteral("ReloadBandModeTables"));
            if (StationHooks().SpotServerCommand)
                StationHooks().SpotServerCommand(QStringLiteral("RELOAD_GENERAL_SETUP_FILE"));
            // With scReloadView set, the engine restart is skipped here; the view is reloaded
            // through ChangeView once the dialog is gone, unless a stronger request takes its
            // place.
            if (!(dialog->ChangeFlags() & scReloadView))
                step(QStringLiteral("DigitalEngineRestart"));
            step(QStringLiteral("StationDataWithoutProfile"));
            step(QStringLiteral("GridDecimalSeparator"));
            if (FForm.MainIni)
                ReadTimeSetup(*FForm.MainIni);
            if (StationHooks().SpotServerCommand)
                StationHooks().SpotServerCommand(QStringLiteral("SET_TIMEZONEINFO"));
            if (FForm.MainIni)
                ReadQSLStatusSettings(*FForm.MainIni);
            const TQSLStatusSettings after = QSLStatusSettings();
            // Recalculating statistics and recolouring spots is done only when one of the received
            // or sent status settings really differs.
            if (!std::equal(std::begin(before.Received), std::end(before.Received), std::begin(after.Received)) ||
                !std::equal(std::begin(before.Sent), std::end(before.Sent), std::begin(after.Sent))) {
                step(QStringLiteral("RecalcStatistics"));
                step(QStringLiteral("RecolourSpots"));
            }
            step(QStringLiteral("RefreshSpotLists"));
            // The old registrations are dropped first, so that combinations changed in the dialog
            // do not stay bound to their former commands.
            FForm.UnregisterGlobalHotKeys();
            FForm.RegisterGlobalHotKeys();
            step(QStringLiteral("QSOEntryHotKeys"));
            step(QStringLiteral("CDCallbooks"));
            ReadBroadcastDataSetup();
            step(QStringLiteral("DigitalOffset"));
            // Stopped and started again so that the log's CAT and PTT links come up with the new
            // settings.
            StopLogCatAndPtt();
            StartLogCatAndPtt();
            step(QStringLiteral("FreqFormat"));
            step(QStringLiteral("WorkedConfirmedRebuild"));
            step(QStringLiteral("GridSelectedCount"));
            step(QStringLiteral("ClusterSort"));
            if (FForm.Timers && FForm.MainIni && FForm.ViewIni)
                FForm.Timers->StartTimers(*FForm.MainIni, *FForm.ViewIni);
        } catch (const std::exception& e) {
            // The wait window is hidden before the error box appears. Steps after the failing one
            // are not run, but the change flags are still handled below.
            CloseWaitForm();
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        }
    }
    // The flags must be read before reset() destroys the dialog, and they count after Cancel too.
    // The dialog is gone before a restart or view change begins.
    const unsigned flags = dialog->ChangeFlags();
    dialog.reset();
    CloseWaitForm();
    // Only one request is served, in the order execution level, program, view. Flags of 6
    // (scReloadProgram and scReloadView) therefore offer the restart and do not call ChangeView,
    // even if the answer is No.
    if (flags & scExecutionLevel) {
        MSG(QStringLiteral("For changes to take effect need MANUALLY reload log!\r\nДля вступления изменений в силу "
                           "необходимо ВРУЧНУЮ перезагрузить лог!"),
            QStringLiteral("Warning!"), MB_OK | MB_ICONWARNING);
    } else if (flags & scReloadProgram) {
        if (MSG(kReloadText, QStringLiteral("Warning!"), MB_YESNO | MB_ICONWARNING) == IDYES)
            RequestRestart();
    } else if (flags & scReloadView) {
        FForm.ChangeView(true, true);
    }
    // After the first start's setup the windows an operator logs with open.
    if (firstRunMessage && ProgramState() == psWorking)
        FForm.OpenFirstView();
}

// The flag is set before close(), so it is already in place when the shutdown that follows looks
// at it.
void TMainCommands::RequestRestart()
{
    // The new instance starts once this one has released its lock (main()).
    SetRestartRequested(true);
    FForm.close();
}

// --- Keys -------------------------------------------------------------------------

bool TMainCommands::FormKeyDown(QObject* sender, uint16_t& key, TShiftState shift)
{
    const TMainCommandHooks& hooks = MainCommandHooks();
    // Zero marks a key that an earlier handler has already used up.
    if (key == 0)
        return false;
    // Esc (27) and F1 to F12 (112 to 123) leave here in any case and do not reach the hot-key
    // list. The hook reports success by setting key to 0.
    if (key == 27 || (key >= 112 && key <= 123)) {
        if (hooks.SendFunctionalKeyToForm)
            hooks.SendFunctionalKeyToForm(sender, key, shift);
        return key == 0;
    }
    const int id = HotKeysList().GetId(key, shift);
    const bool modifier = bool(shift & (TShiftStateItem::ssCtrl | TShiftStateItem::ssAlt | TShiftStateItem::ssShift));
    // Modified keys come here even without a hot key. Shift+A with id -1 gets false from
    // MainHotKey and, outside CW mode, is left to the sender's window. Only plain typing keys
    // without a hot key go on to the redirection below.
    if (id != -1 || modifier || !IsTypingKey(key)) {
        if (MainHotKey(sender, id)) {
            key = 0;
            return true;
        }
        if (Trx() && Trx()->Active().TrxDXCCMode() == QLatin1String("CW") && hooks.CWKeyDown) {
            hooks.CWKeyDown(key, shift);
            return key == 0;  // the Enter/Space step acted
        }
        return false;
    }
    // The sender may be a control inside a window, so its top-level window is taken. A sender that
    // is no widget gives null, and RedirectsTypingKeys then answers false.
    auto* senderWindow = qobject_cast<QWidget*>(sender);
    if (senderWindow)
        senderWindow = senderWindow->window();
    // Delivering the redirected key can lead back into this method; FRedirecting then lets the
    // nested call return without redirecting it again.
    if (!RedirectsTypingKeys(senderWindow) || FRedirecting)
        return false;
    TQSOEntryForm* entry = QSOEntryForm();
    if (entry && entry->isVisible()) {
        // The contest window's call edit has priority; the entry window's own is used only when
        // there is none.
        QWidget* target = hooks.ContestCallEdit ? hooks.ContestCallEdit() : nullptr;
        if (!target)
            target = entry->CallEdit;
        if (target) {
            // The windows' own key forwarding stays out while the key goes in.
            FRedirecting = true;
            sendTypedKey(target, key, shift & TShiftStateItem::ssShift);
            FRedirecting = false;
        }
        entry->activateWindow();
        entry->raise();
        if (entry->CallEdit)
            entry->CallEdit->setFocus();
    }
    // The key counts as handled even when the entry window is hidden and nothing was typed.
    key = 0;
    return true;
}

// Runs the bracketed macros at the start of the text from left to right, then sends what remains
// by the active radio's mode. "[RX]73" switches transmission off and leaves "73". Brackets after
// the first ordinary character are not interpreted here.
void TMainCommands::DoKeyCommand(const QString& text)
{
    const TMainCommandHooks& hooks = MainCommandHooks();
    QString rest = text;
    while (rest.startsWith(u'[')) {
        // Brackets nest: "[CATCMD:[MYCALL]]" is one macro.
        int end = -1;
        // Finds the bracket that closes the first one. In "[CATCMD:[MYCALL]]" the inner bracket
        // raises depth to 1, the one at index 15 lowers it to 0, and the one at 16 becomes end, so
        // the macro is the 15 characters between.
        for (int i = 1, depth = 0; i < rest.size() && end < 0; ++i) {
            if (rest[i] == u'[')
                ++depth;
            else if (rest[i] == u']' && depth-- == 0)
                end = i;
        }
        // An opening bracket that is not closed ends the macro scan, and the rest is treated as
        // text.
        if (end < 0)
            break;
        const QString macro = rest.mid(1, end - 1);
        // Ends the scan, so macros standing after TX are not run here either but go out with the
        // text.
        if (macro.compare(QStringLiteral("TX"), Qt::CaseInsensitive) == 0)
            break;  // stays in the text
        if (macro.compare(QStringLiteral("RX"), Qt::CaseInsensitive) == 0) {
            if (Trx())
                Trx()->Active().SetTxOn(false);
        } else if (hooks.RunCATMacro) {
            hooks.RunCATMacro(macro);
        }
        rest = rest.mid(end + 1);
    }
    if (rest.isEmpty() || !Trx())
        return;
    // Text for a mode class other than CW and DIGITAL is dropped, though its leading macros have
    // already run.
    const QString modeClass = Trx()->Active().TrxDXCCMode();
    if (modeClass == QLatin1String("CW")) {
        if (hooks.SendCWText)
            hooks.SendCWText(rest);
    } else if (modeClass == QLatin1String("DIGITAL")) {
        if (hooks.AppendDigitalText)
            hooks.AppendDigitalText(rest);
    }
}

// Tries the window openers first, then the radio ids, then the hook, so ids taken by the first two
// do not reach MainHotKeyCommand. True means the key is consumed.
bool TMainCommands::MainHotKey(QObject* sender, int idHotKey)
{
    if (idHotKey == -1)
        return false;
    // The position is the id minus 1, so the order is part of the hot-key numbering: id 3 runs
    // "QSOManuallyEntryMenu".
    static const char* openers[] = {"QSOEntryMenu", "GridMenu", "QSOManuallyEntryMenu", "PrevQSOMenu", "ClusterMenu",
                                    "BandmapMenu", "HorizontalBandmapMenu", "CWMenu", "TelnetMenu", "DigitalMenu"};
    if (idHotKey >= 1 && idHotKey <= 10) {
        // A hot key is no menu choice: the manual editor appends no record.
        if (MainMenu())
            MainMenu()->RunWindowCommand(QString::fromLatin1(openers[idHotKey - 1]), false);
        return true;
    }
    int radio = 0, code = 0;
    if (CATCommandOfHotKey(idHotKey, radio, code)) {
        // Selecting the type a radio already uses still closes and reopens its link.
        ReopenCATWithProgress(radio, code);
        SetRadioMenu();
        return true;
    }
    // Starts as true, so a hook that runs the command without setting result consumes the key.
    bool result = true;
    if (MainCommandHooks().MainHotKeyCommand && MainCommandHooks().MainHotKeyCommand(sender, idHotKey, result))
        return result;
    // The grid, digital and mode-window commands find no window to serve them.
    const bool windowCommand = (idHotKey >= 100 && idHotKey <= 299) || (idHotKey >= 1000 && idHotKey <= 1500);
    // An id nobody ran is still consumed unless it lies in a window range: 600 gives true, while
    // 150 gives false and FormKeyDown may go on to offer the key to CW.
    return !windowCommand;
}
