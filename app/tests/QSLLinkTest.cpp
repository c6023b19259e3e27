// The QSL services joined with the real main window, offscreen: the hooks,
// the registered synchronisation and window class, the menu commands and
// the download the upload window asks for.
#include "MainFormTestStart.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/links/log/QSLLink.h"
#include "log/LogDataModule.h"
#include "log/LogListener.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/imports/ImportRun.h"
#include "exchange/qsl/QSLDownload.h"
#include "exchange/qsl/QSLServices.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Checks once, after start-up, that the main menu exists, since the tests go on to use its pointer
// without a check of their own.
class QSLLinkFixture : public TMainFormFixture {
protected:
    void AfterStart() override { ASSERT_NE(MainMenu(), nullptr); }
};
}  // namespace

TEST_F(QSLLinkFixture, TheServicesAreJoinedAtStartUp)
{
    const TQSLServiceHooks& q = QSLServiceHooks();
    ASSERT_TRUE(LogModule());
    // The QSL code must work on the very log module the window owns, not on a second one.
    EXPECT_EQ(LogModule(), Form->LogDataModule.get());
    EXPECT_TRUE(q.ShowAnswerPage && q.ClickMainMenu && q.ClearCombinedDownloadFlag && q.ReopenLog);
    EXPECT_TRUE(SynchronizeRecordRegistered());
    EXPECT_TRUE(IsFormClassRegistered(QStringLiteral("TDownloadServiceUsersForm")));
    EXPECT_TRUE(RealTimeUploads().Posted);  // a step of the log's follow-up (LogFollowUpTest)
    EXPECT_TRUE(MainFormHooks().LoadServiceUsers && MainFormHooks().UploadBeforeClose && MainFormHooks().StopThreads);
    // The enabled flags read in the loop are brought up to date here first.
    MainMenu()->RefreshItemStates();
    for (const char* item :
         {"UploadLoTWMenu", "UploadeQSLMenu", "UploadClublogMenu", "UploadHamlogMenu", "UploadQRZCOMMenu", "CombinedUploadMenu",
          "DownloadLoTWMenu", "DownloadeQSLMenu", "DownloadClublogMenu", "CombinedDownloadMenu", "SynchronizeLoTWMenu",
          "SynchronizeeQSLMenu", "SynchronizeClublogMenu", "SynchronizeHamlogMenu", "LoTWUsersMenu"})
        EXPECT_TRUE(MainMenu()->Item(QLatin1String(item))->isEnabled()) << item;
    // The log's AutoSend names.
    EXPECT_EQ(RealTimeServiceDestination(QStringLiteral("eQSL")), ADIFDesteQSL);
    EXPECT_EQ(RealTimeServiceDestination(QStringLiteral("HRDlog")), ADIFDestHRDlog);
    EXPECT_EQ(RealTimeServiceDestination(QStringLiteral("ClubLog")), ADIFDestClublog);
    EXPECT_EQ(RealTimeServiceDestination(QStringLiteral("QRZCOM")), ADIFDestQRZCOM);
    // LoTW has an upload item in the menu but is no real-time destination, so its name maps to 0.
    EXPECT_EQ(RealTimeServiceDestination(QStringLiteral("LoTW")), 0u);
}

TEST_F(QSLLinkFixture, TheUploadWindowsDownloadRequestOpensThatServicesDownload)
{
    // Two of these names are spelled "DownLoad", while the menu items checked in the test above
    // are spelled "Download". The request must find its item in spite of the different case.
    const std::pair<const char*, TImportType> cases[] = {{"DownLoadLoTWMenu", TImportType::synchLoTW},
                                                         {"DownloadeQSLMenu", TImportType::syncheQSL},
                                                         {"DownLoadClublogMenu", TImportType::synchClublog}};
    for (const auto& [designName, type] : cases) {
        SCOPED_TRACE(designName);
        TDownloadFromServiceForm* opened = nullptr;
        // The download window is modal, so the call that opens it may not return until it is
        // closed. The timer also fires inside the dialog's own event loop, where it checks the
        // window and rejects it.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // With no modal window yet, or one of another type, the cast gives null and the next
            // tick tries again.
            if (auto* w = dynamic_cast<TDownloadFromServiceForm*>(QApplication::activeModalWidget())) {
                opened = w;
                EXPECT_EQ(w->FImportType, type);
                EXPECT_TRUE(w->RecalculateStatistic);
                w->reject();
            }
        });
        // Has to run before the click, or nothing would close the dialog.
        closer.start(10);
        QSLServiceHooks().ClickMainMenu(QLatin1String(designName));
        // Holds at once if the dialog came and went inside the call, and otherwise waits up to 5 s
        // for it. The pointer serves only as a mark here, as the window may already be gone.
        EXPECT_TRUE(ProcessEventsUntil([&] { return opened != nullptr; }, 5000));
        closer.stop();
    }
}
