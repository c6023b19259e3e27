#include "RotorLink.h"
#include "app/settings/SetupStatusPage.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "RadioFanOut.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/RadioFailure.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include "radio/rotors/Rotor.h"
#include "radio/rotors/RotorSetupForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QPointer>

namespace {
// The active radio's rotor, chosen afresh (a freed list leaves no pointer behind).
TRotor* activeRotor()
{
    if (!Trx())
        return nullptr;
    return RotorFor(Trx()->ActiveNumber(), Trx()->Active().TrxBandTx());
}

// Each radio takes its rotor from the list as it is now.
void chooseRadioRotors()
{
    if (Trx())
        for (int radio : {1, 2})
            Trx()->TrxData(radio).ChooseRotor();
}

// The rotors of the current Rotors.ini, each radio's chosen from them;
// false when the file could not be read.
bool loadRotors()
{
    bool loaded = true;
    try {
        LoadRotors(CurrentRotorsIniFile(), ShowingFailuresOf(TBackEndSource::Rotor));
    } catch (const std::exception&) {
        loaded = false;
    }
    chooseRadioRotors();
    return loaded;
}
}  // namespace

QString CurrentRotorsIniFile()
{
    TZrIniFile* main = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    QString data = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    if (!data.isEmpty() && !data.endsWith(u'/'))
        data += u'/';
    const QString ini = data + QStringLiteral("INI/");
    if (!main)
        return ini + QStringLiteral("Rotors.ini");
    return RotorsIniFile(*main, ini, CurrentView().PathUseView(true, {}));
}

void InstallRotorLink(TMainForm& mainForm)
{
    TRotorHooks& r = RotorHooks();
    r.QSOEntryCall = [] { return ActiveCall() ? ActiveCall()->GetQSOEntryCall() : QString(); };
    r.QSOEntryRefresh = [] {
        if (TQSOEntryForm* f = QSOEntryForm())
            f->update();
    };
    r.ActiveTxFreq = []() -> uint64_t { return Trx() ? Trx()->Active().TrxFreqTx() : 0; };
    r.ActiveRadioNumber = [] { return Trx() ? Trx()->ActiveNumber() : 1; };
    RadioHooks().RotorFor = [](int radio, const QString& band) -> void* { return RotorFor(radio, band); };
    RadioFanOutHooks().ActiveRotorName = [] {
        const TRotor* rotor = activeRotor();
        return rotor ? rotor->RotorName() : QString();
    };
    MainFormHooks().FreeRotors = [] {
        FreeRotors();
        chooseRadioRotors();
    };

    // A call turns the rotor of the active radio when its automatic
    // rotation to an entered call (or to a spot) is on: without a QSO entry
    // window through the current call, with one through the window's call
    // box (Rotate counts the call's letters).
    ActiveCallHooks().RotorAutoRotation = [](bool forSpot) {
        const TRotor* rotor = activeRotor();
        return rotor && (forSpot ? rotor->AutoRotationSpot : rotor->AutoRotationCall);
    };
    ActiveCallHooks().TurnRotor = [](const QString& label, int bearing) {
        if (TRotor* rotor = activeRotor())
            rotor->Rotate(label, bearing);
    };
    QSOEntryHooks().RotorTurnToCall = [](const QString& call, int bearing) {
        TRotor* rotor = activeRotor();
        if (rotor && rotor->AutoRotationCall)
            rotor->Rotate(call, bearing);
    };
    QSOEntryHooks().RotorConnected = [] { return activeRotor() != nullptr; };
    HotKeyWindows().RotorConnected = [] { return activeRotor() != nullptr; };
    HotKeyWindows().RotorRotate = [](const QString& call, int bearing) {
        if (TRotor* rotor = activeRotor())
            rotor->Rotate(call, bearing);
    };

    TSetupPagesHooks& pages = SetupPagesHooks();
    pages.RotorsList = [] {
        std::vector<TSetupRotorRow> rows;
        for (const auto& rotor : Rotors())
            rows.push_back({rotor->SectionName, rotor->RotorName(), rotor->BandsList, rotor->RadioNumber, rotor->Connected()});
        return rows;
    };
    QPointer<TMainForm> main(&mainForm);
    pages.EditRotor = [main](const QString& section) {
        TZrIniFile ini(CurrentRotorsIniFile());
        TRotorSetupForm dialog(main, ini, section);
        return dialog.exec() == QDialog::Accepted;
    };
    pages.LoadRotors = [] {
        if (!loadRotors())
            MSG(QStringLiteral("Can not open Rotor!"), QStringLiteral("Error"), MB_OK | MB_ICONERROR, true);
    };
    // The view's start-up step loads them once the view is known.
    MainFormHooks().LoadRotors = loadRotors;
}
