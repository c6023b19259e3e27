#pragma once
// The QSO entry window: the field lines bound to log fields, the call edit
// with its status colour, information display and local look-up, the calls
// list and the keyboard. Saving, the radio display and the calls queue are
// reached through QSOEntryHooks() until their owners land.
#include "LineEditFrame.h"
#include "Utils/station/FndCall.h"
#include <QList>
#include <QWidget>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QTimer;
class QToolButton;
class TFindDataForCallThread;
class TZrIniFile;
struct TFindDataForCallDataClass;

// What the window needs of windows and modules built elsewhere; each
// member may stay empty (then: nothing happens, or the value is empty).
struct TQSOEntryHooks {
    // The calls queue (taking the next call removes `currentCall` first).
    std::function<bool()> CallsQueueExists;
    std::function<QString(const QString& currentCall)> CallsQueueNextCall;
    std::function<void()> FocusCallsQueue;  // Ctrl+Tab
    // The current call: call, the radio's receive frequency, from a spot,
    // the action (1 a changed call).
    std::function<void(const QString& call, uint64_t rxFreqHz, bool fromSpot, int action)> SetCurrentCall;
    // The call-sign key filter of a call, locator, IOTA or state edit (mode 0 or 2).
    std::function<void(QWidget* edit, int mode)> InstallCallSignKeyFilter;
    // The main window's hot keys: true when the key was consumed.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> MainHotKey;
    std::function<void(int command)> MainHotKeyCommand;
    // Pick lists: the chosen text, or empty when cancelled.
    std::function<QString(const QString& mainPrefix)> StatePickList;
    std::function<QString(const QString& mainPrefix, const QString& state)> CountyPickList;
    std::function<QString()> ContestPickList;
    // Saving (returns the new record's key, 0 when nothing was saved), the
    // internal callbook, edit mode and the call-edit command of the radio
    // display (true when the text was a mode or frequency).
    std::function<int()> SaveQSO;
    std::function<void()> AddToInternalCallbook;
    std::function<bool(const QString& text)> CallEditCommand;
    // Sunrise and sunset (status -2/-1 down all day, 0 both given, 1/2 up
    // all day); empty: no sun text.
    std::function<int(const QDate& date, double lat, double lon, int utcOffsetHours, QTime& sunrise, QTime& sunset)>
        CalcSunriseSunset;
    std::function<void(const QString& call, double lat, double lon)> ShowDXCallOnMaps;
    std::function<bool()> RotorConnected;
    std::function<void(int degrees)> RotorTurnToCall;  // automatic rotation to an entered call
    std::function<void(const QString& field, const QString& value)> SetExtProgQSOField;
    std::function<void()> StopAutoCQ;
    std::function<void()> CWModeStartOver;  // the CW window's SendCWMode with key 0
    std::function<void(const QString& call)> LocalSpot;     // Ctrl+S
    std::function<void(const QString& call)> FavoriteSpot;  // "F"
    std::function<bool()> ContestWindowOpen;
};
TQSOEntryHooks& QSOEntryHooks();

class TQSOEntryForm : public QWidget {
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
    QMenu* PopupMenu = nullptr;
    QAction *ColorForCountryMenu, *DropDownCallMenu, *EnterSaveQSOMenu, *SpaceNextFieldMenu,
        *ChangeRSTbyUPDOWNkeysMenu, *NormalModeMenu, *AutoFontHeightMenu, *BigCallFieldMenu,
        *AutoSetCursorEndCallMenu, *CheckPortableMenu, *CountryInfoMenu, *AzDistLatLonInfoMenu,
        *WAZITUSunSetInfoMenu, *ShadowFieldsMenu;
    bool IsShowDropDownCall = true;
    bool EditMode = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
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
};

// The program-wide reference; null while the window does not exist.
TQSOEntryForm* QSOEntryForm();
// The seams the window fills for the lower libraries and the broadcast
// receiver (StationHooks().QSOEntryFieldText, the mirror host getter,
// the entry members of the broadcast targets); `setTargets` receives the
// two broadcast members.
void InstallQSOEntryHooks(const std::function<void(std::function<bool()> exists,
                                                   std::function<void(const QString&)> setCall)>& setTargets);
