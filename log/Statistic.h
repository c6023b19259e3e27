#pragma once
// The worked/confirmed store (`TStatistic`): per key (a country or a call)
// the bands and modes it was worked on and whether it was confirmed there,
// the status bits a QSO with it would get, and the store's stream format.
#include "Utils/station/DatePeriod.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

class TZrIniFile;

enum class TAreaStatistic { asNew, asWkd, asCfm };

// Status bits of a call: the Bit of each TAlarmStatusIdent entry (Utils/station/MyData.h).
constexpr uint32_t sbNotNeed = 0x1, sbNewCall3 = 0x2, sbNewCall2 = 0x4, sbNewCall = 0x8,
                   sbNotCfmModeOnThisBand = 0x10, sbNotCfmMode = 0x20, sbNotCfmBand = 0x40,
                   sbNotCfmBandMode = 0x80, sbNotCfm = 0x100, sbNewModeOnThisBand = 0x200, sbNewMode = 0x400,
                   sbNewBand = 0x800, sbNewBandMode = 0x1000, sbNewCountry = 0x2000, sbDupeQSO = 0x4000,
                   sbDupeQSO2 = 0x8000, sbDupeQSO3 = 0x10000, sbSelectedCall = 0x20000,
                   sbErrorCountry = 0x10000000, sbErrorBandMode = 0x20000000;
// GetStatus of a key never worked.
constexpr uint32_t StatisticUnknownKeyStatus = 0x3FF1;

struct TStatisticData;

// Every method may run on any thread: readers share the store's lock,
// writers (Add, Clear, loads, swaps) hold it alone. A rebuild fills a second
// store aside and swaps it in (SwapContents), so a reader sees the old or
// the new contents, never a half-filled one. A store being read from its
// stream on a worker (LoadFromStreamAside) makes every method wait until
// the read is done, so no user meets a half-read store.
class TStatistic {
public:
    // `ID` 1 countries, 2 calls; `IDStr` names the settings and the stored
    // row. The date period is read from `mainIni` (section IDStr +
    // "DatePeriod") when given.
    TStatistic(uint8_t id, const QString& idStr, const TZrIniFile* mainIni = nullptr);
    ~TStatistic();
    TStatistic(const TStatistic&) = delete;
    TStatistic& operator=(const TStatistic&) = delete;

    const uint8_t ID;
    const QString IDStr;
    // QSOs outside the period are not counted by Add (main thread only).
    TDatePeriod DatePeriod;
    // ColorOfCountryStatus/DXCCMode: modes are stored and looked up by group.
    std::atomic<bool> DXCCMode{false};

    void Clear();
    bool IsEmpty() const;
    int Count() const;  // keys stored
    // Records one QSO; `date` <= 0 skips the date period check.
    void Add(const QString& statisticField, const QString& band, const QString& mode, bool isCfm, TDateTime date);
    uint32_t GetStatus(const QString& statisticField, const QString& band, const QString& mode) const;
    TAreaStatistic AreaStatistic(const QString& statisticField) const;
    // Removes one key (its QSOs are then re-added by the caller).
    void RemoveKey(const QString& statisticField);
    // Puts `source`'s entries of the key in place of this store's, in one
    // step (the key is removed when `source` has none).
    void ReplaceKey(const QString& statisticField, const TStatistic& source);
    // An empty store with the same kind, date period and mode grouping,
    // for a rebuild aside.
    std::unique_ptr<TStatistic> NewEmptyLike() const;

    // "Ver.1.1" stream: the 4-byte length, the header, then ANSI lines.
    void SaveToStream(QByteArray& stream) const;
    // False for a length over 50, another header or a line that cannot be
    // read; the store then holds what was read before the fault.
    bool LoadFromStream(const QByteArray& stream);
    // The 4-byte length and the header LoadFromStream takes.
    static bool HasStreamHeader(const QByteArray& stream);
    // Reads the stream as LoadFromStream does, on a worker thread, and
    // returns at once. A stream that cannot be read or holds no key leaves
    // the store empty and incomplete (never written back); `whenFailed`
    // then runs on the worker, before any waiting user goes on (it must not
    // use the store).
    void LoadFromStreamAside(QByteArray stream, std::function<void()> whenFailed);
    // Returns when no read of LoadFromStreamAside is running: one load
    // inline, as every look-up passes here.
    void WaitUntilRead() const
    {
        if (FReading.load(std::memory_order_acquire))
            JoinReader();
    }

    // Exchanges the contents (keys and entries, the completeness mark) with
    // `other`, under both locks.
    void SwapContents(TStatistic& other);
    // A rebuild that was cancelled or failed leaves the store incomplete: it
    // answers as far as it got and is never written back.
    bool Complete() const
    {
        WaitUntilRead();
        return FComplete.load();
    }
    void SetComplete(bool value)
    {
        WaitUntilRead();
        FComplete.store(value);
    }

    // The entry keys of a key ("ALL", bands, modes, band#mode) with their
    // confirmed flags, as the stream writes them (tests, windows).
    QStringList Entries(const QString& statisticField) const;
    QStringList Keys() const;

private:
    QString ModeKey(const QString& mode) const;
    // LoadFromStream and Clear without waiting for a read aside.
    bool Read(const QByteArray& stream);
    void JoinReader() const;  // the wait of WaitUntilRead
    void ClearData();
    mutable std::shared_mutex FLock;
    // The read aside: its thread (joined by the first user that waits).
    mutable std::mutex FReaderLock;
    mutable std::thread FReader;
    mutable std::atomic<bool> FReading{false};
    std::unique_ptr<TStatisticData> FData;
    std::atomic<bool> FComplete{true};
    int FEncoding = 0;  // TTextEncoding of the last load
};
