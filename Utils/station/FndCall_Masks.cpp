/*
 * Compiles mask text into the item list that TCallMask::Match() walks, and answers two questions
 * about raw mask text that need no compiling. Compile() adds one item per wildcard, bracket group
 * or literal and leaves classes to CompileClass(); a false from either makes the mask invalid, and
 * such a mask matches nothing.
 */
#include "FndCall_Internal.h"

namespace FndCallDetail {

// "[a,b-d,^e]": comma-separated single characters or ranges, "^" excludes.
bool TCallMask::CompileClass(QStringView body, TMaskItem& item)
{
    item.kind = TMaskItem::Class;
    for (QStringView part : body.split(u',')) {
        bool negative = false;
        if (part.startsWith(u'^')) {
            negative = true;
            part = part.mid(1);
        }
        char16_t from, to;
        if (part.size() == 1) {
            from = to = part[0].unicode();
        } else if (part.size() == 3 && part[1] == u'-') {
            from = part[0].unicode();
            to = part[2].unicode();
        } else {
            // An empty part ends here too, so "[]" and "[A,]" are invalid.
            return false;
        }
        // The bitsets hold 256 codes; the bound also ends the loop when `to` is 0xFFFF.
        for (char16_t c = from; c <= to && c <= 255; ++c) {
            if (negative)
                item.exclude.set(c);
            else
                item.include.set(c);
        }
        if (!negative)
            item.hasInclude = true;
    }
    return true;
}

bool TCallMask::Compile(QStringView mask)
{
    for (qsizetype p = 0; p < mask.size(); ++p) {
        const QChar c = mask[p];
        TMaskItem item;
        if (c == u'*') {
            item.kind = TMaskItem::Star;
        } else if (c == u'?') {
            item.kind = TMaskItem::AnyChar;
        } else if (c == u'@') {
            item.kind = TMaskItem::Upper;
        } else if (c == u'$') {
            item.kind = TMaskItem::Digit;
        } else if (c == u'[') {
            const qsizetype close = mask.indexOf(u']', p + 1);
            if (close < 0 || !CompileClass(mask.mid(p + 1, close - p - 1), item))
                return false;
            p = close;
        } else if (c == u'{') {
            const qsizetype close = mask.indexOf(u'}', p + 1);
            if (close < 0)
                return false;
            item.kind = TMaskItem::NotIn;
            // Each character between the braces counts by itself, commas included: "{A,B}" rejects
            // A, B and ",".
            for (QChar x : mask.mid(p + 1, close - p - 1))
                if (x.unicode() <= 255)
                    item.include.set(x.unicode());
            p = close;
        } else if (c == u'\\' && p + 1 < mask.size()) {
            const QChar next = mask[++p];
            // "*", "?", "@" and "$" keep their meaning after "\".
            if (next == u'*' || next == u'?' || next == u'@' || next == u'$') {
                // Steps back onto the backslash so that the loop's ++p lands on the wildcard and
                // compiles it as one.
                --p;
                continue;
            }
            item.ch = next.unicode();
        } else {
            item.ch = c.unicode();
        }
        FItems.push_back(item);
    }
    return true;
}

bool HasMaskChars(QStringView text)
{
    for (QChar c : text)
        switch (c.unicode()) {
        case '*': case '?': case '@': case '$': case '[': case '{': case '\\':
            return true;
        default:
            break;
        }
    return false;
}

}  // namespace FndCallDetail

int32_t GetMaskLength(const QString& mask)
{
    // A brace group matches one character and so counts as one: "AB{CD}E" has 7 characters with
    // its braces at 2 and 5, giving 7 - 3 = 4.
    const qsizetype open = mask.indexOf(u'{');
    if (open >= 0) {
        const qsizetype close = mask.indexOf(u'}', open + 1);
        if (close >= 0)
            return static_cast<int32_t>(mask.size() - (close - open));
    }
    return static_cast<int32_t>(mask.size());
}
