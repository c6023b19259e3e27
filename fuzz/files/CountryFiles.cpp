// The country files: cty.dat and its companions. The input holds up to
// five files, divided by a line "%%": cty.dat, country_district.dat,
// country_user.dat, country_deleted.dat, country_addon_data.dat (a missing
// part is a missing file). They are loaded as the program loads its data
// folder, then every country and the calls of the input are looked up.
// Oracle: every country record is found again by its main prefix.
#include "fuzz/support/FuzzSupport.h"
#include "Utils/station/FndCall.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = FuzzInit() + QStringLiteral("fuzz/country");
    QDir().mkpath(folder);
    static const char* const names[] = {"cty.dat", "country_district.dat", "country_user.dat", "country_deleted.dat",
                                        "country_addon_data.dat"};
    const QList<QByteArray> parts = FuzzSplit(FuzzBytes(data, size), QByteArrayLiteral("\n%%\n"), 5);
    for (int i = 0; i < 5; ++i) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(names[i]);
        QFile::remove(path);
        if (i < parts.size()) {
            QFile file(path);
            FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(parts[i]) == parts[i].size());
        }
    }
    TCountryLoadMessages messages;
    ClearCountryTables();
    FUZZ_CHECK(LoadCountryFiles(folder, &messages));

    const int32_t today = TodayDayNumber();
    for (int32_t i = 0; i <= GetLastCountryIndex(); ++i) {
        TCountryData record;
        GetCountryDataByIndex(i, record);
        if (record.MainPref.isEmpty())
            continue;
        TCountryData again;
        GetCountryDataByMainPrefix(record.MainPref, again);
        FUZZ_CHECK_MSG(!again.MainPref.isEmpty(), record.MainPref);
        GetCountryDataByP150C(record.P150C, again);
        GetCountryDataByName(record.Country, again);
        GetCountryDataByADIFCode(uint16_t(record.ADIFCode), again);
    }
    QStringList list;
    FillMainPrefixList(list, true);
    FillP150CList(list);
    FillCountriesTable([](const TCountriesTableRow&) {});

    // The words of the input as calls, prefixes and masks.
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9/=#*?\\[\\]{}()<>~-]{1,16}"));
    auto it = word.globalMatch(QString::fromLatin1(FuzzBytes(data, size)));
    for (int n = 0; n < 64 && it.hasNext(); ++n) {
        const QString call = it.next().captured();
        TCountryData found;
        GetCountryDataForCall(call, today, found);
        GetCountryDataForCall(call, 1, found);
        TCallData parsed;
        ParseCallSign(call, today, true, parsed);
        ParseCallSign(call, today, false, parsed);
        IsCountryMainPrefix(call);
        GetMaskLength(call);
        GetQSLViaCall(call);
        ExtractLeadingCall(call);
    }
    return 0;
}
