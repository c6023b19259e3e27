#pragma once
// The WSJT-X network protocol's datagrams as the link reads and writes them:
// pure functions from bytes to records and back.
#include "Utils/core/Utils_DateTime.h"
#include <QByteArray>
#include <QString>
#include <cstdint>

constexpr uint32_t WSJTMagic = 0xADBCCBDAu;
constexpr uint32_t WSJTSchemaSent = 2;
enum TWSJTMessageType : uint32_t {
    wsjtHeartbeat = 0, wsjtStatus = 1, wsjtDecode = 2, wsjtClear = 3, wsjtReply = 4, wsjtQSOLogged = 5,
    wsjtHaltTx = 8, wsjtLoggedADIF = 12
};

// The message type at offset 8; -1 for a datagram shorter than 12 bytes.
int64_t WSJTMessageType(const QByteArray& datagram);
// The Id of any message that carries one (it is the first field); empty otherwise.
QByteArray WSJTMessageId(const QByteArray& datagram);

// A protocol text as this program shows it: UTF-8 when valid, else ANSI.
QString WSJTText(const QByteArray& bytes);
// A text as the protocol carries it: UTF-8.
QByteArray WSJTBytes(const QString& text);

struct TWSJTData_Status {
    QByteArray Id;
    uint64_t Dial_Frequency = 0;
    QByteArray Mode, DX_call, Report, Tx_Mode;
    bool Tx_Enabled = false, Transmitting = false, Decoding = false;
    int32_t Rx_DF = 0, Tx_DF = 0;
    QByteArray DE_call, DE_grid, DX_grid;
    bool Tx_Watchdog = false;
    QByteArray Sub_mode;
    bool Fast_mode = false;
    uint8_t Tx_first = 0;
};
struct TWSJTData_Decode {
    QByteArray Id;
    bool New = false;
    uint32_t Time = 0;
    int32_t snr = 0;
    double Delta_time = 0;
    uint32_t Delta_frequency = 0;
    QByteArray Mode, Message;
    bool Low_confidence = false, Off_air = false;
};
struct TWSJTData_QSOLogged {
    QByteArray Id;
    TDateTime Date_Time_Off = 0;
    QByteArray DX_call, DX_grid;
    uint64_t Dial_frequency = 0;
    QByteArray Mode, Report_send, Report_received, Tx_power, Comments, Name;
    TDateTime Date_Time_On = 0;
    QByteArray Operator_call, My_call, My_grid, Exchange_sent, Exchange_received, ADIF_Propagation_mode;
};

// How far a received message was read: the number of fields taken (the Id
// is field 1), and whether the message is complete enough to act on.
struct TWSJTReadResult {
    int Fields = 0;
    bool Complete = false;
};
// Read from offset 12 with the end checks: after each required field at
// least one byte must follow, else the message is dropped (Complete false;
// the fields read so far stay in the record). Trailing fields of later
// schemas are ignored. A dial frequency that is neither 0 nor a radio's
// (IsRadioFrequencyHz) refuses the Status like a field that does not fit.
TWSJTReadResult ReadWSJTStatus(const QByteArray& datagram, TWSJTData_Status& status);
TWSJTReadResult ReadWSJTDecode(const QByteArray& datagram, TWSJTData_Decode& decode);
// Throws EZrException for a date no calendar holds and for a frequency
// that is neither 0 nor a radio's.
TWSJTReadResult ReadWSJTQSOLogged(const QByteArray& datagram, TWSJTData_QSOLogged& logged);

// The frequencies of a logged QSO in Hz: the message's own Tx frequency;
// without one (0), the last Status's dial plus its Tx offset. The receive
// frequency is the Status's dial plus its Rx offset when that Status is of
// the QSO's dial (its Tx frequency is the message's), else the Tx frequency.
// Both 0 when neither gives one; a Status frequency is taken only when the
// dial and its offset make a radio's frequency.
struct TWSJTQSOFreqs {
    uint64_t TxHz = 0, RxHz = 0;
};
TWSJTQSOFreqs WSJTQSOFreqs(uint64_t loggedTxHz, uint64_t statusDialHz, int32_t txDF, int32_t rxDF);

// The report as sign and at least two digits (+07, -15, +00); "???" for a
// text that is no integer.
QString FormatReport(const QString& report);

// Datagrams sent (magic, schema 2, type, then the fields).
QByteArray WSJTHeader(uint32_t type);
QByteArray BuildWSJTHeartbeat(const QByteArray& id);
struct TWSJTReplyData {
    uint32_t Time = 0;
    int32_t snr = 0;
    double Delta_time = 0;
    uint32_t Delta_frequency = 0;
    QByteArray Mode, Message;
    bool Low_confidence = false;
};
QByteArray BuildWSJTReply(const QByteArray& id, const TWSJTReplyData& reply);
QByteArray BuildWSJTHaltTx(const QByteArray& id);
