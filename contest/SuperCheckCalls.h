#pragma once
// Topics: the known calls of the super check partial in memory (MasterDat
//         and the log's calls), the partial search over them, the sample
//         of a long answer and loading a call list into MasterDat.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TZrConnection;
class TStatistic;

// Sorted, distinct, upper-case calls kept as one UTF-8 text "\nA\nB\n" with
// an index of every 3-byte run: a partial of 3 characters or more is
// answered from the calls holding its rarest run, a shorter one by one
// substring scan of the whole text.
class TCallsBuffer {
public:
    TCallsBuffer() = default;
    explicit TCallsBuffer(QStringList calls);  // upper-cased, sorted, repeats dropped
    int Count() const { return FCount; }
    // Every call containing `partial` (upper-case), in sorted order.
    QStringList Containing(const QByteArray& partial) const;

private:
    QStringList ScanContaining(const QByteArray& partial) const;
    QByteArray FText;
    int FCount = 0;
    std::vector<int> FStart;          // offset of each call in FText; one more for the end
    std::vector<uint64_t> FTrigrams;  // (run << 32) | call number, sorted, each pair once
};

// The MasterDat calls in memory: loaded once per import or clear, read by the
// search thread without touching the database.
class TMasterDatCalls {
public:
    // All calls of the MasterDat table of `connection` (its own thread).
    void Reload(TZrConnection& connection);
    void Clear();
    std::shared_ptr<const TCallsBuffer> Snapshot() const;
    // Reload or Clear ran since start.
    bool Loaded() const;

private:
    mutable std::mutex FLock;
    bool FLoaded = false;
    std::shared_ptr<const TCallsBuffer> FCalls = std::make_shared<TCallsBuffer>();
};
TMasterDatCalls& MasterDatCalls();

// The log's calls: a copy of the keys of the worked-calls store (taken at
// once for a store not seen before). Renewing costs about 100 ms for 80,000
// calls, so the search thread does it after it has handed over its answer
// (RenewIfOlder): when the key count changed (a new call was logged) or the
// copy is older than `maxAgeMs` (an edited call keeps the count). A search
// right after a change still sees the copy before it.
class TLogCallsCache {
public:
    std::shared_ptr<const TCallsBuffer> Snapshot(const TStatistic* store);
    void RenewIfOlder(const TStatistic* store, qint64 maxAgeMs);

private:
    void Take(const TStatistic* store, qint64 now);
    std::mutex FLock;
    const TStatistic* FStore = nullptr;
    int FKeyCount = -1;
    qint64 FTakenMs = 0;
    std::shared_ptr<const TCallsBuffer> FCalls = std::make_shared<TCallsBuffer>();
};
TLogCallsCache& LogCallsCache();

// The calls of both lists that contain `partial` (letters compared without
// case), each once, sorted. A partial with a line break matches nothing.
QStringList FindCallsContaining(const TCallsBuffer& masterCalls, const TCallsBuffer& logCalls, const QString& partial);

// Rows (0-based) shown of `n` matches: all up to 20; otherwise the first 12,
// then every (n - 10) div 10 + 1 rows up to 20 entries; a step that reaches
// or passes the last row takes the last row once and ends.
QVector<int> SampleMatchRows(int n);

// A MASTER.SCP line as a call: upper-cased and trimmed; empty for a
// comment ("#" anywhere) or a blank line.
QString MasterDatLineCall(const QString& line);
// A to Z, 0 to 9 and "/" only, at least one character.
bool IsCallShaped(const QString& call);

struct TInsertCallsResult {
    int LinesRead = 0;
    int CallsAdded = 0;
    int Rejected = 0;        // lines that were no call (callShapedOnly)
    QStringList Errors;      // "ClassName = ..." texts, one per failed line
    bool Broken = false;     // stopped by the progress callback
};
// Loads a call list into MasterDat in one transaction: each line through
// MasterDatLineCall; calls already stored and repeats are skipped. With
// `callShapedOnly` a line that is not call-shaped is counted in Rejected
// and not stored. `progress` (lines read, calls added) is asked after every
// line and every 500th line; false stops, and what was read is kept.
// Throws EZrException when the file cannot be read or the transaction
// cannot be committed.
TInsertCallsResult InsertCallsIntoMasterDat(TZrConnection& connection, const QString& fileName, bool callShapedOnly,
                                            const std::function<bool(int linesRead, int callsAdded)>& progress = {});
