#include "ContestHostLink.h"
#include "app/window/MainForm.h"
#include "contest/ContestPluginHost.h"
#include "contest/ContestScoreForm.h"

void InstallContestHostLink()
{
    InstallContestPluginHost();
    // Entries 6 to 8 (the QSO entry window) are filled by the host itself;
    // entry 11 takes a spot through the program services.
    RegisterFormClass(QStringLiteral("TContestScoreForm"), [](QWidget*) -> QWidget* {
        if (TContestScoreForm* form = ContestScoreForm())
            return form;
        auto* form = new TContestScoreForm;
        form->setAttribute(Qt::WA_DeleteOnClose);
        return form;
    });
}
