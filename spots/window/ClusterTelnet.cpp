/*
 * Sorts telnet lines into kinds by their text, colours them in a pane, and hands spot lines to the
 * parser that fits their form. It also prepares macro lines: ReplaceMacroWords fills in the
 * current values, and SplitMacroLine cuts the result into text and local commands. The functions
 * keep no state between calls.
 */
#include "ClusterTelnet.h"
#include "Utils/station/Spot.h"
#include "controls/EditZr.h"
#include "spotserver/SpotLine.h"
#include <QRegularExpression>
#include <cmath>

TTelnetLineColour TelnetLineColouring(const QString& line, bool highlightDXCalls)
{
    TTelnetLineColour c;
    // Spot lines return here even when nothing is highlighted: "DX de" plus a later colon also
    // fits the talk mask, so they would otherwise be coloured as talk.
    if (line.startsWith(QLatin1String("DX de"))) {
        if (highlightDXCalls && line.size() >= 40) {
            c.Kind = TTelnetLineColour::DXCall;
            c.From = 26;
            c.To = 38;
        }
        return c;
    }
    // The prefixes are tested before the mask, so "To ALL de X: hi" is an announcement although it
    // also looks like talk.
    if (line.startsWith(QLatin1String("To ALL")))
        c.Kind = TTelnetLineColour::Announce;
    else if (line.startsWith(QLatin1String("WWV")))
        c.Kind = TTelnetLineColour::WWV;
    else if (IsTalkMessageLine(line))
        c.Kind = TTelnetLineColour::Talk;
    if (c.Kind != TTelnetLineColour::None)
        c.To = int(line.size()) - 1;
    return c;
}

// DE needs a blank on both sides and a colon somewhere after it: "AB DE CD: hi" matches, "AB DE
// CD" does not.
bool IsTalkMessageLine(const QString& line)
{
    static const QRegularExpression mask(QStringLiteral("^.* DE .*:.*$"), QRegularExpression::CaseInsensitiveOption |
                                                                             QRegularExpression::DotMatchesEverythingOption);
    return mask.match(line).hasMatch();
}

void ColourTelnetLine(TEditZr& pane, int lineIndex, bool highlightDXCalls, const TTelnetColours& colours)
{
    if (lineIndex < 0 || lineIndex >= pane.LineCount())
        return;
    const TTelnetLineColour c = TelnetLineColouring(pane.GetStrings(lineIndex), highlightDXCalls);
    switch (c.Kind) {
    case TTelnetLineColour::None:
        return;
    case TTelnetLineColour::DXCall:
        pane.SetFontXY(c.From, lineIndex, c.To, lineIndex, clRed, clYellow, TFontStyle::fsBold);
        return;
    case TTelnetLineColour::Announce:
        pane.SetFontForLine(lineIndex, colours.Announce, pane.BackgroundColor(), pane.NewFontStyles());
        return;
    case TTelnetLineColour::WWV:
        pane.SetFontForLine(lineIndex, colours.WWV, pane.BackgroundColor(), pane.NewFontStyles());
        return;
    case TTelnetLineColour::Talk:
        pane.SetFontForLine(lineIndex, colours.Messages, pane.BackgroundColor(), pane.NewFontStyles());
        return;
    }
}

bool ParseTelnetSpotLine(const QString& line, TSpot& spot, const TSpotModes& modes)
{
    if (line.size() < MinTelnetSpotLineLength)
        return false;
    // Must come before the show-DX test, because the blank at index 2 of "DX de" would pass it
    // when the line ends with ">".
    if (line.startsWith(QLatin1String("DX de")))
        return ParseDXdeLine(line, spot, modes);
    const auto blankOrDigit = [&](int i) { return line[i] == QLatin1Char(' ') || line[i].isDigit(); };
    if ((blankOrDigit(0) || blankOrDigit(1) || blankOrDigit(2)) && line.endsWith(QLatin1Char('>')))
        return ParseShowDXLine(line, spot, modes);
    return false;
}

// Has to run before SplitMacroLine, which would turn a remaining "[CALL]" into a local command.
// 14074500 Hz gives 14074 and 14075500 Hz gives 14076.
QString ReplaceMacroWords(const QString& line, const TMacroWords& words)
{
    QString s = line;
    s.replace(QLatin1String("[CALL]"), words.Call);
    // std::nearbyint rounds halves to the even number in the default mode.
    s.replace(QLatin1String("[KHZ]"), QString::number(qint64(std::nearbyint(double(words.TxHz) / 1000.0))));
    s.replace(QLatin1String("[MODE]"), words.Mode);
    s.replace(QLatin1String("[BAND]"), words.Band);
    return s;
}

// "a[clear]b" gives text "a", local "CLEAR", text "b". In "abc[x" the bracket never closes, so all
// of it is one text step. Empty text between commands makes no step.
std::vector<TMacroStep> SplitMacroLine(const QString& line)
{
    std::vector<TMacroStep> steps;
    QString rest = line;
    while (!rest.isEmpty()) {
        const qsizetype open = rest.indexOf(QLatin1Char('['));
        const qsizetype close = open < 0 ? -1 : rest.indexOf(QLatin1Char(']'), open);
        if (open < 0 || close < 0) {
            steps.push_back({false, rest});
            break;
        }
        if (open > 0)
            steps.push_back({false, rest.left(open)});
        steps.push_back({true, rest.mid(open + 1, close - open - 1).toUpper()});
        rest = rest.mid(close + 1);
    }
    return steps;
}

// Pages 2 and 3 have their own section, such as "Telnet2Macros"; other numbers share
// "TelnetMacros".
QString TelnetMacroSection(int page)
{
    return QStringLiteral("Telnet") + (page == 2 || page == 3 ? QString::number(page) : QString()) +
           QStringLiteral("Macros");
}
