/*
 * Gives one SQLite table, filtered and sorted, as a data set with a current record that can be
 * moved, edited and shown by position. Open takes the table from the select text, makes room for
 * the kept keys of a filter and starts the position index, which is built at once or by a worker
 * whose result IndexBuilt takes over. Moves end in LoadPosition, which reads a row by its position
 * and tells the links. Edits gather in FCurrent and FAssigned until Post writes them and places
 * the row again. Positions that can no longer be relied on are marked by FPositionsStale, and
 * EnsureIndex finds them again before they are used.
 */
#include "ZrDataSet.h"
#include "LogIndexBuilder.h"
#include "LogPositionIndex.h"
#include "LogViewKeys.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/db/Utils_JetSql.h"
#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace {

// The answer decides which columns have a size limit, which are converted to strings and which
// sort keys are handed to the index as text.
bool IsTextType(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftWideString || t == TFieldType::ftMemo || t == TFieldType::ftFmtMemo;
}

bool IsIntegerType(TFieldType t)
{
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord;
}

// Dates are left out: TypedParamValue cuts them to whole days before it asks here, while times and
// date-times keep their fraction.
bool IsFloatType(TFieldType t)
{
    return t == TFieldType::ftFloat || t == TFieldType::ftCurrency || t == TFieldType::ftBCD || t == TFieldType::ftTime ||
           t == TFieldType::ftDateTime;
}

// One writing statement; its failure undoes it and raises.
void RunWrite(TSqliteStatement& q)
{
    // The statement may come from the cache, so it is reset on both paths: SQLite refuses new
    // bindings on a statement that was stepped and not reset.
    try {
        q.Step();
    } catch (const EZrException& e) {
        q.Reset();
        throw EZrDataSetError(e.Message());
    }
    q.Reset();
}

}  // namespace

// The pattern is anchored at both ends, so the table name must close the text, but for one
// semicolon. "SELECT a, b FROM [Log 1];" gives Log 1, while a WHERE or ORDER BY after the name
// raises; filter and order come separately in the parts.
QString TableOfSelect(const QString& select)
{
    static const QRegularExpression from(QStringLiteral("^\\s*SELECT\\s.+?\\sFROM\\s+(\\[[^\\]]+\\]|[^\\s;\\[\\]]+)\\s*;?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = from.match(select);
    if (!m.hasMatch())
        throw EZrDataSetError(QStringLiteral("The select text of a data set is \"SELECT <fields> FROM <table>\": ") + select);
    QString name = m.captured(1);
    if (name.startsWith(u'['))
        name = name.mid(1, name.size() - 2);
    if (!IsValidJetName(name))
        throw EZrDataSetError(QStringLiteral("Bad table name in: ") + select);
    return name;
}

// The size counts UTF-16 units, as QString does, and zero or less means no limit.
QString CutToFieldSize(const QString& text, int size)
{
    if (size <= 0 || text.size() <= size)
        return text;
    // A cut must not split a surrogate pair. A text of two letters and one emoji has four units;
    // cut to three it would end on the first half of the pair, so two units are left.
    int n = size;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// Brings a value into the form the table stores, for the condition's parameters and for field
// values alike, so that both compare as equals in SQL. Null stays null for each type, and a type
// with no branch here passes on what ToJetValue made of it.
QVariant TypedParamValue(TFieldType dataType, const QVariant& value)
{
    if (value.isNull())
        return QVariant();
    const QVariant v = ToJetValue(value);
    // Called only from the branches that need a number, so a text is not refused for failing to be
    // one. The message quotes the value as it was given, before conversion.
    auto number = [&]() {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw EZrDataSetError(QStringLiteral("'") + value.toString() + QStringLiteral("' is not a valid number or date"));
        return d;
    };
    // The time of day is dropped: 45000.75 becomes 45000.
    if (dataType == TFieldType::ftDate)
        return std::trunc(number());
    if (IsFloatType(dataType))
        return number();
    // True is stored as -1. FieldValueOfStored takes any number but zero as true, so rows holding
    // 1 read the same.
    if (dataType == TFieldType::ftBoolean)
        return value.toBool() ? -1 : 0;
    if (IsIntegerType(dataType) || dataType == TFieldType::ftLargeint || dataType == TFieldType::ftAutoInc) {
        // A fraction rounds half to even, as the platform's integer fields do.
        const double d = std::nearbyint(number());
        // The limit lies just below 2^53 (9007199254740992), up to which a double holds whole
        // numbers exactly, so the cast to qint64 loses nothing.
        if (std::fabs(d) > 9.0e15)
            throw EZrDataSetError(QStringLiteral("'") + value.toString() + QStringLiteral("' is not a valid integer"));
        return qint64(d);
    }
    if (IsTextType(dataType))
        return v.toString();
    if (dataType == TFieldType::ftBlob || dataType == TFieldType::ftGraphic)
        return v.toByteArray();
    return v;
}

// The connection is held by reference and must outlive the data set, whose destructor still uses
// it.
TZrDataSet::TZrDataSet(TZrConnection& connection) : FConnection(connection) {}

// Close merely empties the view table; the table itself goes here, because its name serves each
// open of this data set. Exceptions stop here, as one leaving a destructor would end the program.
TZrDataSet::~TZrDataSet()
{
    try {
        Close();
        if (!FViewName.isEmpty() && FConnection.Connected())
            SqliteExecute(FConnection.Handle(), (QStringLiteral("DROP TABLE IF EXISTS temp.") + FViewName).toUtf8().constData());
    } catch (const std::exception&) {
        // the connection's thread is gone: nothing more to release
    }
}

// The declaration outlives Close. Each Open puts the calculated fields after the table's columns,
// so their indexes start at FDataFieldCount.
void TZrDataSet::AddCalculatedField(const QString& fieldName, TFieldType dataType, int size)
{
    if (Active())
        throw EZrDataSetError(QStringLiteral("Calculated fields are declared before the data set opens"));
    TZrDataSetField f;
    f.FieldName = fieldName;
    f.DataType = dataType;
    f.Size = size;
    f.Kind = TZrFieldKind::fkCalculated;
    FCalcFields.push_back(f);
}

// Closes first, so that no open data set is left with fields whose declarations are gone. Unlike
// Close, this also forgets the handlers set by name.
void TZrDataSet::ClearFields()
{
    Close();
    FCalcFields.clear();
    FPendingOnChange.clear();
    FPendingOnGetText.clear();
    FPendingOnSetText.clear();
    OnCalcFields = nullptr;
}

// The handler is kept under its lower-case name, so it can be set before the data set opens and
// lasts through Close. When the field exists already, its slot is filled too; the copy for the map
// is made first, since the move empties the argument.
void TZrDataSet::SetFieldOnChange(const QString& fieldName, TFieldEvent handler)
{
    FPendingOnChange.insert(fieldName.toLower(), handler);
    if (const int i = FieldIndex(fieldName); i >= 0)
        FOnChange[size_t(i)] = std::move(handler);
}

void TZrDataSet::SetFieldOnGetText(const QString& fieldName, TGetTextEvent handler)
{
    FPendingOnGetText.insert(fieldName.toLower(), handler);
    if (const int i = FieldIndex(fieldName); i >= 0)
        FOnGetText[size_t(i)] = std::move(handler);
}

void TZrDataSet::SetFieldOnSetText(const QString& fieldName, TSetTextEvent handler)
{
    FPendingOnSetText.insert(fieldName.toLower(), handler);
    if (const int i = FieldIndex(fieldName); i >= 0)
        FOnSetText[size_t(i)] = std::move(handler);
}

// A failure inside the try block closes everything and is raised again, so the data set is either
// open or closed. The notification and the events come after that block: an exception from a
// handler leaves the data set open.
void TZrDataSet::Open(const TZrDataSetParts& parts)
{
    Close();
    FRunFailure.clear();
    FPostRunFailure.clear();
    try {
        FParts = parts;
        FTable = TableOfSelect(parts.SelectText);
        FStatements = std::make_unique<TSqliteStatementCache>(FConnection);
        FIndex = std::make_unique<TLogPositionIndex>(*FStatements);
        const std::vector<TZrFieldDef> defs = GetFieldDefs(FConnection, FTable);
        // A select column that the table does not define gets an unknown type, and its values then
        // pass through unconverted.
        auto defOf = [&](const QString& name) {
            for (const TZrFieldDef& d : defs)
                if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
                    return d;
            return TZrFieldDef{name, TFieldType::ftUnknown, 0};
        };
        std::vector<TLogKeyColumn> keys;
        bool keyFieldListed = false;
        for (const TZrOrderKey& k : parts.OrderKeys) {
            if (k.FieldName.trimmed().isEmpty())
                continue;
            keys.push_back({k.FieldName, k.Ascending, IsTextType(defOf(k.FieldName).DataType)});
            keyFieldListed = keyFieldListed || k.FieldName.compare(parts.KeyField, Qt::CaseInsensitive) == 0;
        }
        // The key field ends the sort unless an order key names it already, so that rows with
        // equal sort values still have one fixed position each. It follows the direction of the
        // last key: an order of Date descending becomes Date descending, then key descending.
        if (!keyFieldListed)
            keys.push_back({parts.KeyField, keys.empty() || keys.back().Ascending, false});
        // Comes before Setup, because ViewWhere asks for the kept keys only once FViewTable is
        // set. The table has no new keys yet; StartIndex fills it.
        MaterialiseView();
        FIndex->Setup(parts.SelectText, FTable, ViewWhere(), StoredParams(), keys);
        if (!FViewTable.isEmpty())
            FIndex->SetKeyedWhere(QStringLiteral("EXISTS (SELECT 1 FROM ") + FViewTable + QStringLiteral(" WHERE k = ") +
                                  BracketJetName(parts.KeyField) + u')');

        for (const QString& column : FIndex->ColumnNames()) {
            const TZrFieldDef d = defOf(column);
            TZrDataSetField f;
            f.FieldName = column;
            f.DataType = d.DataType;
            f.Size = IsTextType(d.DataType) ? d.Size : 0;
            // A column listed in BlobFields counts as bytes whatever type the table declares: its
            // text is read as UTF-8 bytes and it can be set with a byte array only.
            f.Blob = d.DataType == TFieldType::ftBlob || d.DataType == TFieldType::ftGraphic ||
                     parts.BlobFields.contains(column, Qt::CaseInsensitive);
            FFields.push_back(f);
        }
        // Indexes below this count are table columns, those from it on are calculated. The loops
        // that read, bind or write stored values stop here.
        FDataFieldCount = int(FFields.size());
        for (const TZrDataSetField& f : FCalcFields)
            FFields.push_back(f);
        for (int i = 0; i < int(FFields.size()); ++i)
            FFieldByName.insert(FFields[size_t(i)].FieldName.toLower(), i);
        // Updates, deletes and the search for a row after a rebuild go by the key's value, so it
        // has to be a column read with each row. A calculated field of that name does not do.
        FKeyFieldIndex = FieldIndex(parts.KeyField);
        if (FKeyFieldIndex < 0 || FKeyFieldIndex >= FDataFieldCount)
            throw EZrDataSetError(QStringLiteral("The key field ") + parts.KeyField + QStringLiteral(" is not a column of the data set"));
        FOnChange.assign(FFields.size(), {});
        FOnGetText.assign(FFields.size(), {});
        FOnSetText.assign(FFields.size(), {});
        for (int i = 0; i < int(FFields.size()); ++i) {
            const QString lower = FFields[size_t(i)].FieldName.toLower();
            FOnChange[size_t(i)] = FPendingOnChange.value(lower);
            FOnGetText[size_t(i)] = FPendingOnGetText.value(lower);
            FOnSetText[size_t(i)] = FPendingOnSetText.value(lower);
        }
        FIndex->KeyColumnIndexes();  // every key is a column
        // Runs while the state is still inactive, which makes a stopped filter fail the opening
        // instead of falling back on old keys. The state changes before LoadPosition, whose
        // calculated-field handler may read this data set's values.
        StartIndex();
        FState = TDataSetState::dsBrowse;
        LoadPosition(0);
    } catch (...) {
        Close();
        throw;
    }
    Notify([](TZrDataLink& l) { l.DataSetReset(); });
    if (AfterOpen)
        AfterOpen(*this);
    if (AfterScroll)
        AfterScroll(*this);
}

// An edit under way is dropped, not posted. The order matters: the worker goes first, as its
// callback points to this object; then the write statements' addresses and the index, as both
// depend on the statement cache freed after them.
void TZrDataSet::Close()
{
    const bool wasActive = Active();
    FBuilder.reset();
    DropView();
    FState = TDataSetState::dsInactive;
    FWriteStatements.clear();
    FIndex.reset();
    FStatements.reset();
    FFields.clear();
    FFieldByName.clear();
    FOnChange.clear();
    FOnGetText.clear();
    FOnSetText.clear();
    FCurrent = {};
    FOld = {};
    FCurrentKey.clear();
    FAssigned.clear();
    FModified = false;
    FRecNo = 0;
    FEof = FBof = true;
    FKeyFieldIndex = -1;
    FPositionsStale = false;
    if (wasActive)
        Notify([](TZrDataLink& l) { l.DataSetReset(); });
}

void TZrDataSet::CheckActive() const
{
    if (!Active())
        throw EZrDataSetError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// Called before a move or a delete, so these can write a record and raise what Post raises. An
// edit without assigned values is cancelled and nothing is written; a value put into a calculated
// field does not count as a change.
void TZrDataSet::CheckBrowseMode()
{
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

bool TZrDataSet::IndexReady() const { return Active() && FIndex->Built(); }

// Finds the positions in one of three ways: from the kept keys, by a pass on this connection, or
// by a worker with provisional positions until it is done. It is const because readers such as
// RecordCount reach it through EnsureIndex.
void TZrDataSet::StartIndex() const
{
    FBuilder.reset();
    FBuildChanges.clear();
    if (!FViewTable.isEmpty()) {
        // The kept keys make the pass a sort of them alone: done at once.
        try {
            FillView();
            FIndex->Build();
            return;
        } catch (const EZrDataSetRunStopped& e) {
            // An open view keeps the keys it had; opening fails with it.
            if (!Active())
                throw;
            // The positions are built over the keys still in the view table, so the data set stays
            // usable. The reason waits in FRunFailure, which Open and Refresh clear.
            FRunFailure = e.Message();
            FIndex->Build();
            return;
        } catch (const std::exception&) {
            // The keys could not be kept, so the condition itself takes the place of the key list
            // and the code goes on below as for a view without a table. The sort keys are copied
            // first, because Setup is called on the object that holds them.
            auto* self = const_cast<TZrDataSet*>(this);
            self->DropView();
            const std::vector<TLogKeyColumn> keys = FIndex->Keys();
            FIndex->Setup(FParts.SelectText, FTable, FParts.Where, StoredParams(), keys);
        }
    }
    // The operator's SQL is not left to run unbounded on a worker.
    if (!FBackgroundIndex || FParts.RunBound || FConnection.FileName().isEmpty() || FConnection.InTransaction()) {
        // A pass on this connection is also the way when there is no file for a second connection
        // to open, or when a transaction holds changes that such a connection would not see.
        UnderRunBound([this] { FIndex->Build(); });
        return;
    }
    // The provisional positions are in place before the worker starts, so the data set can be used
    // meanwhile. The worker is given the texts, parameters and sort keys it needs to repeat the
    // view on the file.
    FIndex->StartProvisional();
    TLogIndexBuilder::TView view{FConnection.FileName(), FParts.SelectText, FTable, FParts.Where, StoredParams(), FIndex->Keys()};
    auto* self = const_cast<TZrDataSet*>(this);
    FBuilder = std::make_unique<TLogIndexBuilder>(std::move(view), [self](TLogIndexImage image) { self->IndexBuilt(std::move(image)); });
}

void TZrDataSet::IndexBuilt(TLogIndexImage image)
{
    // Asked before the reset, which destroys the builder that knows the answer.
    const bool synced = FBuilder && FBuilder->Synced();
    FBuilder.reset();
    if (!Active() || !FIndex->Provisional() || !synced)
        return;  // unsynced: the provisional positions stay, exact
    // The figures the links know so far, to tell below whether anything they show has changed.
    const int64_t count = FIndex->Count(), recNo = FRecNo;
    FIndex->Adopt(std::move(image));
    // This data set's own writes since the worker's snapshot.
    for (const auto& [joined, key] : FBuildChanges) {
        // The changes are replayed in the order they were made, since one key may have left the
        // view and joined it again.
        if (joined)
            FIndex->Inserted(key);
        else
            FIndex->Removed(key);
    }
    FBuildChanges.clear();
    // Rows written by others meanwhile: the built positions are the truth.
    if (FRecNo > 0 && !FCurrentKey.empty())
        FRecNo = FIndex->PositionOf(FCurrentKey) + 1;
    // With a count of 1000 before and 1002 now the links start afresh; with the same count and
    // position they are left alone. During an edit or insert they are not reset.
    if ((FIndex->Count() != count || FRecNo != recNo) && FState == TDataSetState::dsBrowse)
        Notify([](TZrDataLink& l) { l.DataSetReset(); });
    if (OnIndexReady)
        OnIndexReady(*this);
}

// Tells the index that a written row joined or left the view. The key carries the sort values the
// row has on that side of the change: the old key when leaving, the new one when joining.
void TZrDataSet::ViewChanged(bool joined, const TLogKey& key)
{
    if (!FIndex->Provisional()) {
        if (joined)
            FIndex->Inserted(key);
        else
            FIndex->Removed(key);
        return;
    }
    // Provisional: the count follows (no new COUNT, no new build); the
    // build running takes the change over when it comes.
    FIndex->ProvisionalJoinedOrLeft(joined);
    // Kept only while a worker runs, because IndexBuilt is what replays them.
    if (FBuilder)
        FBuildChanges.emplace_back(joined, key);
}

// Makes only the empty table. FViewName is the name kept for the object's life, FViewTable is set
// only while the table is in use; when it stays empty, the condition is run directly. Inside a
// transaction no table is made, since a rollback would take it away again.
bool TZrDataSet::MaterialiseView()
{
    FViewTable.clear();
    sqlite3* db = FConnection.Handle();
    if (FParts.Where.trimmed().isEmpty() || FConnection.InTransaction() || !db)
        return false;
    // One table a data set, made once: no schema change at every open.
    static std::atomic<int> lastView{0};
    // The counter is shared by the data sets of the whole process, so two on one connection get
    // different tables, such as ZrView1 and ZrView2.
    if (FViewName.isEmpty())
        FViewName = QStringLiteral("ZrView") + QString::number(++lastView);
    if (!SqliteExecute(db, (QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS ") + FViewName + QStringLiteral(" (k INTEGER PRIMARY KEY)"))
                               .toUtf8()
                               .constData()))
        return false;
    FViewTable = FViewName;
    return true;
}

// With the key field Id and the table ZrView3, the condition becomes the bracketed Id followed by
// IN (SELECT k FROM ZrView3). The index then does not evaluate the filter again.
QString TZrDataSet::ViewWhere() const
{
    if (FViewTable.isEmpty())
        return FParts.Where;
    return BracketJetName(FParts.KeyField) + QStringLiteral(" IN (SELECT k FROM ") + FViewTable + u')';
}

namespace {

// Appends the group value of a column as SQLite's GROUP BY tells values
// apart: nulls alike; integers and reals by their number (1 and 1.0 the
// same); texts by their bytes; blobs by their bytes; values of different
// kinds never alike. NOCASE compares ASCII letters without case, texts of
// one length alike when they agree up to their first NUL byte: its
// comparison stops there and then goes by the lengths.
void AppendGroupValue(std::string& key, const TSqliteStatement& q, int column, bool noCase)
{
    auto raw = [&](const void* data, size_t bytes) { key.append(static_cast<const char*>(data), bytes); };
    // The letter in front keeps the kinds apart, so the integer 1 and the text "1" differ. The
    // number needs no length before it, as it takes eight bytes each time.
    auto integer = [&](int64_t v) {
        key += 'i';
        raw(&v, sizeof v);
    };
    switch (q.ColumnType(column)) {
    case SQLITE_NULL:
        key += 'n';
        return;
    case SQLITE_INTEGER:
        integer(q.Int64(column));
        return;
    case SQLITE_FLOAT: {
        const double d = q.Double(column);
        // Whole reals go the integer way, so 1.0 and 1 give the same bytes. The upper bound is
        // exclusive: 2^63 itself does not fit an int64_t and casting it would be undefined.
        // Infinities fail the range and stay reals.
        if (std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            integer(int64_t(d));  // -0.0 too
        } else {
            key += 'r';
            raw(&d, sizeof d);
        }
        return;
    }
    case SQLITE_BLOB: {
        const uint32_t bytes = uint32_t(q.Bytes(column));
        key += 'b';
        raw(&bytes, sizeof bytes);
        raw(q.Blob(column), bytes);
        return;
    }
    default: {
        // The text is fetched before its size, because SQLite may convert the value for the first
        // call and the size must be that of the converted text.
        const char* text = reinterpret_cast<const char*>(q.Utf8(column));
        const uint32_t bytes = uint32_t(q.Bytes(column));
        key += 't';
        // The length keeps neighbouring columns apart. Without it the pairs ("a", "tb") and ("at",
        // "b") would both be written as "tattb" and fall into one group.
        raw(&bytes, sizeof bytes);
        if (!noCase) {
            raw(text, bytes);
            return;
        }
        // The bytes up to the first NUL and that NUL: the rest never counts.
        const void* nul = std::memchr(text, 0, bytes);
        const size_t at = key.size();
        // The full length is already in the key, so two four-byte texts "aB", NUL, "x" and "Ab",
        // NUL, "y" both give length 4 and "ab" with its NUL, while a text of another length stays
        // apart. Folding starts at this text's first byte and leaves the columns before it as they
        // are.
        raw(text, nul ? size_t(static_cast<const char*>(nul) - text) + 1 : bytes);
        for (size_t i = at; i < key.size(); ++i)
            if (key[i] >= 'A' && key[i] <= 'Z')
                key[i] = char(key[i] - 'A' + 'a');
        return;
    }
    }
}

}  // namespace

// Finds the greatest key of each group without SQLite grouping the rows. False means the term is
// absent, concerns another table or compares in a way not handled here; the caller then runs the
// condition as it stands. On true the keys are ascending.
bool TZrDataSet::LastKeysOfGroups(TZrConnection& reader, std::vector<int64_t>& keys) const
{
    const TZrLastOfGroups& g = FParts.LastOfGroups;
    if (g.Empty() || g.Fields.isEmpty() || g.Table.compare(FTable, Qt::CaseInsensitive) != 0 || !FParts.Where.contains(g.Sql))
        return false;
    sqlite3* db = reader.Handle();
    std::vector<bool> noCase;
    QString select = QStringLiteral("SELECT ") + BracketJetName(FParts.KeyField);
    for (const QString& field : g.Fields) {
        QString type, collation;
        bool primaryKey = false;
        if (!SqliteColumnInfo(db, FTable.toUtf8(), field.toUtf8(), type, collation, primaryKey))
            return false;
        // AppendGroupValue can imitate these two collations only. Under another one, texts that
        // SQLite holds equal could land in different groups.
        if (collation.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) != 0 &&
            collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
            return false;
        noCase.push_back(collation.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0);
        select += QStringLiteral(", ") + BracketJetName(field);
    }
    select += QStringLiteral(" FROM ") + BracketJetName(FTable);
    // The rows of the groups in one pass, whatever way SQLite would read
    // the condition of the grouped rows.
    TLogConditionRead read;
    read.Db = db;
    read.Table = FTable;
    read.Select = reader.Translate(select);
    read.SelectWhere = g.Where.isEmpty() ? read.Select : reader.Translate(select + QStringLiteral(" WHERE (") + g.Where + u')');
    read.Interruptible = FParts.RunBound.has_value();
    // Bind refers to these values instead of owning them, so they have to live until the read is
    // over.
    const QVariantMap params = StoredParams();
    read.Bind = [&](TSqliteStatement& q) { q.Bind(params); };
    std::unordered_map<std::string, int64_t> last;
    std::string key;
    ReadLogConditionRows(
        read,
        [&](const TSqliteStatement& q) {
            key.clear();
            for (int i = 0; i < int(noCase.size()); ++i)
                AppendGroupValue(key, q, i + 1, noCase[size_t(i)]);
            // The rows come in no given order, so the keys are compared: a group met with keys 5,
            // 9 and 7 ends with 9. Taking the last row met would give 7.
            const int64_t k = q.Int64(0);
            if (auto [it, added] = last.try_emplace(key, k); !added && k > it->second)
                it->second = k;
        },
        [&] { last.clear(); });
    keys.clear();
    keys.reserve(last.size());
    for (const auto& [group, k] : last)
        keys.push_back(k);
    last = {};
    // The map has no order, while JsonKeyList and InsertLogViewKeys take ascending keys.
    std::sort(keys.begin(), keys.end());
    return true;
}

// Replaces the kept keys with those that meet the condition now. With a run bound and a file, the
// reading is done on a second connection and just the writing on this one.
void TZrDataSet::FillView() const
{
    sqlite3* db = FConnection.Handle();
    // A wide condition keeps most of a log: its sort and the kept keys stay
    // in memory, and the keys go in in order (appended, not scattered).
    const TSqliteCacheScope mainCache(db, 65536), tempCache(db, 65536, "temp");
    if (!FParts.RunBound || FConnection.FileName().isEmpty()) {
        UnderRunBound([this] { FillViewFrom(FConnection); });
        return;
    }
    // The operator's SQL is read on a connection of its own under its
    // bound, with Break (see RunBound).
    TZrConnection reader;
    reader.Open(FConnection.FileName());
    // The guard watches the reader's handle, so a stop ends the read there and not a write on the
    // data set's own connection.
    TSqliteRunGuard guard(reader.Handle(), *FParts.RunBound);
    try {
        FillViewFrom(reader);
    } catch (const std::exception&) {
        // The guard tells a stopped run from other errors. StartIndex treats them differently:
        // after a stop an open view keeps its keys, after another error the view table is given
        // up.
        if (guard.TimedOut() || guard.Broken())
            throw EZrDataSetRunStopped(guard.Failure(SQLITE_INTERRUPT));
        throw;
    }
}

// Reads through the given connection and writes the keys through the data set's own, where the
// view table lives.
void TZrDataSet::FillViewFrom(TZrConnection& reader) const
{
    sqlite3* db = FConnection.Handle();
    // The group term's keys from one pass in memory, in order: the whole
    // condition, or a list the condition looks its keys up in.
    std::vector<int64_t> lastKeys;
    const bool groups = LastKeysOfGroups(reader, lastKeys);
    QString where = FParts.Where;
    // When the group term is the whole condition, its keys are the view, and no second read of the
    // table is needed.
    if (groups && where.trimmed() == FParts.LastOfGroups.Sql.trimmed()) {
        ClearLogViewKeys(db, FViewTable);
        InsertLogViewKeys(db, FViewTable, lastKeys);
        return;
    }
    QByteArray groupKeys;
    if (groups) {
        // Keys 3 and 8 become the text [3,8], and the group term inside the condition becomes a
        // lookup in that list. One parameter carries the list however long it is, where one
        // parameter for each key would run into SQLite's limit.
        groupKeys = JsonKeyList(lastKeys);
        lastKeys = {};
        where.replace(FParts.LastOfGroups.Sql, BracketJetName(FParts.KeyField) + QStringLiteral(" IN (SELECT value FROM json_each(:zGroupKeys))"));
    }
    const QString select = QStringLiteral("SELECT ") + BracketJetName(FParts.KeyField) + QStringLiteral(" FROM ") + BracketJetName(FTable);
    TLogConditionRead read;
    read.Db = reader.Handle();
    read.Table = FTable;
    read.Select = reader.Translate(select);
    read.SelectWhere = reader.Translate(select + QStringLiteral(" WHERE (") + where + u')');
    read.Interruptible = FParts.RunBound.has_value();
    const QVariantMap params = StoredParams();
    read.Bind = [&](TSqliteStatement& q) {
        q.Bind(params);
        if (groups)
            q.BindUtf8Static(q.ParameterIndex(":zGroupKeys"), groupKeys.constData(), int(groupKeys.size()));
    };
    FillLogViewKeys(read, FViewTable, db);
}

// Runs a piece of work on this connection under the view's bound and turns a stop into
// EZrDataSetRunStopped. Without a bound it just runs the work.
void TZrDataSet::UnderRunBound(const std::function<void()>& body) const
{
    sqlite3* db = FConnection.Handle();
    // A call made inside another one runs under the guard already set, so the bound covers the
    // outer work as a whole and does not start anew.
    if (!FParts.RunBound || FUnderRunBound || !db) {
        body();
        return;
    }
    // Break is not asked here: what it lets run could use this connection
    // from within the statement.
    TSqlRunBound bound = *FParts.RunBound;
    bound.Break = nullptr;
    bound.Ended = nullptr;
    TSqliteRunGuard guard(db, bound);
    FUnderRunBound = true;
    try {
        body();
    } catch (const std::exception&) {
        // Cleared on this path too; left set, it would let later calls run without a guard.
        FUnderRunBound = false;
        if (guard.TimedOut() || guard.Broken())
            throw EZrDataSetRunStopped(guard.Failure(SQLITE_INTERRUPT));
        throw;
    }
    FUnderRunBound = false;
}

// The table is emptied but not dropped, so the next open can use it again. With FViewTable
// cleared, ViewWhere returns the condition itself.
void TZrDataSet::DropView()
{
    if (FViewTable.isEmpty())
        return;
    if (sqlite3* db = FConnection.Connected() ? FConnection.Handle() : nullptr)
        SqliteExecute(db, (QStringLiteral("DELETE FROM temp.") + FViewTable).toUtf8().constData());
    FViewTable.clear();
}

// Brings the kept keys in line with one row just written, by asking whether that row meets the
// condition. Post calls it before it looks the row up in the index, which sees the view through
// these keys.
void TZrDataSet::SyncViewRow(const QVariant& keyValue)
{
    if (FViewTable.isEmpty() || keyValue.isNull())
        return;
    sqlite3* db = FConnection.Handle();
    TSqliteStatement in(db, FConnection.Translate(QStringLiteral("SELECT 1 FROM ") + BracketJetName(FTable) + QStringLiteral(" WHERE ") +
                                                  BracketJetName(FParts.KeyField) + QStringLiteral(" = :zid AND (") + FParts.Where + u')'));
    in.Bind(StoredParams());
    in.Bind(QStringLiteral(":zid"), keyValue);
    bool matches = false;
    try {
        UnderRunBound([&] { matches = in.Step(); });
    } catch (const EZrDataSetRunStopped& e) {
        // The row is stored; the condition could not tell within its bound
        // whether the view shows it: it does not.
        FRunFailure = e.Message();
        FPostRunFailure = e.Message();
    }
    // Either statement may find its work done: a row that still matches has its key there already,
    // hence OR IGNORE, and deleting an absent key changes nothing.
    TSqliteStatement change(db, (matches ? QStringLiteral("INSERT OR IGNORE INTO temp.") : QStringLiteral("DELETE FROM temp.")) + FViewTable +
                                    (matches ? QStringLiteral(" (k) VALUES (:zid)") : QStringLiteral(" WHERE k = :zid")));
    change.Bind(QStringLiteral(":zid"), keyValue);
    const TSqliteUnstoppable write(db);
    change.Step();
}

// Tells whether the assigned fields could change the row's place or its being in the view: true
// when one of them is a sort key or is named in the condition.
bool TZrDataSet::EditMovesRow() const
{
    for (int i = 0; i < FDataFieldCount; ++i) {
        if (!FAssigned[size_t(i)])
            continue;
        const QString& name = FFields[size_t(i)].FieldName;
        for (const TLogKeyColumn& k : FIndex->Keys())
            if (k.Name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        // Whole words count, without case: Band is found in "Band = 5" but not in "BandPlan = 5".
        // A match inside a quoted text counts too, which costs no more than finding the positions
        // again.
        const QRegularExpression word(QStringLiteral("\\b") + QRegularExpression::escape(name) + QStringLiteral("\\b"),
                                      QRegularExpression::CaseInsensitiveOption);
        if (FParts.Where.contains(word))
            return true;
    }
    return false;
}

// Brings the positions up to date before they are used. When they are valid this returns at once,
// so it can be called before each read.
void TZrDataSet::EnsureIndex() const
{
    if (!Active() || ((FIndex->Built() || FIndex->Provisional()) && !FPositionsStale))
        return;
    StartIndex();
    FPositionsStale = false;
    if (FRecNo == 0 || FCurrent.Values.empty())
        return;
    UnderRunBound([this] {
        TLogKey key;
        // After a rebuild the old position means nothing, so the current record is found again by
        // its key value. A record outside the view gets -1, to differ from 0, which stands for no
        // record at all.
        if (FIndex->KeyOfKeyField(FCurrent[FKeyFieldIndex], key)) {
            FCurrentKey = key;
            FRecNo = FIndex->PositionOf(key) + 1;
        } else {
            FRecNo = -1;
        }
    });
}

// Names are kept in lower case, so the lookup ignores case. An unknown name gives -1; FieldByName
// raises instead.
int TZrDataSet::FieldIndex(const QString& fieldName) const { return FFieldByName.value(fieldName.toLower(), -1); }

int TZrDataSet::FieldByName(const QString& fieldName) const
{
    const int i = FieldIndex(fieldName);
    if (i < 0)
        throw EZrDataSetError(QStringLiteral("Field '") + fieldName + QStringLiteral("' not found"));
    return i;
}

TFieldType TZrDataSet::FieldType(const QString& fieldName) const
{
    const int i = FieldIndex(fieldName);
    return i < 0 ? TFieldType::ftUnknown : FFields[size_t(i)].DataType;
}

QVariant TZrDataSet::Value(int field) const
{
    if (!Active() || FCurrent.Values.empty())
        return QVariant();
    return FCurrent[field];
}

// Turns a stored value into the form the field shows to callers, the way back from
// StoredValueOfField. Null is answered first, as the conversions below would make it 0, false or
// an empty text.
QVariant TZrDataSet::FieldValueOfStored(int field, const QVariant& stored) const
{
    if (stored.isNull())
        return QVariant();
    const TZrDataSetField& f = FFields[size_t(field)];
    if (f.Blob)
        return stored.typeId() == QMetaType::QByteArray ? stored : QVariant(stored.toString().toUtf8());
    if (IsTextType(f.DataType))
        return stored.toString();
    if (f.DataType == TFieldType::ftBoolean)
        return stored.toLongLong() != 0;
    if (IsIntegerType(f.DataType))
        return stored.toInt();
    if (f.DataType == TFieldType::ftAutoInc || f.DataType == TFieldType::ftLargeint)
        return stored.toLongLong();
    if (f.DataType == TFieldType::ftDate || IsFloatType(f.DataType))
        return stored.toDouble();
    return stored;
}

// Bytes are taken only as a byte array, so a text is refused rather than stored in an encoding
// chosen here.
QVariant TZrDataSet::StoredValueOfField(int field, const QVariant& value) const
{
    const TZrDataSetField& f = FFields[size_t(field)];
    if (value.isNull())
        return QVariant();
    if (f.Blob) {
        if (value.typeId() != QMetaType::QByteArray)
            throw EZrDataSetError(QStringLiteral("The field '") + f.FieldName + QStringLiteral("' holds bytes, not text"));
        return value;
    }
    return TypedParamValue(f.DataType, value);
}

TZrRecord TZrDataSet::RecordOfRow(const std::vector<QVariant>& row) const { return RecordOfRow(std::vector<QVariant>(row)); }

TZrRecord TZrDataSet::RecordOfRow(std::vector<QVariant>&& row) const
{
    // A row may have more columns than there are table fields, but with fewer the loop below would
    // present missing values as nulls.
    if (row.size() < size_t(FDataFieldCount))
        throw std::out_of_range("a row with fewer columns than the data set's fields");
    // The stored values become the fields' values in place; the calculated
    // fields after them start null.
    TZrRecord r;
    r.Values = std::move(row);
    r.Values.resize(FFields.size());
    for (int i = 0; i < FDataFieldCount; ++i) {
        QVariant& v = r.Values[size_t(i)];
        v = FieldValueOfStored(i, v);
    }
    // Needed when the row came with extra columns: resize keeps their values, which would
    // otherwise show up in the calculated fields.
    for (size_t i = size_t(FDataFieldCount); i < r.Values.size(); ++i)
        r.Values[i] = QVariant();
    CalcFields(r);
    return r;
}

void TZrDataSet::CalcFields(TZrRecord& row) const
{
    if (OnCalcFields && !FCalcFields.empty())
        OnCalcFields(*this, row);
}

// Positions count from 0 and FRecNo from 1. When no row is found, the current record becomes one
// of nulls with FRecNo 0 and both ends set; the links then hear position -1.
void TZrDataSet::LoadPosition(int64_t pos)
{
    std::vector<std::vector<QVariant>> rows;
    UnderRunBound([&] { rows = FIndex->ReadRows(pos, 1); });
    if (rows.empty()) {
        FCurrent = {};
        FCurrent.Values.resize(FFields.size());
        FCurrentKey.clear();
        FRecNo = 0;
        FEof = FBof = true;
    } else {
        // The row goes in as a copy, because KeyOfRow on the next line needs the stored values and
        // not the converted ones.
        FCurrent = RecordOfRow(rows[0]);
        FCurrentKey = FIndex->KeyOfRow(rows[0]);
        FRecNo = pos + 1;
        FEof = FBof = false;
    }
    const int64_t current = FRecNo - 1;
    Notify([current](TZrDataLink& l) { l.CurrentChanged(current); });
}

// The pending edit is settled first, since posting it can change the positions and the count used
// below.
void TZrDataSet::MoveTo(int64_t pos)
{
    CheckBrowseMode();
    EnsureIndex();
    if (BeforeScroll)
        BeforeScroll(*this);
    const int64_t count = FIndex->Count();
    // A position outside the view goes to the nearest end: with 10 records, 25 becomes 9 and -3
    // becomes 0. An empty view gives 0, where LoadPosition finds no row.
    LoadPosition(std::clamp<int64_t>(pos, 0, std::max<int64_t>(count - 1, 0)));
    if (AfterScroll)
        AfterScroll(*this);
}

void TZrDataSet::First()
{
    MoveTo(0);
    // Set after the move, because LoadPosition clears both end flags when it finds a row. Last
    // does the same with FEof.
    FBof = true;
}

void TZrDataSet::Last()
{
    MoveTo(RecordCount() - 1);
    FEof = true;
}

void TZrDataSet::Next() { MoveBy(1); }
void TZrDataSet::Prior() { MoveBy(-1); }

// Returns the distance really moved, which is shorter at either end of the view.
int64_t TZrDataSet::MoveBy(int64_t distance)
{
    CheckBrowseMode();
    EnsureIndex();
    if (BeforeScroll)
        BeforeScroll(*this);
    const int64_t count = FIndex->Count();
    int64_t from = FRecNo - 1;
    if (FRecNo < 0)  // a posted record outside the view: from the top or the end
        from = distance > 0 ? -1 : count;
    const int64_t target = count == 0 ? 0 : std::clamp<int64_t>(from + distance, 0, count - 1);
    const int64_t moved = count == 0 ? 0 : target - from;
    // At an end nothing is read again and just the flags change. A record outside the view is left
    // even so, as it has no position to stay on.
    if (moved != 0 || FRecNo < 0)
        LoadPosition(target);
    // With 10 records, moving 5 from the ninth goes one row to the tenth; 1 is less than 5, so
    // FEof is set. Reaching the last row exactly does not set it, but the next step does.
    FEof = count == 0 || (distance > 0 && moved < distance);
    FBof = count == 0 || (distance < 0 && moved > distance);
    if (moved != 0 && AfterScroll)
        AfterScroll(*this);
    return moved;
}

// Counts from 1; 0 means no record and -1 a current record that is not in the view.
int64_t TZrDataSet::RecNo() const
{
    if (!Active())
        return 0;
    EnsureIndex();
    return FRecNo;
}

void TZrDataSet::SetRecNo(int64_t recNo) { MoveTo(recNo - 1); }

int64_t TZrDataSet::RecordCount() const
{
    if (!Active())
        return 0;
    EnsureIndex();
    return FIndex->Count();
}

bool TZrDataSet::Locate(const QVariant& keyValue)
{
    CheckBrowseMode();
    EnsureIndex();
    if (BeforeScroll)
        BeforeScroll(*this);
    TLogKey key;
    int64_t pos = -1;
    UnderRunBound([&] {
        if (!keyValue.isNull() && FIndex->KeyOfKeyField(keyValue, key))
            pos = FIndex->PositionOf(key);
    });
    // The current record stays where it was when the key is null or not in the view. BeforeScroll
    // has run by then, whereas Find raises it only after a match.
    if (pos < 0)
        return false;
    LoadPosition(pos);
    if (AfterScroll)
        AfterScroll(*this);
    return true;
}

// Asks just whether the key is in the view, without bringing the positions up to date first.
bool TZrDataSet::BookmarkValid(const QVariant& bookmark)
{
    if (!Active() || bookmark.isNull())
        return false;
    TLogKey key;
    bool valid = false;
    UnderRunBound([&] { valid = FIndex->KeyOfKeyField(bookmark, key); });
    return valid;
}

// Gives 0 for a key that is not in the view and leaves the current record alone.
int64_t TZrDataSet::RecNoOfKey(const QVariant& keyValue)
{
    if (!Active() || keyValue.isNull())
        return 0;
    EnsureIndex();
    TLogKey key;
    int64_t recNo = 0;
    UnderRunBound([&] { recNo = FIndex->KeyOfKeyField(keyValue, key) ? FIndex->PositionOf(key) + 1 : 0; });
    return recNo;
}

bool TZrDataSet::Find(const QString& condition, const std::vector<TZrParam>& params, bool afterCurrent)
{
    CheckBrowseMode();
    EnsureIndex();
    QVariantMap values;
    for (const TZrParam& p : params)
        values.insert(p.Name, TypedParamValue(p.DataType, p.Value));
    TLogKey key;
    // FRecNo counts from 1 and positions from 0, so FRecNo is already the position after the
    // current row: on record 5 the search starts at position 5, the sixth row. A record outside
    // the view searches from the top.
    const int64_t from = afterCurrent ? std::max<int64_t>(FRecNo, 0) : 0;
    int64_t pos = -1;
    UnderRunBound([&] {
        if (FIndex->FindFrom(from, condition, values, key))
            pos = FIndex->PositionOf(key);
    });
    if (pos < 0)
        return false;
    if (BeforeScroll)
        BeforeScroll(*this);
    LoadPosition(pos);
    if (AfterScroll)
        AfterScroll(*this);
    return true;
}

// Calculated fields can be set in any open state and do not mark the record as changed, which lets
// a calculation run while browsing. Table fields need an edit or insert, and the key field is
// refused.
void TZrDataSet::SetValue(int field, const QVariant& value)
{
    CheckActive();
    if (field < 0 || field >= FieldCount())
        throw EZrDataSetError(QStringLiteral("No field %1").arg(field));
    if (FFields[size_t(field)].Kind == TZrFieldKind::fkCalculated) {
        FCurrent[field] = value;
        return;
    }
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EZrDataSetError(QStringLiteral("Dataset not in edit or insert mode"));
    if (field == FKeyFieldIndex)
        throw EZrDataSetError(QStringLiteral("Field '") + FFields[size_t(field)].FieldName + QStringLiteral("' cannot be modified"));
    // The value goes to its stored form and back, so the record shows what a later read would
    // give: 45000.75 put into a date field shows as 45000 at once.
    FCurrent[field] = FieldValueOfStored(field, StoredValueOfField(field, value));
    FAssigned[size_t(field)] = true;
    FModified = true;
    // The handler is copied before the call, so it can replace itself while it runs. The change is
    // already recorded, so it sees the new value.
    if (const TFieldEvent handler = FOnChange[size_t(field)])
        handler(*this, field);
}

QString TZrDataSet::DisplayText(const TZrRecord& row, int field) const
{
    if (const TGetTextEvent& handler = FOnGetText.at(size_t(field)))
        return handler(*this, row, field);
    return DefaultDisplayText(row, field);
}

// A handler takes over completely and has to set the value itself. Otherwise an empty text becomes
// null, except in text fields, which keep it as an empty text.
void TZrDataSet::SetText(int field, const QString& text)
{
    CheckActive();
    if (const TSetTextEvent handler = FOnSetText.at(size_t(field)))
        handler(*this, field, text);
    else
        SetValue(field, text.isEmpty() && !IsTextType(FFields[size_t(field)].DataType) ? QVariant() : QVariant(text));
}

QString TZrDataSet::DefaultDisplayText(const TZrRecord& row, int field) const
{
    const QVariant& v = row[field];
    const TZrDataSetField& f = FFields[size_t(field)];
    // Tested before the types, since a null read as a number would be 0 and show as a date.
    if (v.isNull())
        return QString();
    if (f.Blob)
        return QStringLiteral("(BLOB)");
    if (f.DataType == TFieldType::ftBoolean)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (f.DataType == TFieldType::ftDate)
        return DateTimeToQDate(v.toDouble()).toString(QStringLiteral("dd.MM.yyyy"));
    if (f.DataType == TFieldType::ftTime)
        return DateTimeToQTime(v.toDouble()).toString(QStringLiteral("HH:mm:ss"));
    return v.toString();
}

void TZrDataSet::Insert()
{
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(*this);
    // The record left behind is kept with its key and position, so that Cancel can bring it back
    // without reading the table.
    FOld = FCurrent;
    FOldKey = FCurrentKey;
    FSavedRecNo = FRecNo;
    FCurrent = {};
    FCurrent.Values.resize(FFields.size());
    FAssigned.assign(FFields.size(), false);
    // Set before OnNewRecord, because SetValue refuses table fields outside an edit or insert.
    FState = TDataSetState::dsInsert;
    try {
        if (OnNewRecord)
            OnNewRecord(*this);
    } catch (...) {
        FState = TDataSetState::dsBrowse;
        FCurrent = FOld;
        FCurrentKey = FOldKey;
        FRecNo = FSavedRecNo;
        throw;
    }
    // Defaults set by OnNewRecord do not count as a change, so moving away from an untouched new
    // record cancels it. They stay marked in FAssigned and are written when the record is posted.
    FModified = false;
    CalcFields(FCurrent);
    if (AfterScroll)
        AfterScroll(*this);
}

void TZrDataSet::Edit()
{
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    // An empty data set has nothing to edit, so a new record is begun. A record outside the view
    // has -1 here and can be edited.
    if (FRecNo == 0) {
        Insert();
        return;
    }
    FOld = FCurrent;
    FOldKey = FCurrentKey;
    FAssigned.assign(FFields.size(), false);
    FModified = false;
    FState = TDataSetState::dsEdit;
}

// Restores the record saved by Edit or Insert from memory. An insert had left the old position, so
// it also brings back key and number and raises the scroll events.
void TZrDataSet::Cancel()
{
    CheckActive();
    if (FState == TDataSetState::dsEdit) {
        FCurrent = FOld;
        FState = TDataSetState::dsBrowse;
        FModified = false;
    } else if (FState == TDataSetState::dsInsert) {
        if (BeforeScroll)
            BeforeScroll(*this);
        FCurrent = FOld;
        FCurrentKey = FOldKey;
        FRecNo = FSavedRecNo;
        FState = TDataSetState::dsBrowse;
        FModified = false;
        if (AfterScroll)
            AfterScroll(*this);
    }
}

// Only assigned texts are cut. A longer text already in the table is left as it is when other
// fields of its row are edited.
void TZrDataSet::CutTextsToSizes()
{
    for (int i = 0; i < FDataFieldCount; ++i) {
        const TZrDataSetField& f = FFields[size_t(i)];
        if (FAssigned[size_t(i)] && f.Size > 0 && !f.Blob && IsTextType(f.DataType) && FCurrent[i].toString().size() > f.Size)
            FCurrent[i] = CutToFieldSize(FCurrent[i].toString(), f.Size);
    }
}

TSqliteStatement& TZrDataSet::WriteStatement(bool inserting)
{
    // One statement per set of assigned fields, made once: a bulk append
    // posts the same fields a million times.
    QByteArray shape(FDataFieldCount + 1, '0');
    // With three table columns and the second one assigned, an update has the shape "U010" and an
    // insert "I010".
    shape[0] = inserting ? 'I' : 'U';
    for (int i = 0; i < FDataFieldCount; ++i)
        if (FAssigned[size_t(i)])
            shape[i + 1] = '1';
    if (TSqliteStatement* known = FWriteStatements.value(shape))
        return *known;
    const QString table = BracketJetName(FTable);
    QStringList names, values;
    for (int i = 0; i < FDataFieldCount; ++i)
        if (FAssigned[size_t(i)]) {
            names << BracketJetName(FFields[size_t(i)].FieldName);
            values << QStringLiteral(":zf%1").arg(i);
        }
    QString sql;
    if (inserting) {
        // SQLite has no form with an empty column list, so an insert without assigned fields takes
        // the defaults of the table.
        sql = names.isEmpty() ? QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES")
                              : QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(u',') +
                                    QStringLiteral(") VALUES (") + values.join(u',') + u')';
    } else {
        QStringList sets;
        for (int i = 0; i < names.size(); ++i)
            sets << names[i] + QStringLiteral(" = ") + values[i];
        sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(u',') + QStringLiteral(" WHERE ") +
              BracketJetName(FFields[size_t(FKeyFieldIndex)].FieldName) + QStringLiteral(" = :zid");
    }
    TSqliteStatement& q = FStatements->Get(sql);
    // The map holds the statement's address only; the cache owns it and must keep it in place
    // until the map is cleared in Close.
    FWriteStatements.insert(shape, &q);
    return q;
}

void TZrDataSet::WriteRecord()
{
    const bool inserting = FState == TDataSetState::dsInsert;
    if (!inserting && std::find(FAssigned.begin(), FAssigned.end(), true) == FAssigned.end())
        return;  // nothing changed
    TSqliteStatement& q = WriteStatement(inserting);
    q.Reset();
    // Parameters are numbered in the order they appear: the assigned fields, then the key.
    int n = 0;
    for (int i = 0; i < FDataFieldCount; ++i)
        if (FAssigned[size_t(i)])
            q.BindAt(++n, StoredValueOfField(i, FCurrent[i]));
    // The row is found by the key it had when the edit began. With two assigned fields they are
    // parameters 1 and 2, and the key is 3.
    if (!inserting)
        q.BindAt(++n, FOld[FKeyFieldIndex]);
    RunWrite(q);
    sqlite3* db = FStatements->Handle();
    // Both figures belong to the last write on the connection, so they are asked for before
    // another statement runs. A new record learns its key here, which Post needs to find its
    // place; an update that changed no row means the row is gone.
    if (inserting)
        FCurrent[FKeyFieldIndex] = qint64(SqliteLastInsertKey(db));
    else if (SqliteChanges(db) == 0)
        throw EZrDataSetError(QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read."));
}

// Writes the record first and then moves it within the view. An exception from BeforePost or from
// the write leaves the data set in its edit or insert state, so the record can be corrected or
// cancelled.
void TZrDataSet::Post()
{
    CheckActive();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EZrDataSetError(QStringLiteral("Dataset not in edit or insert mode"));
    if (BeforePost)
        BeforePost(*this);
    FPostRunFailure.clear();
    CutTextsToSizes();
    const bool inserting = FState == TDataSetState::dsInsert;
    WriteRecord();
    CalcFields(FCurrent);
    // A view of the operator's SQL without kept keys (opened inside a
    // transaction) would run it to place the row: its positions are found
    // again, under its bound, when they are next asked for.
    const bool unkeptRunBound = FParts.RunBound && FViewTable.isEmpty();
    if (ControlsDisabled() || unkeptRunBound) {
        // Positions are found again when the controls come back, unless
        // the edit cannot move its row (a selection mark).
        if (inserting || FRecNo <= 0 || FPositionsStale || EditMovesRow() || unkeptRunBound) {
            // EnsureIndex later finds the posted record again by its key field, so its old
            // position and key can be dropped here.
            FPositionsStale = true;
            FRecNo = -1;
            FCurrentKey.clear();
        }
        if (unkeptRunBound)
            Notify([](TZrDataLink& l) { l.DataSetReset(); });
    } else if ((FIndex->Built() || FIndex->Provisional()) && !FPositionsStale) {
        const bool provisional = FIndex->Provisional();
        // Has to come before the index is asked for the key, because the index sees the view
        // through the kept keys.
        SyncViewRow(FCurrent[FKeyFieldIndex]);
        TLogKey key;
        const bool inView = FIndex->KeyOfKeyField(FCurrent[FKeyFieldIndex], key);
        const bool wasInView = !inserting && FRecNo > 0;
        const int64_t oldRow = FRecNo - 1;
        // The same sort key before and after means the row kept its place, and the links need to
        // redraw that one row only. Otherwise the row is taken out and put in again, even if it
        // lands near its old place.
        if (wasInView && inView && FIndex->Compare(FOldKey, key) == 0) {
            Notify([oldRow](TZrDataLink& l) { l.RowChanged(oldRow); });
        } else {
            // Inside a transaction a worker would not see the row: the index
            // is built at once, as before any change of this kind.
            const bool rebuild = provisional && FConnection.InTransaction();
            // The new build reads the table after the write and so holds the change already;
            // ViewChanged is skipped below, as it would count the row twice.
            if (rebuild)
                StartIndex();
            if (wasInView) {
                // Removal comes first and is announced before the new key goes in, so the row
                // numbers the links hear fit the count at each step.
                if (!rebuild)
                    ViewChanged(false, FOldKey);
                Notify([oldRow](TZrDataLink& l) { l.RowRemoved(oldRow); });
            }
            // Stays so if the edited row no longer meets the condition: the record is still
            // current but has no position.
            FRecNo = -1;
            if (inView) {
                if (!rebuild)
                    ViewChanged(true, key);
                const int64_t row = FIndex->PositionOf(key);
                FRecNo = row + 1;
                Notify([row](TZrDataLink& l) { l.RowInserted(row); });
            }
        }
        // An empty key goes with a record outside the view.
        FCurrentKey = inView ? key : TLogKey();
        const int64_t current = FRecNo - 1;
        Notify([current](TZrDataLink& l) { l.CurrentChanged(current); });
    }
    FState = TDataSetState::dsBrowse;
    FModified = false;
    FAssigned.assign(FFields.size(), false);
    FEof = FBof = false;
    if (AfterPost)
        AfterPost(*this);
}

// Deletes the current record's row by key and makes the row that moves up into its place current.
// A pending edit is settled first.
void TZrDataSet::Delete()
{
    CheckBrowseMode();
    EnsureIndex();
    if (FRecNo == 0)
        throw EZrDataSetError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (BeforeDelete)
        BeforeDelete(*this);
    if (BeforeScroll)
        BeforeScroll(*this);
    TSqliteStatement& q = FStatements->Get(QStringLiteral("DELETE FROM ") + BracketJetName(FTable) + QStringLiteral(" WHERE ") +
                                           BracketJetName(FFields[size_t(FKeyFieldIndex)].FieldName) + QStringLiteral(" = :zid"));
    q.Bind(QStringLiteral(":zid"), FCurrent[FKeyFieldIndex]);
    RunWrite(q);
    const int64_t row = FRecNo - 1;
    if (ControlsDisabled()) {
        // Although the controls are off, the positions are found again at once, since the code
        // below needs the new count and a row to load.
        FPositionsStale = true;
        FIndex->Invalidate();
        EnsureIndex();
    } else if (row >= 0) {
        // As in Post, a worker would not see the change inside a transaction, so the provisional
        // positions give way to a full build.
        if (FIndex->Provisional() && FConnection.InTransaction())
            StartIndex();
        else
            ViewChanged(false, FCurrentKey);
        Notify([row](TZrDataLink& l) { l.RowRemoved(row); });
    }
    const int64_t count = FIndex->Count();
    // The next row now has the deleted one's position. After deleting position 4 of 5 rows the
    // count is 4 and position 3 is loaded; a count of 0 gives -1, for which no row is expected.
    LoadPosition(std::min(std::max<int64_t>(row, 0), count - 1));
    if (AfterDelete)
        AfterDelete(*this);
    if (AfterScroll)
        AfterScroll(*this);
}

// Finds the positions anew even when they seem valid, to take in rows written by others.
void TZrDataSet::Refresh()
{
    CheckBrowseMode();
    FRunFailure.clear();
    // Kept before the rebuild, to find the same record again afterwards. If it has left the view,
    // the row now at its old position becomes current, or the last one.
    const QVariant key = FCurrent.Values.empty() ? QVariant() : FCurrent[FKeyFieldIndex];
    const int64_t row = FRecNo - 1;
    StartIndex();
    FPositionsStale = false;
    TLogKey k;
    int64_t pos = -1;
    UnderRunBound([&] {
        if (!key.isNull() && FIndex->KeyOfKeyField(key, k))
            pos = FIndex->PositionOf(k);
    });
    LoadPosition(pos >= 0 ? pos : std::min(std::max<int64_t>(row, 0), FIndex->Count() - 1));
    Notify([](TZrDataLink& l) { l.DataSetReset(); });
}

// Calls nest: after two disables just the second enable takes effect, and one too many is ignored.
// The links heard nothing meanwhile, so they start afresh once the positions are up to date.
void TZrDataSet::EnableControls()
{
    if (FDisableCount == 0)
        return;
    if (--FDisableCount > 0)
        return;
    EnsureIndex();
    Notify([](TZrDataLink& l) { l.DataSetReset(); });
}

// The data set does not own its links, so a link has to be removed before it is destroyed. Adding
// one twice has no effect, which keeps it from being told twice.
void TZrDataSet::AddLink(TZrDataLink* link)
{
    if (std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end())
        FLinks.push_back(link);
}

void TZrDataSet::RemoveLink(TZrDataLink* link) { FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), link), FLinks.end()); }

void TZrDataSet::Notify(const std::function<void(TZrDataLink&)>& f)
{
    if (FDisableCount > 0)
        return;
    // The loop runs over a copy, because a link may add or remove links while it is being told,
    // which would upset a loop over FLinks itself.
    const std::vector<TZrDataLink*> links = FLinks;
    for (TZrDataLink* l : links)
        f(*l);
}

// Reads rows by position from 0 for display and leaves the current record alone. Fewer than asked
// for may come back near the end.
std::vector<TZrRecord> TZrDataSet::ReadRecords(int64_t row, int count)
{
    std::vector<TZrRecord> out;
    if (!Active())
        return out;
    EnsureIndex();
    std::vector<std::vector<QVariant>> rows;
    UnderRunBound([&] { rows = FIndex->ReadRows(row, count); });
    out.reserve(rows.size());
    // The rows are moved, not copied as in LoadPosition, since nobody needs their stored values
    // afterwards.
    for (auto& r : rows)
        out.push_back(RecordOfRow(std::move(r)));
    return out;
}

QVariantMap TZrDataSet::StoredParams() const
{
    QVariantMap out;
    // The colon is taken off the name, so ":from" and "from" in the parts mean the same parameter.
    for (const TZrParam& p : FParts.Params)
        out.insert(p.Name.startsWith(u':') ? p.Name.mid(1) : p.Name, TypedParamValue(p.DataType, p.Value));
    return out;
}

// Writing through a reference goes this way and raises for a missing data set or field. Value and
// DisplayText ask Index instead and give a null or an empty text.
int TZrFieldRef::CheckedIndex() const
{
    if (!FDataSet)
        throw EZrDataSetError(QStringLiteral("Field '") + FFieldName + QStringLiteral("' has no data set"));
    return FDataSet->FieldByName(FFieldName);
}

QVariant TZrFieldRef::Value() const
{
    const int i = Index();
    return i < 0 ? QVariant() : FDataSet->Value(i);
}

void TZrFieldRef::SetValue(const QVariant& value) const
{
    const int i = CheckedIndex();
    FDataSet->SetValue(i, value);
}

QString TZrFieldRef::DisplayText() const
{
    const int i = Index();
    return i < 0 || !FDataSet->Active() ? QString() : FDataSet->DisplayText(i);
}

void TZrFieldRef::SetText(const QString& text) const
{
    const int i = CheckedIndex();
    FDataSet->SetText(i, text);
}
