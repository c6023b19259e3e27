// The texts on the channel between Kavro3 and Norwick, read at both ends:
// the input is one text as the channel delivers it. Norwick runs it as a
// command of Kavro3 (on a target that records what it is asked); Kavro3
// reads it as a reply of Norwick (status text, skimmer spots) through the
// link's read event, with its hooks recording.
// Oracle: a command reaches only connections 1 to 3; a skimmer spot that
// Kavro3 keeps or takes into QSO entry is on a frequency some radio may be
// on.
#include "fuzz/support/FuzzSupport.h"
#include "spots/norwick/SpotServerLink.h"
#include "spotserver/SpotServerCommands.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/station/ProgramServices.h"

namespace {

class TWebCluster : public TWebClusterControl {
public:
    void SetUse(bool) override {}
    void SetLoadOnce(bool) override {}
    void SetTimeInterval(int) override {}
    void Connect() override {}
    void Disconnect() override {}
};

class TTarget : public TSpotServerCommandTarget {
public:
    TWebCluster Web;
    static void Connection(int n) { FUZZ_CHECK_MSG(n >= 1 && n <= 3, QStringLiteral("connection %1").arg(n)); }
    void SetINIPath(const QString&) override {}
    void SetTelnetAutoLogin(int n, bool) override { Connection(n); }
    void SetTelnetLoginSuffix(int n, const QString&) override { Connection(n); }
    void SetTelnetSkimmer(int n, bool) override { Connection(n); }
    void ConnectTelnet(int n, const QString&) override { Connection(n); }
    void DisconnectTelnet(int n) override { Connection(n); }
    bool TelnetCmd(int n, const QString&) override
    {
        Connection(n);
        return true;
    }
    TWebClusterControl& WebCluster() override { return Web; }
    void ShowSetup() override {}
    void ReloadGeneralSetupFile() override {}
    void SetTimeZoneInfo() override {}
    void ContestOn() override {}
    void SetContestModes(const QStringList&) override {}
    void ContestOff() override {}
    void SetMyCall(const QString&) override {}
};

void InstallHooks()
{
    TSpotServerLinkHooks& h = SpotServerLinkHooks();
    h.StatusBarWrite = [](const QString&) {};
    h.SetSkimmerSpot = [](const QString& call, int64_t hz) {
        FUZZ_CHECK_MSG(IsRadioFrequencyHz(double(hz)), QStringLiteral("skimmer spot %1 at %2 Hz").arg(call).arg(hz));
    };
    h.QSOEntryCall = [] { return QString(); };
    h.ShowSkimmerMenu = [](const QString&, int, int) {};
    ProgramServices().InsertSpot = [](const QString& call, const QString&, uint64_t hz, const QString&, bool) {
        FUZZ_CHECK_MSG(IsRadioFrequencyHz(double(hz)), QStringLiteral("spot %1 taken at %2 Hz").arg(call).arg(hz));
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    static const bool hooks = (InstallHooks(), true);
    (void)hooks;
    const QString text = Utf8OrAnsiToString(FuzzBytes(data, size));
    TTarget target;
    TSpotServerCommands commands(target);
    commands.Handle(text);
    NorwickServerReadEvent(nullptr, text);
    return 0;
}
