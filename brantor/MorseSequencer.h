#pragma once
// Topics: what Brantor keys, as a pure sequence: the text of the map into
//         marks and spaces at the timing in force, with the speed codes.
#include "cwkey/CWServerCommands.h"
#include <QString>
#include <cstdint>
#include <deque>

// Nanoseconds of each part at a timing: the dot is 6000/cpm ms, the rest
// that many hundredths of a dot; a word space is 7/3 of the letter space
// (7 dots at the usual 3).
struct TElementDurations {
    int64_t Dot = 0, Dash = 0, ElementGap = 0, LetterGap = 0, WordGap = 0;
};
TElementDurations ElementDurations(const TKeyTiming& timing);

// Speeds the codes may set, characters per minute.
constexpr int MinKeySpeed = 10, MaxKeySpeed = 999;

// The map's text in, steps out. A step is a mark (key down) followed by a
// space (key up); a space character is a step without mark. "<" and ">"
// move the speed by +20 and -20 cpm, 0x15 and three digits set it, 0x14
// ends the transmission: the step after the last mark is End, given as
// soon as that mark is done (its space is not waited for). Characters
// without a code are skipped.
class TMorseSequencer {
public:
    struct TStep {
        enum TKind { None, Key, End } Kind = None;
        int64_t MarkNs = 0;   // 0: silence only
        int64_t SpaceNs = 0;  // the key-up time after the mark
    };
    void SetTiming(const TKeyTiming& timing) { FTiming = timing; }
    const TKeyTiming& Timing() const { return FTiming; }
    void Feed(const QString& text);
    // The next step; None when nothing waits (more text may follow).
    TStep Next();
    // Nothing waits beyond the character being keyed and End was not fed.
    bool WantsText() const { return FItems.empty() && !FEndFed; }
    bool EndFed() const { return FEndFed; }
    void Clear();

private:
    std::deque<char16_t> FItems;  // characters and codes not begun
    QString FElements;            // what is left of the character being keyed
    TKeyTiming FTiming;
    int FSpeedDigits = -1;        // 0..2 while reading the digits after 0x15
    int FSpeedValue = 0;
    bool FEndFed = false;
};
