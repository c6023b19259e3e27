#pragma once
// The pages of the settings dialog (TSetupForm) as objects: each page makes
// its widgets in the tab sheet it is given, reads its keys when the dialog
// is shown, writes them in the one OK pass at the steps that are its own,
// and leaves the settings alone on Cancel (what acts at once has written
// itself already).
//
// Life of a page, as TSetupForm drives it:
//   Create          once, in the dialog's create step, in tab order;
//   Load            at show, in tab order, before any immediate handler runs;
//   AttachImmediate after every page has loaded (handlers that write at once);
//   Store(step)     the OK pass: for each TSetupStoreStep in order, every page;
//   PostEdits       the OK pass, after the keys: pending grid rows;
//   Cancelled       the dialog closed with Cancel (nothing to store);
//   destroyed       with the dialog.
//
// A page reaches the dialog's settings files, folders and request bits only
// through TSetupContext. A page throws nothing out of Load/Store: a wrong
// value is reported with MSG at that place and the pass goes on.
#include <QString>
#include <functional>
#include <memory>

class QWidget;
class TZrIniFile;

// The places of the OK pass, in the order the pass writes them. A page
// writes its keys at its own step(s) and ignores the others.
enum class TSetupStoreStep {
    StationData,        // General: call, station texts
    ViewOptions,        // Default: view and update options, error windows
    SpotLifetimes,      // Time life spots
    TimeZone,           // TimeSetup/UTC, UseTimeZone
    Separators,         // MainSetup/DecimalSeparator, ThousandSeparator
    MouseHook,          // MainSetup/UseMouseWheelHook
    SleepMode,          // MainSetup/TurnOffSleepMode
    Backup,             // BackupSetup
    Labels,             // LabelSetup
    Callbooks,          // CallBook (service pages)
    Coordinates,        // home coordinates and LocatorLen
    StickyWindows,      // MainSetup/StickyWindows
    QSLServices,        // QSLService/SaveInView and the service accounts
    DigitalSetup,       // DigitalSetup
    MMVariFile,         // INI/MMVARI_Kavro.ini
    HotKeys,            // HotKeys
    QSLStatus,          // QSL status page
    ADIFMap,            // INI/ADIF.ini, then LoadADIFFieldMap
    Libraries,          // RegLibraries
    Language,           // Language
    SkinsStyles,        // Skin, Style
    TimeSync,           // Time
    ComPortList,        // the COM-port list
    LogCAT,             // LogCAT and LogPTT
    MapColours,         // MapColor
    EMail,              // EmailSetup
    BroadcastData,      // BroadcastData
    ProcessPriority,    // MainSetup/SetPriorityClass
    RotorLink,          // Rotors/LinkToViews
    SelectedCallsPlace, // ColorOfCountryStatus/SaveSelectedCallsInView
    AlarmSoundCard,     // Norwick/DeviceID
};
inline constexpr int SetupStoreStepCount = static_cast<int>(TSetupStoreStep::AlarmSoundCard) + 1;

// What a page sees of the dialog.
class TSetupContext {
public:
    virtual ~TSetupContext() = default;
    // The main settings file (INI/kavro.ini) and the current view's file.
    virtual TZrIniFile& MainIni() = 0;
    virtual TZrIniFile& ViewIni() = 0;
    // Absolute folders ending in "/".
    virtual QString DataFolder() const = 0;
    virtual QString ProgramFolder() const = 0;
    // The dialog window (parent of boxes and sub-dialogs).
    virtual QWidget* Dialog() = 0;
    // Adds TSetupChangeFlag bits (app/MainCommands.h) for the caller.
    virtual void AddChangeFlags(unsigned flags) = 0;
    virtual unsigned ChangeFlags() const = 0;
    // True from the dialog's creation until it is destroyed; work that ends
    // later (a download) checks it before it touches the page.
    virtual bool DialogAlive() const = 0;
};

class TSetupPage {
public:
    virtual ~TSetupPage() = default;
    // Makes the page's widgets inside `sheet` (the tab sheet, already named
    // and captioned by the dialog). Widgets get their component names.
    virtual void Create(QWidget* sheet, TSetupContext& context) = 0;
    // Reads the page's keys into its widgets. No immediate handler may run.
    virtual void Load(TSetupContext& context) = 0;
    // Connects the handlers that write or act at once.
    virtual void AttachImmediate(TSetupContext&) {}
    // Writes the page's keys that belong to `step`.
    virtual void Store(TSetupStoreStep step, TSetupContext& context) = 0;
    // Posts a grid row still being edited (OK pass, after the keys).
    virtual void PostEdits(TSetupContext&) {}
    // The dialog closed with Cancel.
    virtual void Cancelled(TSetupContext&) {}
};

using TSetupPageFactory = std::function<std::unique_ptr<TSetupPage>()>;

// The pages, by tab-sheet component name, in tab order (the index stored in
// Setup/ActivePageIndex is the position here).
//  0 GeneralTabSheet "General"            12 LabelsSetupTabSheet "Labels"
//  1 DefaultTabSheet "Default"            13 RDABaseTabSheet "RDA base"
//  2 BandSetupTabSheet "Band Setup"       14 LanguageTabSheet "Language/Skin"
//  3 ModeSetupTabSheet "Mode Setup"       15 HotKeysTabSheet "Hot keys"
//  4 DigitalSetupTabSheet "Digital setup" 16 ADIFTabSheet "ADIF setup"
//  5 ColorSetupTabSheet "Color setup for country status"
//  6 eQSLTabSheet "LoTW/eQSL/HRDLog"      17 IOTATabSheet "IOTA"
//  7 QSLStatusTabSheet "QSL status"       18 LibTabSheet "Libraries"
//  8 BackupTabSheet "Backup"              19 MapsTabSheet "Maps"
//  9 LogCATTabSheet "LogCAT"              20 EMailTabSheet "E-mail"
// 10 CallbookTabSheet "Callbooks"         21 BroadcastDataTabSheet "Broadcast Data"
// 11 TimeLifeSpotsTabSheet "Time life spots" 22 RotorsTabSheet "Rotors"
struct TSetupPageName {
    const char* Sheet;
    const char* Caption;
};
inline constexpr int SetupPageCount = 23;
const TSetupPageName* SetupPageNames();  // SetupPageCount entries
int SetupPageIndex(const QString& sheetName);  // -1 when none

// Pages made by other files register here at start-up (before the first
// dialog), by sheet name; a later registration of a name replaces the
// earlier. The dialog makes one page object per registered sheet each
// time it is created; a sheet without a page stays an empty tab, so the
// page index keeps its meaning. The service, callbook, QSL-status,
// broadcast, LogCAT and digital pages come this way.
void RegisterSetupPage(const QString& sheetName, TSetupPageFactory factory);
void UnregisterSetupPage(const QString& sheetName);
TSetupPageFactory SetupPageFactory(const QString& sheetName);  // empty when none

// The file boxes of the pages (open or save). Filter as QFileDialog takes
// it; a chosen name without a suffix gets DefaultSuffix.
struct TSetupFileChoice {
    bool Save = false;
    QString Title;
    QString Folder;
    QString Filter;
    QString DefaultSuffix;
};
// Tests put a chooser here; empty: QFileDialog. Returns "" on Cancel.
std::function<QString(QWidget* parent, const TSetupFileChoice& choice)>& SetupFileChooser();
QString ChooseSetupFile(QWidget* parent, const TSetupFileChoice& choice);

// Opens an address in the desktop's browser; a missing opener is reported.
void OpenSetupURL(const QString& url);
