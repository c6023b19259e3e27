/*
 * Turns rows of an export cursor into contest logs in two text formats, Cabrillo and EDI, one
 * writer class for each. A caller builds a writer on an open device, writes the header, then one
 * line per row, and with EDI the record count in between. Each value is flattened to one line and
 * cleared of the character that divides its format's fields before it joins a line. Each finished
 * line is checked for letters the ANSI code page lacks and then written. Failures and altered
 * places gather in the writer, to be read as messages after the last line.
 */
#include "ContestLogWriters.h"
#include "exchange/ExportLoop.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_System.h"
#include "Utils/db/BandModeFunction.h"
#include <QIODevice>
#include <algorithm>
#include <cmath>

namespace {

// A value as one line of text: received QSOs may hold anything.
QString TrimmedText(const TExportCursor& rows, int column)
{
    // A negative column means the cursor has no such field, which reads as empty text, so a query
    // may leave a field out. Line breaks go first, so that one at either end is trimmed away with
    // the blanks.
    return column < 0 ? QString() : LineBreaksToBlank(rows.Value(column).toString()).trimmed();
}

QString OneLine(const QString& text) { return LineBreaksToBlank(text).trimmed(); }

double Number(const TExportCursor& rows, int column)
{
    return column < 0 ? 0.0 : rows.Value(column).toDouble();
}

// The position of a name in the list is the index the writer later uses in its column vector, so
// the list and those indexes must change together.
std::vector<int> Resolve(const TExportCursor& rows, std::initializer_list<const char*> names)
{
    std::vector<int> columns;
    for (const char* n : names)
        columns.push_back(rows.ColumnIndex(QString::fromLatin1(n)));
    return columns;
}

// Day number and time of day of the QSO's date and time fields.
void DateAndTime(const TExportCursor& rows, int dateColumn, int timeColumn, int& y, int& mo, int& d, int& h, int& mi)
{
    // Parts that cannot be decoded stay 0, so a QSO with no date still gives a line of the usual
    // shape, with 0000-00-00 in Cabrillo and 000000 in EDI.
    y = mo = d = h = mi = 0;
    const double date = Number(rows, dateColumn);
    if (date >= 1 && IsValidDateTime(date))
        DecodeDate(std::floor(date), y, mo, d);
    // The time field may carry a day part. Taking off its floor leaves the time of day: 45000.75
    // gives 0.75, which is 18:00. Seconds are decoded but dropped, not rounded into the minute.
    const double time = Number(rows, timeColumn);
    int s = 0, ms = 0;
    if (IsValidDateTime(time))
        DecodeTime(time - std::floor(time), h, mi, s, ms);
}

QString TwoDigits(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

// A field of a Cabrillo QSO line: blanks divide the line, so one inside
// the value becomes "_". True when any did.
bool JoinBlanks(QString& value)
{
    // Works in place on text the callers have already trimmed, so just the inner blanks are left
    // to replace: "K1ABC /P" becomes "K1ABC_/P".
    bool joined = false;
    for (QChar& ch : value)
        if (ch.isSpace()) {
            ch = u'_';
            joined = true;
        }
    return joined;
}

}  // namespace

void TNamedPlaces::Add(const QString& where)
{
    // The count goes up for every place but the text is kept for the first 20 alone, so a large
    // log cannot make the message endless. After 23 calls, List gives 20 names and "(and 3 more)".
    if (FCount++ < MaxNamed)
        FPlaces << where;
}

QString TNamedPlaces::List() const
{
    QString text = FPlaces.join(QStringLiteral(", "));
    if (FCount > FPlaces.size())
        text += QStringLiteral(" (and %1 more)").arg(FCount - FPlaces.size());
    return text;
}

void TLostLetters::Check(const QString& line, const QString& where)
{
    // Takes the text as it was before conversion, since the "?" put in for a lost letter could not
    // be told from a real one afterwards.
    if (!AnsiCanHold(line))
        FPlaces.Add(where);
}

QString TLostLetters::Message(const QString& fileKind, const QString& fileName) const
{
    if (!FPlaces.Any())
        return QString();
    // Both values go in with one arg call, so a "%1" or "%2" inside a file name is not taken for a
    // placeholder. The places are appended afterwards for the same reason.
    return QStringLiteral("The %1 file %2: the ANSI code page can not hold every letter, \"?\" stands for them in: ")
               .arg(fileKind, fileName) +
           FPlaces.List();
}

// --- Cabrillo ---------------------------------------------------------------------

QString CabrilloFrequency(double mhz)
{
    // No frequency (0, below it, not a number) is written as an unknown one.
    if (!(mhz > 0) || !std::isfinite(mhz))
        return QStringLiteral("0");
    // The small addend keeps a product that lands a hair under a whole kHz from losing one:
    // 14024.999999999 still gives 14025, while 7023.5 gives 7023.
    if (mhz < 50)
        return QString::number(int64_t(std::floor(mhz * 1000 + 1e-6)));
    // Lower edges of the bands from 6 m up, in MHz; a frequency between two
    // bands takes the band below.
    static const std::pair<double, const char*> bands[] = {
        {50, "50"},       {70, "70"},       {144, "144"},     {222, "222"},     {420, "432"},     {902, "902"},
        {1240, "1.2G"},   {2300, "2.3G"},   {3300, "3.4G"},   {5650, "5.7G"},   {10000, "10G"},   {24000, "24G"},
        {47000, "47G"},   {75500, "75G"},   {119980, "122G"}, {134000, "134G"}, {241000, "241G"}, {300000, "LIGHT"}};
    // The table must stay in rising order, because the last edge not above the frequency wins: 430
    // passes 420 and gives "432", and 100 stays with "70".
    const char* name = bands[0].second;
    for (const auto& [low, text] : bands)
        if (mhz >= low)
            name = text;
    return QString::fromLatin1(name);
}

QString CabrilloMode(const QString& mode)
{
    QString m = mode.trimmed().toUpper();
    // A submode stored as the mode (USB, ASCI, FT4 of older imports) goes by its mode.
    if (!IsKnownMode(m, false, true))
        if (const QString of = ModeOfSubMode(m); !of.isEmpty())
            m = of.toUpper();
    // Modes with a code of their own are tested by name before the group tests, so that FM does
    // not fall under PH with the phone group. Whatever no test claims ends as DG. Each result is
    // two letters long, which WriteQSO relies on when it cuts the date out of its line.
    if (m == QLatin1String("CW"))
        return QStringLiteral("CW");
    if (m == QLatin1String("FM"))
        return QStringLiteral("FM");
    if (m == QLatin1String("RTTY"))
        return QStringLiteral("RY");
    if (m == QLatin1String("SSB") || m == QLatin1String("AM") || GetModeGroup(m) == QLatin1String("PHONE"))
        return QStringLiteral("PH");
    if (GetModeGroup(m) == QLatin1String("CW"))
        return QStringLiteral("CW");
    return QStringLiteral("DG");
}

QString CabrilloCreatedBy()
{
    return QStringLiteral("Kavro %1.%2.%3").arg(ProgramMajorVersion()).arg(ProgramMinorVersion()).arg(ProgramBuildNumber());
}

// The device is held by reference and must outlive the writer. The sent call is cleaned once here,
// as it is the same in each QSO line.
TCabrilloWriter::TCabrilloWriter(QIODevice& out, const QString& sentCall) : FOut(out), FSentCall(OneLine(sentCall).toUpper())
{
    FSentCallJoined = JoinBlanks(FSentCall);
}

QString TCabrilloWriter::Error() const { return FOut.errorString(); }

QString TCabrilloWriter::JoinedBlanksMessage(const QString& fileName) const
{
    if (!FJoined.Any())
        return QString();
    return QStringLiteral("The Cabrillo file %1: blanks divide the fields of a QSO line, \"_\" stands for a blank inside a value in: ")
               .arg(fileName) +
           FJoined.List();
}

void TCabrilloWriter::Line(const QString& text, const QString& where)
{
    // The one way out for header and QSO lines alike, so no line misses the check for lost
    // letters. FFailed is handed to every write and lets the caller ask once at the end.
    FLost.Check(text, where);
    WriteAnsiLine(FOut, text, FFailed);
}

void TCabrilloWriter::WriteHeader(const TCabrilloHeader& h)
{
    // Writes the line even when the value is empty. The place named in messages is the key without
    // its colon, "CONTEST" for "CONTEST:".
    auto tag = [&](const char* name, const QString& value) {
        const QString key = QString::fromLatin1(name);
        Line(key + QLatin1Char(' ') + OneLine(value), key.chopped(1));
    };
    // An empty category or location is left out: a robot reads "CATEGORY-BAND: " as a wrong value.
    auto optional = [&](const char* name, const QString& value) {
        // Tested after cleaning, so a value of nothing but blanks or line breaks counts as empty
        // too.
        if (!OneLine(value).isEmpty())
            tag(name, value);
    };
    Line(QStringLiteral("START-OF-LOG: 3.0"));
    optional("LOCATION:", h.Location);
    tag("CONTEST:", h.Contest);
    tag("CREATED-BY:", h.CreatedBy);
    tag("CALLSIGN:", h.Callsign);
    optional("CATEGORY-ASSISTED:", h.Assisted);
    optional("CATEGORY-BAND:", h.Band);
    optional("CATEGORY-MODE:", h.Mode);
    optional("CATEGORY-OPERATOR:", h.Operator);
    optional("CATEGORY-POWER:", h.Power);
    optional("CATEGORY-STATION:", h.Station);
    optional("CATEGORY-TIME:", h.Time);
    optional("CATEGORY-TRANSMITTER:", h.Transmitter);
    optional("CATEGORY-OVERLAY:", h.Overlay);
    Line(QStringLiteral("CLAIMED-SCORE: 0"));
    tag("OPERATORS:", h.Operators);
    tag("CLUB:", h.Club);
    tag("NAME:", h.Name);
    for (const QString& l : h.Address)
        tag("ADDRESS:", l);
    for (const QString& l : h.Soapbox)
        tag("SOAPBOX:", l);
}

void TCabrilloWriter::WriteQSO(const TExportCursor& rows)
{
    // Column numbers are looked up at the first row and kept, so one writer must get all its rows
    // from the same query layout.
    if (FColumns.empty())
        FColumns = Resolve(rows, {"DateQSO", "TimeQSO", "Freq", "Mode", "Call", "RSTS", "ContestNrSend", "RSTR", "ContestNrReceive"});
    const std::vector<int>& c = FColumns;
    int y, mo, d, h, mi;
    DateAndTime(rows, c[0], c[1], y, mo, d, h, mi);
    const QChar blank(u' ');
    QString line = QStringLiteral("QSO: ");
    line += CabrilloFrequency(Number(rows, c[2])).rightJustified(5, blank);
    // The mode lookup is done once for each spelling met in the log, and later rows take the
    // answer from the hash.
    const QString mode = TrimmedText(rows, c[3]);
    auto known = FModes.constFind(mode);
    if (known == FModes.constEnd())
        known = FModes.insert(mode, CabrilloMode(mode));
    line += blank + *known;
    line += blank + QString::number(y).rightJustified(4, QLatin1Char('0')) + u'-' + TwoDigits(mo) + u'-' + TwoDigits(d);
    line += blank + TwoDigits(h) + TwoDigits(mi);
    // Date and time are cut back out of the line to name the QSO in messages. They start at 14
    // after "QSO: " (5), the frequency (5), a blank, the mode (2) and a blank, and "2024-05-25
    // 1407" is 15 long. A change to any earlier column has to change these numbers.
    const QString when = line.mid(14, 15);
    // The values as one field each; the fields where blanks were joined.
    QStringList joined;
    // Clearing the flag at the first QSO puts the sent call at the head of the list and keeps it
    // from using up a named place for each row.
    if (FSentCallJoined) {  // the same in every line: named once
        FSentCallJoined = false;
        FJoined.Add(QStringLiteral("the sent call ") + FSentCall);
    }
    // Cleans one value and notes its field name when blanks were joined, so all fields must be
    // read before the list is tested below.
    auto field = [&](int column, const char* name, bool upper = false) {
        QString value = TrimmedText(rows, c[size_t(column)]);
        if (upper)
            value = value.toUpper();
        if (JoinBlanks(value))
            joined << QLatin1String(name);
        return value;
    };
    const QString call = field(4, "Call", true);
    const QString rsts = field(5, "RSTS"), nrs = field(6, "ContestNrSend");
    const QString rstr = field(7, "RSTR"), nrr = field(8, "ContestNrReceive");
    // The padding lines up the columns but cuts nothing: a call longer than 13 characters pushes
    // the rest to the right, and the blank added before each field still divides them.
    line += blank + FSentCall.leftJustified(13, blank);
    line += blank + rsts.leftJustified(3, blank) + blank + nrs.leftJustified(6, blank);
    line += blank + call.leftJustified(13, blank);
    line += blank + rstr.leftJustified(3, blank) + blank + nrr.leftJustified(6, blank);
    line += QStringLiteral(" 0");
    // Names the QSO as in "QSO 2024-05-25 1407 K1ABC", for both the joined blanks and the lost
    // letters.
    const QString where = QStringLiteral("QSO ") + when + blank + call;
    if (!joined.isEmpty())
        FJoined.Add(where + QStringLiteral(" (") + joined.join(QStringLiteral(", ")) + u')');
    Line(line, where);
}

void TCabrilloWriter::WriteEnd() { Line(QStringLiteral("END-OF-LOG:")); }

// --- EDI ------------------------------------------------------------------------

namespace {

// A 6-character locator in upper case (field, square, sub-square).
bool IsSubSquare(const QString& l)
{
    auto in = [&](int i, char lo, char hi) { return l[i].unicode() >= lo && l[i].unicode() <= hi; };
    // The length is tested first, so the character tests never read past the end of a shorter
    // text. Lower case fails, so callers convert before asking.
    return l.size() == 6 && in(0, 'A', 'R') && in(1, 'A', 'R') && in(2, '0', '9') && in(3, '0', '9') && in(4, 'A', 'X')
           && in(5, 'A', 'X');
}

// The centre of a 6-character locator's sub-square; false for anything else.
bool SubSquareCentre(const QString& locator, double& lat, double& lon)
{
    const QString l = locator.trimmed().toUpper();
    if (!IsSubSquare(l))
        return false;
    // Each pair of characters narrows the cell: 20, 2 and 1/12 degrees of longitude, half that of
    // latitude. The last fraction moves from the cell's corner to its middle. JO62QM gives 180 +
    // 12 + 16/12 + 1/24 - 180 = 13.375 east and 140 + 2 + 12/24 + 1/48 - 90 = about 52.52 north.
    lon = (l[0].unicode() - 'A') * 20.0 + (l[2].unicode() - '0') * 2.0 + (l[4].unicode() - 'A') / 12.0 + 1.0 / 24.0 - 180.0;
    lat = (l[1].unicode() - 'A') * 10.0 + (l[3].unicode() - '0') * 1.0 + (l[5].unicode() - 'A') / 24.0 + 1.0 / 48.0 - 90.0;
    return true;
}

}  // namespace

int EDIQSOPoints(const QString& fromLocator, const QString& toLocator)
{
    double lat1, lon1, lat2, lon2;
    // The coordinates are set only when a locator is valid, so both calls must succeed before they
    // are used.
    if (!SubSquareCentre(fromLocator, lat1, lon1) || !SubSquareCentre(toLocator, lat2, lon2))
        return 0;
    const double rad = M_PI / 180.0;
    double c = std::sin(lat1 * rad) * std::sin(lat2 * rad) + std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::cos((lon2 - lon1) * rad);
    // Rounding can carry the cosine just past 1 for equal or very near places, and acos would then
    // give no number to convert to int.
    c = std::clamp(c, -1.0, 1.0);
    // The angle is turned into degrees and then km. JO62QM to JO63QM is one degree of latitude,
    // 111.2 km, truncated to 111 and so 112 points; two equal locators give 1.
    const double km = 111.2 * std::acos(c) / rad;
    return int(std::floor(km)) + 1;
}

QString EDINumber(const QString& number)
{
    const QString n = number.trimmed();
    if (n.isEmpty())
        return n;
    // One character that is no digit keeps the whole number unpadded, as in "12A". Longer numbers
    // are not cut: "1234" stays.
    for (const QChar ch : n)
        if (!ch.isDigit())
            return n;
    return n.rightJustified(3, QLatin1Char('0'));
}

QString EDIModeCode(const QString& mode)
{
    static const std::pair<const char*, const char*> codes[] = {{"SSB", "1"}, {"CW", "2"},   {"AM", "5"}, {"FM", "6"},
                                                                {"RTTY", "7"}, {"SSTV", "8"}, {"ATV", "9"}};
    // Only a whole name matches, in any letter case and with blanks around it ignored.
    const QString m = mode.trimmed().toUpper();
    for (const auto& [name, code] : codes)
        if (m == QLatin1String(name))
            return QString::fromLatin1(code);
    return QString();
}

TEDIWriter::TEDIWriter(QIODevice& out, const QString& ownLocator) : FOut(out), FOwnLocator(ownLocator.trimmed()) {}

QString TEDIWriter::Error() const { return FOut.errorString(); }

void TEDIWriter::Line(const QString& text, const QString& where)
{
    // Cut before the check, so a letter beyond the 75th character, which is not written anyway, is
    // not reported as lost.
    const QString line = text.left(75);
    FLost.Check(line, where);
    WriteAnsiLine(FOut, line, FFailed);
}

// A record is written whole: cut, it would lose its last fields.
void TEDIWriter::Record(const QString& text, const QString& where)
{
    FLost.Check(text, where);
    WriteAnsiLine(FOut, text, FFailed);
}

void TEDIWriter::WriteHead(const QStringList& keys, const QStringList& values, const QStringList& remarks)
{
    Line(QStringLiteral("[REG1TEST;1]"));
    // Keys and values are paired by position. A key past the end of the values is still written,
    // as "KEY=" with nothing after it.
    for (qsizetype i = 0; i < keys.size(); ++i)
        Line(keys[i] + QLatin1Char('=') + (i < values.size() ? OneLine(values[i]) : QString()), keys[i]);
    Line(QStringLiteral("[Remarks]"));
    for (const QString& text : remarks) {
        const QString remark = LineBreaksToBlank(text);
        // The test for 0 lets an empty remark through once, which keeps it as an empty line; the
        // step of 1 for an empty part then ends the loop. A remark of 160 characters without
        // brackets gives lines of 75, 75 and 10.
        for (qsizetype at = 0; at == 0 || at < remark.size();) {
            // A line starting with "[" is set off by a blank.
            const bool bracket = remark.mid(at, 1) == QLatin1String("[");
            // With the blank set before it, a part starting with "[" may take just 74 characters,
            // or Line would cut its last one and it would be lost.
            const QString part = remark.mid(at, bracket ? 74 : 75);
            Line(bracket ? QLatin1Char(' ') + part : part, QStringLiteral("Remarks"));
            at += part.isEmpty() ? 1 : part.size();
        }
    }
}

// Stands ahead of the records, so the caller must know the number of rows before writing the
// first.
void TEDIWriter::WriteCount(int64_t count) { Line(QStringLiteral("[QSORecords;%1]").arg(count)); }

void TEDIWriter::WriteQSO(const TExportCursor& rows)
{
    if (FColumns.empty())
        FColumns = Resolve(rows, {"DateQSO", "TimeQSO", "Call", "Mode", "RSTS", "ContestNrSend", "RSTR", "ContestNrReceive", "WWLoc"});
    const std::vector<int>& c = FColumns;
    int y, mo, d, h, mi;
    DateAndTime(rows, c[0], c[1], y, mo, d, h, mi);
    const QString locator = TrimmedText(rows, c[8]).toUpper();
    // A locator that is not a full 6-character one is written as an empty field, and the same
    // empty text makes EDIQSOPoints give 0, so the two fields agree.
    const QString wwl = IsSubSquare(locator) ? locator : QString();
    const QChar semi(u';');
    // A field of the record: a ";" in it would make a field of its own.
    auto field = [&](int column) { return TrimmedText(rows, c[size_t(column)]).replace(semi, QLatin1Char(' ')).trimmed(); };
    QString line = TwoDigits(y % 100) + TwoDigits(mo) + TwoDigits(d) + semi + TwoDigits(h) + TwoDigits(mi);
    const QString call = field(2).toUpper();
    line += semi + call;
    line += semi + EDIModeCode(TrimmedText(rows, c[3]));
    line += semi + field(4) + semi + EDINumber(field(5));
    line += semi + field(6) + semi + EDINumber(field(7));
    line += semi;  // received exchange
    line += semi + wwl;
    line += semi + QString::number(EDIQSOPoints(FOwnLocator, wwl));
    line += QStringLiteral(";;;;");  // new exchange, new locator, new country, duplicate
    // The first 11 characters are the date and time, as in "240525;1407", so the place reads "QSO
    // 240525;1407 K1ABC".
    Record(line, QStringLiteral("QSO ") + line.left(11) + QLatin1Char(' ') + call);
}
