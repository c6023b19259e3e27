/*
 * Obtains the status word of a spot and turns it into yes/no tests, a skimmer reply and XML lines.
 * The word comes from the contest hook or the log statistics, and the two sources use different
 * bits, so several functions have to know which one applies. The hooks are shared state that is
 * read anew at each call.
 */
#include "SpotStatus.h"
#include "log/CallStatus.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Spot.h"

namespace {

bool HookTrue(const std::function<bool()>& hook)
{
    return hook && hook();
}

bool ContestOpen()
{
    return HookTrue(SpotContestHooks().IsContestOpen);
}

}  // namespace

TSpotContestHooks& SpotContestHooks()
{
    static TSpotContestHooks hooks;
    return hooks;
}

uint32_t GetSpotCountryStatus(const QString& call, const QString& band, const QString& mode)
{
    const TSpotContestHooks& hooks = SpotContestHooks();
    // An open contest never falls back to the log statistics, even when its status hook is empty.
    if (HookTrue(hooks.IsContestOpen))
        return hooks.GetCountryStatusContest ? hooks.GetCountryStatusContest(call, band, mode)
                                             : SpotStatusErrorBandMode;
    return GetCallCountryStatus(call, band, mode);
}

uint32_t GetSpotCountryStatus(const TSpot& spot)
{
    return GetSpotCountryStatus(spot.GetDXCall(), spot.GetBandADIF(), spot.GetMode());
}

bool IsSpotDupe(uint32_t status)
{
    return (status & SpotStatusDupe) != 0;
}

bool IsSpotAlarmed(uint32_t status)
{
    // The contest state at the time of this call picks the test, so a word should be judged under
    // the state it was made in. Only the low byte counts here: 0x4010 is tested as 0x10.
    if (ContestOpen())
        return IsContestNeededStatus(uint8_t(status & 0xFF));
    return GetSpotAlarmStatus(status) >= cfsiNewCall;
}

bool IsSpotColored(uint32_t status)
{
    return HasHighlightedNeedStatus(status);
}

QString SkimmerStatusWord(uint32_t status)
{
    // Dupe outranks any need bit: 0x4800 gives DUPE, not BNDCTY.
    if (status & SpotStatusDupe)
        return QStringLiteral("DUPE");
    // Asks whether the contest window exists, not whether a contest is open. Either multiplier
    // bit, 0x10 or 0x20, gives NEWCTY.
    if (HookTrue(SpotContestHooks().ContestWindowExists))
        return (status & 0x30) ? QStringLiteral("NEWCTY") : QStringLiteral("NOTCFM");
    // Tested before 0x800, so a word with both bits, 0x2800, gives NEWCTY.
    if (status & 0x2000)
        return QStringLiteral("NEWCTY");
    if (status & 0x800)
        return QStringLiteral("BNDCTY");
    return QStringLiteral("NOTCFM");
}

QString SkimmerStatusCommand(const QString& call, uint64_t freqHz, uint32_t status)
{
    // Kilohertz with one decimal and "." whatever the program's separator;
    // integer arithmetic, so no rounding of a binary fraction moves it.
    const uint64_t tenths = (freqHz + 50) / 100;
    // For 14025150 the tenths are 140252, which gives "14025.2".
    const QString khz = QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
    return QStringLiteral("SKIMMER/STATUS ") + call + QLatin1Char(' ') + khz + QLatin1Char(' ') +
           SkimmerStatusWord(status);
}

QString SpotStatusXmlBlock(uint32_t status)
{
    QString text;
    // The order sets the rank: dupe, then double, then single. Contest and log bits are tested
    // together without asking for the contest state, so 0x20 and 0x2000 both give "double mult".
    if (status & SpotStatusDupe)
        text = QStringLiteral("dupe");
    else if (status & (0x2000 | 0x20))
        text = QStringLiteral("double mult");
    else if (status & (0x800 | 0x10))
        text = QStringLiteral("single mult");
    else
        return QString();
    return QStringLiteral("     <status>") + text + QStringLiteral("</status>\r\n") + QStringLiteral("     <statuslist>") +
           text + QStringLiteral("</statuslist>\r\n");
}

QString SpotStatusXmlBlock(const TSpot& spot)
{
    // Uses the word stored in the spot and looks nothing up again.
    return SpotStatusXmlBlock(spot.CountryStatus);
}
