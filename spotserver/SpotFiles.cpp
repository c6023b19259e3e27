#include "SpotFiles.h"
#include "SpotFilter.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Spot.h"
#include <QFile>
#include <QFileInfo>

int64_t ReadSpotFileCapBytes(const TZrIniFile& mainIni)
{
    const int32_t kb = mainIni.ReadInteger(QStringLiteral("SpotServer"), QStringLiteral("MaxSpotFileKB"), DefaultMaxSpotFileKB);
    return int64_t(std::max(kb, 1)) * 1024;
}

TSpotFiles::TSpotFiles(const QString& dataFolder, const QString& mutexName, TSpotFilters* filters)
    : FDataFolder(dataFolder), FMutex(CreateGlobalMutex(mutexName, false)), FFilters(filters)
{
}

TSpotFiles::~TSpotFiles() = default;

QString TSpotFiles::SpotsFile() const { return JoinPath(FDataFolder, QStringLiteral("Temp/SpotsDataList.zr")); }
QString TSpotFiles::MyCallSpotsFile() const { return JoinPath(FDataFolder, QStringLiteral("Temp/MyCallSpotsDataList.zr")); }
QString TSpotFiles::TelnetFile(int connection) const
{
    return JoinPath(FDataFolder, QStringLiteral("Temp/Telnet%1Str.tmp").arg(connection));
}

void TSpotFiles::SetMyCall(const QString& call)
{
    std::lock_guard<std::mutex> lock(FStateLock);
    FMyCall = call;
}

QString TSpotFiles::MyCall() const
{
    std::lock_guard<std::mutex> lock(FStateLock);
    return FMyCall;
}

void TSpotFiles::SetCapBytes(int64_t bytes)
{
    std::lock_guard<std::mutex> lock(FStateLock);
    FCapBytes = std::max<int64_t>(bytes, TSpot::RecordSize);
}

int64_t TSpotFiles::CapBytes() const
{
    std::lock_guard<std::mutex> lock(FStateLock);
    return FCapBytes;
}

TSpotFiles::TLock::TLock(TSpotFiles& files) : FFiles(files), FHeld(files.FMutex->Acquire(INFINITE_WAIT)) {}
TSpotFiles::TLock::~TLock()
{
    if (FHeld)
        FFiles.FMutex->Release();
}

bool TSpotFiles::AppendBytes(const QString& fileName, const QByteArray& bytes, int64_t units, QString* report,
                             const char* unitName)
{
    TLock lock(*this);
    if (!lock.Held())
        return false;  // the file layer cannot be guarded: skip rather than race the reader
    const int64_t size = QFileInfo(fileName).size();  // 0 when missing
    {
        std::lock_guard<std::mutex> state(FStateLock);
        int64_t& dropped = FDropped[fileName];
        if (size + bytes.size() > FCapBytes) {
            dropped += units;
            return false;
        }
        if (dropped > 0 && report) {
            *report = QStringLiteral("Spot file full: %1 %2 dropped [%3]")
                          .arg(dropped)
                          .arg(QLatin1String(unitName), QFileInfo(fileName).fileName());
        }
        dropped = 0;
    }
    return WriteToFile(fileName, bytes, false, true);
}

void TSpotFiles::ReportDrops(int source, const QString& line)
{
    if (source >= 1 && source <= 3)
        AppendTelnetLog(source, line);
    if (OnStatusLine)
        OnStatusLine(line);
}

bool TSpotFiles::AppendRecordToFileLocked(const QString& fileName, const char* record, int size)
{
    QString report;
    const bool ok = AppendBytes(fileName, QByteArray(record, size), 1, &report, "spots");
    if (!report.isEmpty())
        ReportDrops(0, report);
    return ok;
}

bool TSpotFiles::AppendTextToFileLocked(const QString& fileName, const QString& text)
{
    if (text.isEmpty())
        return true;
    QString report;
    const QByteArray bytes = StringToAnsi(text);
    const bool ok = AppendBytes(fileName, bytes, bytes.size(), &report, "characters");
    if (!report.isEmpty())
        AppendBytes(fileName, StringToAnsi(report + u'\n'), 0, nullptr, "characters");
    return ok;
}

void TSpotFiles::AppendTelnetLog(int connection, const QString& line)
{
    AppendTextToFileLocked(TelnetFile(connection), line + u'\n');
}

bool TSpotFiles::StoreAcceptedSpot(const TSpot& spot)
{
    const QString dxCall = spot.GetDXCall();
    const QString myCall = MyCall();
    const bool own = !myCall.isEmpty() && dxCall == myCall;
    const bool accepted = !FFilters || FFilters->IsSpotAccepted(dxCall, spot.GetSpotterCall(), spot.GetBandADIF(),
                                                                spot.GetMode(), spot.GetCountry(), spot.SpotSource);
    if (!accepted && !own)
        return false;
    char record[TSpot::RecordSize];
    spot.EncodeTo(record);
    TLock lock(*this);
    QString report;
    if (accepted) {
        AppendBytes(SpotsFile(), QByteArray(record, TSpot::RecordSize), 1, &report, "spots");
        if (!report.isEmpty())
            ReportDrops(spot.SpotSource, report);
    }
    if (own) {
        report.clear();
        AppendBytes(MyCallSpotsFile(), QByteArray(record, TSpot::RecordSize), 1, &report, "spots");
        if (!report.isEmpty())
            ReportDrops(spot.SpotSource, report);
    }
    return accepted;
}

void TSpotFiles::StoreAcceptedSpots(const std::vector<TSpot>& spots)
{
    if (spots.empty())
        return;
    TLock lock(*this);
    for (const TSpot& spot : spots)
        StoreAcceptedSpot(spot);
}

void TSpotFiles::DeleteExchangeFiles()
{
    TLock lock(*this);
    const QString files[] = {TelnetFile(1), TelnetFile(2), TelnetFile(3), SpotsFile(), MyCallSpotsFile()};
    for (const QString& f : files)
        QFile::remove(f);
    std::lock_guard<std::mutex> state(FStateLock);
    FDropped.clear();
}

int64_t TSpotFiles::DroppedCount(const QString& fileName) const
{
    std::lock_guard<std::mutex> lock(FStateLock);
    const auto it = FDropped.find(fileName);
    return it == FDropped.end() ? 0 : it->second;
}
