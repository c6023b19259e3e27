#pragma once
// Topics: the new-version check: the build numbers of an update folder's
//         listing, the worker that reads the release and pre-release
//         folders, the result step and the window that tells the operator.
// It only tells: nothing is downloaded and nothing is started. The folder
// is the setting MainSetup/UpdateFolderURL (https only, no default).
#include "Utils/core/Utils_Thread.h"
#include <QByteArray>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

// The largest build of the listing's setup links ("<a href=\"Kavro3Setup_build_"
// N ".exe"), read in one pass; a build part that is not a number, or does
// not fit, counts 0 and the search goes on. 0 without a link.
int32_t LatestBuildInListing(const QByteArray& listing);
// The folder's listing fetched (capped, with a deadline, no box) and read;
// 0 when the request fails.
int32_t GetLatestBuildNumber(const QString& folderURL);

// MainSetup/UpdateFolderURL trimmed and ending in "/"; empty while unset.
QString UpdateFolderURL();
QString PreReleaseFolderURL(const QString& releaseFolder);  // + "prerelease/"

// The limits of one listing request and the own build (empty:
// ProgramBuildNumber); tests shorten and set them.
struct TNewVersionCheckSettings {
    uint32_t DeadlineMs = 30000;
    int64_t MaxBytes = 1024 * 1024;
    std::function<int32_t()> OwnBuild;
};
TNewVersionCheckSettings& NewVersionCheckSettings();
int32_t OwnBuildNumber();

// The newest builds the last check found (0: none).
int32_t LastReleaseBuild();
int32_t LastPreReleaseBuild();

class TCheckNewVerThread : public TZrThread {
public:
    TCheckNewVerThread(QString releaseFolder, bool checkPreRelease)
        : FCheckPreRelease(checkPreRelease), FReleaseFolder(std::move(releaseFolder))
    {
    }
    const bool FCheckPreRelease;  // MainSetup/CheckNewPrereleaseVersion when made

protected:
    void Execute() override;

private:
    QString FReleaseFolder;
};

class TCheckNewVersionForm : public QWidget {
    Q_OBJECT
public:
    explicit TCheckNewVersionForm(QWidget* owner);
    ~TCheckNewVersionForm() override;
    // The two folders as links the operator may open.
    void SetFolders(const QString& releaseFolder, const QString& preReleaseFolder);
    // "Close": the ticked "Don't remind" boxes write their builds, then the window closes.
    void CloseButtonClick();

    QString LastRelease, LastPreRelease;
    QLabel *InfoLabel, *ReleaseVersionLabel, *PrereleaseVersionLabel, *ReleaseFolderLabel, *PrereleaseFolderLabel;
    QCheckBox *NotRemindReleaseCheckBox, *NotRemindPrereleaseCheckBox;
    QPushButton* CloseButton;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FCentred = false;
};
TCheckNewVersionForm* CheckNewVersionForm();

// The menu's check: the wait window, the window, a check unless one still
// runs. While the folder is unset or not https it says so and checks nothing.
void StartCheckNewVersion(QWidget* owner);
// The start-up check: nothing while the folder is unset or not https.
void StartNewVersionCheckAtStartup(QWidget* owner);
// The result step on the main thread (queued by the worker).
void CheckNewVersionResult(bool checkPreRelease, int32_t release, int32_t preRelease);
TCheckNewVerThread* NewVersionThread();
// Program end: asks the check to stop, waits for it and frees it.
void FreeNewVersionThread();
