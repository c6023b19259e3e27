/*
 * Runs a serial port on QSerialPort: opening and configuring it, reads and writes bounded by
 * time-outs, and the modem lines. Open builds the QSerialPort and ApplyConfiguration puts the
 * stored settings on it; a port that fails at either stays closed. Reads pass through
 * WaitForBytes, writes through WriteBytes and the lines through LineCall, which clear the port's
 * error afterwards. On a closed port these calls give 0, -1, false or nothing without touching it.
 */
#include "ComPort.h"
#include "ZrByteArray.h"
#include "Utils/core/Utils_Thread.h"
#include <QDeadlineTimer>
#include <QSerialPort>
#include <algorithm>

namespace {

// Indexed by the ordinal of TBaudRate, so the order must follow the enum: br9600 is 6 and
// BaudRates[6] is 9600.
constexpr int32_t BaudRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};

uint32_t ClampBufSize(uint32_t value)
{
    return std::clamp<uint32_t>(value, 2, 8192);
}

}  // namespace

int32_t BaudRateValue(TBaudRate rate)
{
    return BaudRates[std::clamp(int(rate), 0, int(br115200))];
}

TBaudRate BaudRateFromOrdinal(int ordinal)
{
    return TBaudRate(std::clamp(ordinal, 0, int(br115200)));
}

TComPort::TComPort(QObject* /*owner*/, bool asynchrMode) : FAsynchrMode(asynchrMode) {}

TComPort::~TComPort()
{
    Close();
}

bool TComPort::Connect(bool startReadThread, uint32_t timeOut)
{
    if (Connected()) {
        ReportFailure(TFailureKind::AlreadyOpen, "Port allready connected!");
        return false;
    }
    // Stored ahead of Open, which reads it to decide whether to connect readyRead; SetConnected
    // and SetPortName later open with the same choice.
    FStartReadThread = startReadThread;
    FConnectTimeOut = timeOut;
    Open();
    return Connected();
}

void TComPort::Open()
{
    FLastError.clear();
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(FPortName);
    if (FPortName.isEmpty() || !port->open(QIODevice::ReadWrite)) {
        FLastError = FPortName.isEmpty() ? QStringLiteral("No port name") : port->errorString();
        return;
    }
    FPort = std::move(port);
    if (!ApplyConfiguration()) {
        const QString error = FLastError;
        Close();
        FLastError = error;
        return;
    }
    if (FStartReadThread) {
        QSerialPort* raw = FPort.get();
        // The port is also the connection's context, so the handler goes with it. Only the count
        // is passed on: the bytes stay in the port until someone reads them.
        QObject::connect(raw, &QSerialPort::readyRead, raw, [this, raw] {
            if (HandOffGatedByState() && ProgramState() != psWorking)
                return;
            const qint64 count = raw->bytesAvailable();
            if (count > 0 && OnReadByte)
                OnReadByte(uint32_t(count));
        });
    }
}

void TComPort::Close()
{
    if (!FPort)
        return;
    FPort->close();
    FPort.reset();
}

bool TComPort::Connected() const
{
    return FPort && FPort->isOpen();
}

void TComPort::SetConnected(bool value)
{
    if (value == Connected())
        return;
    if (value)
        Open();
    else
        Close();
}

int TComPort::Handle() const
{
    return Connected() ? int(FPort->handle()) : -1;
}

void TComPort::SetPortName(const QString& name)
{
    if (name == FPortName)
        return;
    const bool wasOpen = Connected();
    Close();
    FPortName = name;
    if (wasOpen)
        Open();
}

// Needs FPort set. The settings go on one by one and the first refusal ends it, leaving the
// earlier ones applied.
bool TComPort::ApplyConfiguration()
{
    QSerialPort& port = *FPort;
    const QString where = " (" + FPortName + "): ";
    const int32_t baud = BaudRateValue(FBaudRate);
    if (!port.setBaudRate(baud)) {
        FLastError = "Baud rate " + QString::number(baud) + " refused" + where + port.errorString();
        return false;
    }
    // QSerialPort::DataBits has the bit count as its value: bs8 is 3, and 3 + 5 gives Data8.
    if (!port.setDataBits(QSerialPort::DataBits(int(FByteSize) + 5))) {
        FLastError = QString::number(int(FByteSize) + 5) + " data bits refused" + where + port.errorString();
        return false;
    }
    // Indexed by TParity, so both orders must agree, as with stopBits and TStopbits below.
    static constexpr QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                      QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                      QSerialPort::SpaceParity};
    if (!port.setParity(parities[FParity])) {
        FLastError = "Parity refused" + where + port.errorString();
        return false;
    }
    static constexpr QSerialPort::StopBits stopBits[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                        QSerialPort::TwoStop};
    if (!port.setStopBits(stopBits[FStopbits])) {
        FLastError = "Stop bits refused" + where + port.errorString();
        return false;
    }
    // With the RTS handshake the driver moves the line itself, and QSerialPort refuses
    // setRequestToSend then.
    const bool rtsHandshakeOn = FControlRTS == rtsHandshake;
    if (!port.setFlowControl(rtsHandshakeOn ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl)) {
        FLastError = "Flow control refused" + where + port.errorString();
        return false;
    }
    // The line states of enable and disable; a port without modem lines (a
    // pseudo-terminal) refuses them, which is no reason not to work.
    port.setDataTerminalReady(FControlDTR != dtrDisable);
    if (!rtsHandshakeOn)
        port.setRequestToSend(FControlRTS != rtsDisable);
    port.clearError();
    port.clear(QSerialPort::AllDirections);
    return true;
}

// On a closed port the value is only stored, and Open applies it. An equal value returns early,
// which spares a running exchange the emptying of both queues.
template <class T>
bool TComPort::ChangeSetting(T& field, T value)
{
    if (field == value)
        return true;
    field = value;
    if (!Connected())
        return true;
    FLastError.clear();
    return ApplyConfiguration();
}

bool TComPort::SetBaudRate(TBaudRate value) { return ChangeSetting(FBaudRate, value); }
bool TComPort::SetByteSize(TByteSize value) { return ChangeSetting(FByteSize, value); }
bool TComPort::SetParity(TParity value) { return ChangeSetting(FParity, value); }
bool TComPort::SetStopbits(TStopbits value) { return ChangeSetting(FStopbits, value); }
bool TComPort::SetControlDTR(TDTRFlowControl value) { return ChangeSetting(FControlDTR, value); }
bool TComPort::SetControlRTS(TRTSFlowControl value) { return ChangeSetting(FControlRTS, value); }

void TComPort::SetInBufSize(uint32_t value)
{
    if (!Connected())
        FInBufSize = ClampBufSize(value);
}

void TComPort::SetOutBufSize(uint32_t value)
{
    if (!Connected())
        FOutBufSize = ClampBufSize(value);
}

void TComPort::SetReadWriteTimeouts(uint32_t readTimeout, uint32_t writeTimeout)
{
    FReadTimeout = readTimeout;
    FWriteTimeout = writeTimeout;
}

void TComPort::ClearRXBuffer()
{
    if (Connected())
        FPort->clear(QSerialPort::Input);
}

void TComPort::ClearTXBuffer()
{
    if (Connected())
        FPort->clear(QSerialPort::Output);
}

int TComPort::WriteBytes(const TZrByteArray& byteArray, int count)
{
    return WriteBytes(byteArray.Bytes().left(std::max(count, 0)));
}

int TComPort::WriteBytes(const QByteArray& bytes)
{
    if (!Connected() || bytes.isEmpty())
        return 0;
    QSerialPort& port = *FPort;
    if (port.write(bytes) < 0) {
        port.clearError();
        return 0;
    }
    // One deadline covers the whole write, however many partial waits it takes. Each wait gets at
    // least 1 ms, as the deadline may pass between the check and the call.
    const QDeadlineTimer deadline(FWriteTimeout);
    while (port.bytesToWrite() > 0 && !deadline.hasExpired())
        if (!port.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1))))
            break;
    const qint64 left = port.bytesToWrite();
    // Unsent bytes are dropped so that they don't go out ahead of the next command. With 10 bytes
    // written and 3 left the result is 7.
    if (left > 0)
        port.clear(QSerialPort::Output);
    port.clearError();
    return int(bytes.size() - left);
}

bool TComPort::WriteByte(uint8_t b)
{
    return WriteBytes(QByteArray(1, char(b))) == 1;
}

// Needs an open port. A false result loses nothing: bytes that did arrive stay in the port for the
// read that follows.
bool TComPort::WaitForBytes(int wanted, uint32_t timeout)
{
    QSerialPort& port = *FPort;
    // bytesAvailable counts what QSerialPort has already fetched; the zero wait fetches what the
    // system holds, without an event loop. With timeout 0 this is the sole look, as the deadline
    // has then expired at once.
    if (port.bytesAvailable() < wanted)
        port.waitForReadyRead(0);
    const QDeadlineTimer deadline(timeout);
    while (port.bytesAvailable() < wanted && !deadline.hasExpired())
        if (!port.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            break;
    port.clearError();
    return port.bytesAvailable() >= wanted;
}

int TComPort::ReadBytes(TZrByteArray& byteArray, int count)
{
    byteArray.Clear();
    if (!Connected() || count <= 0)
        return 0;
    // The result isn't needed, since read takes up to count bytes of what is there: with 3 of 5
    // waiting and no more to come, asynchronous mode gives 3 at once, blocking mode gives them
    // after FReadTimeout.
    WaitForBytes(count, FAsynchrMode ? 0 : FReadTimeout);
    byteArray.CopyFrom(FPort->read(count));
    return byteArray.Size();
}

QByteArray TComPort::ReadAll()
{
    if (!Connected())
        return {};
    WaitForBytes(1, 0);
    return FPort->readAll();
}

bool TComPort::ReadByte(uint8_t& b)
{
    TZrByteArray one;
    if (ReadBytes(one, 1) != 1)
        return false;
    b = one.ByteArray(0);
    return true;
}

int TComPort::WaitingData()
{
    if (!Connected())
        return -1;
    WaitForBytes(1, 0);
    return int(FPort->bytesAvailable());
}

bool TComPort::CanRead(uint32_t timeout)
{
    return Connected() && WaitForBytes(1, timeout);
}

// False stands both for a closed port and for a call that gave false, so CTS and DSR don't tell a
// low line from a missing one.
bool TComPort::LineCall(const std::function<bool(QSerialPort&)>& call)
{
    if (!Connected())
        return false;
    const bool result = call(*FPort);
    FPort->clearError();  // a port without the line reports an error
    return result;
}

bool TComPort::SetRTS(bool on)
{
    return LineCall([on](QSerialPort& port) { return port.setRequestToSend(on); });
}

bool TComPort::SetDTR(bool on)
{
    return LineCall([on](QSerialPort& port) { return port.setDataTerminalReady(on); });
}

bool TComPort::CTS()
{
    return LineCall([](QSerialPort& port) { return bool(port.pinoutSignals() & QSerialPort::ClearToSendSignal); });
}

bool TComPort::DSR()
{
    return LineCall([](QSerialPort& port) { return bool(port.pinoutSignals() & QSerialPort::DataSetReadySignal); });
}
