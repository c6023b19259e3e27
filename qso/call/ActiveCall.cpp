#include "ActiveCall.h"

void RegisterActiveCallOwner(TActiveCallOwner*) {}
void UnregisterActiveCallOwner(TActiveCallOwner*) {}
TActiveCallOwner* ActiveCallOwner(TActiveCallOwnerKind) { return nullptr; }
TActiveCallHooks& ActiveCallHooks()
{
    static TActiveCallHooks hooks;
    return hooks;
}
QString ActiveCallStatisticField(int) { return {}; }
TActiveCall::TActiveCall() = default;
QString TActiveCall::Call() const { return {}; }
QString TActiveCall::BandADIF() const { return {}; }
uint64_t TActiveCall::Freq() const { return 0; }
QString TActiveCall::Mode() const { return {}; }
QString TActiveCall::GetQSOEntryCall() const { return {}; }
TCountryData TActiveCall::CountryData() const { return {}; }
bool TActiveCall::IsQSOEntryForm() const { return false; }
void TActiveCall::SetForm(TActiveCallOwner*) {}
TActiveCallOwner* TActiveCall::Form() const { return nullptr; }
void TActiveCall::SetAction(int8_t) {}
void TActiveCall::SetQSOEntryCall(const QString&) {}
void TActiveCall::SetQSOEntryCallData(const QString&, uint64_t, bool, bool) {}
bool TActiveCall::FormIs(TActiveCallOwnerKind) const { return false; }
void TActiveCall::TurnRotorToCall(const QString&) const {}
TActiveCall* ActiveCall() { return nullptr; }
void CreateActiveCall() {}
void FreeActiveCall() {}
void StopAutoCQ() {}
