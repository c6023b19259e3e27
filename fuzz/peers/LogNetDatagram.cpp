// The log network's datagrams (Qt data-stream fields: tag, common-base
// flag, type, ADIF record) as a station's receiver handles them, storing a
// new QSO in a real log through the program's received-QSO door.
// Oracle: a datagram read whole, written again field by field, reads to
// the same message; the same datagram again stores nothing (a repeat), and
// so does the same record sent anew by another station (the log holds it:
// what was stored is what a second reading of the record gives). A
// record's FREQ is stored as the import reads it (the writers handle one
// no radio is on).
#include "fuzz/support/FuzzCountries.h"
#include "fuzz/support/FuzzLogRows.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "exchange/imports/ImportRecord.h"
#include "exchange/network/LogNetReceiver.h"
#include "Utils/net/Utils_QtDataStream.h"

namespace {

TFuzzLog& Log()
{
    static TFuzzLog& log = []() -> TFuzzLog& {
        FuzzLoadCountryFiles();
        return FuzzLog();
    }();
    return log;
}

QByteArray Written(const TLogNetMessage& m)
{
    QByteArray b;
    WriteQtByteArray(b, QByteArrayLiteral("Kavro"));
    WriteQtInt32(b, m.CommonBase);
    WriteQtInt32(b, m.MessageType);
    if (m.MessageType == lnmNewQSO)
        WriteQtByteArray(b, m.Record);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzLog& log = Log();
    const QByteArray datagram = FuzzBytes(data, size);
    const TLogNetMessage m = ReadLogNetMessage(datagram);
    if (m.Result != TLogNetReadResult::lnrOk)
        return 0;
    const TLogNetMessage again = ReadLogNetMessage(Written(m));
    FUZZ_CHECK(again.Result == TLogNetReadResult::lnrOk && again.CommonBase == m.CommonBase &&
               again.MessageType == m.MessageType && again.Record == m.Record);

    log.C().Execute(QStringLiteral("DELETE FROM Main"));
    TLogNetReceiver receiver(0, liLocalhost, {});
    InstallLogNetImport(receiver, *log.Module);
    int refreshes = 0;
    receiver.RefreshGridForm = [&refreshes] { ++refreshes; };
    receiver.ProcessLogNetworkMessages(datagram);
    const std::vector<TFuzzLogRow> stored = FuzzLogRows(log);
    receiver.ProcessLogNetworkMessages(datagram);
    FUZZ_CHECK(FuzzLogRows(log).size() == stored.size());
    if (m.CommonBase != 1) {  // a common-base sender's QSO is in the shared file already
        TLogNetMessage other = m;
        other.CommonBase = m.CommonBase == 0 ? 2 : 0;
        receiver.ProcessLogNetworkMessages(Written(other));
    }
    const std::vector<TFuzzLogRow> after = FuzzLogRows(log);
    MessagesQueue().Clear();
    FUZZ_CHECK_MSG(after.size() == stored.size(), QStringLiteral("stored again: ") +
                                                      (after.size() > stored.size() && !stored.empty()
                                                           ? FuzzRowDifference(stored.front(), after.back())
                                                           : QString()));
    return 0;
}
