/*
 * Runs a WinKeyer on a serial port. The constructor reads the radio's ini file, opens the port,
 * checks that a keyer answers and sends the setup bytes built from the settings; if a step fails
 * it reports that and leaves the port closed. Commands then go out through Write, whose mutex
 * keeps the bytes of one command together, while ReadWaiting collects what comes in and
 * ReadWinKey2Byte sorts a single byte. FFd is the shared state: -1 means closed, and reads and
 * writes then do nothing.
 */
#include "WinKey2.h"
#include "cwkey/SerialDescriptor.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

QString WinKey2SetupSection()
{
    return QStringLiteral("WinKey2SetupForm");
}

namespace {
// One table of the dialog's controls: the key of each and where it lives.
template <class F>
void forEachSetting(TWinKey2Settings& s, F&& f)
{
    f("COMPortComboBox_Text", s.COMPort);
    f("KeyerModeComboBox_Text", s.KeyerMode);
    f("ToneFreqComboBox_ItemIndex", s.ToneFreqIndex);
    f("PTTEnabledCheckBox_Checked", s.PTTEnabled);
    f("SidetoneEnabledCheckBox_Checked", s.SidetoneEnabled);
    f("PaddleOnlySidetoneCheckBox_Checked", s.PaddleOnlySidetone);
    f("SwitchPaddlesCheckBox_Checked", s.SwitchPaddles);
    f("ContestWordspaceCheckBox_Checked", s.ContestWordspace);
    f("AutoSpaceOnCheckBox_Checked", s.AutoSpaceOn);
    f("AnalogSpeedControlCheckBox_Checked", s.AnalogSpeedControl);
    f("DisablePaddleMemoryCheckBox_Checked", s.DisablePaddleMemory);
    f("DitDahWeightTrackBar_Position", s.DitDahWeight);
    f("PTTLeadDelayTrackBar_Position", s.PTTLeadDelay);
    f("PTTTailDelayTrackBar_Position", s.PTTTailDelay);
    f("SpeedPotMinTrackBar_Position", s.SpeedPotMin);
    f("SpeedPotMaxTrackBar_Position", s.SpeedPotMax);
    f("FirstExtensionTrackBar_Position", s.FirstExtension);
    f("KeyingCompensationTrackBar_Position", s.KeyingCompensation);
    f("FarnsworthSpeedTrackBar_Position", s.FarnsworthSpeed);
    f("PaddleSwitchpointTrackBar_Position", s.PaddleSwitchpoint);
    f("DitDahRatioTrackBar_Position", s.DitDahRatio);
    f("WordspaceComboBox_ItemIndex", s.WordspaceIndex);
    f("PaddleOperationComboBox_ItemIndex", s.PaddleOperationIndex);
    f("AutoCOMPortsCheckBox_Checked", s.AutoCOMList);
}

// The field's type picks the overload. The present value is passed as the default, so a missing
// key keeps what TWinKey2Settings starts with.
struct TReader {
    const TZrIniFile& File;
    void operator()(const char* key, QString& v) const { v = File.ReadString(WinKey2SetupSection(), QLatin1String(key), v); }
    void operator()(const char* key, int& v) const { v = File.ReadInteger(WinKey2SetupSection(), QLatin1String(key), v, false); }
    void operator()(const char* key, bool& v) const { v = File.ReadBool(WinKey2SetupSection(), QLatin1String(key), v); }
};
struct TWriter {
    TZrIniFile& File;
    void operator()(const char* key, const QString& v) const { File.WriteString(WinKey2SetupSection(), QLatin1String(key), v); }
    void operator()(const char* key, int v) const { File.WriteInteger(WinKey2SetupSection(), QLatin1String(key), v); }
    void operator()(const char* key, bool v) const { File.WriteBool(WinKey2SetupSection(), QLatin1String(key), v); }
};

// Limits instead of wrapping: 300 gives 255, where a plain cast would give 44, and -5 gives 0.
uint8_t byteOf(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}
}  // namespace

TWinKey2Settings ReadWinKey2Settings(const TZrIniFile& file)
{
    TWinKey2Settings s;
    forEachSetting(s, TReader{file});
    return s;
}

void WriteWinKey2Settings(TZrIniFile& file, const TWinKey2Settings& settings)
{
    // A copy, because forEachSetting takes its settings by non-const reference to serve the reader
    // too.
    TWinKey2Settings s = settings;
    forEachSetting(s, TWriter{file});
}

uint16_t ReadWinKey2Speed(const TZrIniFile& file)
{
    return uint16_t(std::clamp(file.ReadInteger(QStringLiteral("CWForm"), QStringLiteral("SpeedEdit_Value"), 20, false), 0, 99));
}

QString WinKey2SetupFileName(int numberRadio)
{
    const auto& folder = StationHooks().DataFolder;
    // The folder is joined as it is, so it must end with a separator. Radio 2 gets
    // INI/Winkey2.ini.
    return (folder ? folder() : GetDataFolderPath()) + QStringLiteral("INI/Winkey%1.ini").arg(numberRadio);
}

uint8_t WinKey2ModeByte(const TWinKey2Settings& s)
{
    // These two bits are set whatever the settings say. With contest word space and Iambic A the
    // byte becomes 0x44 | 0x01 | 0x10 = 0x55.
    uint8_t mode = 0x04 | 0x40;
    if (s.ContestWordspace)
        mode |= 0x01;
    if (s.AutoSpaceOn)
        mode |= 0x02;
    if (s.SwitchPaddles)
        mode |= 0x08;
    // The mode is matched by the dialog's text; a text not listed here leaves bits 4 and 5 at
    // zero.
    if (s.KeyerMode == QLatin1String("Iambic A"))
        mode |= 0x10;
    else if (s.KeyerMode == QLatin1String("Uitimatic"))
        mode |= 0x20;
    else if (s.KeyerMode == QLatin1String("Bug Mode"))
        mode |= 0x30;
    return mode;
}

uint8_t WinKey2PinConfig(const TWinKey2Settings& s)
{
    uint8_t pins = 0x04;
    if (s.PTTEnabled)
        pins |= 0x01;
    if (s.SidetoneEnabled)
        pins |= 0x02;
    // Word space takes bits 4 and 5, paddle operation bits 6 and 7. PTT and sidetone on, with
    // indexes 2 and 1, give 0x04 | 0x03 | 0x20 | 0x40 = 0x67. The clamp keeps a bad index out of
    // the neighbouring bits.
    pins |= uint8_t((std::clamp(s.WordspaceIndex, 0, 3) & 0x03) << 4);
    pins |= uint8_t((std::clamp(s.PaddleOperationIndex, 0, 3) & 0x03) << 6);
    return pins;
}

QByteArray WinKey2LoadDefaults(const TWinKey2Settings& s, uint8_t speed)
{
    // The command byte and its 15 values; the keyer knows each value only by its place, so the
    // order is fixed.
    QByteArray b(16, '\0');
    b[0] = char(0x0F);
    b[1] = char(WinKey2ModeByte(s));
    b[2] = char(speed);
    // The tone index 0..9 goes out as 1..10, with the top bit for paddle-only sidetone: index 4
    // with it gives 0x85.
    b[3] = char((s.PaddleOnlySidetone ? 0x80 : 0x00) | byteOf(std::clamp(s.ToneFreqIndex, 0, 9) + 1));
    b[4] = char(byteOf(s.DitDahWeight));
    b[5] = char(byteOf(s.PTTLeadDelay));
    b[6] = char(byteOf(s.PTTTailDelay));
    b[7] = char(byteOf(s.SpeedPotMin));
    // The pot's range is sent as a width above the minimum: 10 to 35 sends 25. A maximum below the
    // minimum sends 0.
    b[8] = char(byteOf(s.SpeedPotMax - s.SpeedPotMin));
    b[9] = char(byteOf(s.FirstExtension));
    b[10] = char(byteOf(s.KeyingCompensation));
    b[11] = char(byteOf(s.FarnsworthSpeed));
    b[12] = char(byteOf(s.PaddleSwitchpoint));
    b[13] = char(byteOf(s.DitDahRatio));
    b[14] = char(WinKey2PinConfig(s));
    b[15] = char(0xFF);
    return b;
}

QByteArray WinKey2SetupBytes(const TWinKey2Settings& s, uint8_t speed)
{
    QByteArray b = WinKey2LoadDefaults(s, speed);
    b.append(char(0x09)).append(char(WinKey2PinConfig(s)));
    // Has to follow the table: 0x02 is the speed command SetSpeed uses, here with 0 in place of a
    // speed, and so it overrides the speed in byte 2.
    if (s.AnalogSpeedControl)
        b.append(QByteArray::fromHex("020007"));
    return b;
}

TWinKey2Byte ReadWinKey2Byte(uint8_t b, uint16_t minSpeed, uint16_t maxSpeed)
{
    TWinKey2Byte r;
    if (IsWinKey2Status(b)) {
        // Break-in is tested first, so a status with both bits set counts as BreakIn, not Busy.
        r.Kind = (b & wkBreakIn) ? TWinKey2Byte::BreakIn : (b & wkBusy) ? TWinKey2Byte::Busy : TWinKey2Byte::Idle;
    } else if (IsWinKey2SpeedPot(b)) {
        r.Kind = TWinKey2Byte::SpeedPot;
        // A keyer reports the pot within the range it was given; a byte
        // beyond it (noise on the line) is the pot at its end.
        r.Speed = std::clamp(int(minSpeed) + int(b) - 128, int(minSpeed), std::max(int(minSpeed), int(maxSpeed)));
    } else if (b >= 0x20 && b <= 0x7F) {
        r.Kind = TWinKey2Byte::Echo;
    }
    return r;
}

TWinKey2::TWinKey2(int numberRadio, TBackEndFailureEvent onFailure)
    : TBackEnd(std::move(onFailure)), FNumberRadio(numberRadio)
{
    WinkeySetupFile = std::make_unique<TZrIniFile>(WinKey2SetupFileName(numberRadio));
    // SetSpeed saves the file itself when the speed changes.
    WinkeySetupFile->SaveWhenExit = false;
    FSpeed = ReadWinKey2Speed(*WinkeySetupFile);
    const TWinKey2Settings s = ReadWinKey2Settings(*WinkeySetupFile);
    if (!Open(s.COMPort)) {
        ReportFailure(TFailureKind::CannotOpen, QStringLiteral("WinKey: Error open COM port!\r\n") + s.COMPort);
        return;
    }
    try {
        // Old input is dropped before and after the first command, so that the byte read next can
        // be taken as the answer to 0x55.
        ClearInput();
        Write(QByteArray::fromHex("1313130004"));
        tcdrain(FFd);
        ClearInput();
        Write(QByteArray(1, char(0x55)));
        uint8_t echo = 0;
        // Another device, or a silent port, fails here after at most three seconds, before any
        // settings are sent.
        if (!ReadByte(echo, 3000) || echo != 0x55) {
            ReportFailure(TFailureKind::TimeOut, QStringLiteral("WinKey not found!"));
            Close();
            return;
        }
        Write(QByteArray::fromHex("0002"));
        uint8_t revision = 0;
        // A time-out here is no failure; setup goes on.
        ReadByte(revision, 500);  // the firmware revision, not used
        // Taken from the same settings as the setup bytes, since a pot byte can only be turned
        // into a speed with the minimum the keyer was given.
        MinSpeed = uint16_t(s.SpeedPotMin);
        MaxSpeed = uint16_t(s.SpeedPotMax);
        UsePTT = s.PTTEnabled;
        AnalogSpeedControl = s.AnalogSpeedControl;
        Write(WinKey2SetupBytes(s, uint8_t(FSpeed)));
        tcdrain(FFd);
        ClearInput();
    } catch (const std::exception&) {
        ReportFailure(TFailureKind::Internal, QStringLiteral("Exception in WinKey setup!"));
        Close();
    }
}

TWinKey2::~TWinKey2()
{
    if (WinkeyConnected()) {
        // The goodbye needs the port still open, and tcdrain waits until it has left before the
        // descriptor is closed.
        StopSending();
        Write(QByteArray::fromHex("0003"));
        tcdrain(FFd);
    }
    Close();
}

bool TWinKey2::Open(const QString& port)
{
    QString error;
    FFd = OpenSerialDescriptor(port, 1200, error);
    if (FFd < 0)
        return false;
    // DTR on, RTS off; a port without the lines is used as it is.
    TDescriptorLines lines(FFd);
    lines.SetDTR(true);
    lines.SetRTS(false);
    return true;
}

void TWinKey2::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

bool TWinKey2::Write(const QByteArray& bytes)
{
    // Held for the whole loop, so a command from another thread cannot land between two bytes of
    // this one.
    std::lock_guard<std::mutex> lock(FWriteLock);
    if (FFd < 0)
        return false;
    qsizetype done = 0;
    QElapsedTimer clock;
    clock.start();
    while (done < bytes.size()) {
        const ssize_t n = ::write(FFd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // Checked only when the port takes nothing, and counted from the start of the call, not
        // from the last byte accepted. False can therefore mean that part of the command went out.
        if (clock.elapsed() >= 500)
            return false;  // the write time-out: the rest is dropped
        pollfd p{FFd, POLLOUT, 0};
        ::poll(&p, 1, 50);
    }
    return true;
}

bool TWinKey2::ReadByte(uint8_t& b, int ms)
{
    if (FFd < 0)
        return false;
    pollfd p{FFd, POLLIN, 0};
    // Zero is the time-out and a negative result an error or a signal; the caller sees false for
    // each.
    if (::poll(&p, 1, ms) <= 0)
        return false;
    return ::read(FFd, &b, 1) == 1;
}

QByteArray TWinKey2::ReadWaiting(int ms)
{
    QByteArray got;
    if (FFd < 0)
        return got;
    pollfd p{FFd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return got;
    char buf[64];
    // Waits only for the first byte, then empties the input: 150 waiting bytes come as 64, 64 and
    // 22. The loop ends on a read that returns nothing, so the descriptor must not block when
    // empty.
    for (;;) {
        const ssize_t n = ::read(FFd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, int(n));
    }
    return got;
}

void TWinKey2::ClearInput()
{
    if (FFd >= 0)
        tcflush(FFd, TCIFLUSH);
}

void TWinKey2::ClearBuffers()
{
    // What was written goes out first (then nothing is left to drop: an
    // output flush would only cut a pseudo-terminal's peer short); what
    // came in unread is dropped.
    if (FFd < 0)
        return;
    // Keeps new commands out between the drain and the flush. The mutex is not recursive, so Write
    // must not be called while it is held.
    std::lock_guard<std::mutex> lock(FWriteLock);
    tcdrain(FFd);
    tcflush(FFd, TCIFLUSH);
}

void TWinKey2::SetSpeed(uint16_t wpm)
{
    // An unchanged speed costs neither a command nor a file write.
    if (!WinkeyConnected() || wpm == FSpeed)
        return;
    FSpeed = wpm;
    Write(QByteArray(1, char(0x02)) + char(uint8_t(wpm)));
    // The key ReadWinKey2Speed reads, so the next opening starts at this speed.
    WinkeySetupFile->WriteInteger(QStringLiteral("CWForm"), QStringLiteral("SpeedEdit_Value"), wpm);
    WinkeySetupFile->SaveIfChanged();
}

void TWinKey2::StopSending()
{
    if (!WinkeyConnected())
        return;
    // Write has released its lock by the time ClearBuffers takes it. The drain makes sure the stop
    // has gone out before unread input is dropped.
    Write(QByteArray::fromHex("0a1313130a"));
    ClearBuffers();
}

void TWinKey2::Tune(bool on)
{
    // Needs no check for a connection: Write refuses when the port is closed.
    Write(QByteArray(1, char(0x0B)) + char(on ? 1 : 0));
}

void TWinKey2::DelLastChar()
{
    Write(QByteArray(1, char(0x08)));
}
