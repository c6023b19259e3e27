#pragma once
#include "Utils_DateTime.h"
#include "ZrException.h"
#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringList>
#include <cstdint>

// String, number and date utilities. Plain functions without state, safe
// on any thread, except the program-wide format settings below.
//
// Positions: where a routine reports a position to its caller it is
// 1-based with 0 for "none" (WordPosition, PosInBuf, PutStrAtColumn's
// column); cursors that a routine moves through a text (NextPos,
// ExtractDelimited's Pos, ReadTextLine's Cursor) are 0-based indexes.

// A conversion a routine cannot make (StrToDateByMask raises it).
class EConvertError : public EZrException {
public:
    using EZrException::EZrException;
};

// --- Program-wide format settings ----------------------------------------
// The program's decimal separator (set from the main settings at start)
// and the month names used by the date patterns ("MMM", "MMMM"). They
// start from the system locale.
QChar ProgramDecimalSeparator();
void SetProgramDecimalSeparator(QChar separator);
// The program's thousand separator: empty means no grouping. Until set,
// the system's group separator.
QString ProgramThousandSeparator();
void SetProgramThousandSeparator(const QString& separator);
QString ShortMonthName(int month);  // 1..12; empty otherwise
QString LongMonthName(int month);
// Twelve names each; lists of another length are refused (false).
bool SetMonthNames(const QStringList& shortNames, const QStringList& longNames);

// --- Dates and times by pattern --------------------------------------------
// Tokens YYYY, YY, MMMM, MMM, MM, DD (pattern upper-cased); empty for a
// date of 1.0 or less.
QString DateToStrByMask(const QString& pattern, TDateTime date);
// Tokens hh, mm, ss (pattern lower-cased), two digits each.
QString TimeToStrByMask(const QString& pattern, TDateTime time);
// The fields sit at the positions of the tokens in the pattern. A two-digit
// year lies in the current century, or the previous one when it would be
// after the current year. Missing month/day: 1 (periodStart) or 12/31.
// 0 without a year token. Raises EConvertError for a non-numeric field or
// a month outside 1..12. `currentYear` 0 means this year.
TDateTime StrToDateByMask(const QString& text, const QString& pattern, bool periodStart, int currentYear = 0);
// Tokens HH, MM, SS; missing ones count 0; any error gives 0.
TDateTime StrToTimeByMask(const QString& text, const QString& pattern);
// The time as the system locale writes it, with 24 hours.
QString TimeToStr24System(TDateTime time);

// --- Hot-key text ----------------------------------------------------------
// Modifier bits of a key (the platform's shift-state order).
enum class TShiftStateItem : uint8_t { ssShift = 0x01, ssAlt = 0x02, ssCtrl = 0x04 };
Q_DECLARE_FLAGS(TShiftState, TShiftStateItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

// "CTRL+ALT+PAGEUP" -> Windows virtual-key code and modifiers; key 0 when
// the name is unknown.
void TextToHotKey(const QString& text, uint16_t& key, TShiftState& shift);
QString HotKeyToText(uint16_t key);  // names of the table only; else empty

// --- XML-like element values -----------------------------------------------
// Finds <Tag> or <Tag attributes> (without regard to case) from
// `nextPos` on; the value runs to the first following </Tag>. On success
// `nextPos` is just behind the closing tag.
bool GetTagValueEx(const QString& text, const QString& tag, QString& value, int& nextPos, bool decode);
bool GetTagValue(const QString& text, const QString& tag, bool decode, QString& value);
void GetTagValues(const QString& text, const QString& tag, QStringList& list, bool decode);
QString StripHtmlTags(const QString& text);
QString DecodeHtmlEntities(const QString& text);

// --- Numbers -----------------------------------------------------------------
double StrToFloatAnySeparator(const QString& text, double defaultValue);
bool TryStrToFloatAnySeparator(const QString& text, double& value);
// `precision` significant digits, always positional (no exponent).
QString FloatToStrWithSeparator(double value, QChar separator, int precision = 15);
int32_t StrToIntDigitsOnly(const QString& text);
// The platform's integer syntax: leading blanks, a sign, decimal digits or
// "$"/"0x" hexadecimal; false for anything else or out of range.
bool TryStrToInt(const QString& text, int32_t& value);
bool TryStrToInt64(const QString& text, int64_t& value);
// A number from outside as a whole number: `value` truncated toward zero,
// when that lies in minValue..maxValue. False, `result` untouched, for NaN,
// infinity and anything outside: a value that does not fit is refused, never
// wrapped. Round first (std::floor, std::round) for another rounding.
bool TryFloatToInt64(double value, int64_t& result, int64_t minValue = INT64_MIN, int64_t maxValue = INT64_MAX);
bool TryFloatToInt(double value, int32_t& result, int32_t minValue = INT32_MIN, int32_t maxValue = INT32_MAX);
int32_t StrToIntDefSafe(const QString& text, int32_t defaultValue);
int64_t StrToInt64DefSafe(const QString& text, int64_t defaultValue);
bool IsIntegerStr(const QString& text);
QString IntToStrZeroPad(int64_t value, int width);
QString IntToStrFixedWidth(int64_t value, int width);
uint64_t FreqDistance(uint64_t a, uint64_t b);

// --- Filling and case ----------------------------------------------------------
QString PadLeftSpaces(const QString& text, int width);
QString PadRightSpaces(const QString& text, int width);
QString PadCenterSpaces(const QString& text, int width);
QString PutStrAtColumn(const QString& line, const QString& text, int column);
QString CapitalizeFirstLetter(const QString& text);
QString CapitalizeWords(const QString& text);
QString KeepWordChars(const QString& text);
QString RemoveQuotes(const QString& text);
QString QuoteIfHasSpace(const QString& text);
// Control characters (C0, DEL, C1) and the Unicode line and paragraph
// separators: what ends or breaks a line for a reader of a text file.
bool IsLineBreakingChar(QChar ch);
bool HasLineBreakingChar(const QString& text);
// Each run of them becomes one blank: the text stays on one line. With
// `keepLineEnds` CR and LF stay (a multi-line text keeps its lines).
QString LineBreaksToBlank(const QString& text, bool keepLineEnds = false);

// --- Lists, words and buffers ------------------------------------------------
void SplitByChar(const QString& text, QChar delimiter, bool skipEmpty, QStringList& list);
// The line from `cursor` up to CR, LF or the end; the cursor moves past one
// CR and then one LF. False (nothing read) when the cursor is at the end.
bool ReadTextLine(const QString& text, int& cursor, bool& hadLineFeed, QString& line);
// Every line; hadLineFeed tells whether any line ended with an LF.
void SplitLinesToArray(const QString& text, bool& hadLineFeed, int& count, QStringList& lines);
QString StringsToQuotedList(const QStringList& list);  // 'a','b''c'
QString QuoteSqlText(const QString& text);             // 'b''c'
int CountWords(const QString& text, const QString& delimiters);
int WordPosition(int n, const QString& text, const QString& delimiters);
QString ExtractWord(int n, const QString& text, const QString& delimiters);
bool ExtractDelimited(const QString& text, int& pos, const QString& delimiters, QString& token);
QString FormatInGroups(const QString& text, int n, int m);
QByteArray StrWithCharCodesToBytes(const QString& text);
QString BytesToHexDump(const char* buffer, int length);
bool StrBeginsWith(const QString& prefix, const QString& text);
bool AnsiStrBeginsWith(const QByteArray& prefix, const QByteArray& text);
bool MatchByMode(const QString& text, const QString& pattern, int mode);
// 8-bit search from the 0-based offset `start`; 1-based result, 0 when absent.
int PosInBuf(const QByteArray& text, const char* buffer, int length, int start);
int PosTextInBuf(const QByteArray& text, const char* buffer, int length, int start);
bool SameTextBuf(const char* a, const char* b, int length);
QString CreateGuidHex();
