// The second writer of the spot-file tests: appends <count> records to
// Temp/SpotsDataList.zr of <data folder>, one mutex hold per record, as a
// connection of the spot server does. Record i carries DX call <tag> and
// frequency i, so the reader can tell every record apart.
//   kavro_spot_appender <data folder> <mutex name> <count> <tag>
#include "spotserver/SpotFiles.h"
#include "Utils/station/Spot.h"
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    bool ok = false;
    const int count = args[3].toInt(&ok);
    if (!ok || count < 0)
        return 2;
    TSpotFiles files(args[1], args[2], nullptr);
    TSpot spot;
    spot.SetDXCall(args[4]);
    char record[TSpot::RecordSize];
    for (int i = 0; i < count; ++i) {
        spot.Freq = uint64_t(i);
        spot.EncodeTo(record);
        if (!files.AppendRecordToFileLocked(files.SpotsFile(), record, TSpot::RecordSize))
            return 3;
    }
    std::printf("DONE\n");
    return 0;
}
