#pragma once
// dBASE-family table files (.dbf) read and written record by record,
// without a database engine; a flat index file per indexed field (.IDX),
// a memo store beside the table (.DBT), look-ups and packing. Binary
// layouts are read and written field by field, little-endian.
//
// Reading never writes: Open opens the file read-only, and only the first
// write opens it for writing. Close puts back the end-of-file byte and the
// header date only when this object wrote the table, so a table on
// read-only media can be read and a source file stays as it was.
// Open checks headLen, recLen, numRecs and the field widths against the
// file size before it allocates anything: a damaged or lying header is
// refused with "Cannot open DBF file".
//
// Field text is in the program's ANSI code page (Utils_Ansi.h); LoadBytes
// gives the raw bytes for callers that decode another code page.
// Errors and warnings go to OnError/OnWarn, else to a message box.
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/ZrException.h"
#include <QByteArray>
#include <QFile>
#include <QFlags>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The 32-byte table header.
struct TDBFHeader {
    uint8_t version = 3;
    uint8_t year = 0, month = 1, day = 1;  // last update, year modulo 100
    int32_t numRecs = 0;
    uint16_t headLen = 33;  // offset of record 0
    uint16_t recLen = 1;    // deletion byte included
    uint16_t nets = 0;
    uint8_t transaction = 0;  // 1 while a writer of this class holds the table
    uint8_t encrypted = 0;
    uint8_t network[12] = {};
    uint8_t mdxfile = 0;
    uint8_t LangDrv = 0;
    uint16_t labeled = 0;
};
constexpr int DBFHeaderSize = 32;
QByteArray EncodeDBFHeader(const TDBFHeader& header);
TDBFHeader DecodeDBFHeader(const char* bytes);  // 32 bytes

// Index kind and order kept in a field descriptor's reserved bytes.
enum TDBFIndexKind : uint8_t { dbfUnique = 0, dbfDuplicates = 1 };
enum TDBFIndexOrder : uint8_t { dbfAscending = 0, dbfDescending = 1, dbfAlternative = 2 };

// One 32-byte field descriptor.
struct TDBFieldRec {
    char Name[11] = {};
    char what = 'C';
    uint32_t Data = 0;
    uint8_t len = 0;
    uint8_t places = 0;
    uint8_t dfIdent = 0;
    uint8_t idxtyp = dbfUnique;
    uint8_t idxsrt = dbfAscending;
    char idx[11] = {};
};
constexpr int DBFFieldRecSize = 32;
QByteArray EncodeDBFieldRec(const TDBFieldRec& rec);
TDBFieldRec DecodeDBFieldRec(const char* bytes);  // 32 bytes
// The text of an 11-byte name: up to the first zero byte, spaces trimmed.
QString DBFNameText(const char* bytes11);

// Field types by letter, in the order of "CDTFLMN"; dbtUnknown for any
// other letter (its text is still readable).
enum TDBAsTypes { dbtString, dbtDate, dbtTime, dbtFloat, dbtLogical, dbtMemo, dbtNumber, dbtUnknown };
TDBAsTypes DBFTypeOfLetter(char letter);  // "B" reads like "M"

enum TStatusWrite { dbfOK = 0, dbfBusy = 1, dbfCancel = 2, dbfError = 3 };

enum class TLocateOption { loCaseSensitive = 1, loPartialKey = 2, loNextLocate = 4 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

// The name of a format byte; empty for an unknown one.
QString DBFVersionName(uint8_t version);

// One entry of an index file: the record number and the field's raw bytes.
struct TDBFIndexEntry {
    int32_t RecNo = 0;
    QByteArray Key;
};

class TjbDBF;

class TDBField {
public:
    TDBFieldRec Rec;
    int Offset = 1;  // in the record, after the deletion byte
    TjbDBF* Table = nullptr;

    QString Name() const { return DBFNameText(Rec.Name); }
    TDBAsTypes Type() const { return DBFTypeOfLetter(Rec.what); }
    void Assign(const TDBField& other);  // descriptor and display name
    QString GetDisplayName() const { return FDisplayName.isEmpty() ? Name() : FDisplayName; }
    void SetDisplayName(const QString& name) { FDisplayName = name; }

    // Typed access to the table's current record.
    QString AsString() const;
    void SetAsString(const QString& text);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    int64_t AsInteger() const;
    void SetAsInteger(int64_t value);
    double AsFloat() const;
    void SetAsFloat(double value);
    double AsCurrency() const;
    void SetAsCurrency(double value);
    TDateTime AsDate() const;  // 0 when null
    void SetAsDate(TDateTime value);
    TDateTime AsTime() const;
    void SetAsTime(TDateTime value);
    // The field's memo written into `folder` (named by the memo number and
    // its stored extension); the file's path, empty when it could not be.
    QString AsMemo(const QString& folder) const;
    // Stores a file as a new memo and writes its number into the field.
    void SetAsMemo(const QString& filePath);
    bool IsNull() const;
    bool IsNotNull() const { return !IsNull(); }
    // Case-insensitive tests of the text's start, end and any part.
    bool BeginString(const QString& text) const;
    bool EndingString(const QString& text) const;
    bool ContainString(const QString& text) const;

private:
    QString FDisplayName;
};

class TDBFields {
public:
    int Count() const { return int(FItems.size()); }
    TDBField& Add();
    TDBField& CreateField(const QString& name);
    int IndexOf(const QString& name) const;  // -1 when missing; names without case
    TDBField* FindByName(const QString& name) const;
    TDBField& GetItem(int index) const;  // throws EZrException "No item found"
    bool IsEqual(const TDBFields& other) const;
    void RemoveField(int index);
    void Clear() { FItems.clear(); }
    TDBFieldRec GetFieldValue(const QString& name) const;
    void SetFieldValue(const QString& name, const TDBFieldRec& rec);

private:
    std::vector<std::unique_ptr<TDBField>> FItems;
};

// A field as CreateDB asks OnMakeFields for it.
struct TDBFieldDef {
    QString Name;
    char Type = 'C';
    int Width = 0;
    int Places = 0;
    QString IndexName;
    TDBFIndexKind Kind = dbfUnique;
    TDBFIndexOrder Order = dbfAscending;
};

class TjbDBF {
public:
    TjbDBF();
    virtual ~TjbDBF();  // closes the file
    TjbDBF(const TjbDBF&) = delete;
    TjbDBF& operator=(const TjbDBF&) = delete;

    // Closes an open table, lets OnAsSigned change the name and records
    // whether the file exists. The name keeps its case.
    void SetFileName(const QString& fileName);
    const QString& FileName() const { return FFileName; }
    bool FileExists() const { return FFileExists; }
    QString Password;
    bool ReadOnly = false;
    bool SaveOnClose = false;
    bool StoreByIndex = false;

    virtual bool Open();
    virtual void Close();
    bool Active() const { return FOpen; }
    const TDBFHeader& Header() const { return FHeader; }
    int32_t RecordsCount() const { return FOpen ? FHeader.numRecs : 0; }
    QString GetVersion() const { return DBFVersionName(FHeader.version); }

    // Navigation (OnNavigate with the target).
    void GotoStart() { Seek(0); }
    void First() { Seek(0); }
    void GotoEnd() { Seek(FHeader.numRecs - 1); }
    void Last() { GotoEnd(); }
    void GotoNext() { Seek(FCurrRec + 1); }
    void Next() { GotoNext(); }
    void GotoPrev() { Seek(FCurrRec - 1); }
    void Prior() { GotoPrev(); }
    virtual void Seek(int32_t n);
    bool Bof() const { return FCurrRec <= 0; }
    bool Eof() const { return FCurrRec >= FHeader.numRecs - 1; }
    int32_t CurrRec() const { return FCurrRec; }
    bool CurrentRecDeleted() const { return !FBuffer.isEmpty() && FBuffer.at(0) == '*'; }
    const QByteArray& RecordBuffer() const { return FBuffer; }

    // Fields
    TDBFields& Fields() { return FFields; }
    const TDBFields& Fields() const { return FFields; }
    TDBField* GetField(int index);        // "Field with number %d not present"
    TDBField* GetFieldByName(const QString& name);  // "Bad field definition" when missing
    TDBField* Explore(const QString& name) const;   // null when missing
    int FieldsCount() const { return FFields.Count(); }

    // The field's text of the current record, trimmed ("No item found" for
    // a name no field has: empty). Names compare without case.
    QString Load(const QString& name) { return InternalLoad(name); }
    virtual QString InternalLoad(const QString& name);
    // The field's raw bytes, spaces and zero bytes trimmed.
    QByteArray LoadBytes(const QString& name);
    // The same for a field of this table (a loop over many records looks
    // its fields up once).
    QByteArray LoadBytes(const TDBField& field) const;
    // Into the buffer, padded to the width by the type's rule.
    virtual void InternalSave(const QString& name, const QString& text);

    // Writing
    void Append();  // a new record (CurrRec -1), buffer blank
    void Cancel();  // buffer to spaces
    TStatusWrite Post();
    virtual TStatusWrite Update();
    virtual TStatusWrite Write(int32_t n);
    virtual TStatusWrite InternalAppend();
    virtual TStatusWrite Delete(int32_t n);
    virtual bool CreateDB(const QString& fileName);
    virtual bool MakeField(int position, const QString& name, char type, int width, int places, const QString& indexName = {},
                           TDBFIndexKind kind = dbfUnique, TDBFIndexOrder order = dbfAscending);
    void ClearFields() { FFields.Clear(); }

    // Maintenance
    virtual bool IsMarked();
    virtual void Cover();
    virtual void UnCover();
    bool IncNumRec();

    // Look-up: the record number found (made current) or -1.
    virtual int32_t Search(const QString& name, const QString& value, int32_t from);
    virtual int32_t Find(const QString& name, const QString& value) { return Search(name, value, 0); }
    // Field names and values separated by ";".
    bool Locate(const QString& fieldNames, const QString& values, TLocateOptions options = {});

    // Index files (in the table's folder, the descriptor's name + ".IDX").
    virtual bool MakeIndex(const QString& fileName, const QString& fieldName, TDBFIndexKind kind, TDBFIndexOrder order);
    virtual bool ReIndex();
    virtual bool UpdateIndexes(int32_t n);
    virtual bool RemoveIndexes(int32_t n);
    virtual bool RemoveIndex(const QString& name);
    // The index file of a field; empty when it has none.
    QString IndexFilePath(const TDBField& field) const;
    // Reads an index file's entries; false (reported) for a damaged one.
    bool ReadIndexFile(const QString& path, int keyLength, std::vector<TDBFIndexEntry>& entries);

    // Memo store (the table's name with ".DBT").
    QString MemoFilePath() const;
    int32_t GetLastNoOfMemo();
    virtual int32_t SaveMemo(int32_t number, const QString& filePath);  // the number stored, -1 on failure
    // The memo written into `folder` as `fileName` with its extension
    // replaced by the stored one, dated as stored; the path, or empty when
    // the memo is missing or its name would leave the folder.
    virtual QString LoadMemo(int32_t number, const QString& folder, const QString& fileName);
    virtual bool EraseMemo(int32_t number);

    // Packing: the live records into a copy beside the table, renamed over
    // it once complete; the table is untouched until then.
    virtual bool PackDBF();
    virtual void PackDBT() {}

    // Events
    std::function<void(TjbDBF& sender, const QString& message)> OnError, OnWarn;
    std::function<int(TjbDBF& sender, int index, TDBFieldDef& def)> OnMakeFields;  // -1: no more
    std::function<void(TjbDBF& sender, bool& allow)> OnErase;
    std::function<void(TjbDBF& sender)> OnAdded, OnChanged, OnDeleted, OnOpened, OnFound, OnErased, OnClosed, OnLoaded;
    std::function<void(TjbDBF& sender, std::vector<TDBFIndexEntry>& entries)> OnAltSort;
    std::function<void(TjbDBF& sender, bool& cancel)> OnChange;
    std::function<void(TjbDBF& sender, int32_t n, bool& allow)> OnDelete;
    std::function<void(TjbDBF& sender, int kind)> OnActualize;  // 0 append, 1 update
    std::function<void(TjbDBF& sender, QString& password)> OnPassword;
    std::function<void(TjbDBF& sender, QString& fileName)> OnAsSigned;
    std::function<void(TjbDBF& sender, int32_t n)> OnNavigate;
    std::function<void(TjbDBF& sender, const QString& text, int percent)> OnProgress;
    // A key of the index (trimmed) against the searched value: match, and
    // stop to end the scan.
    std::function<void(TjbDBF& sender, const QString& key, const QString& value, bool& match, bool& stop)> OnQuery;

    void Error(const QString& message);
    void Warn(const QString& message);

private:
    friend class TDBField;
    bool EnsureWritable();
    bool WriteAt(int64_t pos, const QByteArray& bytes);
    bool ReadAt(int64_t pos, char* data, int64_t size);
    void StampHeaderDate();
    TStatusWrite WriteRecord(int32_t n);  // the lock held by the caller
    QString FieldText(const TDBField& field, const char* record) const;
    // A field of the record buffer by name; null (reported) when none.
    const TDBField* BufferField(const QString& name);
    QByteArray FieldBytes(const TDBField& field, const char* record) const;
    // Calls `f`(n, record bytes) for records from `from` on, read in blocks,
    // until it gives true; the record number it stopped at or -1.
    int32_t ScanRecords(int32_t from, const std::function<bool(int32_t n, const char* record)>& f);
    bool WriteIndexFile(const QString& path, const std::vector<TDBFIndexEntry>& entries);
    bool SortIndexEntries(TDBField& field, std::vector<TDBFIndexEntry>& entries);
    void LayoutFields();
    bool DoOpen(QString& reason);

    QString FFileName;
    bool FFileExists = false;
    bool FOpen = false;
    bool FWritable = false;
    bool FWritten = false;  // this object wrote the table since Open
    QFile FFile;
    int64_t FFileSize = 0;
    TDBFHeader FHeader;
    TDBFields FFields;
    QByteArray FBuffer;
    int32_t FCurrRec = 0;
};

// Test hook: runs after each record PackDBF copies; an exception thrown
// there fails the pack.
// Seam. Empty: packing runs to the end.
void SetPackDBFFaultHook(std::function<void()> hook);
