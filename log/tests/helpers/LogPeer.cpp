// A second program on a log database, for the log module's tests.
//   own <file>         opens the file as the log module does and prints
//                      "OWNER 1" or "OWNER 0"; then each line "check" on
//                      standard input prints the result of a new try, and
//                      "quit" (or the end of input) ends.
//   post <file> <log>  posts QSOs in a loop until it is killed: a plain
//                      insert prints "K <key>" once it returned; every
//                      fifth round is a bulk transaction of 200 QSOs whose
//                      calls are "BULK<n>", announced by "B <n>", with "R <n>"
//                      after every 20th row inside it and, once committed,
//                      "C <n>".
//   modulepost <file> <log>
//                      the same through the log data module: each QSO is
//                      posted by its data set and "K <key>" printed once
//                      Post returned; the bulk rounds post between
//                      DisableLogFunction(true) and EnableLogFunction.
#include "log/LogDataModule.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/Utils_Access.h"
#include <QCoreApplication>
#include <QVariantMap>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

namespace {

int Own(const QString& file)
{
    TLogDataModule module;
    module.BandPlanFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    module.LogBase.OpenDataBase(file);
    std::printf("OWNER %d\n", module.LogBase.Owner ? 1 : 0);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit")
            break;
        if (line == "check") {
            std::printf("OWNER %d\n", module.LogBase.CheckForOwner() ? 1 : 0);
            std::fflush(stdout);
        }
    }
    module.LogBase.CloseDataBase();
    return 0;
}

// The values of the n-th QSO, but its call.
QVariantMap QSOValues(int64_t n)
{
    return {{QStringLiteral("DateQSO"), 46000.0 + double(n % 3000)},
            {QStringLiteral("TimeQSO"), double(n % 1440) / 1440.0},
            {QStringLiteral("Freq"), 14.025},
            {QStringLiteral("Address"), QByteArray(200, char('a' + n % 26))}};
}

void Print(const char* kind, long long n)
{
    std::printf("%s %lld\n", kind, n);
    std::fflush(stdout);
}

// How one way of writing stores a QSO, and brackets a bulk of them.
struct TPoster {
    std::function<qlonglong(int64_t n, const QString& call)> Post;  // the new KeyField
    std::function<void()> BeginBulk, EndBulk;
};

// Posts until killed: every fifth round a bulk of 200, else one QSO.
[[noreturn]] void PostLoop(const TPoster& poster)
{
    for (int64_t n = 1;; ++n) {
        if (n % 5 == 0) {
            Print("B", n);
            poster.BeginBulk();
            for (int i = 1; i <= 200; ++i) {
                poster.Post(n, QStringLiteral("BULK%1").arg(n));
                if (i % 20 == 0)
                    Print("R", n);
            }
            poster.EndBulk();
            Print("C", n);
            continue;
        }
        Print("K", poster.Post(n, QStringLiteral("UA%1").arg(n)));
    }
}

int Post(const QString& file, const QString& log)
{
    TZrConnection c;
    c.Open(file);
    TZrQuery ins(c);
    ins.SetSQL(QStringLiteral("INSERT INTO [") + log +
               QStringLiteral("] (Call, DateQSO, TimeQSO, Freq, BandADIF, Mode, Address) "
                              "VALUES (:Call, :DateQSO, :TimeQSO, :Freq, '20M', 'CW', :Address)"));
    PostLoop({[&](int64_t n, const QString& call) {
                  ins.Bind(QSOValues(n));
                  ins.Bind(QStringLiteral("Call"), call);
                  ins.Exec();
                  return c.ExecuteScalar(QStringLiteral("SELECT @@IDENTITY")).toLongLong();
              },
              [&] { c.BeginTrans(); }, [&] { c.CommitTrans(); }});
}

int ModulePost(const QString& file, const QString& log)
{
    TLogDataModule module;
    module.BandPlanFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    module.LogBase.OpenDataBase(file);
    module.SetLogName(log);
    if (!module.LogBase.FActive || !module.LogDataSet->Active())
        return 4;
    TZrDataSet& ds = *module.LogDataSet;
    PostLoop({[&](int64_t n, const QString& call) {
                  ds.Append();
                  const QVariantMap values = QSOValues(n);
                  for (auto it = values.begin(); it != values.end(); ++it)
                      ds.SetValue(it.key(), it.value());
                  ds.SetValue(QStringLiteral("Call"), call);
                  ds.SetValue(QStringLiteral("BandADIF"), QStringLiteral("20M"));
                  ds.SetValue(QStringLiteral("Mode"), QStringLiteral("CW"));
                  ds.Post();
                  return ds.Value(QStringLiteral("KeyField")).toLongLong();
              },
              [&] { module.DisableLogFunction(true); }, [&] { module.EnableLogFunction(); }});
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetHandOffGatedByState(false);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == u"own")
            return Own(args[2]);
        if (args.size() == 4 && args[1] == u"post")
            return Post(args[2], args[3]);
        if (args.size() == 4 && args[1] == u"modulepost")
            return ModulePost(args[2], args[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
    return 2;
}
