/*
 * Works out which confirmation flags of a log row count, sets one such flag by key, and turns a
 * received contest exchange into state, county or ITU values. The switches sit in one settings
 * struct behind a mutex; each status check takes a copy of it, turns the switches into a list of
 * field names and looks those up through a callback, so a plain map serves as well as a data set.
 * The contest part is a pure decoding function plus a wrapper that writes its result into the
 * current row.
 */
#include "QSORecordOps.h"
#include "LogFields.h"
#include "ZrDataSet.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/settings/ZrIniFile.h"
#include <mutex>

namespace {

std::mutex GQSLLock;
TQSLStatusSettings GQSL;

// Key i here, field i of ReceivedQSLFields and Received[i] belong together: index 1 is LoTWQSLR,
// LoTWR and Received[1]. A change of order or length must be made in all three, and in the loop
// bound of ReadQSLStatusSettings.
const QStringList& ReceivedQSLKeys()
{
    static const QStringList keys = {"PaperQSLR", "LoTWQSLR", "eQSLR",  "ClublogR", "HamlogR", "QSOVerified",
                                     "User11",    "User12",   "User13", "User14",   "User15",  "User16",
                                     "User17",    "User18",   "User19", "User20"};
    return keys;
}

// Runs parallel to SentQSLFields and Sent[6] in the same way.
const QStringList& SentQSLKeys()
{
    static const QStringList keys = {"PaperQSLS", "LoTWQSLS", "eQSLS", "ClublogS", "HamlogS", "QSLRequest"};
    return keys;
}

// `on` needs at least as many elements as `fields`; the loop doesn't check it.
QStringList Counted(const QStringList& fields, const bool* on)
{
    QStringList out;
    for (int i = 0; i < fields.size(); ++i)
        if (on[i])
            out << fields[i];
    // With all six sent switches off, `out` is empty and all six fields come back, so a status
    // check never runs on an empty list.
    return out.isEmpty() ? fields : out;
}

// Stops at the first true field. A field the row lacks and a NULL both count as not set.
bool AnyTrue(const QStringList& fields, const std::function<QVariant(const QString&)>& field)
{
    for (const QString& f : fields) {
        const QVariant v = field(f);
        if (v.isValid() && !v.isNull() && v.toBool())
            return true;
    }
    return false;
}

// The lambda holds a reference, so the data set must outlive it. Values are read at the call, not
// when the lambda is made.
std::function<QVariant(const QString&)> DataSetFields(const TZrDataSet& dataSet)
{
    return [&dataSet](const QString& name) {
        const int i = dataSet.FieldIndex(name);
        return i < 0 ? QVariant() : dataSet.Value(i);
    };
}

}  // namespace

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
    // Index 0 is the paper key in both lists, hence `i == 0` as the default for a missing key.
    for (int i = 0; i < 16; ++i)
        s.Received[i] = mainIni.ReadBool(section, ReceivedQSLKeys()[i], i == 0);
    for (int i = 0; i < 6; ++i)
        s.Sent[i] = mainIni.ReadBool(section, SentQSLKeys()[i], i == 0);
    // The struct is filled locally and stored in one locked step, so another thread sees the old
    // settings or the new ones, not a mixture.
    SetQSLStatusSettings(s);
}

void SetQSLStatusSettings(const TQSLStatusSettings& settings)
{
    std::lock_guard lock(GQSLLock);
    GQSL = settings;
}

// Returns a copy, so callers work on it after the lock is released.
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

// Needs InitLogFieldTable to have run: with an empty field table every name is refused. `< 1`
// turns away unknown names (-1) and also entry 0. The value and the key are bound, not written
// into the text.
bool SetFieldForKeyField(TZrConnection& connection, const QString& table, int64_t keyField, const QString& fieldName, bool value)
{
    // The name goes into the statement text: only a Boolean field of the table's layout.
    if (IndexOfLogField(fieldName) < 1 || GetLogFieldType(fieldName) != TFieldType::ftBoolean)
        return false;
    return connection.Execute(QStringLiteral("UPDATE ") + BracketJetName(table) + QStringLiteral(" SET ") + fieldName +
                                  QStringLiteral(" = :Value WHERE KeyField = :KeyField"),
                              {{QStringLiteral("Value"), value}, {QStringLiteral("KeyField"), qint64(keyField)}}) > 0;
}

// One chain of contest rules in which contest, country and, for some, the length of the exchange
// must all fit; otherwise the result stays empty. In "LZ DX Contest" the country picks the target:
// "BU" from LZ goes to State, "28" from DL to ITU.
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
    if (contestName == u"Russian DX Contest" && ua && nr.size() == 2)
        r.State = nr;
    else if (contestName == u"RDA Contest" && ua && nr.size() == 4) {
        // "MA12" gives State "MA" and County "12"; the length test above keeps "MA1" out.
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
        // Only an exchange that is a whole number becomes a zone: "28" is taken, "DARC" leaves the
        // result empty.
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

// Leaves before Edit when nothing was decoded, so such a row keeps its state.
void GetInfoFromReceiveContestNr(TZrDataSet& dataSet)
{
    const TContestNrInfo info = DecodeReceiveContestNr(dataSet.Value(QStringLiteral("ContestName")).toString(),
                                                       dataSet.Value(QStringLiteral("Country")).toString(),
                                                       dataSet.Value(QStringLiteral("ContestNrReceive")).toString());
    if (info.IsEmpty())
        return;
    // Edit is called from browse only; a row already being edited or inserted keeps its state and
    // the new values join it.
    if (dataSet.State() == TDataSetState::dsBrowse)
        dataSet.Edit();
    if (!info.State.isEmpty())
        dataSet.SetValue(QStringLiteral("State"), info.State);
    if (!info.County.isEmpty())
        dataSet.SetValue(QStringLiteral("County"), info.County);
    // ITU is written as a number, the text "28" as 28.
    if (!info.ITU.isEmpty())
        dataSet.SetValue(QStringLiteral("ITU"), info.ITU.toInt());
}
