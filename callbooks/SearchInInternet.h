#pragma once
// Internet call look-ups: the kinds of look-up, the service registry, the
// base window of every look-up window, the shared queue and timer steps,
// the hand-over to the main thread, the result rules for the QSO entry
// window, the session and interval state of each service, the requests
// (with their deadline) and the look-up pictures.
#include "controls/CaptionPanelZr.h"
#include "Utils/db/LogFieldIds.h"
#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QThread;
class TRunThreadsQueue;
class TZrIniFile;

// --- Kinds --------------------------------------------------------------------

constexpr uint8_t skQRZRU = 1;
constexpr uint8_t skQRZCOM = 2;
constexpr uint8_t skHamQTH = 3;
constexpr uint8_t skeQSL = 4;
constexpr uint8_t skClublog = 5;

struct TSearchKindInfo {
    uint8_t Kind;
    const char* Service;
    const char* ClassName;    // TQRZCOMForm
    const char* WindowName;   // for CreateAndShowForm
    const char* ID;           // caption
    const char* ViewSection;  // the window's section of the view file
    const char* CredentialsSection;  // "" for none
    const char* QueueEntry;   // "" when not in the queue list
    const char* InsertKey;    // CallBook/InsertDataFrom...; "" for none
};
// Kinds 1 to 5; null for any other.
const TSearchKindInfo* SearchKindInfo(uint8_t kind);

// --- Settings and clocks ----------------------------------------------------------

// CallBook/<key> of the main settings file (false / 0 / the default without one).
bool CallbookBool(const QString& key);
int CallbookInt(const QString& key, int defaultValue = 0);
QString CallbookString(const QString& key, const QString& defaultValue);
// The view file's <section>/<key> (false without a view file).
bool ViewBool(const QString& section, const QString& key);
// Written "True" or "False", the form save/restore hook's form.
void WriteViewBool(const QString& section, const QString& key, bool value);
// MainSetup/ShowErrorInternet: network errors of look-ups are shown.
bool ShowErrorInternet();
// The service order: CallBook/InetQueue, the default order when the list is
// missing or has a count of 0.
QStringList InetQueueList();
// The data folder, ending in "/".
QString CallbookDataFolder();

// UTC now and a millisecond tick of system up-time; tests set their own.
QDateTime CallbookUTCNow();
int64_t CallbookTickMs();
// Seam. Empty: UTC now and a monotonic tick.
void SetCallbookClock(std::function<QDateTime()> utcNow, std::function<int64_t()> tickMs);

// The state/county rule of a country: NormalizeStateCountyOf of the
// exchange library, unless a test sets its own.
using TStateCountyNormalizer = std::function<void(const QString& mainPrefix, QString& state, QString& county)>;
// Seam. Empty: exchange's NormalizeStateCountyOf.
void SetStateCountyNormalizer(TStateCountyNormalizer normalizer);
void NormalizeLookupStateCounty(const QString& mainPrefix, QString& state, QString& county);

// --- Per-service state --------------------------------------------------------------

// The session value with its UTC stamp and the last-query tick of one
// service, shared by its threads and its synchronous function, under a lock.
class TSearchServiceState {
public:
    // The cached session when non-empty, not older than maxAgeDays and of
    // the same UTC date as now; else empty.
    QString ValidSession(double maxAgeDays) const;
    void SetSession(const QString& value);
    void ClearSession();
    // Claims the next query slot when `intervalMs` has passed since the
    // last one (the tick then becomes now); false while it has not.
    bool ClaimQuerySlot(int intervalMs);
    void ResetTick();

private:
    mutable QMutex FLock;
    QString FSession;
    QDateTime FStamp;
    int64_t FLastQueryTick = 0;
    bool FHasQueried = false;
};
TSearchServiceState& SearchServiceState(uint8_t kind);

// Waits until `intervalMs` passed since the service's last query and takes
// the slot (false); true when `abortTest` answered true first (the tick is
// then untouched). An interval of 0 never waits.
bool WaitSearchInterval(uint8_t kind, int intervalMs, const std::function<bool()>& abortTest);

// --- Requests -------------------------------------------------------------------

struct TLookupAnswer {
    QByteArray Body;
    bool Failed = false;
    bool DeadlinePassed = false;  // the look-up gave up at its deadline
    bool Broken = false;          // the break flag or the thread's end stopped it
};
// One GET under the look-up's read time-out (CallBook/ReadTimeoutMs,
// default 20000) and overall deadline (CallBook/RequestDeadlineMs, default
// 45000). With `showError` a failure shows "Error: <address>!" (address
// masked) captioned "HTTPGet Error!"; a passed deadline says so.
// `progressForm`: the THTTPProgressForm of the web window that shows the
// download's progress (0: none).
TLookupAnswer LookupGet(const QString& url, const std::atomic<bool>* breakFlag, bool showError, int64_t maxBytes = 0,
                        int progressForm = 0);
// A service address setting (CallBook/<key>): scheme and host, no "/" at
// the end.
QString ServiceBaseURL(const QString& key, const QString& defaultValue);
// "%" + two hex digits for every byte of the Latin-1 form outside the
// unreserved characters: the clear (HTML-decoded) value.
QString EncodeLookupPassword(const QString& htmlEncodedPassword);
// A text saved under Errors\ without any form of the password.
QString BlankPassword(QString text, const QString& htmlEncodedPassword);
// Writes Errors/<fileName> (replacing it) as the given text; the folder is made.
void WriteLookupErrorFile(const QString& fileName, const QString& text);

// A checkable menu item and check box whose state the view file keeps
// under "<name>_Checked" (the form save/restore hook reads "Checked").
class TCheckMenuItem : public QAction {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    TCheckMenuItem(const QString& name, const QString& text, bool checked, QObject* parent);
};

class TCheckBoxZr : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    using QCheckBox::QCheckBox;
};

// --- Base window --------------------------------------------------------------------

// "Lock windows" for a tool window: while the host's LockWindows() answers
// true, a move or size puts the window back (after the platform has
// settled the change it reports). The window calls Shown and Changed.
class TLockedGeometry {
public:
    void Shown(QWidget* window) { FLocked = window->geometry(); }
    void Changed(QWidget* window);

private:
    QRect FLocked;
    bool FRestoring = false;
};

class TSearchInInternetForm : public TCaptionPanelForm {
    Q_OBJECT
public:
    TSearchInInternetForm(uint8_t kind, QWidget* parent = nullptr);
    ~TSearchInInternetForm() override;

    uint8_t Kind() const { return FKind; }
    // Empties the call edit and the results, clears the picture, sets the
    // caption to ID and shows `outText` in the first result line.
    virtual void ClearForm(const QString& outText) = 0;
    virtual QString ID() const = 0;
    void ClearPicture();

    // 1: opened by a look-up result (or cleared once by the look-ups); 0: by the operator.
    int Tag = 0;
    QImage PhotoBitmap;  // null while no picture is shown
    bool HomeCall = false;
    QLineEdit* CallEdit = nullptr;
    QAction* AutoShowHideMenu = nullptr;
    QAction* FindOnlyHomeCallMenu = nullptr;
    QAction* AutoSavePicMenu = nullptr;  // null for windows without pictures
    QWidget* PhotoPanel = nullptr;       // null for windows without pictures
    // The Search button: credentials (kinds 1 to 3), a new queue, the service's thread.
    void StartSearch();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Writes the view-file key of a checkable item at once.
    void BindViewKey(QAction* item, const QString& key);

private:
    uint8_t FKind;
    TLockedGeometry FLock;
};

// The photo panel of the callbook windows: the window's picture stretched
// with its proportions kept; with the window's "Show real size when mouse
// pointing" item (ShowRealSizeMenu) checked, pointing at it opens the
// picture viewer.
class TLookupPhotoPanel : public QWidget {
public:
    explicit TLookupPhotoPanel(TSearchInInternetForm* form);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;

private:
    TSearchInInternetForm* FForm;
};

// The pop-up menu of a memo window as it opens: with a selection the copy
// items ("Copy to clipboard", "Copy to Call" and one per log field the QSO
// entry window shows) and the own items hidden; without, the own items.
void BuildLookupCopyMenu(QMenu* menu, QPlainTextEdit* memo, const QList<QAction*>& ownItems);
// A copy item: tag > 0 writes the trimmed selection into that log field of
// the QSO entry window, else the selection goes to the clipboard.
void LookupCopyItemClick(QPlainTextEdit* memo, int tag);

// A call edit that turns what is typed into capitals.
QLineEdit* NewUpperCaseCallEdit(QWidget* parent, const QString& objectName);

// The open window of a kind (null when none); set by the window's constructor.
TSearchInInternetForm* GetInternetSearchForm(uint8_t kind);

// --- Services -------------------------------------------------------------------------

// What a service brings: its kind and the makers of its thread and window.
struct TSearchService {
    uint8_t Kind = 0;
    // (login, password, call, show error); created, not started.
    std::function<QThread*(const QString&, const QString&, const QString&, bool)> CreateThread;
    std::function<TSearchInInternetForm*(QWidget* parent)> CreateForm;
};
// Seam. Empty: the kind is skipped by the timer and the Search button.
void RegisterSearchService(const TSearchService& service);
const TSearchService* FindSearchService(uint8_t kind);
// The window makers by class name and by window name, for the program's CreateAndShowForm.
std::function<QWidget*(QWidget*)> CallbookFormFactory(const QString& classOrWindowName);
QStringList CallbookFormClassNames();
// Every look-up service: kinds 1 to 5.
void RegisterCallbookServices();

// --- Queue, timer, hand-over --------------------------------------------------------------

// The program-wide queue of look-up threads (null when freed).
TRunThreadsQueue* LookupQueue();
// Frees the queue: every thread it holds gets its break flag, is
// terminated and waited for.
void FreeLookupQueue();
// Frees the old queue and makes a new one.
TRunThreadsQueue* NewLookupQueue();

// The steps of SearchInInternetBaseTimer after it disabled itself.
void SearchInInternetBaseTimerStep();

// Callable from any thread: queued to the main thread (dropped unless the
// program state is 2). Forced: ClearForm with the text. Otherwise a window
// with "Automatically show/hide" and Tag 1 is closed, else Tag := 1 and ClearForm.
void CloseOrClearInternetSearch(uint8_t kind, bool forceClear, const QString& text);

// The common fields of a result.
struct TLookupValues {
    QString Name, QTH, State, County, Locator, QSLVia, EMail, IOTA;
};
// The QSO entry rules: when the QSO entry window exists, `insertKey` is
// set and its call edit holds exactly `inputCall`: Name, IOTA, Via, EMail,
// and with homeCall and a call that is not portable QTH, State, County,
// WWLoc; each non-empty value, into an empty edit unless ReplaceInfo.
void WriteLookupResultToQSOEntry(const TLookupValues& values, const QString& inputCall, bool homeCall,
                                 const QString& insertKey);
// Result step 2: with the window's AutoShowHideMenu_Checked the window is
// opened (no focus) and its Tag becomes 1. The window, or null.
TSearchInInternetForm* ShowResultWindow(uint8_t kind);

// The home-call rule of a thread: with FindOnlyHomeCallMenu_Checked of the
// view section the home call of the country data (HomeCall = it equals the
// call), else the call without portable endings (HomeCall true).
void SearchCallForLookup(const QString& viewSection, const QString& call, QString& searchCall, bool& homeCall);

// --- Pictures ---------------------------------------------------------------------------

// Downloads\Picture\QRZ_COM\ (kind 2) or Downloads\Picture\QRZ_RU\ (kind 1).
QString PictureFolder(uint8_t kind);
// A picture address is taken only over https from `pictureHost`, with a
// jpg, jpeg, png or gif path (any case; the query does not count). The
// extension in lower case, empty when refused.
QString AcceptedPictureExtension(const QString& url, const QString& pictureHost);
// The saved picture's path: the call (letters and digits, "/" as "_") and
// the extension inside the folder; empty when the call holds anything else.
QString PictureFilePath(const QString& folder, const QString& call, const QString& extension);
// Decodes a picture under the size caps (CallBook/MaxPictureMPixels, default 16).
bool DecodeLookupPicture(const QByteArray& bytes, const QString& extension, QImage& image);
// A picture file by its extension (".jpg", ".png" or ".gif", any case; any
// other fails), decoded under DecodeLookupPicture's caps. False and a null
// bitmap when the file is missing, of another kind or does not decode.
bool LoadPictureFileToBitmap(const QString& fileName, QImage& bitmap);
// A picture of a stream: `extension` ".jpg" or ".jpeg", ".png" or ".gif"
// (any case; any other fails), decoded under the same caps. With `name`
// given, the bytes are also saved as `name` inside `folder` (made when
// missing); a name that would leave the folder (ConfineToFolder) is not
// saved. False and a null bitmap when it does not decode; nothing is
// saved then.
bool LoadPictureStreamToBitmap(const QByteArray& stream, const QString& extension, QImage& bitmap,
                               const QString& folder = QString(), const QString& name = QString());
// False without a download: the photo panel hidden, or a saved file shown
// (auto save on). True: download.
bool LoadSavedSearchPhoto(TSearchInInternetForm* form, const QString& call, bool autoSave);
// Main thread: the bytes into the window's picture, saved when its auto
// save is checked; a refused address or undecodable bytes clear the picture.
void LoadSearchPhotoFromStream(uint8_t kind, const QByteArray& stream, const QString& photoUrl, const QString& searchCall,
                               const QString& pictureHost);
