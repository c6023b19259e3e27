/*
 * Keeps the single table that describes each log column (name, stored type, size, ADIF names,
 * export flags) and builds from it the SELECT text, the field handlers of a log data set and the
 * column upgrades of older log files. InitLogFieldTable must run before anything reads the table:
 * it copies the built-in defaults, then lays the user's INI/ADIF.ini over them. A field's position
 * in the table is its identifier throughout, so the handler lists, the old tag map and the lf
 * constants depend on the order of the defaults.
 */
#include "LogFields.h"
#include "LogDataModule.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_System.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>

namespace {

// One row of built-in defaults. InitLogFieldTable copies it into the live table, so settings read
// later never alter the defaults themselves.
struct TFieldDefault {
    const char* Name;
    TFieldType Kind;
    // Characters for a text column, 0 for the other kinds. UpgradeLogTable compares it with the
    // stored size, so changing it makes older tables need an ALTER COLUMN.
    int Size;
    // Serves as both the import and the export name until the ini file gives them separate values.
    const char* ADIFName;
    // Starts both ExportToADIFFile and SendToServers, which the ini file can then set apart.
    bool ExportedAndSent;
    // False keeps LoadADIFFieldMap from touching the entry, as for KeyField, SelectField,
    // FlagNumer and Photo.
    bool InADIFMap;
};

// The defaults, which are also the layout of every log table.
const TFieldDefault GDefaults[LogFieldCountConst] = {
    {"KeyField", TFieldType::ftAutoInc, 0, "", false, false},
    {"Call", TFieldType::ftWideString, 50, "CALL", true, true},
    {"DateQSO", TFieldType::ftDate, 0, "QSO_DATE", true, true},
    {"TimeQSO", TFieldType::ftTime, 0, "TIME_ON", true, true},
    {"Freq", TFieldType::ftFloat, 0, "FREQ", true, true},
    {"BandADIF", TFieldType::ftWideString, 10, "BAND", true, true},
    {"BandType", TFieldType::ftFloat, 0, "APP_KAVRO_BANDTYPE", false, true},
    {"Mode", TFieldType::ftWideString, 20, "MODE", true, true},
    {"SubMode", TFieldType::ftWideString, 50, "SUBMODE", true, true},
    {"RSTR", TFieldType::ftWideString, 15, "RST_RCVD", true, true},
    {"RSTS", TFieldType::ftWideString, 15, "RST_SENT", true, true},
    {"Name", TFieldType::ftWideString, 255, "NAME", true, true},
    {"QTH", TFieldType::ftWideString, 255, "QTH", true, true},
    {"Info", TFieldType::ftWideString, 255, "NOTES", true, true},
    {"Via", TFieldType::ftWideString, 100, "QSL_VIA", true, true},
    {"Address", TFieldType::ftMemo, 0, "ADDRESS", true, true},
    {"WWLoc", TFieldType::ftWideString, 10, "GRIDSQUARE", true, true},
    {"RIG", TFieldType::ftWideString, 50, "RIG", true, true},
    {"PWR", TFieldType::ftWideString, 50, "RX_PWR", true, true},
    {"Ant", TFieldType::ftWideString, 50, "ANT_EL", true, true},
    {"IOTA", TFieldType::ftWideString, 6, "IOTA", true, true},
    {"EMail", TFieldType::ftWideString, 255, "EMAIL", true, true},
    {"User1", TFieldType::ftWideString, 255, "USER1", true, true},
    {"User2", TFieldType::ftWideString, 255, "USER2", true, true},
    {"User3", TFieldType::ftWideString, 255, "USER3", true, true},
    {"User4", TFieldType::ftWideString, 255, "USER4", true, true},
    {"User5", TFieldType::ftWideString, 255, "USER5", true, true},
    {"User6", TFieldType::ftWideString, 255, "USER6", true, true},
    {"User7", TFieldType::ftWideString, 255, "USER7", true, true},
    {"User8", TFieldType::ftWideString, 255, "USER8", true, true},
    {"User9", TFieldType::ftWideString, 255, "USER9", true, true},
    {"User10", TFieldType::ftWideString, 255, "USER10", true, true},
    {"SATMode", TFieldType::ftWideString, 50, "SAT_MODE", true, true},
    {"SATName", TFieldType::ftWideString, 50, "SAT_NAME", true, true},
    {"ContestName", TFieldType::ftWideString, 255, "CONTEST_ID", true, true},
    {"ContestNrSend", TFieldType::ftWideString, 30, "STX_STRING", true, true},
    {"ContestNrReceive", TFieldType::ftWideString, 30, "SRX_STRING", true, true},
    {"PropagationMode", TFieldType::ftWideString, 30, "PROP_MODE", true, true},
    {"Operator", TFieldType::ftWideString, 50, "OPERATOR", true, true},
    {"MyState", TFieldType::ftWideString, 100, "MY_STATE", true, true},
    {"MyCounty", TFieldType::ftWideString, 255, "MY_CNTY", true, true},
    {"MyIOTA", TFieldType::ftWideString, 6, "MY_IOTA", true, true},
    {"MyLocator", TFieldType::ftWideString, 10, "MY_GRIDSQUARE", true, true},
    {"MyWFF", TFieldType::ftWideString, 30, "MY_WFF", true, true},
    {"MyRIG", TFieldType::ftWideString, 50, "MY_RIG", true, true},
    {"MyPower", TFieldType::ftWideString, 50, "TX_PWR", true, true},
    {"MyAnt", TFieldType::ftWideString, 50, "MY_ANTENNA", true, true},
    {"WFF", TFieldType::ftWideString, 30, "WFF", true, true},
    {"QSLRequest", TFieldType::ftBoolean, 0, "APP_KAVRO_QSLREQUEST", false, true},
    {"QSLR", TFieldType::ftBoolean, 0, "QSL_RCVD", true, true},
    {"QSLS", TFieldType::ftBoolean, 0, "QSL_SENT", true, true},
    {"LoTWR", TFieldType::ftBoolean, 0, "LOTW_QSL_RCVD", true, true},
    {"LoTWS", TFieldType::ftBoolean, 0, "LOTW_QSL_SENT", true, true},
    {"eQSLR", TFieldType::ftBoolean, 0, "EQSL_QSL_RCVD", true, true},
    {"eQSLS", TFieldType::ftBoolean, 0, "EQSL_QSL_SENT", true, true},
    {"ClublogR", TFieldType::ftBoolean, 0, "APP_KAVRO_CLUBLOGR", false, true},
    {"ClublogS", TFieldType::ftBoolean, 0, "APP_KAVRO_CLUBLOGS", false, true},
    {"Prefix", TFieldType::ftWideString, 10, "PFX", true, true},
    {"Aindex", TFieldType::ftInteger, 0, "A_INDEX", true, true},
    {"Kindex", TFieldType::ftInteger, 0, "K_INDEX", true, true},
    {"SFIindex", TFieldType::ftInteger, 0, "SFI", true, true},
    {"Distance", TFieldType::ftFloat, 0, "DISTANCE", true, true},
    {"SelectField", TFieldType::ftBoolean, 0, "", false, false},
    {"Country", TFieldType::ftWideString, 10, "DXCC", true, true},
    {"WAZ", TFieldType::ftInteger, 0, "CQZ", true, true},
    {"ITU", TFieldType::ftInteger, 0, "ITUZ", true, true},
    {"FlagNumer", TFieldType::ftInteger, 0, "", false, false},
    {"State", TFieldType::ftWideString, 100, "STATE", true, true},
    {"County", TFieldType::ftWideString, 255, "CNTY", true, true},
    {"QSLR_Date", TFieldType::ftDate, 0, "QSLRDATE", true, true},
    {"QSLS_Date", TFieldType::ftDate, 0, "QSLSDATE", true, true},
    {"QSLR_Legend", TFieldType::ftWideString, 30, "QSL_RCVD_VIA", true, true},
    {"QSLS_Legend", TFieldType::ftWideString, 30, "QSL_SENT_VIA", true, true},
    {"QSOVerified", TFieldType::ftBoolean, 0, "APP_KAVRO_QSOVERIFIED", false, true},
    {"QSOVerifiedBy", TFieldType::ftWideString, 255, "", false, true},
    {"ContestMults", TFieldType::ftWideString, 30, "APP_KAVRO_CONTESTMULTS", false, true},
    {"ContestPoints", TFieldType::ftInteger, 0, "APP_KAVRO_CONTESTPOINTS", false, true},
    {"Photo", TFieldType::ftMemo, 0, "", false, false},
    {"Spec", TFieldType::ftBoolean, 0, "", false, true},
    {"Color", TFieldType::ftInteger, 0, "APP_KAVRO_COLOR", false, true},
    {"PrintQueue", TFieldType::ftWideString, 3, "APP_KAVRO_PRINTQUEUE", false, true},
    {"DateQSO_Off", TFieldType::ftDate, 0, "QSO_DATE_OFF", true, true},
    {"TimeQSO_Off", TFieldType::ftTime, 0, "TIME_OFF", true, true},
    {"Freq_Rx", TFieldType::ftFloat, 0, "FREQ_RX", true, true},
    {"BandADIF_Rx", TFieldType::ftWideString, 10, "BAND_RX", true, true},
    {"P150C", TFieldType::ftWideString, 10, "APP_KAVRO_P150C", false, true},
    {"Continent", TFieldType::ftWideString, 2, "CONT", true, true},
    {"StationCallsign", TFieldType::ftWideString, 50, "STATION_CALLSIGN", true, true},
    {"HamlogR", TFieldType::ftBoolean, 0, "APP_HAMLOG_QSO_CFM", false, true},
    {"HamlogS", TFieldType::ftBoolean, 0, "APP_KAVRO_HAMLOGS", false, true},
    {"User11", TFieldType::ftBoolean, 0, "USER11", true, true},
    {"User12", TFieldType::ftBoolean, 0, "USER12", true, true},
    {"User13", TFieldType::ftBoolean, 0, "USER13", true, true},
    {"User14", TFieldType::ftBoolean, 0, "USER14", true, true},
    {"User15", TFieldType::ftBoolean, 0, "USER15", true, true},
    {"User16", TFieldType::ftBoolean, 0, "USER16", true, true},
    {"User17", TFieldType::ftBoolean, 0, "USER17", true, true},
    {"User18", TFieldType::ftBoolean, 0, "USER18", true, true},
    {"User19", TFieldType::ftBoolean, 0, "USER19", true, true},
    {"User20", TFieldType::ftBoolean, 0, "USER20", true, true},
};

// The shared table lives in a function so that it is built on first use, whichever source file's
// start-up code asks first. Until InitLogFieldTable runs, its field names are empty, which
// UpgradeLogTable uses as its test.
std::array<TFieldTag, LogFieldCountConst>& Table()
{
    static std::array<TFieldTag, LogFieldCountConst> table;
    return table;
}

// Filled at the end of InitLogFieldTable and empty before that. It is built on first use for the
// same reason as the table.
QString& SelectText()
{
    static QString text;
    return text;
}

const QString MessageCRLF = QStringLiteral("\r\n");

QString StationDataFolder()
{
    // The station hook is optional and may also return nothing; both cases fall back to the
    // general data folder.
    const QString f = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    return f.isEmpty() ? GetDataFolderPath() : f;
}

// The stored kind of a column fits the entry's kind (the size is compared apart).
bool KindFits(TFieldType entry, TFieldType stored)
{
    // Text, date/time and memo columns accept their close relatives, since the stored type may be
    // reported differently from the one asked for. Everything else must match exactly: a stored
    // ftSmallint does not fit an ftInteger entry, so UpgradeLogTable would alter that column.
    switch (entry) {
    case TFieldType::ftWideString:
        return stored == TFieldType::ftString || stored == TFieldType::ftWideString;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
        return stored == TFieldType::ftDate || stored == TFieldType::ftTime || stored == TFieldType::ftDateTime;
    case TFieldType::ftMemo:
        return stored == TFieldType::ftMemo || stored == TFieldType::ftFmtMemo;
    default:
        return stored == entry;
    }
}

// Looks the column up without regard to case, unlike IndexOfLogField. The result points into defs,
// so it is valid only while that vector lives unchanged; nullptr means the table lacks the column.
const TZrFieldDef* FindColumn(const std::vector<TZrFieldDef>& defs, const QString& name)
{
    for (const TZrFieldDef& d : defs)
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

}  // namespace

// Hands out the live table itself, not a copy: writes through the pointer are seen by every
// function here. Valid indexes run from 0 to LogFieldCountConst - 1.
TFieldTag* LogFieldTable() { return Table().data(); }

// The text still holds the %LOGNAME% placeholder, which must be replaced by a table name before
// the query is run.
const QString& LogSelectText() { return SelectText(); }

// Rebuilds each entry from scratch, so a second call also drops the parameters and data set
// references that were stored in the table.
void InitLogFieldTable()
{
    auto& t = Table();
    for (int i = 0; i < LogFieldCountConst; ++i) {
        const TFieldDefault& d = GDefaults[i];
        // A fresh entry rather than an update in place, so nothing of an earlier state survives.
        TFieldTag e;
        e.FieldName = QLatin1String(d.Name);
        e.DataType = d.Kind;
        e.Size = d.Size;
        e.FromADIFName = e.ToADIFName = QByteArray(d.ADIFName);
        e.ExportToADIFFile = e.SendToServers = d.ExportedAndSent;
        e.ADIFVisible = d.InADIFMap;
        t[i] = e;
    }
    // Must follow the loop: the map reader needs the field names as ini sections and takes the
    // defaults just set as its fallback values.
    LoadADIFFieldMap();
    QStringList names;
    for (const TFieldTag& e : t)
        names << e.FieldName;
    // The columns are listed in table order, so column i of the result is entry i of the table.
    // The text begins "SELECT KeyField,Call,DateQSO".
    SelectText() = QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral(" FROM %LOGNAME%");
}

// Overlays the user's ADIF names and flags on the live table. Values missing from the file fall
// back to what the entry holds now, so going back to the built-in defaults takes a full
// InitLogFieldTable.
void LoadADIFFieldMap()
{
    const QString path = JoinPath(StationDataFolder(), QStringLiteral("INI/ADIF.ini"));
    // Without the file the table stays as it is.
    if (!QFile::exists(path))
        return;
    TZrIniFile ini(path);
    auto& t = Table();
    // Starts at 1 because entry 0 is the key field, which has no ADIF counterpart.
    for (int i = 1; i < LogFieldCountConst; ++i) {
        TFieldTag& e = t[i];
        if (!e.ADIFVisible)
            continue;
        const TADIFMapValues v = ReadADIFMapEntry(ini, e);
        e.FromADIFName = v.FromADIFName;
        e.ToADIFName = v.ToADIFName;
        e.ExportToADIFFile = v.ExportToADIFFile;
        e.SendToServers = v.SendToServers;
    }
}

// Reads one entry's settings without changing the entry, which supplies the fallback for each key.
// The section is the field name, so the entry must already have one. Names are put in upper case,
// whatever case the user typed.
TADIFMapValues ReadADIFMapEntry(const TZrIniFile& ini, const TFieldTag& entry)
{
    const QString& s = entry.FieldName;
    TADIFMapValues v;
    v.FromADIFName = ini.ReadString(s, QStringLiteral("FromADIFName"), QString::fromLatin1(entry.FromADIFName)).toUpper().toLatin1();
    v.ToADIFName = ini.ReadString(s, QStringLiteral("ToADIFName"), QString::fromLatin1(entry.ToADIFName)).toUpper().toLatin1();
    v.ExportToADIFFile = ini.ReadBool(s, QStringLiteral("ExportToADIFFile"), entry.ExportToADIFFile);
    v.SendToServers = ini.ReadBool(s, QStringLiteral("SendToServers"), entry.SendToServers);
    return v;
}

// The counterpart of ReadADIFMapEntry, with the same section, keys and upper case; a key renamed
// in one must be renamed in the other. It writes to the ini object only: the live table keeps its
// old values until LoadADIFFieldMap runs.
void WriteADIFMapEntry(TZrIniFile& ini, const QString& fieldName, const TADIFMapValues& values)
{
    ini.WriteString(fieldName, QStringLiteral("FromADIFName"), QString::fromLatin1(values.FromADIFName).toUpper());
    ini.WriteString(fieldName, QStringLiteral("ToADIFName"), QString::fromLatin1(values.ToADIFName).toUpper());
    ini.WriteBool(fieldName, QStringLiteral("ExportToADIFFile"), values.ExportToADIFFile);
    ini.WriteBool(fieldName, QStringLiteral("SendToServers"), values.SendToServers);
}

int LogFieldCount() { return LogFieldCountConst; }

// Any index outside the table, such as the -1 of a failed IndexOfLogField, gives an empty name
// instead of reading past the array.
QString GetLogFieldName(int index)
{
    return index >= 0 && index < LogFieldCountConst ? Table()[index].FieldName : QString();
}

// The comparison is case-sensitive, so "call" does not find "Call". Returns -1 for an unknown
// name, which callers must check before using it as an index.
int IndexOfLogField(const QString& name)
{
    const auto& t = Table();
    for (int i = 0; i < LogFieldCountConst; ++i)
        if (t[i].FieldName == name)
            return i;
    return -1;
}

TFieldType GetLogFieldType(const QString& name)
{
    const int i = IndexOfLogField(name);
    return i < 0 ? TFieldType::ftUnknown : Table()[i].DataType;
}

// A result of 0 does not prove that the name is unknown: date, number, boolean and memo fields
// have size 0 as well.
int GetLogFieldSize(const QString& name)
{
    const int i = IndexOfLogField(name);
    return i < 0 ? 0 : Table()[i].Size;
}

// Returns the reason a received call is refused, or an empty text when it is accepted. It only
// judges: the call is not trimmed for the caller.
QString ReceivedCallFault(const QString& call)
{
    // Tested on the untrimmed call, because trimming would remove a line break at either end and
    // hide it.
    if (HasLineBreakingChar(call))
        return QStringLiteral("the call holds a control character");
    // Blanks around the call are tolerated and only inner ones count: " AB " passes, "A B" does
    // not.
    const QString trimmed = call.trimmed();
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar ch) { return ch.isSpace(); }))
        return QStringLiteral("the call holds a blank");
    return {};
}

QString ReceivedFieldText(int field, const QString& text)
{
    // Memo fields are told apart so that LineBreaksToBlank can treat them differently. An index
    // outside the table, or 0, counts as an ordinary field instead of being looked up.
    const bool memo = field > 0 && field < LogFieldCountConst && Table()[field].DataType == TFieldType::ftMemo;
    return LineBreaksToBlank(text, memo);
}

// Prepares a data set with the log's handlers and calculated columns. The table must be
// initialised first, as the fields are addressed by its names. The handlers hold a reference to
// module.DataSetHandlers, so the module must outlive the data set's use of them.
void CreateLogFields(TZrDataSet& dataSet, TLogDataModule& module)
{
    using H = TLogDataSetHandlers;
    dataSet.ClearFields();
    const H& h = module.DataSetHandlers;
    // Returns an event that looks its handler up on each call. Handlers installed or emptied after
    // this function ran therefore take effect at once, and a missing one falls back to the default
    // display text.
    auto getText = [&h](TZrDataSet::TGetTextEvent H::*m) {
        return [&h, m](const TZrDataSet& d, const TZrRecord& row, int field) {
            return h.*m ? (h.*m)(d, row, field) : d.DefaultDisplayText(row, field);
        };
    };
    // Without a frequency handler the typed text is stored directly, and an empty entry becomes
    // null rather than an empty string.
    const TZrDataSet::TSetTextEvent freqSetText = [&h](TZrDataSet& d, int field, const QString& text) {
        if (h.LogDataSetFreqSetText)
            h.LogDataSetFreqSetText(d, field, text);
        else
            d.SetValue(field, text.isEmpty() ? QVariant() : QVariant(text));
    };
    // Entries are positions in the field table, for example 1 is Call, 2 and 81 the start and end
    // dates, 4 and 83 the two frequencies, 63 and 85 Country and P150C. Inserting a field among
    // the defaults shifts these numbers.
    static const struct {
        std::vector<int> Entries;
        TZrDataSet::TFieldEvent H::*OnChange;
        TZrDataSet::TGetTextEvent H::*OnGetText;
    } handlers[] = {
        {{1}, &H::LogDataSetCallChange, nullptr},
        {{2, 81}, nullptr, &H::LogDataSetDateGetText},
        {{3, 82}, nullptr, &H::LogDataSetTimeGetText},
        {{4, 83}, nullptr, &H::LogDataSetFreqGetText},
        {{49, 50, 69, 70, 71, 72}, &H::LogDataSetOnQSLFieldChange, nullptr},
        {{61}, nullptr, &H::LogDataSetDistanceGetText},
        {{63, 85}, nullptr, &H::LogDataSetCountryGetText},
    };
    TFieldTag* table = LogFieldTable();
    for (const auto& entry : handlers)
        for (const int i : entry.Entries) {
            const QString& name = table[i].FieldName;
            if (entry.OnChange)
                dataSet.SetFieldOnChange(name, ForwardFieldEvent(h, entry.OnChange));
            if (entry.OnGetText)
                dataSet.SetFieldOnGetText(name, getText(entry.OnGetText));
            // Whatever displays as a frequency must also accept one as text, so the display
            // handler decides which fields get the text entry: Freq and Freq_Rx.
            if (entry.OnGetText == &H::LogDataSetFreqGetText)
                dataSet.SetFieldOnSetText(name, freqSetText);
        }
    // The table has one field reference per entry, so only the module's main log data set may
    // claim it. Preparing another data set must not redirect those references.
    if (&dataSet == module.LogDataSet.get())
        for (int i = 0; i < LogFieldCountConst; ++i)
            table[i].DataBaseField = TZrFieldRef(dataSet, table[i].FieldName);
    // These columns are not in the log table; their values come from the OnCalcFields handler set
    // below.
    for (const char* name : {"QSL_R", "QSL_S", "MemberOf", "Clubs"})
        dataSet.AddCalculatedField(QString::fromLatin1(name), TFieldType::ftWideString, 20);
    // Also looks the handler up at call time, so rows can be calculated before handlers are
    // installed; the calculated columns are then simply not filled.
    dataSet.OnCalcFields = [&h](const TZrDataSet& d, TZrRecord& row) {
        if (h.LogDataSetCalcFields)
            h.LogDataSetCalcFields(d, row);
    };
}

// Resets the parameter values before a new set is filled in. The key field's parameter is left
// alone.
void ClearLogFieldParameters()
{
    auto& t = Table();
    for (int i = 1; i < LogFieldCountConst; ++i) {
        TFieldTag& e = t[i];
        // Text and boolean entries get a value of their own type; the remaining kinds, memo
        // included, get an invalid QVariant, which stands for null.
        if (e.DataType == TFieldType::ftWideString)
            e.Param = QStringLiteral("");
        else if (e.DataType == TFieldType::ftBoolean)
            e.Param = false;
        else
            e.Param = QVariant();
    }
}

// Translates the field tags of an older numbering into table positions: tag 5 becomes 7 (Mode) and
// tag 101 becomes 10 (RSTS). The targets must follow any change to the table's order.
int OldFieldTagToLogFieldIndex(int tag)
{
    static const std::pair<int, int> map[] = {
        {1, 1},     {2, 2},     {3, 3},     {4, 4},     {5, 7},     {6, 5},     {101, 10},  {102, 9},   {103, 11},  {104, 12},
        {105, 13},  {106, 14},  {108, 16},  {109, 17},  {110, 18},  {111, 19},  {112, 20},  {113, 67},  {114, 68},  {115, 21},
        {116, 22},  {117, 23},  {118, 24},  {119, 32},  {120, 33},  {121, 34},  {122, 35},  {123, 36},  {124, 37},  {125, 74},
        {126, 38},  {127, 39},  {128, 40},  {129, 41},  {130, 42},  {131, 43},  {132, 44},  {133, 45},  {134, 46},  {135, 47},
        {136, 75},  {137, 72},  {138, 71},  {139, 25},  {140, 26},  {141, 27},  {142, 28},  {143, 29},  {144, 30},  {145, 31},
        {146, 8},   {190, 80},
    };
    for (const auto& [from, to] : map)
        if (from == tag)
            return to;
    // An unmapped tag such as 107 gives 0, which is the key field's position, so callers must
    // treat 0 as "no field".
    return 0;
}

// Gives the column type as SQL text with a leading blank, so it can be appended straight to a
// column name: Call yields " VARCHAR (50)". Kinds not listed, such as the key's ftAutoInc, give an
// empty text; UpgradeLogTable starts at entry 1 and never asks for the key.
QString LogFieldJetType(const TFieldTag& field)
{
    switch (field.DataType) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
        return QStringLiteral(" VARCHAR (%1)").arg(field.Size);
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
        return QStringLiteral(" INTEGER");
    case TFieldType::ftBoolean:
        return QStringLiteral(" YESNO");
    case TFieldType::ftFloat:
        return QStringLiteral(" FLOAT");
    case TFieldType::ftDate:
        return QStringLiteral(" DATE");
    case TFieldType::ftTime:
        return QStringLiteral(" TIME");
    case TFieldType::ftMemo:
        return QStringLiteral(" MEMO");
    default:
        return {};
    }
}

// Appends to the whole file name, extension included, so the copy lands in the same folder. At
// 14:07 the name ends in "_14_07.old"; two calls within the same minute give the same name.
QString UpgradeBackupFileName(const QString& filePath, const QDateTime& now)
{
    return filePath + now.toString(QStringLiteral("_dd_MM_yy_hh_mm")) + QStringLiteral(".old");
}

bool HasSQLiteHeader(const QString& filePath)
{
    QFile f(filePath);
    // The signature is 16 bytes including its closing zero byte, hence the explicit length:
    // without it the comparison value would stop at 15 bytes and never match. A file that can't be
    // opened or is shorter gives false.
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// The file holds every page its header counts (a cut file does not). The
// count is only trusted when the header says it is current, and a
// write-ahead log with frames may hold pages the file does not have yet.
static bool SQLiteFileComplete(const QString& filePath)
{
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray h = f.read(100);
    // The SQLite header takes 100 bytes; anything shorter can't be checked and counts as cut.
    if (h.size() < 100)
        return false;
    // Reads a big-endian number, the byte order of the SQLite header. The cast to uint8_t keeps
    // bytes of 0x80 and above from being sign-extended over the higher bits.
    auto be = [&h](int at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | uint8_t(h[at + i]);
        return v;
    };
    // The size field has two bytes and can't hold 65536, so the format stores 1 for it.
    const uint32_t pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
    // A valid page size is a power of two of at least 512: 4096 & 4095 is 0, while 3000 & 2999 is
    // not.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return false;
    const QFileInfo wal(filePath + QStringLiteral("-wal"));
    // Offset 24 is the change counter and 92 the counter value for which the page count was
    // written. If they differ, or a non-empty write-ahead log exists, the length proves nothing
    // and the file is accepted.
    if (be(24, 4) != be(92, 4) || (wal.exists() && wal.size() > 0))
        return true;
    // With 4096-byte pages and a count of 10 the file needs at least 40960 bytes. The product is
    // formed in 64 bits because large logs exceed 32.
    return f.size() >= qint64(be(28, 4)) * pageSize;
}

// Brings the log tables of one file up to the current layout. All statements are gathered first,
// then the file is copied, then everything runs in one transaction, so a failed statement leaves
// every table as it was. Returns true when nothing was needed or the changes were committed.
bool UpgradeLogTable(const QString& filePath)
{
    // Without the table each column name would be empty and no stored column would match.
    if (Table()[0].FieldName.isEmpty())
        InitLogFieldTable();
    // A file that is no database is not opened for writing: the engine
    // would lay a write-ahead log beside it over its pages.
    if (!HasSQLiteHeader(filePath) || !SQLiteFileComplete(filePath))
        return false;
    TZrConnection connection;
    try {
        connection.Open(filePath);
    } catch (const std::exception&) {
        return false;
    }
    bool copied = false;
    try {
        QStringList tables = connection.GetTableNames();
        // These two tables are not logs and must not be given log columns.
        tables.removeIf([](const QString& n) {
            return n.compare(u"Modes", Qt::CaseInsensitive) == 0 || n.compare(u"Bands", Qt::CaseInsensitive) == 0;
        });
        // What each table needs, found before anything changes.
        struct TStatement {
            QString Sql;
            // The message shown to the user if this statement fails; it names the field and its
            // table position.
            QString Failure;
        };
        std::vector<TStatement> statements;
        const auto& t = Table();
        for (const QString& table : tables) {
            const std::vector<TZrFieldDef> defs = GetFieldDefs(connection, table);
            // HamlogR marks a table as current: one that has it is skipped, whatever its other
            // columns look like.
            if (FindColumn(defs, QStringLiteral("HamlogR")))
                continue;
            // Additions are held back so that a table's type and size changes run before its new
            // columns are added.
            std::vector<TStatement> adds;
            for (int i = 1; i < LogFieldCountConst; ++i) {
                const TFieldTag& e = t[i];
                const QString number = QStringLiteral(" (%1)").arg(i);
                const TZrFieldDef* d = FindColumn(defs, e.FieldName);
                // A missing column is added; an existing one is altered when its size or kind
                // differs. A Call column stored with 30 characters, for instance, is changed to
                // VARCHAR (50).
                if (!d)
                    adds.push_back({QStringLiteral("ALTER TABLE ") + BracketJetName(table) + QStringLiteral(" ADD COLUMN ") + e.FieldName +
                                        LogFieldJetType(e),
                                    QStringLiteral("Error create field ") + e.FieldName + number});
                else if (d->Size != e.Size || !KindFits(e.DataType, d->DataType))
                    statements.push_back({QStringLiteral("ALTER TABLE ") + BracketJetName(table) + QStringLiteral(" ALTER COLUMN ") +
                                              e.FieldName + LogFieldJetType(e),
                                          QStringLiteral("Error change type/size for field ") + e.FieldName + number});
            }
            statements.insert(statements.end(), adds.begin(), adds.end());
        }
        // Leaves before the copy, so opening an up-to-date log creates no .old file.
        if (statements.empty())
            return true;
        // The copy comes first: without it nothing is changed.
        const QString backup = UpgradeBackupFileName(filePath, QDateTime::currentDateTime());
        try {
            CopyDatabaseFile(filePath, backup);
        } catch (const std::exception& e) {
            MSG(QStringLiteral("Can not copy log database file ") + filePath + QStringLiteral(" to ") + backup + MessageCRLF + ExceptionMessage(e) + MessageCRLF +
                    QStringLiteral("The log tables were not changed."),
                QStringLiteral("Error!"), MB_ICONERROR, true);
            return false;
        }
        copied = true;
        // One transaction covers the tables together, so the file never ends up with some of them
        // upgraded and others not.
        connection.BeginTrans();
        for (const TStatement& s : statements) {
            try {
                connection.Execute(s.Sql);
            } catch (const std::exception&) {
                // Undoes the statements already run, including those for earlier tables, before
                // the message says that the file is unchanged.
                connection.RollbackTrans();
                MSG(s.Failure + MessageCRLF + QStringLiteral("The log database file was not changed."), QStringLiteral("Error!"), MB_ICONERROR, true);
                return false;
            }
        }
        connection.CommitTrans();
    } catch (const std::exception&) {
        // An error can also arise before BeginTrans, for example while reading the column
        // definitions, so the rollback is attempted only when a transaction is open.
        if (connection.Connected() && connection.InTransaction())
            connection.RollbackTrans();
        return false;
    }
    // Compacting comes after the commit, when the copy exists and no transaction is open any more.
    if (copied)
        CompactDatabase(filePath, &connection, false);
    return true;
}
