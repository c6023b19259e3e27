#pragma once
// The scan under every statistic window: one plain SELECT per log on a
// connection of the caller's thread, cancelled through a progress handler,
// its rows handed to a callback; the 22 confirmation flags of a row summed
// into a TAwardCell; keys folded as the log's NOCASE columns compare.
#include "awards/AwardQuery.h"
#include "awards/AwardsBase.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TSqliteFunctionScope;
class TSqliteProgressStop;
class TSqliteStatement;
class TStatisticScan;
class TZrConnection;

// The flag columns a scan reads, in the order of ConfirmationKinds(): the
// chosen sent fields, then the chosen received fields (bit i: flag i).
struct TStatisticFlagColumns {
    uint32_t Sent = 0x3Fu, Received = 0xFFFFu;
    QString Sql() const;  // the names joined by ","; empty when none
    // What a scan selects for them: the columns of Sql() when few, else one
    // column of bits (bit k set when the k-th column of Sql() is not 0 as
    // sqlite3_column_int reads it, a null 0), which saves an API read a
    // flag and costs a function call a row. Either way a row has a flag
    // not 0 exactly when one of those columns is not 0. Empty when none is
    // read. Registers the function on `scan`'s connection only when it is
    // used: a scan of a million rows on a connection with it registered
    // measured slower even where the statement did not call it.
    QString ReadSql(TStatisticScan& scan) const;
    bool ReadAsBits() const;
    // Adds one QSO to a cell, its flags read as ReadSql() gives them from
    // the column `firstFlag` on; flags not read stay 0.
    // `receivedForConfirmed`: the received bits that make it count as
    // confirmed.
    void AddQSOToCell(const TSqliteStatement& statement, int firstFlag, uint32_t receivedForConfirmed, TAwardCell& cell) const
    {
        AddFlagsToCell(ReadFlags(statement, firstFlag), receivedForConfirmed, cell);
    }
    // The flags of a row read as ReadSql() gives them, as one word: bit i
    // sent flag i, bit AwardSentFlagCount + i received flag i; flags not
    // read 0.
    uint32_t ReadFlags(const TSqliteStatement& statement, int firstFlag) const { return ReadFlags(statement, firstFlag, ReadAsBits()); }
    // The same with ReadAsBits() given (a scan asks it once, not a row).
    uint32_t ReadFlags(const TSqliteStatement& statement, int firstFlag, bool asBits) const;
    // Adds one QSO of the flag word `flags` to a cell; only the flags of
    // Sent and Received count, the others stay 0.
    void AddFlagsToCell(uint32_t flags, uint32_t receivedForConfirmed, TAwardCell& cell) const;
};

// ASCII letters folded to lower case: the key NOCASE columns compare by.
std::string StatisticFoldKey(const QString& text);
std::string StatisticFoldKey(const unsigned char* text, int bytes);
// The same into `out`, whose buffer is reused (a scan folds every row).
void StatisticFoldKeyInto(const unsigned char* text, int bytes, std::string& out);

// One scan: opens its own connection to the log database; every Run
// prepares the text, binds the values (positional "?" first, then the named
// ones) and calls `row` per result row until it returns false. False when
// the cancel flag stopped it. Throws EZrException on an SQL error.
// `readAhead`: the connection reads its file ahead (SqliteReadAhead.h), for
// a scan that walks large tables in key order.
class TStatisticScan {
public:
    TStatisticScan(const QString& logDatabaseFile, const std::atomic<bool>* cancel, bool readAhead = false);
    ~TStatisticScan();
    TStatisticScan(const TStatisticScan&) = delete;
    TStatisticScan& operator=(const TStatisticScan&) = delete;

    bool Run(const QString& sql, const QVariantList& values, const QVariantMap& named,
             const std::function<bool(const TSqliteStatement&)>& row);
    bool Cancelled() const;
    TZrConnection& Connection() { return *FConnection; }
    // Registers stat_flag_bits (TStatisticFlagColumns::ReadSql) once.
    void ProvideFlagBits();

private:
    std::unique_ptr<TZrConnection> FConnection;
    const std::atomic<bool>* FCancel;
    std::unique_ptr<TSqliteProgressStop> FProgressStop;  // goes before the connection
    std::unique_ptr<TSqliteFunctionScope> FFlagBits;     // as well
};

// "?,?,?" of `count` placeholders.
QString StatisticPlaceholders(int count);
