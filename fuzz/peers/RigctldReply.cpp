// rigctld's replies as the rigctld back end reads them: the input's first
// line is the command ("f", "m", "t", a set command or any other), the rest
// what rigctld sent back, cut into lines as the poll thread cuts them (LF
// ends a line, the line trimmed, Latin-1); lines are taken until the reply
// fits or is out of step, and a poll command's reply is applied.
// Oracle: a frequency taken is one some radio may be on; the PTT state is
// receive or transmit; the same reply applied again changes nothing.
#include "fuzz/support/FuzzSupport.h"
#include "radio/drivers/RigParam.h"
#include "radio/drivers/Hamlib.h"
#include "Utils/db/BandModeFunction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QList<QByteArray> parts = FuzzSplit(FuzzBytes(data, size), "\n", 2);
    const QByteArray command = parts[0].trimmed();
    const QByteArray stream = parts.size() > 1 ? parts[1] : QByteArray();
    HamlibReplyLines(command);

    QStringList reply;
    THamlibReplyFit fit = hrMore;
    qsizetype from = 0;
    while (fit == hrMore && from < stream.size()) {
        qsizetype end = stream.indexOf('\n', from);
        if (end < 0)
            break;  // no line end: the thread waits for more
        if (end - from > 4096)
            break;  // a line no rigctld sends: the connection is dropped
        reply << QString::fromLatin1(stream.mid(from, end + 1 - from)).trimmed();
        from = end + 1;
        fit = HamlibReplyFit(command, reply);
    }
    if (fit != hrComplete)
        return 0;

    THamlibPoll poll;
    if (command == "f")
        poll = hpFreq;
    else if (command == "m")
        poll = hpMode;
    else if (command == "t")
        poll = hpPTT;
    else
        return 0;
    THamlibData before;
    THamlibData d = before;
    ApplyHamlibReply(poll, reply, d);
    FUZZ_CHECK_MSG(d.Freq == before.Freq || IsRadioFrequencyHz(double(d.Freq)),
                   QStringLiteral("frequency %1 Hz from: ").arg(d.Freq) + reply.join(u'|'));
    FUZZ_CHECK(d.Tx == pmNone || d.Tx == pmRx || d.Tx == pmTx);
    FUZZ_CHECK(d.Mode.isEmpty() || THamlib::ModeToInt(d.Mode) == d.ModeInt);
    THamlibData again = d;
    FUZZ_CHECK(!ApplyHamlibReply(poll, reply, again));
    FUZZ_CHECK(again.Freq == d.Freq && again.Mode == d.Mode && again.Tx == d.Tx);
    return 0;
}
