#pragma once
// Topics: parallel-port keying: the pins and their register bits, the
//         port names' devices and base addresses, register access through
//         the kernel's ppdev with the port claimed only around each access.
#include <QString>
#include <cstdint>
#include <memory>

// Where a pin's line is: the data register (pins 2..9, on = 1) or the
// control register (1, 14 and 17 inverted, 16 straight). Other pins key
// nothing (Valid false).
struct TLptPinBit {
    bool Valid = false;
    bool Control = false;  // control register (base + 2), else data (base)
    uint8_t Mask = 0;
    bool OnIsOne = true;
};
TLptPinBit LptPinBit(int pin);
// The register byte with the pin's line switched.
uint8_t LptRegisterWithPin(uint8_t value, const TLptPinBit& bit, bool on);

// "LPT1" 0x378, "LPT2" 0x278, "LPT3" 0x3BC, else 0 (case as written).
uint16_t LptBaseAddress(const QString& portName);
// "LPT1".."LPT3" -> /dev/parport0..2; empty for any other name.
QString LptDevicePath(const QString& portName);

// The registers of one port. Every access claims the port and lets it go
// again, so two programs (Kavro3's PTT pin, Brantor's CW pin) share it.
class TParallelPortIO {
public:
    virtual ~TParallelPortIO() = default;
    // Reads the register, changes the pin's bit, writes it back, under one
    // claim. False with `error` when the port could not be claimed or
    // written.
    virtual bool SetPin(int pin, bool on, QString& error) = 0;
};

// On /dev/parportN. Null with `error` naming the device when it cannot be
// opened (missing, or not allowed: the user is not in group lp).
std::unique_ptr<TParallelPortIO> OpenPpdevPort(const QString& device, QString& error);
