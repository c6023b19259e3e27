/*
 * Carries out the main window's hot keys: it holds the table of commands with their default keys,
 * runs a command by its id, and routes Esc and F1 to F12 to the telnet, contest, CW, voice or
 * digital side. InstallHotKeyCommands must run first; it puts these functions behind the hooks
 * through which the main form calls them. Windows and devices are reached through the shared
 * HotKeyWindows() record, whose optional hooks are tested before use, so a command whose window is
 * absent usually ends quietly. InitMainHotKeys fills the key list from the table and then from the
 * user's file.
 */
#include "HotKeyCommands.h"
#include "HotKeysSetupForm.h"
#include "MainCommands.h"
#include "MainForm.h"
#include "MainFormHooks.h"
#include "MainMenu.h"
#include "TimersKavro.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "log/dataset/ZrDataSet.h"
#include "callbooks/QRZcom.h"
#include "controls/HotKeys.h"
#include "digital/ExtProgData.h"
#include "digital/links/WSJTExtProg.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/entrytools/ViewListForm.h"
#include "qso/grid/GridForm.h"
#include "qso/prevqso/PrevQSOForm.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <cmath>

namespace {
constexpr TShiftStateItem kCtrl = TShiftStateItem::ssCtrl;
constexpr TShiftStateItem kAlt = TShiftStateItem::ssAlt;
const TShiftState kNone;
const TShiftState kCtrlAlt = TShiftState(kCtrl) | kAlt;
// Key codes of keys without a character; letters and digits in the table use their character as
// the code.
constexpr uint16_t vkSpace = 32, vkPrior = 33, vkNext = 34, vkInsert = 45;

// Set by InstallHotKeyCommands and not owned here; the hooks test it for null before they use it.
TMainForm* gHotKeyForm = nullptr;

// Opens a window as if by its menu item. Without a main menu it gives false and nothing opens; the
// commands below don't look at the result.
bool runOpener(const char* item)
{
    return MainMenu() && MainMenu()->RunWindowCommand(QString::fromLatin1(item), false);
}

// Climbs the chain of QObject parents, so a control nested at any depth counts, and so does the
// window itself. A null sender or window gives false.
bool isFromWindow(QObject* sender, const QWidget* window)
{
    if (!sender || !window)
        return false;
    for (QObject* o = sender; o; o = o->parent())
        if (o == window)
            return true;
    return false;
}

// The same ids serve two windows. The grid takes the command only when the key came from inside
// it; otherwise PrevQSOHotKeys decides, and its answer becomes the command's result.
bool gridOrPrevQSOCommand(QObject* sender, int id)
{
    if (TGridForm* grid = GridForm(); grid && isFromWindow(sender, grid)) {
        grid->HotKeys(id);
        return true;
    }
    return PrevQSOHotKeys(sender, id);
}

// The mode-window commands by the active radio's award mode class.
bool modeWindowCommand(int id)
{
    const THotKeyWindows& w = HotKeyWindows();
    const QString modeClass = Trx() ? Trx()->Active().TrxDXCCMode() : QString();
    if (modeClass == QLatin1String("CW")) {
        // A closed CW window gives false, while the phone and digital branches below give true
        // even when their window is closed. With no radio the mode class is empty and the function
        // ends in false.
        if (!w.CW.Open())
            return false;
        if (w.CW.HotKeys)
            w.CW.HotKeys(id);
        return true;
    }
    if (modeClass == QLatin1String("PHONE")) {
        if (w.Voice.Open() && w.Voice.HotKeys)
            w.Voice.HotKeys(id);
        return true;
    }
    if (modeClass == QLatin1String("RTTY") || modeClass == QLatin1String("DIGITAL")) {
        if (w.Digital.Open() && w.Digital.HotKeys)
            w.Digital.HotKeys(id);
        return true;
    }
    return false;
}

// Shows a hidden window before activating it, since a hidden one can't take the keyboard, and sets
// the control's focus last, once its window is up.
void focusWindow(QWidget* window, QWidget* control)
{
    if (window->isHidden())
        window->show();
    window->activateWindow();
    window->raise();
    if (control)
        control->setFocus();
}

// Works as a toggle. From elsewhere it goes to the CW window's transmit field; when that field
// already has the focus it goes back to the contest window, or, if none is open, to the call field
// of the QSO entry window.
void activateCWWindow()
{
    const TCWWindowSlot& cw = HotKeyWindows().CW;
    QWidget* window = cw.Open();
    if (!window)
        return;
    QWidget* tx = cw.TxWindow ? cw.TxWindow() : nullptr;
    if (tx && tx->hasFocus()) {
        if (QWidget* contest = HotKeyWindows().Contest.Open())
            focusWindow(contest, nullptr);
        else if (TQSOEntryForm* entry = QSOEntryForm())
            focusWindow(entry, entry->CallEdit);
        return;
    }
    focusWindow(window, tx);
    // A missing AutoSend hook counts as automatic sending being off, so SetTxOn is then called
    // whenever it is present.
    if (!(cw.AutoSend && cw.AutoSend()) && cw.SetTxOn)
        cw.SetTxOn(true);
}

// Does nothing unless a call is entered and a connected rotor can be turned. The bearing runs from
// the home position to the coordinates of the call's country, not of the station itself.
void rotorCommand(int id)
{
    const THotKeyWindows& w = HotKeyWindows();
    const TActiveCall* call = ActiveCall();
    if (!call || call->GetQSOEntryCall().isEmpty() || !w.RotorConnected || !w.RotorConnected() || !w.RotorRotate)
        return;
    const TCountryData country = call->CountryData();
    const TCoordinate& home = MyData().HomeCoordinate;
    double bearing = GetAzimuth(home.Lat, home.Lon, country.Lat, country.Lon);
    if (id == 41)
        bearing = LongPathAzimuth(bearing);
    // The bearing is rounded, not cut: 47.6 degrees goes out as 48.
    w.RotorRotate(QStringLiteral("XXX"), int(std::lround(bearing)));
}

void goToSpot(bool up)
{
    const THotKeyWindows& w = HotKeyWindows();
    if (!QSOEntryForm() || !w.SpotServerExists || !w.SpotServerExists() || !w.NextSpot || !Trx())
        return;
    const bool onlyColoured = w.ClusterOnlyColouredSpots && w.ClusterOnlyColouredSpots();
    QString spotCall, comment, mode;
    uint64_t freq = 0;
    // The search starts from the receive frequency of the active radio, and NextSpot fills the
    // four variables. A spot without a call counts as none found, so nothing is inserted.
    if (!w.NextSpot(Trx()->Active().TrxFreqRx(), up, onlyColoured, spotCall, comment, freq, mode) || spotCall.isEmpty())
        return;
    if (w.InsertSpot)
        w.InsertSpot(spotCall, comment, freq, mode, true);
}

void findQSOInGrid(TMainForm& form)
{
    if (!GridForm())
        runOpener("GridMenu");
    // Asked again because the opener above may just have created the grid; it can still be null if
    // the window did not open.
    TGridForm* grid = GridForm();
    if (!grid)
        return;
    if (grid->isMinimized())
        grid->showNormal();
    // A record still being edited or inserted is posted before the search panel appears, so the
    // search doesn't begin over a half-entered QSO. If Post throws, the panel stays closed and the
    // hook's handler shows the message.
    if (TLogDataModule* module = form.LogDataModule.get(); module && module->LogDataSet) {
        const TDataSetState state = module->LogDataSet->State();
        if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert)
            module->LogDataSet->Post();
    }
    if (HotKeyWindows().GridShowSearchPanel)
        HotKeyWindows().GridShowSearchPanel();
}

void toggleKeyboardTuning(TMainForm& form)
{
    if (!form.Timers)
        return;
    // The timer itself is the on/off state: running means keyboard tuning is on, and no separate
    // flag has to be kept in step.
    QTimer& timer = form.Timers->TrxControlTimer;
    if (timer.isActive())
        timer.stop();
    else
        timer.start();
    // The frequency window draws its "K" mark from the timer.
    if (MainMenu())
        if (QWidget* freq = MainMenu()->FormReference(QStringLiteral("Freq")))
            freq->update();
}

void recalcStatistics()
{
    // Any answer but Yes, closing the box included, leaves the statistics alone. The Before and
    // After calls enclose both rebuilds, so a further statistic belongs between them.
    if (MSG(QStringLiteral("Recalculate all statistics?"), QStringLiteral("Statistic"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    BeforeRecalculateStatistic();
    OnRecalculateStatistic(CountryStatistic());
    OnRecalculateStatistic(DupeQSOStatistic());
    AfterRecalculateStatistic();
}

// Unlike runOpener this fires the menu item's own action, so a command that the menu has disabled
// stays disabled for its hot key too.
void triggerMenuItem(const char* item)
{
    if (!MainMenu())
        return;
    if (QAction* a = MainMenu()->Item(QString::fromLatin1(item)); a && a->isEnabled())
        a->trigger();
}
}  // namespace

const std::vector<TMainHotKeyDef>& MainHotKeyTable()
{
    // Built once, on first use. The id picks the branch in RunMainHotKeyCommand, so rows may be
    // moved but an id must not change alone. A key of 0 means the command has no default key.
    static const std::vector<TMainHotKeyDef> table = {
        {1, '1', kCtrl, "Active QSOEntry window"},
        {2, '2', kCtrl, "Active Grid window"},
        {3, '3', kCtrl, "Active QSO manually entry window"},
        {4, '4', kCtrl, "Active Previous QSO window"},
        {5, '5', kCtrl, "Active Cluster window"},
        {6, '6', kCtrl, "Active BandMap window"},
        {7, '7', kCtrl, "Active Horizontal BandMap window"},
        {8, '8', kCtrl, "Active CW window"},
        {9, '9', kCtrl, "Active Telnet window"},
        {10, '0', kCtrl, "Active Digital window"},
        {11, 'Q', kCtrl, "Recalc data for calls"},
        {12, 'F', kCtrl, "Find QSO (Grid window)"},
        {13, 'U', kCtrl, "Left/Right Alt - Up/Down freq"},
        {16, 'T', kAlt, "Round time to sec"},
        {17, 'T', kCtrl, "Recalc statistic"},
        {18, 'C', kCtrl, "Change data for call"},
        {21, 'I', kCtrl, "Search in inet"},
        {22, 'M', kCtrl, "Active Manager window"},
        {23, 'M', kAlt, "Find manager for call (Grid window)"},
        {24, 'H', kCtrl, "Help"},
        {25, 'N', kAlt, "Correct Freq from ADIF Band"},
        {26, 'N', kCtrl, "Correct ADIF Band from Freq"},
        {27, 0, kNone, "Correct RDA"},
        {40, 'S', kCtrlAlt, "Rotor: Short path"},
        {41, 'L', kCtrlAlt, "Rotor: Long path"},
        {50, 0, kNone, "Show QRZ.com window"},
        {51, 0, kNone, "Show QRZ.ru window"},
        {52, 0, kNone, "Show 425dxn window"},
        {53, 0, kNone, "Show DXSummit window"},
        {54, 0, kNone, "Show Velmor window"},
        {55, 0, kNone, "Show HamQTH window"},
        {56, 0, kNone, "Show Clublog.org window"},
        {57, 0, kNone, "Show eQSL.cc window"},
        {60, 0, kNone, "Show QRZ.COM site for Call"},
        {70, 0, kNone, "Find calls on QRZ.com"},
        {71, 0, kNone, "Find calls on QRZ.ru"},
        {72, 0, kNone, "Find calls on QTH"},
        {73, 0, kNone, "Find calls on eQSL"},
        {80, 0, kNone, "Send Local spot"},
        {81, 'D', kAlt, "Send spot via Telnet"},
        {82, 'D', kCtrl, "Send spot via Telnet2"},
        {83, 0, kNone, "Send spot via Telnet3"},
        {90, vkPrior, kAlt, "Go to Up Spot"},
        {91, vkNext, kAlt, "Go to Down Spot"},
        {500, '0', kCtrlAlt, "No Radio1"},
        {505, '1', kCtrlAlt, "No Radio2"},
        {510, '2', kCtrlAlt, "Active Radio1 (CatZr)"},
        {515, '3', kCtrlAlt, "Active Radio2 (CatZr)"},
        {520, '4', kCtrlAlt, "Active Radio1 (OmniRig)"},
        {525, '5', kCtrlAlt, "Active Radio2 (OmniRig)"},
        {530, '6', kCtrlAlt, "Active Radio1 (TCI)"},
        {535, '7', kCtrlAlt, "Active Radio2 (TCI)"},
        {540, '8', kCtrlAlt, "Active Radio1 (Hamlib)"},
        {545, '9', kCtrlAlt, "Active Radio2 (Hamlib)"},
        {550, 'F', kCtrlAlt, "Active Radio1 (Flrig)"},
        {555, 'F', kCtrlAlt, "Active Radio2 (Flrig)"},
        {900, 'R', kCtrlAlt, "Change Active Radio"},
        {950, 'K', kCtrl, "Activate CW window"},
        {100, '0', kAlt, "Go to Bookmark 0"},
        {101, '1', kAlt, "Go to Bookmark 1"},
        {102, '2', kAlt, "Go to Bookmark 2"},
        {103, '3', kAlt, "Go to Bookmark 3"},
        {104, '4', kAlt, "Go to Bookmark 4"},
        {105, '5', kAlt, "Go to Bookmark 5"},
        {106, '6', kAlt, "Go to Bookmark 6"},
        {107, '7', kAlt, "Go to Bookmark 7"},
        {108, '8', kAlt, "Go to Bookmark 8"},
        {109, '9', kAlt, "Go to Bookmark 9"},
        {110, 'E', kCtrl, "Edit QSO (Grid window)"},
        {111, vkSpace, kNone, "Select QSO (Grid window)"},
        {115, 0, kNone, "Current QSO: QSL to Print Queue (Grid window)"},
        {116, 0, kNone, "Current QSO: Clear Print status (Grid window)"},
        {117, 0, kNone, "Selected QSO: Send to Print Queue (Grid window)"},
        {118, 0, kNone, "Selected QSO: Clear Print status (Grid window)"},
        {200, vkInsert, kNone, "Insert call (Digital window)"},
        {1000, 'R', kCtrl, "Set interval for Auto CQ"},
        {1001, 'R', kAlt, "Start Auto CQ"},
        {1002, vkPrior, kCtrl, "CW speed Up"},
        {1003, vkNext, kCtrl, "CW speed Down"},
        {3000, 'U', kAlt, "Tune"},
        {3001, 'T', kCtrlAlt, "RX/TX"},
    };
    return table;
}

void InitMainHotKeys(const QString& hotKeysFile)
{
    // The order matters: Clear keeps a second call from adding the commands twice, the table's
    // defaults come next, and the file is read last so that it finds the commands already in the
    // list.
    THotKeysList& list = HotKeysList();
    list.Clear();
    for (const TMainHotKeyDef& d : MainHotKeyTable())
        list.Add(d.Id, d.Key, nullptr, QString::fromLatin1(d.Name), d.Shift);
    list.LoadFromIni(hotKeysFile, QString::fromLatin1(MainHotKeysSection));
}

// Gives 1 to 12 for plain F-keys, 13 to 24 with Ctrl, 25 to 36 with Alt, and 0 for any other key.
// F5 is key 116, so n = 5, Ctrl+F5 is 17 and Alt+F5 is 29. Ctrl is tested first and wins when both
// are held; Shift makes no difference.
int FunctionKeyMacroNumber(uint16_t key, TShiftState shift)
{
    if (key < 112 || key > 123)
        return 0;
    const int n = key - 111;
    if (shift & kCtrl)
        return n + 12;
    if (shift & kAlt)
        return n + 24;
    return n;
}

// One record for the whole program, made on first use. It is returned by reference so that windows
// can fill in their hooks and the commands here see them at once.
THotKeyWindows& HotKeyWindows()
{
    static THotKeyWindows windows;
    return windows;
}

// A base address with or without its closing slash gives the same result.
QString QRZCOMCallPageURL(const QString& base, const QString& call)
{
    QString url = base;
    if (!url.endsWith(u'/'))
        url += u'/';
    // The call goes into the path: a "/" of a portable call or any other
    // reserved character must not change the address.
    return url + QStringLiteral("db/") + EncodeURLParam(call);
}

// Two answers go back: the return value says whether the id is known here, and result says whether
// the command was accepted. Single ids are tried first, then the ranges 100-199, 200-299 and
// 1000-1500. An id outside them, such as 1 or 500, returns false with result left at true.
bool RunMainHotKeyCommand(TMainForm& form, QObject* sender, int id, bool& result)
{
    THotKeyWindows& w = HotKeyWindows();
    result = true;
    switch (id) {
    // These ids share one hook, which tells them apart by the number. Without the hook the key
    // still counts as handled.
    case 11: case 16: case 19: case 25: case 26: case 27:
        if (w.LogMaintenanceCommand)
            w.LogMaintenanceCommand(id);
        return true;
    case 12: findQSOInGrid(form); return true;
    case 13: toggleKeyboardTuning(form); return true;
    case 17: recalcStatistics(); return true;
    case 18: runOpener("ChangeCountryCurrentQSOMenu"); return true;
    case 21:
        if (w.LookUpSearch)
            for (const char* name : {"QRZCOM", "Search425", "DXSummit"})
                w.LookUpSearch(QString::fromLatin1(name));
        return true;
    case 22: runOpener("ManagerMenu"); return true;
    case 23: triggerMenuItem("ForCurrentManagerMenu"); return true;
    case 24:
        if (MainMenu())
            MainMenu()->KavroHelpClick();
        return true;
    case 40: case 41: rotorCommand(id); return true;
    case 50: case 51: case 52: case 53: case 54: case 55: case 56: case 57: {
        // The order must follow the ids: 53 takes items[3], "DXSummitMenu". A new id in this case
        // needs its name at the matching place, or the index runs past the end.
        static const char* items[] = {"QRZCOMMenu", "QRZRUMenu", "Search425Menu", "DXSummitMenu",
                                      "VelmorMenu", "HamQTHMenu", "ClublogMenu", "eQSLSearchMenu"};
        runOpener(items[id - 50]);
        return true;
    }
    case 60:
        if (ActiveCall() && !ActiveCall()->Call().isEmpty())
            OpenURLInDefaultBrowser(QRZCOMCallPageURL(QRZcomWebBase(), ActiveCall()->Call()));
        return true;
    case 70: triggerMenuItem("FindQRZCOMMenu"); return true;
    case 71: triggerMenuItem("FindQRZRUMenu"); return true;
    case 72: triggerMenuItem("FindHamQTHMenu"); return true;
    case 73: triggerMenuItem("FindeQSLMenu"); return true;
    case 80: case 81: case 82: case 83:
        // The window is opened before its sending route is chosen. The route is counted from the
        // first id: 80 gives 0 for a local spot, 82 gives 2 for the second telnet.
        runOpener("SendSpotMenu");
        if (w.SendSpotSetSendVia)
            w.SendSpotSetSendVia(id - 80);
        return true;
    case 90: case 91: goToSpot(id == 90); return true;
    case 900:
        if (Trx())
            Trx()->ChangeActive();
        return true;
    case 950: activateCWWindow(); return true;
    case 3000:
        // Reads the radio's present state and sets the opposite, so the same key starts and ends
        // tuning; 3001 does likewise for transmit.
        if (Trx())
            Trx()->Active().SetTune(!Trx()->Active().Tune());
        return true;
    case 3001:
        if (Trx())
            Trx()->Active().SetTxOn(!Trx()->Active().TxOn());
        return true;
    default: break;
    }
    if (id >= 100 && id <= 199) {
        result = gridOrPrevQSOCommand(sender, id);
        return true;
    }
    if (id >= 200 && id <= 299) {
        QWidget* digital = w.Digital.Open();
        // These commands count only when the key was pressed inside the open digital window; from
        // elsewhere the id is known but result is false and nothing is sent on.
        result = digital && isFromWindow(sender, digital);
        if (result && w.Digital.HotKeys)
            w.Digital.HotKeys(id);
        return true;
    }
    if (id >= 1000 && id <= 1500) {
        result = modeWindowCommand(id);
        return true;
    }
    return false;
}

// Esc is dealt with first and always ends here. An F-key goes to the first taker in a fixed order:
// an active telnet page, an open contest window, then the window or linked program for the radio's
// mode. key is passed by reference, and the contest branch sets it to 0 to mark it as used.
void SendFunctionalKeyToForm(QObject* sender, uint16_t& key, TShiftState shift)
{
    THotKeyWindows& w = HotKeyWindows();
    TExtProgData* link = ActiveExtProg();
    if (key == 27) {
        if (!link) {
            // Shift+Esc also takes the radio out of transmit; the Esc still goes on to the windows
            // afterwards.
            if (shift & TShiftStateItem::ssShift && Trx())
                Trx()->Active().SetTxOn(false);
            // Esc reaches each of the three windows that is open, whatever the radio's mode. The
            // cast gives the list one pointer type, as the CW slot has a type of its own.
            for (TKeyWindowSlot* slot : {static_cast<TKeyWindowSlot*>(&w.CW), &w.Voice, &w.Digital})
                if (slot->Open() && slot->KeyDown)
                    slot->KeyDown(sender, key, shift);
            return;
        }
        // With a linked program active, Esc goes to that program alone and our own windows don't
        // see it.
        if (IsWSJTFamily(link->ExtProgram())) {
            if (auto* wsjt = dynamic_cast<TWSJT_ExtProg*>(link))
                wsjt->HaltTx();
        } else if ((link->ExtProgram() == epCWType || link->ExtProgram() == epTrueTTY) && w.SendExtProgMacro) {
            // Macro 0 is free to stand for Esc, because FunctionKeyMacroNumber gives F-keys
            // numbers from 1 up.
            w.SendExtProgMacro(link->ExtProgram(), 0);
        }
        return;
    }
    const int macro = FunctionKeyMacroNumber(key, shift);
    if (macro == 0)
        return;
    // The bare F-key number, without Ctrl or Alt: Ctrl+F3 has n = 3 but macro = 15. Telnet and
    // contest buttons use n, linked programs use macro.
    const int n = key - 111;
    if (const int page = w.ClusterActiveTelnetPage ? w.ClusterActiveTelnetPage() : 0; page >= 1 && page <= 3) {
        // The first telnet page has no suffix: F5 presses "Button5" on page 1 and "Button5_2" on
        // page 2.
        static const char* suffix[] = {"", "_2", "_3"};
        if (w.ClusterPressTelnetMacro)
            w.ClusterPressTelnetMacro(QStringLiteral("Button") + QString::number(n) + QLatin1String(suffix[page - 1]));
        return;
    }
    if (w.Contest.Open()) {
        if (w.ContestFButtonClick)
            w.ContestFButtonClick(n);
        // The key counts as used even when no contest button hook is set.
        key = 0;
        return;
    }
    const QString modeClass = Trx() ? Trx()->Active().TrxDXCCMode() : QString();
    auto* senderWidget = qobject_cast<QWidget*>(sender);
    // Only a warning: the key is still passed on below, to the window of the radio's actual mode.
    if (senderWidget && senderWidget->window()->objectName() == QLatin1String("CWForm") && modeClass != QLatin1String("CW"))
        MSG(QStringLiteral("Mode is not CW!"), QStringLiteral("Warning!"), MB_OK | MB_ICONWARNING);
    auto pass = [&](TKeyWindowSlot& slot) {
        if (slot.Open() && slot.KeyDown)
            slot.KeyDown(sender, key, shift);
    };
    // 0xFF stands for no linked program, so the comparisons below then choose our own window.
    const uint8_t kind = link ? link->ExtProgram() : 0xFF;
    if (modeClass == QLatin1String("CW")) {
        // The linked program takes the F-keys only in its own kind of mode, and gets the macro
        // number; our windows get the key and shift state and work it out themselves. Phone has no
        // linked program, and an unknown mode class drops the key.
        if (kind == epCWType) {
            if (w.SendExtProgMacro)
                w.SendExtProgMacro(kind, macro);
        } else {
            pass(w.CW);
        }
    } else if (modeClass == QLatin1String("RTTY") || modeClass == QLatin1String("DIGITAL")) {
        if (kind == epTrueTTY) {
            if (w.SendExtProgMacro)
                w.SendExtProgMacro(kind, macro);
        } else {
            pass(w.Digital);
        }
    } else if (modeClass == QLatin1String("PHONE")) {
        pass(w.Voice);
    }
}

// Keeps plain pointers to the form in the hooks and in the help window's maker, so the form must
// live for as long as any of them can be called.
void InstallHotKeyCommands(TMainForm& form)
{
    gHotKeyForm = &form;
    // A key handler is an operation's boundary: a failure is shown, never thrown into Qt.
    MainCommandHooks().MainHotKeyCommand = [](QObject* sender, int id, bool& result) {
        try {
            return gHotKeyForm && RunMainHotKeyCommand(*gHotKeyForm, sender, id, result);
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
            // A command that failed still counts as handled, so the caller sees the same answer as
            // after a success.
            result = true;
            return true;
        }
    };
    MainCommandHooks().SendFunctionalKeyToForm = [](QObject* sender, uint16_t& key, TShiftState shift) {
        try {
            SendFunctionalKeyToForm(sender, key, shift);
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        }
    };
    // Runs when the main form asks for it, not at installation. The captions are refreshed after
    // the list is loaded, so the menu can take up keys changed in the user's file.
    MainFormHooks().FillHotKeyCommands = [] {
        if (!gHotKeyForm)
            return;
        InitMainHotKeys(gHotKeyForm->DataFolder() + QLatin1String(HotKeysFileName));
        if (MainMenu())
            MainMenu()->RefreshHotKeyCaptions();
    };
    RegisterHotKeysSetupForm(form);
    // The hot-keys help: the program folder's help.zr in a window of its own.
    TMainForm* main = &form;
    // An existing help window is handed back instead of a second one being made.
    RegisterFormClass(QStringLiteral("THotKeysHelpForm"), [main](QWidget* owner) -> QWidget* {
        if (HotKeysHelpForm)
            return HotKeysHelpForm.data();
        return HotKeysHelpForm = new THotKeysHelpForm(owner, main->ProgramFolder() + QStringLiteral("help.zr"));
    });
}
