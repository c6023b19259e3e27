#pragma once
// Kavro3's end of the log data set's follow-up: the handlers are installed
// on the log data module, and the follow-up steps of a stored or deleted
// row are registered with the log's listeners, in their order, here and
// nowhere else.
#include <QString>
#include <cstdint>
#include <functional>

class TLogDataModule;
class TTimersKavro;
struct TLogListener;

// After the log data module is made (start-up): its handlers and
// InstallLogFollowUp. The timers outlive the module.
void InstallLogEventsLink(TLogDataModule& module, TTimersKavro* timers);
// Shut-down, before the module goes: the steps and the handlers.
void UninstallLogEventsLink(TLogDataModule& module);

// A step as it is registered: its name and listener. A test wraps the steps
// to see them run; the program registers them as they are.
using TLogStepWrap = std::function<TLogListener(const char* name, TLogListener step)>;
// Registers the follow-up steps (again in their places when they are
// registered), in this order:
//   "spot recolouring"          SpotRecolouring (SpotsLink.h)
//   "log network"               LogNetworkFollowUp (app/commands/LogNetwork.h)
//   "real-time uploads"         RealTimeUploads (QSLLink.h)
//   "contest-logger datagram"   the "contactinfo" datagram of a new QSO
//   "ADIF datagram"             the ADIF datagram of a new QSO
//   "grid totals"               GridTotals (GridLink.h)
//   "plug-in events"            PluginLogEvents (contest/ContestPluginHost.h)
//   "last activity"             the timers' last activity and LastActivityTimer
//   "contest recalculation"     ContestRecalculation (ContestLink.h)
// Without timers the last activity is not kept.
void InstallLogFollowUp(TTimersKavro* timers, const TLogStepWrap& wrap = {});
void UninstallLogFollowUp();

// The stored QSO with this KeyField as one ADIF record, for the log network
// and the ADIF datagram (the log host's); empty while no module's
// follow-up is installed.
QString StoredQSOAsADIF(int64_t keyField);
