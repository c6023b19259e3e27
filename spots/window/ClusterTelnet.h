#pragma once
// The telnet panes' rules without a window: line colours, talk lines, the
// spot lines a click takes, and the macro buttons' words and local
// commands.
#include "Utils/settings/Utils_Color.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

struct TSpot;
struct TSpotModes;
class TEditZr;

// How one pane line is coloured.
struct TTelnetLineColour {
    enum TKind { None, DXCall, Announce, WWV, Talk } Kind = None;
    int From = 0, To = -1;  // character columns, both included (whole line: 0 .. length - 1)
};
TTelnetLineColour TelnetLineColouring(const QString& line, bool highlightDXCalls);
// The line matches "* DE *:*", case ignored.
bool IsTalkMessageLine(const QString& line);

struct TTelnetColours {
    TColor Announce = clGreen, WWV = clRed, Messages = clBlue;
};
// Colours line `lineIndex` of the pane by TelnetLineColouring: the call
// columns bold red on yellow, the other kinds the whole line in their colour
// on the pane's background in its font style.
void ColourTelnetLine(TEditZr& pane, int lineIndex, bool highlightDXCalls, const TTelnetColours& colours);

// A spot line of a pane (at least 70 characters): "DX de" lines, and
// show-DX answers whose first, second or third character is a blank or a
// digit and that end with ">". False for any other line or one that does
// not parse.
bool ParseTelnetSpotLine(const QString& line, TSpot& spot, const TSpotModes& modes);

// --- Macro buttons ---
// The words a macro line may hold and what stands for them now.
struct TMacroWords {
    QString Call;      // [CALL]
    uint64_t TxHz = 0; // [KHZ]: kilohertz, halves to the even number
    QString Mode;      // [MODE]
    QString Band;      // [BAND]
};
QString ReplaceMacroWords(const QString& line, const TMacroWords& words);
// One step of a macro line: text to send, or a bracketed local command
// (upper-cased: CONNECT, DISCONNECT, CLEAR; other words are dropped by the
// runner). A "[" without "]" after it goes out with the rest of the line.
struct TMacroStep {
    bool Local = false;
    QString Text;
    bool operator==(const TMacroStep&) const = default;
};
std::vector<TMacroStep> SplitMacroLine(const QString& line);
// "Telnet" + ("" / "2" / "3") + "Macros".
QString TelnetMacroSection(int page);
