/*
 * Runs cancellable queries on a connection of its own and turns the confirmation flags of a row
 * into one word or into counts in a cell. ReadSql() decides whether flags arrive as separate
 * columns or packed by an SQL function, and ReadFlags() must be used with the same choice and the
 * same masks. The fold helpers build the keys by which callers match text from the log.
 */
#include "StatisticScan.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include <bit>

QString TStatisticFlagColumns::Sql() const
{
    QStringList columns;
    const TConfirmationKind* kinds = ConfirmationKinds();
    for (int i = 0; i < AwardSentFlagCount; ++i)
        if (Sent & (1u << i))
            columns << QLatin1String(kinds[i].SentField);
    for (int i = 0; i < AwardReceivedFlagCount; ++i)
        if (Received & (1u << i))
            columns << QLatin1String(kinds[i].ReceivedField);
    return columns.join(u',');
}

// Up to 8 flags are read as separate columns; from 9 on they are packed into one.
bool TStatisticFlagColumns::ReadAsBits() const { return std::popcount(Sent & 0x3Fu) + std::popcount(Received & 0xFFFFu) > 8; }

QString TStatisticFlagColumns::ReadSql(TStatisticScan& scan) const
{
    const QString columns = Sql();
    if (!ReadAsBits())
        return columns;
    scan.ProvideFlagBits();
    return QStringLiteral("stat_flag_bits(") + columns + u')';
}

uint32_t TStatisticFlagColumns::ReadFlags(const TSqliteStatement& statement, int firstFlag, bool asBits) const
{
    const uint32_t bits = asBits ? uint32_t(statement.Int(firstFlag)) : 0;
    if (asBits && bits == 0)
        return 0;
    if (asBits && (Sent & 0x3Fu) == 0x3Fu && (Received & 0xFFFFu) == 0xFFFFu)
        return bits;  // every flag read: the bits are the word
    uint32_t flags = 0;
    int column = firstFlag, bit = 0;
    // Whether the next flag read is not 0.
    auto set = [&] { return asBits ? (bits >> bit++) & 1u : statement.Int(column++) != 0; };
    for (int i = 0; i < AwardSentFlagCount; ++i)
        if ((Sent & (1u << i)) && set())
            flags |= 1u << i;
    for (int i = 0; i < AwardReceivedFlagCount; ++i)
        if ((Received & (1u << i)) && set())
            flags |= 1u << (AwardSentFlagCount + i);
    return flags;
}

void TStatisticFlagColumns::AddFlagsToCell(uint32_t flags, uint32_t receivedForConfirmed, TAwardCell& cell) const
{
    // Counted before the early return, so a QSO without flags still adds to Qsos.
    ++cell.Qsos;
    const uint32_t sent = flags & Sent & 0x3Fu;
    const uint32_t received = (flags >> AwardSentFlagCount) & Received & 0xFFFFu;
    if (sent == 0 && received == 0)
        return;
    // b & (b - 1) clears the lowest bit set: 0b1010 visits flag 1, then flag 3.
    for (uint32_t b = sent; b; b &= b - 1)
        ++cell.Sent[size_t(std::countr_zero(b))];
    for (uint32_t b = received; b; b &= b - 1)
        ++cell.Received[size_t(std::countr_zero(b))];
    if (received & receivedForConfirmed)
        ++cell.Confirmed;
}

void StatisticFoldKeyInto(const unsigned char* text, int bytes, std::string& out)
{
    out.resize(size_t(bytes > 0 ? bytes : 0));
    for (int i = 0; i < bytes; ++i) {
        const unsigned char c = text[i];
        // Bytes outside A to Z, including those of multi-byte UTF-8 characters, stay as they are.
        out[size_t(i)] = (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
    }
}

std::string StatisticFoldKey(const unsigned char* text, int bytes)
{
    std::string out;
    StatisticFoldKeyInto(text, bytes, out);
    return out;
}

std::string StatisticFoldKey(const QString& text)
{
    const QByteArray u = text.toUtf8();
    return StatisticFoldKey(reinterpret_cast<const unsigned char*>(u.constData()), int(u.size()));
}

QString StatisticPlaceholders(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += i ? QStringLiteral(",?") : QStringLiteral("?");
    return out;
}

namespace {
// stat_flag_bits(a, b, ...): bit k set when argument k is not 0 as
// sqlite3_column_int would read it; one result column instead of a column
// a flag read through the API row by row.
int64_t StatFlagBits(void*, const TSqliteArgs& args)
{
    uint32_t bits = 0;
    // The limit of 32 keeps the shift within the width of the word.
    for (int i = 0; i < args.Count() && i < 32; ++i)
        if (args.Int(i) != 0)
            bits |= 1u << i;
    return int64_t(bits);
}

void BindValue(TSqliteStatement& s, int index, const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        s.BindInt64(index, v.toLongLong());
        break;
    case QMetaType::Double:
        s.BindDouble(index, v.toDouble());
        break;
    default: {
        const QByteArray u = v.toString().toUtf8();
        s.BindUtf8(index, u.constData(), int(u.size()));
    }
    }
}
}  // namespace

TStatisticScan::TStatisticScan(const QString& logDatabaseFile, const std::atomic<bool>* cancel, bool readAhead)
    : FConnection(std::make_unique<TZrConnection>()), FCancel(cancel)
{
    FConnection->Open(logDatabaseFile, readAhead ? TZrConnection::TReads::ReadAhead : TZrConnection::TReads::Plain);
    if (!FConnection->Handle())
        throw EZrException(QStringLiteral("No SQLite handle"));
    // The keys a frame reads its rows by are sorted in memory, not in a
    // temporary file.
    SqliteExecute(FConnection->Handle(), "PRAGMA temp_store=MEMORY");
    FProgressStop = std::make_unique<TSqliteProgressStop>(FConnection->Handle(), 1000, FCancel);
}

TStatisticScan::~TStatisticScan() = default;

void TStatisticScan::ProvideFlagBits()
{
    // Later calls do nothing, so several flag sets can share a scan.
    if (!FFlagBits)
        FFlagBits = std::make_unique<TSqliteFunctionScope>(FConnection->Handle(), "stat_flag_bits", -1, StatFlagBits, nullptr, true);
}

bool TStatisticScan::Cancelled() const { return FCancel && FCancel->load(std::memory_order_relaxed); }

bool TStatisticScan::Run(const QString& sql, const QVariantList& values, const QVariantMap& named,
                         const std::function<bool(const TSqliteStatement&)>& row)
{
    if (Cancelled())
        return false;
    sqlite3* db = FConnection->Handle();
    TSqliteStatement s(db, sql);
    for (int i = 0; i < values.size(); ++i)
        BindValue(s, i + 1, values[i]);
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        // Map keys come without the colon. A name that the statement does not use is skipped.
        const int index = s.ParameterIndex((u':' + it.key()).toUtf8().constData());
        if (index > 0)
            BindValue(s, index, it.value());
    }
    int rc;
    while ((rc = s.StepCode()) == SQLITE_ROW)
        if (!row(s))
            return true;
    // Tested before rc, because an interrupted step also ends with a code other than SQLITE_DONE
    // and would otherwise be thrown as an error.
    if (Cancelled())
        return false;
    if (rc != SQLITE_DONE)
        throw EZrException(SqliteError(db));
    return true;
}
