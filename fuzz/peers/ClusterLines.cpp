// What a telnet DX cluster sends, read on both sides: Norwick's connection
// cuts a packet into lines (LF, the text cleaned) and parses its spot lines,
// answers the skimmer probe and reads the skimmer notices; Kavro3's cluster
// window reads the same text as Norwick hands it over (BEL, CR and LF end a
// line) into its panes, its announcements and talk messages, the solar
// indices of WWV and WCY bulletins, and the spots of the lines clicked.
// The first byte tells where the text is cut in two hand-overs.
// Oracle: the window's pane lines are the same for the text in one piece
// and in two (the announcements are not: the window classifies the piece
// of each reading, not the line it completes); every spot either side takes
// is on a frequency some radio may be on, with a call; the probe's answer
// is one line.
#include "fuzz/support/FuzzPieces.h"
#include "fuzz/support/FuzzSpotModes.h"
#include "spots/window/ClusterTelnet.h"
#include "spots/norwick/ClusterText.h"
#include "spotserver/SpotLine.h"
#include "spotserver/Telnet.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/station/Spot.h"

namespace {


struct TWindowSide {
    TThreadsafeStringList Telnet, Announce, Messages;
    QStringList Indices;
    TClusterTextReader Reader;
    TWindowSide()
        : Reader({{&Telnet, nullptr, nullptr}, &Announce, &Messages},
                 {{}, [this](int sfi, int a, double k, const QString&) { Indices << QStringLiteral("%1/%2/%3").arg(sfi).arg(a).arg(k); }, {}})
    {
    }
    QString State() { return Telnet.GetText(); }
};

void CheckSpot(const TSpot& spot, const QString& line)
{
    FUZZ_CHECK_MSG(IsRadioFrequencyHz(double(spot.Freq)), QStringLiteral("%1 Hz: ").arg(spot.Freq) + line);
    FUZZ_CHECK_MSG(!spot.GetDXCall().isEmpty(), line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TSpotModes& modes = FuzzSpotModes();
    TFuzzPieces pieces;
    if (!FuzzPieces(data, size, pieces))
        return 0;
    const QByteArray& text = pieces.Stream;
    const TSpotClock clock = TSpotClock::Read();

    // Norwick's connection: the packet's lines.
    const QStringList lines = CleanTelnetText(AnsiToString(text)).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        TSpot spot;
        if (!IsSpotLine(line)) {
            SkimmerNoticeText(line, {QStringLiteral("none"), {}});
            continue;
        }
        switch (ParseTelnetLine(line, spot, modes, clock)) {
        case TTelnetLineKind::Spot:
            CheckSpot(spot, line);
            break;
        case TTelnetLineKind::SkimmerProbe: {
            const QByteArray reply = SkimmerProbeReply(spot);
            FUZZ_CHECK(reply.endsWith("\r\n") && reply.count('\n') == 1);
            break;
        }
        case TTelnetLineKind::Ignored:
            break;
        }
    }

    // The cluster window: the text in one piece and in two.
    TWindowSide whole;
    whole.Reader.ReadTelnetBytes(1, text);
    TWindowSide twice;
    twice.Reader.ReadTelnetBytes(1, pieces.First());
    twice.Reader.ReadTelnetBytes(1, pieces.Second());
    const QString one = whole.State(), two = twice.State();
    FUZZ_CHECK_MSG(one == two, QStringLiteral("one piece:\n") + one + QStringLiteral("\ntwo pieces:\n") + two);
    QStringList shown;
    whole.Telnet.GetStrings(shown, false, 0, -1, 0);
    for (const QString& line : shown) {
        TSpot spot;
        if (ParseTelnetSpotLine(line, spot, modes))
            CheckSpot(spot, line);
        TelnetLineColouring(line, true);
        IsTalkMessageLine(line);
    }
    return 0;
}
