#pragma once
#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

// The mask scanner: parses cluster lines, country-file lines, solar-data
// texts and user-defined import formats with one small mask language.
//
// Directives ("%", optional width n, letter):
//   %d %l   optional "-", digits (n: exactly n digits)   -> int32 / int64
//   %D %L   digits without sign                           -> int32 / int64
//   %f      optional "-", digits, one separator, digits   -> double
//   %s      text up to the mask character that follows (not consumed)
//   %w      a word up to the next space (to the end when last)
//   %y[..]  longest run of the set's characters
//   %c      any one character                             -> QChar
//   %p      spaces, also none;  %nz  n characters of any kind
//   %S[..] / %nS..  skip past the search text;  %Cxy  skip past y
//   %(a|b)  the first alternative the text begins with
// Other items: "*" (shortest run, backtracking), "?", "@" (A-Z), "$" (0-9),
// "[a-c,x,^y]" class, "{ab}" none of, "\x" x as an ordinary character.

// Flags of ScanStringZr.
constexpr int ssfMatchBeginning = 1;  // the mask may describe a beginning of the text
constexpr int ssfTextMayEnd = 2;      // the text may end before the mask does
constexpr int ssfStoreStars = 4;      // every run of "*" stores what it skipped into the next slot
// A value that cannot be converted for its slot is no match, without the
// error box (texts fetched from the internet on a timer).
constexpr int ssfNoConvertError = 8;

// A set of characters of a class or a %y set: single characters and ranges.
struct TScanCharSet {
    std::vector<std::pair<char16_t, char16_t>> Ranges;
    bool Contains(QChar c) const;
    bool IsEmpty() const { return Ranges.empty(); }
};

enum class TMaskItemKind : uint8_t {
    Literal, AnyRun, AnyChar, UpperLetter, Digit, CharClass, NotAnyOf,
    Int, UInt, Int64, UInt64, Float, Text, Word, CharSetRun, Char, Spaces,
    SkipCount, Search, SearchChar, Alternatives,
};

// One compiled item of a scanner mask.
struct TMaskValue {
    QChar MaskChar;             // the directive letter of a "%" item, else the mask character
    bool IsScan = false;        // a "%" item
    int Len = 0;                // the width between "%" and the letter (0: none)
    QChar CharInclude;          // stop character (%s), target character (%C, literal)
    bool HasStop = false;       // %s: a mask character follows
    TScanCharSet CharSetInclude;  // class members, %y set
    TScanCharSet CharSetExclude;  // class members written with "^"
    QString SearchText;         // %S
    QStringList Alternatives;   // %(
    TMaskItemKind Kind = TMaskItemKind::Literal;
};
using TMaskValueArray = std::vector<TMaskValue>;

// Compiles a mask; false when it is invalid (an unclosed "%(", "%S[",
// "[", "{" or "%y[", a class item that is neither one character nor a
// range, "%C" without two characters, "%y" or "%S" without their text).
bool CompileScanMask(const QString& mask, TMaskValueArray& items);

// A reference to one of the caller's variables.
class TScanValue {
public:
    TScanValue(int32_t* v) : Target(v) {}
    TScanValue(int64_t* v) : Target(v) {}
    TScanValue(double* v) : Target(v) {}
    TScanValue(QChar* v) : Target(v) {}
    TScanValue(QString* v) : Target(v) {}
    std::variant<int32_t*, int64_t*, double*, QChar*, QString*> Target;
};
using TScanValues = std::vector<TScanValue>;

// Matches `text` against `mask`; each value-producing item writes into the
// next slot of `values` (items without a slot left store nothing). Returns
// 0 when the text does not match or the mask is invalid, else the number of
// characters matched. Values are written only on a match. A conversion
// that cannot be made (a number too large for its type, a slot of the
// wrong type) is reported with "ScanStringZr error!" (without waiting when
// called from a worker thread) and gives 0.
int ScanStringZr(const QString& text, const QString& mask, const TScanValues& values = {},
                 QChar decimalSeparator = QLatin1Char('.'), int flags = 0);
// A mask compiled once, for masks applied to many texts (cluster lines).
struct TCompiledScanMask {
    explicit TCompiledScanMask(const QString& mask);
    QString Mask;
    TMaskValueArray Items;
    bool Valid = false;
};
int ScanStringZr(const QString& text, const TCompiledScanMask& mask, const TScanValues& values = {},
                 QChar decimalSeparator = QLatin1Char('.'), int flags = 0);
