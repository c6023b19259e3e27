// What a GPS receiver sends on its serial port: NMEA 0183 sentences as
// bytes, read by the GPS reader. The first byte tells where the stream is
// cut in two reads (a serial port delivers what has come).
// Oracle: two reads give the sentences, errors and values of one; a valid
// fix lies on the earth (latitude within 90, longitude within 180 degrees)
// with finite speed and course, and the position texts are made of it.
#include "fuzz/support/FuzzPieces.h"
#include "radio/gps/GPS.h"
#include <cmath>

namespace {

struct TRecorder {
    TNmeaReader Reader;
    QStringList Events;
    TRecorder()
    {
        Reader.Tone = [](int, int) {};
        Reader.OnSentence = [this](TNmeaReader*, const QString& id, const QStringList& fields) {
            Events << id + u'=' + fields.join(u',');
        };
        Reader.OnValidFix = [this](TNmeaReader*, double lat, double lon, double sog, double cog) {
            FUZZ_CHECK_MSG(std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 && std::fabs(lon) <= 180,
                           QStringLiteral("fix at %1, %2").arg(lat).arg(lon));
            FUZZ_CHECK(std::isfinite(sog) && std::isfinite(cog));
            Events << QStringLiteral("fix %1 %2").arg(lat, 0, 'g', 17).arg(lon, 0, 'g', 17);
        };
        Reader.OnFixLoss = [this](TNmeaReader*) { Events << QStringLiteral("loss"); };
        Reader.OnError = [this](TNmeaReader*, const QString& e) { Events << QStringLiteral("error ") + e; };
        Reader.OnFixProgress = [this](TNmeaReader*, const QString& p, int d) { Events << p + QString::number(d); };
        Reader.OnFixQuality = [this](TNmeaReader*, const QString& q, int n) { Events << q + QString::number(n); };
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    TFuzzPieces in;
    if (!FuzzPieces(data, size, in))
        return 0;
    const QByteArray& stream = in.Stream;

    TRecorder whole;
    whole.Reader.Feed(stream);
    TRecorder pieces;
    pieces.Reader.Feed(in.First());
    pieces.Reader.Feed(in.Second());
    FUZZ_CHECK_MSG(whole.Events == pieces.Events, whole.Events.join(u'|') + QStringLiteral("\n  ") + pieces.Events.join(u'|'));

    const TNmeaReader& r = whole.Reader;
    if (r.FixValid()) {
        FUZZ_CHECK_MSG(std::isfinite(r.LatInDeg()) && std::fabs(r.LatInDeg()) <= 90, QString::number(r.LatInDeg()));
        FUZZ_CHECK_MSG(std::isfinite(r.LonInDeg()) && std::fabs(r.LonInDeg()) <= 180, QString::number(r.LonInDeg()));
    }
    r.LatAsStr();
    r.LonAsStr();
    r.Speed();
    r.Altitude();
    return 0;
}
