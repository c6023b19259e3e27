#pragma once
// Topics: rig description files (one per radio model, the OmniRig rig-file
// format) read into command records by one pure parser; the value codecs;
// parameter name tables; the locked set-command queue.
#include "ZrByteArray.h"
#include "Utils/core/ZrException.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// --- Parameter names ---------------------------------------------------------
// The 31 parameters pmNone ... pmFM of RigParam.h: index i stands for bit 2^i.
constexpr int RigParamCount = 31;
// The enumeration name of index i ("pmNone", "pmFreq" ... "pmFM"); empty
// outside 0..30.
QString RigParamEnumName(int index);
// The index of a bit, -1 when the value is not one of the 31 bits.
int RigParamIndexOfBit(uint32_t bit);
// A parameter name of a rig file, without regard to case ("PMUNKNOWN",
// "PMFREQ" ... "PMFM"): its bit; an unknown name gives 0x1.
uint32_t RigFileParamBit(const QString& name);
// The upper-case file name of a bit ("PMFREQ"); "UNKNOWN" for any other value.
QString RigFileParamName(uint32_t bit);
// StrToParam: the index of an enumeration name without regard to case
// ("pmVfoB"); 0 (pmNone) when unknown. ParamToStr: the name of an index.
int StrToParam(const QString& s);
inline QString ParamToStr(int index) { return RigParamEnumName(index); }

// --- Records -------------------------------------------------------------------
enum TValueFormat { vfText, vfBinL, vfBinB, vfBcdLU, vfBcdLS, vfBcdBU, vfBcdBS, vfYaesu, vfNone };
// The exact member name ("vfText" ... "vfYaesu"); any other text is vfNone.
TValueFormat ValueFormatOfName(const QString& name);

struct TValidate {
    TZrByteArray Mask, Bits;
    // Exactly the length of Bits and (byte AND mask) = bits everywhere; empty
    // Bits matches anything.
    bool Matches(const TZrByteArray& reply) const;
    bool operator==(const TValidate&) const = default;
};

struct TValue {
    bool InUse = false;
    int32_t StartPos = 0, Length = 0;
    TValueFormat Format = vfNone;
    double Multiply = 0, Add = 0;
    uint32_t ParamID = 0x1;
    bool operator==(const TValue&) const = default;
};

struct TFlag {
    TValidate Validate;
    uint32_t ParamID = 0x1;
    bool operator==(const TFlag&) const = default;
};

struct TFlagByte {
    int32_t BytePos = 0;
    uint32_t Mask = 0, Value = 0;
    uint32_t ParamID = 0;
    bool operator==(const TFlagByte&) const = default;
};

struct TGetValue {
    int64_t Value = 0;
    uint32_t ParamID = 0x1;
};

struct TRigCommand {
    TZrByteArray CommandArray;
    TValidate Validate;
    int32_t ReplyLength = 0;  // 0: unknown
    QByteArray ReplyEnd;      // empty: none
    std::vector<TValue> GetValues;
    std::vector<TFlag> Flags;
    std::vector<TFlagByte> FlagBytes;
    bool InUse = false;
    uint32_t ParamID = 0x1;
    TValue SetValue;
    bool operator==(const TRigCommand&) const = default;
};

// What one rig file describes.
struct TRigDescription {
    std::vector<TRigCommand> InitCommands;                 // section order
    std::array<TRigCommand, RigParamCount> SetCommands;  // by parameter index
    std::vector<TRigCommand> StatusCommands;               // section order
    uint32_t ReadableParams = 0, WriteableParams = 0;
    // Entries read with a fault that does not stop the loading (a byte flag
    // without four fields): the message to show for each.
    QStringList Warnings;
};

class ERigFileError : public EZrException {
public:
    using EZrException::EZrException;
};

// The parser: the bytes of a rig file (8-bit text, the ANSI code page) to
// its records. Sections and keys are taken in the settings file's sorted
// order. Throws ERigFileError on a value text with fewer than five fields,
// an integer field that cannot be read, a value that does not lie within
// its set command or its status command's reply (when that length is
// known), or a flag without a parameter; the whole file is then refused.
TRigDescription ParseRigDescription(const QByteArray& fileBytes, bool checkSetAnswer, bool noStatusCommands);

// The text forms of a rig file, each pure (throw ERigFileError where said).
TZrByteArray ParseCommandText(const QString& text);
TValidate ParseMaskText(const QString& text);
TValue ParseValueText(const QString& text);     // throws
TFlag ParseFlagText(const QString& text);       // throws
// False (entry left zero) unless exactly four fields.
bool ParseFlagByteText(const QString& text, TFlagByte& flagByte);
// "ReplyEnd": only a text in parentheses counts, its inner text.
QByteArray ParseReplyEndText(const QString& text);

// --- Value coding ------------------------------------------------------------------
// Fills `length` bytes (vfText: at least `length` digits).
TZrByteArray EncodeValue(int64_t value, int length, TValueFormat format);
// False (value 0) when the number does not fit a 64-bit signed value: a
// reply that is malformed, never wrapped.
bool TryDecodeValue(const TZrByteArray& buffer, TValueFormat format, int64_t& value);
// The same, 0 for a value that does not fit.
int64_t DecodeValue(const TZrByteArray& buffer, TValueFormat format);

// A rig file loaded: Rigs/<model>.ini of the program folder.
class TRigCommands {
public:
    // Reads and parses the file. A file that cannot be read or parsed is
    // refused whole: ERigFileError "Can not open " + file name.
    TRigCommands(const QString& fileName, bool checkSetAnswer, bool noStatusCommands);
    explicit TRigCommands(TRigDescription description) : FDescription(std::move(description)) {}
    const TRigDescription& Description() const { return FDescription; }
    const std::vector<TRigCommand>& InitCommands() const { return FDescription.InitCommands; }
    const std::vector<TRigCommand>& StatusCommands() const { return FDescription.StatusCommands; }
    // The set command of a parameter bit (an unused entry for other values).
    const TRigCommand& SetCommand(uint32_t bit) const;
    uint32_t ReadableParams() const { return FDescription.ReadableParams; }
    uint32_t WriteableParams() const { return FDescription.WriteableParams; }

private:
    TRigDescription FDescription;
};

// The set-command queue: the main thread adds, the engine thread takes.
// Every method holds the lock.
class TSafeSetCommandArray {
public:
    void Add(const TRigCommand& setCommand, int64_t value);
    // The oldest pair, when taking is allowed and the queue is not empty;
    // otherwise both are left untouched and the result is false.
    bool GetCommand(TRigCommand& setCommand, int64_t& value);
    // The number queued; 0 while taking is not allowed.
    int GetCount() const;
    bool CanGetCommand() const;
    void SetCanGetCommand(bool value);

private:
    mutable std::mutex FLock;
    std::deque<std::pair<TRigCommand, int64_t>> FQueue;
    bool FCanGetCommand = true;
};
