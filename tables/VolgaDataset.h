#pragma once
#include "Utils/core/Utils_DateTime.h"
#include "VolgaCursor.h"
#include <QDateTime>
#include <QFlags>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace Volga {

class TVolgaDataset;
class TVolgaTable;
class TVolgaDatabase;
struct TVolgaFilterCond;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter };

// Field types of the data-set protocol (what a form declares).
enum class TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftDate, ftTime,
    ftDateTime, ftAutoInc, ftLargeint, ftBlob, ftMemo, ftFmtMemo, ftGraphic
};
TVolgaFieldType VolgaTypeOf(TFieldType type, int size);
TFieldType FieldTypeOf(TVolgaFieldType type);

enum class TVolgaSortOption { vsoCaseInsensitive = 1, vsoDescendSort = 2, vsoInsertInOrder = 4 };
Q_DECLARE_FLAGS(TVolgaSortOptions, TVolgaSortOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TVolgaSortOptions)

enum TVolgaLoadMode { lmClear, lmFile, lmClone, lmStream };

enum class TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum class TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

// The key buffers of an open data set.
enum TKeyIndex { kiIndex, kiRangeStart, kiRangeEnd, kiSearch };

class TZrField;
// A record image holding key values, with the key's fields.
struct TKeyBuffer {
    TVolgaRecBuf Data;
    TKeyIndex Kind = kiIndex;
    std::vector<const TVolgaField*> KeyFI;  // store fields of the key
    std::vector<TZrField*> Fields;          // field objects of the key
    bool Exclusive = false;                 // range ends only
    int FieldCount = 0;                     // leading key fields that take part
    QString Names;                          // the field list it was prepared for
    bool Ready = false;
};

enum TVolgaBatchMode { vbmAppend, vbmAppendUpdate, vbmCopy, vbmCopyDef };
enum TVolgaGroupKind { vgkSum, vgkAvg, vgkCount, vgkMin, vgkMax };

// What changed, for bound views.
enum TDataEvent { deLayoutChange, deDataSetChange, deRecordChange, deFieldChange, deScroll, deDestroying };

using TBookmark = const TVolgaRecord*;

// One declared field of a table.
struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftString;
    int Size = 0;
};

// The field object of the data-set protocol: reads and writes the data
// set's active record.
class TZrField {
public:
    TZrField(TVolgaDataset* dataSet, int fieldNo) : FDataSet(dataSet), FFieldNo(fieldNo) {}
    QString FieldName;
    QString DisplayLabel;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;
    bool ReadOnly = false;
    QString DefaultExpression;
    int Alignment = 0;  // 0 left, 1 right, 2 centre
    QString DisplayFormat;
    QString Origin;

    int FieldNo() const { return FFieldNo; }  // index in the store layout
    TVolgaDataset* DataSet() const { return FDataSet; }
    bool IsBlob() const
    {
        return DataType == TFieldType::ftBlob || DataType == TFieldType::ftMemo || DataType == TFieldType::ftFmtMemo ||
               DataType == TFieldType::ftGraphic;
    }
    bool IsNull() const;
    QVariant Value() const;
    void SetValue(const QVariant& value);
    QString AsString() const;
    void SetAsString(const QString& value);
    int32_t AsInteger() const { return int32_t(AsLargeInt()); }
    void SetAsInteger(int32_t value) { SetValue(QVariant(value)); }
    int64_t AsLargeInt() const;
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(QVariant(value)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(QVariant(value)); }
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& value);
    void Clear();
    QVariant ValueIn(const TVolgaRecBuf* buf) const;  // the value in a given record image

private:
    TVolgaDataset* FDataSet;
    int FFieldNo;
};

// The in-memory data set over a record store.
class TVolgaDataset {
public:
    TVolgaDataset();
    virtual ~TVolgaDataset();
    TVolgaDataset(const TVolgaDataset&) = delete;
    TVolgaDataset& operator=(const TVolgaDataset&) = delete;

    QString Name;  // component name, for messages

    // Open and close.
    // Shows a warning box itself when a partial load kept only part of the file.
    void Open();
    void Close();
    bool Active() const { return FState != TDataSetState::dsInactive; }
    void SetActive(bool value) { value ? Open() : Close(); }
    TDataSetState State() const { return FState; }
    virtual void Refresh();

    // Navigation over the sort list.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const { return FSortList.empty(); }
    int RecordCount() const { return int(FSortList.size()); }
    int RecNo() const;             // 1-based; 0 without a current record
    void SetRecNo(int value);      // <= 0 first, beyond the count last
    TBookmark GetBookmark() const;
    void GotoBookmark(TBookmark bookmark);
    bool BookmarkValid(TBookmark bookmark) const;
    static int CompareBookmarks(TBookmark a, TBookmark b);

    // Editing.
    void Append();
    void Insert() { Append(); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();  // posts a pending edit or insert
    bool CanModify() const { return !ReadOnly && !RecReadOnly; }

    // Fields.
    int FieldCount() const { return int(FFields.size()); }
    TZrField* Fields(int index) const { return FFields[size_t(index)].get(); }
    TZrField* FindField(const QString& name) const;
    TZrField* FieldByName(const QString& name) const;  // throws for a missing field
    QVariant GetFieldValue(const QString& fieldName) const { return FieldByName(fieldName)->Value(); }
    void SetFieldValue(const QString& fieldName, const QVariant& value) { FieldByName(fieldName)->SetValue(value); }
    void SetListOfFields(const QString& keyFields, const QVariantList& keyValues);
    bool ExistField(const QString& fieldName) const { return FindField(fieldName) != nullptr; }

    // Engine operations.
    void EmptyTable();
    void SaveToFile(const QString& fileName);
    int64_t SaveToStream(QIODevice& stream);
    void GotoCurrent(TVolgaDataset& ds);
    void CopyRecord();
    bool CheckDuplicate(const QString& fieldName);
    virtual void ApplyUpdates();
    virtual void CommitUpdates();
    virtual void CancelUpdates();
    void RevertRecord();
    TVolgaUpdStatus UpdateStatus() const;
    double GetSum(const QString& fieldName) const;
    QString GetTabValues(const QString& keyFields) const;
    QString GetListRecValues(const QString& fieldName, const QString& delimiter) const;
    bool IsChanged(const QString& fieldName) const;
    bool IsPasswordProtected() const { return FCursor && FCursor->WasProtected; }
    QString GetDescription(const QString& fieldName) const { return FieldInfoText(fieldName, &TVolgaField::Description); }
    void SetDescription(const QString& fieldName, const QString& descr) { SetFieldInfoText(fieldName, &TVolgaField::Description, descr); }
    QString GetDefaultValue(const QString& fieldName) const { return FieldInfoText(fieldName, &TVolgaField::DefValue); }
    void SetDefaultValue(const QString& fieldName, const QString& value) { SetFieldInfoText(fieldName, &TVolgaField::DefValue, value); }
    TZrField* GetIndexField(int index) const;
    int IndexFieldCount() const;
    int RangeFieldCount() const;
    void* RecordData() const;
    void SetRecordData(void* data);
    // Rebuilds the sort list; ToFirst goes to the first record, else the current one stays.
    void SortRecords(bool toFirst);

    // Order, filter and range settings; on an open data set each re-sorts.
    void SetIndexFieldNames(const QString& names);
    void SetSortOptions(TVolgaSortOptions options);
    void SetRangeFieldNames(const QString& names);
    void SetShowDeleted(bool value);
    void SetFiltered(bool value);
    QString Filter() const { return FFilterText; }
    // Parses the filter text (field comparisons joined by AND). A text that
    // does not parse raises its error and leaves no filter in force.
    void SetFilter(const QString& text);
    void SetFilterOptions(TFilterOptions options);
    TFilterOptions FilterOptions() const { return FFilterOptions; }

    // Searches. KeyFields are ";"-separated; a found record becomes current,
    // a failed search leaves the position.
    bool Find(const QString& keyFields, const QVariantList& keyValues, bool fromFirstRec);
    // The values as one text, each followed or separated by TAB.
    bool FindTab(const QString& keyFields, const QString& keyValues, bool fromFirstRec);
    bool FindKey(const QVariantList& keyValues);
    void FindNearest(const QVariantList& keyValues);
    bool Locate(const QString& keyFields, const QVariantList& keyValues, TLocateOptions options = {});
    bool Locate(const QString& keyFields, const QVariant& keyValue, TLocateOptions options = {})
    {
        return Locate(keyFields, QVariantList{keyValue}, options);
    }
    // The result fields' values of the record found (one value, or a list
    // for several fields); null when none. The position stays.
    QVariant Lookup(const QString& keyFields, const QVariantList& keyValues, const QString& resultFields);
    // Every key field's text contains its value (starts with it when
    // atStartPos), without regard to case; values separated by TAB.
    bool Like(const QString& keyFields, const QString& keyValues, bool atStartPos, bool fromFirstRec);
    // The filter text and OnFilterRecord applied in a direction while not Filtered.
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool FindRecord(bool restart, bool goForward);

    // Key state on the index key.
    void SetKey();
    void EditKey();
    bool GotoKey();
    void GotoNearest();
    bool KeyExclusive() const;
    void SetKeyExclusive(bool value);
    int KeyFieldCount() const;
    void SetKeyFieldCount(int value);
    // Record range on RangeFieldNames.
    void SetRange(const QVariantList& startValues, const QVariantList& endValues);
    void SetRange(const QString& startTabValues, const QString& endTabValues);
    void SetRangeStart();
    void SetRangeEnd();
    void EditRangeStart();
    void EditRangeEnd();
    void ApplyRange();
    void CancelRange();

    // Master and detail: the detail keeps a range on RangeFieldNames equal
    // to the master's MasterFields. A null master ends the link.
    TVolgaDataset* MasterSource() const { return FMasterSource; }
    void SetMasterSource(TVolgaDataset* master);
    QString MasterFields() const { return FMasterFields; }
    void SetMasterFields(const QString& names);

    // The database of the data set's tables (a common folder, the list of updated data sets).
    TVolgaDatabase* Database() const { return FDatabase; }
    virtual void SetDatabase(TVolgaDatabase* database);

    // Writers: delimited text of the fields that are not blob-like, an XML
    // recordset, a dBASE III file, an Office Open XML workbook.
    void ExportToTxt(const QString& fileName, QChar delimiter);
    void ExportToXML(const QString& fileName, const QString& encoding = QStringLiteral("windows-1252"));
    void ExportToDBF(const QString& fileName, bool toOEM = true);
    void ExportToExcel(const QString& fileName);

    bool NeedToSave() const { return FNeedToSave > 0; }
    int NeedToSaveCount() const { return FNeedToSave; }
    int64_t LoadTime() const { return FLoadTime; }
    int64_t LoadSize() const { return FLoadSize; }
    int CloneCount() const { return int(FClones.size()); }
    int64_t StreamSize() const { return FCursor ? FCursor->StreamSize() : 0; }
    static QString Version() { return QStringLiteral("VolgaDB Engine v5.10"); }
    bool IsSorted() const { return FIsSorted; }
    bool IsRanged() const { return FIsRanged; }
    TVolgaCursor* Cursor() const { return FCursor.get(); }

    // For bound views: the records of the sort list and their values.
    PVolgaRecord SortListRecord(int index) const { return FSortList[size_t(index)]; }
    int CurrentIndex() const { return FPos; }
    QVariant ValueOf(const TVolgaRecord* rec, const TZrField& field) const;
    QString TextOf(const TVolgaRecord* rec, const TZrField& field) const;
    // Observers see every change; the key identifies them for removal.
    void AddObserver(const void* key, std::function<void(TDataEvent)> handler);
    void RemoveObserver(const void* key);
    void DisableControls() { ++FDisableCount; }
    void EnableControls();

    QString IndexFieldNames;
    QString RangeFieldNames;
    QString UniqueFieldNames;
    TVolgaSortOptions SortOptions;
    TVolgaSaveOptions SaveOptions;
    bool ReadOnly = false;
    bool RecReadOnly = false;
    bool ShowDeleted = false;
    bool PartialOpen = false;
    bool Filtered = false;
    QString Origin;
    QString Notes;

    std::function<void(TVolgaDataset&)> OnNeedToSaveChange;
    std::function<void(TVolgaDataset&, int percent)> OnCallback;
    std::function<bool(TVolgaDataset&, const TVolgaRecord&)> OnFindRecord;
    std::function<void(TVolgaDataset&, void* recordData)> OnDestroyRecordData;
    std::function<bool(TVolgaDataset&, const TVolgaRecord&)> OnFilterRecord;
    std::function<void(TVolgaDataset&)> OnNewRecord, BeforePost, AfterPost, AfterOpen, BeforeClose, AfterScroll;

protected:
    friend class TZrField;
    friend class TVolgaTable;
    friend class TVolgaDatabase;
    virtual void SetOriginToFields();
    virtual void OpenCursor() = 0;   // creates or borrows FCursor by the load mode
    virtual void SaveTable() = 0;    // writes pending changes to the table's file
    virtual void CloseCursor() = 0;  // releases FCursor
    // Fills the sort list from the store: live records in store order
    // (deleted ones too with ShowDeleted), within the range, passing the
    // filter, then ordered by IndexFieldNames.
    virtual void BuildSortList();
    // Moves a posted new record from the end of the sort list into key
    // order with vsoInsertInOrder.
    virtual void PlaceNewRecord();
    QString FieldInfoText(const QString& fieldName, QString TVolgaField::*member) const;
    void SetFieldInfoText(const QString& fieldName, QString TVolgaField::*member, const QString& value);
    void IncNeedToSave();
    void DecNeedToSave();
    void ResetNeedToSave();
    void Notify(TDataEvent event);
    void CheckOpen() const;
    void Reopen();
    bool LocateTexts(const std::vector<const TVolgaField*>& keys, const QStringList& texts);
    const TVolgaRecBuf* ActiveBuf() const;
    PVolgaRecord CurrentRecord() const;
    void ApplyDefaults(TVolgaRecBuf& buf);
    void WriteField(const TZrField& field, const std::function<void(const TVolgaField&, TVolgaRecBuf&)>& write);
    // Stores a value of any kind into a field of a record image (strings through the text rule).
    static void StoreVariant(const TVolgaCursor& c, const TVolgaField& f, TVolgaRecBuf& buf, const QVariant& value);
    // Sorting, searching and filtering.
    void PrepareKey(TKeyBuffer& key, TKeyIndex kind, const QString& fieldNames);
    void PrepareKeys();
    void FillKey(TKeyBuffer& key, const QVariantList& values);
    void FillKeyTab(TKeyBuffer& key, const QString& tabValues);
    int SearchPos(const TKeyBuffer& key, int startPos) const;
    bool SearchKey(const TKeyBuffer& key, int startPos);
    int LocatePos(const QString& keyFields, const QVariantList& keyValues, TLocateOptions options);
    bool IsLeadingIndex(const TKeyBuffer& key) const;
    bool RecordInRange(const TVolgaRecord& rec) const;
    void CompileFilter();
    bool PassesFilter(const TVolgaRecord& rec) const;
    int CompareKeyed(const TKeyBuffer& key, int fieldCount, const TVolgaRecBuf& a, const TVolgaRecBuf& b, bool ignoreCase) const;
    void EnterKeyState(TKeyIndex kind, bool clear);
    void LeaveKeyState();
    void GoTo(int pos);
    void ResortIfOpen();
    bool MasterLinked() const;
    QVariantList MasterValues() const;
    void MasterChanged();
    void TakeMasterRange();
    void TakeMasterValues(TVolgaRecBuf& buf);

    std::shared_ptr<TVolgaCursor> FCursor;
    std::vector<PVolgaRecord> FSortList;
    std::vector<std::unique_ptr<TZrField>> FFields;
    std::vector<TVolgaDataset*> FClones;
    TVolgaDataset* FCloneSource = nullptr;
    TDataSetState FState = TDataSetState::dsInactive;
    int FPos = -1;
    bool FBof = true, FEof = true;
    TVolgaRecBuf FEditBuf;
    PVolgaRecord FEditRec = nullptr;
    bool FEditMadeUndo = false;
    int FNeedToSave = 0;
    int64_t FLoadTime = 0, FLoadSize = 0;
    bool FIsSorted = false, FIsRanged = false;
    int FDisableCount = 0;
    std::vector<std::pair<const void*, std::function<void(TDataEvent)>>> FObservers;
    TKeyBuffer FKeys[4];
    TKeyBuffer* FActiveKey = nullptr;  // in the key state
    QString FFilterText;
    std::vector<std::unique_ptr<TVolgaFilterCond>> FFilterConds;
    TFilterOptions FFilterOptions;
    TVolgaDataset* FMasterSource = nullptr;
    QString FMasterFields;
    TVolgaDatabase* FDatabase = nullptr;
};

// A table: empty from declared fields, or read from a table file or stream,
// or sharing another table's store.
class TVolgaTable : public TVolgaDataset {
public:
    TVolgaTable() = default;
    ~TVolgaTable() override;

    QString TableName() const { return FTableName; }
    void SetTableName(const QString& name);
    TVolgaLoadMode LoadMode() const { return FLoadMode; }
    void SetLoadMode(TVolgaLoadMode mode);
    TVolgaTable* CloneDS() const { return FCloneDS; }
    void SetCloneDS(TVolgaTable* source);
    bool StoreDefs() const { return FLoadMode == lmClear; }
    QString Password() const;
    void SetPassword(const QString& password);
    QString TableNotes() const;
    void SetTableNotes(const QString& notes);

    void LoadFromFile(const QString& fileName);
    void LoadFromStream(QIODevice& stream);
    void LoadFromCursor(TVolgaTable& cloneDB);
    void SetLastAutoInc(int32_t newValue);
    // Where the table's file is: TableName itself when it has a folder part
    // or the table has no database, else in the database's folder.
    virtual QString TablePath() const;
    void SetDatabase(TVolgaDatabase* database) override;

    // Bulk operations; the table must be closed for the first three and GroupBy.
    void CreateTable();
    void DeleteTable();
    void RenameTable(const QString& newTableName);
    // Copies records of source; returns the number appended or updated.
    int BatchMove(TVolgaDataset* source, TVolgaBatchMode mode);
    // One row per group of equal groupFlds values of source; true when it ran.
    bool GroupBy(TVolgaDataset* source, const QString& groupFlds, const QString& sumFlds, TVolgaGroupKind kind);
    // Appends, or updates by UniqueFieldNames, records from delimited text.
    void ImportFromTxt(const QString& fileName, QChar delimiter);

    std::vector<TFieldDef> FieldDefs;
    bool CheckKeyViolation = false;

protected:
    void OpenCursor() override;
    void SaveTable() override;
    void CloseCursor() override;

private:
    void TakeFieldDefsFromStore();  // the definitions follow a loaded layout

    QString FTableName;
    TVolgaLoadMode FLoadMode = lmClear;
    TVolgaTable* FCloneDS = nullptr;
    QIODevice* FStream = nullptr;
    QString FPassword;
};

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// An in-memory stream over one blob-like field of the active record; a
// modified stream writes its bytes back when it is destroyed.
class TVolgaBlobStream {
public:
    TVolgaBlobStream(TZrField* field, TBlobStreamMode mode);
    ~TVolgaBlobStream();
    int64_t Read(char* data, int64_t count);
    int64_t Write(const char* data, int64_t count);
    void Truncate();
    int64_t Seek(int64_t position);
    int64_t Position() const { return FPos; }
    int64_t Size() const { return FData.size(); }
    const QByteArray& Data() const { return FData; }

private:
    TZrField* FField;
    TVolgaDataset* FDataSet;
    int FFieldNo;
    bool FModified = false;
    QByteArray FData;
    int64_t FPos = 0;
};

// Unique 8-character code of the "UNICOD" default (base 62).
QString VolgaUniqueCode(const QDateTime& now);

}  // namespace Volga
