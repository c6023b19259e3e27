/*
 * Passes the held modifier keys to the windows that have macro buttons. Each window is looked up
 * anew on every call and skipped when it is not there, so the order does not matter.
 */
#include "ShiftStateLink.h"
#include "app/links/spots/ClusterLink.h"
#include "contest/ContestMacros.h"
#include "contest/ContestMainForm.h"
#include "digital/macros/DigitalMacroButtons.h"
#include "digital/window/DigitalForm.h"
#include "radio/cw/CWForm.h"
#include "radio/voice/VoiceForm.h"
#include "spots/cluster/ClusterForm.h"

void CaptionMacroButtonsForShiftState(uint16_t modifiers)
{
    if (TContestMainForm* contest = TContestMainForm::Instance())
        ContestMacrosOf(contest)->SetButtonCaption(modifiers);
    if (TCWForm* cw = CWForm())
        cw->SetButtonCaption(modifiers);
    // The digital window can exist without its macro buttons, so both are checked.
    if (TDigitalForm* digital = DigitalForm(); digital && digital->MacroButtons)
        digital->MacroButtons->SetButtonCaption(modifiers);
    if (TVoiceForm* voice = VoiceForm())
        voice->SetButtonCaption(modifiers);
    if (TClusterForm* cluster = ClusterForm())
        cluster->SetMacrosButtonCaption(modifiers);
}
