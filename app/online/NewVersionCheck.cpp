/*
 * Compares the program's own build number with the highest builds linked in a release folder and
 * its prerelease subfolder, and tells the operator about newer ones. A check starts from the menu
 * or at start-up; the worker reads both listings, keeps the two numbers in atomics and queues
 * CheckNewVersionResult to the main thread. That step fills the open window, or makes one if there
 * is news the operator has not dismissed. The thread pointer, the window, its owner and the
 * wait-window flag are shared state that the worker does not touch.
 */
#include "NewVersionCheck.h"
#include "SolarIndex.h"
#include "controls/WaitForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <atomic>
#include <limits>

namespace {
const QString kMainSetup = QStringLiteral("MainSetup");
const QString kCaption = QStringLiteral("Check new version");

// The last worker, running or finished. A finished one stays here until the next startThread or
// FreeNewVersionThread, so a non-null pointer does not prove that a check is running.
TCheckNewVerThread* gThread = nullptr;
QPointer<TCheckNewVersionForm> gForm;
QPointer<QWidget> gOwner;
// Atomic because the worker writes them while LastReleaseBuild and LastPreReleaseBuild may be read
// on another thread.
std::atomic<int32_t> gLastRelease{0}, gLastPreRelease{0};
// The wait window this check opened is still up.
bool gWaitShown = false;

TZrIniFile* mainIni() { return StationHooks().MainIni ? StationHooks().MainIni() : nullptr; }

void closeOwnWaitWindow()
{
    if (!gWaitShown)
        return;
    // Clearing the flag makes further calls for the same check harmless: the result step, the
    // finished signal and FreeNewVersionThread all come here, and a wait window opened by other
    // code stays up.
    gWaitShown = false;
    CloseWaitForm();
}

// A folder as a link; only an https address is opened.
void setFolderLink(QLabel* label, const QString& url)
{
    label->setText(QStringLiteral("<a href=\"") + url.toHtmlEscaped() + QStringLiteral("\">") + url.toHtmlEscaped() +
                   QStringLiteral("</a>"));
    label->setProperty("URL", url);
}

// The folder to check, or empty with the reason for the menu.
QString checkedFolder(QString& reason)
{
    const QString folder = UpdateFolderURL();
    if (folder.isEmpty())
        reason = QStringLiteral("No update address is set (MainSetup/UpdateFolderURL).");
    else if (!IsHttpsURL(folder))
        reason = QStringLiteral("The update address must begin with https:// (MainSetup/UpdateFolderURL).");
    // The answer depends on reason, so the caller must pass it in empty; leftover text would turn
    // a good folder into an empty one.
    return reason.isEmpty() ? folder : QString();
}

// A check unless one still runs (a finished one is freed first); the wait
// window this check opened closes when the thread ends, however it ends.
void startThread(const QString& folder)
{
    if (!FreeFinishedThread(gThread))
        return;
    TZrIniFile* ini = mainIni();
    const bool pre = ini && ini->ReadBool(kMainSetup, QStringLiteral("CheckNewPrereleaseVersion"), false);
    gThread = new TCheckNewVerThread(folder, pre);
    // Connected before the start so that the end of a very short run is not missed. The signal is
    // emitted on the worker, and the queued connection to qApp moves the closing to the main
    // thread.
    QObject::connect(gThread, &QThread::finished, qApp, [] { closeOwnWaitWindow(); }, Qt::QueuedConnection);
    gThread->start();
}
}  // namespace

int32_t LatestBuildInListing(const QByteArray& listing)
{
    static const QByteArray linkStart = QByteArrayLiteral("<a href=\"Kavro3Setup_build_");
    static const QByteArray exe = QByteArrayLiteral(".exe");
    int32_t best = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = listing.indexOf(linkStart, from);
        if (start < 0)
            break;
        const qsizetype numberAt = start + linkStart.size();
        const qsizetype end = listing.indexOf(exe, numberAt);
        if (end < 0)
            break;
        const QByteArray part = listing.mid(numberAt, end - numberAt);
        // The largest int32_t, 2147483647, has ten digits, and any ten-digit value still fits
        // qlonglong. So "4000000000" converts without overflow and is dropped by the range test
        // below, while "12b" already counts 0 here.
        bool digits = !part.isEmpty() && part.size() <= 10;
        for (const char c : part)
            digits = digits && c >= '0' && c <= '9';
        const qlonglong n = digits ? part.toLongLong() : 0;
        if (n <= std::numeric_limits<int32_t>::max() && n > best)
            best = static_cast<int32_t>(n);
        from = end;
    }
    return best;
}

int32_t GetLatestBuildNumber(const QString& folderURL)
{
    const TNewVersionCheckSettings& s = NewVersionCheckSettings();
    return LatestBuildInListing(BoundedHTTPSGet(folderURL, s.MaxBytes, s.DeadlineMs));
}

QString UpdateFolderURL()
{
    TZrIniFile* ini = mainIni();
    QString url = ini ? ini->ReadString(kMainSetup, QStringLiteral("UpdateFolderURL"), QString()).trimmed() : QString();
    // PreReleaseFolderURL appends directly to this string, so the slash must be there: "upd"
    // becomes "upd/" and then "upd/prerelease/". An empty setting stays empty for checkedFolder to
    // recognise.
    if (!url.isEmpty() && !url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

QString PreReleaseFolderURL(const QString& releaseFolder) { return releaseFolder + QStringLiteral("prerelease/"); }

// Gives out the one shared object for reading and changing. The worker reads the limits without a
// lock, so change them while no check runs.
TNewVersionCheckSettings& NewVersionCheckSettings()
{
    static TNewVersionCheckSettings settings;
    return settings;
}

int32_t OwnBuildNumber()
{
    const auto& own = NewVersionCheckSettings().OwnBuild;
    return own ? own() : ProgramBuildNumber();
}

int32_t LastReleaseBuild() { return gLastRelease.load(); }
int32_t LastPreReleaseBuild() { return gLastPreRelease.load(); }

// Blocks the worker through two requests in turn. The pre-release folder is read whatever
// FCheckPreRelease says; the flag only travels along and decides in the result step whether that
// build counts as news.
void TCheckNewVerThread::Execute()
{
    const int32_t release = GetLatestBuildNumber(FReleaseFolder);
    const int32_t pre = Terminated() ? 0 : GetLatestBuildNumber(PreReleaseFolderURL(FReleaseFolder));
    gLastRelease = release;
    gLastPreRelease = pre;
    // A worker that was asked to stop by now queues no result, so it brings up no window at
    // program end.
    if (Terminated())
        return;
    QueueAsyncCall([](const QVariantList& v) { CheckNewVersionResult(v[0].toBool(), v[1].toInt(), v[2].toInt()); },
                   {FCheckPreRelease, release, pre});
}

// --- The window ----------------------------------------------------------------------

TCheckNewVersionForm* CheckNewVersionForm() { return gForm.data(); }

TCheckNewVersionForm::TCheckNewVersionForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("CheckNewVersionForm"));
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    QFont bold = InfoLabel->font();
    bold.setBold(true);
    bold.setUnderline(true);
    InfoLabel->setFont(bold);
    InfoLabel->setAlignment(Qt::AlignCenter);

    auto panel = [this](const QString& name, QLabel*& version, const QString& versionName, const QString& versionText,
                        QLabel*& folder, const QString& folderName, QCheckBox*& remind, const QString& remindName) {
        auto* box = new QWidget(this);
        box->setObjectName(name);
        auto* l = new QVBoxLayout(box);
        version = new QLabel(versionText, box);
        version->setObjectName(versionName);
        folder = new QLabel(box);
        folder->setObjectName(folderName);
        folder->setTextFormat(Qt::RichText);
        folder->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // The label does not open links itself; the click arrives here, where the address is
        // tested before it goes to the browser.
        connect(folder, &QLabel::linkActivated, folder, [](const QString& url) {
            if (IsHttpsURL(url))
                OpenURLInDefaultBrowser(url);
        });
        remind = new QCheckBox(QStringLiteral("Don't remind about this ver."), box);
        remind->setObjectName(remindName);
        l->addWidget(version);
        l->addWidget(folder);
        l->addWidget(remind);
        return box;
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(InfoLabel);
    layout->addWidget(panel(QStringLiteral("ReleasePanel"), ReleaseVersionLabel, QStringLiteral("ReleaseVersionLabel"),
                            QStringLiteral("Last Release version:"), ReleaseFolderLabel,
                            QStringLiteral("ReleaseFolderLabel"), NotRemindReleaseCheckBox,
                            QStringLiteral("NotRemindReleaseCheckBox")));
    layout->addWidget(panel(QStringLiteral("PrereleasePanel"), PrereleaseVersionLabel,
                            QStringLiteral("PrereleaseVersionLabel"), QStringLiteral("Last Prerelease version:"),
                            PrereleaseFolderLabel, QStringLiteral("PrereleaseFolderLabel"),
                            NotRemindPrereleaseCheckBox, QStringLiteral("NotRemindPrereleaseCheckBox")));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
    setMinimumWidth(320);
    gForm = this;
}

TCheckNewVersionForm::~TCheckNewVersionForm()
{
    // A QPointer clears itself only in the base destructors; this hides the window earlier. The
    // test spares a newer window that has been registered since.
    if (gForm == this)
        gForm = nullptr;
}

void TCheckNewVersionForm::SetFolders(const QString& releaseFolder, const QString& preReleaseFolder)
{
    setFolderLink(ReleaseFolderLabel, releaseFolder);
    setFolderLink(PrereleaseFolderLabel, preReleaseFolder);
}

void TCheckNewVersionForm::CloseButtonClick()
{
    if (TZrIniFile* ini = mainIni()) {
        // A ticked box stores the build shown: with 120 stored, the result step opens no window
        // for release 120 but does for 121. An unticked box leaves the stored number as it was.
        if (NotRemindReleaseCheckBox->isChecked())
            ini->WriteInteger(kMainSetup, QStringLiteral("NotReminderRelease"), LastRelease.toInt());
        if (NotRemindPrereleaseCheckBox->isChecked())
            ini->WriteInteger(kMainSetup, QStringLiteral("NotReminderPreRelease"), LastPreRelease.toInt());
    }
    close();
}

void TCheckNewVersionForm::showEvent(QShowEvent* event)
{
    // Done on the first show alone, so that a later one keeps the place the operator chose. The
    // size must be settled before the centre is worked out.
    if (!FCentred) {
        FCentred = true;
        adjustSize();
        if (const QScreen* s = QGuiApplication::primaryScreen()) {
            QRect r = frameGeometry();
            r.moveCenter(s->availableGeometry().center());
            move(r.topLeft());
        }
    }
    QWidget::showEvent(event);
}

// --- Start and result ------------------------------------------------------------------

namespace {
TCheckNewVersionForm* makeForm(const QString& folder)
{
    auto* form = new TCheckNewVersionForm(gOwner);
    form->SetFolders(folder, PreReleaseFolderURL(folder));
    return form;
}

void showForm(TCheckNewVersionForm* form)
{
    form->show();
    form->raise();
    form->activateWindow();
}
}  // namespace

void StartCheckNewVersion(QWidget* owner)
{
    QString reason;
    const QString folder = checkedFolder(reason);
    if (folder.isEmpty()) {
        MSG(reason, kCaption, MB_ICONWARNING);
        return;
    }
    gOwner = owner;
    ShowWaitForm(QStringLiteral("Check for new version"), false);
    // Set before the worker starts, so that its end closes the wait window. If a start-up check
    // still runs, startThread starts nothing and the finished signal of that worker closes it
    // instead.
    gWaitShown = true;
    TCheckNewVersionForm* form = gForm ? gForm.data() : makeForm(folder);
    startThread(folder);
    showForm(form);
}

void StartNewVersionCheckAtStartup(QWidget* owner)
{
    QString reason;
    const QString folder = checkedFolder(reason);
    if (folder.isEmpty())
        return;
    gOwner = owner;
    // No window is made here, so without one already open the operator sees something only when
    // the result step finds news.
    startThread(folder);
}

void CheckNewVersionResult(bool checkPreRelease, int32_t release, int32_t preRelease)
{
    closeOwnWaitWindow();
    TZrIniFile* ini = mainIni();
    const int32_t notRelease = ini ? ini->ReadInteger(kMainSetup, QStringLiteral("NotReminderRelease"), 0) : 0;
    const int32_t notPre = ini ? ini->ReadInteger(kMainSetup, QStringLiteral("NotReminderPreRelease"), 0) : 0;
    const int32_t own = OwnBuildNumber();
    TCheckNewVersionForm* form = gForm.data();
    if (!form) {
        // News must lie above both the own build and the dismissed one. With own 100 and 120
        // dismissed, release 120 is no news and 121 is. A window that is already open skips this
        // test and is always updated.
        const bool newRelease = own < release && notRelease < release;
        const bool newPre = checkPreRelease && own < preRelease && notPre < preRelease;
        if (!newRelease && !newPre)
            return;
        form = makeForm(UpdateFolderURL());
    }
    QPalette p = form->InfoLabel->palette();
    // A release takes precedence: with own 100, release 110 and pre-release 115 the headline names
    // the release. The labels below show both numbers in either case, with 0 for a folder that
    // gave none.
    if (own < release) {
        p.setColor(QPalette::WindowText, Qt::red);
        form->InfoLabel->setText(QStringLiteral("New Release available"));
        form->setWindowTitle(kCaption + QStringLiteral(" - available!"));
    } else if (checkPreRelease && own < preRelease) {
        p.setColor(QPalette::WindowText, Qt::blue);
        form->InfoLabel->setText(QStringLiteral("New PreRelease available"));
        form->setWindowTitle(kCaption + QStringLiteral(" - available!"));
    }
    form->InfoLabel->setPalette(p);
    form->LastRelease = QString::number(release);
    form->LastPreRelease = QString::number(preRelease);
    form->ReleaseVersionLabel->setText(QStringLiteral("Last Release version: ") + form->LastRelease);
    form->PrereleaseVersionLabel->setText(QStringLiteral("Last Prerelease version: ") + form->LastPreRelease);
    showForm(form);
}

TCheckNewVerThread* NewVersionThread() { return gThread; }

void FreeNewVersionThread()
{
    StopAndFreeThread(gThread);
    // The finished signal is queued and may not be delivered once the event loop has ended, so the
    // wait window is closed directly.
    closeOwnWaitWindow();
}
