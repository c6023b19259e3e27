/*
 * Opens the picture, scan and e-mail windows on the log that is open at that moment.
 * GridLogToolCommand turns a caption into a callable for the grid, while InstallLogToolWindows
 * fills the hooks through which the entry windows reach the same forms. Both paths share the ini
 * pointer in MainIniOfTools() and fetch the data set at the time of the click, so no command holds
 * on to a closed log.
 */
#include "GridLogTools.h"
#include "qso/logtools/PhotoForm.h"
#include "qso/logtools/SMTPForm.h"
#include "qso/entry/QSOEntryForm.h"
#include "GridForm.h"
#include "qso/manual/ManualEntryForm.h"
#include "log/LogDataModule.h"
#include "log/LogListener.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QPointer>

namespace {

// Returns a reference to the static pointer itself, so InstallLogToolWindows can assign through
// it.
const TZrIniFile*& MainIniOfTools()
{
    static const TZrIniFile* ini = nullptr;
    return ini;
}

TZrDataSet* LogDataSetOfTools()
{
    TLogDataModule* m = LogModule();
    return m && m->LogDataSet && m->LogDataSet->Active() ? m->LogDataSet.get() : nullptr;
}

QAction* ItemOf(TGridForm& grid, const QString& caption)
{
    for (QAction* a : grid.findChildren<QAction*>())
        if (a->text() == caption)
            return a;
    return nullptr;
}

}  // namespace

std::function<void()> GridLogToolCommand(const QString& caption, TGridForm& grid)
{
    // The commands keep this plain pointer, so they must not run after the grid is gone.
    TGridForm* g = &grid;
    if (caption == QLatin1String("Insert picture for QSO"))
        return [g, caption] {
            TZrDataSet* ds = LogDataSetOfTools();
            QPointer<QAction> item = ItemOf(*g, caption);
            if (item)
                item->setCheckable(true);
            // The item works as a toggle: with a picture window open, the command only closes it,
            // even if no log is active.
            if (TPhotoForm* open = PhotoForm()) {
                open->close();
                return;
            }
            if (!ds)
                return;
            // The callback clears the check mark; the QPointer turns null if the action is
            // destroyed first.
            ShowPhotoForm(*ds, g, [item] {
                if (item)
                    item->setChecked(false);
            });
            if (item)
                item->setChecked(true);
        };
    if (caption == QLatin1String("Scan QSL"))
        return [g] {
            static QPointer<TTwainForm> scan;
            TZrDataSet* ds = LogDataSetOfTools();
            // One scan window is kept and reused. When it is destroyed the QPointer becomes null,
            // and the next call builds a new one if a log is active.
            if (!scan && ds)
                scan = new TTwainForm(*ds, (StationHooks().DataFolder ? StationHooks().DataFolder() : QString()) + QStringLiteral("ScanFile/"), g);
            if (scan) {
                scan->show();
                scan->raise();
                scan->activateWindow();
            }
        };
    if (caption == QLatin1String("Send E-mail"))
        return [g] {
            TZrDataSet* ds = LogDataSetOfTools();
            const QString address = ds && !ds->IsEmpty() ? ds->Value(QStringLiteral("EMail")).toString() : QString();
            ShowSMTPForm(MainIniOfTools(), address, g);
        };
    return {};
}

void InstallLogToolWindows(const TZrIniFile* mainIni)
{
    // Only the pointer is stored, so the ini object must outlive these windows.
    MainIniOfTools() = mainIni;
    QSOEntryHooks().EMailWindow = [](const QString& address) { ShowSMTPForm(MainIniOfTools(), address); };
    ManualEntryHooks().SendEMail = [](const QString& address) { ShowSMTPForm(MainIniOfTools(), address); };
    ManualEntryHooks().ShowPhoto = [](const QString&) {
        if (TZrDataSet* ds = LogDataSetOfTools())
            ShowPhotoForm(*ds, nullptr);
    };
    // While the grid is the active window the open picture window follows its current QSO.
    static int listener = 0;
    TLogListener l;
    l.Scrolled = [](const TLogScrolled&) {
        if (GridForm() && GridForm()->isActiveWindow())
            if (TPhotoForm* form = PhotoForm())
                form->ShowPicture();
    };
    LogListeners().Put(listener, std::move(l));
}
