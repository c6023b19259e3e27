#pragma once
// The manual QSO editor: every control edits one field of the log data
// set's current record through a small binder of its kind; the couplings
// and Insert are ManualEntryRules'.
#include "ManualEntryRules.h"
#include "qso/call/ActiveCall.h"
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QKeyEvent;
class QPoint;
class QComboBox;
class QListWidget;
class QMenu;
class QLineEdit;
class QTimer;
class TLogDataModule;
class TFindDataForCallThread;
class TZrIniFile;
struct TFindDataForCallDataClass;

// What one internet service gave for a call (empty: nothing).
struct TManualInetResult {
    QString Name, QTH, State, County, WWLoc, Via, EMail, Info, IOTA;
};

// What the editor reaches above qso/; filled at start-up. An empty
// service is skipped; an empty ShowPhoto or SendEMail tells the operator
// that the window is not available.
struct TManualEntryHooks {
    TZrIniFile* MainIni = nullptr;  // main settings; null: defaults
    // One synchronous look-up per service label ("QRZ.COM", "QRZ.RU",
    // "HamQTH", "eQSL") with the service's login (empty for eQSL): true
    // when it found the call.
    using TInetSearch = std::function<bool(const QString& call, const QString& login, const QString& password,
                                           TManualInetResult& result)>;
    TInetSearch QRZCOMSearch, QRZRUSearch, HamQTHSearch, eQSLSearch;
    std::function<void(const QString& call)> ShowPhoto;     // the picture window, when not open
    std::function<void(const QString& address)> SendEMail;  // the e-mail dialog (modal)
    std::function<void(const QString& text)> WaitShow;      // the wait window
    std::function<void()> WaitClose;
};
TManualEntryHooks& ManualEntryHooks();

class TManualFieldBinder;

class TQSOManuallyEntryForm : public QWidget, public TActiveCallOwner {
public:
    explicit TQSOManuallyEntryForm(TLogDataModule& module, QWidget* parent = nullptr);
    ~TQSOManuallyEntryForm() override;

    // True when the record was posted or nothing was pending; false (focus
    // on the call) for an empty call or a refused post.
    bool SaveButtonClick();
    void InsertButtonClick();
    void CancelButtonClick();
    void CloseButtonClick();
    // The current record again in every control, and the print queue.
    void Follow();
    void LogTableAfterScroll();
    bool IsPortableCall() const;
    // The ticked services in CallBook/InetQueue order.
    void InternetSearch();
    void ApplyInetResult(const TManualInetResult& result);
    void ApplyLookup(const TFindDataForCallDataClass& data);
    void SetPrintQueueIndex(int index);  // 0 "Q", 1 "P", 2 "N", 3 clear
    // The log's edit date format on the four date edits.
    void SetDateTimeFormat();
    // Double click on a control: the state and county lists, the contest
    // identifiers, the e-mail dialog. False for a control without one.
    bool ControlDoubleClicked(QWidget* control);
    void PhotoButtonClick();
    // The drop-down lists refilled on opening: IOTA of the call's country,
    // submodes of the mode.
    QStringList IOTAList() const;
    QStringList SubModeList() const;
    // The IOTA edit's hint: the reference's description when it is valid.
    void UpdateIOTAHint();
    // The band pick list under the TX (rx false) or RX frequency edit.
    void ShowFreqList(bool rx);
    QListWidget* FreqList() const { return FFreqList; }
    void FreqListChosen();
    // "Set Caption" for a label or a check box of the panels; false for
    // another widget.
    bool SetCaptionOf(QWidget* target);
    QMenu* PopupMenu() const { return FMenu; }
    // Prepares the window's menu for a click at `pos` (the "Set Caption"
    // item only over a label or a check box).
    void PreparePopupMenu(const QPoint& pos);
    TManualEntryOptions& Options() { return FCouplings.Options(); }
    bool& ServiceTicked(int service) { return FServiceTicked[service]; }  // 0 QRZ.COM, 1 QRZ.RU, 2 HamQTH, 3 eQSL
    QLineEdit* CallEdit() const { return FCallEdit; }
    QComboBox* PrintQueueCombo() const { return FPrintQueue; }
    // Writes a control's text into its field, with the couplings.
    void ControlEdited(TManualFieldBinder& binder);
    TLogDataModule& Module() const { return FModule; }

    // The current call's owner.
    TActiveCallOwnerKind OwnerKind() const override { return TActiveCallOwnerKind::ManualEditor; }
    QWidget* OwnerWindow() override { return this; }
    QString OwnerCall() const override;
    QString OwnerBandADIF() const override;
    uint64_t OwnerFreq() const override;
    QString OwnerMode() const override;
    int32_t OwnerKeyField() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool Editing() const;
    void EnsureEditing();
    void LocalLookupTimer();
    // Found values into the record: empty ones never; others only into
    // empty fields unless replace; no location for a portable call.
    void FillRecord(const TManualInetResult& result, bool replace);
    void UpdateEnabled();
    TManualFieldBinder* BinderOf(const QObject* widget) const;
    TManualFieldBinder* BinderOfField(const QString& field) const;
    // Writes a chosen value into a field, as typed (with the couplings).
    void WriteChosen(const QString& field, const QString& value);
    bool FreqListKey(QKeyEvent* key);

    TLogDataModule& FModule;
    TManualEntryCouplings FCouplings;
    std::vector<std::unique_ptr<TManualFieldBinder>> FBinders;
    QLineEdit* FCallEdit = nullptr;
    QComboBox* FPrintQueue = nullptr;
    QMenu* FMenu = nullptr;
    QAction* FSetCaptionItem = nullptr;
    QPointer<QWidget> FCaptionTarget;
    QListWidget* FFreqList = nullptr;
    bool FFreqListRx = false;
    QStringList FTickProperties;  // the menu ticks the view keeps
    QTimer* FLookupTimer = nullptr;
    int FLogListener = 0;  // the log listener that makes the editor follow the current row
    TFindDataForCallThread* FLookupThread = nullptr;
    bool FAttached = false;  // change handlers on while shown
    bool FLoading = false;   // controls written from the record
    bool FServiceTicked[4] = {true, true, true, false};
};

// The one editor, when it exists.
TQSOManuallyEntryForm* QSOManuallyEntryForm();
