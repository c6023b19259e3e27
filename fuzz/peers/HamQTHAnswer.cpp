// An answer of HamQTH (bytes, UTF-8) as the look-up reads it: the key =
// value lines of its search part and the values that go into QSO entry,
// with and without the country's state and county rule (for a Russian and
// a US call).
// Oracle: the locator taken is empty or a locator.
#include "fuzz/support/FuzzCountries.h"
#include "callbooks/HamQTH.h"
#include "callbooks/SearchInInternet.h"
#include "Utils/station/Locator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLoadCountryFiles();
    const QString answer = QString::fromUtf8(FuzzBytes(data, size));
    const QStringList lines = HamQTHKeyValueLines(answer);
    for (const char* prefix : {"UA", "K"})
        for (bool normalize : {false, true}) {
            const TLookupValues v = HamQTHValues(lines, QLatin1String(prefix), normalize);
            FUZZ_CHECK_MSG(v.Locator.isEmpty() || IsValidLocator(v.Locator), v.Locator);
        }
    return 0;
}
