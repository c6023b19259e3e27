/*
 * Points three of the contest window's hooks at the macros, the information line and the worked
 * multipliers window; the caption hook does nothing when no macros object exists.
 */
#include "ContestTools.h"
#include "ContestInfoLine.h"
#include "ContestMacros.h"
#include "ContestMainForm.h"
#include "ContestMults.h"

void InstallContestToolsHooks()
{
    TContestWindowHooks& h = ContestWindowHooks();
    h.CaptionFKeys = [] {
        if (TContestMacros* m = ContestMacrosOf(TContestMainForm::Instance()))
            m->SetButtonCaption(0);
    };
    h.StartInformationLine = [](const QString& call) { StartContestInfo(call); };
    h.WorkedMults = [](int what) { WorkedMultsCommand(what); };
}
