/*
 * Installs the contest plug-in host and registers a score window factory that hands back the
 * existing window, or makes one that deletes itself when closed.
 */
#include "ContestHostLink.h"
#include "MainForm.h"
#include "contest/ContestPluginHost.h"
#include "contest/ContestScoreForm.h"

void InstallContestHostLink()
{
    InstallContestPluginHost();
    RegisterFormClass(QStringLiteral("TContestScoreForm"), [](QWidget*) -> QWidget* {
        if (TContestScoreForm* form = ContestScoreForm())
            return form;
        auto* form = new TContestScoreForm;
        form->setAttribute(Qt::WA_DeleteOnClose);
        return form;
    });
}
