#pragma once
// The WSJT-X family's decodes window and its table model; the rules they
// follow are in JTActiveCallsRules.h.
#include "digital/JTActiveCallsRules.h"
#include "Utils/core/CellTableModel.h"
#include <QList>
#include <QWidget>
#include <functional>

class QTableView;
class QLabel;

class TJTCallsModel : public TCellTableModel {
    Q_OBJECT
    Q_PROPERTY(QString SortOrder READ SortOrderText WRITE SetSortOrderText)
public:
    explicit TJTCallsModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A decode is appended (rows inserted at its sorted place), never a model reset.
    void Append(const TJTCallRow& row);
    void Clear();
    const std::vector<TJTCallRow>& Rows() const { return FRows; }
    void SetSortOrder(const TJTSortOrder& order);
    const TJTSortOrder& SortOrder() const { return FSort; }
    QString SortOrderText() const { return JTSortOrderText(FSort); }
    void SetSortOrderText(const QString& text) { SetSortOrder(JTSortOrderFromText(text)); }
    // Drawing by the rows' statuses; false: the grid's default look.
    std::function<bool()> UseOwnLook;
    bool ShowCountryName = false;

private:
    bool Less(const TJTCallRow& a, const TJTCallRow& b) const;
    std::vector<TJTCallRow> FRows;
    TJTSortOrder FSort;
};

class TGridColumnModel;
class QMenu;
class QAction;

class TJTActiveCallsForm : public QWidget {
public:
    explicit TJTActiveCallsForm(QWidget* parent = nullptr);
    ~TJTActiveCallsForm() override;

    // A received Decode with New set, from the WSJT-X family link.
    void AddDecode(const TJTCallRow& decoded, const QString& myCall, const QString& selectedDXCall,
                   const QString& linkMode, uint64_t linkFreqHz);
    void EndDecode();
    void ClearTable() { Model->Clear(); }
    void BandChangeProc() { ClearTable(); }
    void ModeChangeProc() { ClearTable(); }
    void SetTxEnabled(bool value);
    bool TxEnabled() const { return FTxEnabled; }
    void SetDoAutoCall(const QString& call);
    QString DoAutoCall() const { return FDoAutoCall; }
    bool DoAutoAnswer = false;
    bool Transmitting = false;
    int CountDecodes = 3;
    uint64_t AutoCallMask = 0;
    QStringList AutoCalls, AutoHideCalls;
    int AutoCallTryCount = 0;
    void SetAutoCallMask();
    // Builds the Reply of a row (and sends it with `send`).
    void PrepareReply(int row, bool send);
    void SendReply();
    QByteArray SendPacket;
    void SetStatusText(const QString& text);
    // The menu states, sort order and column layout into the view file (the
    // window stays open).
    void SaveViewSettings();
    // The filters as the menu's check marks say.
    TJTViewFilters Filters() const;
    // A menu item by its name (null when none).
    QAction* MenuItem(const QString& name) const;
    bool Checked(const QString& name) const;
    // The pop-up menu's visibility rules for the active link.
    void PopupMenuPopup();
    // Title click on a display column.
    void TitleClick(int column);
    // A click on a row with the keyboard modifiers held.
    void RowClick(int row, Qt::KeyboardModifiers modifiers);
    // The hint for the mouse over a cell.
    void CellHint(int row, int column, const QPoint& globalPos);

    TJTCallsModel* Model = nullptr;
    TGridColumnModel* Columns = nullptr;
    QTableView* CallsGrid = nullptr;
    QLabel* StatusBar = nullptr;
    QMenu* PopupMenu = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    QStringList CheckItemProperties() const;
    void TakeFontHeight();
    void StopAutoCall();
    void RepeatReply();
    QString FDoAutoCall;
    int FAutoCallTryCount = 0;
    bool FTxEnabled = false;
    int FReplyRow = -1;
    int FCallsGridFontHeight = 0;
    QList<QAction*> FCheckItems;
};

// The open decodes window; null when closed.
TJTActiveCallsForm* JTActiveCallsForm();
TJTActiveCallsForm* CreateJTActiveCallsForm(QWidget* parent = nullptr);
