#pragma once
// The QSO entry window: the field lines bound to log fields, the call edit
// with its status colour, information display and local look-up, the calls
// list and the keyboard. It owns the current call while it is active.
// The windows and services above qso/ (the main window and its links, the
// contest window, the maps, outside programs) are reached through QSOEntryHooks().
#include "LineEditFrame.h"
#include "qso/call/ActiveCall.h"
#include "Utils/station/FndCall.h"
#include <QList>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QTimer;
class QToolButton;
class TFindDataForCallThread;
class TQSOEntryHotKeys;
class TZrIniFile;
struct TFindDataForCallDataClass;

// What the window needs of windows and modules built elsewhere; each
// member may stay empty (then: nothing happens, or the value is empty).
struct TQSOEntryHooks {
    // The main window's hot-key commands (its key handler is
    // ProgramServices().MainKeyDown): 40 rotor short path, 41 long path, 80 + n spot via n (0
    // local, 1 to 3 telnet), and the main menu's commands the buttons and
    // items name ("Change operator" ...; -1 the state and county statistic).
    std::function<void(int command)> MainHotKeyCommand;
    // The main window's look-up of the call on a web service (the search
    // button's and "Find..." items' captions).
    std::function<void(const QString& service, const QString& call)> WebLookup;
    // The e-mail window, modal, with the address as recipient.
    std::function<void(const QString& address)> EMailWindow;
    // Saving (returns the stored record's key, -1 when nothing was saved) and
    // the call-edit command of the radio display (true when the text was a
    // mode or frequency).
    std::function<int()> SaveQSO;
    // The window entered (true) or left edit mode: the caption's "Edit mode!".
    std::function<void(bool editMode)> EditModeCaption;
    // The local spot of a saved call (InsertToSpot: mode, flag 5, "Local spot").
    std::function<void(const QString& call, const QString& mode, uint64_t freqHz)> InsertLocalSpot;
    // The internal callbook window, when open, reads its list again.
    std::function<void()> RefreshInternalCallbook;
    std::function<bool(const QString& text)> CallEditCommand;
    std::function<void(const QString& call, double lat, double lon)> ShowDXCallOnMaps;
    std::function<bool()> RotorConnected;
    // The call entered and its short-path bearing: the rotor turns when its
    // automatic rotation to an entered call is on and the call is long enough.
    // Empty: the window turns no rotor.
    std::function<void(const QString& call, int degrees)> RotorTurnToCall;
    std::function<void(const QString& field, const QString& value)> SetExtProgQSOField;
    std::function<void()> CWModeStartOver;  // the CW window's SendCWMode with key 0
    std::function<void(const QString& call)> LocalSpot;     // Ctrl+S
    std::function<void(const QString& call)> FavoriteSpot;  // "F"
    std::function<bool()> ContestWindowOpen;
    // The hot keys of "UseHotKeysQSOEntry": the contest window visible and
    // its key handler (the caret goes through ProgramServices()).
    std::function<bool()> ContestWindowVisible;
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> ContestKeyDown;
    // Runs the main menu's item of that name ("ChangeOperatorMenu",
    // "CreateEditProfileMenu").
    std::function<void(const QString& item)> MainMenuCommand;
    // The main window's look-up timers take the window's delays (internet,
    // local base; milliseconds).
    std::function<void(int internetMs, int localMs)> LookupTimeouts;
};
TQSOEntryHooks& QSOEntryHooks();

class TQSOEntryForm : public QWidget, public TActiveCallOwner {
public:
    explicit TQSOEntryForm(QWidget* parent = nullptr);
    ~TQSOEntryForm() override;

    // --- Field lines ---------------------------------------------------------
    TEntryEdit* FindEditForLogField(int fieldIdent) const;
    QString GetTextFromEditForLogField(int fieldIdent) const;
    void SetTextForEditForLogField(int fieldIdent, const QString& text, bool onlyIfEmpty, bool notUseOnChangeEvent);
    void GetVisibleLogFields(QStringList& fields) const;
    QString FindFieldNameForEdit(const TEntryEdit* edit) const;
    void RestoreValueForEdit(TEntryEdit* edit);
    void BuildLines(int lineCount);
    void RestoreLines();
    void SaveLines();
    void FramesPanelResize();
    void SelectNextField(bool forward);
    QStringList DuplicateBindingWarnings() const;
    void FieldLastValue(TEntryEdit* edit);
    int LineCount() const { return int(FLineEditFrames.size()); }
    const std::vector<TLineEditFrame*>& LineEditFrames() const { return FLineEditFrames; }
    const QList<TEntryEdit*>& TabOrderList() const { return FTabOrderList; }

    // --- Call typing ---------------------------------------------------------
    void CallEditChange(QObject* sender);
    TCountryData CountryData() const;
    void InfoLabelsCaption();
    void ClearInfoLabes();
    bool IsPortableCall() const;
    bool AutoInsertData() const { return FAutoInsertData; }
    void SetAutoInsertData(bool value);
    void SearchInLocalBaseTimerTimer();
    void ApplyFindDataForCallResult(const TFindDataForCallDataClass& data);
    void SetQSOEntryCall(const QString& call);
    // The window's key handling; true when the key was consumed.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void EmptyCallEdit();
    TFindDataForCallThread* LookupThread() const { return QSOEntryDataThread; }
    // The window's focused control is this one (the window itself may be inactive).
    bool Focused(const QWidget* widget) const;
    // The calls queue's Ctrl+Tab: the call edit takes the focus; false when
    // the window is not visible.
    bool FocusCallEdit();
    // The window's two hot keys by "HotKeys"/"UseHotKeysQSOEntry": at
    // creation, when shown and after the settings change; released at close.
    void RegisterHotKeys();
    void UnRegisterHotKeys();
    bool HotKeysRegistered() const;

    // --- The owner of the current call --------------------------------------------
    TActiveCallOwnerKind OwnerKind() const override { return TActiveCallOwnerKind::QSOEntry; }
    QWidget* OwnerWindow() override { return this; }
    QString OwnerCall() const override;
    TCountryData OwnerCountryData() const override { return CountryData(); }
    void SetOwnerCall(const QString& call) override { SetQSOEntryCall(call); }
    void RefreshOwnerInformation() override { InfoLabelsCaption(); }
    void ClearOwnerInformation() override { ClearInfoLabes(); }

    // --- Layout commands of the popup menu -----------------------------------------
    // "Set log field" and Ctrl+click: the "Set field" dialog for a label,
    // the call or next-call edit or a line edit (false: nothing to set).
    bool SetLogField(QWidget* component);
    bool CanSetLogField(const QWidget* component) const;
    // "Set count visible edit lines": a different count is stored and the lines rebuilt.
    void SetLineEditCount(int count);
    void SetLineEditCountMenuClick();
    // "Font", "Color": one label, edit or panel, its key written.
    void SetComponentFont(QWidget* component, const QFont& font);
    void SetComponentColor(QWidget* component, const QColor& color);
    // "Set all fonts": every label, edit and panel, then the layout saved.
    void SetAllFonts(const QFont& font);
    // "Restore Default Color" / "Restore Default Font": the keys deleted, restored.
    void RestoreDefaultColors();
    void RestoreDefaultFonts();
    // "Visible second field in line" of the line that holds `component`.
    void ToggleSecondField(QWidget* component);
    // The line frame a component belongs to; null for none.
    TLineEditFrame* FrameOf(const QWidget* component) const;
    // The PropagationMode list, in its order.
    static const QStringList& PropagationModes();
    // Status panel 0: the rotor hint under the pointer, the rotor commands on a click.
    void StatusPanelMouseMove(const QPoint& globalPos);
    void StatusPanelClick(Qt::MouseButton button);
    // Emptying by a click or double click on panels, labels and frames.
    void ClickClear(bool doubleClick);

    TEntryEdit* CallEdit = nullptr;
    TEntryEdit* NextCallEdit = nullptr;
    QToolButton* SaveButton = nullptr;
    QLabel* CallLabel = nullptr;
    QLabel* NextCallLabel = nullptr;
    QLabel* CallCaptionLabel = nullptr;
    QLabel* CountryInfoLabel = nullptr;
    QLabel* AzimuthInfoLabel = nullptr;
    QLabel* ZoneSunInfoLabel = nullptr;
    QLabel* StatusPanels[3] = {};
    QListWidget* CallsListBox = nullptr;
    QTimer* SearchInLocalBaseTimer = nullptr;
    // The caption clock, every second: "Edit mode!" in edit mode, else
    // "Radio" + the active radio's number + " (" + UTC date and time + ")".
    QTimer* DateTimer = nullptr;
    void SetDateTimerTimer();
    QMenu* PopupMenu = nullptr;
    QAction *ColorForCountryMenu, *DropDownCallMenu, *EnterSaveQSOMenu, *SpaceNextFieldMenu,
        *ChangeRSTbyUPDOWNkeysMenu, *NormalModeMenu, *AutoFontHeightMenu, *BigCallFieldMenu,
        *AutoSetCursorEndCallMenu, *CheckPortableMenu, *CountryInfoMenu, *AzDistLatLonInfoMenu,
        *WAZITUSunSetInfoMenu, *ShadowFieldsMenu;
    QAction *ShowFreqPanelMenu, *ShowInfoPanelMenu, *ShowBottomPanelMenu, *ShowButtonPanelMenu, *ClearOnClickMenu,
        *ClearOnDblClickMenu, *AutoInsertCallToSpotMenu, *AutoClearCallFieldMenu, *AutoInsertSpotMenu,
        *CheckStateCountyMenu, *DXpedtionModeMenu, *DXHunterModeMenu,
        *SetDateTimeQSOMenu, *SaveToInternalCallbookWhenSaveMenu, *GrabFocusMenu, *ShowCWSpeedMenu,
        *AutoCopyCallToClipboardMenu;
    QAction *SetLogFieldMenu, *SetCountLinesMenu, *FontMenu, *SetAllFontsMenu, *ColorMenu, *RestoreDefaultColorMenu,
        *RestoreDefaultFontMenu, *VisibleSecondFieldMenu;
    // The clipboard items act on the edit the pop-up was opened on.
    QAction *PasteMenu, *CopyMenu, *CutMenu, *DeleteMenu;
    QMenu *FontSetupMenu, *ClearFieldsByMenu, *SearchTimeoutMenu;
    // The internet look-up delay (SearchInInternetBaseTimeout, milliseconds).
    int SearchInInternetBaseTimeout = 3000;
    void SetSearchTimeoutMenuClick(bool internet);
    // The button panel on the right.
    QWidget* ButtonPanel = nullptr;
    QToolButton *FavoriteSpotButton, *SpotTelnetButton, *SpotTelnet2Button, *SearchButton, *AddToCallbookButton,
        *SavePrintQueueButton, *ClearQSOButton;
    QWidget* StatusBar = nullptr;
    // The tick items the window save/restore hook keeps ("<item>.checked").
    QStringList TickItemProperties() const;
    bool IsShowDropDownCall = true;
    bool EditMode = false;
    QWidget* InfoPanel() const { return FInfoPanel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    std::unique_ptr<TQSOEntryHotKeys> FHotKeys;
    TZrIniFile* ViewIni() const;
    QAction* AddCheckItem(const QString& name, const QString& caption, bool designDefault);
    void AttachFieldBehaviour(TEntryEdit* edit);
    void AttachCallChange(bool on);
    void WireEdit(TEntryEdit* edit);
    void ApplyCallColour(const QString& call);
    void ReportKey(TEntryEdit* edit, int& key, Qt::KeyboardModifiers modifiers);
    void CallEditKeyDown(int& key, Qt::KeyboardModifiers modifiers);
    void NextCallEditKeyDown(int& key, Qt::KeyboardModifiers modifiers);
    bool ListKey(int key);
    void TakeFromCallsList();
    void KeyPressFilter(QChar& key);
    void FocusEdit(TEntryEdit* edit, bool caretToEnd);
    void BuildPopupCommands();
    void BuildButtonPanel();
    void ShowDropDown(TEntryEdit* edit, const QStringList& items);
    void ApplyPanelsVisibility();
    QList<QWidget*> StyledComponents() const;

    std::vector<TLineEditFrame*> FLineEditFrames;
    QList<TEntryEdit*> FTabOrderList;
    QWidget* FFramesPanel = nullptr;
    QWidget* FCallLabelPanel = nullptr;
    QWidget* FInfoPanel = nullptr;
    TFindDataForCallThread* QSOEntryDataThread = nullptr;
    QColor FStoredCallColor;
    QFont FStoredCallFont;
    bool FAutoInsertData = true;
    bool FCallChangeAttached = false;
    bool FInCallChange = false;
    QPointer<QWidget> FPopupComponent;  // what the popup menu was opened on
    QList<QAction*> FTickItems;
};

// The program-wide reference; null while the window does not exist.
TQSOEntryForm* QSOEntryForm();
// The seams the window fills for the lower libraries and the broadcast
// receiver (StationHooks().QSOEntryFieldText, the mirror host getter,
// the entry members of the broadcast targets); `setTargets` receives the
// two broadcast members.
void InstallQSOEntryHooks(const std::function<void(std::function<bool()> exists,
                                                   std::function<void(const QString&)> setCall)>& setTargets);
