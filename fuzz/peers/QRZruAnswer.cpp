// An answer of the Russian QRZ callbook (bytes, UTF-8) as the look-up reads
// it: what kind of answer it is, the record's elements and the values that
// go into QSO entry (both name rules), the answer as it is saved for an
// error.
// Oracle: the locator taken is empty or a locator; the saved answer holds
// no session.
#include "fuzz/support/FuzzSupport.h"
#include "callbooks/QRZcom.h"
#include "callbooks/QRZru.h"
#include "callbooks/SearchInInternet.h"
#include "Utils/station/Locator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QString answer = QString::fromUtf8(FuzzBytes(data, size));
    ClassifyQRZruAnswer(answer);
    const TQRZruRecord record = ParseQRZruRecord(answer);
    for (bool englishName : {false, true}) {
        const TLookupValues v = QRZruValues(record, englishName);
        FUZZ_CHECK_MSG(v.Locator.isEmpty() || IsValidLocator(v.Locator), v.Locator);
    }
    QString session;
    FUZZ_CHECK(!XmlElementText(QRZruAnswerWithoutSession(answer), QStringLiteral("session_id"), false, session) ||
               session.isEmpty());
    return 0;
}
