/*
 * Turns log rows into ADI text: a header, then a run of tags per row, sent to a file or returned
 * as a string. The TADIFWriter constructor reduces the field table to a list of entries, each with
 * a value rule and a kind; AppendRecord walks that list, fetches values by table index through a
 * function and writes them with their byte counts. What several fields of a row share is worked
 * out first and passed along as a TRowContext. Text the ANSI code page cannot carry sets
 * FLostText, which ExportLogToADIF tests after each record to start the file over in UTF-8. A
 * cursor must outlive the function CursorValues makes from it.
 */
#include "ADIFWriter.h"
#include "exchange/ExportLoop.h"
#include "exchange/StateCountyAreas.h"
#include "log/LogFields.h"
#include "log/dataset/ZrDataSet.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QLocale>
#include <QHash>
#include <QSet>
#include <charconv>
#include <cstring>
#include <cmath>
#include <memory>

namespace {

// How a field's value is made.
enum TRule {
    // With rPlain the TKind alone decides the text form. The other rules need a look-up, a second
    // field or a fallback, and AppendField handles them in branches of their own.
    rPlain, rMode, rSubMode, rCountry, rCounty, rMyCounty, rLegend, rColor, rStationCallsign, rQSLR,
};
// Its text form by type.
enum TKind { kText, kInteger, kBoolean, kFreq, kDistance, kOtherFloat, kDate, kTime };

// The names taken as standard ADIF. They must be in upper case, because IsADIFFieldName
// upper-cases the name it looks up. An exported field missing from this list gets a USERDEF line
// in the header unless it starts with APP_, so adding a name here removes that line. The order has
// no effect.
const char* const GADIFFields[] = {
    "ADDRESS", "ADDRESS_INTL", "AGE", "ALTITUDE", "ANT_AZ", "ANT_EL", "ANT_PATH", "ARRL_SECT", "AWARD_GRANTED",
    "AWARD_SUBMITTED", "A_INDEX", "BAND", "BAND_RX", "CALL", "CHECK", "CLASS", "CLUBLOG_QSO_UPLOAD_DATE",
    "CLUBLOG_QSO_UPLOAD_STATUS", "CNTY", "CNTY_ALT", "COMMENT", "COMMENT_INTL", "CONT", "CONTACTED_OP", "CONTEST_ID",
    "COUNTRY", "COUNTRY_INTL", "CQZ", "CREDIT_GRANTED", "CREDIT_SUBMITTED", "DARC_DOK", "DCL_QSLRDATE", "DCL_QSLSDATE",
    "DCL_QSL_RCVD", "DCL_QSL_SENT", "DISTANCE", "DXCC", "EMAIL", "EQ_CALL", "EQSL_AG", "EQSL_QSLRDATE", "EQSL_QSLSDATE",
    "EQSL_QSL_RCVD", "EQSL_QSL_SENT", "FISTS", "FISTS_CC", "FORCE_INIT", "FREQ", "FREQ_RX", "GRIDSQUARE",
    "GRIDSQUARE_EXT", "GUEST_OP", "HAMLOGEU_QSO_UPLOAD_DATE", "HAMLOGEU_QSO_UPLOAD_STATUS", "HAMQTH_QSO_UPLOAD_DATE",
    "HAMQTH_QSO_UPLOAD_STATUS", "HRDLOG_QSO_UPLOAD_DATE", "HRDLOG_QSO_UPLOAD_STATUS", "IOTA", "IOTA_ISLAND_ID", "ITUZ",
    "K_INDEX", "LAT", "LON", "LOTW_QSLRDATE", "LOTW_QSLSDATE", "LOTW_QSL_RCVD", "LOTW_QSL_SENT", "MAX_BURSTS", "MODE",
    "MORSE_KEY_INFO", "MORSE_KEY_TYPE", "MS_SHOWER", "MY_ALTITUDE", "MY_ANTENNA", "MY_ANTENNA_INTL", "MY_ARRL_SECT",
    "MY_CITY", "MY_CITY_INTL", "MY_CNTY", "MY_CNTY_ALT", "MY_COUNTRY", "MY_COUNTRY_INTL", "MY_CQ_ZONE", "MY_DXCC",
    "MY_FISTS", "MY_GRIDSQUARE", "MY_GRIDSQUARE_EXT", "MY_IOTA", "MY_IOTA_ISLAND_ID", "MY_ITU_ZONE", "MY_LAT", "MY_LON",
    "MY_MORSE_KEY_INFO", "MY_MORSE_KEY_TYPE", "MY_NAME", "MY_NAME_INTL", "MY_POSTAL_CODE", "MY_POSTAL_CODE_INTL",
    "MY_POTA_REF", "MY_RIG", "MY_RIG_INTL", "MY_SIG", "MY_SIG_INFO", "MY_SIG_INFO_INTL", "MY_SIG_INTL", "MY_SOTA_REF",
    "MY_STATE", "MY_STREET", "MY_STREET_INTL", "MY_USACA_COUNTIES", "MY_VUCC_GRIDS", "MY_WWFF_REF", "NAME",
    "NAME_INTL", "NOTES", "NOTES_INTL", "NR_BURSTS", "NR_PINGS", "OPERATOR", "OWNER_CALLSIGN", "PFX", "POTA_REF",
    "PRECEDENCE", "PROP_MODE", "PUBLIC_KEY", "QRZCOM_QSO_DOWNLOAD_DATE", "QRZCOM_QSO_DOWNLOAD_STATUS",
    "QRZCOM_QSO_UPLOAD_DATE", "QRZCOM_QSO_UPLOAD_STATUS", "QSLMSG", "QSLMSG_INTL", "QSLMSG_RCVD", "QSLRDATE",
    "QSLSDATE", "QSL_RCVD", "QSL_RCVD_VIA", "QSL_SENT", "QSL_SENT_VIA", "QSL_VIA", "QSO_COMPLETE", "QSO_DATE",
    "QSO_DATE_OFF", "QSO_RANDOM", "QTH", "QTH_INTL", "REGION", "RIG", "RIG_INTL", "RST_RCVD", "RST_SENT", "RX_PWR",
    "SAT_MODE", "SAT_NAME", "SFI", "SIG", "SIG_INFO", "SIG_INFO_INTL", "SIG_INTL", "SILENT_KEY", "SKCC", "SOTA_REF",
    "SRX", "SRX_STRING", "STATE", "STATION_CALLSIGN", "STX", "STX_STRING", "SUBMODE", "SWL", "TEN_TEN", "TIME_OFF",
    "TIME_ON", "TX_PWR", "UKSMG", "USACA_COUNTIES", "VE_PROV", "VUCC_GRIDS", "WEB", "WWFF_REF",
};

const QSet<QByteArray>& ADIFFieldSet()
{
    // Filled on the first call and shared afterwards; C++ runs the initialiser of a local static
    // once even when threads race for it.
    static const QSet<QByteArray> set = [] {
        QSet<QByteArray> s;
        for (const char* n : GADIFFields)
            s.insert(QByteArray(n));
        return s;
    }();
    return set;
}

void AppendNumber(QByteArray& out, int64_t value)
{
    // 24 bytes are enough for any int64_t: at most 19 digits and a sign. to_chars writes no
    // terminating zero, so the length comes from the returned pointer.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, int(r.ptr - buf));
}

// Writes "<NAME:len>value " with the length in bytes, so the value must already be in its final
// encoding. BAND with "20M" gives "<BAND:3>20M ". An empty value still gives a tag, with length 0.
void AppendTag(QByteArray& out, const QByteArray& name, const QByteArray& value)
{
    out += '<';
    out += name;
    out += ':';
    AppendNumber(out, value.size());
    out += '>';
    out += value;
    out += ' ';
}

// A null counts as false, so an unfilled boolean column is treated like "no".
bool IsSet(const QVariant& v) { return !v.isNull() && v.toBool(); }

QString TextOf(const QVariant& v)
{
    // A column delivered as raw bytes has no declared encoding, so it is decoded here; QVariant's
    // own conversion would take the bytes as UTF-8 and spoil ANSI text.
    if (v.typeId() == QMetaType::QByteArray)
        return Utf8OrAnsiToString(v.toByteArray());
    return v.toString();
}

int RuleOf(const QString& name)
{
    // Matched against the log's FieldName, not the ADIF name, and with case. The constructor
    // stores the result per entry, so this linear search does not run for each row.
    static const std::pair<const char*, int> rules[] = {
        {"Mode", rMode}, {"SubMode", rSubMode}, {"Country", rCountry}, {"County", rCounty}, {"MyCounty", rMyCounty},
        {"QSLR_Legend", rLegend}, {"QSLS_Legend", rLegend}, {"Color", rColor}, {"StationCallsign", rStationCallsign},
        {"QSLR", rQSLR},
    };
    for (const auto& r : rules)
        if (name == QLatin1String(r.first))
            return r.second;
    return rPlain;
}

int KindOf(const TFieldTag& f)
{
    // Works from the column type, except that floats are told apart by field name. A float other
    // than Freq, Freq_Rx and Distance becomes kOtherFloat, for which AppendField writes no tag
    // under rPlain. A date-time column is reduced to its date.
    switch (f.DataType) {
    case TFieldType::ftBoolean:
        return kBoolean;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        if (f.FieldName == QLatin1String("Freq") || f.FieldName == QLatin1String("Freq_Rx"))
            return kFreq;
        if (f.FieldName == QLatin1String("Distance"))
            return kDistance;
        return kOtherFloat;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
        return kDate;
    case TFieldType::ftTime:
        return kTime;
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
        return kInteger;
    default:
        return kText;
    }
}

// "<NAME:len>value " of ASCII bytes.
void AppendAsciiTag(QByteArray& out, const QByteArray& name, const char* value, int length)
{
    out += '<';
    out += name;
    out += ':';
    // The count is right only because the value is ASCII, where a character is one byte; other
    // text has to go through AppendEncoded.
    AppendNumber(out, length);
    out += '>';
    out.append(value, length);
    out += ' ';
}

char UserDefType(const TFieldTag& f)
{
    // The type letter for a field's USERDEF line in the header. It follows the column type alone,
    // so a float is declared N whatever its kind.
    switch (f.DataType) {
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
        return 'M';
    case TFieldType::ftBoolean:
        return 'B';
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        return 'N';
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
        return 'D';
    case TFieldType::ftTime:
        return 'T';
    default:
        return 'S';
    }
}

QString LegendToADIF(const QString& legend)
{
    // Compared without case, so "buro" and "B" both give "B". An unknown legend is returned as it
    // was typed, not upper-cased.
    const QString u = legend.toUpper();
    if (u == QLatin1String("B") || u == QLatin1String("BURO"))
        return QStringLiteral("B");
    if (u == QLatin1String("D") || u == QLatin1String("DIRECT"))
        return QStringLiteral("D");
    if (u == QLatin1String("G") || u == QLatin1String("GLOBAL"))
        return QStringLiteral("G");
    return legend;
}

QByteArray EncodeUtf8OrAnsi(const QString& text, bool utf8) { return utf8 ? text.toUtf8() : StringToAnsi(text); }

}  // namespace

QString GetServiceName(uint64_t destination)
{
    // This test has to come before the switch, whose cases match single destination values only.
    if (destination > ADIFDestMultiple)
        return QStringLiteral("MultipleServices");
    switch (destination) {
    case ADIFDestLoTW:
        return QStringLiteral("LoTW");
    case ADIFDesteQSL:
        return QStringLiteral("eQSL");
    case ADIFDestClublog:
        return QStringLiteral("Clublog");
    case ADIFDestHamlog:
        return QStringLiteral("Hamlog");
    case ADIFDestHRDlog:
        return QStringLiteral("HRDlognet");
    case ADIFDestQRZCOM:
        return QStringLiteral("QRZCOM");
    default:
        return QString();
    }
}

QString GetServiceSentFieldName(uint64_t destination)
{
    // Gives a log field name for five fewer cases than a caller might expect: destinations not
    // listed here, HRDlog and QRZCOM among them, return an empty string, so test for that before
    // using the result as a column name.
    switch (destination) {
    case ADIFDestLoTW:
        return QStringLiteral("LoTWS");
    case ADIFDesteQSL:
        return QStringLiteral("eQSLS");
    case ADIFDestClublog:
        return QStringLiteral("ClublogS");
    case ADIFDestHamlog:
        return QStringLiteral("HamlogS");
    default:
        return QString();
    }
}

namespace {
// Two digits per value, no locale, no printf.
QByteArray Digits(std::initializer_list<std::pair<int, int>> parts)
{
    // Each value is padded with zeros on the left to its width, filled from the last digit back:
    // {2024, 4}, {3, 2}, {7, 2} gives "20240307". A width may not exceed the 8 bytes of buf, and
    // digits beyond the width are dropped from the left.
    QByteArray out;
    for (const auto& [value, width] : parts) {
        char buf[8];
        int v = value;
        for (int i = width - 1; i >= 0; --i) {
            buf[i] = char('0' + v % 10);
            v /= 10;
        }
        out.append(buf, width);
    }
    return out;
}
}  // namespace

QByteArray DateToADIF(double date)
{
    // Written as !(date >= 1) so that a NaN is refused too, since every comparison with NaN is
    // false. Values below 1 hold no day, only a time. The empty result makes AppendField leave the
    // field out.
    if (!(date >= 1) || !IsValidDateTime(date))
        return QByteArray();
    int y, m, d;
    DecodeDate(date, y, m, d);
    return Digits({{y, 4}, {m, 2}, {d, 2}});
}

QByteArray TimeToADIF(double time)
{
    // There is no lower limit of 1 as in DateToADIF, because a time of day is itself a fraction:
    // 0.5 gives "120000". Milliseconds are dropped, not rounded.
    if (!IsValidDateTime(time))
        return QByteArray();
    int h, mi, s, ms;
    DecodeTime(time, h, mi, s, ms);
    return Digits({{h, 2}, {mi, 2}, {s, 2}});
}

// The name may come in any case; the set holds upper case only.
bool IsADIFFieldName(const QByteArray& name) { return ADIFFieldSet().contains(name.toUpper()); }

QByteArray GetADIFHeader(const QString& generatedOn, const QString& versionText, const std::vector<TADIFUserDef>& userDefs)
{
    // The header opens with plain text because, by the ADIF standard, a file whose first character
    // is "<" has no header.
    QByteArray h;
    h += "ADIF Export from Kavro\r\n";
    h += StringToAnsi(QStringLiteral("Logs generated on ") + generatedOn) + "\r\n";
    h += "\r\n";
    // The lengths here and on the ADIF_VER line are typed by hand and must follow the text:
    // "KAVRO" and "3.0.4" are 5 bytes each.
    h += "<PROGRAMID:5>KAVRO\r\n";
    // Encoded before it is measured, so that the length counts the bytes written and not the
    // characters.
    const QByteArray version = StringToAnsi(versionText);
    h += "<PROGRAMVERSION:" + QByteArray::number(version.size()) + ">" + version + "\r\n";
    h += "<ADIF_VER:5>3.0.4\r\n";
    // User fields are numbered from 1 in the order given. A first text field named RADIO_NR gives
    // "<USERDEF1:8:S>RADIO_NR".
    int n = 0;
    for (const TADIFUserDef& u : userDefs)
        h += "<USERDEF" + QByteArray::number(++n) + ":" + QByteArray::number(u.Name.size()) + ":" + u.Type + ">" + u.Name +
             "\r\n";
    h += "<EOH>\r\n";
    return h;
}

QByteArray GetADIFHeader(const std::vector<TADIFUserDef>& userDefs)
{
    return GetADIFHeader(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat),
                         GetProgramVersionText(), userDefs);
}

TADIFWriterOptions DefaultADIFWriterOptions(uint64_t destination, bool convertToUTF8)
{
    TADIFWriterOptions o;
    o.Destination = destination;
    o.ConvertToUTF8 = convertToUTF8;
    // The message template is read for eQSL alone, and both the hook and the file it returns may
    // be missing; the template then stays empty.
    if (destination == ADIFDesteQSL && StationHooks().QSLServiceIni)
        if (TZrIniFile* ini = StationHooks().QSLServiceIni())
            o.QSLMsgTemplate = ini->ReadString(QStringLiteral("eQSL"), QStringLiteral("QSLMSG"), QString());
    o.StationCallsign = MyData().GetCallsign();
    o.MyCountry = MyData().FCountry;
    o.MyCountySeparator = MyData().FCountySeparator;
    // Looked up once per value for the writer's life: an export asks the
    // same few countries and modes again and again.
    auto separators = std::make_shared<QHash<QString, QString>>();
    // The lambda owns its cache through a shared pointer, so copies of the options go on using the
    // same one. The hash has no lock: such copies must not be called from two threads at once.
    o.AreaSeparator = [separators](const QString& entity) {
        auto it = separators->constFind(entity);
        if (it == separators->constEnd())
            it = separators->insert(entity, GetAreaSeparator(entity));
        return *it;
    };
    auto codes = std::make_shared<QHash<QString, int>>();
    o.ADIFCodeOfMainPrefix = [codes](const QString& mainPrefix) {
        auto it = codes->constFind(mainPrefix);
        if (it == codes->constEnd()) {
            TCountryData d;
            GetCountryDataByMainPrefix(mainPrefix, d);
            // A prefix with no country is cached as -1, so a failed look-up is not repeated
            // either. AppendField leaves the field out for any code below 1.
            it = codes->insert(mainPrefix, d.MainPref.isEmpty() ? -1 : d.ADIFCode);
        }
        return *it;
    };
    auto modes = std::make_shared<QHash<QString, std::pair<QString, QString>>>();
    o.ModeToADIF = [modes](const QString& m, const QString& s, QString& am, QString& as) {
        // The zero character keeps the two parts apart: without it "AB" with "C" and "A" with "BC"
        // would share one key and one translation.
        const QString key = m + QChar(0) + s;
        auto it = modes->constFind(key);
        if (it == modes->constEnd()) {
            // Both start as the log's own values, so they are what gets cached wherever
            // LogModeToADIFMode leaves them alone.
            QString a = m, b = s;
            LogModeToADIFMode(m, s, a, b);
            it = modes->insert(key, {a, b});
        }
        am = it->first;
        as = it->second;
    };
    return o;
}

// --- Writer ----------------------------------------------------------------------

struct TADIFWriter::TRowContext {
    // Kept beside the translated mode because the [MODE] mark of the eQSL message is filled with
    // the log's mode, not the ADIF one.
    QString LogMode;           // as the row holds it
    QString Mode, SubMode;     // translated once
    QString CountrySeparator;  // of the row's country
};

// Gathers what several fields of a row depend on, once per row: mode and submode are translated as
// a pair, so neither can be done by itself. Without a ModeToADIF function both stay as the row
// holds them; without a country field or an AreaSeparator function the separator stays empty.
TADIFWriter::TRowContext TADIFWriter::Context(const TADIFValueOf& valueOf) const
{
    TRowContext ctx;
    ctx.LogMode = FMode >= 0 ? TextOf(valueOf(FMode)) : QString();
    const QString subMode = FSubMode >= 0 ? TextOf(valueOf(FSubMode)) : QString();
    ctx.Mode = ctx.LogMode;
    ctx.SubMode = subMode;
    if (FOptions.ModeToADIF)
        FOptions.ModeToADIF(ctx.LogMode, subMode, ctx.Mode, ctx.SubMode);
    if (FCountry >= 0 && FOptions.AreaSeparator)
        ctx.CountrySeparator = FOptions.AreaSeparator(TextOf(valueOf(FCountry)));
    return ctx;
}

// Keeps the table by pointer, so it must outlive the writer: UserDefs and CursorValues read it
// later. Entry 0 is skipped. The order of the table becomes the order of the tags in a record.
TADIFWriter::TADIFWriter(const TFieldTag* table, int count, TADIFWriterOptions options)
    : FTable(table), FCount(count), FOptions(std::move(options))
{
    // Relies on the order of the destination constants: from ADIFDestLoTW upwards they count as
    // servers, and a field then needs SendToServers as well as ExportToADIFFile.
    const bool toServers = FOptions.Destination >= ADIFDestLoTW;
    for (int i = 1; i < count; ++i) {
        const TFieldTag& f = table[i];
        const QString& n = f.FieldName;
        if (n == QLatin1String("Mode"))
            FMode = i;
        else if (n == QLatin1String("SubMode"))
            FSubMode = i;
        else if (n == QLatin1String("Country"))
            FCountry = i;
        else if (n == QLatin1String("State"))
            FState = i;
        else if (n == QLatin1String("Name"))
            FName = i;
        else if (n == QLatin1String("BandADIF"))
            FBand = i;
        else if (n == QLatin1String("QSLRequest"))
            FQSLRequest = i;
        else if (n == QLatin1String("MyState"))
            FMyState = i;
        // Runs after the indexes above are noted, so a field that is not exported can still feed
        // others: a hidden State still goes into the county value.
        if (!f.ADIFVisible || !f.ExportToADIFFile || (toServers && !f.SendToServers) || f.ToADIFName.isEmpty())
            continue;
        FEntries.push_back(TEntry{i, f.ToADIFName, RuleOf(n), KindOf(f)});
    }
}

// Lists the exported fields the header must declare. Names starting with APP_ are left out because
// ADIF lets applications use them undeclared. Working from FEntries keeps the header in step with
// the fields AppendRecord can write.
std::vector<TADIFUserDef> TADIFWriter::UserDefs() const
{
    std::vector<TADIFUserDef> defs;
    for (const TEntry& e : FEntries) {
        if (e.Name.toUpper().startsWith("APP_") || IsADIFFieldName(e.Name))
            continue;
        defs.push_back(TADIFUserDef{e.Name, UserDefType(FTable[e.Index])});
    }
    return defs;
}

// Resolves column names once, so that a value costs one vector access per row instead of a search
// by name. The function returned holds a pointer to the cursor and reads whatever row it stands on
// at the time of the call; it must not be used after the cursor is gone.
TADIFValueOf TADIFWriter::CursorValues(const TExportCursor& rows) const
{
    auto columns = std::make_shared<std::vector<int>>(size_t(FCount), -1);
    for (int i = 1; i < FCount; ++i)
        (*columns)[size_t(i)] = rows.ColumnIndex(FTable[i].FieldName);
    const TExportCursor* r = &rows;
    return [columns, r](int index) {
        // An index out of range and a field the query did not select both give a null value, so a
        // query with fewer columns just yields fewer tags.
        const int c = (index >= 0 && index < int(columns->size())) ? (*columns)[size_t(index)] : -1;
        return c < 0 ? QVariant() : r->Value(c);
    };
}

// Finishes a tag whose "<NAME:" is already in the buffer: length, ">", value and a blank. ASCII
// text has the same bytes in UTF-8 and in the ANSI code page, so it is copied without an encoder
// and its character count serves as the length.
void TADIFWriter::AppendEncoded(const QString& text, bool asText, QByteArray& out) const
{
    const qsizetype n = text.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype k = 0;
    while (k < n && s[k] < 0x80)
        ++k;
    if (k == n) {
        AppendNumber(out, n);
        out += '>';
        const qsizetype at = out.size();
        out.resize(at + n);
        char* d = out.data() + at;
        for (qsizetype i = 0; i < n; ++i)
            d[i] = char(s[i]);
    } else {
        const bool utf8 = asText && FOptions.ConvertToUTF8;
        // The length must be that of the encoded bytes: "Zürich" has 6 characters but 7 bytes in
        // UTF-8, and a count of 6 would make a reader cut the last letter.
        const QByteArray bytes = EncodeUtf8OrAnsi(text, utf8);
        // ANSI bytes that are valid UTF-8 would be read back as another
        // text: the file then goes in UTF-8 as for a text it cannot hold.
        if (!utf8 && (!AnsiCanHold(text) || Utf8OrAnsiToString(bytes) != text))
            FLostText = true;
        AppendNumber(out, bytes.size());
        out += '>';
        out += bytes;
    }
    out += ' ';
}

// Writes one tag or nothing. Modes come from the row context, plain values that are not text go
// out through a byte buffer, and the rest is built as a QString and passed to AppendEncoded. A
// value that ends up empty leaves no trace in the record.
void TADIFWriter::AppendField(const TEntry& e, const TADIFValueOf& valueOf, const TRowContext& ctx, QByteArray& out) const
{
    QString value;
    bool asText = false;
    if (e.Rule == rMode || e.Rule == rSubMode) {
        value = e.Rule == rMode ? ctx.Mode : ctx.SubMode;
        asText = true;
    } else {
        const QVariant v = valueOf(e.Index);
        const bool integer = v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
        // An integer field takes this short way only when the variant really holds an integer. One
        // delivered in another form goes on below and is written as its text.
        if (e.Rule == rPlain && e.Kind != kText && !v.isNull() && (e.Kind != kInteger || integer)) {
            // Values without text of their own go out as bytes directly.
            char buf[40];
            int n = 0;
            switch (e.Kind) {
            case kInteger:
                n = int(std::to_chars(buf, buf + sizeof buf, v.toLongLong()).ptr - buf);
                break;
            // False writes no tag, so in the file it looks the same as a boolean that was never
            // set.
            case kBoolean:
                if (IsSet(v))
                    buf[n++] = 'Y';
                break;
            // Rounded to a whole number: 123.6 gives "124". nearbyint follows the current rounding
            // mode, by default halves to the even neighbour, so 2.5 gives "2" and 3.5 gives "4".
            case kDistance:
                // A negative distance is the log's "unknown": no field.
                if (v.toDouble() >= 0)
                    n = int(std::to_chars(buf, buf + sizeof buf, qint64(std::nearbyint(v.toDouble()))).ptr - buf);
                break;
            case kDate:
            case kTime: {
                const QByteArray b = e.Kind == kDate ? DateToADIF(v.toDouble()) : TimeToADIF(v.toDouble());
                n = int(b.size());
                std::memcpy(buf, b.constData(), size_t(n));
                break;
            }
            case kFreq: {
                const QByteArray b = FloatToPointStr(v.toDouble(), 6).toLatin1();
                // The copy is limited to the size of buf, as a huge number can be longer than 40
                // characters.
                n = int(std::min<qsizetype>(b.size(), qsizetype(sizeof buf)));
                std::memcpy(buf, b.constData(), size_t(n));
                break;
            }
            default:
                break;
            }
            // n is still 0 for a false boolean, a negative distance, an invalid date or time and a
            // kOtherFloat value; none of them gets a tag.
            if (n > 0)
                AppendAsciiTag(out, e.Name, buf, n);
            return;
        }
        QString text;
        if (!v.isNull())
            text = TextOf(v);
        // Has to come before the test for empty text below, which would otherwise return and lose
        // the fallback for rows without a call of their own.
        if (e.Rule == rStationCallsign) {
            // A row without its own station call carries the station's.
            value = text.isEmpty() ? FOptions.StationCallsign : text;
            asText = true;
        } else {
            if (text.isEmpty())
                return;
            switch (e.Rule) {
            case rCountry: {
                // The row's text is looked up as a main prefix and its numeric code is written
                // instead. A country without a code of at least 1 gets no tag, and neither does
                // any country when no look-up function is set.
                const int code = FOptions.ADIFCodeOfMainPrefix ? FOptions.ADIFCodeOfMainPrefix(text) : -1;
                if (code < 1)
                    return;
                value = QString::number(code);
                break;
            }
            case rCounty: {
                // A county is written only together with its state, joined by the separator of the
                // row's country: state "CA", separator "," and county "Alameda" give "CA,Alameda".
                const QString state = FState >= 0 ? TextOf(valueOf(FState)) : QString();
                if (state.isEmpty())
                    return;
                value = state + ctx.CountrySeparator + text;
                asText = true;
                break;
            }
            case rMyCounty: {
                if (FOptions.MyCountry.isEmpty())
                    return;
                // Unlike the county above, this one is written alone when the state is missing,
                // and an empty separator is replaced by a comma. It uses the station's own
                // separator, not that of the row's country.
                const QString myState = FMyState >= 0 ? TextOf(valueOf(FMyState)) : QString();
                const QString sep = FOptions.MyCountySeparator.isEmpty() ? QStringLiteral(",") : FOptions.MyCountySeparator;
                value = myState.isEmpty() ? text : myState + sep + text;
                asText = true;
                break;
            }
            case rLegend:
                value = LegendToADIF(text);
                asText = true;
                break;
            case rColor:
                if (v.toLongLong() == 16777215)
                    return;
                value = QString::number(v.toLongLong());
                break;
            // For a row where QSLR holds a value, received wins over requested: true gives "Y",
            // false with QSLRequest set gives "R", and false without it gives no tag.
            case rQSLR:
                if (IsSet(v))
                    value = QStringLiteral("Y");
                else if (FQSLRequest >= 0 && IsSet(valueOf(FQSLRequest)))
                    value = QStringLiteral("R");
                break;
            default:
                switch (e.Kind) {
                case kBoolean:
                    if (IsSet(v))
                        value = QStringLiteral("Y");
                    break;
                case kFreq:
                    value = FloatToPointStr(v.toDouble(), 6);
                    break;
                case kDistance:
                    if (v.toDouble() >= 0)
                        value = QString::number(qint64(std::nearbyint(v.toDouble())));
                    break;
                case kOtherFloat:
                    break;
                case kDate:
                    value = QString::fromLatin1(DateToADIF(v.toDouble()));
                    break;
                case kTime:
                    value = QString::fromLatin1(TimeToADIF(v.toDouble()));
                    break;
                // Besides text this takes integer fields whose variant is neither Int nor
                // LongLong, which go out as the text they convert to.
                default:
                    value = text;
                    asText = true;
                }
            }
        }
    }
    if (value.isEmpty())
        return;
    out += '<';
    out += e.Name;
    out += ':';
    AppendEncoded(value, asText, out);
}

// Appends to out without clearing it, so a caller can gather many records in one buffer. No line
// break follows "<EOR>"; the file export adds its own.
void TADIFWriter::AppendRecord(const TADIFValueOf& valueOf, QByteArray& out) const
{
    const TRowContext ctx = Context(valueOf);
    for (const TEntry& e : FEntries)
        AppendField(e, valueOf, ctx, out);
    if (FOptions.Destination == ADIFDesteQSL) {
        // The eQSL message comes after the table's fields. A template "TNX [OP] [BAND]" for a row
        // without a name on 20M gives "TNX OM 20M". An empty template still writes a QSLMSG tag,
        // of length 0.
        QString msg = FOptions.QSLMsgTemplate;
        const QString name = FName >= 0 ? TextOf(valueOf(FName)) : QString();
        msg.replace(QLatin1String("[OP]"), name.isEmpty() ? QStringLiteral("OM") : name);
        msg.replace(QLatin1String("[BAND]"), FBand >= 0 ? TextOf(valueOf(FBand)) : QString());
        msg.replace(QLatin1String("[MODE]"), ctx.LogMode);
        if (!FOptions.ConvertToUTF8 && !AnsiCanHold(msg))
            FLostText = true;
        AppendTag(out, "QSLMSG", EncodeUtf8OrAnsi(msg, FOptions.ConvertToUTF8));
    }
    out += "<EOR>";
}

QByteArray TADIFWriter::GetADIFRecord(const TADIFValueOf& valueOf) const
{
    QByteArray out;
    // Only a first guess that saves some reallocations; a longer record still grows the buffer.
    out.reserve(512);
    AppendRecord(valueOf, out);
    return out;
}

QByteArray TADIFWriter::GetADIFField(int index, const TADIFValueOf& valueOf) const
{
    // Takes the same path as a whole record, context included, so the field comes out exactly as
    // AppendRecord would write it. The result is empty for a field that is not exported or has no
    // value.
    const TRowContext ctx = Context(valueOf);
    QByteArray out;
    for (const TEntry& e : FEntries)
        if (e.Index == index)
            AppendField(e, valueOf, ctx, out);
    return out;
}

// --- Files -----------------------------------------------------------------------

QByteArray EQSLAccountLine(const QString& login, const QString& password)
{
    // Both values are sent as UTF-8, whatever encoding the records use, and their lengths count
    // those bytes.
    QByteArray out;
    AppendTag(out, "EQSL_USER", login.toUtf8());
    const QByteArray p = password.toUtf8();
    out += "<EQSL_PSWD:" + QByteArray::number(p.size()) + ">" + p;
    return out;
}

// Gives the whole log to ExportDataSetRecords with one callback per row and one for the end. The
// target is replaced only by the commit in the end callback; a QSaveFile destroyed without a
// commit drops its temporary file and leaves an existing target as it was.
bool ExportLogToADIF(const QString& fileName, TExportCursor& rows, bool showMessages, uint64_t destination,
                     bool convertToUTF8)
{
    // Written beside the target and renamed into place once whole, so that
    // the count reported is what the file on disk holds.
    QSaveFile file(fileName);
    const auto createError = [&] {
        MSG(QStringLiteral("Can not create file:\r\n") + fileName, QStringLiteral("Error create file!"), MB_ICONERROR);
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        createError();
        return false;
    }
    if (destination == ADIFDesteQSL) {
        // The account is checked here as the upload needs it; the upload adds
        // EQSLAccountLine in memory, so no file holds the credentials.
        TZrIniFile* ini = StationHooks().QSLServiceIni ? StationHooks().QSLServiceIni() : nullptr;
        const QString login = ini ? ini->ReadString(QStringLiteral("eQSL"), QStringLiteral("Login"), QString()) : QString();
        const QString password = ini ? ReadProtectedIniString(*ini, QStringLiteral("eQSL"), QStringLiteral("Password")) : QString();
        const QString caption = QStringLiteral("Error eQSLUpload!");
        if (login.isEmpty() || password.isEmpty()) {
            if (showMessages)
                MSG(login.isEmpty() ? QStringLiteral("eQSLLogin is empty!") : QStringLiteral("eQSLPassword is empty!"),
                    caption, MB_ICONERROR);
            file.commit();
            return false;
        }
    }
    // A text the ANSI code page cannot hold would become "?": the file is
    // then written again from its first row in UTF-8, as "Convert to UTF8"
    // writes it, and the messages window says so once.
    struct TRestartInUtf8 {};
    bool utf8 = convertToUTF8;
    bool result = false;
    bool writeFailed = false;
    // Runs at most twice: the restart is thrown only while utf8 is false, and the handler sets it
    // to true before the next pass.
    for (bool again = true; again;) {
        again = false;
        // Built anew on each pass because the encoding is fixed in its options and its lost-text
        // mark must start clear.
        const TADIFWriter writer(LogFieldTable(), LogFieldCountConst, DefaultADIFWriterOptions(destination, utf8));
        QByteArray out = GetADIFHeader(writer.UserDefs());
        out += "\r\n";
        const TADIFValueOf valueOf = writer.CursorValues(rows);
        // Collects records and writes them in blocks of at least 1 MiB (1 << 20 bytes), apart from
        // the forced last one. A short write is only noted here; the end callback sees the mark
        // and refuses to commit.
        auto flush = [&](bool force) {
            if ((force || out.size() >= (1 << 20)) && !out.isEmpty()) {
                if (file.write(out) != out.size())
                    writeFailed = true;
                out.resize(0);
            }
        };
        try {
            result = ExportDataSetRecords(
                fileName, rows,
                [&](TExportCursor&) {
                    writer.AppendRecord(valueOf, out);
                    // Tested after every record, so the restart comes at the first row with a lost
                    // text. The exception is the way out of the row loop; whatever is still in out
                    // is dropped with this pass.
                    if (!utf8 && writer.LostText())
                        throw TRestartInUtf8{};
                    out += "\r\n";
                    flush(false);
                },
                showMessages, {},
                [&](bool) {
                    // The remainder must be written before the commit, which closes the file and
                    // renames it into place.
                    flush(true);
                    if (!writeFailed && file.commit())
                        return true;
                    createError();
                    return false;
                });
        } catch (const TRestartInUtf8&) {
            utf8 = again = true;
            // Blocks already flushed hold ANSI text and may not precede the UTF-8 ones, so the
            // file is emptied and filled again from its start. An earlier write failure belonged
            // to those dropped bytes and is forgotten with them.
            writeFailed = false;
            file.resize(0);
            file.seek(0);
            AddMessageLine(QStringLiteral("The ADIF file ") + fileName +
                               QStringLiteral(" is written in UTF-8: the ANSI code page can not hold all its texts."),
                           showMessages);
        }
    }
    return result;
}

bool ExportLogToADIF(const QString& fileName, TZrDataSet& dataSet, bool showMessages, uint64_t destination,
                     bool convertToUTF8)
{
    // A local cursor is enough: the export has finished with it when the call returns.
    TDataSetExportCursor rows(dataSet);
    return ExportLogToADIF(fileName, rows, showMessages, destination, convertToUTF8);
}

bool ExportQueryToADIF(const QString& fileName, TZrConnection& connection, const QString& selectText,
                       const QString& condition, const QString& sortClause, bool showMessages, uint64_t destination)
{
    // Two blanks separate the select text from the condition, but nothing is put between condition
    // and sort clause, so the latter must bring its own leading blank. The columns must carry the
    // log's field names, since CursorValues finds them by name.
    TQueryExportCursor rows(connection, selectText + QStringLiteral("  ") + condition + sortClause, {});
    return ExportLogToADIF(fileName, rows, showMessages, destination);
}

QString GetQSOAsADIF(TZrConnection& connection, const QString& logTable, int64_t key, uint64_t destination)
{
    TQueryExportCursor rows(connection, QStringLiteral("SELECT * FROM [") + logTable + QStringLiteral("] WHERE KeyField = :Key"),
                            {TZrParam{QStringLiteral("Key"), TFieldType::ftInteger, QVariant(qlonglong(key))}}, true);
    // Moves to the row before it is read; with no record of that key the result is a null string.
    if (!rows.First())
        return QString();
    const TADIFWriter writer(LogFieldTable(), LogFieldCountConst, DefaultADIFWriterOptions(destination, false));
    // The options ask for no UTF-8, so the record is in ANSI bytes and AnsiToString is the
    // matching way back. The two must be changed together.
    return AnsiToString(writer.GetADIFRecord(writer.CursorValues(rows)));
}
