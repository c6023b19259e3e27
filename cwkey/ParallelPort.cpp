/*
 * Keys single pins of a parallel port on Linux by changing one bit of a register through ppdev.
 * LptPinBit turns a pin into register, mask and polarity, and LptRegisterWithPin applies them to
 * the byte just read. OpenPpdevPort hands out an object whose SetPin does this read, change and
 * write, and which closes its descriptor when it is destroyed.
 */
#include "ParallelPort.h"
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

TLptPinBit LptPinBit(int pin)
{
    // Data pins count up from bit 0: pin 2 gives 0x01, pin 5 gives 1 << 3 = 0x08, pin 9 gives
    // 0x80.
    if (pin >= 2 && pin <= 9)
        return {true, false, uint8_t(1u << (pin - 2)), true};
    switch (pin) {
    case 1: return {true, true, 0x01, false};
    case 14: return {true, true, 0x02, false};
    case 16: return {true, true, 0x04, true};
    case 17: return {true, true, 0x08, false};
    default: return {};
    }
}

uint8_t LptRegisterWithPin(uint8_t value, const TLptPinBit& bit, bool on)
{
    if (!bit.Valid)
        return value;
    // An inverted line takes the opposite bit: for pin 14 on, OnIsOne is false, so one is false
    // and 0x02 is cleared.
    const bool one = on == bit.OnIsOne;
    return one ? uint8_t(value | bit.Mask) : uint8_t(value & ~bit.Mask);
}

uint16_t LptBaseAddress(const QString& portName)
{
    if (portName == QLatin1String("LPT1"))
        return 0x378;
    if (portName == QLatin1String("LPT2"))
        return 0x278;
    if (portName == QLatin1String("LPT3"))
        return 0x3BC;
    return 0;
}

QString LptDevicePath(const QString& portName)
{
    if (portName.size() == 4 && portName.startsWith(QLatin1String("LPT")) && portName[3] >= u'1' && portName[3] <= u'3')
        return QStringLiteral("/dev/parport%1").arg(portName[3].unicode() - u'1');
    return QString();
}

namespace {
class TPpdevPort : public TParallelPortIO {
public:
    TPpdevPort(int fd, QString device) : FFd(fd), FDevice(std::move(device)) {}
    ~TPpdevPort() override { ::close(FFd); }
    bool SetPin(int pin, bool on, QString& error) override
    {
        const TLptPinBit bit = LptPinBit(pin);
        if (!bit.Valid)
            return true;
        // ppdev allows register access only to the holder of the claim, so this comes before the
        // read.
        if (::ioctl(FFd, PPCLAIM) != 0) {
            error = FDevice + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        unsigned char value = 0;
        const unsigned long read = bit.Control ? PPRCONTROL : PPRDATA;
        const unsigned long write = bit.Control ? PPWCONTROL : PPWDATA;
        bool ok = ::ioctl(FFd, read, &value) == 0;
        if (ok) {
            value = LptRegisterWithPin(value, bit, on);
            ok = ::ioctl(FFd, write, &value) == 0;
        }
        // errno is turned into text before the release, whose own ioctl could overwrite it.
        if (!ok)
            error = FDevice + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        ::ioctl(FFd, PPRELEASE);
        return ok;
    }

private:
    int FFd;
    QString FDevice;
};
}  // namespace

std::unique_ptr<TParallelPortIO> OpenPpdevPort(const QString& device, QString& error)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = device + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    return std::make_unique<TPpdevPort>(fd, device);
}
