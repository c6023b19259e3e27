#include "StatisticScan.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include <sqlite3.h>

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

void TStatisticFlagColumns::AddQSOToCell(sqlite3_stmt* statement, int firstFlag, uint32_t receivedForConfirmed,
                                         TAwardCell& cell) const
{
    ++cell.Qsos;
    int column = firstFlag;
    for (int i = 0; i < AwardSentFlagCount; ++i)
        if ((Sent & (1u << i)) && sqlite3_column_int(statement, column++) != 0)
            ++cell.Sent[size_t(i)];
    bool confirmed = false;
    for (int i = 0; i < AwardReceivedFlagCount; ++i)
        if ((Received & (1u << i)) && sqlite3_column_int(statement, column++) != 0) {
            ++cell.Received[size_t(i)];
            confirmed = confirmed || (receivedForConfirmed & (1u << i));
        }
    if (confirmed)
        ++cell.Confirmed;
}

std::string StatisticFoldKey(const unsigned char* text, int bytes)
{
    std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
    for (int i = 0; i < bytes; ++i) {
        const unsigned char c = text[i];
        out[size_t(i)] = (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
    }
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
int StatisticScanProgress(void* flag)
{
    return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
}

void BindValue(sqlite3* db, sqlite3_stmt* s, int index, const QVariant& v)
{
    int rc = SQLITE_OK;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        rc = sqlite3_bind_int64(s, index, v.toLongLong());
        break;
    case QMetaType::Double:
        rc = sqlite3_bind_double(s, index, v.toDouble());
        break;
    default: {
        const QByteArray u = v.toString().toUtf8();
        rc = sqlite3_bind_text(s, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    }
    if (rc != SQLITE_OK)
        throw EZrException(QString::fromUtf8(sqlite3_errmsg(db)));
}
}  // namespace

TStatisticScan::TStatisticScan(const QString& logDatabaseFile, const std::atomic<bool>* cancel)
    : FConnection(std::make_unique<TZrConnection>()), FCancel(cancel)
{
    FConnection->Open(logDatabaseFile);
    if (!FConnection->Handle())
        throw EZrException(QStringLiteral("No SQLite handle"));
    if (FCancel)
        sqlite3_progress_handler(FConnection->Handle(), 1000, StatisticScanProgress, const_cast<std::atomic<bool>*>(FCancel));
}

TStatisticScan::~TStatisticScan()
{
    if (FConnection && FConnection->Handle())
        sqlite3_progress_handler(FConnection->Handle(), 0, nullptr, nullptr);
}

bool TStatisticScan::Cancelled() const { return FCancel && FCancel->load(std::memory_order_relaxed); }

bool TStatisticScan::Run(const QString& sql, const QVariantList& values, const QVariantMap& named,
                         const std::function<bool(sqlite3_stmt*)>& row)
{
    if (Cancelled())
        return false;
    sqlite3* db = FConnection->Handle();
    sqlite3_stmt* s = nullptr;
    struct TFinalize {
        sqlite3_stmt*& S;
        ~TFinalize() { sqlite3_finalize(S); }
    } finalize{s};
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s, nullptr) != SQLITE_OK)
        throw EZrException(QString::fromUtf8(sqlite3_errmsg(db)));
    for (int i = 0; i < values.size(); ++i)
        BindValue(db, s, i + 1, values[i]);
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        const int index = sqlite3_bind_parameter_index(s, (u':' + it.key()).toUtf8().constData());
        if (index > 0)
            BindValue(db, s, index, it.value());
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        if (!row(s))
            return true;
    if (Cancelled())
        return false;
    if (rc != SQLITE_DONE)
        throw EZrException(QString::fromUtf8(sqlite3_errmsg(db)));
    return true;
}
