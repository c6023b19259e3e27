#include "CallbooksLink.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "callbooks/CDCallbooks.h"
#include "callbooks/QRZCallbookForm.h"
#include "qso/callbook/InternalCallbookForm.h"
#include "qso/callbook/RICTableForm.h"
#include "qso/callbook/SelectBaseAndLogForm.h"
#include "qso/entry/FindDataForCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/grid/GridForm.h"

namespace {

// One window of each kind: a second creation hands back the one there is.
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

}  // namespace

void InstallCallbooksLink(TMainForm&)
{
    RegisterCallbookWindow<TInternalCallbookForm>("TInternalCallbookForm", &InternalCallbookForm);
    RegisterCallbookWindow<TRICTableForm>("TRICTableForm", &RICTableForm);
    RegisterCallbookWindow<TQRZCallbookForm>("TQRZCallbookForm", &QRZCallbookForm);

    QSOEntryHooks().RefreshInternalCallbook = [] {
        if (TInternalCallbookForm* f = InternalCallbookForm())
            f->Refresh();
    };
    GridFormHooks().SelectBaseAndLog = [](QString& file, QString& table) { return SelectBaseAndLog(file, table); };

    MainFormHooks().LoadCDCallbooks = InitCDCallbooks;
    MainCommandHooks().SetupStep = [previous = MainCommandHooks().SetupStep](const QString& step) {
        if (previous)
            previous(step);
        if (step == QLatin1String("CDCallbooks"))
            InitCDCallbooks();
    };
    SetCDCallbookLookup([](TFindDataForCallDataClass& data) { FindCallInCDCallbooks(data.FCall, data.FName, data.FQTH); });
}

void UninstallCallbooksLink()
{
    SetCDCallbookLookup(nullptr);
    FreeCDCallbooks();
}
