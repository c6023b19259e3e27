/*
 * Turns a character into its Morse elements, written as dots and dashes. Cyrillic letters are
 * first replaced by the Latin letter with the same code, or by a merge code and two letters whose
 * elements are sent as one sign. Latin letters, digits and signs are then looked up in tables. A
 * character found nowhere gives an empty string.
 */
#include "MorseCode.h"
#include <array>

namespace {
struct TCyrillic {
    char16_t Letter;
    const char* Latin;  // a leading '+' stands for the merge code
};
// The hard sign has an empty text, so it gives no elements at all.
const std::array<TCyrillic, 32> CyrillicTable = {{
    {u'А', "A"}, {u'Б', "B"}, {u'В', "W"}, {u'Г', "G"}, {u'Д', "D"},   {u'Е', "E"},   {u'Ж', "V"},   {u'З', "Z"},
    {u'И', "I"}, {u'Й', "J"}, {u'К', "K"}, {u'Л', "L"}, {u'М', "M"},   {u'Н', "N"},   {u'О', "O"},   {u'П', "P"},
    {u'Р', "R"}, {u'С', "S"}, {u'Т', "T"}, {u'У', "U"}, {u'Ф', "F"},   {u'Х', "H"},   {u'Ц', "C"},   {u'Ч', "+OE"},
    {u'Ш', "+OT"}, {u'Щ', "Q"}, {u'Ъ', ""}, {u'Ы', "Y"}, {u'Ь', "X"}, {u'Э', "+UI"}, {u'Ю', "+IM"}, {u'Я', "+AA"},
}};

// Indexed by the distance from 'A', so the order must stay alphabetical.
const char* const Letters[26] = {".-",   "-...", "-.-.", "-..",  ".",    "..-.", "--.",  "....", "..",
                                 ".---", "-.-",  ".-..", "--",   "-.",   "---",  ".--.", "--.-", ".-.",
                                 "...",  "-",    "..-",  "...-", ".--",  "-..-", "-.--", "--.."};
const char* const Digits[10] = {"-----", ".----", "..---", "...--", "....-",
                                ".....", "-....", "--...", "---..", "----."};
struct TSign {
    char16_t Char;
    const char* Elements;
};
const std::array<TSign, 17> Signs = {{{u'.', ".-.-.-"},  {u',', "--..--"},  {u'?', "..--.."},  {u'\'', ".----."},
                                      {u'!', "-.-.--"},  {u'/', "-..-."},   {u'(', "-.--."},   {u')', "-.--.-"},
                                      {u'&', ".-..."},   {u':', "---..."},  {u';', "-.-.-."},  {u'=', "-...-"},
                                      {u'+', ".-.-."},   {u'-', "-....-"},  {u'"', ".-..-."},  {u'$', "...-..-"},
                                      {u'@', ".--.-."}}};

QString latinElements(QChar c)
{
    // Expects a capital letter; a small one matches no table and gives an empty string.
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return QLatin1String(Letters[u - u'A']);
    if (u >= u'0' && u <= u'9')
        return QLatin1String(Digits[u - u'0']);
    for (const TSign& s : Signs)
        if (s.Char == u)
            return QLatin1String(s.Elements);
    return QString();
}
}  // namespace

QString CyrillicAsLatin(QChar c)
{
    const char16_t u = c.toUpper().unicode();
    for (const TCyrillic& t : CyrillicTable) {
        if (t.Letter != u)
            continue;
        // The table's '+' is only a marker and is replaced by MorseMergeCode: "+OE" becomes the
        // merge code followed by "OE".
        if (t.Latin[0] == '+')
            return QChar(MorseMergeCode) + QLatin1String(t.Latin + 1);
        return QLatin1String(t.Latin);
    }
    // Returned as it came, without the change to upper case, which served only the search.
    return QString(c);
}

QString MorseElements(QChar c)
{
    const QChar upper = c.toUpper();
    const QString latin = CyrillicAsLatin(upper);
    if (latin.isEmpty())
        return QString();
    // A typed '+' also ends here as a single character and is keyed as a sign, not taken for a
    // merge.
    if (latin.size() == 1)
        return latinElements(latin[0]);
    if (latin[0] == QChar(MorseMergeCode))
        return latinElements(latin[1]) + latinElements(latin[2]);
    return QString();
}
