/*
 * Holds the decision rules for decoded messages as functions that take rows and settings and
 * return a result, without touching a window or a link. ParseJTMessage supplies the call and flags
 * on which the other rules depend. ChooseAutoCall, AutoCallFollowUp and ChooseAutoAnswer return a
 * row or an action that the caller must carry out, including the counting of tries. The rest
 * decides whether a row is listed, how its cells look and how the sort order is written, read and
 * changed.
 */
#include "JTActiveCallsRules.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_Font.h"
#include "Utils/settings/Utils_ScanString.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QRegularExpression>

namespace {
// A call list entry: the call itself, or a mask where "*" is any run of
// characters and "?" any one.
bool matchesMask(const QString& call, const QString& mask)
{
    if (call.compare(mask, Qt::CaseInsensitive) == 0)
        return true;
    QString pattern;
    for (const QChar c : mask)
        pattern += c == u'*' ? QStringLiteral(".*") : c == u'?' ? QStringLiteral(".") : QRegularExpression::escape(QString(c));
    // Anchoring makes the mask cover the whole call: "K1" alone does not match K1ABC, but "K1*"
    // does.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern), QRegularExpression::CaseInsensitiveOption);
    return re.match(call).hasMatch();
}
}  // namespace

bool IsJTReport(const QString& text)
{
    return text.size() == 3 && (text[0] == u'+' || text[0] == u'-') && text[1].isDigit() && text[2].isDigit();
}

bool IsGrid4(const QString& text)
{
    return text.size() == 4 && text[0] >= u'A' && text[0] <= u'R' && text[1] >= u'A' && text[1] <= u'R' &&
           text[2].isDigit() && text[3].isDigit();
}

TJTMessageParse ParseJTMessage(const QString& message, const QString& myCall)
{
    TJTMessageParse p;
    QStringList words = message.split(u' ', Qt::SkipEmptyParts);
    for (QString& w : words) {
        w.replace(QStringLiteral("<...>"), QStringLiteral("???"));
        w.remove(u'<');
        w.remove(u'>');
    }
    p.WordCount = int(words.size());
    if (words.size() < 2)
        return p;
    // In a CQ the call is the last word, or the one before a closing grid; IsMyCall stays false on
    // this path.
    if (words[0] == QLatin1String("CQ")) {
        if (words.size() == 2) {
            p.Call = words[1];
        } else if (IsGrid4(words.last())) {
            p.Call = words[words.size() - 2];
            p.Grid = words.last();
        } else {
            p.Call = words.last();
        }
        p.IsCQ = true;
        return p;
    }
    // Compares whole words with case, so myCall must be written as it appears in messages. An
    // empty myCall never matches.
    p.IsMyCall = !myCall.isEmpty() && words.contains(myCall);
    p.Call = words[1];
    // RR73 would pass as a grid, so it is excluded by name.
    if (words.size() == 3 && words[2] != QLatin1String("RR73") && words[2] != QLatin1String("73") && IsGrid4(words[2]))
        p.Grid = words[2];
    const QString& last = words.last();
    // "K1ABC W9XYZ RR73" therefore counts as a CQ from W9XYZ, which makes that station eligible
    // for an automatic call.
    p.IsCQ = last == QLatin1String("73") || last == QLatin1String("RR73") || last == QLatin1String("RRR");
    return p;
}

bool InHideCallsList(const QString& call, const QStringList& masks)
{
    // The scan result must equal the length of the call, so a mask covering only its beginning
    // does not hide it. An empty call is never hidden.
    for (const QString& mask : masks)
        if (!mask.isEmpty() && !call.isEmpty() && ScanStringZr(call, mask) == call.size())
            return true;
    return false;
}

bool InAutoCallList(const QString& call, const QStringList& calls)
{
    for (const QString& entry : calls)
        if (!entry.isEmpty() && matchesMask(call, entry))
            return true;
    return false;
}

int ChooseAutoCall(const std::vector<TJTCallRow>& rows, const TAutoCallChoice& choice)
{
    int chosen = -1;
    uint64_t best = 0;
    for (int i = 0; i < int(rows.size()); ++i) {
        const TJTCallRow& r = rows[size_t(i)];
        const int words = int(r.Message.split(u' ', Qt::SkipEmptyParts).size());
        if (!r.IsCQ || r.IsMyCall || words < 2 || words > 3 || !choice.EntryExists)
            continue;
        // A typed call narrows the choice to that station; the comparison is exact, without masks.
        if (!choice.EntryCall.isEmpty() && choice.EntryCall != r.Call)
            continue;
        if ((r.CountryStatus & 0x4000u) || ((r.CountryStatus & 0x8000u) && choice.HideBandWorked) ||
            ((r.CountryStatus & 0x10000u) && choice.HideWorked))
            continue;
        // Returning here lets a listed call override a better-rated row already held in chosen.
        if (InAutoCallList(r.Call, choice.Calls))
            return i;
        // Only enabled conditions count: status 0x1008 with mask 0x2008 leaves 0x0008, and a
        // result of 0 drops the row.
        const uint64_t value = uint64_t(r.CountryStatus) & choice.Mask;
        if (value == 0)
            continue;
        if (choice.EntryCall == r.Call)
            return i;
        if (value > best) {
            best = value;
            chosen = i;
        }
    }
    return chosen;
}

// The caller passes the current try count and must raise it after Repeat or set it back to 1 after
// RepeatAndReset; nothing is counted here.
TAutoCallFollowUpResult AutoCallFollowUp(const std::vector<TJTCallRow>& rows, const QString& doAutoCall, int tryCount,
                                         int tryLimit)
{
    TAutoCallFollowUpResult r;
    for (int i = 0; i < int(rows.size()) && r.Row < 0; ++i)
        if (rows[size_t(i)].Call == doAutoCall && (rows[size_t(i)].IsMyCall || rows[size_t(i)].IsCQ))
            r.Row = i;
    if (r.Row < 0) {
        // Silence ends the call only when the tries are used up. Otherwise the action stays
        // Nothing and Row stays -1.
        if (tryCount == tryLimit)
            r.Action = TAutoCallFollowUp::GiveUp;
        return r;
    }
    const TJTCallRow& row = rows[size_t(r.Row)];
    // With a limit of 2, a CQ at count 1 gives Repeat and a CQ at count 2 gives GiveUp.
    if (row.IsCQ && !row.IsMyCall)
        r.Action = tryCount < tryLimit ? TAutoCallFollowUp::Repeat : TAutoCallFollowUp::GiveUp;
    else if (row.IsMyCall && !row.IsCQ)
        r.Action = TAutoCallFollowUp::RepeatAndReset;
    // A row with both flags, such as a 73 sent to us, returns its index with the action Nothing.
    return r;
}

// Returns the first row addressed to us that is not a sign-off, or -1. A call typed in the entry
// must equal the sender.
int ChooseAutoAnswer(const std::vector<TJTCallRow>& rows, const QString& entryCall, bool entryExists)
{
    if (!entryExists)
        return -1;
    for (int i = 0; i < int(rows.size()); ++i) {
        const TJTCallRow& r = rows[size_t(i)];
        if (r.IsMyCall && !r.IsCQ && (entryCall.isEmpty() || entryCall == r.Call))
            return i;
    }
    return -1;
}

const std::vector<TAutoCallCondition>& AutoCallConditions()
{
    // The rows run from the highest bit to the lowest, the same order in which ChooseAutoCall
    // ranks them. Built once and shared by reference.
    static const std::vector<TAutoCallCondition> conditions = {
        {"NewCountry", "New country", true, 0x2000},
        {"NewBandMode", "New band/mode", false, 0x1000},
        {"NewBand", "New band", false, 0x0800},
        {"NewMode", "New mode", false, 0x0400},
        {"NewModeOnThisBand", "New mode on this band", false, 0x0200},
        {"NotCfm", "Not cfm", false, 0x0100},
        {"NotCfmBandMode", "Not cfm band/mode", false, 0x0080},
        {"NotCfmBand", "Not cfm band", false, 0x0040},
        {"NotCfmMode", "Not cfm mode", false, 0x0020},
        {"NotCfmModeOnThisBand", "Not cfm mode on this band", false, 0x0010},
        {"NewCall", "New Call", false, 0x0008},
        {"NewCall2", "New Call(On Band)", false, 0x0004},
        {"NewCall3", "New Call (On Band+Mode)", false, 0x0002},
    };
    return conditions;
}

// The filters are tested in turn and the first that rejects the row ends the search.
bool JTDecodeListed(const TJTCallRow& row, const QString& continent, bool alarmed, bool coloured,
                    const TJTViewFilters& f)
{
    if (row.IsMyCall || row.IsSelectedDXCall)
        return true;
    const uint32_t s = row.CountryStatus;
    if ((f.HideWorked && (s & 0x10000u)) || (f.HideBand && (s & 0x8000u)) || (f.HideBandMode && (s & 0x4000u)))
        return false;
    // These conditions add up: with OnlyAlarmed and OnlyCQ both set, a row must be alarmed and
    // also be a CQ.
    if ((f.OnlyAlarmed && !alarmed) || (f.OnlyColored && !coloured) || (f.OnlyCQ && !row.IsCQ))
        return false;
    // Each user filter that is on must be met, so OnlyLoTW with OnlyeQSL needs both flags. An
    // alarmed or coloured row escapes all three if its exemption is set.
    if (!((alarmed && f.NotUsersNotForAlarmed) || (coloured && f.NotUsersNotForColored)) &&
        ((f.OnlyLoTW && !row.LoTWUser) || (f.OnlyeQSL && !row.eQSLUser) || (f.OnlyHamlog && !row.HamlogUser)))
        return false;
    // A decode whose continent is unknown is kept, since an empty string is never looked up in the
    // list.
    if (!((alarmed && f.HideCallsNotForAlarmed) || (coloured && f.HideCallsNotForColored)) && !continent.isEmpty() &&
        f.HideContinents.contains(continent))
        return false;
    return true;
}

// --- Drawing and sort ------------------------------------------------------------------

namespace {
// Indexed by TJTColumn, so both tables must follow the order of that enum. These names also appear
// in the sort order text, so renaming one makes a stored order with the old name unreadable.
const char* const kJTFields[jtcColumnCount] = {"Call",    "Grid",     "DB",         "DeltaTime", "DeltaFreq", "Message",
                                               "ModeStr", "LoTWUser", "eQSLUser",   "HamlogUser", "Country",  "Distance"};
const char* const kJTTitles[jtcColumnCount] = {"Call",     "Grid",     "DB",         "DT",      "DF",      "Message",
                                               "Mode",     "LoTWUser", "eQSLUser",   "HamlogUser", "Country", "Distance"};
}  // namespace

QString JTColumnField(int column)
{
    return column >= 0 && column < jtcColumnCount ? QString::fromLatin1(kJTFields[column]) : QString();
}

QString JTColumnTitle(int column)
{
    return column >= 0 && column < jtcColumnCount ? QString::fromLatin1(kJTTitles[column]) : QString();
}

bool IsJTUserColumn(int column) { return column == jtcLoTWUser || column == jtcEQSLUser || column == jtcHamlogUser; }

bool JTUserFlag(const TJTCallRow& row, int column)
{
    // Any column other than the first two yields the Hamlog flag, so check IsJTUserColumn before
    // calling.
    return column == jtcLoTWUser ? row.LoTWUser : column == jtcEQSLUser ? row.eQSLUser : row.HamlogUser;
}

TJTCellLook JTCellLook(const TJTCallRow& row, int column)
{
    TJTCellLook look;
    const bool user = IsJTUserColumn(column);
    // Tested first, so a row without a call looks the same whatever its flags; its user columns
    // get no background.
    if (row.Call.isEmpty()) {
        look.FontColor = ColorToQColor(0xC0C0C0);
        look.Italic = true;
        if (!user)
            look.Background = ColorToQColor(clWhite);
        return look;
    }
    if (user) {
        look.Blank = !JTUserFlag(row, column);
        look.FontColor = ColorToQColor(0x0000FF);
        look.Bold = true;
        return look;
    }
    if (column == jtcCall) {
        TFont font = DefaultStatusFont();
        TColor color = clWhite;
        bool transparent = true;
        // Starts from the default font and a transparent white, then lets the country status
        // change them.
        GetStatusHighlight(row.CountryStatus, font, DefaultStatusFont(), clWhite, color, transparent);
        look.FontColor = ColorToQColor(font.Color());
        look.Bold = font.Style().testFlag(TFontStyle::fsBold);
        look.Italic = font.Style().testFlag(TFontStyle::fsItalic);
        look.Underline = font.Style().testFlag(TFontStyle::fsUnderline) || row.IsSelectedDXCall;
        // A transparent highlight leaves Background invalid, so the grid's own colour remains.
        if (!transparent)
            look.Background = ColorToQColor(color);
        return look;
    }
    look.Underline = row.IsSelectedDXCall;
    // Our own call takes precedence: a sign-off sent to us has both flags and gets this colour,
    // not the CQ one.
    if (row.IsMyCall)
        look.Background = ColorToQColor(0x8888FF);
    else if (row.IsCQ)
        look.Background = ColorToQColor(0x90EE90);
    return look;
}

QString JTSortOrderText(const TJTSortOrder& order)
{
    if (order.Field.isEmpty())
        return {};
    const QString dir = order.Descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    // Call is already the second key, so it is not added twice. Sorting by DB downwards gives "DB
    // DESC,Call DESC".
    if (order.Field == QLatin1String("Call"))
        return order.Field + dir;
    return order.Field + dir + QStringLiteral(",Call") + dir;
}

TJTSortOrder JTSortOrderFromText(const QString& text)
{
    TJTSortOrder order;
    // Only the part before the comma is read, because the second key follows from the first.
    const QStringList first = text.section(u',', 0, 0).split(u' ', Qt::SkipEmptyParts);
    if (first.isEmpty())
        return order;
    for (int c = 0; c < jtcColumnCount; ++c)
        if (c != jtcMessage && first[0] == QLatin1String(kJTFields[c]))
            order.Field = first[0];
    order.Descending = !order.Field.isEmpty() && first.size() > 1 && first[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    return order;
}

TJTSortOrder JTSortOrderAfterTitleClick(const TJTSortOrder& current, int column)
{
    TJTSortOrder order;
    if (column == jtcMessage || column < 0 || column >= jtcColumnCount)
        return order;
    order.Field = JTColumnField(column);
    // Clicking DB repeatedly gives ascending, descending, ascending; moving to another column
    // starts ascending again.
    order.Descending = current.Field == order.Field && !current.Descending;
    return order;
}
