#pragma once
// Kavro3's wiring of the callbook windows and the CD-ROM callbooks: the
// classes for CreateAndShowForm ("InternalCallbook", "RICTable",
// "QRZCallbook") and their view saves, the internal callbook's refresh
// after the QSO entry window stored a call, the log chooser of the grid's
// "Copy QSO", and the CD-ROM callbooks' loading, settings step and look-up.
#include "app/window/MainForm.h"
#include <QString>

class TMainForm;

// Registers a window class for CreateAndShowForm and its view save; one
// window of the kind: a second creation hands back the one there is.
template <class TForm>
void RegisterCallbookWindow(const char* className, TForm* (*current)())
{
    RegisterFormClass(QLatin1String(className), [current](QWidget* owner) -> QWidget* {
        if (TForm* f = current())
            return f;
        return new TForm(owner);
    });
    RegisterFormViewSave(QLatin1String(className), [](QWidget* form) {
        if (auto* w = qobject_cast<TForm*>(form))
            w->SaveState();
    });
}

void InstallCallbooksLink(TMainForm& mainForm);
// The CD-ROM callbook libraries are let go (the main window goes).
void UninstallCallbooksLink();
