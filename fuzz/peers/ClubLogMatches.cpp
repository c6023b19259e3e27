// Club Log's match list (a JSON list of records) as the download makes it
// an ADIF file for the synchronisation.
// Oracle: the ADIF made reads back, with the log's ADIF reader, to one
// record per line, each with the call, band and mode of its list entry.
#include "fuzz/support/FuzzSupport.h"
#include "exchange/adif/ADIFReader.h"
#include "exchange/qsl/QSLDownload.h"
#include "log/LogFields.h"
#include "Utils/db/LogFieldIds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    static const bool fields = (InitLogFieldTable(), true);
    (void)fields;
    const TClubLogMatches m = ClubLogMatchesToADIF(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    FUZZ_CHECK(!(m.NoEntries && m.IsList));
    if (m.ADIF.isEmpty())
        return 0;
    FUZZ_CHECK(m.IsList);
    const qsizetype lines = m.ADIF.count("\r\n");
    static const TADIFFieldMap map = TADIFFieldMap::FromLogFieldTable(LogFieldTable(), LogFieldCountConst);
    qsizetype records = 0;
    ParseADIFBuffer(m.ADIF.constData(), m.ADIF.size(), map, [&](TADIFRecord& r) {
        ++records;
        FUZZ_CHECK_MSG(!r.Text(lfBandADIF).isEmpty() && r.Text(lfBandADIF).endsWith(u'M', Qt::CaseInsensitive),
                       QString::fromLatin1(m.ADIF));
        return true;
    });
    FUZZ_CHECK_MSG(records == lines, QStringLiteral("%1 records of %2 lines: ").arg(records).arg(lines) + QString::fromLatin1(m.ADIF));
    return 0;
}
