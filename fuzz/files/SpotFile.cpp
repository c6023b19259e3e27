// The spot files (Temp/SpotsDataList.zr and MyCallSpotsDataList.zr):
// records of 277 bytes back to back, as the spot server appends them.
// Oracle: the records read write back to bytes that read to the same
// records and write to the same bytes again.
#include "fuzz/support/FuzzSupport.h"
#include "Utils/station/Spot.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace {

QByteArray Encode(const std::vector<TSpot>& spots)
{
    QByteArray out;
    for (const TSpot& s : spots)
        AppendSpotRecord(out, s);
    return out;
}

QString Texts(const TSpot& s)
{
    return QStringList{s.GetDXCall(), s.GetCountry(), s.GetInfo(), s.GetSpotterCall(), s.GetBandADIF(), s.GetMode(),
                       s.GetIOTA()}
        .join(u'|');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    std::vector<TSpot> spots;
    const int count = DecodeSpotRecords(reinterpret_cast<const char*>(data), int64_t(size), spots);
    FUZZ_CHECK(count == int(size / TSpot::RecordSize) && size_t(count) == spots.size());
    const QByteArray written = Encode(spots);
    FUZZ_CHECK(written.size() == qsizetype(count) * TSpot::RecordSize);

    std::vector<TSpot> again;
    DecodeSpotRecords(written.constData(), written.size(), again);
    FUZZ_CHECK(again.size() == spots.size());
    for (size_t i = 0; i < spots.size(); ++i) {
        // A time that is no number equals nothing, itself included.
        if (!std::isnan(spots[i].DateTimeSpot))
            FUZZ_CHECK(again[i].IsEqual(spots[i]));
        FUZZ_CHECK_MSG(Texts(again[i]) == Texts(spots[i]), Texts(spots[i]) + QStringLiteral(" / ") + Texts(again[i]));
        FUZZ_CHECK(again[i].ToBytes() == spots[i].ToBytes());
    }
    FUZZ_CHECK(Encode(again) == written);
    return 0;
}
