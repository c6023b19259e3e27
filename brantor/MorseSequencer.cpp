/*
 * Queues text and turns it into one timed step per Next call. Feed only appends; Next consumes
 * speed codes as it reaches them, so a change applies from the following character on. Durations
 * are worked out afresh for each step, so SetTiming also takes effect in the middle of a
 * character.
 */
#include "MorseSequencer.h"
#include "cwkey/MorseCode.h"
#include <algorithm>

TElementDurations ElementDurations(const TKeyTiming& timing)
{
    TElementDurations d;
    // Keeps the divisor above zero; 120 cpm gives a dot of 50,000,000 ns.
    const int speed = std::clamp(timing.Speed, 1, 100000);
    d.Dot = 6000000000LL / speed;
    d.Dash = d.Dot * std::max(timing.Dash, 0) / 100;
    d.ElementGap = d.Dot * std::max(timing.DashDot, 0) / 100;
    d.LetterGap = d.Dot * std::max(timing.Letter, 0) / 100;
    d.WordGap = d.LetterGap * 7 / 3;
    return d;
}

void TMorseSequencer::Feed(const QString& text)
{
    for (QChar c : text) {
        // Text behind 0x14 is dropped until Clear.
        if (FEndFed)
            return;
        FItems.push_back(c.unicode());
        if (c.unicode() == 0x14)
            FEndFed = true;
    }
}

void TMorseSequencer::Clear()
{
    // FTiming stays, including any speed the codes have set.
    FItems.clear();
    FElements.clear();
    FSpeedDigits = -1;
    FEndFed = false;
}

TMorseSequencer::TStep TMorseSequencer::Next()
{
    TStep step;
    while (FElements.isEmpty() && !FItems.empty()) {
        const char16_t c = FItems.front();
        FItems.pop_front();
        if (FSpeedDigits >= 0) {
            if (c >= u'0' && c <= u'9') {
                FSpeedValue = FSpeedValue * 10 + (c - u'0');
                if (++FSpeedDigits == 3) {
                    FSpeedDigits = -1;
                    // "000" leaves the speed alone; "005" is raised to 10.
                    if (FSpeedValue > 0)
                        FTiming.Speed = std::clamp(FSpeedValue, MinKeySpeed, MaxKeySpeed);
                }
                continue;
            }
            FSpeedDigits = -1;  // a code cut short: the character counts as text
        }
        if (c == 0x14) {
            step.Kind = TStep::End;
            return step;
        }
        if (c == 0x15) {
            FSpeedDigits = 0;
            FSpeedValue = 0;
        } else if (c == u'<') {
            FTiming.Speed = std::clamp(FTiming.Speed + 20, MinKeySpeed, MaxKeySpeed);
        } else if (c == u'>') {
            FTiming.Speed = std::clamp(FTiming.Speed - 20, MinKeySpeed, MaxKeySpeed);
        } else if (c == u' ') {
            const TElementDurations d = ElementDurations(FTiming);
            step.Kind = TStep::Key;
            // The letter before already ended with its letter gap, so only the rest is added: 350
            // - 150 = 200 ms at 120 cpm.
            step.SpaceNs = std::max<int64_t>(d.WordGap - d.LetterGap, 0);
            return step;
        } else {
            // Empty for a character without a code, and the loop goes on.
            FElements = MorseElements(QChar(c));
        }
    }
    if (FElements.isEmpty())
        return step;
    const TElementDurations d = ElementDurations(FTiming);
    step.Kind = TStep::Key;
    step.MarkNs = FElements[0] == u'-' ? d.Dash : d.Dot;
    FElements.remove(0, 1);
    step.SpaceNs = FElements.isEmpty() ? d.LetterGap : d.ElementGap;
    return step;
}
