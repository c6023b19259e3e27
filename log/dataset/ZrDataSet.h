#pragma once
#include "Utils/core/ZrException.h"
#include "Utils/db/SqlFilterGuard.h"
#include "Utils/db/Utils_Access.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TLogIndexBuilder;
struct TLogIndexImage;
class TLogPositionIndex;
class TSqliteStatement;
class TSqliteStatementCache;

// The log data set: one ordered, filtered view of a table on a
// TZrConnection, with a current record, the states and events of a
// data-aware data set, and positions kept by a shared position index
// (LogPositionIndex.h), so that record numbers, Locate and the grid agree
// on a log of any size without reading it whole.
//
// Events run in the order of the platform's data sets:
//   Open:   AfterOpen, AfterScroll
//   move:   BeforeScroll, AfterScroll (AfterScroll only when it moved)
//   Insert: BeforeScroll, OnNewRecord, AfterScroll
//   Post:   BeforePost, AfterPost
//   Cancel of an insert: BeforeScroll, AfterScroll
//   Delete: BeforeDelete, BeforeScroll, AfterDelete, AfterScroll
// A move, Insert or Delete while a record is edited posts it first (or
// cancels it when nothing was changed). A handler may throw to stop the
// operation: from BeforePost the record stays in its state, unsaved.
//
// Values of the current record are typed by the column: text QString,
// integer int, yes/no bool, float double, date a TDateTime day number
// (whole days: a time part is dropped when it is written), time and
// date-time a TDateTime double, blob fields QByteArray (never text), null an
// invalid QVariant.
//
// Post is one statement, INSERT or UPDATE, committed when it returns unless
// the caller holds a transaction on the connection (bulk work: the data set
// posts inside it). A text longer than its column's size is cut to that
// size (CutToFieldSize) as the record is written, as every import cuts it:
// no writer loses a QSO to a long comment. A failed post writes nothing,
// raises EZrDataSetError and leaves the record in its state.

enum class TDataSetState { dsInactive = 0, dsBrowse = 1, dsEdit = 2, dsInsert = 3 };

// A text cut to `size` UTF-16 units without splitting a surrogate pair;
// size 0 or less: uncut. The one cut of every writer of a log table.
QString CutToFieldSize(const QString& text, int size);

class EZrDataSetError : public EZrException {
public:
    using EZrException::EZrException;
};

// A run of the operator's condition (TZrDataSetParts::RunBound) stopped at
// its bound or by Break.
class EZrDataSetRunStopped : public EZrDataSetError {
public:
    using EZrDataSetError::EZrDataSetError;
};

// One sort key: a bare column of the select text.
struct TZrOrderKey {
    QString FieldName;
    bool Ascending = true;
};

// A parameter of the WHERE part, bound by name with its type: date values
// become whole day numbers, yes/no values -1/0, and so on.
struct TZrParam {
    QString Name;  // without ":"
    TFieldType DataType = TFieldType::ftUnknown;
    QVariant Value;
};

// A term of a WHERE part that keeps the last row (the highest key field) of
// each group of rows with the same values of `Fields` among the rows of
// `Table` that meet `Where` (empty: every row), as the term `Sql` says it:
// "KeyField IN (SELECT MAX(KeyField) FROM <Table> [WHERE <Where>] GROUP BY
// <Fields>)". Its parameters are among the parts' own.
struct TZrLastOfGroups {
    QString Sql;
    QString Table;
    QString Where;
    QStringList Fields;
    bool Empty() const { return Sql.isEmpty(); }
};

// What the data set is opened on. KeyField, the table's unique key, is added
// as the last sort key when the keys do not name it.
struct TZrDataSetParts {
    QString SelectText;  // "SELECT <fields> FROM <table>" (Jet SQL), nothing after the table
    QString Where;       // a condition without the word WHERE, ":Name" parameters; may be empty
    std::vector<TZrParam> Params;
    std::vector<TZrOrderKey> OrderKeys;
    QString KeyField = QStringLiteral("KeyField");
    QStringList BlobFields;  // fields that hold bytes whatever their declared type (Address, Photo)
    // The group term of Where, when it has one: a view that keeps its keys
    // works the groups out in one pass over their rows, where SQLite would
    // sort them; every other reader of Where runs its SQL.
    TZrLastOfGroups LastOfGroups;
    // Set when Where holds the operator's own SQL: every run of it is under
    // this bound. The kept keys are read on a connection of their own to
    // the file, with Break (which may let the program's events run, and
    // nothing may run on a connection from within its statement); a run
    // on the data set's connection (a view not kept inside a transaction,
    // a post's row) has the time and value bounds alone. A stopped run
    // fails Open with EZrDataSetRunStopped; a refresh of an open view keeps
    // the keys it had (RunFailure says why). Unset: no bound.
    std::optional<TSqlRunBound> RunBound;
};

// A parameter's value as the layer stores it for its type.
QVariant TypedParamValue(TFieldType dataType, const QVariant& value);
// The table of "SELECT <fields> FROM <table>" (without brackets); throws
// EZrDataSetError for any other text.
QString TableOfSelect(const QString& select);

enum class TZrFieldKind { fkData, fkCalculated };

struct TZrDataSetField {
    QString FieldName;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;  // characters of a text column, else 0
    TZrFieldKind Kind = TZrFieldKind::fkData;
    bool Blob = false;
};

// One row: a value per field of the data set, in field order.
struct TZrRecord {
    std::vector<QVariant> Values;
    const QVariant& operator[](int field) const { return Values.at(size_t(field)); }
    QVariant& operator[](int field) { return Values.at(size_t(field)); }
};

// What a data-aware control learns of the data set (the windowed model).
// Positions are 0-based rows of the view.
class TZrDataLink {
public:
    virtual ~TZrDataLink() = default;
    virtual void DataSetReset() = 0;  // opened, closed, refreshed, controls enabled again
    virtual void RowInserted(int64_t row) = 0;
    virtual void RowRemoved(int64_t row) = 0;
    virtual void RowChanged(int64_t row) = 0;
    virtual void CurrentChanged(int64_t row) = 0;  // -1: none
};

class TZrDataSet {
public:
    using TDataSetEvent = std::function<void(TZrDataSet& dataSet)>;
    using TFieldEvent = std::function<void(TZrDataSet& dataSet, int field)>;
    using TGetTextEvent = std::function<QString(const TZrDataSet& dataSet, const TZrRecord& row, int field)>;
    using TCalcEvent = std::function<void(const TZrDataSet& dataSet, TZrRecord& row)>;
    using TSetTextEvent = std::function<void(TZrDataSet& dataSet, int field, const QString& text)>;

    explicit TZrDataSet(TZrConnection& connection);
    ~TZrDataSet();
    TZrDataSet(const TZrDataSet&) = delete;
    TZrDataSet& operator=(const TZrDataSet&) = delete;

    TZrConnection& Connection() const { return FConnection; }

    // Calculated fields are declared before Open; OnCalcFields fills them for
    // the current record and for every row a control shows.
    void AddCalculatedField(const QString& fieldName, TFieldType dataType = TFieldType::ftWideString, int size = 0);
    // Forgets the calculated fields, every field's handlers and
    // OnCalcFields, so the fields can be made anew; the data set is closed.
    void ClearFields();

    void Open(const TZrDataSetParts& parts);
    // Finalises the data set's statements: close the data set before its
    // connection. A pending edit is dropped.
    void Close();
    bool Active() const { return FState != TDataSetState::dsInactive; }
    TDataSetState State() const { return FState; }
    const TZrDataSetParts& Parts() const { return FParts; }
    const QString& TableName() const { return FTable; }
    // Builds the position index again (rows changed behind the data set) and
    // goes back to the current record by its key, or to the same position.
    void Refresh();

    // Fields
    int FieldCount() const { return int(FFields.size()); }
    const TZrDataSetField& Field(int field) const { return FFields.at(size_t(field)); }
    int FieldIndex(const QString& fieldName) const;  // -1 when none
    int FieldByName(const QString& fieldName) const;  // throws when none
    TFieldType FieldType(const QString& fieldName) const;  // ftUnknown when none
    QVariant Value(int field) const;
    QVariant Value(const QString& fieldName) const { return Value(FieldByName(fieldName)); }
    void SetValue(int field, const QVariant& value);  // in edit or insert; OnChange follows
    void SetValue(const QString& fieldName, const QVariant& value) { SetValue(FieldByName(fieldName), value); }
    bool IsNull(const QString& fieldName) const { return Value(fieldName).isNull(); }
    QString DisplayText(int field) const { return DisplayText(FCurrent, field); }
    QString DisplayText(const TZrRecord& row, int field) const;
    // The text without the field's display handler.
    QString DefaultDisplayText(const TZrRecord& row, int field) const;
    // Text entry (a grid cell): the field's text handler, else the text is
    // the value.
    void SetText(int field, const QString& text);
    bool Modified() const { return FModified; }
    const TZrRecord& CurrentRecord() const { return FCurrent; }
    // The record as it stood when Edit or Insert began (kept until the next one).
    const TZrRecord& OldRecord() const { return FOld; }

    // Records
    void Insert();  // a new record; where it lands follows from its keys
    void Append() { Insert(); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // Navigation and positions (RecNo is 1-based; 0 when the view is empty,
    // -1 for a posted record that falls outside the view's WHERE)
    void First();
    void Last();
    void Next();
    void Prior();
    int64_t MoveBy(int64_t distance);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    int64_t RecNo() const;
    void SetRecNo(int64_t recNo);
    int64_t RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }

    // Locate and bookmarks by the key field. A failed Locate keeps the
    // current record (BeforeScroll has run, AfterScroll does not).
    bool Locate(const QVariant& keyValue);
    QVariant GetBookmark() const { return Active() && FRecNo != 0 ? FCurrent[FKeyFieldIndex] : QVariant(); }
    bool GotoBookmark(const QVariant& bookmark) { return Locate(bookmark); }
    bool BookmarkValid(const QVariant& bookmark);
    // The first record at or after the current one (fromCurrent) or from the
    // top that meets `condition` (Jet SQL with its own ":Name" parameters).
    bool Find(const QString& condition, const std::vector<TZrParam>& params, bool fromCurrent);
    // Record number of the row with this key; 0 when it is not in the view.
    int64_t RecNoOfKey(const QVariant& keyValue);

    // Controls: while disabled no link hears of changes, and posts skip the
    // position work (a bulk append); enabling the last time rebuilds what is
    // needed and resets the links.
    void DisableControls() { ++FDisableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }
    void AddLink(TZrDataLink* link);
    void RemoveLink(TZrDataLink* link);

    // Background positions: Open, Refresh and a change of order or rows
    // start with provisional positions (a COUNT and indexed LIMIT queries,
    // exact but dearer with distance) and build the position index on a
    // worker with its own connection to the file, taken over from the event
    // loop (OnIndexReady follows). A later open or change drops a build still
    // running. Off: the index is built at once on this thread. Inside a
    // transaction of the connection the build is always at once (a worker
    // would not see the uncommitted rows).
    void SetBackgroundIndex(bool on) { FBackgroundIndex = on; }
    bool IndexReady() const;
    bool IndexBuilding() const { return FBuilder != nullptr; }
    TDataSetEvent OnIndexReady;

    // Rows of the view for a control, calculated fields filled.
    std::vector<TZrRecord> ReadRecords(int64_t row, int count);

    // Why the last refresh of the kept keys stopped at the parts' RunBound
    // (the view kept the keys it had), or a post's row could not be
    // placed; empty when none. Open and Refresh clear it.
    const QString& RunFailure() const { return FRunFailure; }
    // Why the last post's row is left out of the view: the condition could
    // not tell within its bound whether the view shows it (the row is
    // stored). Empty when it was placed; each post sets it, Open clears it.
    const QString& PostRunFailure() const { return FPostRunFailure; }

    // Events
    TDataSetEvent OnNewRecord, BeforePost, AfterPost, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll, AfterOpen;
    TCalcEvent OnCalcFields;
    void SetFieldOnChange(const QString& fieldName, TFieldEvent handler);
    void SetFieldOnGetText(const QString& fieldName, TGetTextEvent handler);
    void SetFieldOnSetText(const QString& fieldName, TSetTextEvent handler);

private:
    void CheckActive() const;
    void CheckBrowseMode();
    void EnsureIndex() const;
    void StartIndex() const;
    void IndexBuilt(TLogIndexImage image);
    // A row of this data set joined (true) or left the view.
    void ViewChanged(bool joined, const std::vector<QVariant>& key);
    // A view with a WHERE part keeps the keys of its rows in a temporary
    // table of the connection, filled once an index build (the condition
    // runs once, not again for the count and every page); the index reads
    // its rows through it. False: the condition is used as it stands.
    bool MaterialiseView();
    void FillView() const;
    // The kept keys read on `reader`: this connection or one of its own.
    void FillViewFrom(TZrConnection& reader) const;
    // The keys of the group term of the parts, worked out in one pass in
    // memory on `reader` (this connection or one of its own to the file),
    // ascending; false when there is none or it cannot be (a collation
    // other than BINARY or NOCASE): the SQL form then runs.
    bool LastKeysOfGroups(TZrConnection& reader, std::vector<int64_t>& keys) const;
    // Runs `body` under the parts' RunBound on this connection (time and
    // value length, no Break), unless none is set or a run is already
    // bounded; a stop becomes EZrDataSetRunStopped.
    void UnderRunBound(const std::function<void()>& body) const;
    void DropView();
    // After a post: the row's key joins or leaves the kept keys as the
    // condition now finds it.
    void SyncViewRow(const QVariant& keyValue);
    QString ViewWhere() const;
    // An edit with controls disabled that can move its row or take it out
    // of the view: a sort key or a field of the WHERE part was assigned.
    bool EditMovesRow() const;
    TZrRecord RecordOfRow(const std::vector<QVariant>& row) const;
    TZrRecord RecordOfRow(std::vector<QVariant>&& row) const;
    QVariant FieldValueOfStored(int field, const QVariant& stored) const;
    QVariant StoredValueOfField(int field, const QVariant& value) const;
    void LoadPosition(int64_t pos);  // no events
    void MoveTo(int64_t pos);        // with events
    void SetCurrent(TZrRecord record, int64_t pos);
    void CalcFields(TZrRecord& row) const;
    void CutTextsToSizes();
    void WriteRecord();
    TSqliteStatement& WriteStatement(bool inserting);
    QVariantMap StoredParams() const;
    void Notify(const std::function<void(TZrDataLink&)>& f);

    TZrConnection& FConnection;
    std::unique_ptr<TSqliteStatementCache> FStatements;
    std::unique_ptr<TLogPositionIndex> FIndex;
    mutable std::unique_ptr<TLogIndexBuilder> FBuilder;
    // Rows this data set moved into (true) or out of the view since the
    // builder's snapshot, in order: laid over the built index when it comes.
    mutable std::vector<std::pair<bool, std::vector<QVariant>>> FBuildChanges;
    bool FBackgroundIndex = false;
    QHash<QByteArray, TSqliteStatement*> FWriteStatements;  // by kind and assigned fields; owned by FStatements
    TZrDataSetParts FParts;
    QString FTable;
    std::vector<TZrDataSetField> FFields;
    std::vector<TZrDataSetField> FCalcFields;  // declared before Open
    QHash<QString, int> FFieldByName;   // lower-case name
    std::vector<TFieldEvent> FOnChange;
    std::vector<TGetTextEvent> FOnGetText;
    std::vector<TSetTextEvent> FOnSetText;
    QHash<QString, TFieldEvent> FPendingOnChange;
    QHash<QString, TGetTextEvent> FPendingOnGetText;
    QHash<QString, TSetTextEvent> FPendingOnSetText;
    std::vector<TZrDataLink*> FLinks;
    int FKeyFieldIndex = -1;
    int FDataFieldCount = 0;

    TDataSetState FState = TDataSetState::dsInactive;
    TZrRecord FCurrent, FOld;
    mutable std::vector<QVariant> FCurrentKey;  // stored sort values of the current row
    std::vector<QVariant> FOldKey;
    std::vector<bool> FAssigned;
    bool FModified = false;
    mutable int64_t FRecNo = 0;  // 1-based; 0 none; -1 outside the view
    int64_t FSavedRecNo = 0;
    bool FEof = true, FBof = true;
    int FDisableCount = 0;
    mutable bool FPositionsStale = false;
    QString FViewTable;  // the temporary table of the kept keys; empty: none
    QString FViewName;   // that table's name, once made
    mutable bool FUnderRunBound = false;
    mutable QString FRunFailure;
    QString FPostRunFailure;
};

// A field of a data set by name, as a control or the log field table holds
// it (not owned): valid while the data set lives; its value is that of the
// data set's current record. Without a data set, or while the data set
// lacks the field (closed), the value is null and writing it throws.
class TZrFieldRef {
public:
    TZrFieldRef() = default;
    TZrFieldRef(TZrDataSet& dataSet, const QString& fieldName) : FDataSet(&dataSet), FFieldName(fieldName) {}
    bool Assigned() const { return FDataSet != nullptr; }
    TZrDataSet* DataSet() const { return FDataSet; }
    const QString& FieldName() const { return FFieldName; }
    int Index() const { return FDataSet ? FDataSet->FieldIndex(FFieldName) : -1; }
    QVariant Value() const;
    bool IsNull() const { return Value().isNull(); }
    void SetValue(const QVariant& value) const;
    QString DisplayText() const;
    void SetText(const QString& text) const;

private:
    int CheckedIndex() const;
    TZrDataSet* FDataSet = nullptr;
    QString FFieldName;
};
