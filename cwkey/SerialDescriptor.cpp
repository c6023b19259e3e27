/*
 * Opens a serial port as a raw, exclusive descriptor and switches or reads its modem lines by
 * ioctl. The opener returns a plain number that the caller must close; TDescriptorLines only
 * borrows it. One mutex covers the borrowed number, so Detach must come before the close.
 */
#include "SerialDescriptor.h"
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// The header writes these values as plain numbers; the build stops here if the platform's differ.
static_assert(TIOCM_RTS == 0x004 && TIOCM_DTR == 0x002 && TIOCM_CTS == 0x020 && TIOCM_DSR == 0x100);

QString SerialDevicePath(const QString& portName)
{
    if (portName.contains(u'/'))
        return portName;
    return QStringLiteral("/dev/") + portName;
}

namespace {
speed_t speedOf(int32_t baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}
}  // namespace

int OpenSerialDescriptor(const QString& portName, int32_t baud, QString& error)
{
    const QByteArray path = QFile::encodeName(SerialDevicePath(portName));
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_CLOEXEC keeps started programs
    // from inheriting the port.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    termios t{};
    if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &t) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // Hardware flow control is off so that the driver leaves RTS to SetRTS.
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speedOf(baud));
    cfsetospeed(&t, speedOf(baud));
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

bool TDescriptorLines::Set(int bit, bool on)
{
    std::lock_guard<std::mutex> lock(FLock);
    if (FFd < 0) {
        FLastError = EBADF;
        return false;
    }
    const bool ok = ::ioctl(FFd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
    FLastError = ok ? 0 : errno;
    return ok;
}

bool TDescriptorLines::Get(int bit)
{
    std::lock_guard<std::mutex> lock(FLock);
    int status = 0;
    if (FFd < 0 || ::ioctl(FFd, TIOCMGET, &status) != 0)
        return false;
    return status & bit;
}

void TDescriptorLines::Detach()
{
    // Waits for an ioctl in progress, so none is still using the descriptor when Detach returns.
    std::lock_guard<std::mutex> lock(FLock);
    FFd = -1;
}
