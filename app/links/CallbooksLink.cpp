/*
 * Registers the callbook windows with their accessors and fills the hooks through which the entry,
 * grid and main windows reach the callbooks. The CD-ROM part has a lifetime: loaded through a
 * hook, removed by UninstallCallbooksLink.
 */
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
    // The capture copies the handler already in the hook before the assignment replaces it, so
    // earlier setup steps still run, and run first.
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
    // The look-up is taken out before the libraries are freed; in the other order a look-up could
    // still call into them.
    SetCDCallbookLookup(nullptr);
    FreeCDCallbooks();
}
