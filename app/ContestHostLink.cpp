#include "ContestHostLink.h"
#include "InsertSpot.h"
#include "MainForm.h"
#include "qso/entry/QSOEntryForm.h"
#include "contest/ContestPluginHost.h"
#include "contest/ContestScoreForm.h"
#include <QToolButton>

void InstallContestHostLink()
{
    InstallContestPluginHost();
    // Entries 6 to 8 act on the QSO entry window only; 11 takes a spot.
    TContestHostHooks& h = ContestHostHooks();
    h.GetFieldText = [](int fieldIdent) {
        const TQSOEntryForm* f = QSOEntryForm();
        return f ? f->GetTextFromEditForLogField(fieldIdent) : QString();
    };
    h.SetFieldText = [](int fieldIdent, const QString& text, bool onlyIfEmpty, bool silent) {
        if (TQSOEntryForm* f = QSOEntryForm())
            f->SetTextForEditForLogField(fieldIdent, text, onlyIfEmpty, silent);
    };
    h.SaveQSO = [] {
        if (TQSOEntryForm* f = QSOEntryForm())
            if (f->SaveButton)
                f->SaveButton->click();
    };
    h.InsertSpot = InsertSpot;
    RegisterFormClass(QStringLiteral("TContestScoreForm"), [](QWidget*) -> QWidget* {
        if (TContestScoreForm* form = ContestScoreForm())
            return form;
        auto* form = new TContestScoreForm;
        form->setAttribute(Qt::WA_DeleteOnClose);
        return form;
    });
}
