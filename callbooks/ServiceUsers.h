#pragma once
// The LoTW, eQSL and Hamlog user lists: their download (a body no longer
// than the service's limit is refused and kept under Errors/), their
// replacement from a text file, and the window that shows them and follows
// the current call. The lists are written through QSaveFile, so a reader
// never sees half a file, and the users dictionary is reloaded under the
// reference database module's monitor.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QListWidget;
class QMenu;
class QTabWidget;
class TDataBaseModule;

enum class TUsersService { LoTW = 0, eQSL = 1, Hamlog = 2 };

struct TUsersListInfo {
    QString Name;       // "LoTW", "eQSL", "Hamlog"
    QString ListFile;   // under the data folder: "DATA/LoTWUsers.txt"
    QString ErrorFile;  // "Errors/Error_LoTWUsers.txt"
    QString Path;       // "/lotw/lotw1.txt"
    int Limit = 0;      // a body must be longer than this (characters)
};
const TUsersListInfo& UsersListInfo(TUsersService service);
// The list's address: the service's host setting (QSLService/LoTWURL,
// eQSLURL, HamlogURL; https) with the path.
QString UsersListURL(TUsersService service);

// What a download did with a body: stored (spaces removed) or refused
// (the message says why; a non-empty body is kept in the error file).
struct TUsersStoreResult {
    bool Stored = false;
    QString Message;
};
TUsersStoreResult StoreUsersDownload(TUsersService service, const QByteArray& body);

// DownloadLoTWUsers and the others: the wait window, one GET, the body
// stored, and unless noReload the dictionary reloaded. An open user-list
// window is made anew on the service's page.
void DownloadUsersList(TUsersService service, bool noReload);
void DownloadLoTWUsers(bool noReload);
void DownloadeQSLUsers(bool noReload);
void DownloadHamlogUsers(bool noReload);
// The start-up refresh: each list whose <Service>/AutoLoadUsers is set
// (main settings file), dictionary not reloaded.
void DownloadUsersListsAtStart();

// "Load from text file": the file's lines (byte-order mark detected, else
// 8-bit text) become the list with CR LF line ends; fewer than 90000 lines
// give "Too small data!" and change nothing. True when replaced.
bool LoadUsersFromTextFile(TUsersService service, const QString& fileName, QString& message);

// The dictionary reloaded (TDataBaseModule::InitUsersList) under the
// module's monitor; nothing without a module.
void ReloadUsersDictionary();

class TDownloadServiceUsersForm : public QWidget {
public:
    explicit TDownloadServiceUsersForm(QWidget* parent = nullptr);
    ~TDownloadServiceUsersForm() override;

    QTabWidget* UsersPageControl = nullptr;
    QListWidget *LoTWListBox = nullptr, *eQSLListBox = nullptr, *HamlogListBox = nullptr;
    QCheckBox *AutoloadLoTWUsersCheckBox = nullptr, *AutoloadeQSLUsersCheckBox = nullptr,
              *AutoloadHamlogUsersCheckBox = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction *LoadFromTxtFileMenu = nullptr, *LoadFromInetMenu = nullptr;

    // The open dialog of "Load from text file". Empty: the system's. Tests answer it.
    std::function<QString()> OpenFileDialog;

    void LoadUserListBoxes();
    void FindUser(const QString& call);
    void LoadFromTxtFileMenuClick();
    void LoadFromInetMenuClick();
    void PopupMenuPopup();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QListWidget* ListBox(int page) const;
};

// The open window (null when none); the main window's 100 ms look-up
// timer calls FindUser on it with the current call.
TDownloadServiceUsersForm* DownloadServiceUsersForm();
// The current call for FindUser when the window shows or changes page.
// Empty: no call.
// Seam.
void SetUsersFormCurrentCall(std::function<QString()> currentCall);
// Opens the window anew (the main menu command "LoTW/eQSL/Hamlog Users"
// through CreateAndShowForm). Empty: the window is made and shown here.
// Seam.
void SetOpenUsersForm(std::function<void()> open);
