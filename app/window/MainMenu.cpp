/*
 * Builds the main window's menus and tool bar and carries out the commands that belong to them.
 * Each command is one named QAction shared by its menu and its button; choosing it runs the
 * handler stored here or, failing that, one registered from elsewhere under the same name. Window
 * items go through one table, from which RunWindowCommand takes the form name, creation flags and
 * special steps before it hands over to CreateAndShowForm. Format choices are kept in the main
 * window's MainIni by item name, and the ticks are restored from there. An event filter on the
 * main window and the application keeps ticks, tool windows and locked caption bars in step with
 * what the windows do. The menu must be built before the tool bar, which looks its actions up by
 * name.
 */
#include "MainMenu.h"
#include "app/commands/StartPrograms.h"
#include "MainCommands.h"
#include "MainForm.h"
#include "MainFormHooks.h"
#include "MainMessages.h"
#include "controls/VirtualKeys.h"
#include <QKeyEvent>
#include "ViewProperties.h"
#include "log/LogDataModule.h"
#include "controls/CaptionPanelZr.h"
#include "log/QSORecordOps.h"
#include "controls/HotKeys.h"
#include "controls/Language.h"
#include "controls/SaveRestoreFormUnit.h"
#include "qso/call/ActiveCall.h"
#include "qso/entrytools/ViewListForm.h"
#include "qso/grid/AdvSForm.h"
#include "qso/grid/ExpandedSortForm.h"
#include "qso/grid/GridForm.h"
#include "controls/ShowMessagesForm.h"
#include "radio/window/CATTestWindow.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/DatePeriod.h"
#include <QAbstractButton>
#include <QApplication>
#include <QActionGroup>
#include <QColorDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace {
// Set by the TMainMenu constructor and cleared by its destructor. The object belongs to the main
// window as a QObject child, so this pointer does not own it and is null before the menu is
// installed and after it is gone.
TMainMenu* gMainMenu = nullptr;

// The static inside the function is made at the first call, so a command can be registered before
// a menu exists, even from another file's static initialiser. The registry also outlives the menu
// object.
QHash<QString, std::function<void(QAction*)>>& registeredCommands()
{
    static QHash<QString, std::function<void(QAction*)>> commands;
    return commands;
}

// The MainIni section that holds the time, date and date edit choices together with the names of
// their ticked items.
const QString kDateTimeFormat = QStringLiteral("DateTimeFormat");

// Asks the window system for the keys held at this moment; keyboardModifiers() would give the
// state of the last event received, which can lag behind.
bool ctrlHeld() { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }

// A box at its laid-out size in the middle of the desktop's default screen.
void centerOnDefaultScreen(QWidget& box)
{
    // The size must be settled first, because the position is worked out from half the box's width
    // and height. A box of 400 x 300 goes 200 left of and 150 above the centre of the available
    // area.
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - QPoint(box.width() / 2, box.height() / 2));
}

// Centres its box on the default screen as the box first shows (after the
// placement of the windows on demand), then goes.
class TCentreAtShow : public QObject {
public:
    // The box is the parent, so an object whose box is destroyed without being shown goes with it.
    // The box must not be null.
    explicit TCentreAtShow(QWidget* box) : QObject(box) { box->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            centerOnDefaultScreen(*static_cast<QWidget*>(watched));
            // Deleted later rather than at once, as the object is still inside its own event
            // filter. Only one Show is acted on, so a box the user has moved is not pulled back to
            // the middle by a later one.
            deleteLater();
        }
        // The event is passed on, so the box still handles its own Show.
        return false;
    }
};

// The search, sort and about boxes of the menu, made by class name for
// CreateAndShowForm (which translates them); none without an open log
// module for the two that work on the log.
void registerMenuDialogs()
{
    // The owner's type and its log module are checked when the box is asked for, not at
    // registration, so registering works before a log is open. A null result means no box is made,
    // and callers find their reference empty.
    RegisterFormClass(QStringLiteral("TAdvSForm"), [](QWidget* owner) -> QWidget* {
        auto* main = qobject_cast<TMainForm*>(owner);
        if (!main || !main->LogDataModule)
            return nullptr;
        auto* box = new TAdvSForm(*main->LogDataModule, owner);
        new TCentreAtShow(box);
        return box;
    });
    RegisterFormClass(QStringLiteral("TExpandedSortForm"), [](QWidget* owner) -> QWidget* {
        auto* main = qobject_cast<TMainForm*>(owner);
        if (!main || !main->LogDataModule)
            return nullptr;
        // The grid is optional here: without an open log window the sort box gets null in its
        // place, while a missing log module stops the box from being made.
        auto* box = new TExpandedSortForm(*main->LogDataModule, GridForm() ? GridForm()->GridLog() : nullptr, owner);
        new TCentreAtShow(box);
        return box;
    });
    RegisterFormClass(QStringLiteral("TAboutForm"), [](QWidget* owner) -> QWidget* {
        auto* box = new TAboutForm(owner);
        new TCentreAtShow(box);
        return box;
    });
}
}  // namespace

// One row per window: item name, caption, form name, creation flags, close action and special
// bits. The form name also gives the class that must be registered, "T" + name + "Form", so the
// "Grid" row needs "TGridForm". Item names are looked up by AddWindow, by the tool bar and by the
// views, so a renamed row must be renamed in all these places. The table is built once and its
// rows stay at fixed addresses, which lets callers keep pointers into it.
const QList<TWindowCommand>& WindowCommandTable()
{
    static const QList<TWindowCommand> table = {
        {"GridMenu", "Log window", "Grid", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"QSOEntryMenu", "QSO Entry", "QSOEntry", fcpCaptionPanel, caFree, 0},
        {"QSOManuallyEntryMenu", "QSO manually entry/edit", "QSOManuallyEntry", fcpTranslate | fcpCaptionPanel, caFree, wcsAppendRecord},
        {"ClockMenu", "Clock", "Clock", 0, caFree, 0},
        {"FreqMenu", "Freq from Radio", "Freq", 0, caFree, 0},
        {"ManagerMenu", "Manager", "Manager", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"PrevQSOMenu", "Previous QSOs window", "PrevQSO", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"BandmapMenu", "Band map - Radio1", "BandMap", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"HorizontalBandmapMenu", "Horizontal Band map - Radio1", "HorizontalBandMap", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"Bandmap2Menu", "Band map - Radio2", "BandMap2", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"HorizontalBandmap2Menu", "Horizontal Band map - Radio2", "HorizontalBandMap2", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"ClusterMenu", "DX Cluster", "Cluster", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"TelnetMenu", "Telnet window", "Telnet", fcpTranslate, caFree, 0},
        {"CWMenu", "CW paddle", "CW", fcpTranslate | fcpCaptionPanel, caHide, 0},
        {"DigitalMenu", "Digital mode window", "Digital", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"VoiceMenu", "Voice window", "Voice", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"CallsQueueMenu", "Calls queue window", "CallsQueue", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"CompasMenu", "Compas window", "Compas", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"BeaconsMenu", "Beacon's window", "Beacons", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"MasterDatMenu", "MasterDat window", "MasterDat", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"JTActiveCallsMenu", "JT/FT-modes active calls window", "JTActiveCalls", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"RadioSpectrumMenu", "Radio Spectrum window", "RadioSpectrum", fcpTranslate, caFree, 0},
        {"SendSpotMenu", "Send spot", "SendSpot", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"MySpotsMenu", "My spots", "MySpots", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"PropagationMenu", "Propagation window", "Propagation", fcpTranslate, caFree, 0},
        {"AzimuthMenu", "Azimuth map", "Azimuth", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"MapMenu", "World map", "Map", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"GlobeMenu", "Globe map", "Globe", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"WWLocMapMenu", "WW locator map", "WWLocMap", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"WorkedConfirmedMenu", "Worked/Confirmed", "WorkedConfirmed", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"StateCountyStatisticMenu", "State and County statistic", "StateCountyStatistic", fcpTranslate | fcpCaptionPanel, caFree, wcsShowStatistic},
        {"ContestMainMenu", "Contest Main window", "ContestMain", fcpTranslate | fcpCaptionPanel, caFree, wcsSaveViewFirst},
        {"ContestMasterDatMenu", "Contest MasterDat window", "ContestMasterDat", fcpTranslate | fcpCaptionPanel, caFree, wcsContestSub},
        {"ContestScoreMenu", "Contest Score window", "ContestScore", fcpTranslate | fcpCaptionPanel, caFree, wcsContestSub},
        {"ContestMultMenu", "Contest Mult window", "ContestMult", fcpTranslate | fcpCaptionPanel, caFree, wcsContestSub},
        {"ShowAwardMenu", "Awards", "ShowAward", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"LoTWUsersMenu", "LoTW/eQSL/Hamlog Users", "DownloadServiceUsers", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"NonStandardCallMenu", "Non standard callsign", "NonStandardCall", fcpModal | fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"UniqueCallsMenu", "Unique calls from log", "UniqueCalls", fcpTranslate, caFree, 0},
        {"WkdCallsMenu", "Worked calls", "WkdCalls", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"BandModeStatisticMenu", "Band/Mode statistic", "BandModeStatistic", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"RICTableMenu", "RIC callbook", "RICTable", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"QRZCallbookMenu", "QRZ callbook", "QRZCallbook", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"ClubsMemberMenu", "Clubs member", "ClubsMember", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"InternalCallbookMenu", "Internal Callbook", "InternalCallbook", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"LocatorsBaseMenu", "Locators base", "LocatorsBase", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"DXCalendarMenu", "DX calendar (425DXN)", "DXCalendar", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"ADXODXInfoMenu", "Announced DX operations", "ADXODXInfo", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"SolarIndexMapMenu", "Solar index map", "SolarIndexMap", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"QRZCOMMenu", "Find call on QRZ.COM", "QRZCOM", fcpTranslate | fcpCaptionPanel, caFree, wcsLookUp},
        {"QRZRUMenu", "Find call on QRZ.RU", "QRZRU", fcpTranslate | fcpCaptionPanel, caFree, wcsLookUp},
        {"HamQTHMenu", "Find on HamQTH", "HamQTH", fcpTranslate | fcpCaptionPanel, caFree, wcsLookUp},
        {"Search425Menu", "Find info on 425dxn", "Search425", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"DXSummitMenu", "Find DX call on DXSummit", "DXSummit", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"VelmorMenu", "Find on Velmor site", "Velmor", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"ClublogMenu", "Find call in the Club Log log search", "Clublog", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"eQSLSearchMenu", "Find eQSL member", "eQSLSearch", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"QuillbeckMenu", "Find manager on the QSL-manager site", "Quillbeck", fcpTranslate | fcpCaptionPanel, caFree, 0},
        {"RecorderMenu", "Audio recorder", "Recorder", 0, caFree, 0},
        {"HotKeysHelpMenu", "Hot key's", "HotKeysSetup", fcpTranslate | fcpCaptionPanel, caNone, 0},
        {"SynhMenu", "Synchronize", "Synh", fcpModal | fcpTranslate, caNone, 0},
        {"ChangeCountryCurrentQSOMenu", "For current station", "ChangeDataForCall", fcpModal | fcpTranslate | fcpCaptionPanel, caNone, 0},
        {"SetfilterMenu", "Set filter", "Find", fcpTranslate | fcpCaptionPanel, caHide, wcsFilterButton},    };
    return table;
}

// The menu item of a window opened from the menu (a property of the window).
const char* const kWindowItem = "KavroWindowItem";

// Compares without regard to case, as Item does, and gives null for an item that opens no window.
// The pointer leads into the static table and stays valid while the program runs.
const TWindowCommand* FindWindowCommand(const QString& item)
{
    for (const TWindowCommand& c : WindowCommandTable())
        if (c.Item.compare(item, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Stores a handler for an item whose command lives outside this class; an empty handler takes the
// entry away. The name must match the item's name exactly, because the registry is searched with
// regard to case. A handler stored by the menu itself under the same name wins over this one.
void RegisterMainMenuCommand(const QString& item, std::function<void(QAction*)> handler)
{
    if (handler)
        registeredCommands()[item] = std::move(handler);
    else
        registeredCommands().remove(item);
    // With a menu in place the item turns usable or grey at once; otherwise the constructor's own
    // refresh picks the entry up later.
    if (gMainMenu)
        gMainMenu->RefreshItemStates();
}

// --- Formats ------------------------------------------------------------------

TFormatChoice TimeFormatOfTag(int tag)
{
    // The position in the array is the tag: 2 gives caption "10:15", format "HH:mm" and separator
    // ":". SetTimeFormat stores format and separator, so the two must agree in each row. A tag
    // outside 0..5 gives an empty choice, which callers recognise by its empty Format.
    static const TFormatChoice choices[] = {{"1015", "HHmm", ""},         {"10 15", "HH mm", " "},
                                            {"10:15", "HH:mm", ":"},      {"101530", "HHmmss", ""},
                                            {"10 15 30", "HH mm ss", " "}, {"10:15:30", "HH:mm:ss", ":"}};
    return tag >= 0 && tag < 6 ? choices[tag] : TFormatChoice();
}

// The tag is the position in the list, and the separator is derived from it by ranges instead of
// being read out of the format. Tags 4 and 21 take a point, 5 to 8 a dash, 9 to 12 a slash and the
// rest a blank, so tag 7 is "dd-MM-yyyy" with "-". A format inserted in the middle shifts these
// ranges, the default tag 7 and the tags held by the menu items. Tags outside 0..21 give an empty
// choice.
TFormatChoice DateViewFormatOfTag(int tag)
{
    static const char* formats[] = {"dd MM yy",    "MM dd yy",    "dd MM yyyy",   "MM dd yyyy",   "yyyy.MM.dd",
                                    "dd-MM-yy",    "MM-dd-yy",    "dd-MM-yyyy",   "MM-dd-yyyy",   "dd/MM/yy",
                                    "MM/dd/yy",    "dd/MM/yyyy",  "MM/dd/yyyy",   "dd MMM yy",    "MMM dd yy",
                                    "dd MMM yyyy", "MMM dd yyyy", "dd MMMM yy",   "MMMM dd yy",   "dd MMMM yyyy",
                                    "MMMM dd yyyy", "dd.MM.yyyy"};
    if (tag < 0 || tag > 21)
        return {};
    const QString format = QString::fromLatin1(formats[tag]);
    const QString separator = tag == 4 || tag == 21 ? QStringLiteral(".")
                              : tag >= 5 && tag <= 8 ? QStringLiteral("-")
                              : tag >= 9 && tag <= 12 ? QStringLiteral("/")
                                                      : QStringLiteral(" ");
    return {format, format, separator};
}

// The order counts: item n + 1 of the edit format menu belongs to caption n, and the item's name
// is what gets stored. Reordering the list would give stored choices another meaning.
const QStringList& DateEditCaptions()
{
    static const QStringList captions = {"DD-MM-YYYY", "DD-MM-YY", "MM-DD-YYYY", "MM-DD-YY", "YYYY-MM-DD", "YY-MM-DD"};
    return captions;
}

// Turns an item's caption into a Qt date format: "DD-MM-YYYY" becomes "dd-MM-yyyy". M stays a
// capital because Qt reads "MM" as the month and "mm" as minutes. The accelerator mark is taken
// out first, since "&DD-MM-YYYY" would otherwise not be found in the list. A caption that is not
// in the list gives an empty string.
QString DateEditFormatOfCaption(const QString& caption)
{
    QString text = caption;
    text.remove(u'&');
    if (!DateEditCaptions().contains(text))
        return {};
    text.replace(u'D', u'd').replace(u'Y', u'y');
    return text;
}

// The name is what SetTimeFormat stores under TimeMenuName, so it has to stay the same from one
// run to the next. Tag 2, the format "HH:mm", gives "Format12d30Menu"; a tag outside 0..5 gives an
// empty name, which tells TickFormatItems to tick nothing.
QString TimeFormatItemName(int tag)
{
    // The item names spell the caption of a 12:30 sample: d a colon, s a blank.
    static const char* names[] = {"Format1230Menu",   "Format12s30Menu",    "Format12d30Menu",
                                  "Format123030Menu", "Format12s30s30Menu", "Format12d30d30Menu"};
    return tag >= 0 && tag < 6 ? QString::fromLatin1(names[tag]) : QString();
}

// Derives the item's name from the format itself, so both sides of the lookup use one rule. Tag 4,
// "yyyy.MM.dd", gives "yyyymmdd1Memu" and tag 13, "dd MMM yy", gives "ddmmmyy0Memu". The ending
// "Memu" is part of the stored name: with another spelling the stored names would no longer match
// an item and TickFormatItems would have to go by the format.
QString DateViewItemName(int tag)
{
    // The format's letters in lower case and the separator's number (0 a
    // blank, 1 a point, 2 a dash, 3 a slash): dd-MM-yyyy is "ddmmyyyy2Memu".
    const TFormatChoice choice = DateViewFormatOfTag(tag);
    if (choice.Format.isEmpty())
        return {};
    QString letters;
    for (const QChar c : choice.Format)
        if (c.isLetter())
            letters += c.toLower();
    // The position in this string is the number used in the name, so its order must not change.
    // The lower limit of 0 keeps a separator that is not listed from putting -1 into the name.
    const int separator = QStringLiteral(" .-/").indexOf(choice.Separator);
    return letters + QString::number(std::max(separator, 0)) + QStringLiteral("Memu");
}

// The index counts from 0 and the name from 1: index 0, "DD-MM-YYYY", is "SetTimeEditFormatMenu1"
// and index 5 is "SetTimeEditFormatMenu6". An index outside the captions gives an empty name.
QString DateEditItemName(int index)
{
    return index >= 0 && index < DateEditCaptions().size() ? QStringLiteral("SetTimeEditFormatMenu%1").arg(index + 1)
                                                           : QString();
}

// Covers 0 to 4 decimal places; 3 gives "FreqFormat3MhzMenu". Other counts give an empty name, so
// a caller reading a number from a file has to limit it first or be ready for that.
QString FreqDigitsItemName(int digits)
{
    return digits >= 0 && digits <= 4 ? QStringLiteral("FreqFormat%1MhzMenu").arg(digits) : QString();
}

// The text begins with a blank so that it can be put straight behind a caption: LoTW and Clublog
// without eQSL give " LoTW, Clublog". No service gives an empty string, which
// RebuildCombinedCaptions takes as the sign to hide the item.
QString CombinedServicesText(bool lotw, bool eqsl, bool clublog)
{
    QString text;
    const std::pair<bool, const char*> services[] = {{lotw, "LoTW"}, {eqsl, "eQSL"}, {clublog, "Clublog"}};
    for (const auto& [on, name] : services)
        if (on)
            text += (text.isEmpty() ? QStringLiteral(" ") : QStringLiteral(", ")) + QString::fromLatin1(name);
    return text;
}

// --- The menu ---------------------------------------------------------------------

TMainMenu* MainMenu() { return gMainMenu; }

// The new object is not stored here, because the constructor enters it in gMainMenu and the form
// owns it as its parent. A second call does nothing while a menu exists.
void InstallMainMenu(TMainForm& form)
{
    if (!gMainMenu)
        new TMainMenu(form);
}

// The order matters. The items must exist before the tool bar looks them up, and the states are
// refreshed once all items and handlers are in place. The window's position and size are noted
// before the event filters go in, so the first move or resize has a starting point to be measured
// from.
TMainMenu::TMainMenu(TMainForm& form) : QObject(&form), FForm(form), FCommands(std::make_unique<TMainCommands>(form))
{
    setObjectName(QStringLiteral("MainMenuCommands"));
    gMainMenu = this;
    registerMenuDialogs();
    Build();
    BuildToolBar();
    // The hook holds a pointer to this object; the destructor empties it so that a later call
    // cannot reach a menu that is gone.
    MainFormHooks().ShowButtonPanel = [this] { ShowButtonPanel(); };
    RefreshItemStates();
    FOldPos = form.pos();
    FOldSize = form.size();
    form.installEventFilter(this);
    // The filter on the application is needed for windows this object did not make or has not
    // hooked yet, such as the caption panels that "Lock windows" holds still.
    qApp->installEventFilter(this);
}

TMainMenu::~TMainMenu()
{
    if (gMainMenu == this)
        gMainMenu = nullptr;
    MainFormHooks().ShowButtonPanel = nullptr;
}

// Searches all entries instead of using the key directly, because stored names and names from
// other places may differ in case. The result is null for an unknown name. Submenus are not found
// here, since AddMenu does not enter them in FItems; Menu finds those.
QAction* TMainMenu::Item(const QString& name) const
{
    for (auto it = FItems.cbegin(); it != FItems.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return nullptr;
}

QMenu* TMainMenu::Menu(const QString& name) const { return FMenus.value(name); }

// A null parent puts the menu on the menu bar. Both the QMenu and the action that stands for it in
// its parent get the name, so a search by object name finds either. Item states are refreshed each
// time the menu is about to open, so an item reflects the form classes and hooks that exist at
// that moment.
QMenu* TMainMenu::AddMenu(QMenu* parent, const QString& name, const QString& caption)
{
    QMenu* menu = parent ? parent->addMenu(caption) : FForm.menuBar()->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    FMenus.insert(name, menu);
    connect(menu, &QMenu::aboutToShow, this, [this] { RefreshItemStates(); });
    return menu;
}

// Makes or reuses the action of that name and connects it once. EnsureAction can return an action
// made earlier; the checkable state is therefore reset the first time only, and a repeated call
// leaves a tick item as it is. A repeated call with a handler replaces the old one without a
// second connection, so one click still runs one handler. With a null menu the action is made but
// placed nowhere.
QAction* TMainMenu::Add(QMenu* menu, const QString& name, const QString& caption, std::function<void(QAction*)> handler)
{
    QAction* a = FForm.EnsureAction(name);
    if (!FItems.contains(name))
        a->setCheckable(false);
    a->setText(caption);
    // The same action serves the tool bar, where its icon is wanted; this keeps the icon out of
    // the menu alone.
    a->setIconVisibleInMenu(false);
    if (menu)
        menu->addAction(a);
    if (!FItems.contains(name)) {
        FItems.insert(name, a);
        // Both tables are searched when the item is chosen, not when it is made. A handler put
        // into FHandlers after Add, or registered from outside much later, is therefore found. The
        // menu's own handler comes first and the registered one runs only when there is none.
        connect(a, &QAction::triggered, this, [this, a, name] {
            const auto own = FHandlers.constFind(name);
            if (own != FHandlers.cend() && *own)
                (*own)(a);
            else if (const auto other = registeredCommands().constFind(name); other != registeredCommands().cend() && *other)
                (*other)(a);
        });
    }
    if (handler)
        FHandlers.insert(name, std::move(handler));
    return a;
}

// Adds an item with a tick but without a handler; where one is needed the caller puts it into
// FHandlers afterwards. Until a handler is there or registered, RefreshItemStates shows the item
// grey.
QAction* TMainMenu::AddCheck(QMenu* menu, const QString& name, const QString& caption, bool checkedByDefault)
{
    QAction* a = Add(menu, name, caption);
    a->setCheckable(true);
    a->setChecked(checkedByDefault);
    return a;
}

// The item must be in WindowCommandTable, since the row is used without a check for null. The same
// command is given to the main window, which runs it to reopen the window when a view is loaded.
QAction* TMainMenu::AddWindow(QMenu* menu, const QString& item)
{
    const TWindowCommand* c = FindWindowCommand(item);
    QAction* a = Add(menu, c->Item, c->Caption, [this, item](QAction*) { RunWindowCommand(item, true); });
    a->setCheckable(true);  // ticked while the window is open (the form state hook mirrors it)
    FForm.SetMenuHandler(c->Item, [this, item] { RunWindowCommand(item, true); });
    return a;
}

// Opens or switches the window of an item and then brings the item's tick into line with the
// result. It returns false only for an item without a row; a contest window refused for want of
// the main contest window still counts as handled and gives true. FForms keeps one reference per
// form name, and CreateAndShowForm fills or reuses it.
bool TMainMenu::RunWindowCommand(const QString& item, bool fromMenu)
{
    const TWindowCommand* c = FindWindowCommand(item);
    if (!c)
        return false;
    QPointer<QWidget>& ref = FForms[c->Name];
    // Reading with value() leaves no entry behind when the main contest window was never opened.
    // The message is shown instead of opening a window that depends on it.
    if ((c->Special & wcsContestSub) && !FForms.value(QStringLiteral("ContestMain"))) {
        MSG(QStringLiteral("Main Contest window not open!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        // The item ticked itself when chosen; no window opened.
        if (QAction* a = Item(c->Item); a && a->isCheckable())
            a->setChecked(ref && ref->isVisible());
        return true;
    }
    if ((c->Special & wcsSaveViewFirst) && fromMenu && FForm.ViewIni)
        FForm.ViewIni->SaveIfChanged();
    QAction* a = Item(c->Item);
    // The filter item's tick stands for a filter being set, so its button is brought to the item's
    // present state here, before the window opens.
    if ((c->Special & wcsFilterButton) && a)
        if (auto* button = qobject_cast<QToolButton*>(FForm.MainToolBar->widgetForAction(a)))
            button->setChecked(a->isChecked());
    FForm.CreateAndShowForm(ref, c->Name, c->Flags, c->CloseAction);
    // A new record needs both the window and an active data set. Without a log module, or with its
    // data set closed, the window opens and the log is left alone.
    if ((c->Special & wcsAppendRecord) && fromMenu && ref && FForm.LogDataModule && FForm.LogDataModule->LogDataSet &&
        FForm.LogDataModule->LogDataSet->Active())
        FForm.LogDataModule->LogDataSet->Append();
    // Called by name through Qt's meta-object system, so this file needs no header of that window.
    // ShowStatistic has to be a slot or invokable method there, as a name Qt cannot find only
    // yields a warning.
    if ((c->Special & wcsShowStatistic) && ref)
        QMetaObject::invokeMethod(ref.data(), "ShowStatistic");
    if ((c->Special & wcsLookUp) && ref) {
        // The look-up windows address their call edit and Search button by name.
        ref->setProperty("Tag", 0);
        if (auto* edit = ref->findChild<QLineEdit*>(QStringLiteral("CallEdit"))) {
            edit->setText(ActiveCall() ? ActiveCall()->Call() : QString());
            // The search starts by itself only with a call to look for; with an empty edit the
            // window just waits for input.
            if (!edit->text().isEmpty())
                if (auto* search = ref->findChild<QAbstractButton*>(QStringLiteral("SearchButton")))
                    search->click();
        }
    }
    // Without a window class nothing opened: the tick the view keeps stays.
    if (a && a->isCheckable() && IsFormClassRegistered(u'T' + c->Name + QStringLiteral("Form")))
        a->setChecked(ref && ref->isVisible());
    // The mark sits on the window itself. A window that was merely hidden is not connected a
    // second time, while one that was freed and made anew has no mark and gets hooked again.
    if (ref && !ref->property("KavroDeactivateHooked").toBool()) {
        ref->setProperty("KavroDeactivateHooked", true);
        ref->installEventFilter(this);
        // Gone while the program works (closed by another window, say): no
        // tick. The filter's item is ticked while a filter is set instead.
        if (!(c->Special & wcsFilterButton)) {
            // Lets the event filter find the item from the window alone when the window is shown
            // or hidden.
            ref->setProperty(kWindowItem, c->Item);
            const QString name = c->Name, menuItem = c->Item;
            // Name and item are copied, because the row pointer and the reference are not meant to
            // be used from a later signal. When the window is gone, FollowWindowState finds
            // nothing visible and takes the tick away.
            connect(ref.data(), &QObject::destroyed, this, [this, name, menuItem] { FollowWindowState(name, menuItem); });
        }
    }
    return true;
}

// The tick of a window's item follows the window while the program works;
// a view's close and the exit hide and free the windows after the view has
// kept their ticks, and those stay.
void TMainMenu::FollowWindowState(const QString& name, const QString& item)
{
    if (ProgramState() != psWorking)
        return;
    QAction* a = Item(item);
    if (!a || !a->isCheckable())
        return;
    const QWidget* w = FForms.value(name);
    a->setChecked(w && w->isVisible());
}

// An item is usable when the menu or the registry has a handler for it. For a window item that
// test is replaced by whether its form class is registered, since AddWindow gives each of them a
// handler in any case. "GridMenu" thus depends on "TGridForm". Buttons on the tool bar follow,
// because they share the action.
void TMainMenu::RefreshItemStates()
{
    for (auto it = FItems.cbegin(); it != FItems.cend(); ++it) {
        const QString& name = it.key();
        bool enabled = FHandlers.contains(name) || registeredCommands().contains(name);
        if (const TWindowCommand* c = FindWindowCommand(name))
            enabled = IsFormClassRegistered(u'T' + c->Name + QStringLiteral("Form"));
        it.value()->setEnabled(enabled);
    }
    // Commands whose owner is the settings issue.
    const bool setup = bool(MainCommandHooks().CreateSetupDialog);
    for (const char* name : {"SetupMenu", "RotorSetupMenu"})
        if (QAction* a = Item(QString::fromLatin1(name)))
            a->setEnabled(setup);
}

// Creates the menus from left to right and their items from top to bottom. Items without a handler
// stay grey until their command is registered by name. Handlers with an empty body are there on
// purpose: for those items the tick itself is the setting, and the entry keeps them usable.
void TMainMenu::Build()
{
    TMainCommands& cmd = *FCommands;
    // File
    QMenu* file = AddMenu(nullptr, QStringLiteral("FileMenu"), QStringLiteral("&File"));
    Add(file, QStringLiteral("NewLogMenu"), QStringLiteral("New/Open log in database"), [](QAction*) {
        if (MainFormHooks().NewLogMenuClick)
            MainFormHooks().NewLogMenuClick(false);
    })->setToolTip(QStringLiteral("Make new log"));
    // The hook is looked at while the menu is built, so it must be filled before that. When it is
    // empty the handler goes again, and the item and its tool bar button turn grey instead of
    // doing nothing when clicked.
    if (!MainFormHooks().NewLogMenuClick)
        FHandlers.remove(QStringLiteral("NewLogMenu"));
    Add(file, QStringLiteral("NewDataBaseMenu"), QStringLiteral("New/Open database"), [&cmd](QAction*) { cmd.NewDataBaseMenuClick(); });
    Add(file, QStringLiteral("CreateBackupMenu"), QStringLiteral("Create Backup"), [this](QAction*) { FForm.CreateBackup(); });
    Add(file, QStringLiteral("ClearLogMenu"), QStringLiteral("Clear log"), [&cmd](QAction*) { cmd.ClearLogMenuClick(); });
    file->addSeparator();
    QMenu* print = AddMenu(file, QStringLiteral("PrintMenu"), QStringLiteral("Print"));
    Add(print, QStringLiteral("PrintLogMenu"), QStringLiteral("Log"))->setToolTip(QStringLiteral("Print current log"));
    Add(print, QStringLiteral("PrintQSLMenu"), QStringLiteral("QSL"))->setToolTip(QStringLiteral("Print QSL"));
    Add(file, QStringLiteral("ShowQSLDesignMenu"), QStringLiteral("Show QSL and log design"));
    QMenu* exp = AddMenu(file, QStringLiteral("ExportMenu"), QStringLiteral("Export"));
    Add(exp, QStringLiteral("ExportADIFMenu"), QStringLiteral("ADIF format (*.adi)"));
    Add(exp, QStringLiteral("ExportCabrilloMenu"), QStringLiteral("Cabrillo format (*.*)"));
    Add(exp, QStringLiteral("ExportEDIMenu"), QStringLiteral("EDI format (*.edi)"));
    Add(exp, QStringLiteral("ExportExcelMenu"), QStringLiteral("Excel format (*.xlsx)"));
    Add(exp, QStringLiteral("ExportTextMenu"), QStringLiteral("Format text file (*.*)"));
    QMenu* imp = AddMenu(file, QStringLiteral("ImportMenu"), QStringLiteral("Import"));
    Add(imp, QStringLiteral("ImportADIFMenu"), QStringLiteral("ADIF format (*.adi)"));
    Add(imp, QStringLiteral("ImportCabrilloMenu"), QStringLiteral("Cabrillo format (*.cbr)"));
    Add(imp, QStringLiteral("ImportExcelMenu"), QStringLiteral("Excel format  (*.xls)"));
    Add(imp, QStringLiteral("ImportTextMenu"), QStringLiteral("Format text file (*.*)"));
    file->addSeparator();
    struct TService {
        const char *Key, *Caption;
        int DownloadTag, SynchronizeTag, UploadTag;
    };
    // The three numbers of a row go into the data of the download, synchronise and upload items,
    // so that one registered command can tell them apart. They follow no common order, which is
    // why they are written out. The key forms the item names and the caption is what is shown:
    // "Clublog" gives "UploadClublogMenu" under the menu "ClubLog".
    for (const TService& s : {TService{"LoTW", "LoTW", 4, 1, 0}, TService{"eQSL", "eQSL", 6, 2, 1},
                              TService{"Clublog", "ClubLog", 5, 4, 2}}) {
        const QString key = QString::fromLatin1(s.Key);
        QMenu* m = AddMenu(file, key + QStringLiteral("ServiceMenu"), QString::fromLatin1(s.Caption));
        Add(m, QStringLiteral("Download") + key + QStringLiteral("Menu"), QStringLiteral("Download log"))->setData(s.DownloadTag);
        Add(m, QStringLiteral("Synchronize") + key + QStringLiteral("Menu"), QStringLiteral("Synchronize download log (Only CFM QSO)"))
            ->setData(s.SynchronizeTag);
        Add(m, QStringLiteral("Upload") + key + QStringLiteral("Menu"),
            QStringLiteral("Upload QSO to ") + QString::fromLatin1(s.Caption))->setData(s.UploadTag);
        AddCheck(m, QStringLiteral("UploadBeforeClose") + key + QStringLiteral("Menu"),
                 QStringLiteral("Upload not sent QSO before closing log"), false);
        for (const char* kind : {"Upload", "Download"}) {
            QAction* a = AddCheck(m, QStringLiteral("Combined") + QString::fromLatin1(kind) + key + QStringLiteral("Menu"),
                                  QStringLiteral("Use this service for combined ") + QString::fromLatin1(kind), true);
            // The action's object name is the key here, so it must be the name passed to AddCheck.
            // A changed tick leads at once to new captions for the two combined items.
            FHandlers.insert(a->objectName(), [this](QAction*) { RebuildCombinedCaptions(); });
        }
        for (const char* kind : {"UploadBeforeClose"})
            FHandlers.insert(QString::fromLatin1(kind) + key + QStringLiteral("Menu"), [](QAction*) {});
    }
    QMenu* hamlog = AddMenu(file, QStringLiteral("HamlogServiceMenu"), QStringLiteral("Hamlog"));
    Add(hamlog, QStringLiteral("SynchronizeHamlogMenu"), QStringLiteral("Synchronize download log (Only CFM QSO)"))->setData(5);
    Add(hamlog, QStringLiteral("UploadHamlogMenu"), QStringLiteral("Generate ADIF for Hamlog upload"))->setData(3);
    QMenu* qrz = AddMenu(file, QStringLiteral("QRZCOMServiceMenu"), QStringLiteral("QRZ.COM"));
    Add(qrz, QStringLiteral("UploadQRZCOMMenu"), QStringLiteral("Generate ADIF for QRZ.COM upload"))->setData(4);
    Add(file, QStringLiteral("CombinedUploadMenu"), QStringLiteral("Upload QSO to"))->setData(5);
    Add(file, QStringLiteral("CombinedDownloadMenu"), QStringLiteral("Download QSO from"));
    Add(file, QStringLiteral("QSLRequestMenu"), QStringLiteral("QSL request"));
    QMenu* url = AddMenu(file, QStringLiteral("OpenURLMenu"), QStringLiteral("Open URL..."));
    const std::pair<const char*, const char*> pages[] = {{"OpenLoTWURLMenu", "https://lotw.arrl.org/lotwuser/default"},
                                                         {"OpeneQSLURLMenu", "https://www.eqsl.cc/QSLCard/Index.cfm"},
                                                         {"OpenClublogURLMenu", "https://clublog.org/logsearch.php"},
                                                         {"OpenPSLReporterURLMenu", "https://pskreporter.info/pskmap.html"}};
    for (const auto& [name, address] : pages) {
        // The LoTW page opens without login and password in its address:
        // a password in a URL lands in the browser's history and logs.
        const QString target = QString::fromLatin1(address);
        // The address is both the caption and the target. It is copied into the handler, because
        // the loop's own string is gone by the time the item is clicked.
        Add(url, QString::fromLatin1(name), target, [target](QAction*) { OpenURLInDefaultBrowser(target); });
    }
    AddWindow(file, QStringLiteral("SynhMenu"));
    file->addSeparator();
    Add(file, QStringLiteral("ExitMenu"), QStringLiteral("Exit"), [this](QAction*) { FForm.close(); })
        ->setToolTip(QStringLiteral("Exit from Kavro"));

    // Setup
    QMenu* setup = AddMenu(nullptr, QStringLiteral("SetupMainMenu"), QStringLiteral("&Setup"));
    Add(setup, QStringLiteral("SetupMenu"), QStringLiteral("General setup"), [&cmd](QAction*) { cmd.SetupMenuClick(nullptr); });
    QMenu* radioSetup = AddMenu(setup, QStringLiteral("RadioSetupMenu"), QStringLiteral("Radio setup"));
    Add(radioSetup, QStringLiteral("Radio1SetupMenu"), QStringLiteral("Radio1"))->setData(1);
    Add(radioSetup, QStringLiteral("Radio2SetupMenu"), QStringLiteral("Radio2"))->setData(2);
    Add(setup, QStringLiteral("SpotMachineSetupMenu"), QStringLiteral("Spot machine setup"));
    Add(setup, QStringLiteral("NetSetupMenu"), QStringLiteral("Net setup"));
    Add(setup, QStringLiteral("RotorSetupMenu"), QStringLiteral("Rotor setup"), [&cmd](QAction* a) { cmd.SetupMenuClick(a); });
    Add(setup, QStringLiteral("GPSSetupMenu"), QStringLiteral("GPS setup"));
    Add(setup, QStringLiteral("ChangeOperatorMenu"), QStringLiteral("Change operator"));
    QMenu* profiles = AddMenu(setup, QStringLiteral("ProfilesMenu"), QStringLiteral("Profiles..."));
    Add(profiles, QStringLiteral("CreateEditProfileMenu"), QStringLiteral("Create/edit profile"));
    Add(profiles, QStringLiteral("SelectActiveProfileMenu"), QStringLiteral("Select active profile"));
    QMenu* dateFormat = AddMenu(setup, QStringLiteral("SetDateFormatMenu"), QStringLiteral("Set date format"));
    QMenu* editFormat = AddMenu(dateFormat, QStringLiteral("EditDateFormatMenu"), QStringLiteral("Edit Format"));
    // An action group is exclusive by default, so ticking one format clears the one before. The
    // handlers can therefore just tick their own item. The view formats and time formats below
    // work the same way.
    auto* editGroup = new QActionGroup(this);
    for (int i = 0; i < DateEditCaptions().size(); ++i) {
        const QString name = DateEditItemName(i);
        QAction* a = AddCheck(editFormat, name, DateEditCaptions().at(i), false);
        FHandlers.insert(name, [this, name](QAction*) { SetDateEditFormat(name); });
        editGroup->addAction(a);
    }
    QMenu* viewFormat = AddMenu(dateFormat, QStringLiteral("ViewDateFormatMenu"), QStringLiteral("View format"));
    auto* viewGroup = new QActionGroup(this);
    for (int tag = 0; tag <= 21; ++tag) {
        const QString name = DateViewItemName(tag);
        QAction* a = AddCheck(viewFormat, name, DateViewFormatOfTag(tag).Caption, false);
        a->setData(tag);
        FHandlers.insert(name, [this, tag](QAction*) { SetDateViewFormat(tag); });
        viewGroup->addAction(a);
    }
    QMenu* timeFormat = AddMenu(setup, QStringLiteral("SetTimeFormatMenu"), QStringLiteral("Set time format"));
    auto* timeGroup = new QActionGroup(this);
    for (int tag = 0; tag < 6; ++tag) {
        const QString name = TimeFormatItemName(tag);
        QAction* a = AddCheck(timeFormat, name, TimeFormatOfTag(tag).Caption, false);
        a->setData(tag);
        FHandlers.insert(name, [this, tag](QAction*) { SetTimeFormat(tag); });
        timeGroup->addAction(a);
    }
    QMenu* freqFormat = AddMenu(setup, QStringLiteral("SetFreqFormatMenu"), QStringLiteral("Set freq format"));
    // The unit items and the places of the megahertz form: each a group of its own.
    auto* unitGroup = new QActionGroup(this);
    auto* digitsGroup = new QActionGroup(this);
    QMenu* mhz = AddMenu(freqFormat, QStringLiteral("FreqFormatMhzMenu"), QStringLiteral("Mhz"));
    // The Mhz entry is a submenu and a choice at once, so the action that stands for it gets the
    // tick and joins the group of units. It is missing from FItems, and TickFormatItems reaches it
    // through Menu instead.
    mhz->menuAction()->setCheckable(true);
    unitGroup->addAction(mhz->menuAction());
    // The places run from 4 down to 0. Names come from FreqDigitsItemName, the same function
    // TickFormatItems uses, so a stored number of places leads back to its item.
    for (int places = 4; places >= 0; --places)
        digitsGroup->addAction(AddCheck(mhz, FreqDigitsItemName(places),
                                        places ? QStringLiteral("%1 decimal places").arg(places)
                                               : QStringLiteral("No decimal places"),
                                        false));
    unitGroup->addAction(AddCheck(freqFormat, QStringLiteral("FreqFormatKhzMenu"), QStringLiteral("Khz"), false));
    unitGroup->addAction(AddCheck(freqFormat, QStringLiteral("FreqFormatHzMenu"), QStringLiteral("Hz"), false));
    unitGroup->addAction(AddCheck(freqFormat, QStringLiteral("FreqFormatDotsMenu"), QStringLiteral("14.250.10"), false));
    Add(setup, QStringLiteral("TestCATMenu"), QStringLiteral("Test CAT window"), [](QAction*) { ShowTestCATForm(); });
    // Hidden, but present under its name, so a lookup of this item still finds an action.
    Add(setup, QStringLiteral("CheckCATMenu"), QStringLiteral("Check CAT"), [](QAction*) {})->setVisible(false);
    AddCheck(setup, QStringLiteral("ShowButtonPanelMemu"), QStringLiteral("Show button panel"), true);
    FHandlers.insert(QStringLiteral("ShowButtonPanelMemu"), [this](QAction*) { ShowButtonPanel(); });
    AddCheck(setup, QStringLiteral("LockWindowsMenu"), QStringLiteral("Lock windows"), false);
    FHandlers.insert(QStringLiteral("LockWindowsMenu"), [](QAction*) {});
    AddCheck(setup, QStringLiteral("StayOnTopMenu"), QStringLiteral("Stay on top"), false);
    FHandlers.insert(QStringLiteral("StayOnTopMenu"), [this](QAction* a) { SwitchFormOnTop(&FForm, a); });

    // Select view
    QAction* selectView = FForm.menuBar()->addAction(QStringLiteral("Select view"));
    selectView->setObjectName(QStringLiteral("SelectViewMenu"));
    FItems.insert(QStringLiteral("SelectViewMenu"), selectView);
    // Keeps RefreshItemStates from turning the entry grey. The click does not pass through this
    // handler, since the connection that searches FHandlers is made in Add.
    FHandlers.insert(QStringLiteral("SelectViewMenu"), [this](QAction*) { SelectViewClick(ctrlHeld()); });
    connect(selectView, &QAction::triggered, this, [this] { SelectViewClick(ctrlHeld()); });

    // Radio1, Radio2
    for (int radio = 1; radio <= 2; ++radio) {
        QMenu* m = AddMenu(nullptr, QStringLiteral("Radio%1Menu").arg(radio), QStringLiteral("Radio%1").arg(radio));
        const std::pair<const char*, const char*> items[] = {{"CatZr", "CatZr"}, {"OmniRig", "OmniRig"}, {"TCI", "TCI"},
                                                             {"Hamlib", "Hamlib"}, {"Flrig", "Flrig"},  {"None", "No Radio"}};
        for (const auto& [code, caption] : items) {
            const QString name = QString::fromLatin1(code) + QStringLiteral("Radio%1Menu").arg(radio);
            AddCheck(m, name, QString::fromLatin1(caption), false);
            // A click does the same as the hot key for that radio and CAT kind. The ids 500, 505
            // up to 555 are twelve, one for each of the six items of both radios. The id whose
            // radio and kind spell this item's name is passed on, so the first text of each pair
            // must be the same as what CATTypeToName gives.
            FHandlers.insert(name, [this, name](QAction*) {
                int r = 0, c = 0;
                for (int id = 500; id <= 555; id += 5)
                    if (CATCommandOfHotKey(id, r, c) && CATTypeToName(c) + QStringLiteral("Radio%1Menu").arg(r) == name) {
                        FCommands->MainHotKey(nullptr, id);
                        break;
                    }
                // Runs whether or not an id matched. Qt has already flipped the tick of the item
                // clicked, so the radio menus are set again afterwards.
                FCommands->SetRadioMenu();
            });
        }
        m->addSeparator();
        const QString cwptt = QStringLiteral("Radio%1OpenCloseCWPTTMenu").arg(radio);
        AddCheck(m, cwptt, QStringLiteral("Close CW/PTT Port"), false)->setData(radio);
        FHandlers.insert(cwptt, [this, radio](QAction*) { FCommands->OpenCloseCWPTT(radio); });
    }

    // Filter
    QMenu* filter = AddMenu(nullptr, QStringLiteral("FilterMenu"), QStringLiteral("Fil&ter"));
    AddWindow(filter, QStringLiteral("SetfilterMenu"));
    Add(filter, QStringLiteral("ClearFilterMenu"), QStringLiteral("Clear filter"), [this](QAction*) { ClearFilterClick(); });

    // Utilities
    QMenu* utilities = AddMenu(nullptr, QStringLiteral("UtilitiesMenu"), QStringLiteral("&Utilities"));
    Add(utilities, QStringLiteral("AdvSearchMenu"), QStringLiteral("Advancend search"), [this](QAction*) { AdvSearchClick(); });
    AddWindow(utilities, QStringLiteral("ShowAwardMenu"));
    Add(utilities, QStringLiteral("AreasMenu"), QStringLiteral("Primary and secondary areas"));
    QMenu* country = AddMenu(utilities, QStringLiteral("ChangeCountryMenu"), QStringLiteral("Change country"));
    AddWindow(country, QStringLiteral("ChangeCountryCurrentQSOMenu"));
    Add(country, QStringLiteral("ChangeCountrySelectedQSOMenu"), QStringLiteral("For selected stations"));
    // Hot keys can be changed while the program runs, so captions that show them are written anew
    // when the menu is about to open. The Internet menu below does the same.
    connect(country, &QMenu::aboutToShow, this, [this] { RefreshHotKeyCaptions(); });
    QMenu* manager = AddMenu(utilities, QStringLiteral("FindManagerMenu"), QStringLiteral("Find manager"));
    Add(manager, QStringLiteral("ForCurrentManagerMenu"), QStringLiteral("For current station"));
    Add(manager, QStringLiteral("ForAllManagerMenu"), QStringLiteral("For all stations"));
    Add(manager, QStringLiteral("ForSelectedManagerMenu"), QStringLiteral("For selected stations"));
    manager->addSeparator();
    AddWindow(manager, QStringLiteral("QuillbeckMenu"));
    QMenu* rda = AddMenu(utilities, QStringLiteral("FindRDAMenu"), QStringLiteral("Find RDA"));
    Add(rda, QStringLiteral("ForAllRDAMenu"), QStringLiteral("For all stations"));
    Add(rda, QStringLiteral("ForSelectedRDAMenu"), QStringLiteral("For selected stations"));
    AddWindow(utilities, QStringLiteral("LoTWUsersMenu"));
    QMenu* info = AddMenu(utilities, QStringLiteral("FindInfoMenu"), QStringLiteral("Find info..."));
    QMenu* internet = AddMenu(info, QStringLiteral("FromInternetMenu"), QStringLiteral("From Internet"));
    Add(internet, QStringLiteral("FindQRZCOMMenu"), QStringLiteral("QRZ.COM"))->setData(0);
    Add(internet, QStringLiteral("FindQRZRUMenu"), QStringLiteral("QRZ.RU"))->setData(1);
    Add(internet, QStringLiteral("FindHamQTHMenu"), QStringLiteral("HamQTH"))->setData(2);
    Add(internet, QStringLiteral("FindeQSLMenu"), QStringLiteral("eQSL"))->setData(3);
    connect(internet, &QMenu::aboutToShow, this, [this] { RefreshHotKeyCaptions(); });
    Add(info, QStringLiteral("FromLocalDatabaseMenu"), QStringLiteral("From Local Database"));
    AddWindow(utilities, QStringLiteral("NonStandardCallMenu"));
    Add(utilities, QStringLiteral("ExpandedSortMenu"), QStringLiteral("Expanded sort"), [this](QAction*) { ExpandedSortClick(); });
    AddWindow(utilities, QStringLiteral("LocatorsBaseMenu"));
    QMenu* statistics = AddMenu(utilities, QStringLiteral("StatisticsMenu"), QStringLiteral("Statistics..."));
    for (const char* item : {"UniqueCallsMenu", "WkdCallsMenu", "BandModeStatisticMenu"})
        AddWindow(statistics, QString::fromLatin1(item));
    QMenu* callbooks = AddMenu(utilities, QStringLiteral("CallbooksMenu"), QStringLiteral("Callbooks..."));
    for (const char* item : {"RICTableMenu", "QRZCallbookMenu", "ClubsMemberMenu"})
        AddWindow(callbooks, QString::fromLatin1(item));
    callbooks->addSeparator();
    AddWindow(callbooks, QStringLiteral("InternalCallbookMenu"));
    Add(utilities, QStringLiteral("CorrectLogDataMenu"), QStringLiteral("Correct log data"));
    Add(utilities, QStringLiteral("SynchUserDatabaseMenu"), QStringLiteral("Synchronize User and Log databases"));
    QMenu* cty = AddMenu(utilities, QStringLiteral("CTYMenu"), QStringLiteral("CTY.DAT"));
    Add(cty, QStringLiteral("CTYUpdateMenu"), QStringLiteral("Manually update CTY.DAT"));
    AddCheck(cty, QStringLiteral("AutoUpdateCTYMenu"), QStringLiteral("Auto update CTY.DAT at log start"), false);
    // Stored at once, so the choice is in MainIni without waiting for a view to be saved.
    FHandlers.insert(QStringLiteral("AutoUpdateCTYMenu"), [this](QAction* a) {
        if (FForm.MainIni)
            FForm.MainIni->WriteBool(QStringLiteral("MainSetup"), QStringLiteral("AutoUpdateCTY"), a->isChecked());
    });
    AddWindow(utilities, QStringLiteral("DXCalendarMenu"));
    AddWindow(utilities, QStringLiteral("ADXODXInfoMenu"));
    QMenu* find = AddMenu(utilities, QStringLiteral("FindMenu"), QStringLiteral("Find..."));
    for (const char* item : {"QRZCOMMenu", "QRZRUMenu", "HamQTHMenu", "Search425Menu", "DXSummitMenu", "VelmorMenu",
                             "ClublogMenu", "eQSLSearchMenu"})
        AddWindow(find, QString::fromLatin1(item));
    Add(utilities, QStringLiteral("GetSolarIndexMenu"), QStringLiteral("Get Solar index"));
    AddWindow(utilities, QStringLiteral("SolarIndexMapMenu"));
    Add(utilities, QStringLiteral("StartGPSMenu"), QStringLiteral("Start GPS"));

    // Windows
    QMenu* windows = AddMenu(nullptr, QStringLiteral("WindowsMenu"), QStringLiteral("W&indows"));
    for (const char* item : {"GridMenu", "QSOEntryMenu", "QSOManuallyEntryMenu", "ClockMenu", "FreqMenu", "ManagerMenu",
                             "PrevQSOMenu"})
        AddWindow(windows, QString::fromLatin1(item));
    QMenu* bandmaps = AddMenu(windows, QStringLiteral("BandMapsMenu"), QStringLiteral("Band maps..."));
    AddWindow(bandmaps, QStringLiteral("BandmapMenu"));
    AddWindow(bandmaps, QStringLiteral("HorizontalBandmapMenu"));
    bandmaps->addSeparator();
    AddWindow(bandmaps, QStringLiteral("Bandmap2Menu"));
    AddWindow(bandmaps, QStringLiteral("HorizontalBandmap2Menu"));
    AddWindow(windows, QStringLiteral("ClusterMenu"));
    QMenu* review = AddMenu(windows, QStringLiteral("BandReviewMenu"), QStringLiteral("Band review windows..."));
    Add(review, QStringLiteral("OpenBandReviewMenu"), QStringLiteral("Open new Band review window"));
    review->addSeparator();
    for (const char* item : {"TelnetMenu", "CWMenu", "DigitalMenu", "VoiceMenu", "CallsQueueMenu", "CompasMenu",
                             "BeaconsMenu", "MasterDatMenu", "JTActiveCallsMenu", "RadioSpectrumMenu", "SendSpotMenu",
                             "MySpotsMenu", "PropagationMenu"})
        AddWindow(windows, QString::fromLatin1(item));
    windows->addSeparator();
    for (const char* item : {"AzimuthMenu", "MapMenu", "GlobeMenu", "WWLocMapMenu"})
        AddWindow(windows, QString::fromLatin1(item));
    windows->addSeparator();
    AddWindow(windows, QStringLiteral("WorkedConfirmedMenu"));
    AddWindow(windows, QStringLiteral("StateCountyStatisticMenu"));
    windows->addSeparator();
    for (const char* item : {"ContestMainMenu", "ContestMasterDatMenu", "ContestScoreMenu", "ContestMultMenu"})
        AddWindow(windows, QString::fromLatin1(item));

    // Programs
    QMenu* programs = AddMenu(nullptr, QStringLiteral("ProgramsMenu"), QStringLiteral("&Programs"));
    Add(programs, QStringLiteral("CalculatorMenu"), QStringLiteral("Calculator"), [this](QAction*) { CalculatorClick(); });
    AddWindow(programs, QStringLiteral("RecorderMenu"));
    Add(programs, QStringLiteral("CountryListEditorMenu"), QStringLiteral("Countrylist editor"),
        [this](QAction*) { CountryListEditorClick(); });
    programs->addSeparator();
    AddCheck(programs, QStringLiteral("UseDXAtlasMenu"), QStringLiteral("Use DX Atlas"), false);
    AddCheck(programs, QStringLiteral("UseBandMasterMenu"), QStringLiteral("Use Band Master"), false);
    AddCheck(programs, QStringLiteral("UseHamCAPMenu"), QStringLiteral("Use Ham CAP"), false);
    programs->addSeparator();
    QStringList extItems;
    const std::pair<const char*, std::pair<const char*, int>> ext[] = {
        {"UseJTDXMenu", {"Use JTDX", 34}},     {"UseWSJTMenu", {"Use WSJT-X", 23}},   {"UseMSHVMenu", {"Use MSHV", 35}},
        {"UseCWTypeMenu", {"Use CWType", 24}}, {"UseTrueTTYMenu", {"Use TrueTTY", 30}}, {"UseCWGetMenu", {"Use CWGet", 33}},
        {"UseFldigiMenu", {"Use Fldigi", 27}}, {"UseMixWMenu", {"Use MixW", 29}},     {"UseDM780Menu", {"Use DM780", 25}},
        {"ExtProgNotUsedMenu", {"External program not used", 32}}};
    for (const auto& [name, rest] : ext) {
        QAction* a = AddCheck(programs, QString::fromLatin1(name), QString::fromLatin1(rest.first),
                              rest.second == 32 && !FForm.Action(QString::fromLatin1(name)));
        a->setData(rest.second);
        extItems << QString::fromLatin1(name);
    }
    // One choice: the item chosen is ticked, the others not.
    for (const QString& name : extItems)
        FHandlers.insert(name, [this, name, extItems](QAction*) {
            for (const QString& other : extItems)
                Item(other)->setChecked(other == name);
        });
    Item(QStringLiteral("ExtProgNotUsedMenu"))->setChecked(true);
    AddCheck(programs, QStringLiteral("StartStopUseExtProgMenu"), QStringLiteral("Use External program"), false);
    Add(programs, QStringLiteral("ExtProgSetupMenu"), QStringLiteral("Setup for External Programs"));
    Add(programs, QStringLiteral("LoadProgramOnStartMenu"), QStringLiteral("Load program on start"));

    // Help
    QMenu* help = AddMenu(nullptr, QStringLiteral("HelpMenu"), QStringLiteral("&Help"));
    Add(help, QStringLiteral("AboutMenu"), QStringLiteral("About"), [this](QAction*) { AboutClick(); })
        ->setToolTip(QStringLiteral("Info about Kavro"));
    Add(help, QStringLiteral("CheckNewVersionMenu"), QStringLiteral("Check new version"));
    Add(help, QStringLiteral("KavroHelp"), QStringLiteral("Kavro Help"), [this](QAction*) { KavroHelpClick(); });
    AddWindow(help, QStringLiteral("HotKeysHelpMenu"));
    Add(help, QStringLiteral("MessagesWindowMenu"), QStringLiteral("Messages window"), [](QAction*) { ShowMessagesWindow(); });
    // Needs the six service ticks and both combined items, so it comes after they have been made.
    RebuildCombinedCaptions();
}

// Puts existing menu actions on the bar and names their buttons. It starts hidden; ShowButtonPanel
// decides later whether it shows and how high the window becomes.
void TMainMenu::BuildToolBar()
{
    TMainToolBar* bar = FForm.MainToolBar;
    bar->hide();
    // Gives null when the menu has no such item, and callers must allow for that. The button's
    // name is the item's without the ending "Menu": "GridMenu" gives "GridButton".
    auto button = [&](const QString& item, const QString& hint) -> QToolButton* {
        QAction* a = Item(item);
        if (!a)
            return nullptr;
        bar->addAction(a);
        auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        if (b) {
            QString base = item;
            if (base.endsWith(QStringLiteral("Menu")))
                base.chop(4);
            b->setObjectName(base + QStringLiteral("Button"));
            b->setToolTip(hint);
        }
        return b;
    };
    // Adds an arrow with a menu of its own beside the button, while the button itself still runs
    // its action. The menu is filled each time it is about to open, so the fill function has to
    // clear what the last opening left. A null button is skipped.
    auto withPopup = [&](QToolButton* b, const QString& name, const std::function<void(QMenu*)>& fill) {
        if (!b)
            return;
        auto* popup = new QMenu(b);
        popup->setObjectName(name);
        connect(popup, &QMenu::aboutToShow, this, [popup, fill] { fill(popup); });
        b->setMenu(popup);
        b->setPopupMode(QToolButton::MenuButtonPopup);
        FMenus.insert(name, popup);
    };
    withPopup(button(QStringLiteral("NewLogMenu"), QStringLiteral("New/Open log in database")), QStringLiteral("LogsPopupMenu"),
              [this](QMenu* m) { FillLogsMenu(m); });
    button(QStringLiteral("NewDataBaseMenu"), QStringLiteral("New/Open database"));
    // A right click on the setup button chooses the active station profile.
    if (QToolButton* setup = button(QStringLiteral("SetupMenu"), QStringLiteral("General setup"))) {
        setup->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(setup, &QToolButton::customContextMenuRequested, this, [this] { SetupButtonRightClick(); });
    }
    button(QStringLiteral("SetfilterMenu"), QStringLiteral("Set filter"));
    button(QStringLiteral("ClearFilterMenu"), QStringLiteral("Clear filter"));
    for (const char* item : {"GridMenu", "QSOEntryMenu", "QSOManuallyEntryMenu", "PrevQSOMenu", "ManagerMenu", "ClusterMenu",
                             "BandmapMenu", "CWMenu"})
        button(QString::fromLatin1(item), FindWindowCommand(QString::fromLatin1(item))->Caption);
    withPopup(button(QStringLiteral("DigitalMenu"), QStringLiteral("Digital mode window")), QStringLiteral("DigitalEnginePopupMenu"),
              [this](QMenu* m) {
                  // The tag is the position in the list and the value stored as DigitalEngine.
                  // Without a view file the engine counts as 0, so "MMVary" is ticked. The new
                  // choice is written before the window command runs, so a window that reads it
                  // while opening gets the new value.
                  m->clear();
                  const int engine = FForm.ViewIni ? FForm.ViewIni->ReadInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalEngine"), 0) : 0;
                  const std::pair<const char*, const char*> engines[] = {
                      {"MMVariDigitalEngine", "MMVary"}, {"MMTTYDigitalEngine", "MMTTY"}, {"FldigiDigitalEngine", "Fldigi"}};
                  for (int tag = 0; tag < 3; ++tag) {
                      QAction* a = m->addAction(QString::fromLatin1(engines[tag].second));
                      a->setObjectName(QString::fromLatin1(engines[tag].first));
                      a->setCheckable(true);
                      a->setChecked(tag == engine);
                      connect(a, &QAction::triggered, this, [this, tag] {
                          if (FForm.ViewIni)
                              FForm.ViewIni->WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalEngine"), tag);
                          RunWindowCommand(QStringLiteral("DigitalMenu"), true);
                      });
                  }
              });
    button(QStringLiteral("VoiceMenu"), QStringLiteral("Voice window"));
    button(QStringLiteral("JTActiveCallsMenu"), QStringLiteral("JT/FT-modes active calls"));
    withPopup(button(QStringLiteral("AzimuthMenu"), QStringLiteral("Azimuth map")), QStringLiteral("MapsPopupMenu"), [this](QMenu* m) {
        m->clear();
        const std::pair<const char*, const char*> maps[] = {{"Azimuth2Menu", "AzimuthMenu"}, {"Map2Menu", "MapMenu"}, {"Globe2Menu", "GlobeMenu"}};
        for (const auto& [name, item] : maps) {
            const TWindowCommand* c = FindWindowCommand(QString::fromLatin1(item));
            QAction* a = m->addAction(c->Caption);
            a->setObjectName(QString::fromLatin1(name));
            a->setCheckable(true);
            // The tick means that the window exists, hidden or not. The entries are separate
            // actions that run the command of the menu item they stand for, so the special steps
            // and the item's own tick are handled in one place.
            a->setChecked(bool(FForms.value(c->Name)));
            a->setEnabled(IsFormClassRegistered(u'T' + c->Name + QStringLiteral("Form")));
            const QString target = c->Item;
            connect(a, &QAction::triggered, this, [this, target] { RunWindowCommand(target, true); });
        }
    });
    button(QStringLiteral("WorkedConfirmedMenu"), QStringLiteral("Worked/Confirmed"));
    withPopup(button(QStringLiteral("ShowAwardMenu"), QStringLiteral("Awards")), QStringLiteral("AwardsPopupMenu"),
              [this](QMenu* m) { FillAwardsMenu(m); });
    button(QStringLiteral("StartStopUseExtProgMenu"), QStringLiteral("External program not used"));
    button(QStringLiteral("FreqMenu"), QStringLiteral("Freq from Radio"));
    button(QStringLiteral("ClockMenu"), QStringLiteral("Clock"));
    button(QStringLiteral("ExitMenu"), QStringLiteral("Exit"));
}

// --- Handlers ---------------------------------------------------------------------

QString ReadFormatSeparator(const TZrIniFile& mainIni, const QString& key, const QString& defaultValue)
{
    QStringList lines;  // "key=value"
    mainIni.ReadSection(kDateTimeFormat, lines);
    bool stored = false;
    for (const QString& line : lines)
        stored = stored || line.startsWith(key + u'=');
    if (!stored)
        return defaultValue;
    // Stored empty: no separator (older files held a NUL character for it).
    QString value = mainIni.ReadString(kDateTimeFormat, key, QString());
    value.remove(QChar(0));
    return value;
}

// Applies a time format to the log module, the menu and MainIni, then repaints so that shown times
// change at once. Each part is optional: without an open log the choice is still ticked and
// stored. An unknown tag changes nothing. Ticking the item does not emit triggered, so this method
// is not called again by it.
void TMainMenu::SetTimeFormat(int tag)
{
    const TFormatChoice choice = TimeFormatOfTag(tag);
    if (choice.Format.isEmpty())
        return;
    if (FForm.LogDataModule) {
        FForm.LogDataModule->LogTimeFormat = choice.Format;
        FForm.LogDataModule->LogTimeSeparator = choice.Separator;
    }
    const QString name = TimeFormatItemName(tag);
    if (QAction* a = Item(name))
        a->setChecked(true);
    if (TZrIniFile* ini = FForm.MainIni.get()) {
        ini->WriteString(kDateTimeFormat, QStringLiteral("TimeFormat"), choice.Format);
        // No separator is an empty value (never a NUL character in the file).
        ini->WriteString(kDateTimeFormat, QStringLiteral("TimeSeparator"), choice.Separator);
        ini->WriteString(kDateTimeFormat, QStringLiteral("TimeMenuName"), name);
    }
    RepaintAllWindows();
}

// Does for dates what SetTimeFormat does for times, but in another order. MainIni gets the new
// values first and the log module after it, so both hold them by the time ReadNumberAndDateFormats
// runs. Without a log module the choice is ticked and stored only.
void TMainMenu::SetDateViewFormat(int tag)
{
    const TFormatChoice choice = DateViewFormatOfTag(tag);
    if (choice.Format.isEmpty())
        return;
    const QString name = DateViewItemName(tag);
    if (QAction* a = Item(name))
        a->setChecked(true);
    if (TZrIniFile* ini = FForm.MainIni.get()) {
        ini->WriteString(kDateTimeFormat, QStringLiteral("DateFormat"), choice.Format);
        ini->WriteString(kDateTimeFormat, QStringLiteral("DateSeparator"), choice.Separator);
        ini->WriteString(kDateTimeFormat, QStringLiteral("DateMenuName"), name);
    }
    if (FForm.LogDataModule) {
        FForm.LogDataModule->LogDateFormat = choice.Format;
        FForm.LogDataModule->LogDateSeparator = choice.Separator;
        FForm.ReadNumberAndDateFormats();
    }
    RepaintAllWindows();
}

// Stores the item's name alone, not the format. The format is found again through
// DateEditFormatOfItem from the caption of that item, so name and caption have to stay a pair.
void TMainMenu::SetDateEditFormat(const QString& itemName)
{
    if (QAction* a = Item(itemName))
        a->setChecked(true);
    if (FForm.MainIni)
        FForm.MainIni->WriteString(kDateTimeFormat, QStringLiteral("DateEditMenuName"), itemName);
    if (FForm.LogDataModule)
        FForm.ApplyDateEditFormat();
}

// Ticks the items that match the stored formats without applying or storing anything. For each
// kind the stored item name comes first; if no item with a tick has that name, the stored format
// or number decides. The groups clear the other ticks. It needs the finished menu, as the items
// are looked up by name.
void TMainMenu::TickFormatItems(const TZrIniFile& mainIni)
{
    const QString mainSetup = QStringLiteral("MainSetup");
    // A stored name may come from a file with other item names, so it counts only if it leads to a
    // checkable item. An empty fallback means that nothing is ticked, and the tick already there
    // stays.
    auto tick = [this](const QString& stored, const QString& fallback) {
        QAction* a = stored.isEmpty() ? nullptr : Item(stored);
        if (!a || !a->isCheckable())
            a = fallback.isEmpty() ? nullptr : Item(fallback);
        if (a)
            a->setChecked(true);
    };
    // Gives the first tag whose format equals the stored one, or -1. The name functions turn -1
    // into an empty name, so an unknown format ends in no tick instead of a wrong one.
    auto tagOf = [](int count, const std::function<QString(int)>& formatOf, const QString& format) {
        for (int tag = 0; tag < count; ++tag)
            if (formatOf(tag) == format)
                return tag;
        return -1;
    };
    const QString timeFormat = mainIni.ReadString(kDateTimeFormat, QStringLiteral("TimeFormat"), QStringLiteral("HH:mm"));
    tick(mainIni.ReadString(kDateTimeFormat, QStringLiteral("TimeMenuName"), TimeFormatItemName(2)),
         TimeFormatItemName(tagOf(6, [](int t) { return TimeFormatOfTag(t).Format; }, timeFormat)));
    const QString dateFormat = mainIni.ReadString(kDateTimeFormat, QStringLiteral("DateFormat"), QStringLiteral("dd-MM-yyyy"));
    tick(mainIni.ReadString(kDateTimeFormat, QStringLiteral("DateMenuName"), DateViewItemName(7)),
         DateViewItemName(tagOf(22, [](int t) { return DateViewFormatOfTag(t).Format; }, dateFormat)));
    // Older files: "DateEdit<n>Menu" for the item n counted from 0.
    QString edit = mainIni.ReadString(kDateTimeFormat, QStringLiteral("DateEditMenuName"), DateEditItemName(0));
    // The digit counts from 0 while the present names count from 1: "DateEdit2Menu" becomes
    // "SetTimeEditFormatMenu3", the item "MM-DD-YYYY". A digit beyond the last caption gives an
    // empty name, and the first item is ticked.
    static const QRegularExpression older(QStringLiteral("^DateEdit(\\d)Menu$"));
    if (const QRegularExpressionMatch m = older.match(edit); m.hasMatch())
        edit = DateEditItemName(m.captured(1).toInt());
    tick(edit, DateEditItemName(0));
    // The unit: the stored item; a name no item has, the item of the stored multiplier.
    const int mult = mainIni.ReadInteger(mainSetup, QStringLiteral("FreqFormatMult"), 1);
    QString unit = mainIni.ReadString(mainSetup, QStringLiteral("FreqFormatMenuName"), QStringLiteral("FreqFormatMhzMenu"));
    // The Mhz name is left out of the test because Item does not find a submenu's entry, and it
    // would look like an unknown name. For a name that really is unknown, a stored multiplier of
    // 1000 gives Khz, 1000000 Hz, 100000 the form with dots, and any other value Mhz.
    if (unit.compare(QStringLiteral("FreqFormatMhzMenu"), Qt::CaseInsensitive) != 0 && !Item(unit))
        unit = mult == 1000 ? QStringLiteral("FreqFormatKhzMenu")
               : mult == 1000000 ? QStringLiteral("FreqFormatHzMenu")
               : mult == 100000 ? QStringLiteral("FreqFormatDotsMenu")
                                : QStringLiteral("FreqFormatMhzMenu");
    // After the step above, only the Mhz name can still be without an item, so this branch ticks
    // the submenu's entry.
    if (QMenu* mhz = Menu(QStringLiteral("FreqFormatMhzMenu")); mhz && !Item(unit))
        mhz->menuAction()->setChecked(true);  // the submenu's own item
    else
        tick(unit, QString());
    // Limited to 0..4, the range that has items, so a stored 9 counts as 4 and a stored -1 as 0.
    const int digits = std::clamp(mainIni.ReadInteger(mainSetup, QStringLiteral("FreqFormatMult_DigitPlace"), 4), 0, 4);
    tick(mainIni.ReadString(mainSetup, QStringLiteral("FreqFormatMenuName_DigitPlace"), FreqDigitsItemName(4)),
         FreqDigitsItemName(digits));
}

// Goes by the caption the item shows, so it needs an installed menu. Without one, for an unknown
// item or for a caption that is not a date edit format, the result is empty and the caller has to
// choose a format.
QString DateEditFormatOfItem(const QString& itemName)
{
    const QAction* a = MainMenu() ? MainMenu()->Item(itemName) : nullptr;
    return a ? DateEditFormatOfCaption(a->text()) : QString();
}

// Shows or hides the tool bar after the tick of its item and fixes the window's height to what is
// left. With a top margin of 24, a menu bar of 22 and a tool bar of 34 the height is 80, and 46
// without the tool bar. It must run again when one of these parts changes, since the height no
// longer follows by itself.
void TMainMenu::ShowButtonPanel()
{
    const QAction* show = Item(QStringLiteral("ShowButtonPanelMemu"));
    const bool visible = show && show->isChecked();
    FForm.MainToolBar->setVisible(visible);
    // The window is a bar: what sits above its empty client area, the menu
    // (in the caption panel's rows, which the window's top margin keeps, or
    // the menu bar) and the tool bar when it shows.
    const QMargins margins = FForm.contentsMargins();
    const QMenuBar* menu = FForm.menuBar();
    // isVisibleTo tells whether the menu bar would show with the window, so the sum is also right
    // before the window is first shown. Size hints are used for the same reason, as the real
    // heights may not be laid out yet.
    const int height = margins.top() + margins.bottom() + (menu->isVisibleTo(&FForm) ? menu->sizeHint().height() : 0) +
                       (visible ? FForm.MainToolBar->sizeHint().height() : 0);
    // Equal limits keep the user from changing the height, while the width stays free.
    FForm.setMinimumHeight(height);
    FForm.setMaximumHeight(height);
}

// Writes the names of the ticked services into the two combined items: with LoTW and eQSL ticked
// the first reads "Upload QSO to LoTW, eQSL". With no service ticked the item is hidden. The
// translated base text is fetched each time, so names do not pile up and a change of language is
// picked up at the next call.
void TMainMenu::RebuildCombinedCaptions()
{
    auto checked = [this](const QString& name) {
        const QAction* a = Item(name);
        return a && a->isChecked();
    };
    for (const char* kind : {"Upload", "Download"}) {
        const QString k = QString::fromLatin1(kind);
        const QString list = CombinedServicesText(checked(QStringLiteral("Combined") + k + QStringLiteral("LoTWMenu")),
                                                  checked(QStringLiteral("Combined") + k + QStringLiteral("eQSLMenu")),
                                                  checked(QStringLiteral("Combined") + k + QStringLiteral("ClublogMenu")));
        QAction* item = Item(QStringLiteral("Combined") + k + QStringLiteral("Menu"));
        if (!item)
            continue;
        const QString base = k == QLatin1String("Upload") ? QStringLiteral("Upload QSO to") : QStringLiteral("Download QSO from");
        item->setVisible(!list.isEmpty());
        if (!list.isEmpty())
            item->setText(TranslateString(base) + list);
    }
}

// With Ctrl the present view is saved and its file is then asked to store the changes, without
// opening a dialog. Without Ctrl the chooser opens, which needs MainIni.
void TMainMenu::SelectViewClick(bool ctrl)
{
    if (ctrl) {
        FForm.SaveCurrentView();
        if (FForm.ViewIni)
            FForm.ViewIni->SaveIfChanged();
        return;
    }
    if (!FForm.MainIni)
        return;
    SelectViewTemplate(*FForm.MainIni, &FForm);
}

void TMainMenu::SetFilterClick() { RunWindowCommand(QStringLiteral("SetfilterMenu"), true); }

// Sets the tick and the pressed state of the button together, so both tell whether a filter is in
// force. The window's own visibility plays no part in it.
void TMainMenu::ShowFilterSet(bool on)
{
    if (QAction* a = Item(QStringLiteral("SetfilterMenu"))) {
        a->setChecked(on);
        if (auto* b = qobject_cast<QToolButton*>(FForm.MainToolBar->widgetForAction(a)))
            b->setChecked(on);
    }
}

// The tick goes first, so it is cleared even when no log is open. The filter has to be emptied
// before the data set is opened again, as the new result would otherwise still be filtered.
// Database errors are shown here because an exception must not leave a handler called from Qt's
// event loop.
void TMainMenu::ClearFilterClick()
{
    ShowFilterSet(false);
    if (!FForm.LogDataModule)
        return;
    FForm.LogDataModule->Filter.ClearMainFilter();
    try {
        FForm.LogDataModule->LogDataSetOpenAndSort(true);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

// Sees events of the main window and, through the application, those of the other windows.
// Returning true stops an event; this happens for keys the main window has used and for mouse
// presses on locked caption bars. Everything else is passed on after the ticks and positions have
// been brought up to date.
bool TMainMenu::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == &FForm) {
        if (type == QEvent::Move || type == QEvent::Resize) {
            // Dragged with Ctrl held: the tool windows follow.
            const bool ctrl = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
            MoveOpenFormsWithMainWindow(&FForm, FOldPos, FOldSize, FForm.pos(), FForm.size(), ctrl);
            // Updated with Ctrl held or not. Each event then carries only its own distance, and a
            // drag begun without Ctrl does not make the tool windows jump by the whole way when
            // Ctrl is pressed later.
            FOldPos = FForm.pos();
            FOldSize = FForm.size();
        } else if (type == QEvent::KeyPress) {
            // The main window previews its own keys.
            uint16_t key = 0;
            TShiftState shift;
            KeyEventToVirtualKey(static_cast<QKeyEvent*>(event), key, shift);
            if (FCommands->FormKeyDown(&FForm, key, shift))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
    if (type == QEvent::WindowDeactivate) {
        // Only windows opened through this menu count, so dialogs and foreign windows losing the
        // focus do not reach DeactivateForm.
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow() && FForms.values().contains(w))
            DeactivateForm(w);
    } else if ((type == QEvent::Show || type == QEvent::Hide) && !event->spontaneous()) {
        // Shown or hidden itself (not with the main window, not minimised).
        auto* w = qobject_cast<QWidget*>(watched);
        const QString item = w && w->isWindow() ? w->property(kWindowItem).toString() : QString();
        // A Hide also arrives when the parent is hidden, but isHidden() is true only for a window
        // that was hidden itself, so the tick survives in the first case. The comparison with
        // FForms keeps an older window of the same name from changing the tick of the one now in
        // use.
        if (!item.isEmpty() && (type == QEvent::Show || w->isHidden()))
            if (const TWindowCommand* c = FindWindowCommand(item); c && FForms.value(c->Name) == w)
                FollowWindowState(c->Name, item);
    } else if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
               watched->inherits("TCaptionPanelZr")) {
        // "Lock windows": the caption bars neither move nor size their windows.
        const QAction* lock = Item(QStringLiteral("LockWindowsMenu"));
        if (lock && lock->isChecked())
            return true;
    }
    return QObject::eventFilter(watched, event);
}

// Tidies up a window that has lost the focus; windows other than these two need nothing. The names
// compared are the object names of the windows, so they must be kept there.
void TMainMenu::DeactivateForm(QWidget* form)
{
    if (!form)
        return;
    if (form->objectName() == QLatin1String("WorkedConfirmedForm")) {
        for (QTableView* grid : form->findChildren<QTableView*>())
            grid->clearSelection();
    } else if (form->objectName() == QLatin1String("ClusterForm")) {
        const auto* restore = form->findChild<QAction*>(QStringLiteral("RestoreScrollAfterLossFocusMenu"));
        if (!restore || !restore->isChecked())
            return;
        const std::pair<const char*, const char*> grids[] = {{"ClusterGrid", "SetStopScrollSpots_All"},
                                                             {"AlarmSpotsGrid", "SetStopScrollSpots_Alarm"}};
        for (const auto& [grid, method] : grids) {
            const QObject* g = form->findChild<QObject*>(QString::fromLatin1(grid));
            // A grid that is missing is skipped, and one without a Tag property counts as 0,
            // because an unset property converts to 0. The method is called by name, so it must be
            // a slot or invokable in the cluster window.
            if (g && g->property("Tag").toInt() == 0)
                QMetaObject::invokeMethod(form, method, Q_ARG(bool, false));
        }
    }
}

// Built anew at each opening, so logs added, renamed or removed since then are right. The tick
// goes to the active log, compared without regard to case.
void TMainMenu::FillLogsMenu(QMenu* menu)
{
    menu->clear();
    for (const QString& name : FCommands->LogsPopupNames()) {
        QString caption = name;
        // The doubling works on a copy for display: a log named "A&B" is shown that way instead of
        // with an underlined letter. The click still passes the name as it is stored.
        QAction* a = menu->addAction(caption.replace(u'&', QStringLiteral("&&")));  // no accelerators
        a->setCheckable(true);
        a->setChecked(FForm.LogDataModule && FForm.LogDataModule->LogName().compare(name, Qt::CaseInsensitive) == 0);
        connect(a, &QAction::triggered, this, [this, name] { FCommands->LogsPopupMenuOnClick(name); });
    }
}

// Lists the award names of the data folder's award database. The connection lives inside the try
// block, so it is closed again before the menu shows. A missing or unreadable file leaves the menu
// empty without a message.
void TMainMenu::FillAwardsMenu(QMenu* menu)
{
    menu->clear();
    const QString file = FForm.DataFolder() + QStringLiteral("Awards/AwardsBase.mdb");
    if (!QFileInfo::exists(file))
        return;
    QStringList names;
    try {
        auto connection = CreateADOConnection(file);
        TZrQuery query(*connection);
        query.SetSQL(QStringLiteral("SELECT DISTINCT AwardName FROM AwardsList ORDER BY AwardName"));
        query.Exec();
        while (query.Next())
            names << query.Value(0).toString();
    } catch (const std::exception&) {
        return;  // no award list: no items
    }
    for (const QString& name : names) {
        QAction* a = menu->addAction(name);
        connect(a, &QAction::triggered, this, [this, name] {
            // The choice is stored before a window is opened, so one that reads it while starting
            // finds the new award. A window that already exists is told directly instead, as
            // running the command on it could close it.
            if (FForm.ViewIni)
                FForm.ViewIni->WriteString(QStringLiteral("ShowAwardForm"), QStringLiteral("ActiveAward"), name);
            QWidget* award = FForms.value(QStringLiteral("ShowAward"));
            if (award)
                QMetaObject::invokeMethod(award, "SelectAward", Q_ARG(QString, name));
            else
                RunWindowCommand(QStringLiteral("ShowAwardMenu"), true);
        });
    }
}

// Puts the keys now assigned behind the captions. Each text is built from its base and not from
// the present caption, so repeated openings do not add the keys twice. The ids are those of the
// hot key list and must match the commands there.
void TMainMenu::RefreshHotKeyCaptions()
{
    const THotKeysList& keys = HotKeysList();
    auto withKeys = [&](const QString& item, const QString& text, int id) {
        if (QAction* a = Item(item))
            a->setText(text + keys.GetKeysStr(id, true));
    };
    withKeys(QStringLiteral("ChangeCountryCurrentQSOMenu"), TranslateString(QStringLiteral("For current station")) + u' ', 18);
    withKeys(QStringLiteral("FindQRZCOMMenu"), QStringLiteral("QRZ.COM "), 70);
    withKeys(QStringLiteral("FindQRZRUMenu"), QStringLiteral("QRZ.RU "), 71);
    withKeys(QStringLiteral("FindHamQTHMenu"), QStringLiteral("HamQTH "), 72);
    withKeys(QStringLiteral("FindeQSLMenu"), QStringLiteral("eQSL "), 73);
}

// Goes through the menu item, so a missing or grey item makes the right click do nothing.
void TMainMenu::SetupButtonRightClick()
{
    if (QAction* a = Item(QStringLiteral("SelectActiveProfileMenu")); a && a->isEnabled())
        a->trigger();
}

// Opens a box by form name, waits for it to close and deletes it, so the next opening starts with
// a fresh one. The form name must be registered as a class: "AdvS" stands for "TAdvSForm". If no
// box was made or it has already gone, the guarded pointer is null and deleting it does nothing.
void TMainMenu::ShowModalAndFree(const QString& name)
{
    QPointer<QWidget>& ref = FForms[name];
    FForm.CreateAndShowForm(ref, name, fcpModal | fcpTranslate, caFree);
    delete ref.data();
}

void TMainMenu::AdvSearchClick() { ShowModalAndFree(QStringLiteral("AdvS")); }

void TMainMenu::ExpandedSortClick() { ShowModalAndFree(QStringLiteral("ExpandedSort")); }

void TMainMenu::AboutClick() { ShowModalAndFree(QStringLiteral("About")); }

// Looks for the window among the top-level ones and does nothing when none exists. Queued lines
// are delivered before it is shown, so it opens with its text complete.
void ShowMessagesWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* messages = qobject_cast<TShowMessagesForm*>(w)) {
            messages->DeliverQueuedLines(true);
            messages->show();
            messages->raise();
            messages->activateWindow();
            return;
        }
}

void TMainMenu::KavroHelpClick() { OpenProgramHelp(FForm.ProgramFolder()); }

void TMainMenu::CalculatorClick() { StartCalculator(FForm.ProgramFolder()); }

void TMainMenu::CountryListEditorClick() { StartCountryListEditor(FForm.ProgramFolder()); }

QString TMainMenu::LastOpenPath() const
{
    // Before any folder was used, and when the one used is gone: the data
    // folder, where the operator's files are (the program folder is the
    // installed program's, not writable).
    const QString path = FForm.MainIni ? FForm.MainIni->ReadString(QStringLiteral("MainSetup"), QStringLiteral("LastOpenPath"), QString())
                                       : QString();
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : FForm.DataFolder();
}

// Stores the folder as given; LastOpenPath checks whether it still exists when it is read, not
// here.
void TMainMenu::SetLastOpenPath(const QString& path)
{
    if (FForm.MainIni)
        FForm.MainIni->WriteString(QStringLiteral("MainSetup"), QStringLiteral("LastOpenPath"), path);
}

// Lets the user pick one of the four statistics colours. The item's data is the position in both
// arrays, so their order must stay the same: 2 is Stat_SentColor in the file and in the values. A
// null item, a number outside 0..3 or no view file ends the method, and so does a cancelled
// dialog, which gives an invalid colour.
void TMainMenu::SetColorForStatictic(QAction* item)
{
    static const char* keys[] = {"Stat_WkdColor", "Stat_CfmColor", "Stat_SentColor", "Stat_NoneQSOColor"};
    const int tag = item ? item->data().toInt() : -1;
    if (tag < 0 || tag > 3 || !FForm.ViewIni)
        return;
    TViewDisplayValues& v = ViewDisplayValues();
    TColor* colours[] = {&v.Stat_WkdColor, &v.Stat_CfmColor, &v.Stat_SentColor, &v.Stat_NoneQSOColor};
    const QColor chosen = QColorDialog::getColor(ColorToQColor(*colours[tag]), &FForm);
    if (!chosen.isValid())
        return;
    *colours[tag] = QColorToColor(chosen);
    // All display values are copied, so the statistics windows have the new colour before the
    // repaint asks for it. The view file gets only the colour that was changed.
    StatColors() = v;
    FForm.ViewIni->WriteInteger(QStringLiteral("StatisticForm"), QString::fromLatin1(keys[tag]), int(*colours[tag]));
    RepaintAllWindows();
}
