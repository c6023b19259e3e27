// MASTER.SCP, the super check partial's call list: the file loaded into
// the MasterDat table as "Add calls from Master.DAT file" loads it, the
// calls taken into memory as the search thread has them, and searched for
// partials cut from the calls stored (and a few fixed ones).
// Oracle: every stored call is an upper-case, trimmed line without "#",
// stored once; loading the same file again adds nothing; a search gives
// exactly the stored calls that contain the partial (the plain scan of the
// short partials and the index of the long ones alike), sorted; the sample
// of a long answer stays within it.
#include "fuzz/support/FuzzLog.h"
#include "contest/SuperCheckCalls.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include <QCryptographicHash>
#include <QFile>
#include <algorithm>

namespace {

TZrConnection& MasterDat()
{
    static TZrConnection& connection = FuzzDatabase(QStringLiteral("MasterDat.mdb"), &TDataBaseModule::CreateMasterDatTables);
    return connection;
}

QStringList StoredCalls(TZrConnection& c)
{
    QStringList out;
    TZrQuery q(c);
    q.SetSQL(QStringLiteral("SELECT Call FROM MasterDat"));
    q.Exec();
    while (q.Next())
        out << q.Value(0).toString();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TZrConnection& c = MasterDat();
    const QByteArray input = FuzzBytes(data, size);
    const QString file = FuzzWriteFile(QStringLiteral("MASTER.SCP"), input);
    c.Execute(QStringLiteral("DELETE FROM MasterDat"));

    const TInsertCallsResult first = InsertCallsIntoMasterDat(c, file, false);
    FUZZ_CHECK_MSG(first.Errors.isEmpty(), first.Errors.join(u'\n'));
    QStringList stored = StoredCalls(c);
    FUZZ_CHECK(stored.size() == first.CallsAdded && first.CallsAdded <= first.LinesRead);
    for (const QString& call : stored)
        FUZZ_CHECK_MSG(!call.isEmpty() && !call.contains(u'#') && call == call.trimmed() && call == call.toUpper(), call);
    std::sort(stored.begin(), stored.end());
    FUZZ_CHECK(std::adjacent_find(stored.begin(), stored.end()) == stored.end());

    const TInsertCallsResult again = InsertCallsIntoMasterDat(c, file, true);
    FUZZ_CHECK(again.CallsAdded == 0 && again.Rejected == 0 && again.LinesRead == first.LinesRead);

    MasterDatCalls().Reload(c);
    const std::shared_ptr<const TCallsBuffer> master = MasterDatCalls().Snapshot();
    const TCallsBuffer noLog;
    // The calls as the search holds them: sorted by their UTF-8.
    std::sort(stored.begin(), stored.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    FUZZ_CHECK(master->Count() == stored.size());

    // Partials: pieces of a few calls chosen by the input, and fixed ones.
    QStringList partials = {QStringLiteral("A"), QStringLiteral("DL"), QStringLiteral("K1A"), QStringLiteral("/P"),
                            QStringLiteral("0"), QStringLiteral("XYZQ")};
    const QByteArray hash = QCryptographicHash::hash(input, QCryptographicHash::Md5);
    for (int i = 0; i < 8 && !stored.isEmpty(); ++i) {
        const QString& call = stored[uint8_t(hash[i]) % stored.size()];
        const int from = uint8_t(hash[i + 8]) % int(call.size());
        const int length = 1 + uint8_t(hash[i + 8]) / 16 % 6;
        const QString piece = call.mid(from, length);
        if (QStringView(piece).isValidUtf16())  // no half of a character: nobody types that
            partials << piece << piece.toLower();
    }
    for (const QString& partial : partials) {
        const QStringList found = FindCallsContaining(*master, noLog, partial);
        QStringList expected;
        const QString key = partial.toUpper();
        if (!key.isEmpty() && !key.contains(u'\n'))
            for (const QString& call : stored)
                if (call.contains(key))
                    expected << call;
        FUZZ_CHECK_MSG(found == expected, QStringLiteral("partial \"%1\": found %2, expected %3")
                                              .arg(partial, found.join(u','), expected.join(u',')));
        const QVector<int> rows = SampleMatchRows(int(found.size()));
        FUZZ_CHECK(rows.size() <= std::min<qsizetype>(found.size(), 20) && (found.size() > 20 || rows.size() == found.size()));
        for (int k = 0; k < rows.size(); ++k)
            FUZZ_CHECK(rows[k] >= 0 && rows[k] < found.size() && (k == 0 || rows[k] > rows[k - 1]));
    }
    MasterDatCalls().Clear();
    return 0;
}
