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

class QComboBox;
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
// service is skipped; empty Photo/EMail do nothing.
struct TManualEntryHooks {
    TZrIniFile* MainIni = nullptr;  // main settings; null: defaults
    // One synchronous look-up per service label ("QRZ.COM", "QRZ.RU",
    // "HamQTH", "eQSL"): true when it found the call.
    std::function<bool(const QString& call, TManualInetResult& result)> QRZCOMSearch, QRZRUSearch, HamQTHSearch,
        eQSLSearch;
    std::function<void()> ShowPhoto;                        // the picture window, when not open
    std::function<void(const QString& address)> SendEMail;  // the e-mail dialog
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

    TLogDataModule& FModule;
    TManualEntryCouplings FCouplings;
    std::vector<std::unique_ptr<TManualFieldBinder>> FBinders;
    QLineEdit* FCallEdit = nullptr;
    QComboBox* FPrintQueue = nullptr;
    QMenu* FMenu = nullptr;
    QStringList FTickProperties;  // the menu ticks the view keeps
    QTimer* FLookupTimer = nullptr;
    TFindDataForCallThread* FLookupThread = nullptr;
    bool FAttached = false;  // change handlers on while shown
    bool FLoading = false;   // controls written from the record
    bool FServiceTicked[4] = {true, true, true, false};
};

// The one editor, when it exists.
TQSOManuallyEntryForm* QSOManuallyEntryForm();
