// The contest loggers' UDP broadcast (RadioInfo, contactinfo, lookupinfo,
// spot) as Kavro3's broadcast receiver handles one datagram: the program's
// own targets drive a recording radio, QSO entry and spot store and store
// contacts in a real log.
// Oracle: a frequency the radio or the spot store is given is one some
// radio may be on; a stored contact's frequencies are too (or none); the
// same datagram handled again stores the same row (nothing of the first
// reading lingers); its call, and a call put into the QSO entry, holds no
// blank and no text a control character (the received-value rules).
#include "fuzz/support/FuzzLogRows.h"
#include "app/links/program/BroadcastTargets.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/station/BroadcastDataServer.h"

namespace {

int64_t GRadioHz = 14074000;

TLogBroadcastTargets& Targets()
{
    static TLogBroadcastTargets* targets = [] {
        auto* t = new TLogBroadcastTargets;
        t->OnActiveTrxTxFreq = [] { return GRadioHz; };
        t->OnSetActiveTrxTxFreq = [](int64_t hz) {
            FUZZ_CHECK_MSG(IsRadioFrequencyHz(double(hz)), QStringLiteral("radio set to %1 Hz").arg(hz));
            GRadioHz = hz;
        };
        t->OnSetActiveTrxMode = [](const QString&, int64_t) {};
        t->OnQSOEntryExists = [] { return true; };
        t->OnSetQSOEntryCall = [](const QString& call) { FUZZ_CHECK_MSG(ReceivedCallFault(call).isEmpty(), call); };
        t->OnInsertToSpot = [](const QString&, const QString&, uint64_t hz, const QString&, const QString&, uint8_t) {
            FUZZ_CHECK_MSG(IsRadioFrequencyHz(double(hz)), QStringLiteral("spot at %1 Hz").arg(hz));
        };
        return t;
    }();
    return *targets;
}

TBroadcastDataServer& Server()
{
    static TBroadcastDataServer* server = [] {
        SetLogModule(FuzzLog().Module.get());
        return new TBroadcastDataServer(bstRadio_N1MM | bstContact_N1MM | bstSpots_N1MM, 0, liLocalhost, &Targets());
    }();
    return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TBroadcastDataServer& server = Server();
    TFuzzLog& log = FuzzLog();
    log.C().Execute(QStringLiteral("DELETE FROM Main"));
    const QByteArray datagram = FuzzBytes(data, size);

    GRadioHz = 14074000;
    server.ProcessBroadcastMessages(datagram);
    const std::vector<TFuzzLogRow> first = FuzzLogRows(log);
    GRadioHz = 14074000;
    server.ProcessBroadcastMessages(datagram);
    const std::vector<TFuzzLogRow> both = FuzzLogRows(log);
    MessagesQueue().Clear();

    FUZZ_CHECK(first.size() <= 1);
    FUZZ_CHECK(both.size() == 2 * first.size());
    if (first.empty())
        return 0;
    const TFuzzLogRow& row = first.front();
    FUZZ_CHECK_MSG(FuzzRowFrequenciesOk(row), FuzzRowFrequencies(row));
    FUZZ_CHECK_MSG(ReceivedCallFault(row.at(QStringLiteral("Call"))).isEmpty(), row.at(QStringLiteral("Call")));
    for (const auto& [name, text] : row)
        FUZZ_CHECK_MSG(!HasLineBreakingChar(text), name + QStringLiteral(": ") + text);
    // A contact without a time of its own is stored at the time it came.
    TFuzzLogRow a = row, b = both[1];
    for (TFuzzLogRow* r : {&a, &b})
        r->erase(QStringLiteral("TimeQSO")), r->erase(QStringLiteral("DateQSO"));
    FUZZ_CHECK_MSG(a == b, FuzzRowDifference(a, b));
    return 0;
}
