// LoTW's report answer as the download judges it before it is saved and
// synchronised, and its upload answer's message.
// Oracle: a report is taken only with its header's end "<eoh>" and a line
// after the first (an error page never moves the last download date).
#include "fuzz/support/FuzzSupport.h"
#include "exchange/qsl/QSLDownload.h"
#include "exchange/qsl/QSLServices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    if (LoTWReportUsable(answer))
        FUZZ_CHECK(answer.contains('\n') && answer.toLower().contains("<eoh>"));
    LoTWUploadMessage(answer);
    AnswerBodyText(QString::fromUtf8(answer));
    return 0;
}
