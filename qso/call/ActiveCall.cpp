#include "ActiveCall.h"
#include "Utils/station/ProgramServices.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "radio/TrxData.h"
#include <array>
#include <cmath>
#include <memory>

namespace {
struct TOwnerSlot {
    TActiveCallOwner* Owner = nullptr;
    QPointer<QWidget> Window;
};
std::array<TOwnerSlot, 4>& ownerSlots()
{
    static std::array<TOwnerSlot, 4> ownerTable;
    return ownerTable;
}
TOwnerSlot& slotOf(TActiveCallOwnerKind kind) { return ownerSlots()[size_t(kind)]; }

TTrxData* activeRadio() { return Trx() ? &Trx()->Active() : nullptr; }

TCountryData resolvedToday(const QString& call)
{
    TCountryData data;
    GetCountryDataForCall(call, TodayDayNumber(), data);
    return data;
}

void showOnMaps(const QString& call, double lat, double lon)
{
    if (ActiveCallHooks().ShowDXCallOnMaps)
        ActiveCallHooks().ShowDXCallOnMaps(call, lat, lon);
}

void startStatistic(const QString& field)
{
    if (ActiveCallHooks().StartStatistic)
        ActiveCallHooks().StartStatistic(field);
}

void enableLookupTimers()
{
    if (ActiveCallHooks().EnableLookupTimers)
        ActiveCallHooks().EnableLookupTimers();
}

void notifyPlugins(int code)
{
    if (ActiveCallHooks().NotifyPluginEvent)
        ActiveCallHooks().NotifyPluginEvent(code);
}

std::unique_ptr<TActiveCall>& activeCallInstance()
{
    static std::unique_ptr<TActiveCall> instance;
    return instance;
}
}  // namespace

void RegisterActiveCallOwner(TActiveCallOwner* owner)
{
    if (!owner)
        return;
    TOwnerSlot& slot = slotOf(owner->OwnerKind());
    slot.Owner = owner;
    slot.Window = owner->OwnerWindow();
}

void UnregisterActiveCallOwner(TActiveCallOwner* owner)
{
    for (TOwnerSlot& slot : ownerSlots())
        if (owner && slot.Owner == owner) {
            slot.Owner = nullptr;
            slot.Window = nullptr;
        }
}

TActiveCallOwner* ActiveCallOwner(TActiveCallOwnerKind kind)
{
    const TOwnerSlot& slot = slotOf(kind);
    return slot.Owner && slot.Window ? slot.Owner : nullptr;
}

TActiveCallHooks& ActiveCallHooks()
{
    static TActiveCallHooks hooks;
    return hooks;
}

QString ActiveCallStatisticField(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Call");
    case 2: return QStringLiteral("StateOblast");
    case 3: return QStringLiteral("CountyRDA");
    case 4: return QStringLiteral("IOTA");
    case 5: return QStringLiteral("WWLocator");
    case 6: return QStringLiteral("WFF");
    default: return {};
    }
}

TActiveCall::TActiveCall() = default;

TActiveCallOwner* TActiveCall::Form() const
{
    if (!FHasForm || !FForm)
        return nullptr;
    TActiveCallOwner* owner = ActiveCallOwner(FFormKind);
    return owner && owner->OwnerWindow() == FForm.data() ? owner : nullptr;
}

bool TActiveCall::FormIs(TActiveCallOwnerKind kind) const { return FFormKind == kind && Form(); }

void TActiveCall::SetForm(TActiveCallOwner* form)
{
    FHasForm = form != nullptr;
    FForm = form ? form->OwnerWindow() : nullptr;
    if (form)
        FFormKind = form->OwnerKind();
}

QString TActiveCall::Call() const
{
    if (FormIs(TActiveCallOwnerKind::Grid) || FormIs(TActiveCallOwnerKind::ManualEditor))
        return Form()->OwnerCall();
    return GetQSOEntryCall();
}

QString TActiveCall::BandADIF() const
{
    if (FormIs(TActiveCallOwnerKind::Grid) || FormIs(TActiveCallOwnerKind::ManualEditor))
        return Form()->OwnerBandADIF();
    return activeRadio() ? activeRadio()->TrxBandRx() : QString();
}

uint64_t TActiveCall::Freq() const
{
    if (FormIs(TActiveCallOwnerKind::Grid) || FormIs(TActiveCallOwnerKind::ManualEditor))
        return Form()->OwnerFreq();
    return activeRadio() ? activeRadio()->TrxFreqRx() : 0;
}

QString TActiveCall::Mode() const
{
    if (FormIs(TActiveCallOwnerKind::Grid) || FormIs(TActiveCallOwnerKind::ManualEditor))
        return Form()->OwnerMode();
    return activeRadio() ? activeRadio()->TrxModeName() : QString();
}

QString TActiveCall::GetQSOEntryCall() const
{
    if (TActiveCallOwner* contest = ActiveCallOwner(TActiveCallOwnerKind::ContestEntry))
        return contest->OwnerCall();
    if (TActiveCallOwner* entry = ActiveCallOwner(TActiveCallOwnerKind::QSOEntry))
        return entry->OwnerCall();
    return FQSOEntryCall;
}

TCountryData TActiveCall::CountryData() const
{
    if (FormIs(TActiveCallOwnerKind::Grid))
        return Form()->OwnerCountryData();
    if (TActiveCallOwner* contest = ActiveCallOwner(TActiveCallOwnerKind::ContestEntry))
        return resolvedToday(contest->OwnerCall());
    if (FormIs(TActiveCallOwnerKind::ManualEditor))
        return resolvedToday(Form()->OwnerCall());
    if (TActiveCallOwner* entry = ActiveCallOwner(TActiveCallOwnerKind::QSOEntry))
        return entry->OwnerCountryData();
    return {};
}

bool TActiveCall::IsQSOEntryForm() const
{
    return FormIs(TActiveCallOwnerKind::QSOEntry) || FormIs(TActiveCallOwnerKind::ContestEntry);
}

void TActiveCall::SetAction(int8_t code)
{
    if (!IsProgramWorking())
        return;
    FAction = code;
    const TActiveCallHooks& hooks = ActiveCallHooks();
    TActiveCallOwner* form = Form();
    const bool recordOwner = FormIs(TActiveCallOwnerKind::Grid) || FormIs(TActiveCallOwnerKind::ManualEditor);
    // The same record announced again (the grid re-activated, a scroll that
    // did not move) starts nothing.
    if (recordOwner && (code == 0 || code == 1)) {
        const int32_t key = form->OwnerKeyField();
        const QString call = form->OwnerCall();
        if (key == FLastKeyField && call == FLastCall)
            return;
        FLastKeyField = key;
        FLastCall = call;
    } else {
        FLastKeyField = -1;
    }

    const bool byQSOEntry = FormIs(TActiveCallOwnerKind::QSOEntry);
    if (code == 2 || code == 3 || code == 4 || code == 6) {
        if (byQSOEntry)
            startStatistic(ActiveCallStatisticField(code));
        return;
    }
    if (code == 5) {
        if (byQSOEntry) {
            form->RefreshOwnerInformation();
            startStatistic(ActiveCallStatisticField(code));
        }
        return;
    }
    if (code != 0 && code != 1)
        return;

    if (hooks.DisableLookupTimers)
        hooks.DisableLookupTimers();
    const QString call = Call();
    const TCoordinate home = MyData().HomeCoordinate;
    if (call.isEmpty()) {
        if (byQSOEntry || FormIs(TActiveCallOwnerKind::Grid))
            form->ClearOwnerInformation();
        showOnMaps(QString(), home.Lat, home.Lon);
        if (hooks.StartPreviousQSOSearch)
            hooks.StartPreviousQSOSearch();
        if (hooks.StopStatistics)
            hooks.StopStatistics();
        if (hooks.RunInternetLookupNow)
            hooks.RunInternetLookupNow();
        if (hooks.ClearSuperCheckPartial)
            hooks.ClearSuperCheckPartial();
    } else {
        if (byQSOEntry) {
            form->RefreshOwnerInformation();
            startStatistic(code == 1 ? ActiveCallStatisticField(1) : QString());
        } else if (FormIs(TActiveCallOwnerKind::ContestEntry)) {
            const TCountryData data = resolvedToday(call);
            if (data.MainPref.isEmpty())
                showOnMaps(call, home.Lat, home.Lon);
            else
                showOnMaps(call, data.Lat, data.Lon);
            startStatistic(QString());
        } else if (FormIs(TActiveCallOwnerKind::Grid)) {
            form->RefreshOwnerInformation();
            const TCountryData data = form->OwnerCountryData();
            showOnMaps(call, data.Lat, data.Lon);
            startStatistic(QString());
        } else {
            const TCountryData data = resolvedToday(call);
            showOnMaps(call, data.Lat, data.Lon);
            startStatistic(QString());
        }
        enableLookupTimers();
    }
    notifyPlugins(1);
}

void TActiveCall::SetQSOEntryCall(const QString& call)
{
    const TActiveCallHooks& hooks = ActiveCallHooks();
    if (TActiveCallOwner* contest = ActiveCallOwner(TActiveCallOwnerKind::ContestEntry)) {
        contest->SetOwnerCall(call);
        FQSOEntryCall.clear();
    } else if (TActiveCallOwner* entry = ActiveCallOwner(TActiveCallOwnerKind::QSOEntry)) {
        entry->SetOwnerCall(call);
        FQSOEntryCall.clear();
    } else {
        FQSOEntryCall = call;
        if (hooks.SetSuperCheckLogSearchTimer)
            hooks.SetSuperCheckLogSearchTimer(false);
        StopAutoCQ();
        if (hooks.SetDigitalWindowCall)
            hooks.SetDigitalWindowCall(call, GetDefaultReport(activeRadio() ? activeRadio()->TrxModeName() : QString()));
        if (hooks.SetQSLManagerCall)
            hooks.SetQSLManagerCall(call);
        if (hooks.SetSuperCheckLogSearchTimer)
            hooks.SetSuperCheckLogSearchTimer(true);
        if (hooks.SetExtProgQSOField)
            hooks.SetExtProgQSOField(QStringLiteral("Call"), call);
        FQSOEntryCallFreq = activeRadio() ? activeRadio()->TrxFreqRx() : 0;
        FQSOEntryCallFromSpot = false;
        SetForm(nullptr);
        SetAction(1);
        if (!call.isEmpty() && hooks.RotorAutoRotation && hooks.RotorAutoRotation(false))
            TurnRotorToCall(call);
    }
    notifyPlugins(2);
}

void TActiveCall::SetQSOEntryCallData(const QString& call, uint64_t frequency, bool setFocus, bool fromSpot)
{
    const TActiveCallHooks& hooks = ActiveCallHooks();
    if (setFocus && ProgramServices().SetFocusToQSOEntryForm)
        ProgramServices().SetFocusToQSOEntryForm();
    SetQSOEntryCall(call);
    FQSOEntryCallFromSpot = fromSpot;
    FQSOEntryCallFreq = frequency;
    if (!call.isEmpty() && fromSpot && hooks.RotorAutoRotation && hooks.RotorAutoRotation(true))
        TurnRotorToCall(call);
}

void TActiveCall::TurnRotorToCall(const QString& call) const
{
    if (!ActiveCallHooks().TurnRotor)
        return;
    // A call of no known country has no bearing: the rotor stays.
    const TCountryData data = resolvedToday(call);
    if (data.MainPref.isEmpty())
        return;
    const TCoordinate home = MyData().HomeCoordinate;
    ActiveCallHooks().TurnRotor(call, int(std::nearbyint(GetAzimuth(home.Lat, home.Lon, data.Lat, data.Lon))));
}

TActiveCall* ActiveCall() { return activeCallInstance().get(); }

void CreateActiveCall()
{
    if (!activeCallInstance())
        activeCallInstance() = std::make_unique<TActiveCall>();
}

void FreeActiveCall() { activeCallInstance().reset(); }

void StopAutoCQ()
{
    const TActiveCallHooks& hooks = ActiveCallHooks();
    if (!hooks.AutoCQRunning || !hooks.SwitchAutoCQOff || !activeRadio())
        return;
    const QString modeClass = activeRadio()->TrxDXCCMode();
    TAutoCQWindow window;
    if (modeClass == QLatin1String("CW"))
        window = TAutoCQWindow::CW;
    else if (modeClass == QLatin1String("PHONE"))
        window = TAutoCQWindow::Voice;
    else if (modeClass == QLatin1String("RTTY") || modeClass == QLatin1String("DIGITAL"))
        window = TAutoCQWindow::Digital;
    else
        return;
    if (hooks.AutoCQRunning(window))
        hooks.SwitchAutoCQOff(window);
}
