// The grid's paper-QSL items, print queue and real-time sends.
#include "GridForm.h"
#include "PrintQueue.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/qsl/QSLSenders.h"
#include "log/LogDataModule.h"
#include "log/LogHooks.h"
#include "log/QSORecordOps.h"
#include "controls/WaitForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

namespace {

// Builds the QSL, print queue and send menus and carries out their commands on the current QSO,
// the selected QSOs or the whole log. A change to the current QSO goes through an edit and post of
// the log data set, and one to the selection through UpdateSelectedField. Commands over the whole
// log work on its connection or module: they post an open edit first, read the view again
// afterwards and return to the QSO they started on. The PrintQueue field carries the state between
// them: "Q" queued, "P" printed, "N" not needed.
const QString PrintQueueField = QStringLiteral("PrintQueue");
// The empty print status is the empty text, never NULL.
const QString NoPrintStatus = QString(QLatin1String(""));

QString DataFolderPath()
{
    // A missing hook or an empty folder gives an empty string without a slash, so a name added to
    // it stays relative instead of starting at the root. "/data" becomes "/data/".
    QString f = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    if (!f.isEmpty() && !f.endsWith(u'/'))
        f += u'/';
    return f;
}

}  // namespace

// The hooks are looked at while the menu is built: an item whose hook is empty then gets no
// handler, so the hooks have to be set before this runs.
void TGridForm::BuildQSLMenus()
{
    const TGridFormHooks& h = GridFormHooks();
    // Makes the click handler of a current-QSO item. The inner lambda holds its own copy of the
    // values, as it runs long after this method has returned.
    auto current = [this](std::vector<std::pair<QString, QVariant>> values) {
        return [this, values] { SetCurrentQSOFields(values); };
    };
    QMenu* qsl = FMenu->addMenu(QStringLiteral("QSL..."));
    qsl->setObjectName(QStringLiteral("QSLMenu"));
    AddItem(qsl, QStringLiteral("QSLReceivedMenu"), QStringLiteral("QSL received"), false, current({{QStringLiteral("QSLR"), true}}));
    AddItem(qsl, QStringLiteral("QSLSentMenu"), QStringLiteral("QSL sent"), false, current({{QStringLiteral("QSLS"), true}}));
    AddItem(qsl, QStringLiteral("QSLReceivedSentMenu"), QStringLiteral("QSL received and sent"), false,
            current({{QStringLiteral("QSLR"), true}, {QStringLiteral("QSLS"), true}}));
    AddItem(qsl, QStringLiteral("QSLForAllStationMenu"), QStringLiteral("QSL received and sent for all QSO with current station"), false,
            [this] { QSLForAllWithCurrentStation(); });
    AddItem(qsl, QStringLiteral("QSLInfoMenu"), QStringLiteral("QSL information for QSO"), false,
            h.ShowWindow ? std::function<void()>([] { GridFormHooks().ShowWindow(QStringLiteral("EditQSLInfo")); }) : nullptr);
    AddItem(qsl, QStringLiteral("QSLNotNeedMenu"), QStringLiteral("QSL not need"), false, current({{PrintQueueField, QStringLiteral("N")}}));
    // Goes through HotKeys, so the menu item and the key with this id run the same command; the id
    // is also kept on the action for its caption. Ids 116 to 118 below work the same way.
    AddItem(qsl, QStringLiteral("QSLToPrintQueueMenu"), QStringLiteral("QSL to Print Queue"), false, [this] { HotKeys(115); })
        ->setProperty("HotKeyId", 115);
    AddItem(qsl, QStringLiteral("QSLPrintedMenu"), QStringLiteral("QSL printed"), false, current({{PrintQueueField, QStringLiteral("P")}}));
    AddItem(qsl, QStringLiteral("ClearPrintStatusMenu"), QStringLiteral("Clear Print status"), false, [this] { HotKeys(116); })
        ->setProperty("HotKeyId", 116);

    QMenu* selected = FMenu->addMenu(QStringLiteral("Selected QSO..."));
    selected->setObjectName(QStringLiteral("SelectedQSOMenu"));
    // The via items are told apart by "Buro" or "Direct" in their names.
    auto viaItems = [this](QMenu* parent, const QString& menuName, const QString& caption, const QString& prefix, int kind) {
        QMenu* m = parent->addMenu(caption);
        m->setObjectName(menuName);
        for (const char* via : {"Buro", "Direct"}) {
            const QString v = QString::fromLatin1(via);
            // The object name is made of prefix, via and "Menu": "SelQSLR" with "Buro" gives
            // "SelQSLRBuroMenu". The prefixes must differ between the three menus, or two actions
            // would share a name.
            AddItem(m, prefix + v + QStringLiteral("Menu"), QStringLiteral("via ") + v, false, [this, kind, v] { SetSelectedQSL(kind, v); });
        }
    };
    viaItems(selected, QStringLiteral("SetQSLSendMenu"), QStringLiteral("Set as QSL send"), QStringLiteral("SelQSLSend"), 0);
    AddItem(selected, QStringLiteral("SelQSLNotNeedMenu"), QStringLiteral("QSL not need"), false, [this] { SetSelectedPrintQueue(QStringLiteral("N")); });
    AddItem(selected, QStringLiteral("SelSendToPrintQueueMenu"), QStringLiteral("Send to Print Queue"), false, [this] { HotKeys(117); })
        ->setProperty("HotKeyId", 117);
    viaItems(selected, QStringLiteral("SetQSLReceivedPrintMenu"), QStringLiteral("Set as QSL received and Send to Print Queue"),
             QStringLiteral("SelQSLRPrint"), 2);
    AddItem(selected, QStringLiteral("SelQSLPrintedMenu"), QStringLiteral("Set as QSL printed"), false, [this] { SetSelectedPrintQueue(QStringLiteral("P")); });
    viaItems(selected, QStringLiteral("SetQSLReceivedMenu"), QStringLiteral("Set as QSL received"), QStringLiteral("SelQSLR"), 1);
    AddItem(selected, QStringLiteral("SelClearPrintStatusMenu"), QStringLiteral("Clear Print status"), false, [this] { HotKeys(118); })
        ->setProperty("HotKeyId", 118);

    QMenu* queue = FMenu->addMenu(QStringLiteral("Print Queue..."));
    queue->setObjectName(QStringLiteral("PrintQueueMenu"));
    // Needs all three label program hooks; with one of them empty the item gets no handler.
    AddItem(queue, QStringLiteral("SendPrintQueueMenu"), QStringLiteral("Send Print Queue to Tolvane"), false,
            h.QSLLabelFormFile && h.CheckLabelProgram && h.StartLabelProgram ? std::function<void()>([this] { SendPrintQueueToTolvane(); }) : nullptr);
    AddItem(queue, QStringLiteral("ExportPrintQueueMenu"), QStringLiteral("Export Print Queue to ADIF"), false, [this] { ExportPrintQueueToADIFCommand(); });
    AddItem(queue, QStringLiteral("SetPrintedAsSendMenu"), QStringLiteral("Set printed QSL as send"), false, [this] { SetPrintedQSLAsSent(); });

    const std::pair<const char*, uint64_t> sends[] = {{"eQSL", ADIFDesteQSL}, {"ClubLog", ADIFDestClublog}, {"QRZCOM", ADIFDestQRZCOM}, {"HRDlog", ADIFDestHRDlog}};
    for (const auto& [name, service] : sends) {
        // A plain copy, because a structured binding cannot be captured by a lambda in C++17.
        const uint64_t s = service;
        AddItem(FMenu, QStringLiteral("SendQSOTo") + QLatin1String(name) + QStringLiteral("Menu"), QStringLiteral("Send QSO to ") + QLatin1String(name), false,
                [this, s] { SendCurrentQSOToService(s); });
    }
}

// Writes all values in one post, so the data set's handlers see them together. False means that
// there was no current QSO or that the error has been shown.
bool TGridForm::SetCurrentQSOFields(const std::vector<std::pair<QString, QVariant>>& values)
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active() || ds.IsEmpty())
        return false;
    try {
        // An edit or insert already open is continued, so its pending changes are posted together
        // with these values.
        if (ds.State() != TDataSetState::dsEdit && ds.State() != TDataSetState::dsInsert)
            ds.Edit();
        for (const auto& [field, value] : values)
            ds.SetValue(field, value);
        ds.Post();
    } catch (const std::exception& e) {
        // Leaves the data set in browse state after a failure; everything pending in the row is
        // dropped, not only the values set here.
        if (ds.State() != TDataSetState::dsBrowse)
            ds.Cancel();
        ReportError(e);
        return false;
    }
    return true;
}

void TGridForm::QSLForAllWithCurrentStation()
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active() || ds.IsEmpty())
        return;
    // Key and call are read before the post and the refresh, since either may change which QSO is
    // current.
    const QVariant key = ds.GetBookmark();
    const QString call = ds.Value(QStringLiteral("Call")).toString();
    ShowWaitForm(QString(), false);
    bool ok = true;
    try {
        // The update below runs on the log's connection and not through the data set, so an open
        // edit is written first.
        if (ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert)
            ds.Post();
        SetQSLForCallInLog(FModule.LogConnection(), FModule.LogName(), call);
        FModule.RefreshGridForm(true);
    } catch (const std::exception& e) {
        ok = false;
        CloseWaitForm();
        ReportError(e);
    }
    CloseWaitForm();
    if (key.isValid() && ds.Active())
        ds.Locate(key);
    // Paper cards that count as confirmations confirm the country now.
    if (ok && CountedReceivedQSLFields().contains(QStringLiteral("QSLR")))
        RebuildStatistic(QStringLiteral("CountryStatistic"));
}

// Up to four bulk updates, stopping at the first that fails; fields already written stay written.
// Kind 2 with "Direct" sets QSLR to True, PrintQueue to "Q", QSLR_Date to today and QSLR_Legend to
// "Direct". Kind 0 does the same on the QSLS fields without the queue step.
void TGridForm::SetSelectedQSL(int kind, const QString& via)
{
    // Bulk dates are today's UTC day, as the log writes them for one QSO.
    const QString today = QString::number(TodayDayNumber());
    const QString flag = kind == 0 ? QStringLiteral("QSLS") : QStringLiteral("QSLR");
    if (!UpdateSelectedField(flag, QStringLiteral("True"), false, false))
        return;
    if (kind == 2 && !UpdateSelectedField(PrintQueueField, QStringLiteral("Q"), false, true))
        return;
    // The day is a number, so it goes in unquoted; the queue state and the legend are text and are
    // quoted.
    if (!UpdateSelectedField(flag + QStringLiteral("_Date"), today, false, false))
        return;
    UpdateSelectedField(flag + QStringLiteral("_Legend"), via, false, true);
}

// A null state is replaced by NoPrintStatus, which keeps NULL out of the field.
void TGridForm::SetSelectedPrintQueue(const QString& state) { UpdateSelectedField(PrintQueueField, state.isNull() ? NoPrintStatus : state, false, true); }

bool TGridForm::ExportPrintQueue(const QString& fileName, std::vector<int64_t>* keys)
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active())
        return false;
    const QVariant key = ds.GetBookmark();
    std::vector<int64_t> written;
    bool ok = false;
    try {
        if (ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert)
            ds.Post();
        ok = ExportPrintQueueOfLog(FModule, fileName, written);
    } catch (const std::exception& e) {
        // Closed before the message, in case the failure left the wait window open.
        CloseWaitForm();
        ReportError(e);
    }
    // Read again after a failure too, because the export changes the print states of the QSOs it
    // wrote.
    UpdateLogDataSet();
    if (key.isValid() && ds.Active())
        ds.Locate(key);
    // Handed over whatever the result, so the caller has to go by the return value and not by the
    // keys.
    if (keys)
        *keys = std::move(written);
    return ok;
}

void TGridForm::ExportPrintQueueToADIFCommand()
{
    const QString folder = GridFormHooks().LastOpenPath ? GridFormHooks().LastOpenPath() : QString();
    const QString file = AskSaveFileName(QStringLiteral("Convert to ADIF file"), QStringLiteral("ADIF file (*.adi)"), folder, QStringLiteral("adi"));
    if (!file.isEmpty())
        ExportPrintQueue(file);
}

// The checks that can stop the command come before the export, because a finished export marks the
// QSOs as printed. Only a failed program start after it has to be undone.
void TGridForm::SendPrintQueueToTolvane()
{
    const TGridFormHooks& h = GridFormHooks();
    if (!h.QSLLabelFormFile || !h.CheckLabelProgram || !h.StartLabelProgram)
        return;
    const QString form = h.QSLLabelFormFile();
    if (!QFileInfo::exists(form)) {
        MSG(QStringLiteral("File not found:\r\n") + form + QStringLiteral("\r\nGoto setup and check file name!"), QStringLiteral("Error!"),
            MB_OK | MB_ICONERROR);
        return;
    }
    // Without the program the queue stays as it is.
    if (!h.CheckLabelProgram())
        return;
    const QString adi = DataFolderPath() + QStringLiteral("Temp/TmpPrint.adi");
    // Removes the file of an earlier run, so an old queue cannot be taken for the new one.
    QFile::remove(adi);
    std::vector<int64_t> keys;
    if (!ExportPrintQueue(adi, &keys))
        return;
    if (h.StartLabelProgram(form, adi))
        return;
    // Nothing was printed: the QSOs just exported are queued again.
    try {
        // Takes just the keys of this export from "P" back to "Q"; QSOs that were printed earlier
        // keep their state.
        MovePrintQueueOfKeys(FModule.LogConnection(), FModule.LogName(), keys, QStringLiteral("P"), QStringLiteral("Q"));
    } catch (const std::exception& e) {
        ReportError(e);
    }
    // Needed a second time: ExportPrintQueue read the view while these QSOs still stood as
    // printed.
    UpdateLogDataSet();
}

// Works on the log by its name and not on the selection, so an empty view does not stop it.
// Today's day number is passed along for the sent date.
void TGridForm::SetPrintedQSLAsSent()
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active())
        return;
    const QVariant key = ds.GetBookmark();
    try {
        if (ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert)
            ds.Post();
        SetPrintedQSLAsSentInLog(FModule.LogConnection(), FModule.LogName(), TodayDayNumber());
        FModule.RefreshGridForm(true);
    } catch (const std::exception& e) {
        ReportError(e);
    }
    // Also runs after a failure, so the user stays on the same QSO either way.
    if (key.isValid() && ds.Active())
        ds.Locate(key);
}

void TGridForm::SendCurrentQSOToService(uint64_t service)
{
    const TZrDataSet& ds = *FModule.LogDataSet;
    if (!ds.Active() || ds.IsEmpty())
        return;
    // The QSO is handed over by its KeyField and not by its row; `service` is one of the ADIFDest
    // values set up in BuildQSLMenus.
    SendQSOToService(ds.Value(QStringLiteral("KeyField")).toLongLong(), service);
}
