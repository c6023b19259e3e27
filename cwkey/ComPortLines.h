#pragma once
// The modem lines of a port: RTS and DTR out, CTS and DSR in. A pseudo-
// terminal has none (setting them fails, reading gives false), so keying
// and PTT-watch code takes this interface and tests give it a fake.
class TComPortLines {
public:
    virtual ~TComPortLines() = default;
    // False when the line could not be set (port closed, no such line).
    virtual bool SetRTS(bool on) = 0;
    virtual bool SetDTR(bool on) = 0;
    virtual bool CTS() = 0;
    virtual bool DSR() = 0;
};
