// DM780's datagrams: ADIF records (a header may come first) as the DM780
// link stores them, each once, in the active log, a real one here.
// Oracle: the same datagram again stores nothing (the log holds each of
// its QSOs: what was stored is what a second reading gives), and the log's
// Cabrillo export writes every stored QSO as one QSO line. A record's FREQ
// is stored as the import reads it, one no radio is on included: the
// writers handle those.
#include "fuzz/support/FuzzCountries.h"
#include "fuzz/support/FuzzLogRows.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "digital/links/DM780ExtProg.h"
#include "exchange/exports/ContestLogWriters.h"
#include <QBuffer>

namespace {

TDM780_ExtProg& Link()
{
    static TDM780_ExtProg* link = [] {
        FuzzLoadCountryFiles();
        SetLogModule(FuzzLog().Module.get());
        return new TDM780_ExtProg;
    }();
    return *link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TDM780_ExtProg& link = Link();
    TFuzzLog& log = FuzzLog();
    log.C().Execute(QStringLiteral("DELETE FROM Main"));
    const QByteArray datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    const int stored = link.ProcessDM780Messages(datagram);
    const std::vector<TFuzzLogRow> rows = FuzzLogRows(log);
    FUZZ_CHECK(size_t(std::max(stored, 0)) == rows.size());
    const int again = link.ProcessDM780Messages(datagram);
    const std::vector<TFuzzLogRow> after = FuzzLogRows(log);
    MessagesQueue().Clear();
    FUZZ_CHECK_MSG(again == 0 && after.size() == rows.size(),
                   QStringLiteral("%1 stored again: ").arg(again) +
                       (after.size() > rows.size() && !rows.empty() ? FuzzRowDifference(rows.back(), after.back()) : QString()));
    if (rows.empty())
        return 0;

    QBuffer cabrillo;
    cabrillo.open(QIODevice::WriteOnly);
    TCabrilloWriter writer(cabrillo, QStringLiteral("R3A"));
    TQueryExportCursor cursor(log.C(), QStringLiteral("SELECT * FROM Main ORDER BY KeyField"), {});
    for (bool more = cursor.First(); more; more = cursor.Next())
        writer.WriteQSO(cursor);
    writer.WriteEnd();
    qsizetype lines = 0;
    for (const QByteArray& line : cabrillo.data().split('\n'))
        lines += line.startsWith("QSO: ");
    FUZZ_CHECK(lines == qsizetype(rows.size()));
    return 0;
}
