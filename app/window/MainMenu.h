#pragma once
// Topics: the main menu tree and tool bar over shared actions (named after
//         their components), the window command table that opens every
//         tool window through CreateAndShowForm, the formats, the
//         combined-service captions, the option items, "Clear filter" and
//         the deactivation handler of the windows.
// An item whose window class is not registered, or whose command no owner
// has registered yet (RegisterMainMenuCommand), is disabled; the states
// are checked whenever a menu opens.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;
class TMainForm;
class TMainCommands;
class TZrIniFile;

// Special rows of the window command table.
enum TWindowCommandSpecial : unsigned {
    wcsAppendRecord = 1,    // from the menu or button: a new record is appended
    wcsContestSub = 2,      // only while a contest window exists
    wcsLookUp = 4,          // gets the active call and runs Search
    wcsShowStatistic = 8,   // ShowStatistic afterwards
    wcsSaveViewFirst = 16,  // from the menu: the view file is saved first
    wcsFilterButton = 32,   // the button follows the item's check
};

struct TWindowCommand {
    QString Item;     // the menu item (component)
    QString Caption;
    QString Name;     // the class name without "T" and "Form"
    unsigned Flags;   // TFormCreateParam
    int CloseAction;  // caNone, caHide, caFree
    unsigned Special;
};
const QList<TWindowCommand>& WindowCommandTable();
const TWindowCommand* FindWindowCommand(const QString& item);

// A menu command of another owner (exports, uploads, printing, ...): the
// item is enabled from then on. `handler` gets the item; an empty one
// takes the command back (the item is disabled again).
void RegisterMainMenuCommand(const QString& item, std::function<void(QAction* item)> handler);

// --- Formats ------------------------------------------------------------------
struct TFormatChoice {
    QString Caption, Format, Separator;
};
// Time format items 0..5, date view items 0..21 (others: empty).
TFormatChoice TimeFormatOfTag(int tag);
TFormatChoice DateViewFormatOfTag(int tag);
// The six date edit item captions ("DD-MM-YYYY"...).
const QStringList& DateEditCaptions();
// The edit format of a date edit caption ("DD-MM-YY" gives "dd-MM-yy"); empty
// for text no item has.
QString DateEditFormatOfCaption(const QString& caption);
// A separator of section DateTimeFormat: an entry stored empty is no
// separator (not the default); a missing one is the default.
QString ReadFormatSeparator(const TZrIniFile& mainIni, const QString& key, const QString& defaultValue);
// The edit format of the date edit item of that name; empty when none.
QString DateEditFormatOfItem(const QString& itemName);
// The names of the format items the settings store (DateTimeFormat/
// TimeMenuName, DateMenuName, DateEditMenuName; MainSetup/FreqFormatMenuName_DigitPlace).
QString TimeFormatItemName(int tag);
QString DateViewItemName(int tag);
QString DateEditItemName(int index);  // 0..5
QString FreqDigitsItemName(int digits);
// " LoTW, eQSL, Clublog" of the services ticked, in that order.
QString CombinedServicesText(bool lotw, bool eqsl, bool clublog);

class TMainMenu : public QObject {
public:
    explicit TMainMenu(TMainForm& form);
    ~TMainMenu() override;

    QAction* Item(const QString& name) const;
    QMenu* Menu(const QString& name) const;
    TMainCommands& Commands() const { return *FCommands; }

    // Runs the window command of a table item; fromMenu: menu or button
    // (not a hot key). False when the item has no row.
    bool RunWindowCommand(const QString& item, bool fromMenu);
    QPointer<QWidget>& FormReference(const QString& name) { return FForms[name]; }
    // Enabled states of every item (a window class registered, a command there).
    void RefreshItemStates();

    // --- The handlers of this window ---
    void SetTimeFormat(int tag);
    void SetDateViewFormat(int tag);
    void SetDateEditFormat(const QString& itemName);
    // Ticks the time, date view, date edit and frequency items the main
    // settings name (an older file's names or a name no item has: the item
    // of the stored format).
    void TickFormatItems(const TZrIniFile& mainIni);
    void ShowButtonPanel();
    void RebuildCombinedCaptions();
    void SelectViewClick(bool ctrlHeld);
    void ClearFilterClick();
    // The "Set filter" item ticked and its tool button pressed (or both released).
    void ShowFilterSet(bool on);
    void SetFilterClick();
    void DeactivateForm(QWidget* form);
    // The tick of the window `name`'s item `item` as the window is (shown or not).
    void FollowWindowState(const QString& name, const QString& item);
    void FillAwardsMenu(QMenu* menu);
    void FillLogsMenu(QMenu* menu);
    void RefreshHotKeyCaptions();
    void KavroHelpClick();
    // The search and sort dialogs of the log and the about box: made by
    // CreateAndShowForm (translated), shown modally, freed.
    void AdvSearchClick();
    void ExpandedSortClick();
    void AboutClick();
    void ShowModalAndFree(const QString& name);
    // SetupButtonMouseDown's right click: "Select active profile".
    void SetupButtonRightClick();
    void CalculatorClick();
    void CountryListEditorClick();
    void SetColorForStatictic(QAction* item);
    QString LastOpenPath() const;
    void SetLastOpenPath(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;  // DeactivateForm

private:
    void Build();
    QAction* Add(QMenu* menu, const QString& name, const QString& caption, std::function<void(QAction*)> handler = {});
    QAction* AddWindow(QMenu* menu, const QString& item);
    QAction* AddCheck(QMenu* menu, const QString& name, const QString& caption, bool checkedByDefault);
    QMenu* AddMenu(QMenu* parent, const QString& name, const QString& caption);
    void BuildToolBar();

    TMainForm& FForm;
    std::unique_ptr<TMainCommands> FCommands;
    QHash<QString, QAction*> FItems;
    QHash<QString, QMenu*> FMenus;
    QHash<QString, std::function<void(QAction*)>> FHandlers;
    QHash<QString, QPointer<QWidget>> FForms;
    QPoint FOldPos;
    QSize FOldSize;
};

TMainMenu* MainMenu();
// Help > "Messages window": the messages window shown and raised.
void ShowMessagesWindow();
// Builds the menu and tool bar of the main window and installs its handlers
// (called once, while the window makes its actions).
void InstallMainMenu(TMainForm& form);
