/*
 * Joins the internet look-ups, the callbook windows and the CD-ROM callbooks to the main program.
 * The look-up code reaches the program through one host object, which answers from the main
 * window, the QSO entry window, the manual editor and the log data set, and writes found values
 * back to them. Installing registers the window classes and fills the hooks of the timer, the hot
 * keys, the grid and the settings steps. The host keeps a reference to the main window, so
 * uninstalling has to happen while that window still exists, and its steps run in a fixed order.
 */
#include "CallbooksLink.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/window/TimersKavro.h"
#include "callbooks/CDCallbooks.h"
#include "callbooks/CallbookHost.h"
#include "callbooks/QRZCallbookForm.h"
#include "callbooks/SearchInInternet.h"
#include "callbooks/Quillbeck.h"
#include "callbooks/dxinfo/DXInfoForms.h"
#include "app/window/HotKeyCommands.h"
#include "controls/WaitForm.h"
#include "Utils/net/HTTPSendThread.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/dataset/ZrDataSet.h"
#include "qso/call/ActiveCall.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "qso/entrytools/ViewPictureForm.h"
#include "qso/manual/ManualEntryForm.h"
#include "qso/callbook/InternalCallbookForm.h"
#include "qso/callbook/RICTableForm.h"
#include "qso/callbook/SelectBaseAndLogForm.h"
#include "qso/entry/FindDataForCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/grid/GridForm.h"
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <utility>

namespace {

// The field's index in the log data set; -1 when it has none.
int logFieldIndex(const TZrDataSet& ds, const QString& field)
{
    for (int i = 0; i < ds.FieldCount(); ++i)
        if (ds.Field(i).FieldName == field)
            return i;
    return -1;
}

// Kavro3's side of the internet look-ups: its windows, the current call,
// the QSO entry window, the manual editor, "Lock windows" and the keys.
class TKavroCallbookHost : public TCallbookHost {
public:
    explicit TKavroCallbookHost(TMainForm& mainForm) : FMain(mainForm) {}

    QWidget* CreateAndShowForm(const QString& windowName, bool noFocus) override
    {
        TMainMenu* menu = MainMenu();
        if (!menu)
            return nullptr;
        // The menu owns this reference and CreateAndShowForm fills it in place, so the menu and
        // the look-up share one window per name. It can still be null afterwards, which is why the
        // tick and the return value below allow for that.
        QPointer<QWidget>& ref = menu->FormReference(windowName);
        FMain.CreateAndShowForm(ref, windowName, fcpTranslate | fcpCaptionPanel | (noFocus ? unsigned(fcpNoFocus) : 0u), caNone);
        // The window's menu item ticks as when the operator opened it.
        for (const TWindowCommand& c : WindowCommandTable())
            if (c.Name == windowName)
                if (QAction* item = menu->Item(c.Item); item && item->isCheckable())
                    item->setChecked(ref && ref->isVisible());
        return ref.data();
    }
    // The leading :: matters here and in the other members that share a name with a global
    // function: without it the member would find itself instead of that function.
    QString ActiveCall() override { return ::ActiveCall() ? ::ActiveCall()->Call() : QString(); }
    bool ActiveCallIsQSOEntryForm() override { return ::ActiveCall() && ::ActiveCall()->IsQSOEntryForm(); }
    // Asks whether the window object exists, not whether it is visible; ManualEditorOpen below
    // also demands visibility.
    bool ContestWindowOpen() override { return MainMenu() && MainMenu()->FormReference(QStringLiteral("ContestMain")); }

    // The picture pop-up over the look-up window, created once and kept; the
    // entry right after the operator closed it does not open it again.
    void ShowPictureViewer(const QImage& picture, const QRect& bounds, bool resizePicture, const QString& saveFolder,
                           const QString& fileName) override
    {
        // Reads the flag and clears it in one step, so a close by the operator suppresses one
        // picture: the next call returns here, the one after it shows the window again.
        if (std::exchange(PictureClosedByOperator(), false))
            return;
        if (!ViewPictureForm)
            ViewPictureForm = new TViewPictureForm;
        TViewPictureForm* v = ViewPictureForm;
        const QScreen* screen = QGuiApplication::screenAt(bounds.center());
        // screenAt gives null when the centre of the bounds lies on no screen, for example after a
        // monitor was unplugged. The primary screen stands in, and without one the bounds
        // themselves serve as the available area.
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        bool resize = resizePicture;
        const QRect r = PictureViewerBounds(picture.size(), bounds, screen ? screen->availableGeometry() : bounds, resize);
        v->PhotoBitmap = QPixmap::fromImage(picture);
        v->ResizePicture = resize;
        // Creates missing parent folders too, and does nothing harmful when the folder is already
        // there; the result is not checked, so the picture is shown either way.
        QDir().mkpath(saveFolder);
        v->SaveFolder = saveFolder;
        v->SaveFileName = fileName;
        v->setGeometry(r);
        // Must be set before show(): the pop-up then appears without taking the keyboard focus
        // from the window the operator is typing in.
        v->setAttribute(Qt::WA_ShowWithoutActivating);
        v->show();
        v->raise();
        v->update();
    }
    bool QSOEntryExists() override { return QSOEntryForm() != nullptr; }
    QString QSOEntryCall() override
    {
        TQSOEntryForm* entry = QSOEntryForm();
        return entry && entry->CallEdit ? entry->CallEdit->Text() : QString();
    }
    QString QSOEntryFieldText(int logField) override
    {
        TQSOEntryForm* entry = QSOEntryForm();
        return entry ? entry->GetTextFromEditForLogField(logField) : QString();
    }
    void SetQSOEntryFieldText(int logField, const QString& text) override
    {
        if (TQSOEntryForm* entry = QSOEntryForm())
            entry->SetTextForEditForLogField(logField, text, false, false);
    }
    bool QSOEntryIsPortableCall() override { return QSOEntryForm() && QSOEntryForm()->IsPortableCall(); }
    QList<QPair<int, QString>> QSOEntryVisibleLogFields() override
    {
        QList<QPair<int, QString>> fields;
        if (TQSOEntryForm* entry = QSOEntryForm()) {
            QStringList names;
            entry->GetVisibleLogFields(names);
            // Names without a log field index are dropped, so the result can be shorter than the
            // list of visible fields; the order of the rest is kept.
            for (const QString& name : names)
                if (const int index = ::IndexOfLogField(name); index >= 0)
                    fields.append({index, name});
        }
        return fields;
    }
    int IndexOfLogField(const QString& name) override { return ::IndexOfLogField(name); }

    bool ManualEditorOpen() override { return QSOManuallyEntryForm() && QSOManuallyEntryForm()->isVisible(); }
    QString ManualEditorCall() override
    {
        TQSOManuallyEntryForm* editor = QSOManuallyEntryForm();
        return editor && editor->CallEdit() ? editor->CallEdit()->text() : QString();
    }
    // The editor shows the record's fields: what the record holds is what its edit shows.
    QString ManualEditorFieldText(const QString& field) override
    {
        TZrDataSet* ds = logDataSet();
        // The field is checked before its value is read. No open log or an unknown field gives an
        // empty string, which the caller cannot tell from an empty field.
        return ds && ds->Active() && logFieldIndex(*ds, field) >= 0 ? ds->Value(field).toString() : QString();
    }
    void WriteManualEditorLogField(const QString& field, const QString& value) override
    {
        TZrDataSet* ds = logDataSet();
        TQSOManuallyEntryForm* editor = QSOManuallyEntryForm();
        // Without an open log, a matching field or an editor the value is dropped silently.
        if (!ds || !ds->Active() || logFieldIndex(*ds, field) < 0 || !editor)
            return;
        // Edit() is called just for a record not yet being edited or inserted, so changes the
        // operator has already begun stay part of the same edit.
        if (ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert)
            ds->Edit();
        ds->SetValue(field, value);
        // The value went into the record, not into the edit control, so the editor is told to read
        // the record again. There is no Post() here: storing is left to the editor, unlike in
        // SetCurrentLogRecordField.
        editor->Follow();
    }

    void SetCurrentLogRecordField(const QString& call, const QString& field, const QString& value) override
    {
        TZrDataSet* ds = logDataSet();
        // The current row must still hold the call that was looked up. If the operator has moved
        // to another station's row in the meantime, the answer is discarded instead of being
        // written into the wrong QSO.
        if (!ds || !ds->Active() || ds->IsEmpty() || ds->RecNo() <= 0 || logFieldIndex(*ds, field) < 0 ||
            ds->Value(QStringLiteral("Call")).toString() != call)
            return;
        if (ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert)
            ds->Edit();
        // Post() stores the record at once. If it was already being edited, the changes pending in
        // it are stored along with this field.
        ds->SetValue(field, value);
        ds->Post();
    }

    TZrConnection* LogConnection() override
    {
        // The connection is lent, not handed over: it belongs to the log data module, and null
        // means that no log is open.
        return FMain.LogDataModule && FMain.LogDataModule->LogDataSet && FMain.LogDataModule->LogDataSet->Active()
                   ? &FMain.LogDataModule->LogConnection()
                   : nullptr;
    }
    QString ActiveLogTable() override { return FMain.LogDataModule ? FMain.LogDataModule->LogName() : QString(); }
    void LogDataSetOpenAndSort() override
    {
        if (FMain.LogDataModule)
            FMain.LogDataModule->LogDataSetOpenAndSort(true);
    }

    bool LockWindows() override
    {
        const QAction* lock = MainMenu() ? MainMenu()->Item(QStringLiteral("LockWindowsMenu")) : nullptr;
        return lock && lock->isChecked();
    }
    void MainFormKeyDown(QKeyEvent* event) override { ForwardKeyToMainForm(event); }
    void HandCallToDXInfoWindows(const QString& call) override { ::HandCallToDXInfoWindows(call); }

private:
    TZrDataSet* logDataSet() const { return FMain.LogDataModule ? FMain.LogDataModule->LogDataSet.get() : nullptr; }
    TMainForm& FMain;
};

// Owns the host, while SetCallbookHost receives a bare pointer to it; that pointer has to be
// withdrawn before this is reset.
std::unique_ptr<TKavroCallbookHost> gCallbookHost;

}  // namespace

void InstallCallbooksLink(TMainForm& mainForm)
{
    // The internet look-ups: the services, their windows by class name,
    // the host and the look-up timer's step.
    RegisterCallbookServices();
    for (const QString& className : CallbookFormClassNames())
        RegisterFormClass(className, [className](QWidget* owner) -> QWidget* {
            // Finds the search kind with this class name and hands back its window if one is open.
            // Otherwise, or for a class that belongs to no kind, the factory below makes the
            // window, and a class without a factory gives null.
            for (uint8_t kind = skQRZRU; kind <= skClublog; ++kind)
                if (className == QLatin1String(SearchKindInfo(kind)->ClassName))
                    if (TSearchInInternetForm* open = GetInternetSearchForm(kind))
                        return open;
            const auto make = CallbookFormFactory(className);
            return make ? make(owner) : nullptr;
        });
    RegisterFormClass(QStringLiteral("TQuillbeckForm"), [](QWidget* owner) -> QWidget* {
        if (TQuillbeckForm* open = QuillbeckForm())
            return open;
        return new TQuillbeckForm(owner);
    });
    // The DX information windows, their progress and the hot key's search.
    for (const QString& className : DXInfoFormClassNames())
        RegisterFormClass(className, [className](QWidget* owner) { return CreateDXInfoForm(className, owner); });
    // Starts from the wait window's own hooks and replaces one of them, so the remaining progress
    // display keeps working.
    THTTPProgressHooks progress = WaitFormHTTPProgressHooks();
    progress.WebWindowDownload = [](THTTPProgressForm form, int64_t total, int64_t done) { DXInfoWebWindowDownload(form, total, done); };
    SetHTTPProgressHooks(progress);
    HotKeyWindows().LookUpSearch = [](const QString& window) { LookUpSearchInWindow(window); };
    gCallbookHost = std::make_unique<TKavroCallbookHost>(mainForm);
    SetCallbookHost(gCallbookHost.get());
    if (mainForm.Timers)
        mainForm.Timers->OnInternetSearch = [] { SearchInInternetBaseTimerStep(); };

    RegisterCallbookWindow<TInternalCallbookForm>("TInternalCallbookForm", &InternalCallbookForm);
    RegisterCallbookWindow<TRICTableForm>("TRICTableForm", &RICTableForm);
    RegisterCallbookWindow<TQRZCallbookForm>("TQRZCallbookForm", &QRZCallbookForm);

    QSOEntryHooks().RefreshInternalCallbook = [] {
        if (TInternalCallbookForm* f = InternalCallbookForm())
            f->Refresh();
    };
    GridFormHooks().SelectBaseAndLog = [](QString& file, QString& table) { return SelectBaseAndLog(file, table); };

    MainFormHooks().LoadCDCallbooks = InitCDCallbooks;
    // The capture copies the earlier hook before the assignment replaces it. Steps of other links
    // therefore still run, and run first; dropping the call to previous would silence them.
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
    // The look-ups end with the main window: their threads, the host, the sessions.
    FreeLookupQueue();
    // The look-up queue is already freed at this point, so its threads are gone before the hooks
    // and the host they could use.
    HotKeyWindows().LookUpSearch = nullptr;
    // Withdrawn before the reset below, otherwise the look-up code would hold a pointer to a
    // deleted host.
    SetCallbookHost(nullptr);
    gCallbookHost.reset();
    for (uint8_t kind = skQRZRU; kind <= skClublog; ++kind)
        SearchServiceState(kind).ClearSession();
    // The look-up is detached before the CD callbooks are freed, so that a call entered late
    // cannot search in released data.
    SetCDCallbookLookup(nullptr);
    FreeCDCallbooks();
}
