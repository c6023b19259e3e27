#pragma once
// Topics: a serial port as a bare descriptor: opening it for keying (no
//         other opener, lines off), its modem lines through TComPortLines,
//         and the raw byte I/O the WinKeyer runs on.
#include "ComPortLines.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <mutex>

// The device of a port name: a path stays as it is, "ttyUSB0" or "COM3"
// is looked for in /dev.
QString SerialDevicePath(const QString& portName);

// Opens the port for reading and writing, exclusive (TIOCEXCL: a second
// open by another program fails), raw 8N1 at `baud`, never as a
// controlling terminal. -1 when it cannot be opened; `error` says why.
int OpenSerialDescriptor(const QString& portName, int32_t baud, QString& error);

// The modem lines of a descriptor this object does not own. Thread-safe;
// after Detach (the descriptor is about to close) every call fails, so no
// line is set on a number the system may hand out again. On a pseudo-
// terminal setting a line fails (ENOTTY) and reading gives off.
class TDescriptorLines : public TComPortLines {
public:
    explicit TDescriptorLines(int fd) : FFd(fd) {}
    bool SetRTS(bool on) override { return Set(0x004 /*TIOCM_RTS*/, on); }
    bool SetDTR(bool on) override { return Set(0x002 /*TIOCM_DTR*/, on); }
    bool CTS() override { return Get(0x020 /*TIOCM_CTS*/); }
    bool DSR() override { return Get(0x100 /*TIOCM_DSR*/); }
    void Detach();
    int Fd() const { return FFd; }
    // errno of the last failed call, 0 after a success.
    int LastError() const { return FLastError; }

private:
    bool Set(int bit, bool on);
    bool Get(int bit);
    std::mutex FLock;
    int FFd;
    int FLastError = 0;
};
