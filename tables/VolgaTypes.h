#pragma once
#include "Utils/core/ZrException.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// The table engine lives in namespace Volga: its data-set protocol shares
// names with the database layer, the log data set and the small table of
// Utils (TFieldType, TDataSetState, TZrField, ...), and every header of a program must be
// includable in one source.
namespace Volga {

// Field types of the table engine, in their stored order.
enum TVolgaFieldType : uint8_t {
    vftUnknown, vftSmallInt, vftInteger, vftLargeInt, vftBoolean, vftDouble, vftCurrency,
    vftDate, vftTime, vftDateTime, vftAutoInc, vftSmallStr, vftString, vftBlob, vftMemo,
    vftFmtMemo, vftGraphic
};
constexpr int VolgaFieldTypeCount = 17;

// Engine type names ("Integer", "BLOB", ...), indexed by ordinal.
QString VolgaFieldTypeName(TVolgaFieldType type);
// Text and blob-like types keep their value outside the record image.
inline bool IsOutsideType(TVolgaFieldType t) { return t == vftString || (t >= vftBlob && t <= vftGraphic); }
inline bool IsBlobType(TVolgaFieldType t) { return t >= vftBlob && t <= vftGraphic; }
// Bytes of a field's slot in the record image.
int VolgaSlotSize(TVolgaFieldType type, int size);

enum TVolgaUpdStatus : uint8_t { vusUnmodified, vusModified, vusInserted, vusDeleted, vusAbsent };

// Any failure of the table engine.
class EVolgaError : public EZrException {
public:
    using EZrException::EZrException;
};

// One field of a record store.
struct TVolgaField {
    QString Name;
    QString Origin = QStringLiteral("XXX");
    int DataSize = 0;     // slot bytes
    int Size = 0;         // declared length of text types
    int Offset = 0;       // slot offset in the record image
    QString KeyValue;     // stays empty
    TVolgaFieldType DataType = vftUnknown;
    int Align = 0;        // 0 left, 1 right, 2 centre
    QString DefValue;
    QString Description;
    int Index = 0;        // position in the layout
};
using PVolgaField = TVolgaField*;

// A record image: the fixed slots little-endian at their offsets (inline
// text zero-terminated), and the bytes of the out-of-image fields by field
// index. An empty outside value means "no reference".
struct TVolgaRecBuf {
    QByteArray Image;
    std::vector<QByteArray> Ext;
};

struct TVolgaRecord {
    TVolgaRecBuf Data;
    std::unique_ptr<TVolgaRecBuf> OldData;  // undo copy
    void* RecordData = nullptr;             // attached by the application
    TVolgaUpdStatus Status = vusUnmodified;
    int Size = 0;                           // stored size in a table stream
};
using PVolgaRecord = TVolgaRecord*;

}  // namespace Volga
