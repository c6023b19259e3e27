/*
 * Fetches or imports the user lists of three services, stores each one as a text file and shows
 * them in a tool window with one tab per service. The numeric value of TUsersService ties the
 * parts together: it indexes the table of paths and limits, the tabs and the list boxes. A
 * download or an import ends in a saved file, after which the dictionary is reloaded from the
 * database module and the window reads the files again by itself. The open window, the source of
 * the current call and the window opener live in function-local statics, shared by the free
 * functions and the window class.
 */
#include "ServiceUsers.h"
#include "controls/WaitForm.h"
#include "exchange/qsl/QSLServices.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/SaveRestoreFormUnit.h"
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QSaveFile>
#include <QTabWidget>
#include <QVBoxLayout>
#include <mutex>

namespace {

// The QPointer turns null by itself when the window is destroyed, so callers need only a null
// test. The constructor of the window sets it, and the function hands out a reference so that
// DownloadUsersList can replace it.
QPointer<TDownloadServiceUsersForm>& usersForm()
{
    static QPointer<TDownloadServiceUsersForm> form;
    return form;
}

std::function<QString()>& usersCurrentCall()
{
    static std::function<QString()> f;
    return f;
}

std::function<void()>& openUsersForm()
{
    static std::function<void()> f;
    return f;
}

// The window unit's own lock of "Load from text file".
std::mutex& usersFileLock()
{
    static std::mutex m;
    return m;
}

// Null both when the hook is not set and when the hook gives no file, so callers test just the
// result.
TZrIniFile* usersMainIni()
{
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}

// QSaveFile writes to a temporary file and puts it in place on commit. If the open, the write or
// the commit fails, the result is false and the former list stays as it was.
bool saveUsersFile(const QString& fileName, const QByteArray& bytes)
{
    // QSaveFile does not create folders, so a first run without DATA or Errors would fail to open
    // the file.
    QDir().mkpath(QFileInfo(fileName).path());
    QSaveFile f(fileName);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

// Accepts LF, CR LF and lone CR as line ends and drops empty lines: "A\r\nB\rC\n" gives A, B, C. A
// file that can't be opened gives an empty list, the same as an empty file.
QStringList readListLines(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& l : f.readAll().split('\n')) {
        QByteArray t = l;
        while (t.endsWith('\r'))
            t.chop(1);
        for (const QByteArray& part : t.split('\r'))
            if (!part.isEmpty())
                lines << AnsiToString(part);
    }
    return lines;
}

}  // namespace

// The rows must stand in the order of the TUsersService values, because the value is the index and
// is not range-checked. The table is static, so the returned reference may be kept while the
// program runs.
const TUsersListInfo& UsersListInfo(TUsersService service)
{
    static const TUsersListInfo table[] = {
        {QStringLiteral("LoTW"), QStringLiteral("DATA/LoTWUsers.txt"), QStringLiteral("Errors/Error_LoTWUsers.txt"),
         QStringLiteral("/lotw/lotw1.txt"), 700000},
        {QStringLiteral("eQSL"), QStringLiteral("DATA/eQSLUsers.txt"), QStringLiteral("Errors/Error_eQSLUsers.txt"),
         QStringLiteral("/qslcard/DownloadedFiles/AGMemberList.txt"), 700000},
        {QStringLiteral("Hamlog"), QStringLiteral("DATA/HamlogUsers.txt"), QStringLiteral("Errors/Error_HamlogUsers.txt"),
         QStringLiteral("/api/lists/callsign-all.txt"), 50000},
    };
    return table[int(service)];
}

// Any value other than LoTW and eQSL falls to Hamlog, so a new service needs its own branch here
// as well as a table row. The paths start with a slash and are appended with no separator.
QString UsersListURL(TUsersService service)
{
    const TQSLService s = service == TUsersService::LoTW   ? TQSLService::LoTW
                          : service == TUsersService::eQSL ? TQSLService::eQSL
                                                           : TQSLService::Hamlog;
    return QSLServiceBaseURL(s) + UsersListInfo(service).Path;
}

void ReloadUsersDictionary()
{
    if (!DataBaseModule)
        return;
    // The monitor is recursive, so a thread that already holds it can call this without blocking
    // itself.
    std::lock_guard<std::recursive_mutex> lock(DataBaseModule->Monitor());
    DataBaseModule->InitUsersList();
}

// Leaves the current list untouched when the body is refused, since the size test comes before the
// write to ListFile. Stored is true only after a successful commit; in the other cases Message is
// filled for the caller to show.
TUsersStoreResult StoreUsersDownload(TUsersService service, const QByteArray& body)
{
    const TUsersListInfo& info = UsersListInfo(service);
    TUsersStoreResult r;
    QString text = AnsiToString(body);
    // The length is taken before the spaces are removed, and the limit itself is still refused:
    // for LoTW 700000 characters fail and 700001 pass.
    if (text.size() <= info.Limit) {
        const QString errorFile = QSLDataFolder() + info.ErrorFile;
        r.Message = QStringLiteral("Error get ") + info.Name +
                    QStringLiteral("Users:\r\nToo small data received!\r\nSaved to file: \r\n") +
                    QDir::toNativeSeparators(errorFile);
        if (!body.isEmpty())
            saveUsersFile(errorFile, body);
        return r;
    }
    text.remove(QLatin1Char(' '));
    r.Stored = saveUsersFile(QSLDataFolder() + info.ListFile, StringToAnsi(text));
    if (!r.Stored)
        r.Message = QStringLiteral("Can not create file:\r\n") + QSLDataFolder() + info.ListFile;
    return r;
}

// Runs to the end before it returns, with the clean-up in the destructor of a local object so that
// it also happens if something below throws. The error box appears while the wait window is still
// up, because that destructor runs last.
void DownloadUsersList(TUsersService service, bool noReload)
{
    const TUsersListInfo& info = UsersListInfo(service);
    struct TFinally {
        TUsersService Service;
        ~TFinally()
        {
            // Must come before the new window is shown, whose showEvent opens and closes the wait
            // window for its own loading.
            CloseWaitForm();
            if (TDownloadServiceUsersForm* form = usersForm()) {
                form->hide();
                form->deleteLater();  // it may be the caller (its "Load from" item)
                // Cleared before the new window is made, so that the test below sees only a window
                // that was really opened. The old object is destroyed later, and its destructor
                // leaves the pointer alone because it no longer points to it.
                usersForm() = nullptr;
                if (openUsersForm()) {
                    openUsersForm()();
                } else {
                    auto* f = new TDownloadServiceUsersForm;
                    f->setAttribute(Qt::WA_DeleteOnClose);
                    f->show();
                }
                // Read again rather than assumed, because the opener is a foreign function and may
                // have made no window.
                if (TDownloadServiceUsersForm* again = usersForm())
                    again->UsersPageControl->setCurrentIndex(int(Service));
            }
        }
    } finallyStep{service};
    ShowWaitForm(QStringLiteral("Download ") + info.Name + QStringLiteral(" users list: "), true);
    const QByteArray body = HTTPGet(UsersListURL(service));
    const TUsersStoreResult r = StoreUsersDownload(service, body);
    if (!r.Message.isEmpty())
        MSG(r.Message, QStringLiteral("Error!"), MB_ICONERROR);
    // With noReload the new file is on disk, but the dictionary in memory keeps its former content
    // until something else reloads it.
    if (r.Stored && !noReload)
        ReloadUsersDictionary();
}

void DownloadLoTWUsers(bool noReload) { DownloadUsersList(TUsersService::LoTW, noReload); }
void DownloadeQSLUsers(bool noReload) { DownloadUsersList(TUsersService::eQSL, noReload); }
void DownloadHamlogUsers(bool noReload) { DownloadUsersList(TUsersService::Hamlog, noReload); }

// Reads the same section and key that the check boxes of the window write. The lists are fetched
// one after another, and a failure of one does not keep the next from being tried.
void DownloadUsersListsAtStart()
{
    TZrIniFile* ini = usersMainIni();
    if (!ini)
        return;
    for (const TUsersService s : {TUsersService::LoTW, TUsersService::eQSL, TUsersService::Hamlog})
        if (ini->ReadBool(UsersListInfo(s).Name, QStringLiteral("AutoLoadUsers"), false))
            DownloadUsersList(s, true);
}

bool LoadUsersFromTextFile(TUsersService service, const QString& fileName, QString& message)
{
    // Held until the return, so a second import waits until the first has both written the file
    // and reloaded the dictionary. The order is this lock first, then the monitor inside
    // ReloadUsersDictionary; taking them the other way round elsewhere could deadlock.
    std::lock_guard<std::mutex> lock(usersFileLock());
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        message = QStringLiteral("Can not open file:\r\n") + fileName;
        return false;
    }
    QStringList lines = DecodeTextBytes(f.readAll()).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // A final line end leaves one empty string after the split: "A\r\nB\r\n" gives A, B and "".
    // Removing it keeps it out of the count and avoids a blank line at the end of the saved file.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    // Blank lines inside the file count too. 89999 lines are refused and 90000 pass, whichever
    // service is chosen; the Limit of the table plays no part here.
    if (lines.size() < 90000) {
        message = QStringLiteral("Too small data!");
        return false;
    }
    const QByteArray bytes = StringToAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    const QString target = QSLDataFolder() + UsersListInfo(service).ListFile;
    if (!saveUsersFile(target, bytes)) {
        message = QStringLiteral("Can not create file:\r\n") + target;
        return false;
    }
    ReloadUsersDictionary();
    return true;
}

TDownloadServiceUsersForm* DownloadServiceUsersForm()
{
    return usersForm();
}

void SetUsersFormCurrentCall(std::function<QString()> currentCall)
{
    usersCurrentCall() = std::move(currentCall);
}

void SetOpenUsersForm(std::function<void()> open)
{
    openUsersForm() = std::move(open);
}

// --- The window -----------------------------------------------------------------

TDownloadServiceUsersForm::TDownloadServiceUsersForm(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("DownloadServiceUsersForm"));
    setWindowTitle(QStringLiteral("Users of"));
    auto* layout = new QVBoxLayout(this);
    UsersPageControl = new QTabWidget(this);
    UsersPageControl->setObjectName(QStringLiteral("UsersPageControl"));
    layout->addWidget(UsersPageControl);
    // Holds the addresses of the member pointers, so that one loop can create the widgets and fill
    // the members. The rows must follow the order of TUsersService, because the tab index is cast
    // to it.
    struct TPage {
        const char* Tab;
        const char* List;
        const char* Box;
        const char* Caption;
        QListWidget** ListOut;
        QCheckBox** BoxOut;
    } pages[] = {
        {"LoTW", "LoTWListBox", "AutoloadLoTWUsersCheckBox", "Refresh LoTW Users on log start", &LoTWListBox,
         &AutoloadLoTWUsersCheckBox},
        {"eQSL", "eQSLListBox", "AutoloadeQSLUsersCheckBox", "Refresh eQSL Users on log start", &eQSLListBox,
         &AutoloadeQSLUsersCheckBox},
        {"Hamlog", "HamlogListBox", "AutoloadHamlogUsersCheckBox", "Refresh Hamlog Users on log start", &HamlogListBox,
         &AutoloadHamlogUsersCheckBox},
    };
    for (const TPage& p : pages) {
        auto* page = new QWidget(UsersPageControl);
        auto* v = new QVBoxLayout(page);
        *p.ListOut = new QListWidget(page);
        (*p.ListOut)->setObjectName(QLatin1String(p.List));
        *p.BoxOut = new QCheckBox(QLatin1String(p.Caption), page);
        (*p.BoxOut)->setObjectName(QLatin1String(p.Box));
        v->addWidget(*p.ListOut);
        v->addWidget(*p.BoxOut);
        UsersPageControl->addTab(page, QLatin1String(p.Tab));
    }
    PopupMenu = new QMenu(this);
    LoadFromTxtFileMenu = PopupMenu->addAction(QStringLiteral("Load from text file"));
    LoadFromTxtFileMenu->setObjectName(QStringLiteral("LoadFromTxtFileMenu"));
    LoadFromInetMenu = PopupMenu->addAction(QStringLiteral("Load from"));
    LoadFromInetMenu->setObjectName(QStringLiteral("LoadFromInetMenu"));
    connect(LoadFromTxtFileMenu, &QAction::triggered, this, [this] { LoadFromTxtFileMenuClick(); });
    connect(LoadFromInetMenu, &QAction::triggered, this, [this] { LoadFromInetMenuClick(); });
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { PopupMenu->popup(mapToGlobal(at)); });
    // Connected after the pages are added: the first addTab already changes the current index, and
    // FindUser at that moment would reach list boxes that do not exist yet.
    connect(UsersPageControl, &QTabWidget::currentChanged, this, [this] {
        if (usersCurrentCall())
            FindUser(usersCurrentCall()());
    });
    // A later window takes over the pointer from an earlier one, which is why the destructor
    // compares before clearing it.
    usersForm() = this;
    SaveRestoreForm(this, StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr, srfCreate);
}

TDownloadServiceUsersForm::~TDownloadServiceUsersForm()
{
    // Done here while the child widgets still exist; the QWidget base destructor deletes them
    // afterwards.
    SaveRestoreForm(this, StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr, srfDestroy);
    if (usersForm() == this)
        usersForm() = nullptr;
}

// Any page other than 0 and 1 gives the Hamlog list, including -1.
QListWidget* TDownloadServiceUsersForm::ListBox(int page) const
{
    return page == 0 ? LoTWListBox : page == 1 ? eQSLListBox : HamlogListBox;
}

// Runs at each showing, not just the first, so the boxes, the lists and the selection are taken
// afresh from the settings and files.
void TDownloadServiceUsersForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    RestoreFormStateAndStyle(this, StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr);
    TZrIniFile* ini = usersMainIni();
    QCheckBox* boxes[] = {AutoloadLoTWUsersCheckBox, AutoloadeQSLUsersCheckBox, AutoloadHamlogUsersCheckBox};
    for (int i = 0; i < 3; ++i) {
        const QString section = UsersListInfo(TUsersService(i)).Name;
        // Drops the connection made by an earlier showing. Without it, a window shown three times
        // would write the setting three times for one click.
        boxes[i]->disconnect(this);
        boxes[i]->setChecked(ini && ini->ReadBool(section, QStringLiteral("AutoLoadUsers"), false));
        // The clicked signal comes from the user's action and not from setChecked, so filling in
        // the stored value does not write it back. The settings file is looked up at the click
        // instead of being captured.
        connect(boxes[i], &QCheckBox::clicked, this, [section](bool on) {
            if (TZrIniFile* file = usersMainIni())
                file->WriteBool(section, QStringLiteral("AutoLoadUsers"), on);
        });
    }
    ShowWaitForm(QStringLiteral("Waiting create users list..."), false);
    LoadUserListBoxes();
    if (usersCurrentCall())
        FindUser(usersCurrentCall()());
    CloseWaitForm();
}

// Reads all three files, whichever page is open, and then puts the counts in the title. A list
// whose file is missing keeps the entries it had, and these are what the title counts.
void TDownloadServiceUsersForm::LoadUserListBoxes()
{
    for (int i = 0; i < 3; ++i) {
        const QString file = QSLDataFolder() + UsersListInfo(TUsersService(i)).ListFile;
        if (!QFileInfo::exists(file))
            continue;
        ListBox(i)->clear();
        ListBox(i)->addItems(readListLines(file));
    }
    setWindowTitle(QStringLiteral("LoTW: ") + QString::number(LoTWListBox->count()) + QStringLiteral("/eQSL: ") +
                   QString::number(eQSLListBox->count()) + QStringLiteral("/Hamlog: ") +
                   QString::number(HamlogListBox->count()));
}

// Searches all three lists, so the other tabs already show the call when the user switches. An
// empty call leaves the selection as it was, while a call not found clears it.
void TDownloadServiceUsersForm::FindUser(const QString& call)
{
    if (call.isEmpty())
        return;
    for (int i = 0; i < 3; ++i) {
        QListWidget* box = ListBox(i);
        // The whole entry must equal the call: "AB1C" finds "ab1c" but not "AB1CD".
        const QList<QListWidgetItem*> found = box->findItems(call, Qt::MatchFixedString);  // without case
        box->clearSelection();
        box->setCurrentItem(found.isEmpty() ? nullptr : found.front());
        if (!found.isEmpty())
            found.front()->setSelected(true);
    }
}

// Built each time the menu opens, because both the page and the host setting may have changed
// since.
void TDownloadServiceUsersForm::PopupMenuPopup()
{
    LoadFromInetMenu->setText(QStringLiteral("Load from ") + UsersListURL(TUsersService(UsersPageControl->currentIndex())));
}

void TDownloadServiceUsersForm::LoadFromInetMenuClick()
{
    // This window is hidden and marked for deletion when the call returns, so nothing after it
    // should rely on the window staying open.
    DownloadUsersList(TUsersService(UsersPageControl->currentIndex()), false);
}

void TDownloadServiceUsersForm::LoadFromTxtFileMenuClick()
{
    // Both ways give an empty name on cancel, which ends the command without a message.
    const QString file = OpenFileDialog ? OpenFileDialog()
                                        : QFileDialog::getOpenFileName(this, QStringLiteral("Open file from convert"),
                                                                       QSLDataFolder(), QStringLiteral("Text files (*.txt)"));
    if (file.isEmpty())
        return;
    QString message;
    if (!LoadUsersFromTextFile(TUsersService(UsersPageControl->currentIndex()), file, message)) {
        MSG(message, QStringLiteral("Error!"), MB_ICONERROR);
        return;
    }
    // Unlike a download, an import keeps the same window, so the lists must be read again here.
    LoadUserListBoxes();
}
