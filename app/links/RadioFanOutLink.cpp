/*
 * Fills the hook tables through which the radio fan-out reaches the entry, decodes, spot and grid
 * windows, and carries the frequency format from the ini file and the menu to the display. The
 * hooks look up their window or radio when they run, so a closed window gives a neutral result
 * instead of a stale pointer. Format changes go through SetProgramFreqFormat first and
 * refreshAfterFormatChange last, so the repaint already uses the new format. InstallRadioFanOut
 * runs the parts in order, and its settings step extends the chain of steps installed before it.
 */
#include "RadioFanOutLink.h"
#include "app/links/program/BroadcastTargets.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainCommands.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/links/radio/RadioLink.h"
#include "app/links/spots/SpotsLink.h"
#include "app/window/TimersKavro.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/LineEditFrame.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/grid/GridForm.h"
#include "qso/entry/QSOEntryRadioPanel.h"
#include "radio/FreqText.h"
#include "radio/RadioHooks.h"
#include "radio/RadioStartup.h"
#include "radio/TrxData.h"
#include "digital/links/JTActiveCalls.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/norwick/NorwickHooks.h"
#include "spots/norwick/SpotServerLink.h"
#include "spots/store/SpotSettings.h"
#include <QAction>
#include <QMenu>
#include <algorithm>
#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

const QString kMainSetup = QStringLiteral("MainSetup");

bool ticked(const QAction* item) { return item && item->isChecked(); }

bool viewItemChecked(const char* key)
{
    // The hook may be unset or may return no view; both count as unticked, like a missing key.
    TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
    return view && view->ReadBool(QStringLiteral("ClusterForm"), QLatin1String(key), false);
}

TSpotsCall* generalSpots()
{
    // The pointer leads into the window object, so it is fetched afresh for each use and not kept
    // after the window may have gone.
    return NorwickForm() ? &NorwickForm()->SpotsData : nullptr;
}

// Every window repainted and both radios' windows brought up to date.
void refreshAfterFormatChange()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        w->update();
    if (Trx()) {
        Trx()->TrxData(1).RefreshWindows();
        Trx()->TrxData(2).RefreshWindows();
    }
    if (TGridForm* grid = GridForm())
        grid->CreateFieldsPickupList();
}

// A received "RadioInfo" tunes the active radio's transmit side and sets
// its mode by name at the frequency it is then on.
void installBroadcastRadio()
{
    TLogBroadcastTargets* targets = BroadcastTargets();
    if (!targets)
        return;
    targets->OnActiveTrxTxFreq = ActiveTrxTxFreq;
    // The check for a positive value comes before the cast: a negative frequency would turn into a
    // huge unsigned one, and 0 is ignored too.
    targets->OnSetActiveTrxTxFreq = [](int64_t hz) {
        if (Trx() && hz > 0)
            Trx()->Active().SetTrxFreqTx(uint64_t(hz));
    };
    targets->OnSetActiveTrxMode = [](const QString& mode, int64_t atFreqHz) {
        // A negative frequency is raised to 0 before the cast to unsigned, so the mode is still
        // set.
        if (Trx())
            Trx()->Active().SetModeName(mode, uint64_t(std::max<int64_t>(atFreqHz, 0)));
    };
}

void installSpotStore()
{
    TFanOutSpotStore& store = FanOutSpotStore();
    // The tolerance for matching a spot to a frequency. Without the spot window it is 300; with
    // it, the window's value for the mode counts, and zero or a negative value gives 0. Any mode
    // name other than PHONE and DIGITAL takes the CW value.
    store.TuneValue = [](const QString& dxccMode) -> uint64_t {
        const TNorwickForm* n = NorwickForm();
        if (!n)
            return 300;
        const int64_t v = dxccMode == QLatin1String("PHONE")     ? n->PhoneTuneValue
                          : dxccMode == QLatin1String("DIGITAL") ? n->DigitalTuneValue
                                                                 : n->CWTuneValue;
        return v > 0 ? uint64_t(v) : 0;
    };
    // Without the spot window the caller gets a default-made TSpot, so the result has to be
    // checked before it is used as a find. The lifetime falls back to 30.0 / 1440, about 0.0208,
    // when the global variable object is missing.
    store.FindSpotsFromFreq = [](uint64_t hz, uint64_t tolerance) {
        TSpot spot;
        if (TSpotsCall* spots = generalSpots()) {
            const double life =
                GlobalThreadSaveVariable() ? GlobalThreadSaveVariable()->BandMapTimeLifeSpot() : 30.0 / 1440;
            spots->FindSpotsFromFreq(hz, tolerance, life, false, spot);
        }
        return spot;
    };
    store.InsertToSpot = [](const QString& call, const QString& mode, uint8_t source, const QString& info,
                            const QString& spotter, uint64_t hz) {
        if (NorwickForm())
            NorwickForm()->InsertToSpot(call, mode, source, info, spotter, hz);
    };
    // A skimmer spot of tag 2 goes only into an empty QSO entry.
    SpotServerLinkHooks().QSOEntryCall = [] { return ActiveCall() ? ActiveCall()->GetQSOEntryCall() : QString(); };
    // The skimmer and cluster menus' "to Name", "to QTH", "to Via": the QSO
    // entry window's field of that log field, when the window exists.
    NorwickHooks().SetQSOEntryLogField = [](int logField, const QString& text) {
        if (TQSOEntryForm* entry = QSOEntryForm())
            entry->SetTextForEditForLogField(logField, text, false, false);
    };

    // Hot keys 90/91 and the other spot commands.
    THotKeyWindows& keys = HotKeyWindows();
    keys.InsertSpot = InsertSpot;
    keys.SpotServerExists = [] { return NorwickForm() != nullptr; };
    keys.NextSpot = [](uint64_t hz, bool up, bool onlyColoured, QString& call, QString& comment, uint64_t& spotHz,
                       QString& mode) {
        TSpotsCall* spots = generalSpots();
        if (!spots)
            return false;
        TSpot spot;
        if (up)
            spots->GetUpSpot(hz, onlyColoured, spot);
        else
            spots->GetDownSpot(hz, onlyColoured, spot);
        // An empty call in the spot means that no neighbour was found. The output arguments are
        // written only after this check, so on false they keep the caller's values.
        if (spot.GetDXCall().isEmpty())
            return false;
        call = spot.GetDXCall();
        comment = spot.GetInfo();
        spotHz = spot.Freq;
        mode = spot.GetMode();
        return true;
    };
}

} // namespace

void InstallFanOutEntryWindows()
{
    TRadioWindowSlots& windows = RadioWindowSlots();
    // An empty optional says that there is no entry window, which differs from a window with all
    // three options unticked. A menu item that is not made yet counts as unticked.
    windows.QSOEntryOptions = []() -> std::optional<TCallFollowOptions> {
        const TQSOEntryForm* entry = QSOEntryForm();
        if (!entry)
            return std::nullopt;
        TCallFollowOptions o;
        o.AutoInsertCallToSpot = ticked(entry->AutoInsertCallToSpotMenu);
        o.AutoClearCallField = ticked(entry->AutoClearCallFieldMenu);
        o.AutoInsertSpot = ticked(entry->AutoInsertSpotMenu);
        return o;
    };
    // A new band: the entry window re-evaluates its call (status for the
    // band) without announcing it; the decodes window starts empty.
    windows.QSOEntryBand = [] {
        if (TQSOEntryForm* entry = QSOEntryForm())
            entry->CallEditChange(nullptr);
    };
    // A new mode likewise (its label follows with the radio windows).
    windows.QSOEntryMode = windows.QSOEntryBand;
    windows.JTActiveCallsBand = [] {
        if (TJTActiveCallsForm* jt = JTActiveCallsForm())
            jt->BandChangeProc();
    };
    windows.JTActiveCallsMode = [] {
        if (TJTActiveCallsForm* jt = JTActiveCallsForm())
            jt->ModeChangeProc();
    };
    windows.QSOEntrySetLogField = [](int logField, const QString& text) {
        if (TQSOEntryForm* entry = QSOEntryForm())
            entry->SetTextForEditForLogField(logField, text, false, false);
    };
    // The QSO entry window's options are read while it exists; the
    // frequency window follows the radio (RadioWindowsCatProc).
    windows.FreqForm = [] {
        if (Trx())
            RadioWindowsCatProc(&Trx()->Active(), 0);
    };
    // The result tells the caller whether the focus was handed over; a window that exists but is
    // hidden answers false.
    FocusTargets().QSOEntryCallEditFocus = [] {
        TQSOEntryForm* entry = QSOEntryForm();
        if (!entry || !entry->isVisible() || !entry->CallEdit)
            return false;
        entry->CallEdit->ActivateEdit();
        return true;
    };
}

void ReadFreqFormat(const TZrIniFile& mainIni)
{
    // Missing keys give megahertz with 4 decimals.
    SetProgramFreqFormat(mainIni.ReadInteger(kMainSetup, QStringLiteral("FreqFormatMult"), kFreqFormatMhz),
                         mainIni.ReadInteger(kMainSetup, QStringLiteral("FreqFormatMult_DigitPlace"), 4));
}

void RefreshFreqFormat(const TZrIniFile* mainIni)
{
    // Without an ini file the current format stays, but the windows are still refreshed.
    if (mainIni)
        ReadFreqFormat(*mainIni);
    refreshAfterFormatChange();
}

void FreqFormatUnitClick(TZrIniFile* mainIni, int mult, const QString& itemName)
{
    // SetProgramFreqFormat takes unit and decimals together, so the present decimals are read
    // first and passed back unchanged. FreqFormatDigitsClick relies on this when it ends with a
    // call to this function.
    const TFreqFormat now = ProgramFreqFormat();
    SetProgramFreqFormat(mult, now.DigitPlace);
    if (mainIni) {
        mainIni->WriteInteger(kMainSetup, QStringLiteral("FreqFormatMult"), mult);
        mainIni->WriteString(kMainSetup, QStringLiteral("FreqFormatMenuName"), itemName);
    }
    refreshAfterFormatChange();
}

void FreqFormatDigitsClick(TZrIniFile* mainIni, int digits, const QString& itemName)
{
    // Values out of range are pulled to the nearest end, so 7 is used and stored as 4, and -1 as
    // 0.
    const int clamped = std::clamp(digits, 0, 4);
    SetProgramFreqFormat(kFreqFormatMhz, clamped);
    if (mainIni) {
        mainIni->WriteInteger(kMainSetup, QStringLiteral("FreqFormatMult_DigitPlace"), clamped);
        mainIni->WriteString(kMainSetup, QStringLiteral("FreqFormatMenuName_DigitPlace"), itemName);
    }
    // Stores the megahertz unit and does the one refresh. It must follow SetProgramFreqFormat
    // above, because it takes the decimals from the program's format.
    FreqFormatUnitClick(mainIni, kFreqFormatMhz, QStringLiteral("FreqFormatMhzMenu"));
}

void InstallRadioFanOut(TMainForm& form)
{
    installBroadcastRadio();
    installSpotStore();
    InstallFanOutEntryWindows();

    // The radio windows' mode labels follow the mode fan-out; the radio
    // layer's own mode hook now runs the whole fan-out.
    TRadioWindowSlots& windows = RadioWindowSlots();
    // The radio layer's old mode hook moves into the slot before GlobalModeChangeProc takes its
    // place below. In the opposite order the slot would capture the fan-out itself and not the old
    // hook. A slot that is already filled is kept.
    if (!windows.FreqFormMode)
        windows.FreqFormMode = [previous = RadioHooks().GlobalModeChangeProc] {
            if (previous)
                previous(0);
        };
    RadioHooks().GlobalModeChangeProc = GlobalModeChangeProc;

    TRadioFanOutHooks& hooks = RadioFanOutHooks();
    hooks.ClearSplitOnSpot = [] { return viewItemChecked("ClearSplitFreqSpotMenu_Checked"); };
    hooks.InsertInfoFromSpot = [] { return viewItemChecked("InsertInfoFromSpotMenu_Checked"); };
    // Stopping and starting begins the interval again, so during steady tuning the focus change
    // waits until a full interval has passed since the last call.
    hooks.RestartGrabFocusTimer = [] {
        if (MainFormWindow() && MainFormWindow()->Timers) {
            QTimer& t = MainFormWindow()->Timers->GrabFocusOnChangeFreqTimer;
            t.stop();
            t.start();
        }
    };
    if (form.Timers)
        form.Timers->OnGrabFocus = SetFocusToQSOEntryForm;

    QSOEntryRadioHooks().FromFreqToVisibleStr = FreqHzToVisibleStr;

    // Sets the format without a refresh; the later reads go through RefreshFreqFormat.
    if (form.MainIni)
        ReadFreqFormat(*form.MainIni);
    // The menu and settings handlers ask for the ini file on each use, as the main window owns it
    // and may be gone. Null then means that the format is kept and a choice is not stored.
    auto mainIni = [] { return MainFormWindow() ? MainFormWindow()->MainIni.get() : nullptr; };
    // After the settings dialog's OK and after a view is loaded (its last
    // steps refresh both radios' windows) the format is read again.
    MainCommandHooks().SetupStep = [previous = MainCommandHooks().SetupStep, mainIni](const QString& step) {
        if (previous)
            previous(step);
        if (step == QLatin1String("FreqFormat"))
            RefreshFreqFormat(mainIni());
    };
    MainFormHooks().RefreshRadios = [mainIni] { RefreshFreqFormat(mainIni()); };
    // Megahertz has no row here, since its entry holds the decimals items registered below, and
    // those set the unit as well.
    const struct {
        const char* Item;
        int Mult;
    } units[] = {{"FreqFormatKhzMenu", kFreqFormatKhz}, {"FreqFormatHzMenu", kFreqFormatHz}, {"FreqFormatDotsMenu", kFreqFormatDotted}};
    // The lambda copies the row, because the table is gone once this function returns. The item
    // name in it is a string literal and stays valid.
    for (const auto& u : units)
        RegisterMainMenuCommand(QLatin1String(u.Item), [mainIni, u](QAction* item) {
            if (item)
                item->setChecked(true);
            FreqFormatUnitClick(mainIni(), u.Mult, QLatin1String(u.Item));
        });
    // One command for each number of decimals from 0 to 4, the same range that
    // FreqFormatDigitsClick clamps to.
    for (int digits = 0; digits <= 4; ++digits) {
        const QString name = FreqDigitsItemName(digits);
        RegisterMainMenuCommand(name, [mainIni, digits, name](QAction* item) {
            if (item)
                item->setChecked(true);
            // The places belong to the megahertz form: its unit item is ticked.
            if (QMenu* mhz = MainMenu() ? MainMenu()->Menu(QStringLiteral("FreqFormatMhzMenu")) : nullptr)
                mhz->menuAction()->setChecked(true);
            FreqFormatDigitsClick(mainIni(), digits, name);
        });
    }
}
