#pragma once
// Topics: a CW macro text made ready before it is sent (the window's
//         preparation by port kind), and the Enter/Space step of the QSO
//         modes as a pure function (mode, key, modifiers, call, state,
//         received number -> template, actions, new state).
#include "radio/drivers/RigParam.h"
#include <QString>

// The after-RX flags a text sets: 1 clear the TX window, 2 store the QSO,
// 4 focus the QSO entry window.
constexpr int cwAfterRXClear = 1, cwAfterRXSave = 2, cwAfterRXFocus = 4;

// Brantor's kinds: none, COM, both LPT pin-outs, the radio's port, the
// OmniRig kinds (a CW character thread keys them).
bool IsCWThreadPortKind(TCWPTTPortType kind);

// The first step of sending a macro text. Removals ignore case: with
// "Auto send" every "[TX]" and "[RX]"; always "[RX][TX]" and "[TX][RX]".
// A TCI port swaps "<" and ">" and expands the text, then drops every
// "[TX]" and keeps what comes before the first "[RX]"; a Hamlib port
// expands it and keeps it up to and including the first "[RX]". Expanding
// replaces the RX words ("[RX:CSF]", "[RXSAVE]", "[RXCLEAR]",
// "[RXANDCLEAR]") by "[RX]", adding their flags to `afterRXFlags`, the
// fields by their values (ExpandMacroFields) and digits in braces by the
// cut-number style (the braces go).
QString PrepareCWMacroText(const QString& text, bool autoSend, TCWPTTPortType kind, int numberStyle,
                           int& afterRXFlags);
// The RX word of a bracket's inner text ("RX", "RX:CS", "RXSAVE", ...):
// true with its flags; false for any other word.
bool CWRXWordFlags(const QString& word, int& flags);
// Digits inside "{" and "}" by the cut-number style, the braces removed.
QString ApplyCutNumbers(const QString& text, int numberStyle);

// --- Enter/Space -----------------------------------------------------------

// The window whose keys run the step: 1 DXpedition (QSO entry), 2 DX
// hunter (QSO entry), 3 contest CQ, 4 contest S&P; 0 none.
enum TCWSendModeKind { cwmNone = 0, cwmDXpedition = 1, cwmDXHunter = 2, cwmContestCQ = 3, cwmContestSP = 4 };
enum TCWSendModeKey { cwkEnter, cwkSpace };

struct TCWSendModeInput {
    int Mode = cwmNone;
    TCWSendModeKey Key = cwkEnter;
    // Which modifiers are held: "alone" means that one and no other.
    bool Ctrl = false, Alt = false, Shift = false;
    bool HasCall = false;
    int State = 0;  // 0 idle, 1 CQ sent, 2 exchange sent
    bool ReceivedNumber = false;
    bool ContestVisible = false;  // S&P Space
};

// What the window does, in this order: store, focus, the template sent
// (with flag 2 when its save key is true and a call is typed), the focus
// given back to the call box.
enum TCWSendModeAction : unsigned {
    cwaNone = 0,
    cwaStoreContest = 1,
    cwaStoreQSOEntry = 2,
    cwaFocusNumber = 4,         // the first received-number box, text selected
    cwaFocusNumberOrCall = 8,   // S&P Space: the number box with a call typed, else the call box
    cwaFocusEntryCall = 16,     // the QSO entry call box
    cwaFocusCallAfter = 32,     // the call box, when its window is visible
};

struct TCWSendModeStep {
    bool Acted = false;       // false: the key is the window's own
    unsigned Actions = cwaNone;
    QString Section, Key;     // the template; empty key: none is sent
    QString SaveKey;          // the check that adds flag 2 (with a call typed)
    bool SaveAfterRX = false; // flag 2 whatever the file says
    int NewState = 0;
};
TCWSendModeStep CWSendModeStep(const TCWSendModeInput& in);
