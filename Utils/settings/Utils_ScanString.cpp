/*
 * Matches a text against a mask with wildcards and scanf-like directives and stores the values
 * found in the caller's variables. CompileScanMask turns the mask into a list of items once, and
 * ScanStringZr walks items and text side by side, asking TScanner::MatchItem about one item at a
 * time and going back to the latest "*" on a mismatch. Values wait in pending slots, one per entry
 * of the caller's list, because a match may still be undone. Only after the whole match does
 * commitValues check and write them.
 */
#include "Utils_ScanString.h"
#include <charconv>
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include <QStringView>
#include <cmath>
#include <limits>

bool TScanCharSet::Contains(QChar c) const
{
    // Both ends of a range belong to it. A reversed range such as "c-a" contains nothing, and
    // neither does an empty set.
    const char16_t u = c.unicode();
    for (const auto& r : Ranges)
        if (u >= r.first && u <= r.second)
            return true;
    return false;
}

namespace {

// Widths beyond this cannot match any text a caller hands over and would
// only risk overflow in position arithmetic.
constexpr int kMaxWidth = 1 << 24;

bool isAsciiDigit(QChar c)
{
    // ASCII only: QChar::isDigit would also accept digits of other scripts, which the number
    // conversion does not expect.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// "a", "a-c" (and, for classes, "^" before either) into `include` or
// `exclude`. False when an item is neither one character nor a range.
bool parseSetItems(QStringView body, bool allowExclude, TScanCharSet& include, TScanCharSet& exclude)
{
    qsizetype start = 0;
    for (;;) {
        // "A-Z,^Q,5" gives the includes A to Z and 5 and the exclude Q. An empty item, as in "[]"
        // or "a,,b", makes the set invalid, and a comma cannot be a member since it always
        // separates.
        qsizetype comma = body.indexOf(QLatin1Char(','), start);
        QStringView item = body.mid(start, (comma < 0 ? body.size() : comma) - start);
        TScanCharSet* target = &include;
        // The size test lets a lone "^" stand for itself.
        if (allowExclude && item.size() > 1 && item[0] == QLatin1Char('^')) {
            target = &exclude;
            item = item.mid(1);
        }
        if (item.size() == 1)
            target->Ranges.emplace_back(item[0].unicode(), item[0].unicode());
        else if (item.size() == 3 && item[1] == QLatin1Char('-'))
            target->Ranges.emplace_back(item[0].unicode(), item[2].unicode());
        else
            return false;
        if (comma < 0)
            return true;
        start = comma + 1;
    }
}

TMaskValue plainItem(QChar c, TMaskItemKind kind)
{
    TMaskValue v;
    v.MaskChar = c;
    v.Kind = kind;
    v.CharInclude = c;
    return v;
}

// A character taken as an ordinary mask character: "*", "?", "@" and "$"
// keep their meaning, everything else stands for itself.
TMaskValue ordinaryItem(QChar c)
{
    switch (c.unicode()) {
    case '*': return plainItem(c, TMaskItemKind::AnyRun);
    case '?': return plainItem(c, TMaskItemKind::AnyChar);
    case '@': return plainItem(c, TMaskItemKind::UpperLetter);
    case '$': return plainItem(c, TMaskItemKind::Digit);
    default: return plainItem(c, TMaskItemKind::Literal);
    }
}

void addItem(TMaskValueArray& items, TMaskValue&& item)
{
    // Consecutive "*" act as one.
    if (item.Kind == TMaskItemKind::AnyRun && !items.empty() && items.back().Kind == TMaskItemKind::AnyRun)
        return;
    if (items.size() == items.capacity())
        items.reserve(items.size() + 30);
    items.push_back(std::move(item));
}

} // namespace

bool CompileScanMask(const QString& mask, TMaskValueArray& items)
{
    // An empty mask compiles to no items. When false is returned the list may hold the items
    // compiled up to the error and must not be used.
    items.clear();
    const qsizetype n = mask.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = mask[i];
        if (c == QLatin1Char('%')) {
            qsizetype j = i + 1;
            int64_t width = 0;
            while (j < n && isAsciiDigit(mask[j])) {
                // The width is capped at every digit, so a long run of digits cannot overflow.
                // Without digits it stays 0, which for most directives means any length.
                width = std::min<int64_t>(width * 10 + (mask[j].unicode() - '0'), kMaxWidth);
                ++j;
            }
            if (j >= n) {
                // No letter follows: the "%" stands for itself, the digits too.
                addItem(items, plainItem(c, TMaskItemKind::Literal));
                ++i;
                continue;
            }
            const QChar letter = mask[j];
            TMaskValue v;
            v.MaskChar = letter;
            v.IsScan = true;
            v.Len = static_cast<int>(width);
            // Moved past the letter before the switch, because directives with arguments read them
            // from this position on.
            i = j + 1;
            switch (letter.unicode()) {
            case 'd': v.Kind = TMaskItemKind::Int; break;
            case 'D': v.Kind = TMaskItemKind::UInt; break;
            case 'l': v.Kind = TMaskItemKind::Int64; break;
            case 'L': v.Kind = TMaskItemKind::UInt64; break;
            case 'f': v.Kind = TMaskItemKind::Float; break;
            case 'w': v.Kind = TMaskItemKind::Word; break;
            case 'c': v.Kind = TMaskItemKind::Char; break;
            case 'p': v.Kind = TMaskItemKind::Spaces; break;
            case 'z': v.Kind = TMaskItemKind::SkipCount; break;
            case 's':
                v.Kind = TMaskItemKind::Text;
                // The stop character is only looked at, not consumed: in "%s," the text ends
                // before the comma, and the comma is then matched by its own item. At the end of
                // the mask there is no stop and the text runs to its end.
                if (i < n) {
                    v.HasStop = true;
                    // The character the text must hold there: past an
                    // escape, or the one member of a class like "[@]" (how a
                    // literal "*", "?", "@" or "$" is written).
                    if (mask[i] == QLatin1Char('\\') && i + 1 < n)
                        v.CharInclude = mask[i + 1];
                    else if (mask[i] == QLatin1Char('[') && i + 2 < n && mask[i + 2] == QLatin1Char(']') && mask[i + 1] != QLatin1Char('^'))
                        v.CharInclude = mask[i + 1];
                    else
                        v.CharInclude = mask[i];
                }
                break;
            case 'y': {
                v.Kind = TMaskItemKind::CharSetRun;
                // The set is mandatory, as in "%y[0-9,A-F]", and cannot hold excludes: "^A" is
                // neither one character nor a range.
                if (i >= n || mask[i] != QLatin1Char('['))
                    return false;
                qsizetype close = mask.indexOf(QLatin1Char(']'), i + 1);
                if (close < 0)
                    return false;
                TScanCharSet unused;
                if (!parseSetItems(QStringView(mask).mid(i + 1, close - i - 1), false, v.CharSetInclude, unused))
                    return false;
                i = close + 1;
                break;
            }
            case 'S':
                v.Kind = TMaskItemKind::Search;
                // Two spellings of the same search: "%3SABC" takes the next three mask characters,
                // and "%S[ABC]" takes what the brackets hold.
                if (v.Len > 0) {
                    v.SearchText = mask.mid(i, v.Len);  // fewer when the mask ends first
                    i += v.SearchText.size();
                } else {
                    if (i >= n || mask[i] != QLatin1Char('['))
                        return false;
                    qsizetype close = mask.indexOf(QLatin1Char(']'), i + 1);
                    if (close < 0)
                        return false;
                    v.SearchText = mask.mid(i + 1, close - i - 1);
                    i = close + 1;
                }
                break;
            case 'C':
                v.Kind = TMaskItemKind::SearchChar;
                // Two mask characters are consumed and the second is the one searched for, so
                // fewer than two make the mask invalid.
                if (i + 2 > n)
                    return false;
                v.CharInclude = mask[i + 1];
                i += 2;
                break;
            case '(': {
                v.Kind = TMaskItemKind::Alternatives;
                qsizetype close = mask.indexOf(QLatin1Char(')'), i);
                if (close < 0)
                    return false;
                // The order matters, because the matcher takes the first alternative that fits:
                // with "%(A|AB)" the text "AB" uses up only the "A".
                v.Alternatives = mask.mid(i, close - i).split(QLatin1Char('|'));
                i = close + 1;
                break;
            }
            default:
                // Not a directive: the "%" and the width are dropped.
                addItem(items, ordinaryItem(letter));
                // Continues the outer loop, so the unfinished item is not added. This makes "%%" a
                // literal percent sign and "%5x" a plain "x".
                continue;
            }
            addItem(items, std::move(v));
            continue;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 < n) {
                // The backslash takes away the special meaning of "%", "[", "{" and itself, but
                // "\*" is still a wildcard.
                addItem(items, ordinaryItem(mask[i + 1]));
                i += 2;
            } else {
                addItem(items, plainItem(c, TMaskItemKind::Literal));
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('[')) {
            // The class ends at the first "]", so a class cannot contain that character.
            qsizetype close = mask.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                return false;
            TMaskValue v = plainItem(c, TMaskItemKind::CharClass);
            if (!parseSetItems(QStringView(mask).mid(i + 1, close - i - 1), true, v.CharSetInclude, v.CharSetExclude))
                return false;
            addItem(items, std::move(v));
            i = close + 1;
            continue;
        }
        if (c == QLatin1Char('{')) {
            qsizetype close = mask.indexOf(QLatin1Char('}'), i + 1);
            if (close < 0)
                return false;
            TMaskValue v = plainItem(c, TMaskItemKind::NotAnyOf);
            // Each character between the braces counts by itself; comma and dash are members here,
            // not syntax. "{}" excludes nothing and accepts any character.
            for (qsizetype k = i + 1; k < close; ++k)
                v.CharSetExclude.Ranges.emplace_back(mask[k].unicode(), mask[k].unicode());
            addItem(items, std::move(v));
            i = close + 1;
            continue;
        }
        addItem(items, ordinaryItem(c));
        ++i;
    }
    return true;
}

namespace {

// What an item matched, kept until the whole match succeeds.
struct TPendingValue {
    // Cleared again when a match is undone; a slot still unset at the end leaves its variable
    // unchanged.
    bool Set = false;
    TMaskItemKind Kind = TMaskItemKind::Text;
    QString Text;  // the characters matched (numbers: as written)
    QChar Char;
};

// Tests single items against the text and keeps no position of its own, so the matcher can retry
// from anywhere. It refers to the caller's text without copying it, so that text must outlive the
// scanner.
class TScanner {
public:
    TScanner(const QString& text, QChar sep, int flags) : FText(text), FN(text.size()), FSep(sep), FFlags(flags) {}

    // The position after the item, or -1 when it does not match at `p`
    // (p < FN). `last` tells whether the item ends the mask.
    qsizetype MatchItem(const TMaskValue& it, qsizetype p, bool last, TPendingValue& out) const
    {
        // Reads a character before looking at the kind, which is why p must lie inside the text
        // even for items that can match nothing.
        const QChar c = FText[p];
        switch (it.Kind) {
        case TMaskItemKind::Literal: return c == it.CharInclude ? p + 1 : -1;
        case TMaskItemKind::AnyChar: return p + 1;
        case TMaskItemKind::UpperLetter: return (c.unicode() >= 'A' && c.unicode() <= 'Z') ? p + 1 : -1;
        case TMaskItemKind::Digit: return isAsciiDigit(c) ? p + 1 : -1;
        case TMaskItemKind::CharClass: {
            // Includes decide alone when there are any; a class of excludes only, such as
            // "[^A,^B]", accepts every other character.
            bool ok = it.CharSetInclude.IsEmpty() ? !it.CharSetExclude.Contains(c) : it.CharSetInclude.Contains(c);
            return ok ? p + 1 : -1;
        }
        case TMaskItemKind::NotAnyOf: return it.CharSetExclude.Contains(c) ? -1 : p + 1;
        case TMaskItemKind::Int:
        case TMaskItemKind::Int64:
        case TMaskItemKind::UInt:
        case TMaskItemKind::UInt64: {
            qsizetype q = p;
            // Only the signed kinds take a minus, and it does not count towards the width: "%2d"
            // takes all of "-15".
            if ((it.Kind == TMaskItemKind::Int || it.Kind == TMaskItemKind::Int64) && c == QLatin1Char('-'))
                ++q;
            qsizetype digits = countDigits(q, it.Len);
            // A width is exact: "%3d" fails on "12", and on "1234" it takes "123" and leaves "4"
            // for the next item.
            if (digits == 0 || (it.Len > 0 && digits != it.Len))
                return -1;
            return store(out, it.Kind, p, q + digits);
        }
        case TMaskItemKind::Float: {
            qsizetype q = p;
            if (c == QLatin1Char('-'))
                ++q;
            qsizetype end = q;
            int digits = 0;
            bool sep = false;
            // The width covers digits and separator but not the minus, so "%4f" takes "12.3" from
            // "12.345". A second separator ends the number: "1.2.3" gives "1.2".
            while (end < FN && (it.Len == 0 || end - q < it.Len)) {
                const QChar d = FText[end];
                if (isAsciiDigit(d))
                    ++digits;
                else if (d == FSep && !sep)
                    sep = true;
                else
                    break;
                ++end;
            }
            // At least one digit is needed, so a lone separator or minus does not match.
            if (digits == 0 || (it.Len > 0 && end - q != it.Len))
                return -1;
            return store(out, it.Kind, p, end);
        }
        case TMaskItemKind::Text:
        case TMaskItemKind::Word: {
            const bool word = it.Kind == TMaskItemKind::Word;
            // A word ends at a space, except as the last item of the mask, where it takes the rest
            // of the text with its spaces. A text item uses the stop found when the mask was
            // compiled.
            const bool hasStop = word ? !last : it.HasStop;
            const QChar stop = word ? QChar(QLatin1Char(' ')) : it.CharInclude;
            qsizetype end;
            if (it.Len > 0) {
                if (FN - p < it.Len)
                    return -1;
                // With a width, exactly that many characters are taken and the stop must not be
                // among them: "%3s," fails on "AB,C".
                end = p + it.Len;
                if (word || hasStop)
                    for (qsizetype k = p; k < end; ++k)
                        if (FText[k] == stop)
                            return -1;
            } else if (!hasStop) {
                end = FN;
            } else {
                // The stop may come at once, which gives an empty value: "%s," matches ",x" with
                // an empty text.
                end = FText.indexOf(stop, p);
                if (end < 0) {
                    if (!(FFlags & ssfTextMayEnd))
                        return -1;
                    end = FN;
                }
            }
            return store(out, it.Kind, p, end);
        }
        case TMaskItemKind::CharSetRun: {
            // Without a width the run may be empty; it still matches and still uses up a slot.
            qsizetype end = p;
            while (end < FN && (it.Len == 0 || end - p < it.Len) && it.CharSetInclude.Contains(FText[end]))
                ++end;
            if (it.Len > 0 && end - p != it.Len)
                return -1;
            return store(out, it.Kind, p, end);
        }
        case TMaskItemKind::Char:
            out.Set = true;
            out.Kind = it.Kind;
            out.Char = c;
            out.Text = QString(c);
            return p + 1;
        case TMaskItemKind::Spaces: {
            // No space at all is also a match.
            qsizetype end = p;
            while (end < FN && FText[end] == QLatin1Char(' '))
                ++end;
            return end;
        }
        case TMaskItemKind::SkipCount:
            // Without a width nothing is skipped; with one, that many characters must still be
            // there.
            if (it.Len == 0)
                return p;
            return FN - p >= it.Len ? p + it.Len : -1;
        case TMaskItemKind::Search: {
            // The text skipped on the way is not stored, and matching goes on right after the
            // found text.
            qsizetype k = FText.indexOf(it.SearchText, p);
            return k < 0 ? -1 : k + it.SearchText.size();
        }
        case TMaskItemKind::SearchChar: {
            qsizetype k = FText.indexOf(it.CharInclude, p);
            return k < 0 ? -1 : k + 1;
        }
        case TMaskItemKind::Alternatives: {
            QStringView rest = QStringView(FText).mid(p);
            for (const QString& alt : it.Alternatives)
                if (rest.startsWith(alt))
                    return p + alt.size();
            return -1;
        }
        case TMaskItemKind::AnyRun: break;  // handled by the matcher
        }
        return -1;
    }

private:
    qsizetype countDigits(qsizetype q, int len) const
    {
        // Counts no further than the width, so digits beyond it stay for the next item.
        qsizetype k = q;
        while (k < FN && (len == 0 || k - q < len) && isAsciiDigit(FText[k]))
            ++k;
        return k - q;
    }

    qsizetype store(TPendingValue& out, TMaskItemKind kind, qsizetype from, qsizetype to) const
    {
        // Returns the end position so that MatchItem can hand it straight on. The slot may be
        // written again if the match is retried.
        out.Set = true;
        out.Kind = kind;
        out.Text = FText.mid(from, to - from);
        return to;
    }

    const QString& FText;
    const qsizetype FN;
    const QChar FSep;
    const int FFlags;
};

bool isNumberKind(TMaskItemKind k)
{
    return k == TMaskItemKind::Int || k == TMaskItemKind::UInt || k == TMaskItemKind::Int64 ||
           k == TMaskItemKind::UInt64 || k == TMaskItemKind::Float;
}

// Converts a pending value for its slot; false with the reason otherwise.
struct TConverted {
    int64_t I = 0;
    double F = 0;
};

bool convertNumber(const TPendingValue& v, QChar sep, TConverted& out, QString& error)
{
    if (v.Kind == TMaskItemKind::Float) {
        QString t = v.Text;
        // Puts the number into the form from_chars gets below. With a comma as separator, ",5"
        // becomes "0.5", "-,5" becomes "-0.5" and "7," becomes "7".
        t.replace(sep, QLatin1Char('.'));
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
        if (t.startsWith(QLatin1Char('.')) || t.startsWith(QLatin1String("-.")))
            t.insert(t.indexOf(QLatin1Char('.')), QLatin1Char('0'));
        // Only "-", digits and "." are left: from_chars reads them exactly as
        // the C locale does, without the cost of a locale.
        const QByteArray latin = t.toLatin1();
        const auto [end, ec] = std::from_chars(latin.constData(), latin.constData() + latin.size(), out.F);
        // The whole text must be used up, not just a leading part; a number too large for a double
        // is reported through ec.
        const bool ok = ec == std::errc() && end == latin.constData() + latin.size() && !latin.isEmpty();
        if (!ok || !std::isfinite(out.F)) {
            error = QStringLiteral("'%1' is not a valid floating point value").arg(v.Text);
            return false;
        }
        return true;
    }
    bool ok = false;
    // All four integer kinds are read as signed 64-bit, and the 32-bit kinds must fit int32_t as
    // well: "3000000000" is an error for "%d" but not for "%l".
    out.I = v.Text.toLongLong(&ok);
    const bool wide = v.Kind == TMaskItemKind::Int64 || v.Kind == TMaskItemKind::UInt64;
    if (!ok || (!wide && (out.I < std::numeric_limits<int32_t>::min() || out.I > std::numeric_limits<int32_t>::max()))) {
        error = QStringLiteral("'%1' is not a valid integer value").arg(v.Text);
        return false;
    }
    // Filled in too, so that an integer item can go to a double variable.
    out.F = static_cast<double>(out.I);
    return true;
}

// Checks that every pending value fits its slot; writes them all only then.
bool commitValues(const std::vector<TPendingValue>& pending, const TScanValues& values, QChar sep, QString& error)
{
    std::vector<TConverted> converted(pending.size());
    const QString mismatch = QStringLiteral("Value %1 does not fit the type of its variable");
    for (size_t k = 0; k < pending.size(); ++k) {
        const TPendingValue& v = pending[k];
        // An item that was not reached has nothing to check.
        if (!v.Set)
            continue;
        if (isNumberKind(v.Kind) && !convertNumber(v, sep, converted[k], error))
            return false;
        const auto& target = values[k].Target;
        // The variable's type decides: an int32_t takes any integer item whose value fits, a
        // double takes any number, and a QChar takes "%c" or a text of one character. A target not
        // tested here accepts everything.
        bool fits = true;
        if (std::holds_alternative<int32_t*>(target))
            fits = isNumberKind(v.Kind) && v.Kind != TMaskItemKind::Float && converted[k].I >= std::numeric_limits<int32_t>::min() &&
                   converted[k].I <= std::numeric_limits<int32_t>::max();
        else if (std::holds_alternative<int64_t*>(target))
            fits = isNumberKind(v.Kind) && v.Kind != TMaskItemKind::Float;
        else if (std::holds_alternative<double*>(target))
            fits = isNumberKind(v.Kind);
        else if (std::holds_alternative<QChar*>(target))
            fits = v.Kind == TMaskItemKind::Char || (!isNumberKind(v.Kind) && v.Text.size() == 1);
        if (!fits) {
            // Values are counted from 1 in the message.
            error = mismatch.arg(k + 1);
            return false;
        }
    }
    for (size_t k = 0; k < pending.size(); ++k) {
        const TPendingValue& v = pending[k];
        if (!v.Set)
            continue;
        std::visit(
            [&](auto* p) {
                using T = std::remove_pointer_t<decltype(p)>;
                // A null pointer discards its value, though the value has been checked like the
                // others and can still make the scan fail.
                if (!p)
                    return;
                if constexpr (std::is_same_v<T, int32_t>)
                    *p = static_cast<int32_t>(converted[k].I);
                else if constexpr (std::is_same_v<T, int64_t>)
                    *p = converted[k].I;
                else if constexpr (std::is_same_v<T, double>)
                    *p = converted[k].F;
                else if constexpr (std::is_same_v<T, QChar>)
                    *p = v.Text.at(0);
                else
                    *p = v.Text;
            },
            values[k].Target);
    }
    return true;
}

} // namespace

// Keeps the compiled items so that one mask can be used on many texts without parsing it again. A
// malformed mask only clears Valid, and scanning with it returns 0.
TCompiledScanMask::TCompiledScanMask(const QString& mask) : Mask(mask), Valid(CompileScanMask(mask, Items)) {}

int ScanStringZr(const QString& text, const QString& mask, const TScanValues& values, QChar decimalSeparator, int flags)
{
    // Compiles the mask on each call; for a mask used repeatedly the overload below avoids that.
    return ScanStringZr(text, TCompiledScanMask(mask), values, decimalSeparator, flags);
}

int ScanStringZr(const QString& text, const TCompiledScanMask& compiled, const TScanValues& values,
                 QChar decimalSeparator, int flags)
{
    if (!compiled.Valid)
        return 0;
    const TMaskValueArray& items = compiled.Items;
    const QString& mask = compiled.Mask;

    const qsizetype n = text.size();
    const qsizetype itemCount = static_cast<qsizetype>(items.size());
    const bool storeStars = flags & ssfStoreStars;
    TScanner scanner(text, decimalSeparator, flags);
    // One slot for each variable of the caller. Items beyond them still have to match, but their
    // values go to scratch and are lost.
    std::vector<TPendingValue> pending(values.size());
    TPendingValue scratch;

    qsizetype i = 0, p = 0;
    size_t slot = 0;
    // The most recent "*": where it began, how far it reaches, the slot
    // counter after it and the slot its capture goes to (-1: none).
    qsizetype starItem = -1, starBegin = 0, starPos = 0;
    size_t starSlot = 0;
    int64_t captureSlot = -1;
    bool finalStar = false, allMatched = false;

    auto storeCapture = [&](qsizetype to) {
        // Does nothing before the first "*", when stars are not stored, or when the caller gave
        // too few variables.
        if (starItem >= 0 && captureSlot >= 0 && static_cast<size_t>(captureSlot) < pending.size()) {
            TPendingValue& v = pending[captureSlot];
            v.Set = true;
            v.Kind = TMaskItemKind::Text;
            v.Text = text.mid(starBegin, to - starBegin);
        }
    };
    // Back to the most recent "*", which absorbs one more character.
    auto backtrack = [&]() {
        // With no "*" so far, or with one that already reaches the end of the text, there is
        // nothing left to try.
        if (starItem < 0 || starPos >= n)
            return false;
        ++starPos;
        p = starPos;
        slot = starSlot;
        i = starItem + 1;
        // Values found after the "*" belong to the failed attempt. Those of earlier slots stay,
        // since the text before the "*" is not matched again.
        for (size_t k = starSlot; k < pending.size(); ++k)
            pending[k].Set = false;
        return true;
    };

    for (;;) {
        // For "*=%d" on "a=b=7" the "*" first takes "a", but "%d" fails on "b". It then grows to
        // "a=b", where "=" and "7" fit, and the result is 5.
        if (i == itemCount) {
            // All items have matched. Text left over is accepted only with ssfMatchBeginning;
            // otherwise the "*" takes one more character and the items after it are tried again.
            if (p == n || (flags & ssfMatchBeginning)) {
                allMatched = true;
                break;
            }
            if (!backtrack())
                return 0;
            continue;
        }
        const TMaskValue& it = items[i];
        if (it.Kind == TMaskItemKind::AnyRun) {
            // A new "*" fixes the extent of the one before it, so that capture is stored now,
            // before its position is overwritten.
            if (storeStars)
                storeCapture(starPos);
            // A "*" uses up a variable only with ssfStoreStars, so the flag changes which variable
            // the later values go to.
            captureSlot = storeStars ? static_cast<int64_t>(slot++) : -1;
            starItem = i;
            starBegin = p;
            // A "*" at the end of the mask takes the rest of the text, and nothing more needs
            // matching.
            if (i == itemCount - 1) {
                finalStar = true;
                starPos = p = n;
                break;
            }
            starPos = p;
            // Taken after the star's own slot was counted, so going back does not clear the star's
            // capture.
            starSlot = slot;
            ++i;
            continue;
        }
        // The "*" is handled above this test so that it can still match nothing at the end of the
        // text.
        if (p >= n)
            break;  // the text ends here: the flags decide
        TPendingValue& target = slot < pending.size() ? pending[slot] : scratch;
        // Must name the same kinds for which MatchItem fills its output, or values would land in
        // the wrong variables.
        const bool producesValue = isNumberKind(it.Kind) || it.Kind == TMaskItemKind::Text || it.Kind == TMaskItemKind::Word ||
                                   it.Kind == TMaskItemKind::CharSetRun || it.Kind == TMaskItemKind::Char;
        qsizetype q = scanner.MatchItem(it, p, i == itemCount - 1, target);
        if (q < 0) {
            if (!backtrack())
                return 0;
            continue;
        }
        // The slot is counted only after a match, so a failed item leaves it free for the next
        // attempt.
        if (producesValue)
            ++slot;
        p = q;
        ++i;
    }

    // Success is a final "*", a fully used mask, or with ssfTextMayEnd a text that ended before
    // the mask; the items not reached then leave their variables unchanged.
    if (!finalStar && !allMatched && !((flags & ssfTextMayEnd) && p == n))
        return 0;
    // The last "*" has its final extent only now.
    if (storeStars)
        storeCapture(starPos);

    QString error;
    if (!commitValues(pending, values, decimalSeparator, error)) {
        // With ssfNoConvertError a value that does not convert or fit counts as a plain mismatch,
        // without a message.
        if (flags & ssfNoConvertError)
            return 0;
        // Spot lines come from the internet on worker threads: never block one on a box.
        MSG(error + QStringLiteral("\r\nScanString = ") + text + QStringLiteral("\r\nMask = ") + mask,
            QStringLiteral("ScanStringZr error!"), MB_ICONERROR, IsMainThread());
        return 0;
    }
    // The number of characters used, so with ssfMatchBeginning the caller knows where the rest
    // begins. A match that uses none, such as "*" on an empty text, also gives 0.
    return static_cast<int>(finalStar ? n : p);
}
