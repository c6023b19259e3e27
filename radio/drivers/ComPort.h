#pragma once
// The program's serial port (TComPort) on QSerialPort.
#include "radio/drivers/BackEnd.h"
#include "cwkey/ComPortLines.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class QSerialPort;
class TZrByteArray;

enum TBaudRate { br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200, br38400, br56000, br57600, br115200 };
enum TByteSize { bs5, bs6, bs7, bs8 };
enum TParity { ptNONE, ptODD, ptEVEN, ptMARK, ptSPACE };
enum TStopbits { sb1BITS, sb1HALFBITS, sb2BITS };
enum TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };
enum TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };

// 110 ... 115200 for br110 ... br115200; the settings store the ordinal.
int32_t BaudRateValue(TBaudRate rate);
// The ordinal of a stored number, clamped to br110..br115200.
TBaudRate BaudRateFromOrdinal(int ordinal);

// The program's serial port. Opened by name ("/dev/ttyUSB0"; a bare
// "COM3" is taken as is). Both modes wait with bounded waits on the
// port: a read waits at most ReadTimeout, a write at most WriteTimeout,
// CanRead at most its time-out. In asynchronous mode a read returns what
// is waiting; in blocking mode it waits up to ReadTimeout for the count.
//
// A port belongs to the thread that opened it: it is opened, used and
// closed there (the CAT engine's thread, or the main thread for ports with
// OnReadByte). No lock is held inside.
class TComPort : public TComPortLines, public TBackEnd {
public:
    TComPort(QObject* owner = nullptr, bool asynchrMode = true);
    ~TComPort() override;
    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;

    // Reports "Port allready connected!" (already open) when already
    // open and returns false. Otherwise opens and configures the port; with
    // startReadThread, OnReadByte is raised on the main thread (program
    // state 2) whenever bytes arrive. A port that cannot be opened or
    // configured (a baud rate the driver refuses) stays closed: false, and
    // LastError says why.
    bool Connect(bool startReadThread, uint32_t timeOut = 0);
    void Close();
    bool Connected() const;
    void SetConnected(bool value);
    // Why the last open or configuration failed; empty after a success.
    QString LastError() const { return FLastError; }
    // The operating-system handle (a file descriptor); -1 while closed.
    int Handle() const;

    QString PortName() const { return FPortName; }
    // An open port is closed, renamed and opened again.
    void SetPortName(const QString& name);

    TBaudRate BaudRate() const { return FBaudRate; }
    TByteSize ByteSize() const { return FByteSize; }
    TParity Parity() const { return FParity; }
    TStopbits Stopbits() const { return FStopbits; }
    TDTRFlowControl ControlDTR() const { return FControlDTR; }
    TRTSFlowControl ControlRTS() const { return FControlRTS; }
    // A changed value is stored and, on an open port, the whole
    // configuration is applied again (both queues emptied). False when the
    // open port refused it (LastError says why); the value stays stored.
    bool SetBaudRate(TBaudRate value);
    bool SetByteSize(TByteSize value);
    bool SetParity(TParity value);
    bool SetStopbits(TStopbits value);
    bool SetControlDTR(TDTRFlowControl value);
    bool SetControlRTS(TRTSFlowControl value);

    // Ignored while open; otherwise clamped to 2..8192.
    uint32_t InBufSize() const { return FInBufSize; }
    uint32_t OutBufSize() const { return FOutBufSize; }
    void SetInBufSize(uint32_t value);
    void SetOutBufSize(uint32_t value);

    uint32_t ReadTimeout() const { return FReadTimeout; }
    uint32_t WriteTimeout() const { return FWriteTimeout; }
    void SetReadWriteTimeouts(uint32_t readTimeout, uint32_t writeTimeout);
    bool AsynchrMode() const { return FAsynchrMode; }

    // Empty the input or output queue (nothing while closed).
    void ClearRXBuffer();
    void ClearTXBuffer();

    // Bytes written: 0 when closed or nothing to write; fewer when the
    // write time-out passed (the rest is dropped).
    int WriteBytes(const TZrByteArray& byteArray, int count);
    int WriteBytes(const QByteArray& bytes);
    int WriteString(const QByteArray& s) { return WriteBytes(s); }
    bool WriteByte(uint8_t b);
    // Bytes read into byteArray (it takes that size); 0 when closed.
    int ReadBytes(TZrByteArray& byteArray, int count);
    QByteArray ReadAll();
    bool ReadByte(uint8_t& b);
    // Bytes waiting; -1 when closed.
    int WaitingData();
    // True at once when bytes are waiting, else waits for bytes up to
    // timeout ms.
    bool CanRead(uint32_t timeout);

    // Modem lines (false on a closed port or one without them).
    bool SetRTS(bool on) override;
    bool SetDTR(bool on) override;
    bool CTS() override;
    bool DSR() override;

    std::function<void(uint32_t count)> OnReadByte;

private:
    void Open();
    bool ApplyConfiguration();
    template <class T>
    bool ChangeSetting(T& field, T value);
    bool WaitForBytes(int wanted, uint32_t timeout);
    bool LineCall(const std::function<bool(QSerialPort&)>& call);

    QString FPortName;
    std::unique_ptr<QSerialPort> FPort;
    TBaudRate FBaudRate = br9600;
    TByteSize FByteSize = bs8;
    TParity FParity = ptNONE;
    TStopbits FStopbits = sb1BITS;
    TDTRFlowControl FControlDTR = dtrDisable;
    TRTSFlowControl FControlRTS = rtsDisable;
    uint32_t FInBufSize = 1024, FOutBufSize = 1024;
    uint32_t FReadTimeout = 500, FWriteTimeout = 500;
    bool FAsynchrMode;
    bool FStartReadThread = false;
    uint32_t FConnectTimeOut = 0;
    QString FLastError;
};
