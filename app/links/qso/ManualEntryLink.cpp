#include "ManualEntryLink.h"
#include "app/window/MainForm.h"
#include "log/LogListener.h"
#include "qso/grid/GridForm.h"
#include "callbooks/HamQTH.h"
#include "callbooks/QRZcom.h"
#include "callbooks/QRZru.h"
#include "callbooks/eQSLSearch.h"
#include "controls/WaitForm.h"
#include "qso/manual/ManualEntryForm.h"
#include <QLineEdit>

namespace {
bool ManualInetFound(const TManualInetResult& r)
{
    for (const QString* v : {&r.Name, &r.QTH, &r.State, &r.County, &r.WWLoc, &r.Via, &r.EMail, &r.Info, &r.IOTA})
        if (!v->isEmpty())
            return true;
    return false;
}
}  // namespace

void InstallManualEntryLink(TMainForm& mainForm)
{
    TMainForm* main = &mainForm;
    TManualEntryHooks& h = ManualEntryHooks();
    h.MainIni = main->MainIni.get();
    // The internet search's four services, each with its synchronous
    // look-up. The picture and e-mail windows do not exist yet: their hooks
    // stay empty (the editor says so).
    h.QRZCOMSearch = [](const QString& call, const QString& login, const QString& password, TManualInetResult& r) {
        GetCallDataFromQRZcom(login, password, call, r.EMail, r.WWLoc, r.County, r.State, r.Via, r.Info, r.QTH, r.Name);
        return ManualInetFound(r);
    };
    h.QRZRUSearch = [](const QString& call, const QString& login, const QString& password, TManualInetResult& r) {
        GetCallDataFromQRZru(login, password, call, r.WWLoc, r.County, r.State, r.QTH, r.Name);
        return ManualInetFound(r);
    };
    h.eQSLSearch = [](const QString& call, const QString&, const QString&, TManualInetResult& r) {
        GetCallDataFromeQSLSearch(call, r.Name, r.QTH, r.State, r.County, r.WWLoc);
        return ManualInetFound(r);
    };
    h.WaitShow = [](const QString& text) { ShowWaitForm(text, false); };
    h.WaitClose = [] { CloseWaitForm(); };
    h.HamQTHSearch = [](const QString& call, const QString& login, const QString& password, TManualInetResult& r) {
        GetCallDataFromHamQTH(login, password, call, r.Name, r.QTH, r.State, r.County, r.WWLoc, r.IOTA, r.Via, r.EMail);
        return ManualInetFound(r);
    };
    // One editor at a time: a second creation hands back the one that exists.
    RegisterFormClass(QStringLiteral("TQSOManuallyEntryForm"), [main](QWidget* owner) -> QWidget* {
        if (TQSOManuallyEntryForm* f = QSOManuallyEntryForm())
            return f;
        if (!main->LogDataModule)
            return nullptr;
        auto* form = new TQSOManuallyEntryForm(*main->LogDataModule, owner);
        form->setWindowFlag(Qt::Window);
        return form;
    });
    // The grid's double click and the duplicate of the current QSO open the
    // editor on the log data set's current row.
    GridFormHooks().ShowManualEditor = [main] {
        TQSOManuallyEntryForm* f = QSOManuallyEntryForm();
        if (!f) {
            static QPointer<QWidget> made;
            main->CreateAndShowForm(made, QStringLiteral("QSOManuallyEntry"), fcpTranslate | fcpCaptionPanel, caFree);
            f = QSOManuallyEntryForm();
        }
        if (!f)
            return;
        f->show();
        f->activateWindow();
        f->Follow();
        f->CallEdit()->setFocus();
    };
    static int editorListener = 0;
    TLogListener l;
    l.CopyAwaitsEditing = [] {
        if (GridFormHooks().ShowManualEditor)
            GridFormHooks().ShowManualEditor();
    };
    LogListeners().Put(editorListener, std::move(l));
}
