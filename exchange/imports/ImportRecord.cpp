/*
 * Turns parsed ADIF records into rows of the open log, and stores QSOs received over the network
 * the same way. A record passes through one TImportPrepared: ReadDateTime and ReadBands fill its
 * Work, FindDupe searches the log with that, PrepareValues makes the field values, and
 * StorePreparedRecord inserts them. PrepareRecord can do the preparation ahead, while
 * ImportRecordToLog leaves the values until the dupe check has passed. The insert statement keeps
 * its bindings from record to record, and FInsertBound has to tell what they are. With a Window
 * its options and callbacks steer the run; without one the totals are in Stored and Dupes.
 */
#include "ImportRecord.h"
#include "exchange/adif/ADIFReader.h"
#include <QHostAddress>  // complete for LogNetReceiver.h (its allow list)
#include "exchange/StateCountyAreas.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "exchange/network/LogNetReceiver.h"
#include "Utils/db/SqliteStatement.h"
#include "log/QSORecordOps.h"
#include "log/Statistic.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include <QIODevice>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

int Field(const char* name) { return IndexOfLogField(QLatin1String(name)); }

// Entry numbers, looked up once.
struct TImportFields {
    int Call = Field("Call"), DateQSO = Field("DateQSO"), TimeQSO = Field("TimeQSO"), Freq = Field("Freq"),
        BandADIF = Field("BandADIF"), BandType = Field("BandType"), Mode = Field("Mode"), ContestName = Field("ContestName"),
        Operator = Field("Operator"), MyState = Field("MyState"), MyCounty = Field("MyCounty"), MyIOTA = Field("MyIOTA"),
        MyLocator = Field("MyLocator"), MyWFF = Field("MyWFF"), MyRIG = Field("MyRIG"), MyPower = Field("MyPower"),
        MyAnt = Field("MyAnt"), QSLRequest = Field("QSLRequest"), QSLR = Field("QSLR"), Prefix = Field("Prefix"),
        Country = Field("Country"), WAZ = Field("WAZ"), ITU = Field("ITU"), State = Field("State"), County = Field("County"),
        DateQSO_Off = Field("DateQSO_Off"), TimeQSO_Off = Field("TimeQSO_Off"), Freq_Rx = Field("Freq_Rx"),
        BandADIF_Rx = Field("BandADIF_Rx"), StationCallsign = Field("StationCallsign"), P150C = Field("P150C"),
        Continent = Field("Continent"), FlagNumer = Field("FlagNumer"), WWLoc = Field("WWLoc"), Spec = Field("Spec"),
        Color = Field("Color");

    // Set by the steps before the general mapping.
    bool SetApart(int i) const
    {
        // PrepareValues passes over these in its last loop, so that a value it has derived is not
        // overwritten by the record's raw text. P150C, Continent and Spec are not in the list:
        // what the record gives for them, where the field has an ADIF name, replaces what was set
        // before.
        for (int f : {DateQSO, TimeQSO, Freq, BandADIF, BandType, ContestName, Operator, MyState, MyCounty, MyIOTA, MyLocator,
                      MyWFF, MyRIG, MyPower, MyAnt, QSLRequest, QSLR, Prefix, Country, WAZ, ITU, State, County, DateQSO_Off,
                      TimeQSO_Off, Freq_Rx, BandADIF_Rx, StationCallsign})
            if (i == f)
                return true;
        return false;
    }
    // Never completed from a dupe's record.
    bool KeptOnDupe(int i) const
    {
        for (int f : {DateQSO, TimeQSO, Freq, BandADIF, BandType, Country, Freq_Rx, BandADIF_Rx})
            if (i == f)
                return true;
        return false;
    }
};

const TImportFields& F()
{
    static const TImportFields f;
    return f;
}

bool IsText(TFieldType t) { return t == TFieldType::ftWideString || t == TFieldType::ftString || t == TFieldType::ftMemo; }

// HHMM[SS...] to hour and minute; false when not usable.
bool ReadHourMinute(const QByteArray& text, int& hour, int& minute)
{
    if (text.size() < 4)
        return false;
    bool okH = false, okM = false;
    hour = text.mid(0, 2).toInt(&okH);
    minute = text.mid(2, 2).toInt(&okM);
    // toInt also takes a sign or a leading blank, so "+7" would pass as 7; the digit tests on the
    // first character of each half refuse that. Characters after the fourth are ignored: "123045"
    // gives 12:30. On false `hour` and `minute` may already be changed, so the caller has to set
    // them again.
    return okH && okM && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && std::isdigit(uchar(text[0])) &&
           std::isdigit(uchar(text[2]));
}

// A fraction of a day: 12:30 is 750/1440, about 0.5208. A minute of 60 works too, and FindDupe
// relies on that for the end of its range.
double TimeOf(int hour, int minute) { return (hour * 60 + minute) / 1440.0; }

// Thrown by ValueForField for a text its type cannot hold. PrepareValues catches it field by
// field, so one bad date or number costs that field and not the whole record.
class EImportValueError : public EZrException {
public:
    using EZrException::EZrException;
};

// The parameter of an entry from the record's text, by the field's type.
QVariant ValueForField(const TFieldTag& tag, const QString& text)
{
    // A Boolean is true for Y alone; any other text gives false and no error. Dates and whole
    // numbers are the types refused with an exception, whose message ends up in the bad-record
    // file. Texts are cut to the size of their column.
    switch (tag.DataType) {
    case TFieldType::ftBoolean:
        return text.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
    case TFieldType::ftFloat:
        return StrToFloatAnySeparator(text, 0);
    case TFieldType::ftDate: {
        const double d = ADIFToDate(text.toLatin1());
        if (d < 0)
            throw EImportValueError(QStringLiteral("'") + text + QStringLiteral("' is not a valid date"));
        return d;
    }
    case TFieldType::ftInteger: {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            throw EImportValueError(QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value"));
        return v;
    }
    default:
        return IsText(tag.DataType) ? QVariant(CutToFieldSize(text, tag.Size)) : QVariant(text);
    }
}

}  // namespace

TImportRecordInserter::TImportRecordInserter(TZrConnection& connection, const QString& logTable, const QString& insertCommandText)
    : FConnection(connection), FTable(QStringLiteral("[") + logTable + QStringLiteral("]")), FInsertText(insertCommandText),
      FStatements(std::make_unique<TSqliteStatementCache>(connection))
{
    // Every field's starting value, made once per run: a copy shares the
    // empty text instead of allocating one per field and record.
    const TFieldTag* t = LogFieldTable();
    const TMyData& my = MyData();
    // The station's data is copied once, so PrepareValues works from this copy for each record,
    // and a change of MyData during a run does not reach the records.
    FStation = {my.FCountry, my.GetState(), my.GetCounty(), my.GetLocator(), my.GetIOTA(), my.GetWFF(), my.GetTrcvr(),
                my.GetPower(), my.GetAntenna(), my.HasHomePosition(), my.HomeCoordinate.Lat, my.HomeCoordinate.Lon};
    FDefaults.resize(size_t(LogFieldCountConst));
    // Texts start as "", Booleans as false and the rest as null, which is how a field the record
    // lacks is stored. Entry 0 is left out here, as in the other loops over the fields.
    for (int i = 1; i < LogFieldCountConst; ++i)
        FDefaults[size_t(i)] = IsText(t[i].DataType) ? QVariant(QString(""))
                               : t[i].DataType == TFieldType::ftBoolean ? QVariant(false)
                                                                        : QVariant();
}

namespace {
TZrConnection& ActiveLogConnection(TLogDataModule& module)
{
    // Runs while the arguments of the delegated constructor are made, so without an open log it
    // throws before anything of the inserter exists.
    if (module.LogName().isEmpty() || module.InsertCommandText().isEmpty())
        throw EZrException(QStringLiteral("No log is open"));
    return module.LogConnection();
}
}  // namespace

TImportRecordInserter::TImportRecordInserter(TLogDataModule& module)
    : TImportRecordInserter(ActiveLogConnection(module), module.LogName(), module.InsertCommandText())
{
}

// FDupe and FInsert point at statements of this cache, so nothing may use them once it is cleared.
TImportRecordInserter::~TImportRecordInserter() { FStatements->Clear(); }

void TImportRecordInserter::CountImportResult(TImportResultKind kind, int percent)
{
    // Without a visible window nothing is counted here. Stored, Dupes and DupesFound are kept by
    // StorePreparedRecord itself.
    if (!Window || !Window->Visible)
        return;
    switch (kind) {
    case irImported:
        ++Window->ImportRecords;
        break;
    case irDupe:
        ++Window->DupeRecords;
        break;
    case irBad:
        ++Window->BadRecords;
        break;
    // The record was stored, but at least one of its fields was refused. It counts on both sides,
    // so imported, dupe and bad records can add up to more than TotalRecords.
    case irImportedAndBad:
        ++Window->ImportRecords;
        ++Window->BadRecords;
        break;
    }
    if (Window->Refresh)
        Window->Refresh(percent);
}

void TImportRecordInserter::LogBadRecord(const QString& message, const TADIFRecord& record)
{
    // This writes the entry only; the caller counts the record with CountImportResult. A record
    // with two refused fields gets two entries here and is counted once.
    if (!Window || !Window->BadRecordFile)
        return;
    TADIFIssue issue;
    issue.Message = message;
    if (record.Raw && record.RawLength > 0)
        issue.Raw = QByteArray(record.Raw, int(record.RawLength));
    Window->BadRecordFile->write(ADIFBadRecordEntry(issue));
}

// Returns null when a day and a time were found, else the message for the bad-record file. Start
// and end stand in for each other, the day and the time each on its own: a record with no start
// time and an end of 1845 gets 18:45 for both. Only when neither can be read is the record
// refused. A negative day means that there was no usable date.
const char* TImportRecordInserter::ReadDateTime(const TADIFRecord& record, TWork& w)
{
    const TImportFields& f = F();
    w.Day = ADIFToDate(record.Bytes(f.DateQSO));
    w.EndDay = ADIFToDate(record.Bytes(f.DateQSO_Off));
    if (w.Day < 0)
        w.Day = w.EndDay;
    if (w.EndDay < 0)
        w.EndDay = w.Day;
    if (w.Day < 0)
        return "DateQSO Error:";
    const bool on = ReadHourMinute(record.Bytes(f.TimeQSO), w.Hour, w.Minute);
    const bool off = ReadHourMinute(record.Bytes(f.TimeQSO_Off), w.EndHour, w.EndMinute);
    if (!on && !off)
        return "TimeQSO Error (except):";
    if (!on) {
        w.Hour = w.EndHour;
        w.Minute = w.EndMinute;
    }
    if (!off) {
        w.EndHour = w.Hour;
        w.EndMinute = w.Minute;
    }
    return nullptr;
}

void TImportRecordInserter::ReadBands(const TADIFRecord& record, TWork& w) const
{
    const TImportFields& f = F();
    w.Band = record.Text(f.BandADIF).toUpper();
    const QString freq = record.Text(f.Freq);
    // A given frequency decides Freq and BandType, even when the record names another band; the
    // name given still stays in Band. With a band alone, both numbers come from that band. With
    // neither, they stay as TWork starts them.
    if (!freq.isEmpty()) {
        w.Freq = StrToFloatAnySeparator(freq, 0);
        w.BandType = GetBandFromFreq(w.Freq);
        if (w.Band.isEmpty())
            w.Band = GetADIFBandFromFreq(w.Freq);
    } else if (!w.Band.isEmpty()) {
        w.Freq = w.BandType = GetBandFromADIFBand(w.Band);
    }
    w.BandRx = record.Text(f.BandADIF_Rx).toUpper();
    const QString freqRx = record.Text(f.Freq_Rx);
    if (!freqRx.isEmpty()) {
        w.FreqRx = StrToFloatAnySeparator(freqRx, 0);
        if (w.BandRx.isEmpty())
            w.BandRx = GetADIFBandFromFreq(w.FreqRx);
    } else if (!w.BandRx.isEmpty()) {
        w.FreqRx = GetBandFromADIFBand(w.BandRx);
    } else {
        // With no receive data at all the QSO counts as received where it was sent. When the
        // record gives just one of receive frequency and band, the branches above derive the other
        // from it.
        w.FreqRx = w.Freq;
        w.BandRx = w.Band;
    }
    // These are cut as PrepareValues cuts them, because FindDupe compares them with stored texts:
    // a longer text left whole would not match the row it was stored as earlier. They live in `w`
    // since FindDupe binds their bytes without a copy.
    w.DupeCall = CutToFieldSize(record.Text(f.Call), LogFieldTable()[f.Call].Size).toUtf8();
    w.DupeBand = CutToFieldSize(w.Band, LogFieldTable()[f.BandADIF].Size).toUtf8();  // as it is stored
    w.DupeMode = CutToFieldSize(record.Text(f.Mode), LogFieldTable()[f.Mode].Size).toUtf8();
}

namespace {

// Texts go in as UTF-8, the database's encoding, kept in `keep` until the
// step (no copy by SQLite), and an empty text as a constant: most of a
// record's hundred columns are empty, and SQLite would otherwise convert
// and allocate each UTF-16 text. Other values as the statement binds them.
void BindInsertValue(TSqliteStatement& statement, int index, const QVariant& value, std::vector<QByteArray>& keep)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        break;
    // The record's own types bound directly, as BindAt stores them
    // (Booleans -1/0).
    case QMetaType::Bool:
        statement.BindInt64(index, *static_cast<const bool*>(value.constData()) ? -1 : 0);
        return;
    case QMetaType::Double:
        statement.BindDouble(index, *static_cast<const double*>(value.constData()));
        return;
    case QMetaType::Int:
        statement.BindInt64(index, *static_cast<const int*>(value.constData()));
        return;
    default:
        statement.BindAt(index, value);
        return;
    }
    // Texts get here when the prepared record has no UTF-8 bytes for them: the empty ones, and all
    // texts of a record that came through ImportRecordToLog, which does not fill Utf8.
    const QString* text = static_cast<const QString*>(value.constData());
    if (text->isEmpty()) {
        statement.BindUtf8Static(index, "", 0);
    } else {
        keep.push_back(text->toUtf8());
        statement.BindUtf8Static(index, keep.back().constData(), int(keep.back().size()));
    }
}

}  // namespace

// Gives the key of a logged QSO with the same call, band, mode, day and minute, or 0 when there is
// none. Seconds do not count, so a QSO logged at 12:30:45 is a dupe of a record that says 1230.
qint64 TImportRecordInserter::FindDupe(const TWork& w)
{
    // The minute as a TimeQSO range, so the (DateQSO, TimeQSO) or Call index serves.
    enum { Call, Band, Mode, Day, From, To };
    // The parameter numbers are stored in the order of the enum above, so the enum and this list
    // of names must change together.
    if (!FDupe) {
        FDupe = &FStatements->Get(QStringLiteral("SELECT KeyField FROM ") + FTable +
                                  QStringLiteral(" WHERE (Call=:Call) AND (BandADIF=:BandADIF) AND (Mode=:Mode) AND "
                                                 "(DateQSO=:DateQSO) AND (TimeQSO>=:TimeFrom) AND (TimeQSO<:TimeTo)"));
        FDupeParam.clear();
        for (const char* name : {":Call", ":BandADIF", ":Mode", ":DateQSO", ":TimeFrom", ":TimeTo"})
            FDupeParam.push_back(FDupe->ParameterIndex(name));
    }
    TSqliteStatement& q = *FDupe;
    // Times are floating-point fractions of a day, and the same minute may differ in its last
    // digits, so both ends of the range are moved down a little. For 12:30 it runs from
    // 12:29:59.9995 up to, but not including, 12:30:59.9995. For 23:59 it ends just below 1.0,
    // still within the day.
    const double slack = 0.5 / 86400000.0;  // half a millisecond
    // Texts as UTF-8, the database's encoding, bound by number: no name
    // look-up and no conversion by SQLite per record.
    q.BindUtf8Static(FDupeParam[Call], w.DupeCall.constData(), int(w.DupeCall.size()));
    q.BindUtf8Static(FDupeParam[Band], w.DupeBand.constData(), int(w.DupeBand.size()));
    q.BindUtf8Static(FDupeParam[Mode], w.DupeMode.constData(), int(w.DupeMode.size()));
    q.BindDouble(FDupeParam[Day], w.Day);
    q.BindDouble(FDupeParam[From], TimeOf(w.Hour, w.Minute) - slack);
    q.BindDouble(FDupeParam[To], TimeOf(w.Hour, w.Minute + 1) - slack);
    const qint64 key = q.Step() ? q.Int64(0) : 0;
    // The statement is used again for the next record, and SQLite refuses new bindings on one that
    // was stepped and not reset. The key has to be taken out before this.
    q.Reset();
    return key;
}

// Fills gaps only: a logged text that is null or empty takes the record's text, and a logged false
// becomes true when the record says Y. What the log already has stays, and numbers and dates are
// not filled in.
void TImportRecordInserter::AddInfoToDupe(const TADIFRecord& record, qint64 keyField)
{
    const TImportFields& f = F();
    const TFieldTag* t = LogFieldTable();
    TSqliteStatement& q = FStatements->Get(QStringLiteral("SELECT * FROM ") + FTable + QStringLiteral(" WHERE KeyField=:KeyField"));
    q.Bind(QStringLiteral(":KeyField"), keyField);
    if (!q.Step()) {
        q.Reset();
        return;
    }
    QStringList sets;
    QVariantMap values;
    for (int c = 0; c < q.ColumnCount(); ++c) {
        // Columns are matched by name, so their order in the table does not matter, and one with
        // no entry in the field table is passed over.
        const int i = IndexOfLogField(q.ColumnName(c));
        if (i < 1 || i >= LogFieldCountConst || f.KeptOnDupe(i) || record.IsEmpty(i) || t[i].FromADIFName.isEmpty())
            continue;
        const QVariant logged = q.Value(c);
        QVariant value;
        if (IsText(t[i].DataType)) {
            if (!logged.isNull() && !logged.toString().isEmpty())
                continue;
            value = CutToFieldSize(record.Text(i), t[i].Size);
        } else if (t[i].DataType == TFieldType::ftBoolean) {
            // The insert stores true as -1, so the test is for anything but 0 and not for 1.
            if (logged.toLongLong() != 0 || record.Text(i).compare(QLatin1String("Y"), Qt::CaseInsensitive) != 0)
                continue;
            value = true;
        } else {
            continue;
        }
        sets << t[i].FieldName + QStringLiteral("=:") + t[i].FieldName;
        values.insert(QStringLiteral(":") + t[i].FieldName, value);
    }
    // The row is read completely before the same row is written, so the read is closed first.
    q.Reset();
    if (sets.isEmpty())
        return;
    // The SET list follows the order of the columns, so two dupes that lack the same fields give
    // the same text and can share one cached statement. The text holds parameter names only; the
    // values are bound.
    TSqliteStatement& update = FStatements->Get(QStringLiteral("UPDATE ") + FTable + QStringLiteral(" SET ") +
                                                sets.join(u',') + QStringLiteral(" WHERE KeyField=:KeyField"));
    update.Bind(values);
    update.Bind(QStringLiteral(":KeyField"), keyField);
    update.Step();
    update.Reset();
    // State or County may be among the fields just filled, so a listener that keeps its own
    // picture of the log, as TNewAreaCheck does, has to read this row again. Nothing is reported
    // when there was nothing to fill.
    if (Window && Window->Changed)
        Window->Changed(keyField);
}

bool TImportRecordInserter::IsLoggedQSO(const TADIFRecord& record)
{
    TWork w;
    // A record without a usable day or time cannot be looked up and counts as not logged.
    if (ReadDateTime(record, w))
        return false;
    ReadBands(record, w);
    return FindDupe(w) != 0;
}

// Needs out.Work filled by ReadDateTime and ReadBands. The values are made in layers: the starting
// values, then the derived fields, then the record's own texts for the rest, and last what depends
// on the finished values (AreaQSO and Kinds). The record is not const because a text that does not
// convert is emptied in it.
void TImportRecordInserter::PrepareValues(TADIFRecord& record, TImportPrepared& out) const
{
    const TImportFields& f = F();
    const TFieldTag* t = LogFieldTable();
    const TWork& w = out.Work;
    std::array<QVariant, LogFieldCountConst>& p = out.Values;
    for (int i = 1; i < LogFieldCountConst; ++i)
        p[size_t(i)] = FDefaults[size_t(i)];
    auto text = [&](int i) { return CutToFieldSize(record.Text(i), t[i].Size); };
    auto set = [&](int i, const QVariant& v) { p[size_t(i)] = v; };

    set(f.DateQSO, w.Day);
    set(f.TimeQSO, TimeOf(w.Hour, w.Minute));
    set(f.DateQSO_Off, w.EndDay);
    set(f.TimeQSO_Off, TimeOf(w.EndHour, w.EndMinute));
    set(f.BandADIF, CutToFieldSize(w.Band, t[f.BandADIF].Size));
    set(f.Freq, w.Freq);
    set(f.BandType, w.BandType);
    set(f.BandADIF_Rx, CutToFieldSize(w.BandRx, t[f.BandADIF_Rx].Size));
    set(f.Freq_Rx, w.FreqRx);
    // For contest, station call and operator a non-empty text of the window wins over the
    // record's; an empty one leaves the record's in place.
    const bool overrides = Window != nullptr;
    set(f.ContestName, overrides && !Window->SetContestName.isEmpty() ? CutToFieldSize(Window->SetContestName, t[f.ContestName].Size)
                                                                      : text(f.ContestName));
    // With InsertProfile the station's own data replaces what the record says about the operator's
    // side, even where the profile is empty. Without it the record's texts are used, and a missing
    // one stays empty.
    if (Window && Window->InsertProfile) {
        const TStation& my = FStation;
        set(f.MyState, CutToFieldSize(my.State, t[f.MyState].Size));
        set(f.MyCounty, CutToFieldSize(my.County, t[f.MyCounty].Size));
        set(f.MyLocator, CutToFieldSize(my.Locator, t[f.MyLocator].Size));
        set(f.MyIOTA, CutToFieldSize(my.IOTA, t[f.MyIOTA].Size));
        set(f.MyWFF, CutToFieldSize(my.WFF, t[f.MyWFF].Size));
        set(f.MyRIG, CutToFieldSize(my.Rig, t[f.MyRIG].Size));
        set(f.MyPower, CutToFieldSize(my.Power, t[f.MyPower].Size));
        set(f.MyAnt, CutToFieldSize(my.Antenna, t[f.MyAnt].Size));
    } else {
        // The state and county are separated by the rules of the station's country, not the worked
        // one's.
        const TStateCounty my = SeparateStateFromCountyOf(FStation.Country, record.Text(f.MyState), record.Text(f.MyCounty));
        set(f.MyState, CutToFieldSize(my.State, t[f.MyState].Size));
        set(f.MyCounty, CutToFieldSize(my.County, t[f.MyCounty].Size));
        for (int i : {f.MyLocator, f.MyIOTA, f.MyWFF, f.MyRIG, f.MyPower, f.MyAnt})
            set(i, text(i));
    }
    set(f.StationCallsign, overrides && !Window->SetStationCallsign.isEmpty()
                               ? CutToFieldSize(Window->SetStationCallsign, t[f.StationCallsign].Size)
                               : text(f.StationCallsign));
    set(f.Operator, overrides && !Window->SetOperator.isEmpty() ? CutToFieldSize(Window->SetOperator, t[f.Operator].Size)
                                                                : text(f.Operator));
    // One value of the record feeds two columns: Y sets QSLR, R sets QSLRequest, and anything else
    // sets neither.
    const QString qslRcvd = record.Text(f.QSLR).toUpper();
    set(f.QSLR, qslRcvd == QLatin1String("Y"));
    set(f.QSLRequest, qslRcvd == QLatin1String("R"));

    // Country data: the DXCC entity number, or the call at the QSO day.
    TCountryData country;
    const QString call = record.Text(f.Call);
    bool dxccOk = false;
    const int dxcc = record.Text(f.Country).trimmed().toInt(&dxccOk);
    // The range is tested before the cast to uint16_t below, where 65536 would turn into 0 and
    // name another entity.
    const bool hasDxcc = dxccOk && dxcc >= 0 && dxcc <= 0xFFFF;
    bool spec = false;
    // Without a window, or with its IgnoreDXCC set, the record's entity number is taken as it
    // stands and Spec stays false. Otherwise the call on the day of the QSO decides, and Spec
    // marks a record whose number disagrees: 5 in the record and 6 from the call gives true.
    if (hasDxcc && (!Window || Window->IgnoreDXCC)) {
        GetCountryDataByADIFCode(uint16_t(dxcc), country);
    } else {
        GetCountryDataForCall(call, int32_t(w.Day), country);
        spec = hasDxcc && dxcc != country.ADIFCode;
    }
    set(f.Spec, spec);
    set(f.Country, CutToFieldSize(country.MainPref, t[f.Country].Size));
    set(f.P150C, CutToFieldSize(record.IsEmpty(f.P150C) ? country.P150C : record.Text(f.P150C), t[f.P150C].Size));
    set(f.Continent, CutToFieldSize(country.Continent, t[f.Continent].Size));
    set(f.FlagNumer, country.FlagNumer);
    set(f.Prefix, CutToFieldSize(record.IsEmpty(f.Prefix) ? country.Prefix : record.Text(f.Prefix), t[f.Prefix].Size));
    // toInt sets `ok` to false for an empty or unreadable text, and the country's own zone is used
    // then. The same variable serves both zones, each time set anew.
    bool ok = false;
    const int waz = record.Text(f.WAZ).trimmed().toInt(&ok);
    set(f.WAZ, ok ? waz : country.WAZ);
    const int itu = record.Text(f.ITU).trimmed().toInt(&ok);
    set(f.ITU, ok ? itu : country.ITU);
    // Has to come after the country data, as the separation goes by the main prefix found there.
    const TStateCounty area = SeparateStateFromCountyOf(country.MainPref, record.Text(f.State), record.Text(f.County));
    set(f.State, CutToFieldSize(area.State, t[f.State].Size));
    set(f.County, CutToFieldSize(area.County, t[f.County].Size));
    const QString grid = record.Text(f.WWLoc);
    double gridLat = 0, gridLon = 0;
    if (!grid.isEmpty() && FStation.HasHome && LocatorToCoordinates(grid, gridLat, gridLon, true)) {
        // A locator that cannot be read, or no home position, leaves the
        // distance null, never a distance from 0°N 0°E.
        set(Field("Distance"), GetDistanceKm(FStation.HomeLat, FStation.HomeLon, gridLat, gridLon));
    }

    // Every other field with an ADIF name, by its type.
    for (int i = 1; i < LogFieldCountConst; ++i) {
        // Call, Mode and the other plain fields get their values here. An empty field keeps its
        // starting value or what was derived for it above.
        if (record.IsEmpty(i) || t[i].FromADIFName.isEmpty() || f.SetApart(i))
            continue;
        const QString value = record.Text(i);
        try {
            set(i, ValueForField(t[i], value));
        } catch (const std::exception& e) {
            // The field becomes null and the record is still stored: StorePreparedRecord writes
            // each of these lines to the bad records and counts the record as imported and bad.
            // The number in the angle brackets is the length in bytes of the record's text.
            // Emptying that text makes later tests, such as the one for Color, see a field without
            // a value.
            out.ValueErrors << QString::fromUtf8(e.what()) + QStringLiteral(": <") + QString::fromLatin1(t[i].FromADIFName) +
                                   QLatin1Char(':') + QString::number(record.Bytes(i).size()) + QStringLiteral("> ") + value;
            set(i, QVariant());
            record.SetBytes(i, QByteArray());
        }
    }
    if (record.IsEmpty(f.Color))
        set(f.Color, 16777215);

    out.HasCountry = !country.MainPref.isEmpty();
    // Put together after the loop, because Call and Mode are set there, and from the finished
    // values, so the new-area check gets names cut as the log will hold them. Without a country it
    // stays empty.
    if (Window && out.HasCountry)
        out.AreaQSO = {country.ADIFCode, p[size_t(f.Country)].toString(), p[size_t(f.Call)].toString(), w.Day,
                       TimeOf(w.Hour, w.Minute), p[size_t(f.BandADIF)].toString(), p[size_t(f.Mode)].toString(),
                       p[size_t(f.State)].toString(), p[size_t(f.County)].toString()};
    // The kinds are taken from the finished values. They let StorePreparedRecord see that a null,
    // an empty text or a false is the same as in the record before, without comparing the values.
    for (int i = 1; i < LogFieldCountConst; ++i) {
        const QVariant& v = p[size_t(i)];
        using P = TImportPrepared;
        out.Kinds[size_t(i)] = v.isNull()                                                                  ? P::vkNull
                               : v.typeId() == QMetaType::QString && static_cast<const QString*>(v.constData())->isEmpty() ? P::vkEmptyText
                               : v.typeId() == QMetaType::Bool && !*static_cast<const bool*>(v.constData())                ? P::vkFalse
                                                                                                                            : P::vkOther;
    }
    out.ValuesReady = true;
}

namespace {
// `out` may hold an earlier record: all but the values (each one set again
// by PrepareValues) start afresh.
void StartPrepared(TImportPrepared& out)
{
    out.Work = TImportPrepared::TWork();
    out.Refused = nullptr;
    out.ValuesReady = out.HasCountry = false;
    out.ValueErrors.clear();
    // An old text left here would go into the wrong record: StorePreparedRecord binds a non-empty
    // entry of Utf8 in preference to the value.
    for (QByteArray& b : out.Utf8)
        if (!b.isNull())  // clear() is a call, and most are empty
            b.clear();
    out.AreaQSO = TNewAreaQSO();
    out.Failure = nullptr;
}
}  // namespace

// Whatever is thrown is kept in Failure and thrown again by StorePreparedRecord, so it comes up
// when the record's turn to be stored comes. With `values` false only the part the dupe check
// needs is made, and StorePreparedRecord makes the values if the record gets that far.
void TImportRecordInserter::PrepareRecord(TADIFRecord& record, TImportPrepared& out, bool values) const
{
    StartPrepared(out);
    try {
        out.Refused = ReadDateTime(record, out.Work);
        if (out.Refused)
            return;
        ReadBands(record, out.Work);
        if (!values)
            return;
        PrepareValues(record, out);
        // The texts as they are bound (see BindInsertValue).
        for (int i = 1; i < LogFieldCountConst; ++i) {
            const QVariant& v = out.Values[size_t(i)];
            if (out.Kinds[size_t(i)] == TImportPrepared::vkOther && v.typeId() == QMetaType::QString)
                out.Utf8[size_t(i)] = static_cast<const QString*>(v.constData())->toUtf8();
        }
    } catch (...) {
        out.Failure = std::current_exception();
    }
}

bool TImportRecordInserter::ImportRecordToLog(TADIFRecord& record)
{
    // The values wait for the dupe check here: a dupe needs none of them.
    // One kept for every record: making and freeing its hundred values and
    // texts cost a dupe as much as its check.
    TImportPrepared& prepared = FPlain;
    StartPrepared(prepared);
    try {
        prepared.Refused = ReadDateTime(record, prepared.Work);
        if (!prepared.Refused)
            ReadBands(record, prepared.Work);
    } catch (...) {
        prepared.Failure = std::current_exception();
    }
    return StorePreparedRecord(record, prepared);
}

// Returns false only for an abort, before the record is counted. Bad records and dupes return
// true, so that the run goes on with the next one. The tests run from cheap to costly: failure,
// refusal, period, dupe, and only then the values.
bool TImportRecordInserter::StorePreparedRecord(TADIFRecord& record, TImportPrepared& prepared)
{
    const TImportFields& f = F();
    const int percent = record.Percent;
    if (Window) {
        if (Window->AbortPressed && Window->AbortPressed())
            return false;
        ++Window->TotalRecords;
    }
    if (prepared.Failure)
        std::rethrow_exception(prepared.Failure);

    const TWork& w = prepared.Work;
    if (prepared.Refused) {
        LogBadRecord(QString::fromLatin1(prepared.Refused), record);
        CountImportResult(irBad, percent);
        return true;
    }
    // The period applies only when both of its dates are set, and both days belong to it. It is
    // compared with the start day.
    if (Window && Window->SetDateFrom > 0 && Window->SetDateTo > 0 &&
        (w.Day < Window->SetDateFrom || w.Day > Window->SetDateTo)) {
        LogBadRecord(QStringLiteral("DateQSO out of period:"), record);
        CountImportResult(irBad, percent);
        return true;
    }

    // Dupes: with the window as its options say; without it always, so a
    // record received twice is stored once.
    const bool checkDupes = !Window || Window->CheckDupes;
    if (checkDupes) {
        if (const qint64 key = FindDupe(w)) {
            // DupesFound grows with or without a window, Dupes only without one.
            ++DupesFound;
            if (Window) {
                if (Window->AddInfoForDupeQSO)
                    AddInfoToDupe(record, key);
                CountImportResult(irDupe, percent);
            } else {
                ++Dupes;
                AddMessageLine(QStringLiteral("QSO already in the log, not stored again: ") + record.Text(f.Call) +
                                   QLatin1Char(' ') + record.Text(f.DateQSO) + QLatin1Char(' ') + record.Text(f.TimeQSO) +
                                   QLatin1Char(' ') + w.Band + QLatin1Char(' ') + record.Text(f.Mode),
                               false);
            }
            return true;
        }
    }

    // Skipped when PrepareRecord has made the values already.
    if (!prepared.ValuesReady)
        PrepareValues(record, prepared);
    for (const QString& message : prepared.ValueErrors)
        LogBadRecord(message, record);
    const std::array<QVariant, LogFieldCountConst>& p = prepared.Values;
    const TFieldTag* t = LogFieldTable();
    // Asked before the insert: afterwards the log would hold this very QSO, and its country, band
    // and mode would no longer look new.
    if (Window && prepared.HasCountry && Window->CheckForNew)
        Window->CheckForNew(prepared.AreaQSO);
    TNewAreaQSO& areaQSO = prepared.AreaQSO;

    try {
        // Set up with the first record that gets this far. A field without a parameter in the
        // insert text has the number 0 and is passed over in the loop below.
        if (!FInsert) {
            FInsert = &FStatements->Get(FInsertText);
            FInsertParam.assign(size_t(LogFieldCountConst), 0);
            for (int i = 1; i < LogFieldCountConst; ++i)
                FInsertParam[size_t(i)] =
                    FInsert->ParameterIndex((QStringLiteral(":") + t[i].FieldName).toUtf8().constData());
            FInsertBound.assign(size_t(LogFieldCountConst), TImportPrepared::vkNull);  // a new statement binds nothing
        }
        TSqliteStatement& insert = *FInsert;
        // The bindings stay from one record to the next: most of a record's
        // hundred values are the empty text or false, as in the record
        // before, and need no binding again. A text bound from a record's
        // own bytes is always bound again before the next step.
        insert.Rewind();
        std::vector<QByteArray> texts;
        texts.reserve(size_t(LogFieldCountConst));  // no reallocation: the bound bytes stay put
        for (int i = 1; i < LogFieldCountConst; ++i) {
            const int index = FInsertParam[size_t(i)];
            if (!index)
                continue;
            using P = TImportPrepared;
            P::TValueKind& bound = FInsertBound[size_t(i)];
            const P::TValueKind now = prepared.Kinds[size_t(i)];
            if (now == bound && now != P::vkOther)
                continue;
            const QVariant& v = p[size_t(i)];
            // Should a binding throw, the entry is left at vkOther, which is never skipped, so the
            // next record binds this parameter again instead of trusting a half-made change.
            bound = P::vkOther;  // until bound below
            if (now == P::vkNull)
                insert.BindNull(index);
            else if (const QByteArray& utf8 = prepared.Utf8[size_t(i)]; !utf8.isEmpty())
                insert.BindUtf8Static(index, utf8.constData(), int(utf8.size()));
            else
                BindInsertValue(insert, index, v, texts);
            bound = now;
        }
        insert.Step();
        insert.Rewind();
    } catch (const std::exception& e) {
        // The insert itself failed, so there is no row to take out again; the record is logged,
        // counted as bad, and the exception goes on to the caller.
        LogBadRecord(QString::fromUtf8(e.what()), record);
        CountImportResult(irBad, percent);
        throw;
    }
    // The record is one write: when its follow-up fails, the row goes again,
    // so a record is stored whole or not at all without a savepoint.
    const qint64 inserted = SqliteLastInsertKey(FStatements->Handle());
    try {
        if (Window) {
            ++Window->AddRecords;
            if (Window->Inserted) {
                // The key lets the listener place the row in its own picture of the log. When no
                // country was found the other members are empty, but the call still tells of one
                // more written row, which TNewAreaCheck::Inserted counts.
                areaQSO.Key = inserted;
                Window->Inserted(areaQSO);
            }
        } else
            ++Stored;

        // The follow-up every stored QSO gets in the worked stores: a received
        // call is a dupe when it is typed next, as one saved by hand is.
        const bool cfm = GetReseiveQSLStatus([&](const QString& name) {
            // The confirmation state is worked out from the values just stored, asked for by field
            // name; a name the field table does not know gets an invalid QVariant.
            const int i = IndexOfLogField(name);
            return i > 0 && i < LogFieldCountConst ? p[size_t(i)] : QVariant();
        });
        AddQSOToStatistics(p[size_t(f.Country)].toString(), p[size_t(f.P150C)].toString(), p[size_t(f.Call)].toString(),
                           w.Band, p[size_t(f.Mode)].toString(), cfm, w.Day);
        CountImportResult(!prepared.ValueErrors.isEmpty() ? irImportedAndBad : irImported, percent);
    } catch (...) {
        // The row is found by the key taken right after the insert, before anything else could
        // change SQLite's last key.
        TSqliteStatement& undo =
            FStatements->Get(QStringLiteral("DELETE FROM ") + FTable + QStringLiteral(" WHERE KeyField=:KeyField"));
        undo.Bind(QStringLiteral(":KeyField"), inserted);
        undo.Step();
        undo.Reset();
        // Taking the row out is a write as well: TNewAreaCheck counts it and looks the key up
        // again, finds no row and drops its state and county.
        if (Window && Window->Changed)
            Window->Changed(inserted);
        throw;
    }
    return true;
}

namespace {
// A received record as it may be stored, by the rules every received QSO
// passes (ReceivedCallFault, ReceivedFieldText): a call they refuse refuses
// the record; the other texts lose their control characters.
void CheckReceivedRecord(TADIFRecord& record)
{
    // The call is tested before the loop, so a refused record is thrown out before any of its
    // texts is changed.
    if (const QString fault = ReceivedCallFault(record.Text(F().Call)); !fault.isEmpty())
        throw EZrException(fault);
    const TFieldTag* t = LogFieldTable();
    const bool utf8 = record.IsUtf8();
    // The loop ends at the smaller of two limits, the field table's and the number of slots a
    // record has.
    for (int i = 1; i < LogFieldCountConst && i < TADIFRecord::SlotCount; ++i) {
        if (record.IsEmpty(i) || !IsText(t[i].DataType))
            continue;
        const QString text = record.Text(i);
        if (!HasLineBreakingChar(text))
            continue;
        // Written back in the record's own encoding, because its bytes are read again as UTF-8 or
        // ANSI according to the record. Texts without such a character keep their bytes.
        const QString clean = ReceivedFieldText(i, text);
        record.SetBytes(i, utf8 ? clean.toUtf8() : StringToAnsi(clean));
    }
}
}  // namespace

TImportBufferResult ImportADIFBufferToLog(TLogDataModule& module, const QByteArray& buffer)
{
    TImportBufferResult result;
    // No Window is set on this inserter, so each record goes through the dupe check, a usable DXCC
    // number in it is taken before its call, and the totals come from Stored and Dupes.
    TImportRecordInserter inserter(module);
    ParseADIFBuffer(
        buffer.constData(), buffer.size(), TADIFFieldMap::Default(),
        [&](TADIFRecord& record) {
            CheckReceivedRecord(record);
            return inserter.ImportRecordToLog(record);
        },
        [&](const TADIFIssue& issue) {
            // All issues are counted, but only the first MaxErrorTexts of them are kept as text,
            // so a buffer full of bad tags does not make the list grow without end.
            if (result.ErrorCount++ < TImportBufferResult::MaxErrorTexts)
                result.Errors << ADIFIssueText(issue);
        });
    result.Stored = inserter.Stored;
    result.Dupes = inserter.Dupes;
    return result;
}

bool IsADIFRecordLogged(TLogDataModule& module, const QByteArray& buffer)
{
    bool logged = false;
    TImportRecordInserter inserter(module);
    ParseADIFBuffer(buffer.constData(), buffer.size(), TADIFFieldMap::Default(), [&](TADIFRecord& record) {
        // One record is enough for the answer, and false is what the storing callback returns for
        // an abort as well. A buffer without a record leaves `logged` false.
        logged = inserter.IsLoggedQSO(record);
        return false;
    });
    return logged;
}

int StoreReceivedADIF(TLogDataModule& module, const QByteArray& buffer)
{
    // One line per received buffer: a datagram of junk with thousands of
    // bad tags must not flood the main thread and the messages window.
    QString first;
    int count = 0, stored = 0;
    try {
        const TImportBufferResult r = ImportADIFBufferToLog(module, buffer);
        count = r.ErrorCount;
        first = r.Errors.value(0);
        stored = r.Stored;
    } catch (const std::exception& e) {
        // An exception counts as a single error, and its text takes the place of the first issue.
        count = 1;
        first = QString::fromUtf8(e.what());
    }
    // A buffer can hold good and bad records together, so the number stored is returned whether or
    // not a line is written.
    if (count == 0)
        return stored;
    QString line = QStringLiteral("Received QSO not stored: ") + first;
    // The first text stands for all of them: with five errors the line ends in "(and 4 more in the
    // same datagram)".
    if (count > 1)
        line += QStringLiteral(" (and %1 more in the same datagram)").arg(count - 1);
    AddMessageLine(line, true);
    return stored;
}

void InstallLogNetImport(TLogNetReceiver& receiver, TLogDataModule& module)
{
    // Both callbacks hold a reference to `module`, so it must live for as long as the receiver can
    // call them.
    receiver.StoreRecord = [&module](const QByteArray& record) { StoreReceivedADIF(module, record); };
    receiver.IsLoggedQSO = [&module](const QByteArray& record) {
        try {
            return IsADIFRecordLogged(module, record);
        } catch (const std::exception&) {
            return false;  // StoreRecord reports what is wrong
        }
    };
}
