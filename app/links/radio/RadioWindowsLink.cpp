// Kavro3's radio windows: the frequency window, the radio setup dialogs,
// the QSO entry window's radio panel and the hooks of the TCI back end.
#include "RadioLink.h"
#include "RadioFanOut.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "app/window/TimersKavro.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/Language.h"
#include "controls/VirtualKeys.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/radio/BandModeSelectForm.h"
#include "qso/entry/QSOEntryRadioPanel.h"
#include "radio/window/FreqForm.h"
#include "radio/RadioLogCat.h"
#include "radio/RadioHooks.h"
#include "radio/window/RadioSetupForms.h"
#include "radio/drivers/TCI.h"
#include "radio/TrxData.h"
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSpinBox>
#include <cmath>

namespace {

QPointer<TFreqForm> gFreqForm;
QPointer<TQSOEntryRadioPanel> gEntryRadioPanel;
QPointer<TQSOEntryForm> gEntryForm;
bool gInsertingSpot = false;

bool isActiveRadio(const TTrxData* radio) { return Trx() && (!radio || radio == &Trx()->Active()); }

void translated(QWidget& window)
{
    const QString file = LanguageFilePath();
    if (!file.isEmpty())
        TranslateComponent(&window, file, true);
}

// A spot clicked on a TCI panorama: the call into QSO entry as a spot and
// the radio tuned to it. The main window's full spot insertion (band
// order, contest window) is its own later work.
void tciSpotClicked(int trxNumber, const QString& call, uint64_t hz)
{
    if (!Trx() || trxNumber < 1 || trxNumber > 2 || gInsertingSpot)
        return;
    TTrxData& radio = Trx()->TrxData(trxNumber);
    if (radio.CATType != catTCI || radio.TxOn() || call.trimmed().isEmpty())
        return;
    gInsertingSpot = true;
    if (hz > 0 && radio.TrxFreqRx() != hz)
        radio.SetTrxFreqRx(hz);
    if (ActiveCall())
        ActiveCall()->SetQSOEntryCallData(call.trimmed(), hz, true, true);
    gInsertingSpot = false;
}

// The CW window's speed box, set without its change handler, for the
// active radio whose own CW port is closed.
void tciCWSpeed(int trxNumber, int lettersPerMinute)
{
    if (!Trx() || Trx()->ActiveNumber() != trxNumber || Trx()->Active().CWPortOpened())
        return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("CWForm"))
            if (auto* box = w->findChild<QSpinBox*>(QStringLiteral("SpeedEdit"))) {
                const QSignalBlocker quiet(box);
                box->setValue(lettersPerMinute);
            }
    RefreshQSOEntryCWSpeedLabel();
}

TZrIniFile* viewIni() { return MainFormWindow() ? MainFormWindow()->ViewIni.get() : nullptr; }

void openRadioSetup(int radio)
{
    if (!MainFormWindow() || !MainFormWindow()->MainIni)
        return;
    bool ok = false;
    {
        TGeneralRadioSetupForm dialog(radio, *MainFormWindow()->MainIni, MainFormWindow());
        translated(dialog);
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (!ok || !MainCommands())
        return;
    // The radio opens again with the back end just stored; the emulation
    // port and PTT watch follow it.
    MainCommands()->ReInitCAT(radio, 255);
    MainCommands()->SetRadioMenu();
    StartLogCatAndPtt();
}

void radioSetupClick(QAction* item)
{
    openRadioSetup(item && item->data().toInt() == 2 ? 2 : 1);
}

}  // namespace

void QSOEntryWheelTurn(int delta)
{
    if (gEntryRadioPanel && delta != 0)
        gEntryRadioPanel->WheelStep(delta > 0);
}

void RefreshQSOEntryCWSpeedLabel()
{
    if (gEntryRadioPanel)
        gEntryRadioPanel->SetCWSpeedLabel();
}

void RadioWindowsCatProc(TTrxData* sender, uint32_t)
{
    if (ProgramState() != psWorking || !isActiveRadio(sender))
        return;
    if (gFreqForm)
        gFreqForm->GlobalCatProc();
}

void InstallRadioWindows(TMainForm&)
{
    RegisterFormClass(QStringLiteral("TFreqForm"), [](QWidget* owner) -> QWidget* {
        if (!MainFormWindow())
            return nullptr;
        auto macros = std::make_unique<TZrIniFile>(MainFormWindow()->DataFolder() + QStringLiteral("INI/FreqFormMacros.ini"));
        gFreqForm = new TFreqForm(viewIni(), std::move(macros), owner);
        return gFreqForm.data();
    });
    // The lock taken or let go anywhere (a back end's reopening, the lock
    // hot key) shows on the frequency window at once.
    StationHooks().FreqLockMark = [](bool locked) {
        if (gFreqForm)
            gFreqForm->LLabel->setVisible(locked);
    };
    for (int radio = 1; radio <= 2; ++radio)
        RegisterMainMenuCommand(QStringLiteral("Radio%1SetupMenu").arg(radio), radioSetupClick);
    // The QSO entry window's radio panel follows the active radio while no
    // contest window is open (the fan-out tells the contest window then).
    RadioWindowSlots().QSOEntryCatProc = [] {
        if (gEntryRadioPanel)
            gEntryRadioPanel->GlobalCatProc();
    };

    TRadioHooks& radio = RadioHooks();
    radio.OpenRadioSetup = [](int trxNumber) {
        // Not while another box or the closing runs.
        if (ProgramState() == psWorking && !QApplication::activeModalWidget())
            openRadioSetup(trxNumber == 2 ? 2 : 1);
    };
    radio.GlobalModeChangeProc = [](int trxNumber) {
        if (ProgramState() != psWorking || !Trx() || (trxNumber != 0 && trxNumber != Trx()->ActiveNumber()))
            return;
        if (gFreqForm)
            gFreqForm->ModeChangeProc();
        if (gEntryRadioPanel)
            gEntryRadioPanel->ModeChangeProc();
    };

    TTCIHooks& tci = TCIHooks();
    tci.ConnectedMenuTick = [](int trxNumber) {
        if (MainMenu())
            if (QAction* a = MainMenu()->Item(QStringLiteral("TCIRadio%1Menu").arg(trxNumber)))
                a->setChecked(true);
    };
    tci.SetCWSpeedBox = tciCWSpeed;
    tci.SpotClicked = tciSpotClicked;
    tci.InsertingSpot = [] { return gInsertingSpot; };

    TRadioSetupHooks& setup = RadioSetupHooks();
    setup.RecaptionRadioMenus = [] {
        if (MainCommands())
            MainCommands()->SetRadioMenu();
    };
    setup.KeyboardFreqStep = [] { return MainFormWindow() && MainFormWindow()->Timers ? MainFormWindow()->Timers->TrxControlStep : 1000; };
    setup.SetKeyboardFreqStep = [](int hz) {
        if (MainFormWindow() && MainFormWindow()->Timers && hz > 0)
            MainFormWindow()->Timers->TrxControlStep = hz;
    };

    TFreqFormHooks& freq = FreqFormHooks();
    freq.RunKeyCommand = [](const QString& line) {
        if (MainCommands())
            MainCommands()->DoKeyCommand(line);
    };
    freq.BandModeSelect = [] {
        if (!Trx())
            return;
        TBandModeSelectForm dialog(*Trx(), viewIni(), gFreqForm.data());
        translated(dialog);
        dialog.exec();
    };
    // The macro button editor stays a hook of its own later work.
    freq.KeyboardTuning = [] { return MainFormWindow() && MainFormWindow()->Timers && MainFormWindow()->Timers->TrxControlTimer.isActive(); };

    TQSOEntryRadioHooks& entry = QSOEntryRadioHooks();
    entry.SelectBackEnd = [](int trxNumber, int catType) {
        if (MainMenu())
            if (QAction* a = MainMenu()->Item(CATTypeToName(catType) + QStringLiteral("Radio%1Menu").arg(trxNumber)))
                a->trigger();
    };
    entry.BackEndName = [](int trxNumber) {
        if (!MainMenu() || !Trx())
            return QString();
        // No radio keeps the plain "Freq:".
        const TTrxData& data = Trx()->TrxData(trxNumber);
        if (data.CATType < 1 || data.CATType > 5)
            return QString();
        const QAction* a = MainMenu()->Item(CATTypeToName(data.CATType) + QStringLiteral("Radio%1Menu").arg(trxNumber));
        return a ? a->text() : QString();
    };
    entry.ShowCWSpeed = [] { return gEntryForm && gEntryForm->ShowCWSpeedMenu && gEntryForm->ShowCWSpeedMenu->isChecked(); };
    entry.ReEvaluateCall = [] {
        if (gEntryForm)
            gEntryForm->CallEditChange(nullptr);
    };
    // A new mode's default report into RSTS (log field 10), then RSTR (9).
    entry.SetReports = [](const QString& report) {
        if (!gEntryForm)
            return;
        gEntryForm->SetTextForEditForLogField(10, report, false, false);
        gEntryForm->SetTextForEditForLogField(9, report, false, false);
    };
    entry.CWMacroFile = []() -> TZrIniFile* { return MainFormWindow() ? MainFormWindow()->CWMacrosIni.get() : nullptr; };
    MainCommandHooks().SetQSOEntryRadioItem = [](const QString& item, const QString& caption, bool checked) {
        if (!gEntryRadioPanel)
            return;
        if (QAction* a = gEntryRadioPanel->RadioMenu->findChild<QAction*>(item)) {
            a->setText(caption);
            a->setChecked(checked);
        }
    };
    MainCommandHooks().SetQSOEntryRadioLabel = [](const QString&, int) {
        if (gEntryRadioPanel)
            gEntryRadioPanel->SetRadioMenu();
    };
}

void InstallQSOEntryRadioLink(TQSOEntryForm& entryForm, TMainForm* mainForm)
{
    gEntryForm = &entryForm;
    gEntryRadioPanel = InstallQSOEntryRadio(entryForm, mainForm ? mainForm->ViewIni.get() : nullptr);
    // The back-end items take the main window's captions and ticks at once.
    if (MainCommands() && QSOEntryForm() == &entryForm)
        MainCommands()->SetRadioMenu();
    gEntryRadioPanel->SetRadioMenu();
}
