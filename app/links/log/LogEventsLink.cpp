/*
 * Connects a log data module with the work that follows a stored or deleted row. Installing sets
 * the data set's handlers, remembers the module for StoredQSOAsADIF and registers nine steps with
 * the log listeners; uninstalling takes this down in reverse. Of the steps built here, two send a
 * datagram for an inserted QSO and one keeps the last activity; the others come from other links.
 * The tokens in gStepTokens tie registering and removing together.
 */
#include "LogEventsLink.h"
#include "app/links/contest/ContestLink.h"
#include "app/links/qso/GridLink.h"
#include "QSLLink.h"
#include "app/links/spots/SpotsLink.h"
#include "app/commands/LogNetwork.h"
#include "app/window/TimersKavro.h"
#include "contest/ContestPluginHost.h"
#include "exchange/adif/ADIFWriter.h"
#include "log/LogDataModule.h"
#include "log/LogDataSetEvents.h"
#include "log/LogHost.h"
#include "log/LogListener.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/ZrException.h"
#include "Utils/net/UDPServer.h"
#include "Utils/station/MyData.h"
#include <QUuid>
#include <iterator>
#include <type_traits>
#include <utility>

namespace {

TLogDataModule* gAdifModule = nullptr;  // the module whose follow-up is installed

// The datagrams' failures are shown and the follow-up goes on; a missing
// listener on the other end is not noticed.
void SendDatagram(const QString& host, int port, const QByteArray& bytes)
{
    try {
        SendUDPString(host, uint16_t(port), bytes);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_ICONERROR, false);
    }
}

// Contact_Send_N1MM: the "contactinfo" datagram of a new QSO.
TLogListener ContactInfoDatagram()
{
    TLogListener l;
    l.Posted = [](const TLogPosted& p) {
        // The setup is asked at each posting, so a changed address or switch counts from the next
        // QSO without installing again.
        const TBroadcastDataSetup& b = BroadcastDataSetup();
        if (p.Kind != TLogPosted::TKind::Inserted || !b.Contact_Send_N1MM)
            return;
        TContactInfoStation station;
        station.MyCall = MyData().GetCallsign();
        station.RadioNr = LogHost().ActiveRadioNumber();
        station.StationName = GetLocalHostName();
        // Each datagram gets a fresh identifier; Id128 writes it as 32 hex digits without braces
        // or hyphens.
        station.ID = QUuid::createUuid().toString(QUuid::Id128);
        SendDatagram(b.ContactAddress_Send_N1MM, b.ContactPort_Send_N1MM,
                     GetContactInfoXml([&p](const QString& field) { return p.Value(field); }, station));
    };
    return l;
}

// Contact_Send_ADIF: the ADIF record of a new QSO, as ANSI bytes.
TLogListener ADIFDatagram()
{
    TLogListener l;
    l.Posted = [](const TLogPosted& p) {
        const TBroadcastDataSetup& b = BroadcastDataSetup();
        // The text is looked at last, so p.ADIF() is called only for a new QSO with the sending
        // switched on; an empty record sends nothing.
        if (p.Kind == TLogPosted::TKind::Inserted && b.Contact_Send_ADIF && !p.ADIF().isEmpty())
            SendDatagram(b.ContactAddress_Send_ADIF, b.ContactPort_Send_ADIF, StringToAnsi(p.ADIF()));
    };
    return l;
}

// The last activity is now and LastActivityTimer runs (one that runs is
// not restarted).
TLogListener LastActivity(TTimersKavro* timers)
{
    TLogListener l;
    l.Posted = [timers](const TLogPosted&) {
        if (!timers)
            return;
        timers->SetLastActivityNow();
        if (!timers->LastActivityTimer.isActive())
            timers->LastActivityTimer.start();
    };
    return l;
}

// One token per step, in the order of the steps array; 0 stands for a step that is not registered.
int gStepTokens[9] = {};

}  // namespace

QString StoredQSOAsADIF(int64_t keyField)
{
    if (!gAdifModule)
        return QString();
    return GetQSOAsADIF(gAdifModule->LogConnection(), gAdifModule->LogName(), keyField, ADIFDestInternal);
}

void InstallLogFollowUp(TTimersKavro* timers, const TLogStepWrap& wrap)
{
    const std::pair<const char*, TLogListener> steps[] = {
        {"spot recolouring", SpotRecolouring()},
        {"log network", LogNetworkFollowUp()},
        {"real-time uploads", RealTimeUploads()},
        {"contest-logger datagram", ContactInfoDatagram()},
        {"ADIF datagram", ADIFDatagram()},
        {"grid totals", GridTotals()},
        {"plug-in events", PluginLogEvents()},
        {"last activity", LastActivity(timers)},
        {"contest recalculation", ContestRecalculation()},
    };
    // A tenth step without a tenth token would run past gStepTokens in the loop below; this stops
    // the build instead.
    static_assert(std::extent_v<decltype(steps)> == std::extent_v<decltype(gStepTokens)>);
    for (size_t i = 0; i < std::size(steps); ++i)
        LogListeners().PutStep(gStepTokens[i], wrap ? wrap(steps[i].first, steps[i].second) : steps[i].second);
}

void UninstallLogFollowUp()
{
    for (int& token : gStepTokens) {
        LogListeners().Remove(token);
        token = 0;
    }
}

void InstallLogEventsLink(TLogDataModule& module, TTimersKavro* timers)
{
    InstallLogDataSetEvents(module);
    gAdifModule = &module;
    InstallLogFollowUp(timers);
}

void UninstallLogEventsLink(TLogDataModule& module)
{
    // The steps go first, while the module and its handlers are still in place.
    UninstallLogFollowUp();
    // A different module installed in the meantime stays the source for StoredQSOAsADIF.
    if (gAdifModule == &module)
        gAdifModule = nullptr;
    UninstallLogDataSetEvents(module);
}
