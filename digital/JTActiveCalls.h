#pragma once
// Topics: the decoded-message rules of the WSJT-X decodes window (parsing,
// the automatic choice of a station), its rows and the window itself.
#include <QAbstractTableModel>
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class QTableView;
class QLabel;

// What a decoded message says.
struct TJTMessageParse {
    QString Call, Grid;
    bool IsCQ = false, IsMyCall = false;
    int WordCount = 0;
};
TJTMessageParse ParseJTMessage(const QString& message, const QString& myCall);
// "+" or "-" and two digits.
bool IsJTReport(const QString& text);
// Four characters: two letters A-R, two digits.
bool IsGrid4(const QString& text);

// One row of the decodes table.
struct TJTCallRow {
    QString Call, Grid;
    int32_t DB = 0;
    double DeltaTime = 0;
    uint32_t DeltaFreq = 0;
    QString ModeStr, Message, TxMode;
    uint32_t TimeMessage = 0;
    bool LowConfidence = false;
    uint32_t CountryStatus = 0;
    bool IsCQ = false, IsMyCall = false, IsSelectedDXCall = false;
    bool LoTWUser = false, eQSLUser = false, HamlogUser = false;
    QString Country;    // main prefix
    int32_t Distance = 0;  // km
    QByteArray MessageBytes, TxModeBytes;  // as received: a Reply carries them back unchanged
};

// The call-list test of auto call: equal, or matching an entry as a mask
// ("*" any run of characters, "?" any one).
bool InAutoCallList(const QString& call, const QStringList& calls);
// The hide-list test: an entry is a mask of the program's mask scanner
// that must match the whole call.
bool InHideCallsList(const QString& call, const QStringList& masks);
// The auto-call choice among `rows`: the index of the row to call, -1 for
// none. Call list first, then the call typed in QSO entry, then the highest
// masked status; the first of equals wins.
struct TAutoCallChoice {
    uint64_t Mask = 0;
    QStringList Calls;
    QString EntryCall;  // the QSO entry call edit
    bool EntryExists = true;
    bool HideBandWorked = false, HideWorked = false;
};
int ChooseAutoCall(const std::vector<TJTCallRow>& rows, const TAutoCallChoice& choice);

// The follow-up of a running automatic call at the end of a period.
enum class TAutoCallFollowUp { Nothing, Repeat, RepeatAndReset, GiveUp };
struct TAutoCallFollowUpResult {
    TAutoCallFollowUp Action = TAutoCallFollowUp::Nothing;
    int Row = -1;  // the row of the called station, -1 when not heard
};
TAutoCallFollowUpResult AutoCallFollowUp(const std::vector<TJTCallRow>& rows, const QString& doAutoCall, int tryCount,
                                         int tryLimit);

// The auto-call conditions of the setup dialog: key, default, status bit.
struct TAutoCallCondition {
    const char* Key;
    const char* Caption;
    bool Default;
    uint32_t Bit;
};
const std::vector<TAutoCallCondition>& AutoCallConditions();

// The view filters of the pop-up menu.
struct TJTViewFilters {
    bool HideWorked = false, HideBand = false, HideBandMode = false;
    QStringList HideContinents;  // "EU", "AS", "NA", "SA", "AF", "OC"
    bool HideCallsNotForAlarmed = false, HideCallsNotForColored = false;
    bool OnlyAlarmed = false, OnlyColored = false, OnlyCQ = false;
    bool OnlyLoTW = false, OnlyeQSL = false, OnlyHamlog = false;
    bool NotUsersNotForAlarmed = false, NotUsersNotForColored = false;
};
// True when a decode (users flags filled) of that continent is listed.
// `alarmed`: its spot alarm status is a new call or better; `coloured`: a
// highlighted new or not-confirmed status bit is set. Decodes of the own
// call or the selected DX call skip the filters.
bool JTDecodeListed(const TJTCallRow& row, const QString& continent, bool alarmed, bool coloured,
                    const TJTViewFilters& filters);

// The columns of the decodes grid, in design order.
enum TJTColumn {
    jtcCall, jtcGrid, jtcDB, jtcDeltaTime, jtcDeltaFreq, jtcMessage, jtcModeStr, jtcLoTWUser, jtcEQSLUser,
    jtcHamlogUser, jtcCountry, jtcDistance, jtcColumnCount
};
// Field name of a column (as the sort order names it).
QString JTColumnField(int column);

// How a cell is drawn while a WSJT-X family link is active. Invalid
// colours leave the grid's own.
struct TJTCellLook {
    QColor FontColor, Background;
    bool Bold = false, Italic = false, Underline = false;
    bool Blank = false;  // a user column showing nothing
};
TJTCellLook JTCellLook(const TJTCallRow& row, int column);

// The sort order of the table: a field and then Call, both in one
// direction; empty Field: table order.
struct TJTSortOrder {
    QString Field;
    bool Descending = false;
};
QString JTSortOrderText(const TJTSortOrder& order);
TJTSortOrder JTSortOrderFromText(const QString& text);
// A title click: Message clears the order; another column sorts by it,
// descending when it was sorted ascending.
TJTSortOrder JTSortOrderAfterTitleClick(const TJTSortOrder& current, int column);

class TJTCallsModel : public QAbstractTableModel {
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
