#pragma once
// Topics: the digital-mode window's rules without a window: the radio mode
//         for digital operation, the caption, the transmit stream's words
//         (bracket parsing, inert pasted brackets, file insertion, macro
//         words, date and time words), the receive text's call words and
//         the double-click choice, and the last-QSO text of the log.
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class TZrConnection;
class TZrIniFile;

// --- Radio mode and caption ---------------------------------------------------

// The radio mode bits for digital operation from the view file's
// [DigitalSetup] keys and the active radio's transmit frequency; no file
// reads every key's default.
uint32_t GetDigitModeTrx(TZrIniFile* viewIni, uint64_t txFreqHz);
// "DigitalZr / Rx freq: 14070.2 kHz", " (AutoCQ)" appended while automatic CQ runs.
QString DigitalCaption(uint64_t rxFreqHz, bool autoCQ);

// --- Transmit stream ----------------------------------------------------------

// A pasted "[" is preceded by this mark: it is sent as text and never opens
// a command word. The mark itself is never sent.
constexpr char16_t kInertMark = u'\u200B';
QString MakeBracketsInert(const QString& text);
// The text as it is sent: without the marks.
QString WithoutInertMarks(const QString& text);

// A bracketed word at `pos` of `text` (brackets nest inside its
// arguments): its length with the brackets, its name and its arguments.
// False when `pos` holds no "[", the "[" is inert, or it has no closing
// bracket.
bool ParseBracketWord(const QString& text, int pos, int& length, QString& name, QString& args);
// A word the stream acts on when the sending position reaches it: a
// command of the macro table, or "DATE" / "TIME".
bool IsStreamWord(const QString& name);
// The word at `pos` is one the stream acts on.
bool OpensStreamWord(const QString& text, int pos);

// "[FILE:name]" replaced by the file's lines joined with CR LF, until none
// is left. Only files inside the data folder are read: a relative name
// without "..", at most 64 KiB. False with `error` (the text unchanged from
// that word on) for any other name or a file that cannot be read.
constexpr qint64 kMaxMacroFileSize = 64 * 1024;
bool InsertMacroFiles(QString& text, const QString& dataFolder, QString& error);

// What the macro words take their values from.
struct TDigitalMacroValues {
    QString Call, Name, QTH, RSTS, RSTR;
    uint64_t RxFreqHz = 0;
    QString Mode, Band;
    QString Date, Time;                    // UTC now in the program's formats
    std::function<QString()> Greeting;     // [GD]
    std::function<QString()> LastQSO;      // [LASTQSO]
    QString AutoCQText;                    // [DigitalMacros] AutoCQ of the digital macro file
    // Every other word that is no stream word: its field value (the
    // program's field expansion). Empty: the word goes.
    std::function<QString(const QString& bracketWord)> FieldValue;
};
// The default automatic-CQ text.
QString DefaultDigitalAutoCQText();
// The macro words of a text expanded in their order; `autoCQ` is set when
// the text held "[AUTOCQ]" (the whole text then is the automatic-CQ text).
// Stream words ("[RX:CS]", "[DATE:DD.MM.YYYY(3)]", "[CATCMD:...]") stay as
// written, inert brackets stay inert.
QString ExpandDigitalMacroWords(const QString& text, const TDigitalMacroValues& values, bool& autoCQ);

// A "DATE" or "TIME" word's text for UTC `nowUtc` (TDateTime): with
// arguments, "(n)" among them is an offset of n hours (0 when unreadable)
// and the rest the mask; without, the program's format (`defaultText`
// computed by the caller for the offset 0).
QString StreamDateTimeText(bool date, const QString& args, double nowUtc, const QString& defaultText);

// The "RX" word's after-receive bits of its arguments: "C" 1, "S" 2, "F" 4.
int RxWordBits(const QString& args);

// --- Receive text ---------------------------------------------------------------

struct TWordSpan {
    int First = 0, Last = 0;  // columns, inclusive
    QString Text;
};
// The words of a line made of "/", digits and capital letters.
QList<TWordSpan> CallWordsOfLine(const QString& line);

// What a double click on a trimmed selection does.
enum class TRxDoubleClick { NextCall, Call, CallAnyway, ContestCall, QTH, ReceivedNr, CopyMenu };
TRxDoubleClick RxDoubleClickAction(bool validCall, bool ctrl, bool alt, bool nextCallVisible, bool contestOpen);
// The run of digits and capital letters at the end of a selection.
QString ReceivedNrOfSelection(const QString& selection);
// Lower case with a capital first letter, trimmed (names and QTHs).
QString CapitalizedWord(const QString& text);

// --- Log ---------------------------------------------------------------------------

// "Last QSO 05 Mar 2024 20M PSK" of the call's last row in `table` (date
// and time order), empty with no row. The call is a bound value.
QString LastQSOText(TZrConnection& connection, const QString& table, const QString& call);
