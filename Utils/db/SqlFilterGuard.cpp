#include "SqlFilterGuard.h"
#include "SqliteStatement.h"
#include "Utils_JetSql.h"
#include <QSet>
#include <vector>

namespace {

// The functions of a reading condition, by kind. A name missing here is
// refused, so a function SQLite or an extension adds later is refused too.
// Not here: printf and format, whose "%.*c" repeats a character as often
// as asked within one step, where neither the time bound nor the value
// limit reaches (Jet's Format serves a filter).
struct TFilterFunctionKind {
    const char* Kind;
    std::vector<const char*> Names;
};
const std::vector<TFilterFunctionKind>& filterFunctionKinds()
{
    static const std::vector<TFilterFunctionKind> kinds{
        {"text",
         {"char", "glob", "hex", "instr", "length", "like", "lower", "ltrim", "octet_length", "quote", "replace", "rtrim", "soundex",
          "substr", "substring", "trim", "unicode", "upper"}},
        {"value", {"coalesce", "ifnull", "iif", "nullif", "typeof", "likelihood", "likely", "unlikely", "max", "min"}},
        {"number",
         {"abs", "round", "sign", "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh",
          "degrees", "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "sin", "sinh", "sqrt",
          "tan", "tanh", "trunc"}},
        {"date and time",
         {"date", "time", "datetime", "julianday", "strftime", "unixepoch", "current_date", "current_time", "current_timestamp"}},
        {"aggregate of a sub-select", {"avg", "count", "group_concat", "sum", "total"}},
        {"JSON",
         {"json", "json_array", "json_array_length", "json_extract", "json_object", "json_quote", "json_type", "json_valid", "->",
          "->>"}},
    };
    return kinds;
}

const QSet<QString>& allowed()
{
    static const QSet<QString> names = [] {
        QSet<QString> n;
        for (const TFilterFunctionKind& k : filterFunctionKinds())
            for (const char* name : k.Names)
                n.insert(QString::fromLatin1(name));
        // The Jet functions the translation of Jet SQL calls.
        for (const QString& name : JetFunctionNames())
            n.insert(name.toLower());
        return n;
    }();
    return names;
}

}  // namespace

bool IsFilterFunction(const QString& name) { return allowed().contains(name.toLower()); }

QStringList FilterFunctionNames()
{
    QStringList names = allowed().values();
    names.sort();
    return names;
}

bool IsFilterTableFunction(const QString& name) { return name.compare(QLatin1String("json_each"), Qt::CaseInsensitive) == 0; }

void PrepareFilterTableFunctions(sqlite3* db)
{
    QString ignored;
    SqliteCompiles(db, QStringLiteral("SELECT value FROM json_each('[]')"), ignored);
}

TSqliteRunGuard::TSqliteRunGuard(sqlite3* db, const TSqlRunBound& bound) : FDb(db), FBound(bound)
{
    if (!FDb)
        return;
    FClock.start();
    if (FBound.MaxValueBytes > 0)
        FOldLength = sqlite3_limit(FDb, SQLITE_LIMIT_LENGTH, FBound.MaxValueBytes);
    // A thousand machine steps take well under a millisecond.
    FStop = std::make_unique<TSqliteProgressStop>(FDb, 1000, Progress, this);
}

TSqliteRunGuard::~TSqliteRunGuard()
{
    if (!FDb)
        return;
    FStop.reset();
    if (FBound.MaxValueBytes > 0)
        sqlite3_limit(FDb, SQLITE_LIMIT_LENGTH, FOldLength);
    if (FBound.Ended)
        FBound.Ended();
}

int TSqliteRunGuard::Progress(void* self)
{
    auto* g = static_cast<TSqliteRunGuard*>(self);
    const int64_t elapsed = g->FClock.elapsed();
    if (g->FBound.TimeLimitMs > 0 && elapsed > g->FBound.TimeLimitMs) {
        g->FTimedOut = true;
        return 1;
    }
    if (g->FBound.Break && elapsed - g->FLastBreakAsk >= 100) {
        g->FLastBreakAsk = elapsed;
        if (g->FBound.Break(elapsed)) {
            g->FBroken = true;
            return 1;
        }
    }
    return 0;
}

QString TSqliteRunGuard::Failure(int rc) const
{
    if (FTimedOut)
        return QStringLiteral("The condition did not end within %1 s").arg(double(FBound.TimeLimitMs) / 1000.0);
    if (FBroken)
        return QStringLiteral("Stopped by Break");
    if ((rc & 0xff) == SQLITE_TOOBIG)
        return QStringLiteral("The condition makes a value longer than %1 bytes").arg(FBound.MaxValueBytes);
    return FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QString();
}
