// A second program on a log database, for the log module's tests.
//   own <file>         opens the file as the log module does and prints
//                      "OWNER 1" or "OWNER 0"; then each line "check" on
//                      standard input prints the result of a new try, and
//                      "quit" (or the end of input) ends.
//   post <file> <log>  posts QSOs in a loop until it is killed: a plain
//                      insert prints "K <key>" once it returned; every
//                      fifth round is a bulk transaction of 20 QSOs whose
//                      calls are "BULK<n>", announced by "B <n>" and, once
//                      committed, "C <n>".
#include "app/log/LogDataModule.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/Utils_Access.h"
#include <QCoreApplication>
#include <QVariantMap>
#include <cstdio>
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

int Post(const QString& file, const QString& log)
{
    TZrConnection c;
    c.Open(file);
    TZrQuery ins(c);
    ins.SetSQL(QStringLiteral("INSERT INTO [") + log +
               QStringLiteral("] (Call, DateQSO, TimeQSO, Freq, BandADIF, Mode, Address) "
                              "VALUES (:Call, :DateQSO, :TimeQSO, :Freq, '20M', 'CW', :Address)"));
    for (int64_t n = 1;; ++n) {
        const QVariantMap values{{QStringLiteral("DateQSO"), 46000.0 + double(n % 3000)},
                                 {QStringLiteral("TimeQSO"), double(n % 1440) / 1440.0},
                                 {QStringLiteral("Freq"), 14.025},
                                 {QStringLiteral("Address"), QByteArray(200, char('a' + n % 26))}};
        if (n % 5 == 0) {
            std::printf("B %lld\n", static_cast<long long>(n));
            std::fflush(stdout);
            c.BeginTrans();
            for (int i = 0; i < 20; ++i) {
                ins.Bind(values);
                ins.Bind(QStringLiteral("Call"), QStringLiteral("BULK%1").arg(n));
                ins.Exec();
            }
            c.CommitTrans();
            std::printf("C %lld\n", static_cast<long long>(n));
            std::fflush(stdout);
            continue;
        }
        ins.Bind(values);
        ins.Bind(QStringLiteral("Call"), QStringLiteral("UA%1").arg(n));
        ins.Exec();
        const qlonglong key = c.ExecuteScalar(QStringLiteral("SELECT @@IDENTITY")).toLongLong();
        std::printf("K %lld\n", key);
        std::fflush(stdout);
    }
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
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
    return 2;
}
