// An answer of the QRZ XML callbook (bytes, UTF-8) as the look-up reads it:
// what kind of answer it is, the record's elements and the values that go
// into QSO entry (both address rules, both name rules), the answer as it is
// saved for an error.
// Oracle: the locator taken is empty or a locator; the saved answer holds
// no session key.
#include "fuzz/support/FuzzSupport.h"
#include "callbooks/QRZcom.h"
#include "callbooks/SearchInInternet.h"
#include "Utils/station/Locator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QString answer = QString::fromUtf8(FuzzBytes(data, size));
    ClassifyQRZcomAnswer(answer);
    const TQRZcomRecord record = ParseQRZcomRecord(answer);
    for (bool fullName : {false, true})
        for (bool threadAddress : {false, true}) {
            const TLookupValues v = QRZcomValues(record, fullName, threadAddress);
            FUZZ_CHECK_MSG(v.Locator.isEmpty() || IsValidLocator(v.Locator), v.Locator);
        }
    QString key;
    FUZZ_CHECK(!XmlElementText(QRZcomAnswerWithoutKey(answer), QStringLiteral("Key"), false, key) || key.isEmpty());
    return 0;
}
