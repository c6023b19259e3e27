#pragma once
#include "Utils_DateTime.h"
#include "VolgaCursor.h"
#include <QDateTime>
#include <QFlags>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TVolgaDataset;
class TVolgaTable;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter };

// Field types of the data-set protocol (what a form declares).
enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftDate, ftTime,
    ftDateTime, ftAutoInc, ftLargeint, ftBlob, ftMemo, ftFmtMemo, ftGraphic
};
TVolgaFieldType VolgaTypeOf(TFieldType type, int size);
TFieldType FieldTypeOf(TVolgaFieldType type);

enum class TVolgaSortOption { vsoCaseInsensitive = 1, vsoDescendSort = 2, vsoInsertInOrder = 4 };
Q_DECLARE_FLAGS(TVolgaSortOptions, TVolgaSortOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TVolgaSortOptions)

enum TVolgaLoadMode { lmClear, lmFile, lmClone, lmStream };

// What changed, for bound views.
enum TDataEvent { deLayoutChange, deDataSetChange, deRecordChange, deFieldChange, deScroll, deDestroying };

using TBookmark = const TVolgaRecord*;

// One declared field of a table.
struct TFieldDef {
    QString Name;
    TFieldType DataType = ftString;
    int Size = 0;
};

// The field object of the data-set protocol: reads and writes the data
// set's active record.
class TZrField {
public:
    TZrField(TVolgaDataset* dataSet, int fieldNo) : FDataSet(dataSet), FFieldNo(fieldNo) {}
    QString FieldName;
    QString DisplayLabel;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool ReadOnly = false;
    QString DefaultExpression;
    int Alignment = 0;  // 0 left, 1 right, 2 centre
    QString DisplayFormat;
    QString Origin;

    int FieldNo() const { return FFieldNo; }  // index in the store layout
    TVolgaDataset* DataSet() const { return FDataSet; }
    bool IsBlob() const { return DataType == ftBlob || DataType == ftMemo || DataType == ftFmtMemo || DataType == ftGraphic; }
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
    void Open();
    void Close();
    bool Active() const { return FState != dsInactive; }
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
    virtual void SetOriginToFields();
    virtual void OpenCursor() = 0;   // creates or borrows FCursor by the load mode
    virtual void SaveTable() = 0;    // writes pending changes to the table's file
    virtual void CloseCursor() = 0;  // releases FCursor
    // Fills the sort list from the store: live records in store order
    // (deleted ones too with ShowDeleted), those OnFilterRecord keeps when
    // Filtered. Ordering by IndexFieldNames belongs to an override.
    virtual void BuildSortList();
    // A posted new record at the end of the sort list; an override may move it into order.
    virtual void PlaceNewRecord() {}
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

    std::shared_ptr<TVolgaCursor> FCursor;
    std::vector<PVolgaRecord> FSortList;
    std::vector<std::unique_ptr<TZrField>> FFields;
    std::vector<TVolgaDataset*> FClones;
    TVolgaDataset* FCloneSource = nullptr;
    TDataSetState FState = dsInactive;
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
    // Where the table's file is; the database seam resolves bare names.
    virtual QString TablePath() const { return FTableName; }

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
