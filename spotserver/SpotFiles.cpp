/*
 * Appends spots and connection text to files shared with another process, under a named mutex and
 * a size cap. A batch is filtered in memory first, then written with one append per file.
 * AppendBytes is the single place that measures a file, decides what fits and counts the rest; its
 * callers only deliver the status line owed for earlier drops. The named mutex guards the files,
 * while `FStateLock` guards the call, the cap and the drop counts. Where both are held, the named
 * mutex is taken first.
 */
#include "SpotFiles.h"
#include "SpotFilter.h"
#include "SpotLine.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Spot.h"
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

int64_t ReadSpotFileCapBytes(const TZrIniFile& mainIni)
{
    const int32_t kb = mainIni.ReadInteger(QStringLiteral("SpotServer"), QStringLiteral("MaxSpotFileKB"), DefaultMaxSpotFileKB);
    // A setting of 0 or less becomes 1 KB. Widening before the multiplication keeps large settings
    // from overflowing 32 bits.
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
    // The cap is never below one record, so an empty spot file can always take at least one.
    FCapBytes = std::max<int64_t>(bytes, TSpot::RecordSize);
}

int64_t TSpotFiles::CapBytes() const
{
    std::lock_guard<std::mutex> lock(FStateLock);
    return FCapBytes;
}

// Waits without a time limit. The result is kept so that the destructor releases only a mutex that
// was really acquired.
TSpotFiles::TLock::TLock(TSpotFiles& files) : FFiles(files), FHeld(files.FMutex->Acquire(INFINITE_WAIT)) {}
TSpotFiles::TLock::~TLock()
{
    if (FHeld)
        FFiles.FMutex->Release();
}

// Returns true only when everything was written, so a partly stored batch gives false although
// some records are in the file.
bool TSpotFiles::AppendBytes(const QString& fileName, const QByteArray& bytes, int recordSize, QString* report)
{
    TLock lock(*this);
    if (!lock.Held())
        return false;  // the file layer cannot be guarded: skip rather than race the reader
    // Records are kept whole, as many as fit; a text goes in whole or not at all.
    const int64_t units = recordSize > 0 ? bytes.size() / recordSize : bytes.size();
    // The size is taken from the open file: one open per append, and the
    // file is created when missing.
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        MSG(QStringLiteral("Error write to file: ") + fileName + QStringLiteral("\r\n") + f.errorString(),
            QStringLiteral("Error!"), MB_ICONERROR, true);
        return false;
    }
    // Measured under the mutex, so the other side cannot empty the file between this and the
    // write.
    struct stat st {};
    const int64_t size = ::fstat(f.handle(), &st) == 0 ? int64_t(st.st_size) : f.size();
    int64_t keepBytes = 0;
    {
        std::lock_guard<std::mutex> state(FStateLock);
        int64_t& dropped = FDropped[fileName];
        const int64_t room = std::max<int64_t>(0, FCapBytes - size);
        // With 100-byte records, 250 bytes of room and five records, two are kept (200 bytes) and
        // three counted as dropped. A 300-byte text in the same room is dropped whole and counts
        // 300.
        keepBytes = recordSize > 0 ? std::min<int64_t>(units, room / recordSize) * recordSize
                                   : (bytes.size() <= room ? bytes.size() : 0);
        // The report covers earlier drops only. If four were owed and this append keeps two of
        // five, the line says 4 and the count restarts at 3.
        if (keepBytes > 0 && dropped > 0 && report)
            *report = QStringLiteral("Spot file full: %1 %2 dropped [%3]")
                          .arg(dropped)
                          .arg(QLatin1String(recordSize > 0 ? "spots" : "characters"), QFileInfo(fileName).fileName());
        if (keepBytes > 0)
            dropped = 0;
        dropped += recordSize > 0 ? units - keepBytes / recordSize : (keepBytes > 0 ? 0 : units);
    }
    if (keepBytes == 0) {
        const bool created = size == 0;
        f.close();
        // Only a file that was empty on opening is removed; a full one keeps its contents.
        if (created)
            f.remove();  // no empty file for the reader
        return bytes.isEmpty();
    }
    if (f.write(bytes.constData(), keepBytes) != keepBytes || !f.flush()) {
        MSG(QStringLiteral("Error write to file: ") + fileName + QStringLiteral("\r\n") + f.errorString(),
            QStringLiteral("Error!"), MB_ICONERROR, true);
        return false;
    }
    return keepBytes == bytes.size();
}

void TSpotFiles::ReportDrops(int source, const QString& line)
{
    // Connections 1 to 3 have a text file for the line; any other source reaches only the
    // callback.
    if (source >= 1 && source <= 3)
        AppendTelnetLog(source, line);
    if (OnStatusLine)
        OnStatusLine(line);
}

bool TSpotFiles::AppendRecordToFileLocked(const QString& fileName, const char* record, int size)
{
    QString report;
    const bool ok = AppendBytes(fileName, QByteArray(record, size), size, &report);
    // Source 0 has no text file, so this report goes to `OnStatusLine` alone.
    if (!report.isEmpty())
        ReportDrops(0, report);
    return ok;
}

bool TSpotFiles::AppendTextToFileLocked(const QString& fileName, const QString& text)
{
    return AppendTextToFileLocked(fileName, StringToAnsi(text));
}

bool TSpotFiles::AppendTextToFileLocked(const QString& fileName, const QByteArray& ansiText)
{
    if (ansiText.isEmpty())
        return true;
    QString report;
    const bool ok = AppendBytes(fileName, ansiText, 0, &report);
    // The notice follows the text in the same file. It is appended without a report of its own,
    // which keeps one notice from producing another.
    if (!report.isEmpty())
        AppendBytes(fileName, StringToAnsi(report + u'\n'), 0, nullptr);
    return ok;
}

void TSpotFiles::AppendTelnetLog(int connection, const QString& line)
{
    AppendTextToFileLocked(TelnetFile(connection), line + u'\n');
}

// The result is the filter's verdict, not the outcome of the write: an accepted spot that no
// longer fits still gives true.
bool TSpotFiles::StoreAcceptedSpot(const TSpot& spot)
{
    return StoreBatch(&spot, 1, TSpotClock::Read().LocalDay) > 0;
}

void TSpotFiles::StoreAcceptedSpots(const std::vector<TSpot>& spots, const TSpotClock* clock)
{
    if (!spots.empty())
        StoreBatch(spots.data(), spots.size(), clock ? clock->LocalDay : TSpotClock::Read().LocalDay);
}

int TSpotFiles::StoreBatch(const TSpot* spots, size_t count, int32_t day)
{
    // The filter is asked for every spot (it also notes the spotter); then
    // one mutex hold and one write per file for the whole packet.
    const QString myCall = MyCall();
    QByteArray accepted, own;
    accepted.reserve(qsizetype(count) * TSpot::RecordSize);
    int acceptedCount = 0;
    for (size_t i = 0; i < count; ++i) {
        const TSpot& spot = spots[i];
        const QString dxCall = spot.GetDXCall();
        // Independent of the filter: an own spot that is rejected still goes to the own file, and
        // an accepted one goes to both. With no call set, nothing is own.
        const bool isOwn = !myCall.isEmpty() && dxCall == myCall;
        if (!FFilters || FFilters->IsSpotAccepted(dxCall, spot.GetSpotterCall(), spot.GetBandADIF(), spot.GetMode(),
                                                  spot.GetCountry(), spot.SpotSource, day)) {
            AppendSpotRecord(accepted, spot);
            ++acceptedCount;
        }
        if (isOwn)
            AppendSpotRecord(own, spot);
    }
    if (accepted.isEmpty() && own.isEmpty())
        return 0;
    // One source stands for the whole batch, so a drop report goes to the last spot's connection.
    // `count` is above zero here, since something was collected.
    const uint8_t source = spots[count - 1].SpotSource;
    // Held across both files, so the reader cannot come in between the two appends.
    TLock lock(*this);
    for (const auto& [file, bytes] : {std::pair{SpotsFile(), &accepted}, std::pair{MyCallSpotsFile(), &own}}) {
        if (bytes->isEmpty())
            continue;
        QString report;
        AppendBytes(file, *bytes, TSpot::RecordSize, &report);
        if (!report.isEmpty())
            ReportDrops(source, report);
    }
    return acceptedCount;
}

void TSpotFiles::DeleteExchangeFiles()
{
    TLock lock(*this);
    const QString files[] = {TelnetFile(1), TelnetFile(2), TelnetFile(3), SpotsFile(), MyCallSpotsFile()};
    for (const QString& f : files)
        QFile::remove(f);
    std::lock_guard<std::mutex> state(FStateLock);
    // The next files start empty, so no status line is owed for drops from the deleted ones.
    FDropped.clear();
}

// A file that has no entry yet counts as 0, and asking does not create one.
int64_t TSpotFiles::DroppedCount(const QString& fileName) const
{
    std::lock_guard<std::mutex> lock(FStateLock);
    const auto it = FDropped.find(fileName);
    return it == FDropped.end() ? 0 : it->second;
}
