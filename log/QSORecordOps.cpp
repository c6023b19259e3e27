/*
 * Works on contact records of the log: tells whether one counts as confirmed or requested, decodes
 * received contest numbers, finds and merges duplicates, and copies the current contact into a new
 * record. The confirmation tests read a shared settings value, which is copied in and out under a
 * lock, and look fields up through a callback, so they serve a data set or another source alike.
 * Duplicate removal works straight on SQLite statements in two steps, a sorted scan that only
 * collects keys and then a transaction that merges and deletes. The contest decoding and the copy
 * leave their result in the data set's open edit, not posted.
 */
#include "QSORecordOps.h"
#include "LogDataModule.h"
#include "LogFields.h"
#include "LogHooks.h"
#include "LogListener.h"
#include "Utils/db/SqliteStatement.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/settings/ZrIniFile.h"
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// Held just for copying GQSL in or out, so each caller works on a snapshot that a later settings
// change does not touch.
std::mutex GQSLLock;
TQSLStatusSettings GQSL;

// The settings file's names for the fields of ReceivedQSLFields(), in the same order: position i
// here, in that list and in TQSLStatusSettings::Received mean the same field. Some names differ,
// such as PaperQSLR for QSLR, so a field added to one list needs its partner at the same place.
const QStringList& ReceivedQSLKeys()
{
    static const QStringList keys = {"PaperQSLR", "LoTWQSLR", "eQSLR",  "ClublogR", "HamlogR", "QSOVerified",
                                     "User11",    "User12",   "User13", "User14",   "User15",  "User16",
                                     "User17",    "User18",   "User19", "User20"};
    return keys;
}

// Pairs by position with SentQSLFields() and TQSLStatusSettings::Sent, six entries each.
const QStringList& SentQSLKeys()
{
    static const QStringList keys = {"PaperQSLS", "LoTWQSLS", "eQSLS", "ClublogS", "HamlogS", "QSLRequest"};
    return keys;
}

// The fields switched on, in list order. With none switched on the whole list counts, so the
// result is not empty for a filled list. The flag array must have at least as many entries as the
// list.
QStringList Counted(const QStringList& fields, const bool* on)
{
    QStringList out;
    for (int i = 0; i < fields.size(); ++i)
        if (on[i])
            out << fields[i];
    return out.isEmpty() ? fields : out;
}

// Stops at the first true field. A field the callback does not know may come back as an invalid
// value, which counts as not set, as null does.
bool AnyTrue(const QStringList& fields, const std::function<QVariant(const QString&)>& field)
{
    for (const QString& f : fields) {
        const QVariant v = field(f);
        if (v.isValid() && !v.isNull() && v.toBool())
            return true;
    }
    return false;
}

// The function returned keeps a reference to the data set, so it must not outlive it. It reads the
// record that is current at the time of the call, and an unknown name gives an invalid value.
std::function<QVariant(const QString&)> DataSetFields(const TZrDataSet& dataSet)
{
    return [&dataSet](const QString& name) {
        const int i = dataSet.FieldIndex(name);
        return i < 0 ? QVariant() : dataSet.Value(i);
    };
}

}  // namespace

// The order is fixed by the settings: the flags in TQSLStatusSettings::Received are matched to
// these names by position.
const QStringList& ReceivedQSLFields()
{
    static const QStringList fields = {"QSLR",   "LoTWR",  "eQSLR",  "ClublogR", "HamlogR", "QSOVerified",
                                       "User11", "User12", "User13", "User14",   "User15",  "User16",
                                       "User17", "User18", "User19", "User20"};
    return fields;
}

const QStringList& SentQSLFields()
{
    static const QStringList fields = {"QSLS", "LoTWS", "eQSLS", "ClublogS", "HamlogS", "QSLRequest"};
    return fields;
}

void ReadQSLStatusSettings(const TZrIniFile& mainIni)
{
    TQSLStatusSettings s;
    const QString section = QStringLiteral("QSLStatus");
    // The default is true for position 0 alone, so a file without this section counts just QSLR.
    for (int i = 0; i < 16; ++i)
        s.Received[i] = mainIni.ReadBool(section, ReceivedQSLKeys()[i], i == 0);
    for (int i = 0; i < 6; ++i)
        s.Sent[i] = mainIni.ReadBool(section, SentQSLKeys()[i], i == 0);
    // Handed over in one piece after all keys are read, so another thread sees the old settings or
    // the new ones, not a mixture.
    SetQSLStatusSettings(s);
}

void SetQSLStatusSettings(const TQSLStatusSettings& settings)
{
    std::lock_guard lock(GQSLLock);
    GQSL = settings;
}

TQSLStatusSettings QSLStatusSettings()
{
    std::lock_guard lock(GQSLLock);
    return GQSL;
}

QStringList CountedReceivedQSLFields()
{
    const TQSLStatusSettings s = QSLStatusSettings();
    return Counted(ReceivedQSLFields(), s.Received);
}

QStringList CountedSentQSLFields()
{
    const TQSLStatusSettings s = QSLStatusSettings();
    return Counted(SentQSLFields(), s.Sent);
}

bool GetReseiveQSLStatus(const std::function<QVariant(const QString&)>& field)
{
    return AnyTrue(CountedReceivedQSLFields(), field);
}

bool GetSentQSLStatus(const std::function<QVariant(const QString&)>& field)
{
    return AnyTrue(CountedSentQSLFields(), field);
}

bool GetReseiveQSLStatus(const TZrDataSet& dataSet) { return GetReseiveQSLStatus(DataSetFields(dataSet)); }
bool GetSentQSLStatus(const TZrDataSet& dataSet) { return GetSentQSLStatus(DataSetFields(dataSet)); }

bool SetFieldForKeyField(TZrConnection& connection, const QString& table, int64_t keyField, const QString& fieldName, bool value)
{
    // The name goes into the statement text: only a Boolean field of the table's layout.
    if (IndexOfLogField(fieldName) < 1 || GetLogFieldType(fieldName) != TFieldType::ftBoolean)
        return false;
    // The value and the key are bound as parameters. Names cannot be, hence the check of the field
    // above and the brackets around the table.
    return connection.Execute(QStringLiteral("UPDATE ") + BracketJetName(table) + QStringLiteral(" SET ") + fieldName +
                                  QStringLiteral(" = :Value WHERE KeyField = :KeyField"),
                              {{QStringLiteral("Value"), value}, {QStringLiteral("KeyField"), qint64(keyField)}}) > 0;
}

// Sorts a received number into State, County or ITU by contest and country. Contest names and
// country prefixes must match exactly, case included; a pair without a rule gives an empty result,
// which callers take as nothing to fill in.
TContestNrInfo DecodeReceiveContestNr(const QString& contestName, const QString& country, const QString& nr)
{
    TContestNrInfo r;
    if (contestName.isEmpty() || nr.isEmpty())
        return r;
    auto in = [&](std::initializer_list<const char*> list) {
        for (const char* c : list)
            if (country == QLatin1String(c))
                return true;
        return false;
    };
    const bool ua = in({"UA", "UA2", "UA9"});
    // The length is part of the rule: a number that is not two characters long matches no later
    // branch either and leaves the result empty.
    if (contestName == u"Russian DX Contest" && ua && nr.size() == 2)
        r.State = nr;
    else if (contestName == u"RDA Contest" && ua && nr.size() == 4) {
        // "AB12" gives State "AB" and County "12".
        r.State = nr.left(2);
        r.County = nr.mid(2, 2);
    } else if (contestName == u"ARRL 10M" && in({"K", "KH6", "KL7", "VE", "XE"}))
        r.State = nr;
    else if ((contestName == u"ARRL DX Contest (CW)" || contestName == u"ARRL DX Contest (SSB)" ||
              contestName == u"CQ WW 160m (CW)" || contestName == u"CQ WW 160m (SSB)") &&
             in({"K", "KL7", "VE"}))
        r.State = nr;
    else if (contestName == u"EA RTTY" && in({"EA", "EA6", "EA8", "EA9"}))
        r.State = nr;
    else if (contestName == u"Hungarian DX Contest" && country == u"HA")
        r.State = nr;
    else if (contestName == u"IARU HF Championship") {
        // Only a number that parses whole is taken as the ITU value: "28" is kept, while "ABC" or
        // "28A" leaves the result empty.
        bool whole = false;
        nr.toInt(&whole);
        if (whole)
            r.ITU = nr;
    } else if (contestName == u"LZ DX Contest")
        (country == u"LZ" ? r.State : r.ITU) = nr;
    else if (contestName == u"PACC Contest" && country == u"PA")
        r.State = nr;
    else if (contestName == u"Russian WW PSK Contest" && ua)
        r.State = nr;
    else if (contestName == u"Ukrainian DX Contest" && country == u"UR")
        r.State = nr;
    return r;
}

void GetInfoFromReceiveContestNr(TZrDataSet& dataSet)
{
    const TContestNrInfo info = DecodeReceiveContestNr(dataSet.Value(QStringLiteral("ContestName")).toString(),
                                                       dataSet.Value(QStringLiteral("Country")).toString(),
                                                       dataSet.Value(QStringLiteral("ContestNrReceive")).toString());
    if (info.IsEmpty())
        return;
    // An edit is opened only once there is something to write, and an edit or insert already under
    // way is carried on. Empty parts are skipped, so they do not wipe values the record has.
    if (dataSet.State() == TDataSetState::dsBrowse)
        dataSet.Edit();
    if (!info.State.isEmpty())
        dataSet.SetValue(QStringLiteral("State"), info.State);
    if (!info.County.isEmpty())
        dataSet.SetValue(QStringLiteral("County"), info.County);
    if (!info.ITU.isEmpty())
        dataSet.SetValue(QStringLiteral("ITU"), info.ITU.toInt());
}

// Tells whether B lies at most deltaMinutes after A. B must not be earlier than A, which the
// scan's sort order provides. Pairs are compared within one hour, into the next hour and over
// midnight; others are no dupes, whatever the delta.
bool IsDupeQSOTime(int64_t dayA, int minuteOfDayA, int64_t dayB, int minuteOfDayB, int deltaMinutes)
{
    const int hA = minuteOfDayA / 60, mA = minuteOfDayA % 60, hB = minuteOfDayB / 60, mB = minuteOfDayB % 60;
    if (dayA == dayB && hA == hB)
        return mB - mA <= deltaMinutes;
    // 10:50 and 11:05 give 60 - 50 + 5 = 15 minutes.
    if (dayA == dayB && hB == hA + 1)
        return 60 - mA + mB <= deltaMinutes;
    // Over midnight the days must be neighbours: 23:58 and 00:03 on the next day give 60 - 58 + 3
    // = 5 minutes.
    if (dayB == dayA + 1 && hA == 23 && hB == 0)
        return 60 - mA + mB <= deltaMinutes;
    return false;
}

namespace {

// Hour * 60 + minute of a time of day (milliseconds rounded, as a date-time
// decodes).
int MinuteOfDay(double time)
{
    // Rounding to milliseconds first keeps a time stored a hair below its minute from falling into
    // the one before: 0.4375 is 37800000 ms, minute 630, or 10:30. A fraction that rounds up to
    // the full day would give 1440 and is held at 1439.
    const double frac = time - std::floor(time);
    const int64_t ms = std::llround(frac * 86400000.0);
    return int(std::min<int64_t>(ms / 60000, 24 * 60 - 1));
}

// One contact that stays and the keys of its duplicates, in scan order. That order matters, as
// later values replace earlier ones in the merge.
struct TDupeGroup {
    qint64 Kept;
    std::vector<qint64> Merged;
};

// B's value that is written into A, or an invalid QVariant when it is not.
QVariant MergedValue(TFieldType type, const QVariant& b)
{
    if (b.isNull() || !b.isValid())
        return {};
    // A merge adds information and does not blank it: a false Boolean, an empty text or a day
    // number of 1000 or less is not carried over. Other types pass as they are, a zero included.
    switch (type) {
    case TFieldType::ftAutoInc:
        return {};
    case TFieldType::ftBoolean:
        return b.toLongLong() != 0 ? b : QVariant();
    case TFieldType::ftDate:
        return b.toDouble() > 1000 ? b : QVariant();
    case TFieldType::ftWideString:
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        if ((b.typeId() == QMetaType::QString && b.toString().isEmpty()) ||
            (b.typeId() == QMetaType::QByteArray && b.toByteArray().isEmpty()))
            return {};
        return b;
    default:
        return b;
    }
}

}  // namespace

TDeleteDupeResult DeleteDupeQSO(TZrConnection& connection, const QString& table, int deltaMinutes,
                                const std::function<bool(int64_t, int64_t)>& progress)
{
    TDeleteDupeResult result;
    const QString from = QStringLiteral(" FROM ") + BracketJetName(table);
    // The null test is spelled out because NOT IN gives null for a null Call, which would drop
    // those rows from the scan.
    const QString notStatistic = QStringLiteral(" WHERE Call IS NULL OR Call NOT IN ('") + LogStatisticNames().join(QStringLiteral("','")) +
                                 QStringLiteral("')");
    // The count is only for the progress display, so without a callback the extra query is saved.
    const int64_t rows = progress ? connection.ExecuteScalar(QStringLiteral("SELECT count(*)") + from + notStatistic).toLongLong() : 0;

    // 1. The keys and comparison columns of every row, in dupe order.
    std::vector<TDupeGroup> groups;
    {
        // The order brings possible duplicates next to each other, so one pass comparing
        // neighbours is enough. KeyField comes last, so among equal times the lowest key is kept.
        // The statement lives in this block and is finalised before the writing starts.
        TSqliteStatement st(connection.Handle(),
                            connection.Translate(QStringLiteral("SELECT KeyField, Call, BandADIF, Mode, DateQSO, TimeQSO") + from +
                                                 notStatistic + QStringLiteral(" ORDER BY Call, BandADIF, Mode, DateQSO, TimeQSO, KeyField")));
        QString call, band, mode;
        int64_t day = 0;
        int minute = 0;
        bool haveA = false;
        int64_t row = 0;
        while (st.Step()) {
            if (progress && !progress(++row, rows)) {
                // Stopping ends the scan only: the groups collected so far still go through the
                // second step.
                result.Cancelled = true;
                break;
            }
            const qint64 key = st.Value(0).toLongLong();
            const QString c = st.Value(1).toString(), b = st.Value(2).toString(), m = st.Value(3).toString();
            const QVariant d = st.Value(4), t = st.Value(5);
            // A missing date counts as day 0 and a missing time as minute 0, so two contacts
            // without either still compare as the same moment.
            const int64_t dayB = d.isNull() ? 0 : int64_t(std::floor(d.toDouble()));
            const int minuteB = t.isNull() ? 0 : MinuteOfDay(t.toDouble());
            // Text compares as the order sorts it: without case.
            const bool same = haveA && c.compare(call, Qt::CaseInsensitive) == 0 && b.compare(band, Qt::CaseInsensitive) == 0 &&
                              m.compare(mode, Qt::CaseInsensitive) == 0;
            // The comparison is with the latest contact merged, not the kept one, so duplicates
            // chain: with a delta of 10, contacts at 10:00, 10:08 and 10:16 form one group. haveA
            // also guarantees that groups has a last entry.
            if (same && IsDupeQSOTime(day, minute, dayB, minuteB, deltaMinutes)) {
                groups.back().Merged.push_back(key);
                ++result.Deleted;
                // A takes B's time (and its date when real) for the next comparison.
                if (!t.isNull())
                    minute = minuteB;
                if (!d.isNull() && d.toDouble() > 1000)
                    day = dayB;
                continue;
            }
            call = c;
            band = b;
            mode = m;
            day = dayB;
            minute = minuteB;
            haveA = true;
            groups.push_back({key, {}});
        }
    }
    // Contacts without duplicates go first, so a log with nothing to merge opens no transaction.
    std::erase_if(groups, [](const TDupeGroup& g) { return g.Merged.empty(); });
    if (groups.empty())
        return result;

    // 2. Merge and delete, in one transaction.
    RunInTransaction(connection, [&] {
        // Both statements are prepared once and run for each duplicate, with a Reset before new
        // values are bound, as SQLite refuses to bind on a statement still in progress.
        TSqliteStatement read(connection.Handle(), connection.Translate(QStringLiteral("SELECT *") + from + QStringLiteral(" WHERE KeyField = :k")));
        TSqliteStatement remove(connection.Handle(), connection.Translate(QStringLiteral("DELETE") + from + QStringLiteral(" WHERE KeyField = :k")));
        std::vector<TFieldType> types;
        for (const TDupeGroup& g : groups) {
            QVariantMap changed;
            for (qint64 b : g.Merged) {
                read.Reset();
                read.Bind(QStringLiteral("k"), b);
                if (!read.Step())
                    continue;
                // The column types are worked out from the first row read and hold for all, since
                // the same statement reads them.
                if (types.empty())
                    for (int i = 0; i < read.ColumnCount(); ++i) {
                        const QString name = read.ColumnName(i);
                        const int index = IndexOfLogField(name);
                        // A column that is not a log field from position 1 on gets ftAutoInc, the
                        // type MergedValue never copies, so it stays as it is in the kept record.
                        types.push_back(index >= 1 && index < LogFieldCountConst ? GetLogFieldType(name) : TFieldType::ftAutoInc);
                    }
                for (int i = 0; i < read.ColumnCount(); ++i) {
                    const QVariant v = MergedValue(types[size_t(i)], read.Value(i));
                    // Inserting replaces an earlier entry, so when several duplicates fill the
                    // same column the last one in scan order wins.
                    if (v.isValid())
                        changed.insert(read.ColumnName(i), v);
                }
                // Ends the read before the row it stands on is deleted; its values are already in
                // changed.
                read.Reset();
                remove.Reset();
                remove.Bind(QStringLiteral("k"), b);
                remove.Step();
            }
            // With nothing to carry over, the duplicates are still gone and the kept record is
            // left untouched.
            if (changed.isEmpty())
                continue;
            QString sql = QStringLiteral("UPDATE ") + BracketJetName(table) + QStringLiteral(" SET ");
            QVariantMap params{{QStringLiteral("KeyField"), g.Kept}};
            int n = 0;
            // The set of columns differs from group to group, so the statement is built anew: two
            // columns give parameters p0 and p1, with the kept key bound as KeyField.
            for (auto it = changed.constBegin(); it != changed.constEnd(); ++it, ++n) {
                if (n)
                    sql += u',';
                sql += BracketJetName(it.key()) + QStringLiteral(" = :p") + QString::number(n);
                params.insert(QStringLiteral("p") + QString::number(n), it.value());
            }
            TSqliteStatement update(connection.Handle(), connection.Translate(sql + QStringLiteral(" WHERE KeyField = :KeyField")));
            update.Bind(params);
            update.Step();
        }
        return true;
    });
    return result;
}

int DeleteDupeQSOAndReport(TZrConnection& connection, const QString& table, int deltaMinutes,
                           const std::function<bool(int64_t, int64_t)>& progress)
{
    // Standard exceptions end here as a message and a result of 0, so a caller cannot tell a
    // failure from a log without duplicates by the number alone.
    try {
        const TDeleteDupeResult r = DeleteDupeQSO(connection, table, deltaMinutes, progress);
        MSG(QStringLiteral("Delete records: ") + QString::number(r.Deleted), QStringLiteral("Check for dupe QSO"), MB_OK);
        return r.Deleted;
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Check for dupe QSO"), MB_OK | MB_ICONERROR);
        return 0;
    }
}

bool CopyCurrentQSO(TLogDataModule& module)
{
    TZrDataSet* ds = module.LogDataSet.get();
    if (!ds || !ds->Active())
        return false;
    // An open edit is posted first, so that the copy is made from the record as entered and Insert
    // starts from a settled data set.
    if (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert)
        ds->Post();
    if (ds->IsEmpty() || ds->RecNo() == 0)
        return false;
    // Taken by value before Insert, which makes the new record the current one.
    const TZrRecord source = ds->CurrentRecord();
    ds->Insert();
    for (int i = 0; i < ds->FieldCount(); ++i) {
        const TZrDataSetField& f = ds->Field(i);
        // Calculated fields and the key are left to the new record; copying the key would give two
        // contacts the same one.
        if (f.Kind != TZrFieldKind::fkData || f.DataType == TFieldType::ftAutoInc || f.FieldName == ds->Parts().KeyField)
            continue;
        const QVariant& v = source[i];
        if (f.FieldName == u"TimeQSO" || f.FieldName == u"TimeQSO_Off") {
            // Seconds are dropped: 10:30:45 is minute 630, written as 630 / 1440 = 0.4375. Both
            // time fields are picked by name ahead of the test by type, so they do not take the
            // date rule below.
            ds->SetValue(i, v.isNull() ? QVariant() : QVariant(MinuteOfDay(v.toDouble()) / 1440.0));
        } else if (f.DataType == TFieldType::ftDate || f.DataType == TFieldType::ftTime || f.DataType == TFieldType::ftDateTime) {
            // What Insert has put into the new record decides: the source's date is copied only
            // where the new record already holds a value above 1, and the field is cleared
            // otherwise.
            const QVariant now = ds->Value(i);
            ds->SetValue(i, !now.isNull() && now.toDouble() > 1 ? v : QVariant());
        } else {
            ds->SetValue(i, v);
        }
    }
    // Told last, when the fields are filled. The record is still an unposted insert, left open for
    // editing.
    LogListeners().ForEach([](const TLogListener& l) {
        if (l.CopyAwaitsEditing)
            l.CopyAwaitsEditing();
    });
    return true;
}
