#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct TSpot;
struct TSpotClock;
class TSpotFilters;
class TZrIniFile;
class TZrNamedMutex;

// The spot server's side of the exchange files under the data folder's
// Temp/: spot records appended to SpotsDataList.zr and
// MyCallSpotsDataList.zr, the connections' text to Telnet<n>Str.tmp. Every
// append holds the spot mutex shared with the main program, which takes a
// whole file and deletes it under the same mutex; so a record is in the
// file it drains or in the next one, never lost or read twice.
//
// While the main program does not drain, a file stops growing at the cap
// (SpotServer/MaxSpotFileKB of the main settings file): what does not fit
// is dropped and counted, and once the file has room again a status line
// says how much was dropped.

constexpr int DefaultMaxSpotFileKB = 16384;
// SpotServer/MaxSpotFileKB, at least 1.
int64_t ReadSpotFileCapBytes(const TZrIniFile& mainIni);

class TSpotFiles {
public:
    // `mutexName`: the program's base name + ".Mutex" (CreateGlobalMutex
    // adds the global prefix). `filters` may be null: every spot passes.
    TSpotFiles(const QString& dataFolder, const QString& mutexName, TSpotFilters* filters);
    ~TSpotFiles();

    QString SpotsFile() const;        // Temp/SpotsDataList.zr
    QString MyCallSpotsFile() const;  // Temp/MyCallSpotsDataList.zr
    QString TelnetFile(int connection) const;  // Temp/Telnet<n>Str.tmp
    TZrNamedMutex& Mutex() { return *FMutex; }

    void SetMyCall(const QString& call);
    QString MyCall() const;
    void SetCapBytes(int64_t bytes);
    int64_t CapBytes() const;

    // Holds the spot mutex for its lifetime (one packet's records and text);
    // the appends inside take it again without waiting.
    class TLock {
    public:
        explicit TLock(TSpotFiles& files);
        ~TLock();
        TLock(const TLock&) = delete;
        TLock& operator=(const TLock&) = delete;
        bool Held() const { return FHeld; }

    private:
        TSpotFiles& FFiles;
        bool FHeld = false;
    };

    // The own call's spot goes to MyCallSpotsDataList.zr, an accepted one
    // (the filter of its source) to SpotsDataList.zr; the filter is asked
    // for every spot. Returns whether the filter accepted it.
    bool StoreAcceptedSpot(const TSpot& spot);
    // One mutex hold and one write per file for all of them (a packet);
    // `clock`: the packet's reading of the clock, when the caller has one.
    void StoreAcceptedSpots(const std::vector<TSpot>& spots, const TSpotClock* clock = nullptr);

    // Whole records only; false when the record was dropped (cap) or the
    // write failed (reported by the file layer).
    bool AppendRecordToFileLocked(const QString& fileName, const char* record, int size);
    // The text in the ANSI code page.
    bool AppendTextToFileLocked(const QString& fileName, const QString& text);
    // Text already in the ANSI code page (a connection's received bytes).
    bool AppendTextToFileLocked(const QString& fileName, const QByteArray& ansiText);
    // line + LF to the connection's text file.
    void AppendTelnetLog(int connection, const QString& line);

    // Deletes the five exchange files under the mutex (start and stop).
    void DeleteExchangeFiles();

    // Records (or, for a text file, characters) dropped since the file last
    // had room.
    int64_t DroppedCount(const QString& fileName) const;
    // Each status line about drops, also when no connection's text file
    // takes it (web-cluster spots); called on the appending thread with the
    // spot mutex held.
    std::function<void(const QString& line)> OnStatusLine;

private:
    // Appends under the mutex; a full file drops and counts. `report`
    // receives the status line owed when the file had dropped before.
    // recordSize 0: a text. Returns whether all of it was written.
    bool AppendBytes(const QString& fileName, const QByteArray& bytes, int recordSize, QString* report);
    int StoreBatch(const TSpot* spots, size_t count, int32_t day);  // the number accepted
    void ReportDrops(int source, const QString& line);

    QString FDataFolder;
    std::unique_ptr<TZrNamedMutex> FMutex;
    TSpotFilters* FFilters;
    mutable std::mutex FStateLock;
    QString FMyCall;
    int64_t FCapBytes = int64_t(DefaultMaxSpotFileKB) * 1024;
    std::map<QString, int64_t> FDropped;
};
