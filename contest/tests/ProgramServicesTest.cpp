// The program services as their callers in several libraries reach them:
// each service from two callers of different libraries where there are two
// below the contest window, and each caller's empty meaning while the
// service is unfilled.
#include "Utils/station/ProgramServices.h"
#include "contest/ContestPluginHost.h"
#include "contest_plugins/ContestPluginLibrary.h"
#include "contest_plugins/PluginAPI.h"
#include "log/StatisticRebuild.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "spots/norwick/SpotServerLink.h"
#include "spots/bandmap/BandMapHooks.h"
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A text as the plug-in boundary passes it (length-prefixed), for one call.
struct TBoundaryText {
    explicit TBoundaryText(const QString& text) : S(NewKavroStr(text)) {}
    ~TBoundaryText() { KavroFreeString(S); }
    KavroBStr S;
};

// Fills every service with a recorder of what reached it; empties them again.
struct TRecordedServices {
    QStringList Calls;
    explicit TRecordedServices(bool fill)
    {
        ProgramServices() = TProgramServices();
        if (!fill)
            return;
        TProgramServices& s = ProgramServices();
        s.MainKeyDown = [this](QObject* sender, uint16_t& key, TShiftState shift) {
            Calls << QStringLiteral("key %1 %2 %3").arg(key).arg(int(shift)).arg(sender ? "sender" : "none");
            return true;
        };
        s.InsertSpot = [this](const QString& call, const QString& info, uint64_t hz, const QString& mode, bool go) {
            Calls << QStringLiteral("spot %1 [%2] %3 [%4] %5").arg(call, info).arg(hz).arg(mode).arg(go);
        };
        s.SetShowSpotOnWindows = [this](bool show) { Calls << QStringLiteral("spots %1").arg(show); };
    }
    ~TRecordedServices() { ProgramServices() = TProgramServices(); }
};

struct TCallerCase {
    const char* Caller;
    std::function<bool()> Run;  // what the caller answers (true where it answers nothing)
    QStringList Filled;         // what reaches the services when they are filled
    bool AnswerFilled;
    bool AnswerEmpty;  // while the services are unfilled
};

const std::vector<TCallerCase>& Callers()
{
    static const std::vector<TCallerCase> cases = {
        // The main window's key handler: F5 is virtual key 0x74, Ctrl+F5 with shift state 4.
        {"a QSO entry tool window's key (qso)", [] { return ForwardKeyToMainForm(Qt::Key_F5, Qt::NoModifier); },
         {"key 116 0 none"}, true, false},
        {"a band map's key (spots)",
         [] { return SpotWindowKeyToMainForm(nullptr, Qt::Key_F5, Qt::ControlModifier); }, {"key 116 4 none"}, true, false},
        // The spot insert: the call, no info, the frequency, no mode, the radio tuned.
        {"the spot server's skimmer reply (spots)",
         [] {
             NorwickServerReadEvent(nullptr, QStringLiteral("SKIMMER:1:K1ABC:7001000"));
             return true;
         },
         {"spot K1ABC [] 7001000 [] 1"}, true, true},
        {"the plug-ins' host entry 11 (contest)",
         [] {
             const TBoundaryText call(QStringLiteral("K2ABC")), info(QStringLiteral("up 1")), mode(QStringLiteral("CW"));
             KavroFunctions()->HostInsertSpot(call.S, info.S, 7002000, mode.S, 0x100);  // only the lowest byte counts
             return true;
         },
         {"spot K2ABC [up 1] 7002000 [CW] 0"}, true, true},
        // The spot pause around the statistics' steps.
        {"the statistics' steps (log)",
         [] {
             BeforeRecalculateStatistic();
             AfterRecalculateStatistic();
             return true;
         },
         {"spots 0", "spots 1"}, true, true},
    };
    return cases;
}

}  // namespace

TEST(ProgramServices, EachCallerReachesItsService)
{
    for (const TCallerCase& c : Callers()) {
        TRecordedServices services(true);
        EXPECT_EQ(c.Run(), c.AnswerFilled) << c.Caller;
        EXPECT_EQ(services.Calls, c.Filled) << c.Caller;
    }
}

// Unfilled: a key goes nowhere (the caller keeps it), no spot is taken,
// nothing is paused, and no caller fails.
TEST(ProgramServices, EmptyServicesMeanNothingHappens)
{
    for (const TCallerCase& c : Callers()) {
        TRecordedServices services(false);
        EXPECT_EQ(c.Run(), c.AnswerEmpty) << c.Caller;
        EXPECT_TRUE(services.Calls.isEmpty()) << c.Caller;
    }
}
