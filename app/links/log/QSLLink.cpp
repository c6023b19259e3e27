/*
 * Joins the QSL services with the main window: menu commands open the upload, download and import
 * windows, and hooks let those windows reach back to the menu, the log and the statistic.
 * Real-time sending is separate: a log listener passes each new QSO to the services whose AutoSend
 * is set. gCombinedDownload is the state shared between the menu side and the synchronising
 * imports, and it holds back their own statistic rebuild during a combined download. At closing
 * time one hook uploads and another waits for the send threads.
 */
#include "QSLLink.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "log/LogDataModule.h"
#include "log/LogListener.h"
#include "callbooks/QSLAnswerPage.h"
#include "callbooks/ServiceUsers.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/imports/ImportForm.h"
#include "exchange/imports/ImportRun.h"
#include "exchange/qsl/QSLDownload.h"
#include "exchange/qsl/QSLSenders.h"
#include "exchange/qsl/QSLServices.h"
#include "exchange/qsl/QSLUpload.h"
#include "exchange/imports/Synchronize.h"
#include "qso/call/ActiveCall.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QCoreApplication>
#include <utility>

namespace {

// Set for a combined download; the synchronising imports clear it.
bool gCombinedDownload = false;

// A missing menu or an unknown item counts as not ticked, so callers need no check of their own.
bool menuChecked(const QString& name)
{
    const QAction* a = MainMenu() ? MainMenu()->Item(name) : nullptr;
    return a && a->isChecked();
}

// The main menu's items of the downloads the upload window asks for by
// their design names.
QString downloadItemOf(const QString& designName)
{
    // Pairs of design name and menu item: "DownloadFromServersMenu" gives "CombinedDownloadMenu",
    // for example. A name not listed gives an empty string.
    static const std::pair<const char*, const char*> items[] = {{"DownLoadLoTWMenu", "DownloadLoTWMenu"},
                                                                {"DownloadeQSLMenu", "DownloadeQSLMenu"},
                                                                {"DownLoadClublogMenu", "DownloadClublogMenu"},
                                                                {"DownloadFromServersMenu", "CombinedDownloadMenu"}};
    for (const auto& [design, item] : items)
        if (designName == QLatin1String(design))
            return QLatin1String(item);
    return QString();
}

void runUpload(TMainForm& form, uint64_t service)
{
    // The second argument is true for uploads the user starts from the menu; the upload at closing
    // time passes false.
    TUploadToServiceForm upload(&form, true, service);
    upload.exec();
}

void runDownload(TMainForm& form, TImportType type, bool recalculateStatistic)
{
    TDownloadFromServiceForm download(&form, type);
    // Set before exec(), which returns only when the window is closed.
    download.RecalculateStatistic = recalculateStatistic;
    download.exec();
}

// The combined download: each service ticked "Use this service for combined
// Download" in turn, the country statistic rebuilt once at the end.
void runCombinedDownload(TMainForm& form)
{
    const std::pair<const char*, TImportType> services[] = {{"CombinedDownloadLoTWMenu", TImportType::synchLoTW},
                                                            {"CombinedDownloadeQSLMenu", TImportType::syncheQSL},
                                                            {"CombinedDownloadClublogMenu", TImportType::synchClublog}};
    bool any = false;
    for (const auto& [item, type] : services) {
        if (!menuChecked(QLatin1String(item)))
            continue;
        // Set again for every service, because an import may have cleared it through
        // ClearCombinedDownloadFlag; the next import would then rebuild the statistic by itself.
        // With LoTW and Clublog ticked, two windows run one after the other and one rebuild
        // follows.
        gCombinedDownload = true;
        runDownload(form, type, false);
        any = true;
    }
    // Cleared here too, as a download window closed without an import leaves the flag set, and a
    // later single import would then skip its rebuild.
    gCombinedDownload = false;
    if (any)
        RebuildCountryStatistic();
}

uint64_t combinedUploadServices()
{
    // ADIFDestMultiple is in the result even when nothing is ticked. With LoTW and Clublog ticked
    // the result is ADIFDestMultiple, ADIFDestLoTW and ADIFDestClublog joined by or.
    uint64_t services = ADIFDestMultiple;
    const std::pair<const char*, uint64_t> bits[] = {{"CombinedUploadLoTWMenu", ADIFDestLoTW},
                                                     {"CombinedUploadeQSLMenu", ADIFDesteQSL},
                                                     {"CombinedUploadClublogMenu", ADIFDestClublog}};
    for (const auto& [item, bit] : bits)
        if (menuChecked(QLatin1String(item)))
            services |= bit;
    return services;
}

// Service names of the closing upload. The comparison is case-sensitive and the spelling here is
// "Clublog", while RealTimeServiceDestination expects "ClubLog"; the two are not interchangeable.
// 0 means no such service.
uint64_t uploadDestination(const QString& service)
{
    if (service == QLatin1String("LoTW"))
        return ADIFDestLoTW;
    if (service == QLatin1String("eQSL"))
        return ADIFDesteQSL;
    if (service == QLatin1String("Clublog"))
        return ADIFDestClublog;
    return 0;
}

void registerMenuCommands(TMainForm& form)
{
    const std::pair<const char*, uint64_t> uploads[] = {{"UploadLoTWMenu", ADIFDestLoTW},
                                                        {"UploadeQSLMenu", ADIFDesteQSL},
                                                        {"UploadClublogMenu", ADIFDestClublog},
                                                        {"UploadHamlogMenu", ADIFDestHamlog},
                                                        {"UploadQRZCOMMenu", ADIFDestQRZCOM}};
    // The value is copied into the lambda by name, since C++17 does not let a structured binding
    // be captured directly. The form is held by reference and has to outlive the command.
    for (const auto& [item, service] : uploads)
        RegisterMainMenuCommand(QLatin1String(item), [&form, service = service](QAction*) { runUpload(form, service); });
    // The ticks are read at the click, not at registration, so the current choice counts.
    RegisterMainMenuCommand(QStringLiteral("CombinedUploadMenu"),
                            [&form](QAction*) { runUpload(form, combinedUploadServices()); });
    const std::pair<const char*, TImportType> downloads[] = {{"DownloadLoTWMenu", TImportType::synchLoTW},
                                                             {"DownloadeQSLMenu", TImportType::syncheQSL},
                                                             {"DownloadClublogMenu", TImportType::synchClublog}};
    // A single download asks for the statistic rebuild itself (true); the combined one passes
    // false and rebuilds at its end.
    for (const auto& [item, type] : downloads)
        RegisterMainMenuCommand(QLatin1String(item), [&form, type = type](QAction*) { runDownload(form, type, true); });
    RegisterMainMenuCommand(QStringLiteral("CombinedDownloadMenu"), [&form](QAction*) { runCombinedDownload(form); });
    // The synchronisations of a report the user chooses: the import window.
    const std::pair<const char*, TImportType> synchs[] = {{"SynchronizeLoTWMenu", TImportType::synchLoTW},
                                                          {"SynchronizeeQSLMenu", TImportType::syncheQSL},
                                                          {"SynchronizeClublogMenu", TImportType::synchClublog},
                                                          {"SynchronizeHamlogMenu", TImportType::synchHamlog}};
    for (const auto& [item, type] : synchs)
        RegisterMainMenuCommand(QLatin1String(item), [&form, type = type](QAction*) {
            // The log module is looked up at the click; without one the command does nothing.
            if (form.LogDataModule)
                ShowImportForm(*form.LogDataModule, form.MainIni.get(), type);
        });
}

}  // namespace

// Turns the section names used by RealTimeUploads into destination bits; a name that is not listed
// gives 0.
uint64_t RealTimeServiceDestination(const QString& service)
{
    const std::pair<const char*, uint64_t> services[] = {
        {"eQSL", ADIFDesteQSL}, {"HRDlog", ADIFDestHRDlog}, {"ClubLog", ADIFDestClublog}, {"QRZCOM", ADIFDestQRZCOM}};
    for (const auto& [name, bit] : services)
        if (service == QLatin1String(name))
            return bit;
    return 0;
}

TLogListener RealTimeUploads()
{
    TLogListener l;
    l.Posted = [](const TLogPosted& p) {
        if (p.Kind != TLogPosted::TKind::Inserted)
            return;
        // The hook may be unset or may return null; either way nothing is sent. It is asked at
        // each posting, so the settings are those of that moment.
        TZrIniFile* ini = StationHooks().QSLServiceIni ? StationHooks().QSLServiceIni() : nullptr;
        if (!ini)
            return;
        // Each name is both the settings section and the key for the destination. If AutoSend is
        // on in "eQSL" and "QRZCOM" only, a QSO with key 57 is sent twice: once with ADIFDesteQSL
        // and once with ADIFDestQRZCOM. A section without AutoSend counts as off.
        for (const char* service : {"eQSL", "HRDlog", "ClubLog", "QRZCOM"})
            if (ini->ReadBool(QString::fromLatin1(service), QStringLiteral("AutoSend"), false))
                SendQSOToService(p.Key, RealTimeServiceDestination(QString::fromLatin1(service)));
    };
    return l;
}

void InstallQSLLink(TMainForm& form)
{
    TQSLServiceHooks& q = QSLServiceHooks();
    // Queued: the upload window asks from its destructor, and the download
    // is a modal window of its own.
    q.ClickMainMenu = [](const QString& designName) {
        const QString item = downloadItemOf(designName);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [item] {
                // The menu is looked up when the queued call runs, since it may be gone by then;
                // the item name was copied into the lambda for the same reason of delay.
                if (QAction* a = MainMenu() ? MainMenu()->Item(item) : nullptr)
                    a->trigger();
            },
            Qt::QueuedConnection);
    };
    q.ClearCombinedDownloadFlag = [] { gCombinedDownload = false; };
    q.ReopenLog = [&form] {
        // Without a module or an open log name there is nothing to reopen.
        if (form.LogDataModule && !form.LogDataModule->LogName().isEmpty())
            form.LogDataModule->LogDataSetOpenAndSort(true);
    };
    InstallQSLAnswerPage();

    InstallSynchronizeRecord();
    // The handler the imports call with a report file. The caller's wish for a rebuild is granted
    // only outside a combined download, which rebuilds once for all its services.
    SetSynchronizeFileProc([&form](const QString& fileName, TImportType type, bool showWindow, bool rebuildStatistic) {
        if (form.LogDataModule)
            ImportFromFile(*form.LogDataModule, form.MainIni.get(), fileName, type, showWindow,
                           rebuildStatistic && !gCombinedDownload);
    });

    // An empty string stands for no active call.
    SetUsersFormCurrentCall([] { return ActiveCall() ? ActiveCall()->Call() : QString(); });
    SetOpenUsersForm([] {
        if (MainMenu())
            MainMenu()->RunWindowCommand(QStringLiteral("LoTWUsersMenu"), true);
    });
    RegisterFormClass(QStringLiteral("TDownloadServiceUsersForm"),
                      [](QWidget*) -> QWidget* { return new TDownloadServiceUsersForm; });

    TMainFormHooks& h = MainFormHooks();
    // The start-up step asks per service whose AutoLoadUsers is set; the
    // reference database module, made later, loads the lists itself.
    h.LoadServiceUsers = [](const QString& service) {
        // The service comes as text and is matched against the names in the users' lists; an
        // unknown name loads nothing.
        for (const TUsersService s : {TUsersService::LoTW, TUsersService::eQSL, TUsersService::Hamlog})
            if (UsersListInfo(s).Name == service)
                DownloadUsersList(s, true);
    };
    // The uploads at closing time: no messages, no answer pages, no download.
    h.UploadBeforeClose = [&form](const QString& service) {
        const uint64_t destination = uploadDestination(service);
        if (!destination)
            return;
        // A local window: it is destroyed when this handler returns, so the upload has to be
        // started from here by calling the button's handler directly.
        TUploadToServiceForm upload(&form, false, destination);
        upload.show();
        upload.UploadButtonClick();
    };
    // The real-time senders finish before the log closes.
    h.StopThreads = [previous = std::move(h.StopThreads)] {
        WaitForSendThreads();
        if (previous)
            previous();
    };

    registerMenuCommands(form);
}
