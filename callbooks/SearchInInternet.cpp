/*
 * Runs the callbook look-ups for the active call: a registry maps each service kind to its thread
 * and window factories, and one global queue holds the threads of the current look-up. The timer
 * step takes the active call, discards the previous queue and starts a thread for each wanted
 * service; the functions further down bring results into the windows, the QSO entry and the
 * picture panels. Sessions, query spacing, clocks and the state/county normalizer are shared
 * between threads under mutexes. A service must be registered before the timer step or StartSearch
 * can use it.
 */
#include "SearchInInternet.h"
#include "CallbookHost.h"
#include "Utils/core/RunThreadsQueue.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include "exchange/StateCountyAreas.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <map>
#include <memory>

// --- Kinds --------------------------------------------------------------------

namespace {
// The rows stand in the order of the kind numbers, because SearchKindInfo reads row kind - 1. A
// new kind needs its row in the matching place.
const TSearchKindInfo kKinds[] = {
    {skQRZRU, "Russian QRZ callbook", "TQRZRUForm", "QRZRU", "QRZRU", "QRZRUForm", "QRZRU", "QRZRU", "InsertDataFromQRZRU"},
    {skQRZCOM, "QRZ XML callbook", "TQRZCOMForm", "QRZCOM", "QRZCOM", "QRZCOMForm", "QRZCOM", "QRZCOM", "InsertDataFromQRZCOM"},
    {skHamQTH, "HamQTH", "THamQTHForm", "HamQTH", "HamQTH", "HamQTHForm", "HamQTH", "HamQTH", "InsertDataFromHamQTH"},
    {skeQSL, "eQSL", "TeQSLSearchForm", "eQSLSearch", "eQSL", "eQSLSearchForm", "", "eQSL", "InsertDataFromeQSLSearch"},
    {skClublog, "Club Log", "TClublogForm", "Clublog", "Clublog", "ClublogForm", "", "", ""},
};
const QString kCallBook = QStringLiteral("CallBook");
}

// Gives null for 0 and for kinds beyond the last one, so a caller with an unchecked kind must test
// the result.
const TSearchKindInfo* SearchKindInfo(uint8_t kind)
{
    return kind >= skQRZRU && kind <= skClublog ? &kKinds[kind - 1] : nullptr;
}

// --- Settings and clocks ----------------------------------------------------------

namespace {
// The hook is asked on each call and may be unset. The readers below then fall back to false or to
// the given default, so their callers need no test of their own.
TZrIniFile* mainIni()
{
    const auto& h = StationHooks().MainIni;
    return h ? h() : nullptr;
}
TZrIniFile* viewIni()
{
    const auto& h = StationHooks().ViewIni;
    return h ? h() : nullptr;
}
}

bool CallbookBool(const QString& key)
{
    const TZrIniFile* ini = mainIni();
    return ini && ini->ReadBool(kCallBook, key, false);
}

int CallbookInt(const QString& key, int defaultValue)
{
    const TZrIniFile* ini = mainIni();
    return ini ? ini->ReadInteger(kCallBook, key, defaultValue, false) : defaultValue;
}

QString CallbookString(const QString& key, const QString& defaultValue)
{
    const TZrIniFile* ini = mainIni();
    return ini ? ini->ReadString(kCallBook, key, defaultValue) : defaultValue;
}

bool ViewBool(const QString& section, const QString& key)
{
    const TZrIniFile* ini = viewIni();
    return ini && ini->ReadBool(section, key, false);
}

void WriteViewBool(const QString& section, const QString& key, bool value)
{
    // As the form save/restore hook writes a Checked property, so that it
    // restores what a click wrote.
    if (TZrIniFile* ini = viewIni())
        ini->WriteString(section, key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

bool ShowErrorInternet()
{
    const TZrIniFile* ini = mainIni();
    return ini && ini->ReadBool(QStringLiteral("MainSetup"), QStringLiteral("ShowErrorInternet"), false);
}

QStringList InetQueueList()
{
    // The order matters: the timer step queues the services in the order of this list. Club Log is
    // not in it, as the step adds that service by itself at the end.
    const QStringList defaults = {QStringLiteral("QRZCOM"), QStringLiteral("QRZRU"), QStringLiteral("HamQTH"), QStringLiteral("eQSL")};
    QStringList list;
    const TZrIniFile* ini = mainIni();
    if (!ini)
        return defaults;
    ini->ReadClearList(kCallBook, QStringLiteral("InetQueue"), list, &defaults, true);
    return list;
}

QString CallbookDataFolder()
{
    const auto& h = StationHooks().DataFolder;
    // The hook's folder has precedence, and GetDataFolderPath steps in when it gives nothing. The
    // result ends with "/", so callers append names directly.
    QString folder = h ? h() : QString();
    if (folder.isEmpty())
        folder = GetDataFolderPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

namespace {
QMutex gClockLock;
std::function<QDateTime()> gUTCNow;
std::function<int64_t()> gTickMs;
QMutex gNormalizerLock;
TStateCountyNormalizer gNormalizer;

int64_t systemTickMs()
{
    // Started once, by the first caller; C++ guards the initialisation of a static against threads
    // that arrive together. The ticks count from that moment and are good for differences only.
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed() + 1;  // never 0, which marks "no query yet"
}
}

QDateTime CallbookUTCNow()
{
    // The installed clock runs while the lock is held, so it must not call SetCallbookClock or
    // CallbookUTCNow itself: the mutex is not recursive and the thread would block.
    QMutexLocker l(&gClockLock);
    return gUTCNow ? gUTCNow() : QDateTime::currentDateTimeUtc();
}

int64_t CallbookTickMs()
{
    // Here the function is copied out under the lock and called without it, unlike in
    // CallbookUTCNow.
    std::function<int64_t()> tick;
    {
        QMutexLocker l(&gClockLock);
        tick = gTickMs;
    }
    return tick ? tick() : systemTickMs();
}

void SetCallbookClock(std::function<QDateTime()> utcNow, std::function<int64_t()> tickMs)
{
    QMutexLocker l(&gClockLock);
    gUTCNow = std::move(utcNow);
    gTickMs = std::move(tickMs);
}

void SetStateCountyNormalizer(TStateCountyNormalizer normalizer)
{
    QMutexLocker l(&gNormalizerLock);
    gNormalizer = std::move(normalizer);
}

void NormalizeLookupStateCounty(const QString& mainPrefix, QString& state, QString& county)
{
    // Copied under the lock and called outside it, so a slow normalizer does not hold up other
    // threads. An installed one replaces the built-in rules entirely; both change state and county
    // in place.
    TStateCountyNormalizer n;
    {
        QMutexLocker l(&gNormalizerLock);
        n = gNormalizer;
    }
    if (n) {
        n(mainPrefix, state, county);
        return;
    }
    const TStateCounty r = NormalizeStateCountyOf(mainPrefix, state, county);
    state = r.State;
    county = r.County;
}

// --- Per-service state --------------------------------------------------------------

QString TSearchServiceState::ValidSession(double maxAgeDays) const
{
    // FLock is held while the clock takes its own lock. An installed clock must therefore not call
    // back into this object.
    QMutexLocker l(&FLock);
    if (FSession.isEmpty() || !FStamp.isValid())
        return {};
    const QDateTime now = CallbookUTCNow();
    // With a limit of 0.5 days, a session stamped at 20:00 UTC is valid at 23:00 (0.125 days). At
    // 00:30 it is refused although 0.1875 days is below the limit, because the UTC date has
    // changed. A negative age, after the clock was set back, also ends it.
    const double ageDays = static_cast<double>(FStamp.msecsTo(now)) / 86400000.0;
    if (ageDays > maxAgeDays || ageDays < 0 || FStamp.date() != now.date())
        return {};
    return FSession;
}

// An empty value counts as no session, since ValidSession tests the text before the stamp.
void TSearchServiceState::SetSession(const QString& value)
{
    QMutexLocker l(&FLock);
    FSession = value;
    FStamp = CallbookUTCNow();
}

void TSearchServiceState::ClearSession()
{
    QMutexLocker l(&FLock);
    FSession.clear();
    FStamp = QDateTime();
}

// Test and mark happen under one lock, so two threads cannot both take the same slot. With an
// interval of 1000 and the last query at tick 5000, a claim at 5400 is refused and one at 6000 is
// granted. An interval of 0 or less is granted at once but still recorded.
bool TSearchServiceState::ClaimQuerySlot(int intervalMs)
{
    QMutexLocker l(&FLock);
    const int64_t now = CallbookTickMs();
    if (intervalMs > 0 && FHasQueried && now - FLastQueryTick < intervalMs)
        return false;
    FLastQueryTick = now;
    FHasQueried = true;
    return true;
}

// The next claim is granted without waiting, whatever its interval.
void TSearchServiceState::ResetTick()
{
    QMutexLocker l(&FLock);
    FHasQueried = false;
    FLastQueryTick = 0;
}

TSearchServiceState& SearchServiceState(uint8_t kind)
{
    // Slots 1 to 5 belong to the services; slot 0 takes any unknown kind, so the returned
    // reference is valid for every argument and for the rest of the program.
    static TSearchServiceState states[6];
    return states[kind <= skClublog ? kind : 0];
}

bool WaitSearchInterval(uint8_t kind, int intervalMs, const std::function<bool()>& abortTest)
{
    TSearchServiceState& state = SearchServiceState(kind);
    // False means that the slot is claimed and the query may be sent, true that the wait was
    // aborted without a claim. The abort test is asked only after a refused claim. On the main
    // thread events are processed meanwhile, so other handlers can run before this returns.
    while (!state.ClaimQuerySlot(intervalMs)) {
        if (abortTest && abortTest())
            return true;
        // Short steps: an abort ends the wait within a few milliseconds.
        if (IsMainThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return false;
}

// --- Requests -------------------------------------------------------------------

TLookupAnswer LookupGet(const QString& url, const std::atomic<bool>* breakFlag, bool showError, int64_t maxBytes,
                        int progressForm)
{
    // Blocks the calling thread until the request has ended, failed, been broken off or passed its
    // deadline.
    TLookupAnswer a;
    THTTPSendThread http(static_cast<THTTPProgressForm>(progressForm), breakFlag);
    http.SetURL(url);
    // The lower bound of 1 catches zero and negative settings: -1 would turn into 4294967295 ms in
    // the unsigned field.
    http.ReadTimeout = static_cast<uint32_t>(qMax(1, CallbookInt(QStringLiteral("ReadTimeoutMs"), 20000)));
    http.Deadline = static_cast<uint32_t>(qMax(1, CallbookInt(QStringLiteral("RequestDeadlineMs"), 45000)));
    http.MaxDownload = maxBytes;
    http.Start();
    http.Wait();
    a.DeadlinePassed = http.DeadlinePassed();
    // On the main thread only the break flag counts; a worker thread is also stopped by an
    // interruption request.
    const bool stopped = (breakFlag && breakFlag->load()) ||
                         (!IsMainThread() && QThread::currentThread()->isInterruptionRequested());
    // A passed deadline takes precedence over a stop, so its error text can still be shown. Broken
    // can also be set on an answer that arrived complete: Failed alone decides whether Body is
    // filled.
    a.Broken = stopped && !a.DeadlinePassed;
    a.Failed = http.Failed();
    if (!a.Failed) {
        a.Body = http.GetString();
        return a;
    }
    if (showError && !a.Broken) {
        QString text = QStringLiteral("Error: ") + MaskedURL(http.URL()) + QStringLiteral("!\r\n");
        // Dividing by 1000.0 keeps fractions: 45000 ms reads as 45 s and 1500 ms as 1.5 s.
        if (a.DeadlinePassed)
            text += QStringLiteral("No complete answer within %1 s.").arg(http.Deadline.load() / 1000.0);
        else
            text += QStringLiteral("Error code: ") + QString::number(http.ErrorCode()) +
                    QStringLiteral("\r\nError message: ") + http.ErrorText();
        MSG(text, QStringLiteral("HTTPGet Error!"), MB_ICONERROR, false);
    }
    return a;
}

QString ServiceBaseURL(const QString& key, const QString& defaultValue)
{
    QString url = CallbookString(key, defaultValue).trimmed();
    // Callers append paths that begin with "/", so "host//" is cut to "host". A setting of slashes
    // alone becomes empty.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString EncodeLookupPassword(const QString& htmlEncodedPassword)
{
    // The clear value: "a&b" arrives as "a&amp;b" and is sent as "a%26b".
    return EncodeURLParam(DecodeHtmlEntities(htmlEncodedPassword));
}

QString BlankPassword(QString text, const QString& htmlEncodedPassword)
{
    if (htmlEncodedPassword.isEmpty())
        return text;
    const QString clear = DecodeHtmlEntities(htmlEncodedPassword);
    // The text may hold the password as stored, in clear, as a URL parameter, percent-encoded or
    // HTML-encoded. For "a&b" that covers "a&amp;b", "a&b" and "a%26b". The comparison is
    // case-sensitive.
    for (const QString& form : {htmlEncodedPassword, clear, EncodeLookupPassword(htmlEncodedPassword),
                                QString::fromLatin1(clear.toUtf8().toPercentEncoding()), HtmlEncodeEntities(clear)})
        if (!form.isEmpty())
            text.replace(form, QStringLiteral("***"));
    return text;
}

void WriteLookupErrorFile(const QString& fileName, const QString& text)
{
    const QString folder = CallbookDataFolder() + QStringLiteral("Errors");
    QDir().mkpath(folder);
    // An empty path means that the name was not accepted for this folder, and nothing is written.
    const QString path = ConfineToFolder(folder, fileName);
    if (path.isEmpty())
        return;
    // The file of an earlier error goes first, so the new text stands alone in it.
    QFile::remove(path);
    WriteToFile(path, text.toUtf8(), false, false);
}

// --- Base window --------------------------------------------------------------------

namespace {
// Indexed by kind, with entry 0 unused. A QPointer turns null by itself when its window is
// deleted.
QPointer<TSearchInInternetForm> gForms[6];
}

TCheckMenuItem::TCheckMenuItem(const QString& name, const QString& text, bool checked, QObject* parent) : QAction(text, parent)
{
    setObjectName(name);
    setCheckable(true);
    setChecked(checked);
}

TSearchInInternetForm* GetInternetSearchForm(uint8_t kind)
{
    return kind >= skQRZRU && kind <= skClublog ? gForms[kind].data() : nullptr;
}

TSearchInInternetForm::TSearchInInternetForm(uint8_t kind, QWidget* parent) : TCaptionPanelForm(parent), FKind(kind)
{
    if (const TSearchKindInfo* info = SearchKindInfo(kind)) {
        // The object name is also the ini section that BindViewKey reads and writes. Renaming the
        // window would cut it off from its saved view settings.
        setObjectName(QLatin1String(info->ViewSection));
        gForms[kind] = this;
    }
}

TSearchInInternetForm::~TSearchInInternetForm()
{
    // A newer window of the same kind may have taken the entry over; it must stay registered when
    // the older one goes.
    if (GetInternetSearchForm(FKind) == this)
        gForms[FKind] = nullptr;
}

void TSearchInInternetForm::ClearPicture()
{
    PhotoBitmap = QImage();
    if (PhotoPanel)
        PhotoPanel->update();
}

void TSearchInInternetForm::BindViewKey(QAction* item, const QString& key)
{
    item->setCheckable(true);
    item->setChecked(ViewBool(objectName(), key));
    // The state is set before the connection is made, and triggered does not fire on setChecked,
    // so only a user's action or an explicit trigger is written to the ini file.
    connect(item, &QAction::triggered, this, [this, key](bool checked) { WriteViewBool(objectName(), key, checked); });
}

// A hidden window stays in gForms and is still found for results; a freed one leaves it in its
// destructor.
void TSearchInInternetForm::closeEvent(QCloseEvent* event)
{
    // Close action hide with "Automatically show/hide", else free.
    if (!(AutoShowHideMenu && AutoShowHideMenu->isChecked()))
        setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
}

void TSearchInInternetForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        StartSearch();
        return;
    }
    CallbookHost().MainFormKeyDown(event);
}

void TLockedGeometry::Changed(QWidget* window)
{
    // FRestoring ignores the move and resize events that the restoring setGeometry raises itself.
    if (FRestoring || !window->isVisible())
        return;
    // While the windows are unlocked, each change becomes the place to return to. With the lock
    // on, the first change is still recorded if no valid place is known yet.
    if (!CallbookHost().LockWindows() || !FLocked.isValid()) {
        FLocked = window->geometry();
        return;
    }
    if (window->geometry() == FLocked)
        return;
    FRestoring = true;
    QPointer<QWidget> guarded(window);
    // The old place is restored from the event loop, not from inside the move or resize event that
    // is still being handled. The window is the timer's context, so its deletion cancels the call.
    QTimer::singleShot(0, window, [this, guarded] {
        if (guarded)
            guarded->setGeometry(FLocked);
        FRestoring = false;
    });
}

void TSearchInInternetForm::showEvent(QShowEvent* event)
{
    TCaptionPanelForm::showEvent(event);
    FLock.Shown(this);
}

void TSearchInInternetForm::moveEvent(QMoveEvent* event)
{
    TCaptionPanelForm::moveEvent(event);
    FLock.Changed(this);
}

void TSearchInInternetForm::resizeEvent(QResizeEvent* event)
{
    TCaptionPanelForm::resizeEvent(event);
    FLock.Changed(this);
}

void TSearchInInternetForm::StartSearch()
{
    const TSearchService* service = FindSearchService(FKind);
    const TSearchKindInfo* info = SearchKindInfo(FKind);
    if (!service || !info || !service->CreateThread)
        return;
    QString login, password;
    // Kinds up to HamQTH need a login, and the search ends when none is given. eQSL and Club Log
    // start with both strings empty.
    if (FKind <= skHamQTH && !GetServiceLoginPassword(QLatin1String(info->CredentialsSection), login, password))
        return;
    // This ends the look-up in progress, including threads that the timer step started for other
    // services. It comes after the checks, so a search that cannot start leaves the running one
    // alone.
    TRunThreadsQueue* queue = NewLookupQueue();
    const bool showError = ShowErrorInternet();
    QThread* thread = service->CreateThread(login, password, CallEdit ? CallEdit->text() : QString(), showError);
    if (thread)
        queue->Add(thread, FKind == skClublog ? false : CallbookBool(QStringLiteral("UseInetQueue")));
}

TLookupPhotoPanel::TLookupPhotoPanel(TSearchInInternetForm* form) : QWidget(form), FForm(form) {}

void TLookupPhotoPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
    const QImage& pic = FForm->PhotoBitmap;
    if (pic.isNull()) {
        p.drawText(10, 10 + fontMetrics().ascent(), QStringLiteral("Not found on ") + FForm->ID() + QLatin1Char('!'));
        return;
    }
    const double r = pic.height() > 0 ? double(pic.width()) / pic.height() : 0;
    if (r == 0) {
        p.drawText(10, 10 + fontMetrics().ascent(), QStringLiteral("Wrong picture!"));
        return;
    }
    QRect target;
    // The picture is fitted whole and centred. In a panel of 400 x 200, a square picture becomes
    // 200 x 200 at x = 100, and one of 800 x 200 becomes 400 x 100 at y = 50.
    if (double(width()) / qMax(1, height()) > r)
        target = QRect(qRound((width() - height() * r) / 2), 0, qRound(height() * r), height());
    else
        target = QRect(0, qRound((height() - width() / r) / 2), width(), qRound(width() / r));
    p.drawImage(target, pic);
}

void TLookupPhotoPanel::enterEvent(QEnterEvent*)
{
    // The menu item is found by its object name; a window without such an item never opens the
    // viewer from here.
    const QAction* realSize = FForm->findChild<QAction*>(QStringLiteral("ShowRealSizeMenu"));
    if (!realSize || !realSize->isChecked() || FForm->PhotoBitmap.isNull())
        return;
    QString name = FForm->CallEdit->text();
    // A "/" would be read as a folder separator, so "F/DL1ABC" is offered as "F_DL1ABC.bmp".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    CallbookHost().ShowPictureViewer(FForm->PhotoBitmap, FForm->geometry(), false, PictureFolder(FForm->Kind()),
                                     name + QStringLiteral(".bmp"));
}

void BuildLookupCopyMenu(QMenu* menu, QPlainTextEdit* memo, const QList<QAction*>& ownItems)
{
    // Items from the last build are recognised by their copyTag property and removed, so repeated
    // calls do not pile them up. actions() returns a copy of the list, which allows deleting
    // inside the loop.
    for (QAction* a : menu->actions())
        if (a->property("copyTag").isValid())
            delete a;
    const bool selected = memo->textCursor().hasSelection();
    // The window's own items and the copy items exclude each other: a selection shows the latter
    // only.
    for (QAction* own : ownItems)
        own->setVisible(!selected);
    if (!selected)
        return;
    const auto add = [menu, memo](const QString& text, int tag) {
        // Tag -1 stands for the clipboard and -2 for a separator; other tags are log field
        // indexes.
        QAction* a = tag == -2 ? menu->addSeparator() : menu->addAction(text);
        a->setProperty("copyTag", tag);
        if (tag != -2)
            QObject::connect(a, &QAction::triggered, memo, [memo, tag] { LookupCopyItemClick(memo, tag); });
    };
    add(QStringLiteral("Copy to clipboard"), -1);
    add(QString(), -2);
    TCallbookHost& host = CallbookHost();
    add(QStringLiteral("Copy to Call"), host.IndexOfLogField(QStringLiteral("Call")));
    for (const auto& [index, name] : host.QSOEntryVisibleLogFields())
        add(QStringLiteral("Copy to ") + name, index);
}

void LookupCopyItemClick(QPlainTextEdit* memo, int tag)
{
    const QString selection = memo->textCursor().selectedText();
    TCallbookHost& host = CallbookHost();
    // A tag of 0 or less goes to the clipboard, and so does a field tag when the QSO entry has
    // been closed since the menu was built. Only the text for a field is trimmed.
    if (tag > 0 && host.QSOEntryExists())
        host.SetQSOEntryFieldText(tag, selection.trimmed());
    else
        QApplication::clipboard()->setText(selection);
}

QLineEdit* NewUpperCaseCallEdit(QWidget* parent, const QString& objectName)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    // textEdited fires for typing but not for setText, so the handler does not call itself.
    // setText moves the cursor to the end, hence the saved position: a letter typed in the middle
    // of a call leaves the cursor behind it.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& t) {
        const int pos = edit->cursorPosition();
        edit->setText(t.toUpper());
        edit->setCursorPosition(pos);
    });
    return edit;
}

// --- Services -------------------------------------------------------------------------

namespace {
// Created on first use, so a registration finds the map whatever the order of static
// initialisation. Map entries keep their address and none is erased, so pointers from
// FindSearchService stay valid.
std::map<uint8_t, TSearchService>& services()
{
    static std::map<uint8_t, TSearchService> s;
    return s;
}
}

// A second registration of a kind overwrites the first in place, also for those who hold a pointer
// to it.
void RegisterSearchService(const TSearchService& service) { services()[service.Kind] = service; }

const TSearchService* FindSearchService(uint8_t kind)
{
    const auto it = services().find(kind);
    return it == services().end() ? nullptr : &it->second;
}

std::function<QWidget*(QWidget*)> CallbookFormFactory(const QString& name)
{
    for (const auto& [kind, service] : services()) {
        const TSearchKindInfo* info = SearchKindInfo(kind);
        if (info && service.CreateForm &&
            (name == QLatin1String(info->ClassName) || name == QLatin1String(info->WindowName))) {
            // The factory is copied into the returned function, which therefore does not depend on
            // the map entry. An unknown name, or a service without a window, gives an empty
            // function that the caller must test.
            const auto make = service.CreateForm;
            return [make](QWidget* parent) -> QWidget* { return make(parent); };
        }
    }
    return {};
}

QStringList CallbookFormClassNames()
{
    QStringList names;
    for (const auto& [kind, service] : services())
        if (service.CreateForm)
            names << QLatin1String(SearchKindInfo(kind)->ClassName);
    return names;
}

// --- Queue, timer, hand-over --------------------------------------------------------------

namespace {
std::unique_ptr<TRunThreadsQueue> gQueue;
}

TRunThreadsQueue* LookupQueue() { return gQueue.get(); }

void FreeLookupQueue() { gQueue.reset(); }

TRunThreadsQueue* NewLookupQueue()
{
    // The old queue is destroyed before the new one exists; a plain assignment would create the
    // new one first. The pointer returned is valid until the next call or until FreeLookupQueue.
    gQueue.reset();
    gQueue = std::make_unique<TRunThreadsQueue>();
    return gQueue.get();
}

void CloseOrClearInternetSearch(uint8_t kind, bool forceClear, const QString& text)
{
    QueueAsyncCall(
        [kind, forceClear, text](const QVariantList&) {
            // The window is looked up when the call runs, not when it is queued, since it may have
            // been closed in between.
            TSearchInInternetForm* form = GetInternetSearchForm(kind);
            if (!form)
                return;
            if (forceClear) {
                form->ClearForm(text);
                return;
            }
            // Tag 1 says that a result brought the window up or that an earlier pass has cleared
            // it. With another Tag, this pass only clears the window and sets 1; the next one
            // closes it if it shows and hides automatically.
            if (form->AutoShowHideMenu && form->AutoShowHideMenu->isChecked() && form->Tag == 1) {
                form->close();
                return;
            }
            form->Tag = 1;
            form->ClearForm(text);
        },
        {});
}

namespace {
bool serviceWanted(uint8_t kind)
{
    const TSearchKindInfo* info = SearchKindInfo(kind);
    // An existing window, even a hidden one, or one that would come up by itself is reason enough
    // to search.
    if (GetInternetSearchForm(kind) || ViewBool(QLatin1String(info->ViewSection), QStringLiteral("AutoShowHideMenu_Checked")))
        return true;
    TCallbookHost& host = CallbookHost();
    // Without a window the result is of use only in the QSO entry: the insert setting must be on,
    // the active call must come from that form and no contest window may be open. Club Log does
    // not fill the entry.
    return kind != skClublog && !host.ContestWindowOpen() && CallbookBool(QLatin1String(info->InsertKey)) &&
           host.ActiveCallIsQSOEntryForm();
}
}

void SearchInInternetBaseTimerStep()
{
    TCallbookHost& host = CallbookHost();
    const QString call = host.ActiveCall();
    // Fewer than three characters, or a program not in its working state, ends the running look-up
    // and clears or closes each window.
    if (ProgramState() != psWorking || call.size() < 3) {
        FreeLookupQueue();
        for (uint8_t kind = skQRZRU; kind <= skClublog; ++kind)
            CloseOrClearInternetSearch(kind, false, QString());
        return;
    }
    bool any = false;
    for (uint8_t kind = skQRZRU; kind <= skClublog; ++kind)
        any = any || (FindSearchService(kind) && serviceWanted(kind));
    // If no service is wanted, the previous queue is left as it is.
    if (any) {
        TRunThreadsQueue* queue = NewLookupQueue();
        const bool showError = ShowErrorInternet();
        const bool toQueue = CallbookBool(QStringLiteral("UseInetQueue"));
        for (const QString& entry : InetQueueList()) {
            uint8_t kind = 0;
            // The last matching kind wins, and 0 remains for an unknown entry. The loop stops
            // before Club Log, which cannot be named in the list.
            for (uint8_t k = skQRZRU; k <= skeQSL; ++k)
                if (entry == QLatin1String(SearchKindInfo(k)->QueueEntry))
                    kind = k;
            const TSearchService* service = kind ? FindSearchService(kind) : nullptr;
            if (!service || !service->CreateThread || !serviceWanted(kind))
                continue;  // unknown or not registered: skipped
            QString login, password;
            // A missing login skips this service only; the others still start.
            if (kind != skeQSL && !GetServiceLoginPassword(QLatin1String(SearchKindInfo(kind)->CredentialsSection), login, password))
                continue;
            if (QThread* t = service->CreateThread(login, password, call, showError))
                queue->Add(t, toQueue);
        }
        // Club Log is added last and with false in place of the UseInetQueue setting, as in
        // StartSearch.
        if (const TSearchService* clublog = FindSearchService(skClublog); clublog && clublog->CreateThread && serviceWanted(skClublog))
            if (QThread* t = clublog->CreateThread(QString(), QString(), call, showError))
                queue->Add(t, false);
    }
    // Reached also when no service was wanted, but not for a call that is too short.
    host.HandCallToDXInfoWindows(call);
}

void WriteLookupResultToQSOEntry(const TLookupValues& v, const QString& inputCall, bool homeCall, const QString& insertKey)
{
    TCallbookHost& host = CallbookHost();
    // The operator may have moved on to another call while the request ran, so the result is
    // written only if the entry still holds the call that was asked for.
    if (!host.QSOEntryExists() || !CallbookBool(insertKey) || host.QSOEntryCall() != inputCall)
        return;
    const bool replace = CallbookBool(QStringLiteral("ReplaceInfo"));
    // An empty value never erases a field, and a filled field is overwritten only with ReplaceInfo
    // on.
    const auto put = [&](int field, const QString& value) {
        if (value.isEmpty())
            return;
        if (!replace && !host.QSOEntryFieldText(field).isEmpty())
            return;
        host.SetQSOEntryFieldText(field, value);
    };
    put(lfName, v.Name);
    put(lfIOTA, v.IOTA);
    put(lfVia, v.QSLVia);
    put(lfEMail, v.EMail);
    // The callbook gives the home location, which does not hold for a portable station or when
    // another call was searched; these four fields then stay untouched.
    if (homeCall && !host.QSOEntryIsPortableCall()) {
        put(lfQTH, v.QTH);
        put(lfState, v.State);
        put(lfCounty, v.County);
        put(lfWWLoc, v.Locator);
    }
}

TSearchInInternetForm* ShowResultWindow(uint8_t kind)
{
    const TSearchKindInfo* info = SearchKindInfo(kind);
    if (info && ViewBool(QLatin1String(info->ViewSection), QStringLiteral("AutoShowHideMenu_Checked"))) {
        CallbookHost().CreateAndShowForm(QLatin1String(info->WindowName), true);
        // Tag 1 lets a later CloseOrClearInternetSearch close the window again. The function can
        // return null, when no window of this kind exists.
        if (TSearchInInternetForm* form = GetInternetSearchForm(kind))
            form->Tag = 1;
    }
    return GetInternetSearchForm(kind);
}

void SearchCallForLookup(const QString& viewSection, const QString& call, QString& searchCall, bool& homeCall)
{
    if (ViewBool(viewSection, QStringLiteral("FindOnlyHomeCallMenu_Checked"))) {
        TCountryData data;
        // The country data is taken for today's UTC date. If it names DL1ABC as the home call of
        // DL1ABC/P, DL1ABC is searched and homeCall is false, which keeps the location out of the
        // QSO entry.
        GetCountryDataForCall(call, static_cast<int32_t>(QDateToDateTime(CallbookUTCNow().date())), data);
        searchCall = data.HomeCall.isEmpty() ? call : data.HomeCall;
        homeCall = searchCall == call;
        return;
    }
    searchCall = call;
    // Here homeCall is true even if a suffix was cut off; the portable test in
    // WriteLookupResultToQSOEntry still guards the location fields.
    RemoveCallSuffixes(searchCall);
    homeCall = true;
}

// --- Pictures ---------------------------------------------------------------------------

QString PictureFolder(uint8_t kind)
{
    // The Russian QRZ callbook has a folder of its own; the other kinds share the second one.
    return CallbookDataFolder() + (kind == skQRZRU ? QStringLiteral("Downloads/Picture/QRZ_RU")
                                                   : QStringLiteral("Downloads/Picture/QRZ_COM"));
}

QString AcceptedPictureExtension(const QString& url, const QString& pictureHost)
{
    const QUrl u(url, QUrl::StrictMode);
    const QUrl host(pictureHost);
    // The address must use https and the host and port of the picture server, with 443 taken where
    // no port is given, and carry no user name. A picture server setting without a host refuses
    // every address.
    if (!u.isValid() || u.scheme() != QLatin1String("https") || host.host().isEmpty() ||
        u.host().compare(host.host(), Qt::CaseInsensitive) != 0 || u.port(443) != host.port(443) || !u.userInfo().isEmpty())
        return {};
    const QString path = u.path();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot must belong to the last path segment: "/a.b/photo" has none there. The query is not
    // part of the path, so "/p/photo.JPG?s=1" gives "jpg".
    if (dot < 0 || path.indexOf(QLatin1Char('/'), dot) >= 0)
        return {};
    const QString ext = path.mid(dot + 1).toLower();
    static const QStringList accepted = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif")};
    return accepted.contains(ext) ? ext : QString();
}

QString PictureFilePath(const QString& folder, const QString& call, const QString& extension)
{
    if (call.isEmpty() || extension.isEmpty())
        return {};
    QString name;
    // Only ASCII letters, digits and "/" pass, so "F/DL1ABC" with "jpg" gives "F_DL1ABC.jpg". Any
    // other character, a dot included, refuses the whole name instead of being dropped, which
    // would let two calls share a file.
    for (const QChar c : call) {
        if (c == QLatin1Char('/'))
            name += QLatin1Char('_');
        else if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                 (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            name += c;
        else
            return {};
    }
    return ConfineToFolder(folder, name + QLatin1Char('.') + extension);
}

bool DecodeLookupPicture(const QByteArray& bytes, const QString& extension, QImage& image)
{
    image = QImage();
    // The default of 16 megapixels gives 4 * 16 + 8 = 72 MB, at four bytes a pixel. The allocation
    // limit applies to the whole process, so a larger one already set is kept.
    const int megaPixels = qBound(1, CallbookInt(QStringLiteral("MaxPictureMPixels"), 16), 256);
    // The reader refuses to allocate more than this for one picture (MB).
    QImageReader::setAllocationLimit(qMax(QImageReader::allocationLimit(), 4 * megaPixels + 8));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = extension.toLower() == QLatin1String("jpg") ? QByteArray("jpeg") : extension.toLower().toLatin1();
    QImageReader reader(&buffer, format);
    // The size comes from the picture's header, so one that is too large is refused before its
    // pixels are decoded; one that reports no size is refused as well. The product is 64-bit
    // because 50000 x 50000 does not fit an int.
    const QSize size = reader.size();
    if (!size.isValid() || static_cast<int64_t>(size.width()) * size.height() > int64_t(megaPixels) * 1000000)
        return false;
    return reader.read(&image) && !image.isNull();
}

namespace {
// The reader's format of an accepted extension (with its dot, any case);
// empty for any other.
QString pictureFormat(const QString& extension, bool jpegAccepted)
{
    // ".JPEG" counts only for received streams; for a file name LoadPictureFileToBitmap turns it
    // down.
    const QString ext = extension.toUpper();
    if (ext == QLatin1String(".JPG") || (jpegAccepted && ext == QLatin1String(".JPEG")))
        return QStringLiteral("jpg");
    if (ext == QLatin1String(".PNG") || ext == QLatin1String(".GIF"))
        return ext.mid(1).toLower();
    return {};
}
}  // namespace

bool LoadPictureFileToBitmap(const QString& fileName, QImage& bitmap)
{
    // Cleared first, so a caller gets a null image on every failure.
    bitmap = QImage();
    const QString format = pictureFormat(QLatin1Char('.') + QFileInfo(fileName).suffix(), false);
    QFile f(fileName);
    if (format.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    return DecodeLookupPicture(f.readAll(), format, bitmap);
}

bool LoadPictureStreamToBitmap(const QByteArray& stream, const QString& extension, QImage& bitmap, const QString& folder,
                               const QString& name)
{
    bitmap = QImage();
    const QString format = pictureFormat(extension, true);
    if (format.isEmpty() || !DecodeLookupPicture(stream, format, bitmap))
        return false;
    // Saved only after decoding has succeeded, and as the bytes received rather than encoded
    // again. An empty name or folder means no saving, and the result is true all the same.
    if (!name.isEmpty() && !folder.isEmpty()) {
        const QString path = ConfineToFolder(folder, name);
        if (!path.isEmpty() && QDir().mkpath(QFileInfo(path).path()))
            WriteToFile(path, stream, false, false);
    }
    return true;
}

bool LoadSavedSearchPhoto(TSearchInInternetForm* form, const QString& call, bool autoSave)
{
    // isHidden tells whether the panel itself was hidden; a panel whose window is merely not shown
    // yet still counts.
    if (!form || !form->PhotoPanel || form->PhotoPanel->isHidden())
        return false;
    QString pattern = call;
    pattern.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QDir folder(PictureFolder(form->Kind()));
    // Any extension matches and the first by name is taken, so "DL1ABC.gif" comes before
    // "DL1ABC.jpg".
    const QStringList found = pattern.isEmpty() ? QStringList()
                                                : folder.entryList({pattern + QStringLiteral(".*")}, QDir::Files, QDir::Name);
    // True tells the caller that the panel is in use but no saved file was taken, because there is
    // none or saving is off.
    if (found.isEmpty() || !autoSave)
        return true;
    QFile f(folder.filePath(found.first()));
    QImage image;
    if (f.open(QIODevice::ReadOnly) && DecodeLookupPicture(f.readAll(), QFileInfo(found.first()).suffix(), image)) {
        form->PhotoBitmap = image;
        form->SetCaption(form->ID() + QStringLiteral(": ") + call + QStringLiteral(" <Photo: ") + found.first() + QLatin1Char('>'));
        if (form->PhotoPanel)
            form->PhotoPanel->update();
    }
    return false;
}

void LoadSearchPhotoFromStream(uint8_t kind, const QByteArray& stream, const QString& photoUrl, const QString& searchCall,
                               const QString& pictureHost)
{
    TSearchInInternetForm* form = GetInternetSearchForm(kind);
    if (!form)
        return;
    const QString ext = AcceptedPictureExtension(photoUrl, pictureHost);
    const QString folder = PictureFolder(kind);
    const bool save = form->AutoSavePicMenu && form->AutoSavePicMenu->isChecked();
    // With saving off or an extension refused, the path stays empty. Its file name is then empty
    // too, and LoadPictureStreamToBitmap writes no file.
    const QString path = save ? PictureFilePath(folder, searchCall, ext) : QString();
    QImage image;
    if (ext.isEmpty() ||
        !LoadPictureStreamToBitmap(stream, QLatin1Char('.') + ext, image, folder, QFileInfo(path).fileName())) {
        // The old picture goes as well, so the photo of the previous station does not remain
        // beside a new call.
        form->ClearPicture();
        return;
    }
    form->PhotoBitmap = image;
    form->SetCaption(form->ID() + QStringLiteral(": ") + searchCall + QStringLiteral(" <Photo: ") + MaskedURL(photoUrl) +
                     QLatin1Char('>'));
    if (form->PhotoPanel)
        form->PhotoPanel->update();
    form->update();
}
