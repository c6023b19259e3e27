/*
 * Holds the digital window's rules as functions that keep no state between calls: settings, clock
 * values and the log connection come from the caller. A macro text has its files put in by
 * InsertMacroFiles and its words replaced by ExpandDigitalMacroWords, which leaves stream words
 * for the moment the sending position reaches them. Both the expansion and the stream test rely on
 * ParseBracketWord to find a word's end. A bracket behind kInertMark is plain text to that parser,
 * and WithoutInertMarks takes the marks out again.
 */
#include "DigitalText.h"
#include "radio/drivers/RigParam.h"
#include "radio/macros/CatMacro.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString kModeSetupSection = QStringLiteral("DigitalSetup");

bool setupFlag(TZrIniFile* ini, const char* key, bool def)
{
    return ini ? ini->ReadBool(kModeSetupSection, QLatin1String(key), def) : def;
}

// Every occurrence of `word`, any case, replaced by `value`.
void replaceWord(QString& text, const QString& word, const QString& value)
{
    text.replace(word, value, Qt::CaseInsensitive);
}
}  // namespace

// The first matching key decides. A key that follows the frequency beats the fixed-sideband key:
// with it 7 040 000 Hz gives the lower mode, 14 070 000 Hz the upper, and exactly 10 000 000 Hz
// also the upper. Without a file the defaults lead to pmSSB_U.
uint32_t GetDigitModeTrx(TZrIniFile* viewIni, uint64_t txFreqHz)
{
    if (setupFlag(viewIni, "NotChangeTrxMode", false))
        return pmNone;
    const bool below10 = txFreqHz < 10000000ull;
    if (setupFlag(viewIni, "DigitalModesAsSSB", true)) {
        if (setupFlag(viewIni, "SSBChangeFromBMinDig", false))
            return below10 ? pmSSB_L : pmSSB_U;
        return setupFlag(viewIni, "SSBinDigAsUSB", true) ? pmSSB_U : pmSSB_L;
    }
    if (setupFlag(viewIni, "DigChangeFromBM", false))
        return below10 ? pmDIG_L : pmDIG_U;
    return setupFlag(viewIni, "DigAlwaysDIG_U", true) ? pmDIG_U : pmDIG_L;
}

QString DigitalCaption(uint64_t rxFreqHz, bool autoCQ)
{
    // Tenths of a kilohertz rounded half up, in whole numbers (14 070 150 Hz
    // is 14070.2, which a binary double would round down).
    const uint64_t tenths = (rxFreqHz + 50) / 100;
    // 140702 tenths split into 14070 and 2, with the program's decimal separator between them.
    const QString khz = QString::number(tenths / 10) + ProgramDecimalSeparator() + QString::number(tenths % 10);
    QString caption = QStringLiteral("DigitalZr / Rx freq: ") + khz + QStringLiteral(" kHz");
    if (autoCQ)
        caption += QStringLiteral(" (AutoCQ)");
    return caption;
}

// --- Transmit stream ----------------------------------------------------------

QString MakeBracketsInert(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A bracket already marked gets no second mark, so running the function again changes
        // nothing. A "]" needs none, since only "[" can open a word.
        if (c == u'[' && !(i > 0 && text.at(i - 1) == QChar(kInertMark)))
            out += QChar(kInertMark);
        out += c;
    }
    return out;
}

QString WithoutInertMarks(const QString& text)
{
    QString out = text;
    out.remove(QChar(kInertMark));
    return out;
}

bool ParseBracketWord(const QString& text, int pos, int& length, QString& name, QString& args)
{
    if (pos < 0 || pos >= text.size() || text.at(pos) != u'[')
        return false;
    if (pos > 0 && text.at(pos - 1) == QChar(kInertMark))
        return false;
    // Depth counts brackets opened inside the word, and the first "]" met at depth 0 closes it. In
    // "[CATCMD:a[b]c]" the inner pair goes to 1 and back to 0, so the last bracket closes: length
    // 14, name "CATCMD", arguments "a[b]c".
    int depth = 0;
    int close = -1;
    for (int i = pos + 1; i < text.size() && close < 0; ++i) {
        if (text.at(i) == u'[')
            ++depth;
        else if (text.at(i) == u']' && depth-- == 0)
            close = i;
    }
    if (close < 0)
        return false;
    length = close - pos + 1;
    const QString inner = text.mid(pos + 1, close - pos - 1);
    // Only the first colon separates, so "[TIME:HH:NN]" keeps "HH:NN" as its arguments.
    const qsizetype colon = inner.indexOf(u':');
    name = colon < 0 ? inner : inner.left(colon);
    args = colon < 0 ? QString() : inner.mid(colon + 1);
    return true;
}

bool IsStreamWord(const QString& name)
{
    // The comparison with DATE and TIME is case-sensitive, and an index of 0 counts as no command.
    return CatMacroCommandIndex(name) > 0 || name == QLatin1String("DATE") || name == QLatin1String("TIME");
}

bool OpensStreamWord(const QString& text, int pos)
{
    int length = 0;
    QString name, args;
    return ParseBracketWord(text, pos, length, name, args) && IsStreamWord(name);
}

bool InsertMacroFiles(QString& text, const QString& dataFolder, QString& error)
{
    static const QString tag = QStringLiteral("[FILE:");
    for (qsizetype start = text.indexOf(tag); start >= 0; start = text.indexOf(tag)) {
        const qsizetype close = text.indexOf(u']', start + tag.size());
        // Without a closing bracket the name runs to the end of the text, and the replacement
        // below then covers that whole rest.
        const qsizetype end = close < 0 ? text.size() : close;
        const QString name = text.mid(start + tag.size(), end - start - tag.size()).trimmed();
        // An empty name and one ConfineToFolder answers with an empty path end in the same error.
        const QString path = name.isEmpty() ? QString() : ConfineToFolder(dataFolder, name);
        if (path.isEmpty()) {
            error = QStringLiteral("Macro [FILE:%1]: only a file of the data folder can be inserted!").arg(name);
            return false;
        }
        QFile file(path);
        // Tested before opening, so an oversized file is never read into memory; exactly 65536
        // bytes still pass. A missing file has size 0 here and is reported by the failing open.
        if (QFileInfo(path).size() > kMaxMacroFileSize) {
            error = QStringLiteral("Macro [FILE:%1]: the file is larger than 64 KB!").arg(name);
            return false;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Macro [FILE:%1]: %2").arg(name, file.errorString());
            return false;
        }
        QString content = QString::fromUtf8(file.readAll());
        // Line ends are first reduced to LF; otherwise an existing CR LF would turn into CR CR LF
        // below. One final line end is dropped, so "CQ\nK\n" is inserted as "CQ", CR LF, "K".
        content.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (content.endsWith(u'\n'))
            content.chop(1);
        content.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        text.replace(start, (close < 0 ? text.size() : close + 1) - start, content);
    }
    return true;
}

QString DefaultDigitalAutoCQText()
{
    // The words are still unexpanded; ExpandDigitalMacroWords puts this text in before its
    // replacements run.
    return QStringLiteral(
        "[TX]CQ CQ CQ DE [MYCALL] [MYCALL] [MYCALL][LF]CQ CQ CQ DE [MYCALL] [MYCALL] [MYCALL][LF]CQ CQ CQ DE "
        "[MYCALL] [MYCALL] [MYCALL][LF]PSE K[RX]");
}

QString ExpandDigitalMacroWords(const QString& source, const TDigitalMacroValues& v, bool& autoCQ)
{
    QString text = source;
    autoCQ = false;
    // This must come first, because the text put in holds macro words itself. Whatever stood
    // around [AUTOCQ] is dropped.
    if (text.contains(QLatin1String("[AUTOCQ]"), Qt::CaseInsensitive)) {
        autoCQ = true;
        text = v.AutoCQText.isEmpty() ? DefaultDigitalAutoCQText() : v.AutoCQText;
    }
    // Neighbouring switches cancel out: "[TX][RX][TX]" loses its last two words here and leaves a
    // single "[TX]".
    replaceWord(text, QStringLiteral("[RX][TX]"), QString());
    replaceWord(text, QStringLiteral("[TX][RX]"), QString());
    replaceWord(text, QStringLiteral("[CALL]"), v.Call);
    replaceWord(text, QStringLiteral("[NAME]"), v.Name.isEmpty() ? QStringLiteral("OM") : v.Name);
    replaceWord(text, QStringLiteral("[QTH]"), v.QTH);
    replaceWord(text, QStringLiteral("[RSTS]"), v.RSTS.isEmpty() ? QStringLiteral("599") : v.RSTS);
    replaceWord(text, QStringLiteral("[RSTR]"), v.RSTR.isEmpty() ? QStringLiteral("599") : v.RSTR);
    replaceWord(text, QStringLiteral("[LF]"), QStringLiteral("\r\n"));
    // Rounded to whole kilohertz: 14 070 150 Hz gives 14070, 14 070 500 Hz gives 14071.
    replaceWord(text, QStringLiteral("[KHZ]"), QString::number(qRound64(double(v.RxFreqHz) / 1000.0)));
    replaceWord(text, QStringLiteral("[MODE]"), v.Mode);
    replaceWord(text, QStringLiteral("[BAND]"), v.Band);
    // Only the bare word matches; "[DATE:...]" with a mask passes through and is left to the
    // stream.
    replaceWord(text, QStringLiteral("[DATE]"), v.Date);
    replaceWord(text, QStringLiteral("[TIME]"), v.Time);
    // The greeting and last-QSO callbacks run only when their word is present, and once however
    // often it occurs.
    if (text.contains(QLatin1String("[GD]"), Qt::CaseInsensitive))
        replaceWord(text, QStringLiteral("[GD]"), v.Greeting ? v.Greeting() : QString());
    if (text.contains(QLatin1String("[LASTQSO]"), Qt::CaseInsensitive))
        replaceWord(text, QStringLiteral("[LASTQSO]"), v.LastQSO ? v.LastQSO() : QString());
    // Field words; stream words and inert brackets stay as they are.
    for (int pos = int(text.indexOf(u'[')); pos >= 0; pos = int(text.indexOf(u'[', pos))) {
        int length = 0;
        QString name, args;
        // An inert or unclosed bracket is stepped over by one character, so a word starting
        // further on is still found.
        if (!ParseBracketWord(text, pos, length, name, args)) {
            ++pos;
            continue;
        }
        if (IsStreamWord(name)) {
            // Skips the arguments as well, so brackets nested in a stream word are not expanded.
            pos += length;
            continue;
        }
        const QString value = v.FieldValue ? v.FieldValue(text.mid(pos, length)) : QString();
        text.replace(pos, length, value);
        // Continues behind the inserted value, so brackets within it are not taken for words and
        // the loop cannot stall on them.
        pos += int(value.size());
    }
    return text;
}

QString StreamDateTimeText(bool date, const QString& args, double nowUtc, const QString& defaultText)
{
    if (args.isEmpty())
        return defaultText;
    // For "DD.MM.YYYY(3)" the offset is 3 and the mask "DD.MM.YYYY". The bracketed part is cut out
    // even when it is no number; the offset is then 0.
    QString mask = args;
    int hours = 0;
    static const QRegularExpression offset(QStringLiteral("\\(([^)]*)\\)"));
    const QRegularExpressionMatch m = offset.match(mask);
    if (m.hasMatch()) {
        bool ok = false;
        hours = m.captured(1).trimmed().toInt(&ok);
        if (!ok)
            hours = 0;
        mask.remove(m.capturedStart(0), m.capturedLength(0));
    }
    // A TDateTime counts days, so 3 hours add 0.125; at 22:30 UTC that reaches 01:30 and the date
    // moves on as well.
    const double when = nowUtc + hours / 24.0;
    return date ? DateToStrByMask(mask, when) : TimeToStrByMask(mask, when);
}

int RxWordBits(const QString& args)
{
    // Capitals only, in any order: "CS" and "SC" both give 3.
    int bits = 0;
    if (args.contains(u'C'))
        bits |= 1;
    if (args.contains(u'S'))
        bits |= 2;
    if (args.contains(u'F'))
        bits |= 4;
    return bits;
}

// --- Receive text ---------------------------------------------------------------

QList<TWordSpan> CallWordsOfLine(const QString& line)
{
    QList<TWordSpan> words;
    int start = -1;
    auto wordChar = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 47 && u <= 57) || (u >= 65 && u <= 90);
    };
    // Runs one step past the end so that a word reaching the end of the line is closed too. "CQ
    // 5/9 K" gives the columns 0 to 1, 3 to 5 and 7 to 7.
    for (int i = 0; i <= line.size(); ++i) {
        const bool in = i < line.size() && wordChar(line.at(i));
        if (in && start < 0)
            start = i;
        else if (!in && start >= 0) {
            words.append({start, i - 1, line.mid(start, i - start)});
            start = -1;
        }
    }
    return words;
}

TRxDoubleClick RxDoubleClickAction(bool validCall, bool ctrl, bool alt, bool nextCallVisible, bool contestOpen)
{
    // Ctrl with Alt is settled first and so beats even a valid call. Further down a valid call
    // ignores a single modifier, and the Alt and Ctrl tests each mean that key alone.
    if (ctrl && alt && nextCallVisible)
        return TRxDoubleClick::NextCall;
    if (ctrl && alt)
        return TRxDoubleClick::CopyMenu;  // no next-call edit to take it
    if (validCall)
        return TRxDoubleClick::Call;
    if (alt)
        return TRxDoubleClick::CallAnyway;
    if (ctrl)
        return contestOpen ? TRxDoubleClick::ContestCall : TRxDoubleClick::QTH;
    if (contestOpen)
        return TRxDoubleClick::ReceivedNr;
    return TRxDoubleClick::CopyMenu;
}

QString ReceivedNrOfSelection(const QString& selection)
{
    // Walks back from the end to the first other character: "599 012" gives "012", while "012."
    // gives an empty text because the run must touch the end.
    int i = int(selection.size());
    while (i > 0) {
        const QChar c = selection.at(i - 1);
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')))
            break;
        --i;
    }
    return selection.mid(i);
}

QString CapitalizedWord(const QString& text)
{
    QString s = text.trimmed().toLower();
    // The guard keeps s[0] off an empty string. Only the first letter is raised: "NEW YORK"
    // becomes "New york".
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

// --- Log ---------------------------------------------------------------------------

QString LastQSOText(TZrConnection& connection, const QString& table, const QString& call)
{
    // A table name cannot be a bound value and goes into the SQL between brackets; a "]" in it
    // would end the quoting early, so such a name is refused.
    if (table.isEmpty() || table.contains(u']'))
        return QString();
    TZrQuery q(connection);
    q.SetSQL(QStringLiteral("SELECT KeyField, Call, DateQSO, TimeQSO, BandADIF, Mode FROM [") + table +
             QStringLiteral("] WHERE Call = :Call ORDER BY DateQSO ASC, TimeQSO ASC"));
    q.Bind(QStringLiteral("Call"), call);
    q.Exec();
    QString date, band, mode;
    bool any = false;
    // Rows come oldest first and each overwrites the one before, so the newest remains after the
    // loop. The value numbers follow the SELECT list from 0: 2 is DateQSO, 4 BandADIF, 5 Mode.
    while (q.Next()) {
        any = true;
        date = DateToStrByMask(QStringLiteral("dd MMM yyyy"), q.Value(2).toDouble());
        band = q.Value(4).toString();
        mode = q.Value(5).toString();
    }
    if (!any)
        return QString();
    return QStringLiteral("Last QSO ") + date + u' ' + band + u' ' + mode;
}
