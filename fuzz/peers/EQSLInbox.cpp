// eQSL's inbox answers: the first page, which links the ADI file to fetch
// (or says there are no entries), and its error text as the download shows
// it.
// Oracle: a link taken is the ADI file's on the eQSL server: the base, then
// "/downloadedfiles/", on the base's host and scheme.
#include "fuzz/support/FuzzSupport.h"
#include "exchange/qsl/QSLDownload.h"
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    static const QString base = QStringLiteral("https://www.eqsl.cc/qslcard");
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    EQSLNoEntries(answer);
    MaskedServiceText(QString::fromLatin1(answer));
    const QString link = EQSLDownloadLink(base, answer);
    if (link.isEmpty())
        return 0;
    FUZZ_CHECK_MSG(link.startsWith(base + QStringLiteral("/downloadedfiles/")), link);
    const QUrl url(link);
    FUZZ_CHECK_MSG(url.scheme() == QLatin1String("https") && url.host() == QLatin1String("www.eqsl.cc"), link);
    return 0;
}
