#pragma once
#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

// A small table of typed records held in memory, with its own compact
// stream format (the contest score and multiplier tables, ".kvr" files).
// Independent of the table engine: records are fixed-layout byte buffers
// (little-endian values at their field offsets) with the long texts and
// blocks held beside them; every value passes through a text form when
// read or written through a field.
//
// The classes live in the namespace of their unit, ZrTbl, because the table
// engine has a field class of the same name; TZrTable itself is also
// visible without it.
namespace ZrTbl {

enum TZrFieldType : uint8_t {
    vftUnknown, vftSmallInt, vftInteger, vftLargeInt, vftBoolean, vftDouble, vftCurrency, vftDate, vftTime,
    vftDateTime, vftAutoInc, vftSmallStr, vftString, vftBlob, vftMemo, vftFmtMemo, vftGraphic
};

enum TZrState { vtsInsert, vtsEdit, vtsBrowise, vtsNone };

enum class TZrSortOption { vsoCaseInsensitive = 1, vsoDescendSort = 2, vsoInsertInOrder = 4 };
Q_DECLARE_FLAGS(TZrSortOptions, TZrSortOption)

enum class TZrSaveOption { savSortOnIndex = 1 };
Q_DECLARE_FLAGS(TZrSaveOptions, TZrSaveOption)

// The longest block or text the table keeps (bytes).
constexpr int64_t ZrMaxBlockSize = 1073741824;
// The longest inline text; a longer declared text field is kept aside.
constexpr int ZrMaxSmallStrSize = 35;

class TZrTable;
class TZrFields;

// One record: the fixed part laid out by the field list and, per field,
// the text or block of the referenced types.
struct TZrRecord {
    QByteArray Data;
    std::vector<QByteArray> Refs;
};

class TZrField {
public:
    TZrField(TZrTable* table, TZrFields* fields, const QString& name, TZrFieldType type, int size);

    const QString& FieldName() const { return FFieldName; }
    int FieldNo() const { return FFieldNo; }
    TZrFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    int DataSize() const { return FDataSize; }
    int Offset() const { return FOffset; }
    bool Align() const { return FAlign; }
    bool IsText() const;   // vftSmallStr, vftString
    bool IsBlock() const;  // vftBlob, vftMemo, vftFmtMemo, vftGraphic
    bool IsReferenced() const;  // kept beside the record: vftString and the blocks

    // Reading: on an inactive table "ZrTable: Can not work with not Active
    // table" and an empty text. Numbers in the program's decimal form,
    // Booleans "True"/"False", texts at most the field size, blocks as their
    // bytes (AsBytes for the exact bytes).
    QString AsString() const;
    QByteArray AsBytes() const;
    // Convert AsString back; an unreadable text raises EConvertError.
    int32_t AsInteger() const;
    uint32_t AsLongWord() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    double AsDateTime() const;
    int64_t AsCurrency() const;  // AsFloat * 10,000, rounded; EConvertError beyond 64 bits
    bool AsBoolean() const;      // text beginning with T, t, Y or y
    QVariant AsVariant() const { return AsString(); }

    // Writing, only in insert or edit state: the text is converted by the
    // field type (integers and Booleans parsed, doubles in the program's
    // decimal form, texts cut to the size). An empty text stores zero for
    // numbers. A text that is not a value of the type raises EConvertError.
    void SetAsString(const QString& value);
    void SetAsBytes(const QByteArray& value);
    void SetAsInteger(int32_t value);
    void SetAsLongWord(uint32_t value);
    void SetAsLargeInt(int64_t value);
    void SetAsFloat(double value);
    void SetAsDateTime(double value);
    void SetAsCurrency(int64_t value);  // value / 10,000
    void SetAsBoolean(bool value);      // "-1" or "0"
    void SetAsVariant(const QVariant&) {}  // writes nothing

private:
    friend class TZrFields;
    friend class TZrTable;
    QString ValueText(const TZrRecord& rec) const;
    QByteArray TextBytes(const TZrRecord& rec) const;  // text or block bytes of a record
    bool IsEmptyIn(const TZrRecord& rec) const;
    void StoreText(TZrRecord& rec, const QString& value) const;  // throws EConvertError
    void StoreBytes(TZrRecord& rec, const QByteArray& value) const;
    TZrRecord* WritableRecord() const;  // reports and gives null when writing is not allowed

    TZrTable* FZrTable;
    TZrFields* FZrFields;
    QString FFieldName;
    TZrFieldType FDataType;
    int FSize;
    int FDataSize;
    int FOffset = 0;
    int FFieldNo = 0;
    int FIndex = 0;  // position in the list now
    bool FAlign;
};

class TZrFields {
public:
    explicit TZrFields(TZrTable* table) : FZrTable(table) {}
    TZrFields(const TZrFields&) = delete;
    TZrFields& operator=(const TZrFields&) = delete;

    // Only while the table is inactive ("Can not add field when ZrTable is
    // active!" otherwise, and null). A text of more than 35 characters is
    // kept aside (vftString), one of 35 or less inline (vftSmallStr).
    // Records the table already holds get the new field empty.
    TZrField* AddField(const QString& name, TZrFieldType type, int size);
    // Removes and frees the field (inactive table only); the records lose
    // its values.
    bool Remove(TZrField* field);
    void ClearFields();  // deactivates the table, frees all fields, record size 0
    TZrField* FieldByName(const QString& name) const;  // case-insensitive; null when absent
    TZrField* FieldByNumber(int fieldNo) const;       // by FieldNo; null when absent
    int IndexOf(const TZrField* field) const;
    TZrField* GetField(int index) const;  // raises EZrException out of range
    int GetCount() const { return int(FList.size()); }
    int Count() const { return GetCount(); }
    TZrField* operator[](int index) const { return GetField(index); }

    std::function<void()> FOnChange;

private:
    friend class TZrTable;
    void Relayout();

    TZrTable* FZrTable;
    std::vector<std::unique_ptr<TZrField>> FList;
};

class TZrTable {
public:
    TZrTable();
    ~TZrTable();
    TZrTable(const TZrTable&) = delete;
    TZrTable& operator=(const TZrTable&) = delete;

    bool Active() const { return FActive; }
    void SetActive(bool value);
    TZrState State() const { return FState; }
    int RecSize() const { return FRecSize; }
    TZrFields& Fields() { return FFields; }
    const TZrFields& Fields() const { return FFields; }
    int RecordCount() const { return int(FData.size()); }
    int RecNo() const { return FCurrentRec + 1; }
    bool Sorted() const { return FSorted; }
    QString SortFields() const { return FSortFields.join(';'); }
    void SetSortFields(const QString& names);  // ";" or "," separated; sorts an active table
    QStringList GetSortFields() const { return FSortFields; }
    TZrSortOptions SortOptions() const { return FSortOptions; }
    void SetSortOptions(TZrSortOptions options);

    // On an inactive table these report and give true.
    bool Bof() const;
    bool Eof() const;

    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool GotoRec(int index);

    void Insert();
    void Edit();
    void Post(TZrSortOptions options = {});
    void Cancel();
    void Delete();
    void EmptyTable();

    TZrField* FieldByName(const QString& name) const { return FFields.FieldByName(name); }
    TZrField* FieldByNumber(int fieldNo) const { return FFields.FieldByNumber(fieldNo); }

    // Key search. keyFields ";"-separated, one value per named field.
    bool Find(const QString& keyFields, const QStringList& keyValues, bool fromFirst);
    bool FindTab(const QString& keyFields, const QByteArray& tabbedValues, bool fromFirst);
    // Records whose key texts begin with the key values: each match adds
    // its key values (tab-separated) to `found`; the first match becomes
    // current.
    bool FindAtBegin(const QString& keyFields, const QStringList& keyValues, bool fromFirst,
                     QStringList& found);

    void Sort(const QString& fieldNames, bool ignoreCase);
    void MoveInsertedToOrder();

    // The stream block (see the .cpp for its layout). SaveToStream returns
    // the bytes written, -1 on a write error.
    QByteArray SaveToBytes() const;
    int64_t SaveToStream(QIODevice& stream) const;
    bool SaveToFile(const QString& fileName, TZrSaveOptions options = {}, bool ignoreCase = false,
                    const QString& fieldNames = QString());
    // Reads one block at the stream's position, never past its end; false
    // with LastError() for a truncated or corrupt block (the fields and the
    // records before the fault stay). The table stays inactive.
    bool LoadFromStream(QIODevice& stream);
    bool LoadFromBytes(const QByteArray& bytes, int64_t* consumed = nullptr);
    // 0 when the file does not exist, 1 when loaded, -1 when it could not
    // be read or was refused (LastError()).
    int LoadFromFile(const QString& fileName);
    const QString& LastError() const { return FLastError; }

private:
    friend class TZrField;
    friend class TZrFields;
    TZrRecord NewRecord() const;
    TZrRecord* CurrentRecord();
    const TZrRecord* CurrentRecord() const;
    void SetCurrent(int index);
    bool CheckActiveForWork() const;
    struct KeySpec;
    bool PrepareKey(const QString& keyFields, const QStringList& keyValues, KeySpec& key) const;
    bool DoFind(const KeySpec& key, bool fromFirst);
    int CompareRecords(const TZrRecord& a, const TZrRecord& b, const std::vector<TZrField*>& fields,
                       bool ignoreCase, bool beginsWith) const;

    bool FActive = false;
    TZrState FState = vtsNone;
    std::unique_ptr<TZrRecord> FNewRec;
    std::vector<TZrRecord> FData;
    int FRecSize = 0;
    int FCurrentRec = -1;
    TZrFields FFields;
    bool FSorted = false;
    bool FIgnoreCase = false;
    QStringList FSortFields;
    TZrSortOptions FSortOptions;
    bool FBOF = true;
    bool FEOF = true;
    QString FLastError;
};

}  // namespace ZrTbl

Q_DECLARE_OPERATORS_FOR_FLAGS(ZrTbl::TZrSortOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(ZrTbl::TZrSaveOptions)

using ZrTbl::TZrTable;
