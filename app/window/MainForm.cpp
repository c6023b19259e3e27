/*
 * Runs the main window from start-up to shut-down: the constructor performs the whole start, and
 * the destructor takes everything down through FormDestroy. Work that belongs elsewhere is reached
 * through optional hooks in one shared struct, and tool windows come from factories registered
 * under a class name. A view is an ini file with window places and ticked menu items; ChangeView
 * closes the current view, loads the next one and replays its ticked items through their menu
 * handlers. The program state steers this, as views change only while it is psStarting or
 * psWorking. The settings files and timers must exist before a view loads, and the view must close
 * before the log, the settings and the timers are released.
 */
#include "MainForm.h"
#include "app/links/Links.h"
#include "app/links/ShiftStateLink.h"
#include "MainMenu.h"
#include "MainBlock.h"
#include "KeepAwake.h"
#include "MainFormHooks.h"
#include "GlobalHotKeys.h"
#include "MainMessages.h"
#include "app/online/X11Compositor.h"
#include "Skins.h"
#include "StickyWindows.h"
#include "app/commands/LogMaintenance.h"
#include "app/commands/StartPrograms.h"
#include "app/settings/SetupRules.h"
#include "TimersKavro.h"
#include "ViewProperties.h"
#include "log/CallStatus.h"
#include "app/commands/CorrectLogDataForm.h"
#include "app/commands/LogExports.h"
#include "app/commands/NetSetupForm.h"
#include "app/commands/ProfileDialogs.h"
#include "HotKeyCommands.h"
#include "log/LogDataModule.h"
#include "log/QSORecordOps.h"
#include "log/StatisticRebuild.h"
#include "log/LogHooks.h"
#include "qso/manual/ManualEntryForm.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/RadioLogCat.h"
#include "controls/CaptionPanelZr.h"
#include "spots/norwick/SpotServerLink.h"
#include "spots/store/SpotSettings.h"
#include "tables/VolgaSession.h"
#include "controls/Language.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/ShowMessagesForm.h"
#include "controls/WaitForm.h"
#include "controls/ZagrForm.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/settings/Utils_Props.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/DatePeriod.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTextStream>
#include <tuple>
#include <QWindow>
#include <cerrno>
#include <sys/resource.h>

// Returns one shared struct by reference, so a hook set after a caller took the reference is still
// seen. Members may be empty, and calling an empty std::function throws, so the code here tests a
// hook before it calls it.
TMainFormHooks& MainFormHooks()
{
    // A function-local static is built on the first call, so other units can fill hooks even from
    // their own static initialisers, whatever order those run in.
    static TMainFormHooks hooks;
    return hooks;
}

namespace {
const QString kMainSetup = QStringLiteral("MainSetup");
const QString kBackupSetup = QStringLiteral("BackupSetup");
const QString kFatalCaption = QStringLiteral("Kavro will be terminated with error!");
// Properties of a window opened through CreateAndShowForm.
const char* const kShownOnce = "KavroShownOnce";
// Set on windows made with fcpOnlyCreate. It puts off the choice of a place until the first show,
// where CreateAndShowForm reads it together with kShownOnce.
const char* const kPlaceAtShow = "KavroPlaceAtShow";
// Upper limit for the wait in WaitUntilActive. A window that never becomes active holds up its
// opener for about this long and no more.
constexpr int kActivationWaitMs = 1000;

// The key is the full class name, which CreateAndShowForm builds as "T" + name + "Form": the
// window name "QSOEntry" is looked up as "TQSOEntryForm".
QHash<QString, TFormFactory>& formClasses()
{
    static QHash<QString, TFormFactory> classes;
    return classes;
}

// Uses the same "T" + name + "Form" keys as the factories. A class without an entry is simply
// passed over when SaveCurrentView writes the open windows.
QHash<QString, TFormViewSave>& formViewSaves()
{
    static QHash<QString, TFormViewSave> saves;
    return saves;
}

// An option ("/" or "-", a name, "=", a value) is no table name.
bool looksLikeOption(const QString& arg)
{
    // The prefix alone is not enough. "/Base=x" is an option, while "/abc" or "-5" has no "=" and
    // may still be a table name.
    return (arg.startsWith(u'/') || arg.startsWith(u'-')) && arg.contains(u'=');
}

// Moves a file only when the source exists and the target does not, so an existing target is kept.
// This lets MoveOlderLayouts run at every start: once a file has moved, its source is gone and the
// call does nothing.
bool moveIfFree(const QString& from, const QString& to)
{
    if (!QFileInfo::exists(from) || QFileInfo::exists(to))
        return false;
    // The target may lie in a folder that does not exist yet, such as the own folder of a view, so
    // its parent is made before the move.
    ForceFolder(QFileInfo(to).absolutePath());
    return MoveFileTo(from, to);
}

// Gives bare file names without the folder, so callers put the folder in front again. A folder
// that does not exist gives an empty list.
QStringList filesIn(const QString& folder, const QStringList& patterns)
{
    return QDir(folder).entryList(patterns, QDir::Files);
}

// Copies the files of `patterns` in programFolder + sub into dataFolder + sub,
// keeping sub-folders when `recursive`.
void copyDefaults(const QString& programFolder, const QString& dataFolder, const QString& sub,
                  const QStringList& patterns, bool recursive)
{
    // The paths are plain concatenations, so both folders and `sub` must end in "/", as in "INI/".
    const QString from = programFolder + sub, to = dataFolder + sub;
    // A sub-folder that the program folder does not have is skipped without an error.
    if (!QFileInfo(from).isDir())
        return;
    for (const QString& f : filesIn(from, patterns))
        CopyFileTo(from + f, to + f);
    if (recursive)
        for (const QString& d : QDir(from).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ForceFolder(to + d);
            // The trailing "/" is added back for the next level: "INI/" and "CAT" become
            // "INI/CAT/". The same patterns apply at each depth.
            copyDefaults(programFolder, dataFolder, sub + d + u'/', patterns, true);
        }
}

// Finds the file for one kind of macros. A missing or empty setting falls back to the default
// name, so the result is never empty as long as the default is not.
QString macroFile(TZrIniFile& mainIni, const QString& key, const QString& defaultName, const QString& dataFolder)
{
    QString name = mainIni.ReadString(QStringLiteral("MacrosFiles"), key, QString());
    if (name.isEmpty())
        name = defaultName;
    // A bare name belongs to the INI folder, and a name with a path is used as it stands: "My.ini"
    // becomes the data folder's "INI/My.ini", while "/x/My.ini" stays unchanged.
    return QFileInfo(name).fileName() == name ? dataFolder + QStringLiteral("INI/") + name : name;
}

// The "_bkp" copy, the dated and fixed backup names.
QString backupName(const QString& folder, const QString& prefix, const QString& fixedSuffix, const QString& ext,
                   bool keepPrevious)
{
    const QString base = JoinPath(folder, prefix);
    // With earlier backups kept, the name is built from the base plus "_" by MakeDatedFileName,
    // and the extension is added to what it returns. Otherwise one fixed name is used again at
    // each exit, for example "Log1" with "_Backup" and ".zip" gives "Log1_Backup.zip".
    if (keepPrevious)
        return MakeDatedFileName(base + u'_', ext, true) + ext;
    const QString name = base + fixedSuffix + ext;
    // The fixed name is the same each time, so a file left by the previous exit is dealt with
    // here, before the caller writes the new one.
    RenameToOld(name);
    return name;
}
}  // namespace

// An empty factory takes the class out of the registry, and registering a name again replaces the
// earlier factory. Windows already open are not touched.
void RegisterFormClass(const QString& className, TFormFactory factory)
{
    if (factory)
        formClasses()[className] = std::move(factory);
    else
        formClasses().remove(className);
}

// Expects the full class name, such as "TQSOEntryForm", and not the short window name that
// CreateAndShowForm takes.
bool IsFormClassRegistered(const QString& className) { return formClasses().contains(className); }

// Unlike RegisterFormClass this stores an empty function too; SaveCurrentView tests the entry
// before calling it, so an empty one means nothing is saved for that class.
void RegisterFormViewSave(const QString& className, TFormViewSave save) { formViewSaves()[className] = std::move(save); }

// --- Small classes ------------------------------------------------------------------

TViewAction::TViewAction(const QString& name, QObject* parent) : QAction(parent)
{
    // The object name is how view entries such as "GridMenu.Checked" find the action again when a
    // view is saved, restored or reset.
    setObjectName(name);
    // The tick is the state a view keeps: a ticked item is reopened when the view loads, so the
    // action has to be checkable.
    setCheckable(true);
}

TMainToolBar::TMainToolBar(QWidget* parent) : QToolBar(parent) { setObjectName(QStringLiteral("MainToolBar")); }

// Sets a lower bound and not a fixed height, so the bar can still grow with its contents. Zero and
// negative values leave the present minimum as it is.
void TMainToolBar::SetHeight(int value)
{
    if (value > 0)
        setMinimumHeight(value);
}

// Reads the start options from the complete argument list, in which the first entry is the program
// itself. Options that are not given stay empty.
TStartOptions TStartOptions::FromArguments(const QStringList& arguments)
{
    TStartOptions o;
    // Kept apart from DataFolder, which is filled by GetDataFolderPath either way and so cannot
    // tell whether the user named a folder.
    o.DataFolderGiven = !GetCmdLineParamValue(QStringLiteral("D"), arguments).isEmpty();
    o.DataFolder = GetDataFolderPath(arguments);
    o.Base = GetCmdLineParamValue(QStringLiteral("Base"), arguments);
    o.Debug = GetCmdLineParamValue(QStringLiteral("Debug"), arguments);
    // The table is the second argument after the program name, and it is taken by position. In
    // "kavro x Log2" the table is "Log2"; in "kavro /D=a /Base=b" that position holds an option,
    // so the table stays empty and the stored one is used later.
    if (arguments.size() > 2 && !looksLikeOption(arguments.at(2)))
        o.Table = arguments.at(2);
    return o;
}

// Builds the folder tree and fills a new data folder with the shipped defaults. It stops with
// false at the first folder that cannot be made, and FormCreate then ends the program. Moving and
// copying files does not affect the result.
bool CreateDataFolders(const QString& dataFolder, const QString& programFolder)
{
    // ForceFolder reports failure as 2; the other results count as success here.
    const auto make = [&](const QString& sub) { return ForceFolder(dataFolder + sub) != 2; };
    // Read before the move below, which can itself bring a kavro.ini into INI/. The answer decides
    // both whether loose ini files are moved and whether defaults are copied.
    const bool hadMainIni = QFileInfo::exists(dataFolder + QStringLiteral("INI/kavro.ini"));
    // The empty name stands for the data folder itself, which must come first. INI must exist
    // before the loose ini files are moved into it.
    for (const char* sub : {"", "Log", "INI"})
        if (!make(QString::fromLatin1(sub)))
            return false;
    if (!hadMainIni)
        for (const QString& f : filesIn(dataFolder, {QStringLiteral("*.ini")}))
            MoveFileTo(dataFolder + f, dataFolder + QStringLiteral("INI/") + f);
    for (const char* sub : {"Labels", "VoiceMacros", "Awards", "DATA", "QRZCOMUploads", "ClublogUploads", "HamlogUploads",
                            "eQSLUploads", "LoTWUploads", "Downloads", "Filters", "Forms"})
        if (!make(QString::fromLatin1(sub)))
            return false;
    // Loose form files are moved at every start, not just the first, so files dropped into the
    // data folder end up in Forms/.
    for (const QString& f : filesIn(dataFolder, {QStringLiteral("*.frm")})) {
        QString target = dataFolder + QStringLiteral("Forms/") + f;
        // Counts up until the name is free, so no form is overwritten: with A.frm and A_1.frm
        // present, another A.frm becomes A_2.frm.
        for (int n = 1; QFileInfo::exists(target); ++n)
            target = dataFolder + QStringLiteral("Forms/") + QFileInfo(f).completeBaseName() + QStringLiteral("_%1.frm").arg(n);
        MoveFileTo(dataFolder + f, target);
    }
    for (const char* sub : {"Temp", "Debug", "Errors"})
        if (!make(QString::fromLatin1(sub)))
            return false;
    // Canonical paths are compared so that a data folder reached through a link to the program
    // folder counts as the same one; otherwise files would be copied onto themselves. A folder
    // that already had its kavro.ini is not filled again.
    if (QDir(dataFolder).canonicalPath() != QDir(programFolder).canonicalPath() && !hadMainIni) {
        copyDefaults(programFolder, dataFolder, QStringLiteral("INI/"), {QStringLiteral("*")}, true);
        copyDefaults(programFolder, dataFolder, QStringLiteral("Log/"), {QStringLiteral("*.kvr2")}, false);
        copyDefaults(programFolder, dataFolder, QStringLiteral("Awards/"), {QStringLiteral("*")}, false);
        copyDefaults(programFolder, dataFolder, QStringLiteral("DATA/"), {QStringLiteral("*.mdb"), QStringLiteral("*.zr")}, false);
        copyDefaults(programFolder, dataFolder, QStringLiteral("Labels/"), {QStringLiteral("*.lxq")}, false);
        copyDefaults(programFolder, dataFolder, QStringLiteral("VoiceMacros/"), {QStringLiteral("*")}, false);
    }
    return true;
}

// Takes the priority as a class from 0 (highest) to 5 (lowest), as stored in SetPriorityClass. The
// result is false for a number outside that range or when the system refuses; the start goes on in
// both cases.
bool SetProcessPriorityClass(int priorityClass)
{
    // Realtime, high, above normal, normal, below normal, idle as nice values.
    static const int niceOf[] = {-20, -10, -5, 0, 5, 19};
    // The class indexes the table above and comes straight from an ini file, so the range is
    // checked first.
    if (priorityClass < 0 || priorityClass > 5)
        return false;
    errno = 0;
    int target = niceOf[priorityClass];
    if (priorityClass == 0) {
        // Never a real-time class: the highest nice value the system allows.
        rlimit limit{};
        if (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            target = std::max(target, 20 - int(limit.rlim_cur));
    }
    // An id of 0 means the caller. Raising the priority usually needs a privilege, so a refusal is
    // an ordinary result. On Linux, threads started afterwards inherit the new nice value.
    return setpriority(PRIO_PROCESS, 0, target) == 0;
}

// --- TMainForm: creation -------------------------------------------------------------

TMainForm::TMainForm(const TStartOptions& options, QWidget* parent) : QMainWindow(parent), FOptions(options)
{
    // The start-up steps below run inside this constructor and reach the
    // window through MainWindow().
    SetMainWindow(this);
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Kavro"));
    // Paths are built by appending to this folder, so it must end in "/". applicationDirPath has
    // none and gets one here; a folder given in the options is taken as it is and has to bring its
    // own.
    FProgramFolder = options.ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : options.ProgramFolder;
    // FormCreate looks actions up by name and uses some without testing the pointer, so they must
    // exist first.
    MakeActions();
    FormCreate();
}

// Reports a start-up or shut-down step to two places: the debug file, which ignores it while
// debugging is off, and the hook, which receives it in either case.
void TMainForm::Trace(const QString& step)
{
    WriteToDebugFile(QStringLiteral("Step ") + step);
    if (MainFormHooks().Trace)
        MainFormHooks().Trace(step);
}

// Creates one checkable action per menu item that a view can store or that this window needs by
// name. The names come from the view property list and the reopen lists, which overlap, so
// repeated names are dropped without regard to letter case.
void TMainForm::MakeActions()
{
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenu"));
    setMenuBar(menuBar);
    MainToolBar = new TMainToolBar(this);
    addToolBar(Qt::TopToolBarArea, MainToolBar);
    QStringList names;
    // Entries have the form "Name.Property". Those ending in ".Checked" name a menu item, and the
    // part before the first dot is the action: "GridMenu.Checked" gives "GridMenu".
    for (const QString& entry : MainFormViewProperties())
        if (entry.endsWith(QStringLiteral(".Checked")))
            names << entry.left(entry.indexOf(u'.'));
    names << ViewReopenItems() << ViewReopenContestItems() << ViewReopenLateItems();
    for (const char* extra : {"UseJTDXMenu", "UseWSJTMenu", "UseFldigiMenu", "UseMixWMenu", "UseDM780Menu", "UseMSHVMenu",
                              "UseCWTypeMenu", "UseTrueTTYMenu", "UseCWGetMenu", "StartStopUseExtProgMenu",
                              "AutoUpdateCTYMenu"})
        names << QString::fromLatin1(extra);
    for (const QString& n : names) {
        // The view list spells some items in other letter case (FREQMenu).
        bool known = false;
        // The map keeps the spelling of the first name, so a plain lookup would miss a name in
        // other letter case. A full scan is cheap for a menu and runs once.
        for (auto it = FActions.cbegin(); it != FActions.cend(); ++it)
            known = known || it.key().compare(n, Qt::CaseInsensitive) == 0;
        if (known)
            continue;
        // The names replaced below differ from the listed ones in letter case alone, so the check
        // just made also covers the new spelling and no second action can appear.
        QString name = n;
        if (name == QLatin1String("FREQMenu"))
            name = QStringLiteral("FreqMenu");
        else if (name == QLatin1String("HAMQTHMenu"))
            name = QStringLiteral("HamQTHMenu");
        FActions.insert(name, new TViewAction(name, this));
    }
    // Comes last because the menu is built on this window, whose actions are now in FActions.
    InstallMainMenu(*this);
}

// Gives the existing action, whatever its letter case, or makes one. The window is its parent and
// so deletes it.
TViewAction* TMainForm::EnsureAction(const QString& name)
{
    if (TViewAction* a = Action(name))
        return a;
    return FActions.insert(name, new TViewAction(name, this)).value();
}

// Finds an action without regard to letter case and gives null when there is none. Callers that
// use the result untested rely on names put in by MakeActions or by the menu.
TViewAction* TMainForm::Action(const QString& name) const
{
    for (auto it = FActions.cbegin(); it != FActions.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return nullptr;
}

// The key is stored in lower case, and the lookups in this class lower the item name as well. A
// second handler for the same item replaces the first.
void TMainForm::SetMenuHandler(const QString& itemName, std::function<void()> handler)
{
    FMenuHandlers[itemName.toLower()] = std::move(handler);
}

// Tells the user and arranges the exit, but does return. A caller must leave its own work right
// after it, and FormCreate tests FTerminated after the steps that can end here.
void TMainForm::TerminateWithError(const QString& text)
{
    Trace(QStringLiteral("TerminateWithError"));
    // FormDestroy reads this flag and then skips its long first half with the log copy, the
    // closing of the view and the backups, because the start never got far enough for them.
    FTerminated = true;
    // The loading window is taken away before the message is shown.
    CloseZagrForm();
    MSG(text, kFatalCaption, MB_OK | MB_ICONERROR, true);
    for (const char* program : {"Brantor", "Norwick"}) {
        try {
            // Each program has its own try, so a failure with the first does not keep the second
            // from being ended.
            KillProgramByExeName(FProgramFolder + QString::fromLatin1(program), true);
        } catch (const std::exception&) {
            // A program that cannot be signalled is left; the exit goes on.
        }
    }
    // With a hook set, the hook alone decides how the program ends and no exit is queued here.
    if (MainFormHooks().Terminate)
        MainFormHooks().Terminate();
    else  // ends the event loop once it runs (start-up runs before it)
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

// Fixes the folder that later paths are built on. It ends the program and gives false when the
// folder cannot be made.
bool TMainForm::SettleDataFolder()
{
    FDataFolder = FOptions.DataFolder;
    // Later code appends names directly, so the "/" is added once here.
    if (!FDataFolder.endsWith(u'/'))
        FDataFolder += u'/';
    if (ForceFolder(FDataFolder) == 2) {
        TerminateWithError(QStringLiteral("Can not create dir: ") + FDataFolder);
        return false;
    }
    return true;
}

// Brings files from older folder layouts to their present places. It must run before
// CreateSettingsObjects and the first view, which look for files at the new places. Every move
// goes through moveIfFree, so a file already at its new place wins over an old one.
void TMainForm::MoveOlderLayouts()
{
    const QString ini = FDataFolder + QStringLiteral("INI/");
    ForceFolder(ini + QStringLiteral("CAT"));
    for (const char* f : {"NoRadio1.ini", "NoRadio2.ini", "Rig1.ini", "Rig2.ini", "OmniRigSetup1.ini", "OmniRigSetup2.ini",
                          "TCI1.ini", "TCI2.ini", "Hamlib1.ini", "Hamlib2.ini", "Flrig1.ini", "Flrig2.ini", "Winkey1.ini",
                          "Winkey2.ini"})
        moveIfFree(ini + QString::fromLatin1(f), ini + QStringLiteral("CAT/") + QString::fromLatin1(f));
    for (const char* v : {"GeneralViews", "LogViews", "ProfileViews"})
        ForceFolder(ini + QStringLiteral("Views/") + QString::fromLatin1(v));
    const QString oldViews = FDataFolder + QStringLiteral("Views/");
    // Each old view file becomes a folder of its own: Views/DX.ini moves to
    // INI/Views/GeneralViews/DX/kavro_view.ini. This comes before the program lists and spot files
    // below, which are moved only into view folders that exist.
    for (const QString& f : filesIn(oldViews, {QStringLiteral("*.ini")}))
        moveIfFree(oldViews + f, ini + QStringLiteral("Views/GeneralViews/") + QFileInfo(f).completeBaseName() +
                                     QStringLiteral("/kavro_view.ini"));
    const TZrIniFile profiles(ini + QStringLiteral("profile.ini"));
    for (const QString& f : filesIn(ini, {QStringLiteral("kavro_view_*.ini")})) {
        // "kavro_view_" has 11 characters, so "kavro_view_ABC" leaves "ABC".
        const QString name = QFileInfo(f).completeBaseName().mid(11);
        // A view whose name is a section of profile.ini belongs to that profile; otherwise it is
        // filed as the view of a log.
        const QString kind = profiles.SectionExists(name) ? QStringLiteral("ProfileViews/") : QStringLiteral("LogViews/");
        moveIfFree(ini + f, ini + QStringLiteral("Views/") + kind + name + QStringLiteral("/kavro_view.ini"));
    }
    for (const QString& f : filesIn(oldViews, {QStringLiteral("*.lst")})) {
        // These exact names are tested first: "kavro_view_Programs.lst" also ends in
        // "_Programs.lst" and would otherwise be taken for the list of a view called "kavro_view".
        if (f == QLatin1String("Programs.lst") || f == QLatin1String("kavro_view_Programs.lst")) {
            moveIfFree(oldViews + f, ini + QStringLiteral("Programs.lst"));
        } else if (f.endsWith(QStringLiteral("_Programs.lst"))) {
            // "_Programs.lst" has 13 characters, so "DX_Programs.lst" belongs to the view "DX". A
            // list whose view folder does not exist stays where it is.
            const QString view = ini + QStringLiteral("Views/GeneralViews/") + f.left(f.size() - 13);
            if (QFileInfo(view).isDir())
                moveIfFree(oldViews + f, view + QStringLiteral("/Programs.lst"));
        }
    }
    for (const char* f : {"Norwick.ini", "WWWSpots.ini", "TelnetSpots.ini", "Telnet2Spots.ini", "Telnet3Spots.ini"})
        moveIfFree(ini + QString::fromLatin1(f), ini + QStringLiteral("SpotServer/") + QString::fromLatin1(f));
    for (const char* kind : {"WWWSpots", "TelnetSpots", "Telnet2Spots", "Telnet3Spots"}) {
        // The "_" keeps the plain files out of the pattern: TelnetSpots.ini does not match
        // "TelnetSpots_*.ini", while TelnetSpots_DX.ini does and belongs to the view "DX".
        const QString prefix = QString::fromLatin1(kind) + u'_';
        for (const QString& f : filesIn(ini, {prefix + u'*' + QStringLiteral(".ini")})) {
            const QString view = ini + QStringLiteral("Views/GeneralViews/") + QFileInfo(f).completeBaseName().mid(prefix.size());
            if (QFileInfo(view).isDir())
                moveIfFree(ini + f, view + QStringLiteral("/SpotServer/") + QString::fromLatin1(kind) + QStringLiteral(".ini"));
        }
    }
}

// Opens the settings files that last for the whole run. MainIni comes first because the names of
// the three macro files are read from it.
void TMainForm::CreateSettingsObjects()
{
    const QString ini = FDataFolder + QStringLiteral("INI/");
    MainIni = std::make_unique<TZrIniFile>(ini + QStringLiteral("kavro.ini"));
    ProfileIni = std::make_unique<TZrIniFile>(ini + QStringLiteral("profile.ini"));
    LastFreqIni = std::make_unique<TZrIniFile>(ini + QStringLiteral("LastFreq.ini"));
    CWMacrosIni = std::make_unique<TZrIniFile>(macroFile(*MainIni, QStringLiteral("CWMacros"), QStringLiteral("CWMachine.ini"), FDataFolder));
    DigitalMacrosIni = std::make_unique<TZrIniFile>(
        macroFile(*MainIni, QStringLiteral("DigitalMacros"), QStringLiteral("DigitalMacros.ini"), FDataFolder));
    VoiceMacrosIni = std::make_unique<TZrIniFile>(
        macroFile(*MainIni, QStringLiteral("VoiceMacros"), QStringLiteral("VoiceMacros.ini"), FDataFolder));
    // These files save themselves when they are released. ViewIni is not among them: ChangeView
    // clears its flag, and CloseCurrentView decides whether it is written.
    for (TZrIniFile* f : {MainIni.get(), ProfileIni.get(), LastFreqIni.get(), CWMacrosIni.get(), DigitalMacrosIni.get(),
                          VoiceMacrosIni.get()})
        f->SaveWhenExit = true;
    Trace(QStringLiteral("SettingsObjects"));
}

// The seams of the lower libraries that the main window fills.
void TMainForm::FillSeams()
{
    // The functions below look up their object at the moment of the call. That matters because
    // ViewIni, DxccIotaIni and LogDataModule are made later and released earlier than the hooks,
    // so callers get null or an empty text in those times. They hold `this`, which is why
    // FormDestroy clears them.
    TStationHooks& h = StationHooks();
    h.MainIni = [this] { return MainIni.get(); };
    h.ProfileIni = [this] { return ProfileIni.get(); };
    h.ViewIni = [this] { return ViewIni.get(); };
    h.DxccIotaIni = [this] { return DxccIotaIni.get(); };
    h.DataFolder = [this] { return FDataFolder; };
    if (MainFormHooks().OpenSecretStore)
        MainFormHooks().OpenSecretStore(FDataFolder);
    // The view's file is used only when SaveInView is on and a view is loaded; in other cases it
    // is MainIni, which can itself be null before the settings are opened.
    h.QSLServiceIni = [this] {
        return MainIni && ViewIni && MainIni->ReadBool(QStringLiteral("QSLService"), QStringLiteral("SaveInView"), false)
                   ? ViewIni.get()
                   : MainIni.get();
    };
    h.CurrentLogName = [this] { return LogDataModule ? LogDataModule->LogName() : QString(); };
    h.LogDatabaseFileName = [this] { return LogDataModule ? LogDataModule->LogBase.FileName() : QString(); };
    // Nothing is sent while Norwick's link is down.
    h.SpotServerCommand = [](const QString& command) { SendCommandToSpotServer(command); };
    SetHTTPProgressHooks(WaitFormHTTPProgressHooks());
    SetFormMirrorHosts([this] { return static_cast<QWidget*>(this); }, [] { return static_cast<QWidget*>(QSOEntryForm()); });
    SetSelectedCallsStore(SelectedCallsSettingsStore([this] { return MainIni.get(); }, [this] { return ViewIni.get(); }));
    // This hands over a plain pointer and not a lookup, so FormDestroy has to set it to null
    // before it releases LastFreqIni.
    SetLastFreqIniFile(LastFreqIni.get());
    InstallWindowLinks(*this);
    InstallLogMaintenance();
    SetProgramStateWindow(this);
    Volga::VolgaSession();  // the table engine's session: known passwords and the password question
    TLogHooks& lh = LogHooks();
    // The name of the log is not used: ChangeView works out the view file from the settings. If
    // that file is already loaded, nothing is closed or reopened.
    lh.ChangeViewForLog = [this](const QString&) { return ChangeView(false, true); };
    // Timers are released in FormDestroy before this hook is cleared, so the pointer is tested.
    lh.StopLastActivityTimer = [this] {
        if (Timers)
            Timers->LastActivityTimer.stop();
    };
    lh.SpotServerCommand = [](const QString& command) { SendCommandToSpotServer(command); };
    Trace(QStringLiteral("Seams"));
}

// Loads the country files, which the start cannot do without: a failure ends the program and gives
// false.
bool TMainForm::LoadCountryFilesStep()
{
    AddLoadingInfo(QStringLiteral("Loading cty.dat file"));
    // The action is used untested because MakeActions lists this name itself.
    TViewAction* autoUpdate = Action(QStringLiteral("AutoUpdateCTYMenu"));
    autoUpdate->setChecked(MainIni->ReadBool(kMainSetup, QStringLiteral("AutoUpdateCTY"), false));
    // The update comes before the load, so that a country file put in place by then is the one
    // that is read.
    if (autoUpdate->isChecked() && MainFormHooks().UpdateCountryFile)
        MainFormHooks().UpdateCountryFile();
    // The installed program folder is read-only: the country files live in
    // the data folder, where the system's files are put on the first start.
    const QString folder = FDataFolder + QStringLiteral("CountryData/");
    bool ok = false;
    try {
        // The order matters: the folder must exist before the shipped files are put in it, and
        // those before the load. The first failing step skips the rest, and an exception counts as
        // a failure too.
        ok = ForceFolder(folder) != 2 && InstallDefaultCountryFiles(folder) && LoadCountryFiles(folder);
    } catch (const std::exception&) {
        ok = false;
    }
    Trace(QStringLiteral("CountryFiles"));
    if (!ok) {
        TerminateWithError(QStringLiteral("Can not load ") + folder + QStringLiteral("cty.dat"));
        return false;
    }
    SetCountryFileCaption();
    return true;
}

// Shows the file's modification date in the menu title. The C locale keeps the month name English
// whatever the system language. Without the menu or the file the title stays as it is.
void TMainForm::SetCountryFileCaption()
{
    const QFileInfo cty(FDataFolder + QStringLiteral("CountryData/cty.dat"));
    QMenu* menu = MainMenu() ? MainMenu()->Menu(QStringLiteral("CTYMenu")) : nullptr;
    if (menu && cty.exists())
        menu->setTitle(QStringLiteral("CTY.DAT (") + QLocale::c().toString(cty.lastModified().date(), QStringLiteral("dd MMM yyyy")) +
                       u')');
}

// Carries out the whole start in an order that later steps depend on. It can return early after
// TerminateWithError; the destructor still runs then, so FormDestroy has to cope with members that
// were never made.
void TMainForm::FormCreate()
{
    const TMainFormHooks& hooks = MainFormHooks();
    // Traces the step even when its hook is empty, so the trace shows the same order of steps
    // whatever is plugged in.
    auto call = [this](const std::function<void()>& hook, const QString& name) {
        Trace(name);
        if (hook)
            hook();
    };
    SetProgramState(psStarting);
    Trace(QStringLiteral("State0"));
    if (!SettleDataFolder())
        return;
    // Must be read before CreateDataFolders, which can put a kavro.ini in place. At the end of the
    // start it decides whether the setup opens.
    FFirstRun = !QFileInfo::exists(FDataFolder + QStringLiteral("INI/kavro.ini"));
    if (!CreateDataFolders(FDataFolder, FProgramFolder)) {
        TerminateWithError(QStringLiteral("Can not create Kavro directories!"));
        return;
    }
    Trace(QStringLiteral("DataFolders"));
    // The debug file lies in Debug/, which exists from here on. Steps traced earlier reach the
    // hook but not the file.
    if (!FOptions.Debug.isEmpty()) {
        OpenDebugFile(QStringLiteral("DebugLog.log"));
        WriteToDebugFile(QStringLiteral("DebugLog open"));
    }
    MoveOlderLayouts();
    CreateSettingsObjects();
    // The timers exist before the links that bind their handlers.
    Timers = std::make_unique<TTimersKavro>();
    FillSeams();
    // Takes MainIni, so it cannot come before the settings are opened.
    ShowZagrForm(MainIni.get());
    AddLoadingInfo(QStringLiteral("Begin loading"));
    Timers->SetLastActivityNow();
    // Timers exist long before the log module, so the functions bound here test for it. Without a
    // log they answer false, and StartIdleCopy and BackupTimerTimer make the same test themselves.
    Timers->IsLogOwner = [this] { return LogDataModule && LogDataModule->LogBase.Owner; };
    Timers->TryTakeLogOwnership = [this] { return LogDataModule && LogDataModule->LogBase.CheckForOwner(); };
    Timers->MakeIdleCopy = [this] { StartIdleCopy(); };
    Timers->OnBackupTimer = [this] { BackupTimerTimer(); };
    Timers->OnShiftStateChanged = CaptionMacroButtonsForShiftState;
    Timers->OnTuneTx = [](int64_t deltaHz) {
        if (MainFormHooks().TuneActiveTx)
            MainFormHooks().TuneActiveTx(deltaHz);
    };
    // Installed on the application object, the filter sees the events of every window and not just
    // this one, which the activity time and the key state need. FormDestroy removes it before the
    // timers go.
    qApp->installEventFilter(this);
    call(hooks.LoadCWServer, QStringLiteral("LoadCWServer"));
    // The spot settings threads read exist before Norwick and its reader.
    CreateGlobalThreadSaveVariable();
    call(hooks.LoadSpotServer, QStringLiteral("LoadSpotServer"));
    Trace(QStringLiteral("StartProgramsOnLoad"));
    // With LinkToViews on, the programs belong to the view and LoadCurrentView starts them
    // instead.
    if (!MainIni->ReadBool(QStringLiteral("ExternalProgs"), QStringLiteral("LinkToViews"), false))
        StartProgramsOnLoad(*MainIni);
    // Class 3 stands for nice value 0, so without a setting the normal priority is asked for.
    const int priority = MainIni->ReadInteger(kMainSetup, QStringLiteral("SetPriorityClass"), 3);
    if (!SetProcessPriorityClass(priority))
        WriteToDebugFile(QStringLiteral("Process priority not changed: %1").arg(priority));
    for (const char* service : {"LoTW", "eQSL", "Hamlog"})
        if (MainIni->ReadBool(QString::fromLatin1(service), QStringLiteral("AutoLoadUsers"), false)) {
            Trace(QStringLiteral("LoadServiceUsers ") + QString::fromLatin1(service));
            if (hooks.LoadServiceUsers)
                hooks.LoadServiceUsers(QString::fromLatin1(service));
        }
    if (!LoadCountryFilesStep())
        return;
    // The modem control and the mouse-wheel hook have nothing to act on
    // here: their settings are kept and only traced.
    if (MainIni->ReadBool(QStringLiteral("RegLibraries"), QStringLiteral("MMVari"), true))
        WriteToDebugFile(QStringLiteral("Register MMVari"));
    // Mode 1 is a skin, 2 a visual style and 0 the plain look; when both settings are on, the skin
    // wins. The skin is applied once here, the style again with each view.
    FSkinMode = MainIni->ReadBool(QStringLiteral("Skin"), QStringLiteral("UseSkins"), false)    ? 1
                : MainIni->ReadBool(QStringLiteral("Style"), QStringLiteral("UseStyles"), false) ? 2
                                                                                                 : 0;
    if (FSkinMode == 1 && !ApplySkin(FProgramFolder, MainIni->ReadString(QStringLiteral("Skin"), QStringLiteral("SkinName"), QString())))
        WriteToDebugFile(QStringLiteral("No skin in ") + FProgramFolder + QStringLiteral("Skins"));
    // The window's own caption bar is drawn only in the plain look. CreateAndShowForm follows the
    // same rule for tool windows.
    if (FSkinMode == 0) {
        CaptionPanel = new TCaptionPanelZr(this, {wscMinimized, wscMaximizeRestore, wscClose});
        CaptionPanel->setObjectName(QStringLiteral("CaptionPanelZr"));
        CaptionPanel->SetActive(true);
    }
    // The designed size: a bar as wide as its menu (a view keeps its own).
    const QWidget* menu = findChild<QToolBar*>(QStringLiteral("CaptionPanelMenuToolBar"));
    // The named tool bar may not exist, for instance with a skin; the ordinary menu bar gives the
    // width then.
    if (!menu)
        menu = menuBar();
    // Taking the larger width means the window can only grow here, and the height stays as it was.
    resize(std::max(width(), menu->sizeHint().width()), height());
    Trace(QStringLiteral("Skin"));
    call(hooks.ReadStatusSettings, QStringLiteral("ReadStatusSettings"));
    ReadQSLStatusSettings(*MainIni);
    ReadStatisticStatusSettings(*MainIni);
    ReadAlarmStatusSettings(*MainIni);
    FMessagesForm = new TShowMessagesForm(FDataFolder + QStringLiteral("INI/Messages.ini"), MainIni.get());
    ReadTimeSetup(*MainIni);
    WriteToDebugFile(QStringLiteral("Messages was register"));
    AddLoadingInfo(QStringLiteral("Loading DataBaseModule"));
    Trace(QStringLiteral("DataBaseModule"));
    DataBaseModuleOwned = std::make_unique<TDataBaseModule>(FDataFolder, FProgramFolder);
    // The global pointer does not own the module. FormDestroy clears it before the owning pointer
    // releases the object.
    DataBaseModule = DataBaseModuleOwned.get();
    // The module reports a failed load through this tag, so it is tested right after construction
    // and before links are made to it.
    if (DataBaseModuleOwned->Tag == -1) {
        TerminateWithError(QStringLiteral("Can not load DataBaseModule"));
        return;
    }
    InstallDataBaseLinks();
    AddLoadingInfo(QStringLiteral("Loading LogDataModule"));
    Trace(QStringLiteral("LogDataModule"));
    LogDataModule = std::make_unique<TLogDataModule>();
    LogDataModule->BandPlanFolder = FProgramFolder;  // the band plan and modes shipped with this program
    // Makes the module known to the rest of the program before the statistics and log links below
    // are installed.
    SetLogModule(LogDataModule.get());
    AddLoadingInfo(QStringLiteral("Creating statistics"));
    Trace(QStringLiteral("CreateStatistics"));
    CreateStatistics(MainIni.get());
    InstallWorkedStatisticHooks(LogDataModule.get());
    InstallLogLinks(*this);
    InstallNetSetupCommand(*this);
    InstallLogExports(*this);
    InstallLogTools(MainIni.get());
    InstallProfileCommands(*this);
    InstallHotKeyCommands(*this);
    DxccIotaIni = std::make_unique<TZrIniFile>(FDataFolder + QStringLiteral("CountryData/DxccIota.txt"));
    // Writes formats into LogDataModule, so it has to come after the module is made.
    ReadNumberAndDateFormats();
    AddLoadingInfo(QStringLiteral("Create Trx1/Trx2"));
    call(hooks.CreateTransceivers, QStringLiteral("CreateTransceivers"));
    // Taken before OpenLogDataBase loads the first view. These are the values each later view
    // starts from, so a view must not have changed them yet.
    TakeViewStartValues();
    if (MainIni->ReadBool(kMainSetup, QStringLiteral("UseMouseWheelHook"), true))
        WriteToDebugFile(QStringLiteral("Mouse wheel hook: none on this system"));
    // Adding a bar that the window already has moves it to the end of its area, behind bars that
    // were added since MakeActions.
    addToolBar(Qt::TopToolBarArea, MainToolBar);
    AddLoadingInfo(QStringLiteral("Create Norwick"));
    call(hooks.CreateNorwickForm, QStringLiteral("CreateNorwickForm"));
    if (MainIni->ReadBool(kMainSetup, QStringLiteral("TurnOffSleepMode"), false)) {
        Trace(QStringLiteral("KeepAwake"));
        FKeepAwake = std::make_unique<TKeepAwake>();
        // A system without this service does not stop the start; the failure is only noted in the
        // debug file.
        if (!FKeepAwake->Start(QStringLiteral("Kavro3")))
            WriteToDebugFile(QStringLiteral("Keep awake: no inhibit service"));
    }
    // Opens the log and with it the first view. It can end the program, hence the test of
    // FTerminated that follows.
    OpenLogDataBase();
    if (FTerminated)
        return;
    call(hooks.StartLogNetwork, QStringLiteral("StartLogNetwork"));
    Trace(QStringLiteral("BroadcastReceiver"));
    ReadBroadcastDataSetup();
    call(hooks.RequestSolarIndices, QStringLiteral("RequestSolarIndices"));
    if (MainIni->ReadBool(kMainSetup, QStringLiteral("CheckNewVersion"), true))
        call(hooks.StartNewVersionCheck, QStringLiteral("StartNewVersionCheck"));
    CloseZagrForm();
    call(hooks.ShowButtonPanel, QStringLiteral("ShowButtonPanel"));
    // The first view has been loaded by now, still under psStarting. From psWorking on, ChangeView
    // handles a real change of view and WaitUntilActive begins to wait for new windows.
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
    Trace(QStringLiteral("State2"));
    call(hooks.LoadCDCallbooks, QStringLiteral("LoadCDCallbooks"));
    call(hooks.FillHotKeyCommands, QStringLiteral("FillHotKeyCommands"));
    // Every window class is registered by now: the menu items show which open.
    if (MainMenu())
        MainMenu()->RefreshItemStates();
    call(hooks.RefreshRadios, QStringLiteral("RefreshRadios"));
    // Runs last, so a first-time user gets the setup on top of a program that is otherwise ready.
    if (FFirstRun)
        call(hooks.SetupMenuClick, QStringLiteral("SetupMenuClick"));
}

// Finds the database in this order: command line, stored setting, dialog. It does not go on until
// one is open or the user gives up, and giving up ends the program. After that it picks the log
// table and makes sure that a view is loaded.
void TMainForm::OpenLogDataBase()
{
    QString name = FOptions.Base;
    const bool fromCommandLine = !name.isEmpty();
    if (name.isEmpty())
        name = MainIni->ReadString(kMainSetup, QStringLiteral("DataBaseName"), QString());
    // A bare name means a file in Log/, which matches how FormDestroy stores a database that lies
    // there.
    if (!name.isEmpty() && QFileInfo(name).fileName() == name)
        name = FDataFolder + QStringLiteral("Log/") + name;
    bool created = false;
    if (fromCommandLine && !QFileInfo::exists(name)) {
        // An unattended start: the file asked for on the command line is
        // made, with the table the command line names.
        QString errorText;
        // A non-empty error text means the file was not made. The name is then cleared, which
        // leads to the exit below instead of to a dialog.
        CreateAccessDatabase(name, errorText);
        if (!errorText.isEmpty()) {
            MSG(errorText, QStringLiteral("Error create Database!"), MB_OK | MB_ICONERROR, true);
            name.clear();
        }
        created = errorText.isEmpty();
    } else if (name.isEmpty() || !QFileInfo::exists(name)) {
        // Gives back an empty name when the user cancels or the new file cannot be made.
        SelectOrCreateDataBase(name);
    }
    if (name.isEmpty()) {
        TerminateWithError(QStringLiteral("Can not open log database!"));
        return;
    }
    AddLoadingInfo(QStringLiteral("Loading Log Database"));
    Trace(QStringLiteral("OpenLogDataBase"));
    LogDataModule->LogBase.OpenDataBase(name);
    // A file that does not open (damaged, no log database): the operator is
    // told what happened and what was kept, and chooses another database or
    // a new one.
    while (!LogDataModule->LogBase.FActive) {
        const QString failure = LogDataModule->LogBase.LastOpenFailure;
        if (!failure.isEmpty())
            MSG(failure + QStringLiteral("\r\nChoose another log database or create a new one."),
                QStringLiteral("Error oprn log database!"), MB_OK | MB_ICONERROR, true);
        // The choice replaces the name, so each round tries what the user picked last. An empty
        // name is the way out of the loop.
        SelectOrCreateDataBase(name);
        if (name.isEmpty()) {
            TerminateWithError(QStringLiteral("Can not open log database!"));
            return;
        }
        LogDataModule->LogBase.OpenDataBase(name);
    }
    AddLoadingInfo(QStringLiteral("Loading Log"));
    QString table = FOptions.Table;
    if (table.isEmpty())
        table = MainIni->ReadString(kMainSetup, QStringLiteral("ActiveTableName"), QString());
    // A file made just now has no log table yet, so the named one is created. If that fails, the
    // table is not found below and the new-log step runs as for an unknown name.
    if (created && !table.isEmpty() && LogDataModule->LogBase.FActive) {
        try {
            LogDataModule->CreateTable(table);
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), QStringLiteral("Error create log!"), MB_OK | MB_ICONERROR, true);
        }
    }
    bool exists = false;
    // Table names are compared without regard to letter case, and an empty name matches nothing.
    // Without an open database the list is empty, so the new-log step is taken.
    for (const QString& n : LogDataModule->LogBase.FActive ? LogDataModule->GetLogTableNames() : QStringList())
        exists = exists || (!table.isEmpty() && n.compare(table, Qt::CaseInsensitive) == 0);
    Trace(QStringLiteral("OpenLog"));
    if (exists) {
        LogDataModule->SetLogName(table);
    } else {
        Trace(QStringLiteral("NewLogMenuClick"));
        if (MainFormHooks().NewLogMenuClick)
            MainFormHooks().NewLogMenuClick(true);
    }
    // Without a chosen log the view still loads, so the window comes up.
    if (!ViewIni)
        ChangeView(false, true);
}

// Lets the user name a new database or pick an existing one. The argument is only an output: it is
// cleared first, so cancelling or failing at whatever point leaves it empty.
void TMainForm::SelectOrCreateDataBase(QString& dataBaseName)
{
    dataBaseName.clear();
    if (MSG(QStringLiteral("Enter new name for create base or select base.\r\n----------------------------------------------\r\n"
                           "Введите новое имя базы для создания или\r\nвыберите существующую базу."),
            QStringLiteral("Create or select database."), MB_OKCANCEL | MB_ICONQUESTION, true) != IDOK)
        return;
    // A save dialog is used because it accepts names that do not exist yet. An existing file will
    // be opened and not replaced, so the overwrite question is turned off.
    QString name = QFileDialog::getSaveFileName(nullptr, QStringLiteral("New DataBase"), FDataFolder + QStringLiteral("Log/"),
                                                QStringLiteral("LogDataBase (*.kvr2)"), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return;
    // The suffix is added before the test for existence, so typing "mylog" finds an existing
    // mylog.kvr2 instead of creating something new.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".kvr2");
    if (!QFileInfo::exists(name)) {
        QString errorText;
        CreateAccessDatabase(name, errorText);
        if (!errorText.isEmpty()) {
            MSG(errorText, QStringLiteral("Error create Database!"), MB_OK | MB_ICONERROR, true);
            return;
        }
    }
    dataBaseName = name;
}

// Starts the debug file afresh and drops what an earlier run wrote. FDebugMode becomes true only
// when the file really opened, and the other debug functions go by that flag.
void TMainForm::OpenDebugFile(const QString& fileName)
{
    FDebugFile.close();
    FDebugFile.setFileName(FDataFolder + QStringLiteral("Debug/") + fileName);
    FDebugMode = FDebugFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

// A second call does nothing. Later calls of WriteToDebugFile are ignored, though Trace still
// reaches its hook.
void TMainForm::CloseDebugFile()
{
    if (!FDebugMode)
        return;
    FDebugMode = false;
    FDebugFile.close();
}

void TMainForm::WriteToDebugFile(const QString& text)
{
    if (!FDebugMode)
        return;
    FDebugFile.write((QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") + text + u'\n').toUtf8());
    // Flushed after each line, so the last step before a crash is in the file and not lost in the
    // buffer.
    FDebugFile.flush();
}

// Needs both MainIni and LogDataModule. Ends with ApplyDateEditFormat, since the date used for
// editing depends on the ticked menu item.
void TMainForm::ReadNumberAndDateFormats()
{
    Trace(QStringLiteral("ReadNumberAndDateFormats"));
    // The number separators: a stored decimal separator of one character, the
    // thousand separator stored (none when missing or empty).
    const QString decimal = MainIni->ReadString(kMainSetup, QStringLiteral("DecimalSeparator"), QString());
    // A stored text that is empty or longer than one character is ignored, and the separator in
    // use stays.
    if (decimal.size() == 1 && !decimal.at(0).isNull())
        SetProgramDecimalSeparator(decimal.at(0));
    SetProgramThousandSeparator(ReadThousandSeparator(*MainIni, QString()));
    const QString f = QStringLiteral("DateTimeFormat");
    LogDataModule->LogTimeSeparator = ReadFormatSeparator(*MainIni, QStringLiteral("TimeSeparator"), QStringLiteral(":"));
    LogDataModule->LogDateSeparator = ReadFormatSeparator(*MainIni, QStringLiteral("DateSeparator"), QStringLiteral("-"));
    LogDataModule->LogDateFormat = MainIni->ReadString(f, QStringLiteral("DateFormat"), QStringLiteral("dd-MM-yyyy"));
    LogDataModule->LogTimeFormat = MainIni->ReadString(f, QStringLiteral("TimeFormat"), QStringLiteral("HH:mm"));
    if (MainMenu())
        MainMenu()->TickFormatItems(*MainIni);
    ApplyDateEditFormat();
}

// Hands the date format for editing to its three users: the log module, the period settings and
// the manual entry window. It reads the ticks of the menu after setting them again from MainIni.
void TMainForm::ApplyDateEditFormat()
{
    // The caption of the ticked date-edit item (the first one when the
    // stored name is none of them).
    QString format = DateEditFormatOfCaption(DateEditCaptions().value(0));
    if (MainMenu()) {
        MainMenu()->TickFormatItems(*MainIni);
        // Caption and menu item share the index. If several items were ticked, the last one would
        // count.
        for (int i = 0; i < DateEditCaptions().size(); ++i)
            if (const QAction* a = MainMenu()->Item(DateEditItemName(i)); a && a->isChecked())
                format = DateEditFormatOfCaption(a->text());
    }
    LogDataModule->LogEditDateFormat = format;
    SetDatePeriodEditFormat(format);
    // The window may not be open, in which case there is nothing to update.
    if (TQSOManuallyEntryForm* editor = QSOManuallyEntryForm())
        editor->SetDateTimeFormat();
}

// --- Views -----------------------------------------------------------------------------------

QStringList TMainForm::ResolvedViewProperties() const
{
    // Turns the fixed property list into one that fits the actions at hand. Saving, restoring and
    // resetting a view use this same list, so they agree on the names.
    QStringList list;
    for (const QString& entry : MainFormViewProperties()) {
        const int dot = entry.indexOf(u'.');
        const QString component = entry.left(dot);
        // The tool bar is not in FActions, so its entries pass unchanged instead of being dropped
        // by the lookup below.
        if (component == QLatin1String("MainToolBar")) {
            list << entry;
            continue;
        }
        // The entry takes on the real object name: "FREQMenu.Checked" becomes "FreqMenu.Checked".
        // An entry without an action is left out.
        if (const TViewAction* a = Action(component))
            list << a->objectName() + entry.mid(dot);
    }
    return list;
}

// Keeps the present value of each view property as text, as the state to go back to between two
// views.
void TMainForm::TakeViewStartValues()
{
    FViewStartValues.clear();
    for (const QString& entry : ResolvedViewProperties()) {
        QObject* c = FindComponentZr(const_cast<TMainForm*>(this), entry.left(entry.indexOf(u'.')));
        const QMetaProperty p = GetPropInfoByName(c, entry.mid(entry.indexOf(u'.') + 1));
        QString text;
        // Properties that cannot be read as text are left out, so RestoreViewStartValues does not
        // try to set them.
        if (c && GetPropertyText(c, p, text))
            FViewStartValues.append({entry, text});
    }
}

// Puts back the values from before the first view. Without this, a tick that the next view file
// does not mention would carry over from the view just closed.
void TMainForm::RestoreViewStartValues()
{
    for (const auto& [entry, text] : FViewStartValues) {
        QObject* c = FindComponentZr(this, entry.left(entry.indexOf(u'.')));
        SetPropertyText(c, GetPropInfoByName(c, entry.mid(entry.indexOf(u'.') + 1)), text);
    }
}

// Loads the view named in the settings and gives true only when it was fully loaded. `reopenView`
// forces a reload of the file already in use, and `stopExtProg` is passed on to the closing of the
// old view.
bool TMainForm::ChangeView(bool reopenView, bool stopExtProg)
{
    const TProgramState state = ProgramState();
    // While a view is being closed or loaded the state is psBusy, so a second request arriving in
    // that time is turned away.
    if (state != psStarting && state != psWorking)
        return false;
    QString file;
    bool loaded = false;
    try {
        // The template question belongs to the start alone; later changes of view use what is
        // stored.
        if (state == psStarting && MainIni->ReadBool(kMainSetup, QStringLiteral("ViewSetupAtStartup"), false)) {
            Trace(QStringLiteral("SelectViewTemplate"));
            if (MainFormHooks().SelectViewTemplate)
                MainFormHooks().SelectViewTemplate();  // writes MainSetup/ViewSetupFile on OK
        }
        CurrentView().SetName(MainIni->ReadString(kMainSetup, QStringLiteral("ViewSetupFile"), QString()));
        file = CurrentView().Fkavro_view;
        // Nothing has been closed at this point, so the current view stays exactly as it is.
        if (!reopenView && ViewIni && ViewIni->FileName() == file)
            return false;
        if (ViewIni)
            CloseCurrentView(stopExtProg);
        ShowWaitForm(QStringLiteral("Loading: ") + file, false);
        Trace(QStringLiteral("ChangeView"));
        // An existing object is given the new file instead of being replaced, so pointers to
        // ViewIni held elsewhere stay valid.
        if (!ViewIni)
            ViewIni = std::make_unique<TZrIniFile>(file);
        else
            ViewIni->LoadNewIniFile(file, false);
        // The file must not write itself when the object goes. CloseCurrentView saves it by its
        // own rule, which spares templates.
        ViewIni->SaveWhenExit = false;
        LoadCurrentView();
        loaded = true;
    } catch (const std::exception& e) {
        // Names the last loading step, which often shows which window failed. The exception does
        // not leave this method, and the caller gets false.
        MSG(QStringLiteral("Error load view: ") + file + QStringLiteral("\n\rLast info: ") + LastLoadingInfo() +
                QStringLiteral("\r\n\r\nException Message:\r\n") + ExceptionMessage(e),
            QStringLiteral("Error load view!"), MB_OK | MB_ICONERROR, true);
    }
    CloseWaitForm();
    return loaded;
}

void TMainForm::OpenFirstView()
{
    // What an operator logs with: QSO Entry, then the Log window beside it.
    Trace(QStringLiteral("FirstView"));
    for (const char* item : {"QSOEntryMenu", "GridMenu"}) {
        const TViewAction* a = Action(QString::fromLatin1(item));
        const auto h = FMenuHandlers.constFind(QString::fromLatin1(item).toLower());
        // A ticked item means its window is open, and calling the handler again could close it, as
        // CreateAndShowForm does for a visible window.
        if (a && !a->isChecked() && h != FMenuHandlers.cend() && *h)
            (*h)();
    }
}

// Applies ViewIni to the program: language, main window, tool windows, radios, timers and external
// programs, in that order. ChangeView has already closed the old view, and an exception from here
// ends up in its message.
void TMainForm::LoadCurrentView()
{
    const TMainFormHooks& hooks = MainFormHooks();
    Trace(QStringLiteral("LoadCurrentView"));
    if (FSkinMode == 2 && !ApplyVisualStyle(MainIni->ReadString(QStringLiteral("Style"), QStringLiteral("StyleName"), QString())))
        WriteToDebugFile(QStringLiteral("No such style: ") + MainIni->ReadString(QStringLiteral("Style"), QStringLiteral("StyleName"), QString()));
    // The display values are read before the windows open, so they are in place when those first
    // draw.
    ViewDisplayValues() = ReadViewDisplayValues(*ViewIni);
    StatColors() = ViewDisplayValues();
    RefreshMainFormCaption();
    if (StartProgramsLinkedToViews(*MainIni))
        StartProgramsOnLoad(*MainIni);
    AddLoadingInfo(QStringLiteral("LoadLanguage"));
    Trace(QStringLiteral("LoadLanguage"));
    {
        // The English texts come back (while the previous file is still the
        // current one), then the file of the setting, from the program
        // folder's Language/, applies; later windows take it too.
        const QString name = MainIni->ReadString(QStringLiteral("Language"), QStringLiteral("Language"), QString()).trimmed();
        // An empty setting gives an empty path, which means no language file and so the original
        // English texts.
        const QString file = name.isEmpty() ? QString() : ConfineToFolder(FProgramFolder + QStringLiteral("Language/"), name);
        RestoreOriginalTexts(this);
        if (hooks.TranslateNorwickForm)
            hooks.TranslateNorwickForm(file);
        SetLanguageFilePath(file);
        TranslateComponent(this, file, true);
    }
    // Besides the place of the window this gives the menu items the ticks stored in the view. The
    // reopening below goes by those ticks, so it has to come afterwards.
    SaveRestoreForm(this, ViewIni.get(), srfCreate, {}, ResolvedViewProperties());
    Trace(QStringLiteral("RestoreMainForm"));
    // The logs the previous-QSO window, the statistics and the awards search
    // are the view's.
    if (TGlobalThreadSaveVariable* g = GlobalThreadSaveVariable())
        g->ReadLogsForSearch();
    AddLoadingInfo(QStringLiteral("Create CW form"));
    // Acts as if the user had chosen the item, provided it is ticked and has a handler. The
    // handler finds the item already ticked.
    auto reopen = [this](const QString& item) {
        TViewAction* a = Action(item);
        if (!a || !a->isChecked())
            return;
        Trace(QStringLiteral("Reopen ") + item);
        const auto h = FMenuHandlers.constFind(item.toLower());
        if (h != FMenuHandlers.cend() && *h)
            (*h)();
    };
    // The bar has its own height before the windows are placed below it.
    if (hooks.ShowButtonPanel)
        hooks.ShowButtonPanel();
    for (const QString& item : ViewReopenItems())
        reopen(item);
    // The contest windows open only if the contest main window exists by now, so the general list
    // has to run first.
    if (FFormReferences.value(QStringLiteral("ContestMain")))
        for (const QString& item : ViewReopenContestItems())
            reopen(item);
    for (const QString& item : ViewReopenLateItems())
        reopen(item);
    reopen(QStringLiteral("RecorderMenu"));
    RegisterGlobalHotKeys();
    RestoreRadio(1);
    RestoreRadio(2);
    AddLoadingInfo(QStringLiteral("Init Log CAT/PTT"));
    // Any stored value other than 1 becomes 2, so the rest of the program sees one of two radios.
    FActiveTrx = ViewIni->ReadInteger(kMainSetup, QStringLiteral("ActiveTrxData"), 1) == 1 ? 1 : 2;
    AddLoadingInfo(QStringLiteral("Restore connect to internet..."));
    Trace(QStringLiteral("ConnectSpots"));
    if (hooks.ConnectSpots)
        hooks.ConnectSpots();
    if (hooks.RestoreBandReviewWindows)
        hooks.RestoreBandReviewWindows();
    // The rotors: at start, and at each view when they belong to the views.
    if (hooks.LoadRotors &&
        (ProgramState() == psStarting || MainIni->ReadInteger(QStringLiteral("Rotors"), QStringLiteral("LinkToViews"), 0) != 0)) {
        Trace(QStringLiteral("LoadRotors"));
        if (!hooks.LoadRotors())
            MSG(QStringLiteral("Can not open Rotor!"), QStringLiteral("Error"), MB_OK | MB_ICONERROR, true);
    }
    AddLoadingInfo(QStringLiteral("End restore view."));
    // Ends the psBusy set by CloseCurrentView. During the start the state is left alone, because
    // FormCreate sets it once its remaining steps are done.
    if (ProgramState() != psStarting)
        SetProgramState(psWorking);
    show();
    RestoreFormStateAndStyle(this, ViewIni.get());
    // "Stay on top" shows the style the view gave back.
    if (TViewAction* onTop = Action(QStringLiteral("StayOnTopMenu")))
        onTop->setChecked(windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    if (hooks.RefreshRadios)
        hooks.RefreshRadios();
    Trace(QStringLiteral("StartTimers"));
    // Started only when the windows and the radios are back, so timer work does not meet a view
    // that is half restored.
    Timers->StartTimers(*MainIni, *ViewIni);
    AddLoadingInfo(QStringLiteral("Start external program"));
    if (MainFormHooks().RestoreExtProgMenu)
        MainFormHooks().RestoreExtProgMenu();
    // A link that is already running after the restore leaves no room for an automatic start.
    if (MainFormHooks().ExtProgLinkInUse && MainFormHooks().ExtProgLinkInUse())
        return;
    AddLoadingInfo(QStringLiteral("Start external programs..."));
    // With this item ticked, a ticked program starts even without its own AutoStart setting;
    // otherwise its section in the view file decides.
    const bool startStop = Action(QStringLiteral("StartStopUseExtProgMenu"))->isChecked();
    for (const auto& [item, section] : ViewAutoStartPrograms())
        if (Action(item)->isChecked() && (startStop || ViewIni->ReadBool(section, QStringLiteral("AutoStart"), false))) {
            Trace(QStringLiteral("AutoStart ") + section);
            const auto h = FMenuHandlers.constFind(item.toLower());
            if (h != FMenuHandlers.cend() && *h)
                (*h)();
            break;  // at most one
        }
}

void TMainForm::RestoreRadio(int radio)
{
    Trace(QStringLiteral("RestoreRadio %1").arg(radio));
    if (MainFormHooks().RestoreRadio)
        MainFormHooks().RestoreRadio(radio);
}

// Releases what is held before grabbing anew, so it can run with each view. Nothing is taken when
// UseHotKeys is off, which is the default, or under a debugger.
void TMainForm::RegisterGlobalHotKeys()
{
    // The keys and their ids; on X11 they are grabbed for the whole desktop.
    UnregisterGlobalHotKeys();
    if (!MainIni->ReadBool(QStringLiteral("HotKeys"), QStringLiteral("UseHotKeys"), false) || IsUnderDebugger())
        return;
    QStringList ids;
    for (int code : {27, 106, 107, 109, 44, 145, 19})
        ids << QString::number(code);
    for (int code = 112; code <= 123; ++code)
        ids << QString::number(code);
    // Adds cVK_F1 to cVK_F12 and aVK_F1 to aVK_F12. With the 7 single codes and the 12 codes from
    // 112 to 123 that makes 43 ids.
    for (const char* prefix : {"cVK_F", "aVK_F"})
        for (int n = 1; n <= 12; ++n)
            ids << QString::fromLatin1(prefix) + QString::number(n);
    // Without an X11 display there is nothing to grab from, and the ids are dropped.
    if (_XDisplay* display = ApplicationX11Display()) {
        // The filter is in place before the keys are grabbed, so the first press already finds its
        // receiver.
        InstallX11HotKeyFilter(DispatchGlobalHotKey);
        ApplicationX11HotKeys().Grab(display, ids);
    }
}

void TMainForm::UnregisterGlobalHotKeys()
{
    // What was registered goes, also after the setting was switched off.
    ApplicationX11HotKeys().Release();
}

// Collects the state of the running view in ViewIni while its windows stay open. It changes the
// object in memory; writing the file is up to the caller.
void TMainForm::SaveCurrentView()
{
    if (!ViewIni)
        return;
    const TMainFormHooks& hooks = MainFormHooks();
    Trace(QStringLiteral("SaveCurrentView"));
    if (hooks.SaveTrxData) {
        hooks.SaveTrxData(1);
        hooks.SaveTrxData(2);
    }
    if (hooks.SaveExtProgMenu)
        hooks.SaveExtProgMenu();
    SaveFormPos(this, ViewIni.get());
    ViewIni->SaveCompProp(this, ResolvedViewProperties());
    // Every open tool window writes its settings and stays open.
    for (const QString& name : ViewSaveOrder()) {
        QWidget* w = FFormReferences.value(name);
        // The window name is expanded to the class name: "QSOEntry" looks for "TQSOEntryForm". A
        // window that is closed reads as null and is skipped, as is a class without a save
        // function.
        const auto save = formViewSaves().constFind(u'T' + name + QStringLiteral("Form"));
        if (w && save != formViewSaves().cend() && *save) {
            Trace(QStringLiteral("Save ") + name);
            (*save)(w);
        }
    }
    if (hooks.SaveBandReviewWindows)
        hooks.SaveBandReviewWindows();
    if (hooks.SaveExtProgMenu)
        hooks.SaveExtProgMenu();
    QPoint hamCap;
    // The hook gives false when there is no position to store, and the old values then stay in the
    // file.
    if (hooks.HamCAPWindowPos && hooks.HamCAPWindowPos(hamCap)) {
        ViewIni->WriteInteger(QStringLiteral("HamCAPSetup"), QStringLiteral("Left"), hamCap.x());
        ViewIni->WriteInteger(QStringLiteral("HamCAPSetup"), QStringLiteral("Top"), hamCap.y());
    }
}

// Takes the view down in reverse spirit to LoadCurrentView: first what is running (radios, timers,
// programs, spots, hot keys), then the state is saved, then the windows are deleted. It runs both
// for a change of view and at shut-down.
void TMainForm::CloseCurrentView(bool stopExtProg)
{
    const TMainFormHooks& hooks = MainFormHooks();
    AddLoadingInfo(QStringLiteral("CloseCurrentView"));
    Trace(QStringLiteral("CloseCurrentView"));
    // psBusy keeps ChangeView from starting again in the middle of this. At shut-down psClosing
    // must survive, so it is not overwritten.
    if (ProgramState() != psClosing)
        SetProgramState(psBusy);
    hide();
    // Delivers at once the events posted to the application object itself, not those waiting for
    // other objects.
    QCoreApplication::sendPostedEvents(qApp, 0);
    AddLoadingInfo(QStringLiteral("Stop Trx"));
    Trace(QStringLiteral("StopTrx"));
    if (hooks.StopTrx)
        hooks.StopTrx();
    if (ViewIni)
        ViewIni->WriteInteger(kMainSetup, QStringLiteral("ActiveTrxData"), FActiveTrx);
    Trace(QStringLiteral("StopTimers"));
    Timers->StopTimers(ViewIni.get());
    try {
        AddLoadingInfo(QStringLiteral("Close External programs"));
        if (StartProgramsLinkedToViews(*MainIni))
            CloseProgramsOnExit(*MainIni);
        AddLoadingInfo(QStringLiteral("Stop LogCAT"));
        StopLogCatAndPtt();
        if (hooks.SaveExtProgMenu)
            hooks.SaveExtProgMenu();
        // A caller that passes false for `stopExtProg` keeps a running link alive across the
        // change of view.
        if (stopExtProg && hooks.ExtProgLinkInUse && hooks.ExtProgLinkInUse()) {
            AddLoadingInfo(QStringLiteral("Begin close External programms"));
            Trace(QStringLiteral("StopExtProgLink"));
            if (hooks.StopExtProgLink)
                hooks.StopExtProgLink();
            AddLoadingInfo(QStringLiteral("External programms is closed"));
        }
        StopViewTransmitWindows();
        AddLoadingInfo(QStringLiteral("Stop spots"));
        if (hooks.CloseViewSpots)
            hooks.CloseViewSpots();
        AddLoadingInfo(QStringLiteral("UnRegisterHotKeys"));
        UnregisterGlobalHotKeys();
        AddLoadingInfo(QStringLiteral("Close winwows..."));
        Trace(QStringLiteral("SaveMainForm"));
        // Saved while the tool windows are still there. If their items lost their ticks first, the
        // view would not reopen those windows next time.
        SaveFormPos(this, ViewIni.get());
        ViewIni->SaveCompProp(this, ResolvedViewProperties());
        // The fixed order first, then any other window in the order it was made.
        QStringList order = ViewCloseOrder();
        // Windows that the fixed order does not know are added so that none is left open. Contest
        // windows are held back here and go last.
        for (const QString& name : FFormOrder)
            if (!order.contains(name) && !ViewCloseContestOrder().contains(name))
                order << name;
        order << ViewCloseContestOrder();
        if (hooks.CloseBandReviewWindows)
            hooks.CloseBandReviewWindows();
        for (const QString& name : order) {
            // The callers' references follow: they are QPointers too.
            if (QWidget* w = FFormReferences.value(name)) {
                AddLoadingInfo(QStringLiteral("Begin close ") + w->objectName());
                Trace(QStringLiteral("Close ") + name);
                // Contest windows other than the main one get a normal close first, so their close
                // handling runs. Even with WA_DeleteOnClose, Qt deletes later through the event
                // loop, so `w` still exists for the delete below.
                if (ViewCloseContestOrder().contains(name) && name != QLatin1String("ContestMain"))
                    w->close();
                // Deleting clears the QPointers to this window, so a later lookup by name finds
                // null and CreateAndShowForm makes a new one.
                delete w;
            }
        }
        const QString viewsFolder = FDataFolder + QStringLiteral("INI/Views/");
        // Files under INI/Views/ are templates and are written only with AutoSaveViewTemplate on.
        // A view file kept elsewhere is written whenever it changed.
        if (!QFileInfo(ViewIni->FileName()).absoluteFilePath().startsWith(viewsFolder) ||
            MainIni->ReadBool(kMainSetup, QStringLiteral("AutoSaveViewTemplate"), false)) {
            Trace(QStringLiteral("WriteViewFile"));
            ViewIni->SaveIfChanged();
        }
        // Has to follow the saving above, otherwise the start values would be stored as the state
        // of the view.
        RestoreViewStartValues();
    } catch (const std::exception&) {
        MSG(QStringLiteral("Close view: ") + ViewIni->FileName() + QStringLiteral("\n\rLast info: ") + LastLoadingInfo(),
            QStringLiteral("Error load view!"), MB_OK | MB_ICONERROR, true);
    }
    CloseWaitForm();
}

// --- Timers' work ------------------------------------------------------------------------------

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // Watches the input of the whole program for two purposes: the time of the last activity and
    // the state of the keys kept by Timers.
    switch (event->type()) {
    case QEvent::KeyPress: case QEvent::KeyRelease:
        if (Timers) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The native scan code names the physical key, independent of the keyboard layout; the
            // flag tells press from release.
            Timers->KeyEvent(key->nativeScanCode(), event->type() == QEvent::KeyPress);
            Timers->SetLastActivityNow();
        }
        break;
    case QEvent::ApplicationDeactivate:
        if (Timers)
            Timers->ForgetKeys();  // a key let go elsewhere is never seen
        break;
    case QEvent::MouseButtonPress: case QEvent::MouseMove: case QEvent::Wheel:
        if (Timers)
            Timers->SetLastActivityNow();
        break;
    default:
        break;
    }
    // The filter only looks on. The result comes from the base class, so no event is swallowed
    // here.
    return QMainWindow::eventFilter(watched, event);
}


// Names the interval copy after the database, or gives an empty text when the copy would land on
// the database itself. With /log/a.kvr2 and the folder /bak the target is /bak/a.kvr2; with the
// folder /log it is empty.
QString IntervalBackupTarget(const QString& folder, const QString& databaseFile)
{
    const QString target = JoinPath(folder, QFileInfo(databaseFile).completeBaseName() + QStringLiteral(".kvr2"));
    // Canonical paths see through links. A target that does not exist yet has an empty one and
    // cannot be the database, so the first copy into a new folder passes.
    const QString a = QFileInfo(target).canonicalFilePath(), b = QFileInfo(databaseFile).canonicalFilePath();
    return !a.isEmpty() && a == b ? QString() : target;
}

// Called by the backup timer. The target name does not change, so each interval writes to the same
// file, unlike the dated copies made at exit.
void TMainForm::BackupTimerTimer()
{
    if (!LogDataModule || LogDataModule->LogBase.FileName().isEmpty())
        return;
    const QString folder = MainIni->ReadString(kBackupSetup, QStringLiteral("DirDatabaseBackup"), DefaultBackupFolder(FDataFolder));
    if (ForceFolder(folder) == 2) {
        MSG(QStringLiteral("Can not create directory:\r\n") + folder, QStringLiteral("Backup log base error!"),
            MB_OK | MB_ICONERROR, true);
        return;
    }
    const QString target = IntervalBackupTarget(folder, LogDataModule->LogBase.FileName());
    try {
        // A copy over the database itself would destroy it.
        if (target.isEmpty())
            throw EZrException(QStringLiteral("the target is the log database itself"));
        CopyDatabaseFile(LogDataModule->LogBase.FileName(), target);
    } catch (const std::exception&) {
        MSG(QStringLiteral("Cannot copy Database to file: ") + (target.isEmpty() ? folder : target),
            QStringLiteral("Error copy Database!"), MB_OK | MB_ICONERROR, true);
    }
}

// The idle "_bkp" copy runs beside the main thread (about a second for a
// large log); a failure is only written to the debug log.
void TMainForm::StartIdleCopy()
{
    // One copy at a time: a request that comes while the last copy is still running is dropped,
    // because both would write the same file.
    if (FIdleCopyThread && FIdleCopyThread->isRunning())
        return;
    // The thread gets its own copy of the file name and never touches LogDataModule, which belongs
    // to the main thread.
    const QString file = LogDataModule ? LogDataModule->LogBase.FileName() : QString();
    if (file.isEmpty())
        return;
    // Shared by the thread, which writes it, and the handler below, which reads it after the
    // thread has finished; the text lives until both are done with it.
    auto error = std::make_shared<QString>();
    FIdleCopyThread.reset(QThread::create([file, error] {
        try {
            CopyDatabaseFile(file, file + QStringLiteral("_bkp"));
        } catch (const std::exception& e) {
            *error = ExceptionMessage(e);
        }
    }));
    // With `this` as context the handler runs in the main thread, so the debug file is not written
    // from two threads.
    connect(FIdleCopyThread.get(), &QThread::finished, this, [this, error] {
        if (!error->isEmpty())
            WriteToDebugFile(QStringLiteral("Idle copy failed: ") + *error);
    });
    FIdleCopyThread->start();
}

// Blocks until a running copy is done and then releases the thread. With no copy it returns at
// once, so FormDestroy can call it twice.
void TMainForm::WaitIdleCopy()
{
    if (FIdleCopyThread)
        FIdleCopyThread->wait();
    FIdleCopyThread.reset();
}

// --- Windows on demand -----------------------------------------------------------------------

void TMainForm::WaitUntilActive(QWidget* w)
{
    // The window manager maps and focuses a new window a moment after the
    // request: the keys typed next belong to the window just chosen. Not
    // during the start-up, which opens the view's windows one after another.
    static bool waiting = false;
    // The flag stops nested waits: the events handled below may open another window, which would
    // come back here. Other platforms than X11 are not waited for.
    if (waiting || ProgramState() != psWorking || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    waiting = true;
    const QPointer<QWidget> window(w);  // it may go while events run
    QDeadlineTimer deadline(kActivationWaitMs);
    bool asked = false;
    // Four things end the wait: the window is gone, it is hidden, it became active, or the time is
    // up.
    while (window && window->isVisible() && !window->isActiveWindow() && !deadline.hasExpired()) {
        // Typed keys stay in the queue meanwhile and are delivered after the wait. Each pass lasts
        // at most about 20 ms, so the conditions are tested often.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        // Asked again once the window is on the screen: a request made
        // before the map may be dropped.
        if (window && !asked && window->windowHandle() && window->windowHandle()->isExposed()) {
            asked = true;
            window->activateWindow();
        }
    }
    waiting = false;
}

// Works as a switch for a tool window: it makes the window when there is none, shows it when
// hidden and otherwise may close it, depending on `closeAction`. The result is -1 when an open
// window was closed, the dialog's result for a modal dialog, and 0 otherwise, also after an error.
int TMainForm::CreateAndShowForm(QPointer<QWidget>& form, const QString& name, TFormCreateParams params, int closeAction)
{
    // Asks for the real state of the keyboard at this moment and not the state at the last event
    // handled.
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    auto showIt = [&](QWidget* w) -> int {
        if (params & fcpModal) {
            w->setWindowModality(Qt::ApplicationModal);
            w->show();
            // Only a dialog can wait for an answer. Another kind of window is shown as modal, and
            // the call returns 0 at once.
            if (auto* d = qobject_cast<QDialog*>(w))
                return d->exec();
            return 0;
        }
        // A window made hidden is placed when it first shows, among the
        // windows open then.
        if (!w->property(kShownOnce).toBool()) {
            // Marked before placing, so a window that is hidden and shown again stays where the
            // user left it.
            w->setProperty(kShownOnce, true);
            if (w->property(kPlaceAtShow).toBool() && !FormHasStoredPlace(w))
                PlaceNewForm(w, this);
        }
        // The attribute keeps the focus where it is, so typing in another window is not
        // interrupted. It stays set on the window for later shows as well.
        if (params & fcpNoFocus) {
            w->setAttribute(Qt::WA_ShowWithoutActivating);
            w->show();
        } else {
            w->show();
            w->activateWindow();
            w->raise();
            WaitUntilActive(w);
        }
        return 0;
    };
    if (form) {
        // With Shift held, an open window is moved to the corner and nothing else happens. This
        // brings back a window that lies outside the visible screens.
        if (shift) {
            form->move(0, 0);
            return 0;
        }
        // Close actions above caFree leave an existing window alone, even a hidden or minimised
        // one.
        if (closeAction > caFree)
            return 0;
        if (form->isHidden())
            return showIt(form);
        if (form->isMinimized()) {
            form->showNormal();
            return 0;
        }
        // With caNone a visible window stays open; the other actions up to caFree fall through to
        // the close.
        if (closeAction == caNone)
            return 0;
        form->close();
        if (closeAction == caFree) {
            // The window goes at once and not when the event loop gets to it, so the same item can
            // open a new one directly. If it is already gone the pointer is null, and deleting
            // null does nothing.
            delete form.data();
            form = nullptr;
        }
        return -1;
    }
    AddLoadingInfo(QStringLiteral("Begin open ") + name);
    try {
        // A name without a registered factory is an error that the handler below records, so the
        // program runs on without that window.
        const auto factory = formClasses().constFind(u'T' + name + QStringLiteral("Form"));
        if (factory == formClasses().cend())
            throw EZrException(QStringLiteral("Class T") + name + QStringLiteral("Form not found"));
        form = (*factory)(this);
        if (!form)
            throw EZrException(QStringLiteral("Class T") + name + QStringLiteral("Form made no window"));
        // The order list keeps the first opening of each name. Opening a window again renews the
        // reference but not its place in the closing order.
        if (!FFormReferences.contains(name))
            FFormOrder << name;
        FFormReferences.insert(name, form);
        if (closeAction == caFree)
            form->setAttribute(Qt::WA_DeleteOnClose);
        // A window of its own, owned by the main window (it stays above it).
        if (!form->isWindow())
            form->setWindowFlag(Qt::Window, true);
        // Follows the plain look of the main window. A modal window gets no minimise button,
        // because it would block the program while out of sight.
        if ((params & fcpCaptionPanel) && FSkinMode == 0) {
            auto* bar = (params & fcpModal) ? new TCaptionPanelZr(form, {wscClose})
                                            : new TCaptionPanelZr(form, {wscMinimized, wscClose});
            bar->SetActive(true);
            if (auto* cpf = qobject_cast<TCaptionPanelForm*>(form.data()))
                cpf->CaptionPanel = bar;
        }
        // A window that is only created gets its place at its first show. One shown now is placed
        // now, unless the view has a place stored for it.
        if (params & fcpOnlyCreate)
            form->setProperty(kPlaceAtShow, true);
        else if (!FormHasStoredPlace(form))
            PlaceNewForm(form, this);
        SetStickyWindow(form, MainIni && MainIni->ReadBool(kMainSetup, QStringLiteral("StickyWindows"), false));
        if (params & fcpTranslate)
            TranslateComponent(form, LanguageFilePath(), true);
        // Comes after the placing and so overrides it, stored place included.
        if (shift)
            form->move(0, 0);
        int result = 0;
        if (!(params & fcpOnlyCreate))
            result = showIt(form);
        AddLoadingInfo(name + QStringLiteral(" was opened successfully!"));
        return result;
    } catch (const std::exception& e) {
        // The failure goes to the loading info and not to the caller, so one broken window does
        // not stop a view from loading the others.
        AddLoadingInfo(QStringLiteral("Error open: ") + name + QStringLiteral("\r\n") + ExceptionMessage(e));
    }
    return 0;
}

// --- Shut-down ---------------------------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* event)
{
    Trace(QStringLiteral("FormClose"));
    // Set before anything else, so ChangeView refuses from here on and CloseCurrentView leaves the
    // state as it is.
    SetProgramState(psClosing);
    const std::pair<const char*, const char*> uploads[] = {
        {"UploadBeforeCloseLoTWMenu", "LoTW"}, {"UploadBeforeCloseeQSLMenu", "eQSL"}, {"UploadBeforeCloseClublogMenu", "Clublog"}};
    // The uploads run while the log and the network are still up. The three items are used
    // untested, so the menu must contain them.
    for (const auto& [item, service] : uploads)
        if (Action(QString::fromLatin1(item))->isChecked()) {
            Trace(QStringLiteral("UploadBeforeClose ") + QString::fromLatin1(service));
            if (MainFormHooks().UploadBeforeClose)
                MainFormHooks().UploadBeforeClose(QString::fromLatin1(service));
        }
    event->accept();
    // The main window's close ends the program, whatever other windows are
    // up. Not quit(): that closes every window first, so they would go (and
    // free themselves) before the view is saved and closed in its order.
    EndMainLoop();
}

TMainForm::~TMainForm()
{
    // Covers a window that is deleted without having been closed. FormDestroy works only once, so
    // an earlier call does no harm.
    FormDestroy();
}

// Writes the files that changed, leaving out ViewIni, which CloseCurrentView deals with. The
// pointers are tested because a start that broke off may not have made them.
void TMainForm::SaveSettingsFiles()
{
    for (TZrIniFile* f : {MainIni.get(), ProfileIni.get(), LastFreqIni.get(), CWMacrosIni.get(), DigitalMacrosIni.get(),
                          VoiceMacrosIni.get()})
        if (f)
            f->SaveIfChanged();
    if (auto* messages = qobject_cast<TShowMessagesForm*>(FMessagesForm.data()))
        messages->SaveSettings();
}

// Shuts down in two parts. The first saves and closes the work of a complete run; the second
// releases the objects and also runs after a start that failed. The order follows who uses whom:
// view before log, log before databases, settings near the end.
void TMainForm::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    const TMainFormHooks& hooks = MainFormHooks();
    // False after TerminateWithError or when the start ended before the log module was made.
    // Nothing is copied, backed up or closed as a view then.
    const bool complete = !FTerminated && LogDataModule && MainIni;
    if (complete) {
        if (ProgramState() != psClosing)
            SetProgramState(psClosing);
        AddLoadingInfo(QStringLiteral("Begin close program"));
        Trace(QStringLiteral("FormDestroy"));
        if (FKeepAwake) {
            Trace(QStringLiteral("RestoreSleepMode"));
            FKeepAwake.reset();
        }
        Trace(QStringLiteral("CloseSpotConnection"));
        if (hooks.CloseSpotConnection)
            hooks.CloseSpotConnection();
        // The idle copy and the copy below write the same "_bkp" file, so the thread must be
        // finished first.
        WaitIdleCopy();
        // Only the owner writes the "_bkp" copy: two writers could tear it.
        const QString logFile = LogDataModule->LogBase.FileName();
        if (!logFile.isEmpty() && LogDataModule->LogBase.Owner) {
            Trace(QStringLiteral("CopyBkp"));
            try {
                CopyDatabaseFile(logFile, logFile + QStringLiteral("_bkp"));
            } catch (const std::exception& e) {
                MSG(ExceptionMessage(e), QStringLiteral("Error copy Database!"), MB_OK | MB_ICONERROR, true);
            }
        }
        AddLoadingInfo(QStringLiteral("Clear Broadcast Data"));
        FreeBroadcastDataServer();
        AddLoadingInfo(QStringLiteral("Stop Threads"));
        if (hooks.StopThreads)
            hooks.StopThreads();
        // Programs linked to views are closed in CloseCurrentView instead, so each kind is closed
        // in one place.
        if (!StartProgramsLinkedToViews(*MainIni)) {
            Trace(QStringLiteral("CloseProgramsOnExit"));
            CloseProgramsOnExit(*MainIni);
        }
        Timers->StopTimers(ViewIni.get());
        AddLoadingInfo(QStringLiteral("Close network"));
        if (hooks.CloseLogNetwork)
            hooks.CloseLogNetwork();
        AddLoadingInfo(QStringLiteral("Close Rotor"));
        if (hooks.FreeRotors)
            hooks.FreeRotors();
        // From here on the closing steps show in the wait window.
        ShowWaitForm(QStringLiteral("-"), false);
        AddLoadingInfo(QStringLiteral("Close windows"));
        if (!logFile.isEmpty()) {
            // A database directly in Log/ is stored as a bare name, so the data folder can be
            // moved: Log/a.kvr2 gives "a.kvr2". In a sub-folder or elsewhere the relative path
            // contains a "/", and the full path is stored.
            const QString relative = QDir(FDataFolder + QStringLiteral("Log")).relativeFilePath(logFile);
            MainIni->WriteString(kMainSetup, QStringLiteral("DataBaseName"), relative.contains(u'/') ? logFile : relative);
            MainIni->WriteString(kMainSetup, QStringLiteral("ActiveTableName"), LogDataModule->LogName());
        }
        // Still with the log module and MainIni in place, since closing the view and its windows
        // uses them.
        if (ViewIni)
            CloseCurrentView(true);
        ShowWaitForm(QStringLiteral("-"), false);  // closed with the view
        AddLoadingInfo(QStringLiteral("Windows is closed"));
        Trace(QStringLiteral("DeinitServers"));
        // Each row holds the text before, the hook and an optional text after. The rows keep
        // pointers into the shared hook struct, and the order of the rows is the order of
        // stopping.
        const std::tuple<const char*, const std::function<void()>*, const char*> servers[] = {
            {"Stop Spot Server", &hooks.DeinitSpotServer, nullptr},
            {"Close TrxData", &hooks.FreeTransceivers, "TrxData is closed"},
            {"Close Norwick", &hooks.FreeNorwickForm, "Norwick is closed"},
            {"Stop CW Server", &hooks.DeinitCwServer, nullptr}};
        for (const auto& [before, hook, after] : servers) {
            AddLoadingInfo(QString::fromLatin1(before));
            if (*hook)
                (*hook)();
            if (after)
                AddLoadingInfo(QString::fromLatin1(after));
        }
        AddLoadingInfo(QStringLiteral("Save INI files"));
        // The settings are on disk before the backups, which read them from there.
        Trace(QStringLiteral("SaveIniFiles"));
        SaveSettingsFiles();
        // Runs when the windows and servers are gone, so fewer users hold the databases open,
        // which compaction needs.
        BackupsAndCompaction();
    }
    // From here on everything also runs after a failed start, so each step must accept members
    // that are null. The filter goes first because it uses Timers.
    qApp->removeEventFilter(this);
    FKeepAwake.reset();
    WaitIdleCopy();
    UninstallLinksBeforeLogClose();  // a running link ends before the log closes
    if (LogDataModule) {
        LogDataModule->CloseForShutDown();  // writes the stores back into the log
        UninstallLogLinks(*LogDataModule);
        // The shared pointer is cleared before the module is released, so nothing can find it half
        // destroyed.
        SetLogModule(nullptr);
        LogDataModule.reset();
    }
    InstallWorkedStatisticHooks(nullptr);
    FreeGlobalThreadSaveVariable();
    FreeStatistics();
    DataBaseModule = nullptr;
    DataBaseModuleOwned.reset();
    DxccIotaIni.reset();
    ClearCountryTables();
    // The message window may never have been made or may be gone already; the QPointer is null
    // then, and deleting null does nothing.
    delete FMessagesForm.data();
    WriteToDebugFile(QStringLiteral("Free MessagesForm"));
    WriteToDebugFile(QStringLiteral("DebugLog close"));
    CloseDebugFile();
    Trace(QStringLiteral("FreeSettings"));
    // The frequency code holds a plain pointer to LastFreqIni, which is released a few steps
    // further on.
    SetLastFreqIniFile(nullptr);
    // Written again when something changed since the first save.
    MainIni.reset();
    ViewIni.reset();
    CWMacrosIni.reset();
    DigitalMacrosIni.reset();
    VoiceMacrosIni.reset();
    ProfileIni.reset();
    LastFreqIni.reset();
    Timers.reset();
    CloseWaitForm();
    CloseZagrForm();
    TStationHooks& h = StationHooks();
    // The old functions hold `this`, so they are replaced by empty ones before the window is gone.
    // The LogHooks entries below are cleared for the same reason.
    h = TStationHooks();
    LogHooks().ChangeViewForLog = nullptr;
    LogHooks().StopLastActivityTimer = nullptr;
    UninstallWindowLinks();
    LogHooks().SpotServerCommand = nullptr;
    SetProgramStateWindow(nullptr);
}

// Does the closing work on the files in a chosen order: ADIF file, statistics, compaction, then
// the copies. The database and zip copies come after compaction, so they hold the saved statistics
// and the compacted file. A failed backup is reported and does not stop the steps after it.
void TMainForm::BackupsAndCompaction()
{
    const TMainFormHooks& hooks = MainFormHooks();
    // The setting asks whether earlier backups are deleted, so it is turned round. True leads to
    // dated names, false to one fixed name.
    const bool keepPrevious = !MainIni->ReadBool(kBackupSetup, QStringLiteral("DeletePrevBackup"), false);
    const QString logName = LogDataModule->LogName();
    const QString logFile = LogDataModule->LogBase.FileName();
    if (MainIni->ReadBool(kBackupSetup, QStringLiteral("BackupToADIF"), false) && !logName.isEmpty()) {
        const bool ask = MainIni->ReadBool(kBackupSetup, QStringLiteral("AskADIF"), false);
        // Without AskADIF the question is never shown and the file is written straight away.
        if (!ask || MSG(QStringLiteral("Create ADIF file?"), QStringLiteral("ADIF"), MB_YESNO | MB_ICONQUESTION, true) == IDYES) {
            AddLoadingInfo(QStringLiteral("Create ADIF file"));
            Trace(QStringLiteral("ADIFBackup"));
            const QString folder = MainIni->ReadString(kBackupSetup, QStringLiteral("DirADIFArchive"), DefaultBackupFolder(FDataFolder));
            if (ForceFolder(folder) == 2) {
                MSG(QStringLiteral("Can not create directory:\r\n") + folder, QStringLiteral("Backup to ADIF error!"),
                    MB_OK | MB_ICONERROR, true);
            } else {
                const QString file = backupName(folder, logName, QString(), QStringLiteral(".adi"), keepPrevious);
                try {
                    // A hook that is not set is reported like one that failed, so the user learns
                    // that there is no backup.
                    if (!hooks.WriteADIFBackup || !hooks.WriteADIFBackup(file))
                        MSG(QStringLiteral("Can not create ADIF backup file!\r\n") + file,
                            QStringLiteral("Error create ADIF backup file!"), MB_OK | MB_ICONERROR, true);
                } catch (const std::exception& e) {
                    MSG(ExceptionMessage(e), QStringLiteral("Error create ADIF backup file!"), MB_OK | MB_ICONERROR, true);
                }
            }
        }
    }
    AddLoadingInfo(QStringLiteral("Save statistic"));
    Trace(QStringLiteral("SaveStatistic"));
    // Comes before the compaction and the copies, so both work on a log that already contains the
    // statistics.
    LogDataModule->SaveStatisticsForLog();
    // A file with little on its free list is left as it is: rewriting a
    // large log at every exit gives nothing back.
    auto compact = [this](const QString& file, TZrConnection* connection, bool reopen) {
        // The last argument tells whether the connection opens again afterwards: yes for the log
        // and the two module databases, no for the awards file, which has no connection here.
        if (CompactionWorthwhile(file, connection))
            CompactDatabase(file, connection, reopen);
        else
            WriteToDebugFile(QStringLiteral("Compaction skipped, small free list: ") + file);
    };
    // Compaction rewrites the whole file, so it is left to the program that owns the log; another
    // one may be using it.
    if (LogDataModule->LogBase.Owner && LogDataModule->LogConnection().Connected()) {
        AddLoadingInfo(QStringLiteral("Compact DataMod.LogConnection"));
        Trace(QStringLiteral("CompactLog"));
        // The data set's statements would keep the file in use, and the
        // compaction would never get it to itself.
        if (LogDataModule->LogDataSet)
            LogDataModule->LogDataSet->Close();
        compact(logFile, &LogDataModule->LogConnection(), true);
    }
    if (DataBaseModuleOwned) {
        AddLoadingInfo(QStringLiteral("Compact DataBaseModule.DataBaseConnection"));
        Trace(QStringLiteral("CompactReferenceDatabases"));
        compact(DataBaseModuleOwned->DataBasePath(), &DataBaseModuleOwned->DataBaseConnection, true);
        AddLoadingInfo(QStringLiteral("Compact DataBaseModule.UserDataBaseConnection"));
        compact(DataBaseModuleOwned->UserDataBasePath(), &DataBaseModuleOwned->UserDataBaseConnection, true);
    }
    const QString awards = FDataFolder + QStringLiteral("Awards/AwardsBase.mdb");
    // The awards database is optional, and without the file the step is left out.
    if (QFileInfo::exists(awards)) {
        AddLoadingInfo(QStringLiteral("Compact AwardsBase"));
        compact(awards, nullptr, false);
    }
    AddLoadingInfo(QStringLiteral("Databases compacted"));
    if (MainIni->ReadBool(kBackupSetup, QStringLiteral("ExitBackup"), false) && !logFile.isEmpty()) {
        // The folder setting may contain environment variables, which are expanded before the
        // folder is made.
        const QString folder = ExpandEnvPaths(MainIni->ReadString(kBackupSetup, QStringLiteral("DirDatabaseBackup"), DefaultBackupFolder(FDataFolder)));
        Trace(QStringLiteral("DatabaseBackup"));
        if (ForceFolder(folder) == 2) {
            MSG(QStringLiteral("Can not create directory:\r\n") + folder, QStringLiteral("Backup log base error!"),
                MB_OK | MB_ICONERROR, true);
        } else {
            // The copy is named after the database file and the zip further down after the log, so
            // with fixed names two logs in one database share the copy but have separate archives.
            const QString file = backupName(folder, LogDataModule->LogBase.GetBaseName(), QStringLiteral("_Backup"),
                                            QStringLiteral(".kvr2"), keepPrevious);
            AddLoadingInfo(QStringLiteral("Begin copy Database to: ") + file);
            try {
                CopyDatabaseFile(logFile, file);
            } catch (const std::exception&) {
                MSG(QStringLiteral("Cannot copy Database to file: ") + file, QStringLiteral("Error copy Database!"),
                    MB_OK | MB_ICONERROR, true);
            }
            AddLoadingInfo(QStringLiteral("End copy Database to: ") + file);
        }
    }
    if (MainIni->ReadBool(kBackupSetup, QStringLiteral("BackupToArchive"), false) && !logFile.isEmpty()) {
        const QString folder = ExpandEnvPaths(MainIni->ReadString(kBackupSetup, QStringLiteral("DirDatabaseArchive"), DefaultBackupFolder(FDataFolder)));
        Trace(QStringLiteral("ZipBackup"));
        // The name is worked out only when the folder exists and a hook is there, because
        // backupName already touches an earlier file of the fixed name.
        if (ForceFolder(folder) != 2 && hooks.CreateZipBackup)
            hooks.CreateZipBackup(backupName(folder, logName, QStringLiteral("_Backup"), QStringLiteral(".zip"), keepPrevious),
                                  FDataFolder, logFile);
    }
}

// Gives null when there is no main window or when it is of another class, so callers have to test
// the result.
TMainForm* MainFormWindow() { return qobject_cast<TMainForm*>(MainWindow()); }
