/*
 * Readies a CW macro text for the port that will key it, and decides what Enter or Space does in
 * the QSO modes. PrepareCWMacroText runs the helpers in a fixed order: RX words give up their
 * flags and become plain "[RX]", fields are expanded, digits in braces are cut, and the result is
 * truncated at the first "[RX]". CWSendModeStep touches no window: it maps a snapshot of the input
 * to a step for the caller to carry out, with NewState in the same numbers as State. Nothing is
 * kept between calls.
 */
#include "CWMacroText.h"
#include "radio/keying/GetCharThread.h"
#include "radio/macros/CatMacro.h"

bool IsCWThreadPortKind(TCWPTTPortType kind)
{
    // The first test rests on the order of the enumerators: a kind placed before cwpttLPTAlt
    // counts as thread-keyed at once.
    return kind <= cwpttLPTAlt || kind == cwpttRadioPort || kind == cwpttOmniRig || kind == cwpttOmniRig_v2;
}

namespace {
void removeAllNoCase(QString& text, const QString& word) { text.remove(word, Qt::CaseInsensitive); }

// Every RX word becomes "[RX]", its flags added.
void normaliseRXWords(QString& text, int& flags)
{
    qsizetype start = text.indexOf(u'[');
    while (start >= 0) {
        const qsizetype end = text.indexOf(u']', start + 1);
        // An opening bracket without a closing one ends the scan.
        if (end < 0)
            return;
        int f = 0;
        if (CWRXWordFlags(text.mid(start + 1, end - start - 1), f)) {
            flags |= f;
            text.replace(start, end - start + 1, QStringLiteral("[RX]"));
            // The replacement is 4 characters long, so the search resumes right behind it.
            start = text.indexOf(u'[', start + 4);
        } else {
            // Moves on by one character only, so in "[[RXSAVE]" the inner bracket is still tried
            // after the outer one fails.
            start = text.indexOf(u'[', start + 1);
        }
    }
}
}  // namespace

bool CWRXWordFlags(const QString& word, int& flags)
{
    // The flags count only with a true result: "RX:CX" stores 1 for the C, then fails at the X.
    // "RX:SC" gives 2 | 1 = 3, and a bare "RX:" passes with 0.
    flags = 0;
    const QString w = word.toUpper();
    if (w == QLatin1String("RX"))
        return true;
    if (w == QLatin1String("RXSAVE")) {
        flags = cwAfterRXSave;
        return true;
    }
    if (w == QLatin1String("RXCLEAR") || w == QLatin1String("RXANDCLEAR")) {
        flags = cwAfterRXClear;
        return true;
    }
    if (!w.startsWith(QLatin1String("RX:")))
        return false;
    for (const QChar c : w.mid(3)) {
        if (c == u'C')
            flags |= cwAfterRXClear;
        else if (c == u'S')
            flags |= cwAfterRXSave;
        else if (c == u'F')
            flags |= cwAfterRXFocus;
        else
            return false;
    }
    return true;
}

QString ApplyCutNumbers(const QString& text, int numberStyle)
{
    QString out;
    out.reserve(text.size());
    bool inGroup = false, leading = true;
    for (const QChar c : text) {
        if (c == u'{') {
            inGroup = true;
            leading = true;
            continue;
        }
        if (c == u'}') {
            inGroup = false;
            continue;
        }
        out += inGroup ? CutNumberChar(c, numberStyle, leading) : c;
        // In "{001 05}" the first 0 of "001" and the 0 of "05" are passed as leading, the other
        // digits are not.
        leading = c == u' ';
    }
    return out;
}

QString PrepareCWMacroText(const QString& source, bool autoSend, TCWPTTPortType kind, int numberStyle,
                           int& afterRXFlags)
{
    QString text = source;
    if (autoSend) {
        removeAllNoCase(text, QStringLiteral("[TX]"));
        removeAllNoCase(text, QStringLiteral("[RX]"));
    }
    removeAllNoCase(text, QStringLiteral("[RX][TX]"));
    removeAllNoCase(text, QStringLiteral("[TX][RX]"));
    // Other port kinds get the text with fields and braces untouched, and afterRXFlags stays as it
    // was.
    if (kind != cwpttTCI && kind != cwpttHamlib)
        return text;
    if (kind == cwpttTCI) {
        for (QChar& c : text) {
            if (c == u'<')
                c = u'>';
            else if (c == u'>')
                c = u'<';
        }
    }
    // Flags are added to the caller's value, so it must be initialised. This step precedes the
    // search below, which knows only the plain word: "TU [RXSAVE] 73" becomes "TU [RX] 73" with
    // flag 2, and ends as "TU [RX]" for Hamlib and "TU " for TCI.
    normaliseRXWords(text, afterRXFlags);
    ExpandMacroFields(text);
    text = ApplyCutNumbers(text, numberStyle);
    const qsizetype rx = text.indexOf(QLatin1String("[RX]"), 0, Qt::CaseInsensitive);
    if (kind == cwpttTCI) {
        if (rx >= 0)
            text.truncate(rx);
        // Comes after the cut, as removing "[TX]" earlier would shift the position held in rx.
        removeAllNoCase(text, QStringLiteral("[TX]"));
    } else if (rx >= 0) {
        text.truncate(rx + 4);
    }
    return text;
}

TCWSendModeStep CWSendModeStep(const TCWSendModeInput& in)
{
    TCWSendModeStep s;
    const bool ctrlAlone = in.Ctrl && !in.Alt && !in.Shift;
    const bool altAlone = in.Alt && !in.Ctrl && !in.Shift;
    const bool shiftAlone = in.Shift && !in.Ctrl && !in.Alt;
    const bool enter = in.Key == cwkEnter;
    auto send = [&s](const char* section, const char* key, int newState) {
        s.Section = QLatin1String(section);
        s.Key = QLatin1String(key);
        s.NewState = newState;
    };
    // Assumed handled; the branches that leave the key to the window take it back.
    s.Acted = true;
    switch (in.Mode) {
    case cwmContestCQ:
        // With a call typed, Enter from idle sends NR and gives state 2. The next Enter sends TU
        // and stores if a number was received, else AGN; Shift+Enter sends AGN even with a number.
        if (!in.HasCall)
            send("ContestCQMode", in.State == 1 ? "CQ_AND_MYCALL" : "MYCALL", 1);
        else if (!enter)
            send("ContestCQMode", "CALL", 2);
        else if (ctrlAlone)
            s.Actions |= cwaStoreContest;  // new state 0
        else if (in.State != 2) {
            s.Actions |= cwaFocusNumber;
            send("ContestCQMode", "NR", 2);
        } else if (!shiftAlone && in.ReceivedNumber) {
            s.Actions |= cwaStoreContest;
            send("ContestCQMode", "TU", 0);
        } else {
            send("ContestCQMode", "AGN", 2);
        }
        if (!enter)
            s.Actions |= cwaFocusCallAfter;
        break;
    case cwmDXpedition:
        if (!enter)
            send("DXpedtionMode", in.HasCall ? "CALL" : "CQ_AND_MYCALL", in.HasCall ? 2 : 1);
        else if (!in.HasCall)
            send("DXpedtionMode", in.State == 1 ? "CQ_AND_MYCALL" : "MYCALL", 1);
        else if (ctrlAlone)
            s.Actions |= cwaStoreQSOEntry;
        else if (in.State == 2) {
            // The second Enter of a contact: RSTS gave state 2, TU returns to 0 and asks for the
            // save.
            send("DXpedtionMode", "TU", 0);
            s.SaveAfterRX = true;
        } else {
            send("DXpedtionMode", "RSTS", 2);
        }
        if (!enter)
            s.Actions |= cwaFocusCallAfter;
        break;
    case cwmContestSP:
        if (enter) {
            // Ctrl+Enter stores without sending only when there is a call; with none it goes on to
            // the QSL template.
            if (ctrlAlone && in.HasCall) {
                s.Actions |= cwaStoreContest;
            } else if (altAlone) {
                send("ContestSPMode", "QSL_ALT", 0);
                s.SaveKey = QStringLiteral("SAVEAFTERENTER_ALT");
            } else {
                send("ContestSPMode", "QSL", 0);
                s.SaveKey = QStringLiteral("SAVEAFTERENTER");
            }
            s.Actions |= cwaFocusCallAfter;
        } else if (in.ContestVisible) {
            s.Actions |= cwaFocusNumberOrCall;
            send("ContestSPMode", ctrlAlone ? "MYCALL_2" : "MYCALL", 0);
        } else {
            s.Acted = false;
        }
        break;
    case cwmDXHunter:
        if (enter) {
            if (ctrlAlone && in.HasCall) {
                s.Actions |= cwaStoreQSOEntry;
            } else {
                send("DXHunterMode", "QSL", 0);
                s.SaveKey = QStringLiteral("SAVEAFTERENTER");
            }
            s.Actions |= cwaFocusCallAfter;
        } else {
            s.Actions |= cwaFocusEntryCall;
            send("DXHunterMode", ctrlAlone ? "DE_MYCALL" : "MYCALL", 0);
        }
        break;
    default:
        s.Acted = false;
        break;
    }
    return s;
}
