/*
 * Builds the datagrams that the reader tests parse directly and the link tests send over UDP. Each
 * builder writes the common header and then appends its fields in wire order; nothing in the bytes
 * names a field, so order and width must match what the reader expects. The structs hold defaults
 * that describe one and the same contact, so a test changes just the values it is about. The
 * Status and QSO Logged builders can also stop early, which gives the cut datagrams for the end
 * checks.
 */
#pragma once
// WSJT-X-side datagrams written with the project's data-stream writers, as
// WSJT-X 2.6 sends them (schema 3, with the trailing fields of that schema).
#include "digital/links/WSJTMessages.h"
#include "Utils/net/Utils_QtDataStream.h"
#include <QByteArray>

// The type is written unchecked, so a test can pass a bare number such as 7.
inline QByteArray WsjtSideHeader(uint32_t type)
{
    QByteArray b;
    WriteQtUInt32(b, WSJTMagic);
    WriteQtUInt32(b, 3);
    WriteQtUInt32(b, type);
    return b;
}

inline QByteArray WsjtSideHeartbeat(const QByteArray& id)
{
    QByteArray b = WsjtSideHeader(wsjtHeartbeat);
    WriteQtByteArray(b, id);
    // The highest schema the sender offers, a field of its own beside the schema in the header.
    WriteQtUInt32(b, 3);
    WriteQtByteArray(b, "2.6.1");
    WriteQtByteArray(b, "abc123");
    return b;
}

// The report is left unpadded on purpose of the checks: -7 here has to show as -07 in the QSO
// entry.
struct TWsjtSideStatus {
    QByteArray Id = "WSJT-X";
    uint64_t Dial = 14074000;
    QByteArray Mode = "FT8", DXCall = "K1ABC", Report = "-7", TxMode = "FT8";
    bool TxEnabled = false, Transmitting = false, Decoding = false;
    int32_t RxDF = 1200, TxDF = 1500;
    QByteArray DECall = "DL1XYZ", DEGrid = "JO62", DXGrid = "FN42";
};

// Fields up to and with Fast_mode; `trailing` adds Tx_first and the schema 3 fields.
inline QByteArray WsjtSideStatus(const TWsjtSideStatus& s, bool trailing = true)
{
    QByteArray b = WsjtSideHeader(wsjtStatus);
    WriteQtByteArray(b, s.Id);
    WriteQtUInt64(b, s.Dial);
    WriteQtByteArray(b, s.Mode);
    WriteQtByteArray(b, s.DXCall);
    WriteQtByteArray(b, s.Report);
    WriteQtByteArray(b, s.TxMode);
    WriteQtBool(b, s.TxEnabled);
    WriteQtBool(b, s.Transmitting);
    WriteQtBool(b, s.Decoding);
    // The cast keeps the 32 bits of a negative offset: -1000 goes out as 4294966296 and reads back
    // as -1000 when taken as signed.
    WriteQtUInt32(b, uint32_t(s.RxDF));
    WriteQtUInt32(b, uint32_t(s.TxDF));
    WriteQtByteArray(b, s.DECall);
    WriteQtByteArray(b, s.DEGrid);
    WriteQtByteArray(b, s.DXGrid);
    WriteQtBool(b, false);  // Tx watchdog
    WriteQtByteArray(b, QByteArray());  // sub-mode
    WriteQtBool(b, false);  // fast mode
    if (trailing) {
        // A single raw byte without a length before it.
        b.append('\0');                     // special operation mode
        WriteQtUInt32(b, 0xFFFFFFFFu);      // frequency tolerance
        WriteQtUInt32(b, 15);               // T/R period
        WriteQtByteArray(b, "Default");     // configuration name
        WriteQtByteArray(b, "K1ABC DL1XYZ JO62");  // Tx message
    }
    return b;
}

inline QByteArray WsjtSideDecode(const QByteArray& message, int32_t snr = -12, uint32_t df = 1234, bool isNew = true,
                                 const QByteArray& id = "WSJT-X")
{
    QByteArray b = WsjtSideHeader(wsjtDecode);
    WriteQtByteArray(b, id);
    WriteQtBool(b, isNew);
    // Milliseconds since midnight, here 12:00:15.
    WriteQtUInt32(b, 12 * 3600000 + 15000);
    WriteQtInt32(b, snr);
    WriteQtDouble(b, 0.2);
    WriteQtUInt32(b, df);
    WriteQtByteArray(b, "~");
    WriteQtByteArray(b, message);
    WriteQtBool(b, false);
    WriteQtBool(b, false);
    return b;
}

struct TWsjtSideLogged {
    QByteArray Id = "WSJT-X";
    // Days with the time as fraction: On is noon and Off 60 seconds later.
    TDateTime Off = 45000.5 + 60.0 / 86400, On = 45000.5;
    QByteArray Call = "K1ABC", Grid = "FN42";
    uint64_t Dial = 14075500;  // the Tx frequency: the Status's dial 14 074 000 + Tx DF 1 500
    QByteArray Mode = "FT8", Sent = "-07", Received = "-12", Power = "50", Comments = "tnx", Name = "Bob";
    QByteArray Operator, MyCall = "DL1XYZ", MyGrid = "JO62", ExchSent, ExchReceived, Propagation;
};

// All fields, or up to `fields` (12 = through Date_Time_On).
inline QByteArray WsjtSideLogged(const TWsjtSideLogged& q, int fields = 18)
{
    QByteArray b = WsjtSideHeader(wsjtQSOLogged);
    // Counts fields whether written or not, so the output is always an unbroken run from the Id
    // on. With 13, Operator is tested at n = 12 and written, MyCall at n = 13 and left out. Each
    // field needs its own n++ test; one written without it would also appear in cut datagrams and
    // shift the numbering.
    int n = 0;
    auto bytes = [&](const QByteArray& v) { if (n++ < fields) WriteQtByteArray(b, v); };
    bytes(q.Id);
    if (n++ < fields) WriteQtDateTime(b, q.Off);
    bytes(q.Call);
    bytes(q.Grid);
    if (n++ < fields) WriteQtUInt64(b, q.Dial);
    bytes(q.Mode);
    bytes(q.Sent);
    bytes(q.Received);
    bytes(q.Power);
    bytes(q.Comments);
    bytes(q.Name);
    if (n++ < fields) WriteQtDateTime(b, q.On);
    bytes(q.Operator);
    bytes(q.MyCall);
    bytes(q.MyGrid);
    bytes(q.ExchSent);
    bytes(q.ExchReceived);
    bytes(q.Propagation);
    return b;
}

// The ADIF text goes in as given, so the caller must make the lengths in its tags right, as in
// <call:5>K1ABC.
inline QByteArray WsjtSideLoggedADIF(const QByteArray& id, const QByteArray& adif)
{
    QByteArray b = WsjtSideHeader(wsjtLoggedADIF);
    WriteQtByteArray(b, id);
    WriteQtByteArray(b, adif);
    return b;
}
