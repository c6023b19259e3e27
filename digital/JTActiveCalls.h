#pragma once
// Topics: the decoded-message rules of the WSJT-X decodes window (parsing,
// the automatic choice of a station), its rows and the window itself.
#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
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
    QByteArray MessageBytes, TxModeBytes;  // as received: a Reply carries them back unchanged
};

// The call-list test of auto call: equal, or matching an entry as a mask
// ("*" any run of characters, "?" any one).
bool InAutoCallList(const QString& call, const QStringList& calls);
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

class TJTCallsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A decode is appended (rows inserted), never a model reset.
    void Append(const TJTCallRow& row);
    void Clear();
    const std::vector<TJTCallRow>& Rows() const { return FRows; }

private:
    std::vector<TJTCallRow> FRows;
};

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
    bool UseAutoCall = false, UseAutoAnswer = false;
    void SetAutoCallMask();
    // Builds the Reply of a row (and sends it with `send`).
    void PrepareReply(int row, bool send);
    void SendReply();
    QByteArray SendPacket;
    void SetStatusText(const QString& text);

    TJTCallsModel* Model = nullptr;
    QTableView* CallsGrid = nullptr;
    QLabel* StatusBar = nullptr;

private:
    void StopAutoCall();
    void RepeatReply();
    QString FDoAutoCall;
    int FAutoCallTryCount = 0;
    bool FTxEnabled = false;
    int FReplyRow = -1;
};

// The open decodes window; null when closed.
TJTActiveCallsForm* JTActiveCallsForm();
TJTActiveCallsForm* CreateJTActiveCallsForm(QWidget* parent = nullptr);
