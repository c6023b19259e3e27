// A web cluster's page as Norwick's collector reads it: the page (8-bit)
// cut between the cluster's markers into lines, tags removed, and the
// lines cut into spots by the cluster's columns (the defaults of a cluster
// file without keys).
// Oracle: every spot is on a frequency some radio may be on, has a call and
// is marked as a web-cluster spot.
#include "fuzz/support/FuzzSpotModes.h"
#include "spotserver/SpotLine.h"
#include "spotserver/SpotServerCommands.h"
#include "spotserver/WebCluster.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/station/Spot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TSpotModes& modes = FuzzSpotModes();
    static const TWWWClusterSetup setup = DefaultWWWClusterSetup();
    const QString page = AnsiToString(FuzzBytes(data, size));
    QStringList lines;
    if (!CutWWWClusterPage(page, setup.ParseBegin, setup.ParseEnd, lines))
        return 0;
    for (const TSpot& spot : ParseWWWClusterLines(lines, setup.Columns, modes, TSpotClock::Read())) {
        FUZZ_CHECK_MSG(IsRadioFrequencyHz(double(spot.Freq)), QStringLiteral("%1 Hz").arg(spot.Freq));
        FUZZ_CHECK(!spot.GetDXCall().isEmpty());
        FUZZ_CHECK(spot.SpotSource == 4);
    }
    return 0;
}
