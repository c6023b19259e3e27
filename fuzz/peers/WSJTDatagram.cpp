// The WSJT-X datagrams (Status, Decode, QSO Logged and the others the link
// takes). The input is datagrams back to back, each beginning with the
// protocol's magic number; they are read one after another as the link
// reads them, the QSO frequencies worked out from the last Status, and each
// handed to the link itself (no log open: a QSO Logged is refused with its
// error).
// Oracle: a message read complete, written again field by field, reads to
// the same record.
#include "fuzz/support/FuzzSupport.h"
#include "digital/ExtProgData.h"
#include "digital/links/WSJTExtProg.h"
#include "digital/links/WSJTMessages.h"
#include "Utils/core/ZrException.h"
#include "Utils/net/Utils_QtDataStream.h"
#include <cstring>
#include <memory>

namespace {

QByteArray Header(const QByteArray& datagram) { return datagram.left(12); }

QByteArray WriteStatus(const QByteArray& header, const TWSJTData_Status& s)
{
    QByteArray b = header;
    WriteQtByteArray(b, s.Id);
    WriteQtUInt64(b, s.Dial_Frequency);
    for (const QByteArray* v : {&s.Mode, &s.DX_call, &s.Report, &s.Tx_Mode})
        WriteQtByteArray(b, *v);
    WriteQtBool(b, s.Tx_Enabled);
    WriteQtBool(b, s.Transmitting);
    WriteQtBool(b, s.Decoding);
    WriteQtInt32(b, s.Rx_DF);
    WriteQtInt32(b, s.Tx_DF);
    for (const QByteArray* v : {&s.DE_call, &s.DE_grid, &s.DX_grid})
        WriteQtByteArray(b, *v);
    WriteQtBool(b, s.Tx_Watchdog);
    WriteQtByteArray(b, s.Sub_mode);
    WriteQtBool(b, s.Fast_mode);
    b.append(char(s.Tx_first));
    b.append('\0');  // a trailing field of a later schema
    return b;
}

bool SameStatus(const TWSJTData_Status& a, const TWSJTData_Status& b)
{
    return a.Id == b.Id && a.Dial_Frequency == b.Dial_Frequency && a.Mode == b.Mode && a.DX_call == b.DX_call &&
           a.Report == b.Report && a.Tx_Mode == b.Tx_Mode && a.Tx_Enabled == b.Tx_Enabled &&
           a.Transmitting == b.Transmitting && a.Decoding == b.Decoding && a.Rx_DF == b.Rx_DF && a.Tx_DF == b.Tx_DF &&
           a.DE_call == b.DE_call && a.DE_grid == b.DE_grid && a.DX_grid == b.DX_grid && a.Tx_Watchdog == b.Tx_Watchdog &&
           a.Sub_mode == b.Sub_mode && a.Fast_mode == b.Fast_mode;
}

QByteArray WriteDecode(const QByteArray& header, const TWSJTData_Decode& d)
{
    QByteArray b = header;
    WriteQtByteArray(b, d.Id);
    WriteQtBool(b, d.New);
    WriteQtUInt32(b, d.Time);
    WriteQtInt32(b, d.snr);
    WriteQtDouble(b, d.Delta_time);
    WriteQtUInt32(b, d.Delta_frequency);
    WriteQtByteArray(b, d.Mode);
    WriteQtByteArray(b, d.Message);
    WriteQtBool(b, d.Low_confidence);
    WriteQtBool(b, d.Off_air);
    return b;
}

bool SameDecode(const TWSJTData_Decode& a, const TWSJTData_Decode& b)
{
    // The time offset by its bits: a NaN is a value like any other here.
    return a.Id == b.Id && a.New == b.New && a.Time == b.Time && a.snr == b.snr &&
           std::memcmp(&a.Delta_time, &b.Delta_time, sizeof(double)) == 0 && a.Delta_frequency == b.Delta_frequency &&
           a.Mode == b.Mode && a.Message == b.Message && a.Low_confidence == b.Low_confidence;
}

QList<QByteArray> Datagrams(const QByteArray& input)
{
    QByteArray magic;
    WriteQtUInt32(magic, WSJTMagic);
    QList<QByteArray> out;
    qsizetype from = 0;
    while (from < input.size() && out.size() < 16) {
        qsizetype next = input.indexOf(magic, from + 1);
        if (next < 0)
            next = input.size();
        out.append(input.mid(from, next - from));
        from = next;
    }
    return out;
}

TWSJT_ExtProg& Link()
{
    static TWSJT_ExtProg* link = [] {
        auto* l = new TWSJT_ExtProg(epWSJT);
        l->OnHandlingError = [](const QString&) {};
        return l;
    }();
    return *link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    TWSJTData_Status lastStatus;
    for (const QByteArray& datagram : Datagrams(FuzzBytes(data, size))) {
        WSJTMessageType(datagram);
        WSJTMessageId(datagram);
        switch (WSJTMessageType(datagram)) {
        case wsjtStatus: {
            TWSJTData_Status s;
            const TWSJTReadResult r = ReadWSJTStatus(datagram, s);
            if (!r.Complete)
                break;
            lastStatus = s;
            FormatReport(WSJTText(s.Report));
            TWSJTData_Status again;
            FUZZ_CHECK(ReadWSJTStatus(WriteStatus(Header(datagram), s), again).Complete);
            FUZZ_CHECK(SameStatus(again, s));
            break;
        }
        case wsjtDecode: {
            TWSJTData_Decode d;
            if (!ReadWSJTDecode(datagram, d).Complete)
                break;
            WSJTText(d.Message);
            TWSJTData_Decode again;
            FUZZ_CHECK(ReadWSJTDecode(WriteDecode(Header(datagram), d), again).Complete);
            FUZZ_CHECK(SameDecode(again, d));
            break;
        }
        case wsjtQSOLogged: {
            TWSJTData_QSOLogged q;
            try {
                if (!ReadWSJTQSOLogged(datagram, q).Complete)
                    break;
            } catch (const EZrException&) {
                break;  // a date no calendar holds: refused
            }
            WSJTQSOFreqs(q.Dial_frequency, lastStatus.Dial_Frequency, lastStatus.Tx_DF, lastStatus.Rx_DF);
            for (const QByteArray* v : {&q.DX_call, &q.Mode, &q.Report_send, &q.Report_received, &q.Comments, &q.Name})
                WSJTText(*v);
            break;
        }
        default:
            break;
        }
        Link().HandleDatagram(datagram);
    }
    return 0;
}
