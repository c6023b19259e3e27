/*
 * Finds the known calls that contain a typed fragment, and imports new calls from a text file into
 * MasterDat. Calls from the table and from the log are each held in a TCallsBuffer, which is built
 * once and then shared as a const snapshot; renewing a list swaps the pointer, so a search in
 * progress keeps its old buffer. FindCallsContaining searches both buffers and merges the results.
 * The import changes the database alone: the buffer in memory shows the new calls after the next
 * Reload.
 */
#include "SuperCheckCalls.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "log/Statistic.h"
#include <QDateTime>
#include <QByteArrayView>
#include <QFile>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <cstring>
#include <functional>

namespace {
// Packs three bytes into bits 32 to 55 and leaves the low 32 bits free for a call's index. "ABC"
// becomes 0x414243 shifted left by 32. Three readable bytes are required at p.
uint64_t TrigramAt(const char* p)
{
    return (uint64_t(uint8_t(p[0])) << 16 | uint64_t(uint8_t(p[1])) << 8 | uint64_t(uint8_t(p[2]))) << 32;
}
}  // namespace

TCallsBuffer::TCallsBuffer(QStringList calls)
{
    // Sorted as UTF-8 bytes (the order of the characters themselves).
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(calls.size()));
    for (const QString& c : calls) {
        QByteArray b = c.toUtf8().trimmed();
        bool ascii = true;
        for (char& ch : b) {
            if (uint8_t(ch) >= 0x80)
                ascii = false;
            else if (ch >= 'a' && ch <= 'z')
                ch = char(ch - 'a' + 'A');
        }
        // Only calls with non-ASCII characters take the slower way through QString; the loop above
        // has already raised plain ones in place.
        if (!ascii)
            b = QString::fromUtf8(b).toUpper().toUtf8();
        // The line feed separates calls in FText, so a call containing one would be split in two
        // and is left out.
        if (!b.isEmpty() && !b.contains('\n'))
            bytes.push_back(std::move(b));
    }
    calls.clear();
    std::sort(bytes.begin(), bytes.end());
    bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
    qsizetype size = 1;
    for (const QByteArray& b : bytes)
        size += b.size() + 1;
    FText.reserve(size);
    FText.append('\n');
    FStart.reserve(bytes.size() + 1);
    for (const QByteArray& b : bytes) {
        // For K1A and W1AW the text is "\nK1A\nW1AW\n" and the starts are 1, 5 and finally 10. A
        // length is the next start minus this one minus 1 for the line feed: 5 - 1 - 1 = 3.
        FStart.push_back(int(FText.size()));
        FText.append(b);
        FText.append('\n');
    }
    FCount = int(bytes.size());
    FStart.push_back(int(FText.size()));  // where a next call would start
    FTrigrams.reserve(size_t(FText.size()));
    for (int i = 0; i < FCount; ++i) {
        const char* call = FText.constData() + FStart[size_t(i)];
        const int length = FStart[size_t(i) + 1] - FStart[size_t(i)] - 1;
        // A call shorter than three bytes adds no entry here; it can still be found by
        // ScanContaining.
        for (int k = 0; k + 3 <= length; ++k)
            FTrigrams.push_back(TrigramAt(call + k) | uint32_t(i));
    }
    // Pairs come in call order: a stable sort by the run alone (three byte
    // passes) orders them by run, then call.
    std::vector<uint64_t> swap(FTrigrams.size());
    for (int shift = 32; shift < 56; shift += 8) {
        // Counts are stored one place higher, so that after summing, count[b] is the first
        // position for byte b.
        size_t count[257] = {};
        for (uint64_t v : FTrigrams)
            ++count[((v >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            count[b + 1] += count[b];
        for (uint64_t v : FTrigrams)
            swap[count[(v >> shift) & 0xFF]++] = v;
        FTrigrams.swap(swap);
    }
    // A call that repeats a run, as AAAA does with AAA, yields equal entries. They are neighbours
    // after the sort, and without this step the call would be listed twice.
    FTrigrams.erase(std::unique(FTrigrams.begin(), FTrigrams.end()), FTrigrams.end());
}

QStringList TCallsBuffer::Containing(const QByteArray& partial) const
{
    if (partial.isEmpty() || partial.contains('\n') || FCount == 0)
        return {};
    if (partial.size() < 3)
        return ScanContaining(partial);
    // The run of the partial with the fewest calls; each of them is checked.
    auto rangeOf = [this](uint64_t run) {
        // Adding 1 at bit 32 gives the lowest entry of the next run, so the two bounds enclose all
        // calls having this run.
        return std::make_pair(std::lower_bound(FTrigrams.begin(), FTrigrams.end(), run),
                              std::lower_bound(FTrigrams.begin(), FTrigrams.end(), run + (uint64_t(1) << 32)));
    };
    auto best = rangeOf(TrigramAt(partial.constData()));
    // An empty range ends the search early: if no call has one of the runs, none can contain the
    // whole partial.
    for (int k = 1; k + 3 <= partial.size() && best.first != best.second; ++k) {
        const auto r = rangeOf(TrigramAt(partial.constData() + k));
        if (r.second - r.first < best.second - best.first)
            best = r;
    }
    QStringList out;
    for (auto it = best.first; it != best.second; ++it) {
        const size_t i = size_t(*it & 0xFFFFFFFFu);
        const char* call = FText.constData() + FStart[i];
        const int length = FStart[i + 1] - FStart[i] - 1;
        // A three-byte partial is the run itself and needs no check. A longer one does: a call may
        // hold its rarest run without the rest. Hits come out in index order, hence sorted.
        if (partial.size() == 3 || QByteArrayView(call, length).contains(partial))
            out << QString::fromUtf8(call, length);
    }
    return out;
}

QStringList TCallsBuffer::ScanContaining(const QByteArray& partial) const
{
    QStringList out;
    const char* begin = FText.constData();
    const char* end = begin + FText.size();
    const std::boyer_moore_horspool_searcher searcher(partial.begin(), partial.end());
    const char* from = begin;
    while (from < end) {
        const char* hit = std::search(from, end, searcher);
        if (hit == end)
            break;
        const char* lineStart = hit;
        while (*(lineStart - 1) != '\n')  // the text starts with '\n', and a partial holds none
            --lineStart;
        const char* lineEnd = static_cast<const char*>(std::memchr(hit, '\n', size_t(end - hit)));
        out << QString::fromUtf8(lineStart, lineEnd - lineStart);
        // Continues on the next line, so a call containing the partial twice is reported once.
        from = lineEnd + 1;
    }
    return out;
}

void TMasterDatCalls::Reload(TZrConnection& connection)
{
    QStringList calls;
    TZrQuery q(connection);
    q.SetSQL(QStringLiteral("SELECT Call FROM MasterDat"));
    q.Exec();
    while (q.Next())
        calls << q.Value(0).toString();
    // The buffer is built before the lock is taken, so readers wait just for the pointer swap. If
    // the query throws, the previous list stays in place.
    auto buffer = std::make_shared<const TCallsBuffer>(std::move(calls));
    std::lock_guard lock(FLock);
    FCalls = std::move(buffer);
    FLoaded = true;
}

bool TMasterDatCalls::Loaded() const
{
    std::lock_guard lock(FLock);
    return FLoaded;
}

// The list counts as loaded afterwards, although it is empty.
void TMasterDatCalls::Clear()
{
    std::lock_guard lock(FLock);
    FCalls = std::make_shared<TCallsBuffer>();
    FLoaded = true;
}

std::shared_ptr<const TCallsBuffer> TMasterDatCalls::Snapshot() const
{
    std::lock_guard lock(FLock);
    return FCalls;
}

TMasterDatCalls& MasterDatCalls()
{
    static TMasterDatCalls calls;
    return calls;
}

// Takes no lock itself: both callers hold FLock. Key count, store and time are renewed together,
// as RenewIfOlder compares all three.
void TLogCallsCache::Take(const TStatistic* store, qint64 now)
{
    if (!store) {
        FCalls = std::make_shared<TCallsBuffer>();
        FKeyCount = -1;
    } else {
        FKeyCount = store->Count();
        FCalls = std::make_shared<const TCallsBuffer>(store->Keys());
    }
    FStore = store;
    FTakenMs = now;
}

std::shared_ptr<const TCallsBuffer> TLogCallsCache::Snapshot(const TStatistic* store)
{
    std::lock_guard lock(FLock);
    // Rebuilds just for a different store. Calls added to the same store appear after RenewIfOlder
    // has run.
    if (store != FStore)
        Take(store, QDateTime::currentMSecsSinceEpoch());
    return FCalls;
}

void TLogCallsCache::RenewIfOlder(const TStatistic* store, qint64 maxAgeMs)
{
    std::lock_guard lock(FLock);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A changed key count renews at once, whatever the age. The last test covers a clock set back,
    // where the age would be negative and the list could stay stale for long.
    if (store != FStore || (store && store->Count() != FKeyCount) || now - FTakenMs >= maxAgeMs || now < FTakenMs)
        Take(store, now);
}

TLogCallsCache& LogCallsCache()
{
    static TLogCallsCache cache;
    return cache;
}

QStringList FindCallsContaining(const TCallsBuffer& masterCalls, const TCallsBuffer& logCalls, const QString& partial)
{
    // The buffers hold upper-case UTF-8, so the partial is brought to the same form.
    const QByteArray key = partial.toUpper().toUtf8();
    const QStringList a = masterCalls.Containing(key);
    const QStringList b = logCalls.Containing(key);
    if (b.isEmpty())
        return a;
    if (a.isEmpty())
        return b;
    QStringList out;
    out.reserve(a.size() + b.size());
    // Merging relies on both lists being sorted; a call present in both appears once.
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

QVector<int> SampleMatchRows(int n)
{
    QVector<int> rows;
    if (n <= 0)
        return rows;
    if (n <= 20) {
        for (int i = 0; i < n; ++i)
            rows << i;
        return rows;
    }
    // Past 20 matches, the first 12 rows are kept and the rest are spread out, ending at the last
    // row if it is reached. For n = 50 the step is 4, giving 0 to 11, then 16, 21, 26, 31, 36, 41,
    // 46 and 49.
    const int step = (n - 10) / 10;
    for (int i = 0; i < 12; ++i)
        rows << i;
    int row = 11;
    while (rows.size() < 20) {
        row += step + 1;
        if (row >= n - 1) {
            rows << n - 1;
            break;
        }
        rows << row;
    }
    return rows;
}

// A line with # anywhere in it yields an empty call, which the import skips just like a blank
// line.
QString MasterDatLineCall(const QString& line)
{
    if (line.contains(u'#'))
        return {};
    return line.toUpper().trimmed();
}

// Expects upper case: small letters and letters outside A to Z fail the test.
bool IsCallShaped(const QString& call)
{
    if (call.isEmpty())
        return false;
    return std::all_of(call.begin(), call.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'/';
    });
}

namespace {
QString LineErrorText(const std::exception& e)
{
    const char* kind = dynamic_cast<const EZrException*>(&e) ? "EZrException" : "Exception";
    return QStringLiteral("ClassName = ") + QLatin1String(kind) + QStringLiteral("\r\n") + ExceptionMessage(e);
}
}  // namespace

TInsertCallsResult InsertCallsIntoMasterDat(TZrConnection& connection, const QString& fileName, bool callShapedOnly,
                                            const std::function<bool(int linesRead, int callsAdded)>& progress)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EZrException(QStringLiteral("Can not open file: ") + fileName + QStringLiteral("\r\n") + file.errorString());
    TInsertCallsResult result;
    // Holds the table's calls in upper case, the form MasterDatLineCall returns. Each inserted
    // call is added, so a repeat within the file is skipped too.
    QSet<QString> stored;
    {
        TZrQuery q(connection);
        q.SetSQL(QStringLiteral("SELECT Call FROM MasterDat"));
        q.Exec();
        while (q.Next())
            stored.insert(q.Value(0).toString().toUpper());
    }
    TZrQuery insert(connection);
    insert.SetSQL(QStringLiteral("INSERT INTO MasterDat (Call) Values (:Call)"));
    connection.BeginTrans();
    try {
        QTextStream in(&file);
        QString line;
        while (in.readLineInto(&line)) {
            ++result.LinesRead;
            const QString call = MasterDatLineCall(line);
            if (!call.isEmpty() && !stored.contains(call)) {
                if (callShapedOnly && !IsCallShaped(call)) {
                    ++result.Rejected;
                } else {
                    // A failed insert is noted and the import goes on; exceptions from elsewhere
                    // in the loop reach the outer catch and roll everything back.
                    try {
                        insert.Bind(QStringLiteral("Call"), call);
                        insert.Exec();
                        stored.insert(call);
                        ++result.CallsAdded;
                    } catch (const std::exception& e) {
                        result.Errors << LineErrorText(e);
                    }
                }
            }
            // Progress is asked every 500 lines. A false answer stops the reading, but the calls
            // added so far are still committed.
            if (progress && result.LinesRead % 500 == 0 && !progress(result.LinesRead, result.CallsAdded)) {
                result.Broken = true;
                break;
            }
        }
        insert.Close();
        connection.CommitTrans();
    } catch (...) {
        insert.Close();
        if (connection.InTransaction())
            connection.RollbackTrans();
        throw;
    }
    // Reports the final totals, which the 500-line steps may have missed; the answer no longer
    // matters.
    if (progress && !result.Broken)
        progress(result.LinesRead, result.CallsAdded);
    return result;
}
