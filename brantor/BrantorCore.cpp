/*
 * Turns command texts into CW keying for two radios that share one TKeyer. HandleCommand sets up
 * or closes a radio's line and starts, retimes or stops the keyer. While FPolling is set, PollMap
 * carries text from the map to the keyer; the end comes back through TransmissionFinished, and
 * FFinishPending then holds until "(R" is written. A line is given up in a fixed order: the keyer
 * forgets it, it is keyed up, and a serial one is detached. The flags have no lock, so these
 * methods belong on one thread, while the keyer's callbacks come from its own.
 */
#include "BrantorCore.h"
#include "cwkey/CWServerCommands.h"
#include "cwkey/ParallelPort.h"
#include "cwkey/SerialDescriptor.h"
#include <cstring>
#include <mutex>

// Defined here so that the header needs nothing of the serial descriptor code.
struct TSerialKeyLine::TLines {
    explicit TLines(int fd) : Lines(fd) {}
    TDescriptorLines Lines;
};

TSerialKeyLine::TSerialKeyLine(int fd, int pin) : FLines(std::make_unique<TLines>(fd)), FFd(fd), FPin(pin) {}
// Defaulted here, where TLines is complete; unique_ptr could not delete it from the header.
TSerialKeyLine::~TSerialKeyLine() = default;

// A pin other than 0 and 1 counts as success, so the keyer runs its timing without touching the
// port. The error text is written only on failure.
bool TSerialKeyLine::Key(bool down, QString& error)
{
    if (FPin != 0 && FPin != 1)
        return true;
    TDescriptorLines& lines = FLines->Lines;
    if (FPin == 0 ? lines.SetRTS(down) : lines.SetDTR(down))
        return true;
    error = QStringLiteral("%1 of descriptor %2 cannot be set (%3)")
                .arg(FPin == 0 ? QStringLiteral("RTS") : QStringLiteral("DTR"))
                .arg(FFd)
                .arg(QString::fromLocal8Bit(strerror(lines.LastError())));
    return false;
}

// The keyer may still hold the line during a call while its port is closed, so the object can
// outlive the port.
void TSerialKeyLine::Detach() { FLines->Lines.Detach(); }

namespace {
// A parallel-port pin; one claim at a time from this process.
class TParallelKeyLine : public TKeyLine {
public:
    TParallelKeyLine(std::unique_ptr<TParallelPortIO> io, int pin) : FIO(std::move(io)), FPin(pin) {}
    bool Key(bool down, QString& error) override
    {
        // The keying thread and the thread that closes or sets up the port can both come here; the
        // lock keeps their pin changes apart.
        std::lock_guard<std::mutex> lock(FLock);
        return FIO->SetPin(FPin, down, error);
    }

private:
    std::mutex FLock;
    std::unique_ptr<TParallelPortIO> FIO;
    int FPin;
};

// Keys nothing: a transmission for a radio without a port still runs its
// course, so the sender sees its end.
class TNoKeyLine : public TKeyLine {
public:
    bool Key(bool, QString&) override { return true; }
};
}  // namespace

// No Line means no port. Serial is empty for a parallel port, and Fd is then -1.
struct TBrantorCore::TPort {
    std::shared_ptr<TKeyLine> Line;
    std::shared_ptr<TSerialKeyLine> Serial;  // the same line, for a serial port
    int Fd = -1;                             // a handed-over descriptor
    // Lets the missing port be reported once instead of at each transmission; setting up a serial
    // or parallel port clears it.
    bool NoPortReported = false;
};

TBrantorCore::TBrantorCore(TBrantorEnvironment environment) : FEnv(std::move(environment))
{
    for (auto& p : FPorts)
        p = std::make_unique<TPort>();
    // Only the two port openers get a default. The other functions may stay empty and are tested
    // before each use.
    if (!FEnv.SerialLine)
        FEnv.SerialLine = [](int fd, int pin) { return std::make_shared<TSerialKeyLine>(fd, pin); };
    if (!FEnv.OpenParallel)
        FEnv.OpenParallel = OpenPpdevPort;
    // The keying thread already runs, but it calls none of these before a Start or Tune. Each
    // lambda looks at the public callback when called, so that one can be assigned later.
    FKeyer.OnFinished = [this](uint64_t generation) {
        if (OnFinishedFromKeyer)
            OnFinishedFromKeyer(generation);
    };
    FKeyer.OnWantsText = [this] {
        if (OnWantsTextFromKeyer)
            OnWantsTextFromKeyer();
    };
    // Arrives as a rule on the keying thread, so FEnv.Report has to cope with calls from there.
    FKeyer.OnLineError = [this](const QString& error) { Report(QStringLiteral("CW line: ") + error); };
    FKeyer.OnPriorityError = [this](const QString& error) { Report(error); };
}

TBrantorCore::~TBrantorCore()
{
    ReleaseAll();
}

void TBrantorCore::Report(const QString& text)
{
    if (FEnv.Report)
        FEnv.Report(text);
}

// Radios count from 1, so radio 2 is index 1; the range is not checked here. Null when the radio
// has no port.
std::shared_ptr<TKeyLine> TBrantorCore::LineOf(int radio) const
{
    return FPorts[size_t(radio - 1)]->Line;
}

void TBrantorCore::ClosePort(int radio)
{
    TPort& port = *FPorts[size_t(radio - 1)];
    if (!port.Line)
        return;
    // First the keyer lets go, so that its thread starts no new mark on a line about to vanish. An
    // error at the key-up after it is dropped, as the port goes anyway.
    FKeyer.ForgetLine(port.Line.get());
    QString ignored;
    port.Line->Key(false, ignored);
    if (port.Serial)
        port.Serial->Detach();
    port.Line.reset();
    port.Serial.reset();
    port.Fd = -1;
}

void TBrantorCore::HandleCommand(const QString& text)
{
    if (text.isEmpty())
        return;
    const TCWServerCommand c = ParseCWServerCommand(text);
    const QString radio = QStringLiteral("Radio %1: ").arg(c.Radio);
    switch (c.Kind) {
    case TCWServerCommand::Invalid:
        Report(QStringLiteral("Command not understood: ") + text);
        return;
    case TCWServerCommand::SetupComPort: {
        // The old port goes first, so a refused command leaves the radio without one.
        ClosePort(c.Radio);
        if (!FEnv.OwnsDescriptor || !FEnv.OwnsDescriptor(c.Handle)) {
            // The owner closed it again before this command came (a port
            // closed and reopened at once): nothing to refuse.
            if (FClosedDescriptors.count(c.Handle))
                return;
            Report(radio + QStringLiteral("CW port refused: descriptor %1 was not handed over").arg(c.Handle));
            return;
        }
        TPort& port = *FPorts[size_t(c.Radio - 1)];
        port.Line = FEnv.SerialLine(c.Handle, c.Pin);
        // Null when the environment supplies another kind of line; ClosePort then has nothing to
        // detach.
        port.Serial = std::dynamic_pointer_cast<TSerialKeyLine>(port.Line);
        port.Fd = c.Handle;
        port.NoPortReported = false;
        QString ignored;
        // Opening a serial port can raise its lines, so the key is put up at once.
        port.Line->Key(false, ignored);
        return;
    }
    case TCWServerCommand::SetupLpt: {
        ClosePort(c.Radio);
        const QString device = LptDevicePath(c.Port);
        if (device.isEmpty()) {
            Report(radio + QStringLiteral("CW port \"%1\" is no parallel port (LPT1 to LPT3)").arg(c.Port));
            return;
        }
        QString error;
        std::unique_ptr<TParallelPortIO> io = FEnv.OpenParallel(device, error);
        if (!io) {
            Report(radio + QStringLiteral("CW port %1: %2").arg(c.Port, error));
            return;
        }
        TPort& port = *FPorts[size_t(c.Radio - 1)];
        port.Line = std::make_shared<TParallelKeyLine>(std::move(io), c.Pin);
        port.NoPortReported = false;
        // A failure here is only reported: the port stays set up.
        if (!port.Line->Key(false, error))
            Report(radio + QStringLiteral("CW port %1: %2").arg(c.Port, error));
        return;
    }
    case TCWServerCommand::SetupOmniRig:
        ClosePort(c.Radio);
        Report(radio + QStringLiteral("OmniRig is not available on this system: its CW port keys nothing"));
        return;
    case TCWServerCommand::ClosePort:
        ClosePort(c.Radio);
        return;
    case TCWServerCommand::StartCW: {
        TPort& port = *FPorts[size_t(c.Radio - 1)];
        std::shared_ptr<TKeyLine> line = port.Line;
        if (!line) {
            if (!port.NoPortReported)
                Report(radio + QStringLiteral("no CW port is set up: the text is not keyed"));
            port.NoPortReported = true;
            line = std::make_shared<TNoKeyLine>();
        }
        FActiveRadio = c.Radio;
        // The number is kept to tell this transmission's end from that of an earlier one.
        FStarted = FKeyer.Start(line, c.Timing, c.Priority);
        FPolling = true;
        return;
    }
    case TCWServerCommand::SetSpeed:
        FKeyer.SetTiming(c.Timing);
        return;
    case TCWServerCommand::StopCW:
        FKeyer.Stop();
        FPolling = false;
        return;
    case TCWServerCommand::TuneOn:
    case TCWServerCommand::TuneOff:
        // Tuning ends a transmission in the keyer, so polling stops and no "(R" follows. Without a
        // line, TuneOn keys nothing.
        FPolling = false;
        FKeyer.Tune(LineOf(c.Radio), c.Kind == TCWServerCommand::TuneOn);
        return;
    }
}

bool TBrantorCore::Polling() const
{
    return FPolling && (FFinishPending || FKeyer.WantsText());
}

void TBrantorCore::PollMap()
{
    if (!FPolling)
        return;
    // Comes before any reading: once the end is due, no more text is taken. If the write fails,
    // the flags stay and the next poll tries again.
    if (FFinishPending) {
        // "(R": the sender now sends STOPCW and empties the map.
        if (FEnv.WriteMap && FEnv.WriteMap(QStringLiteral("(R"))) {
            FFinishPending = false;
            FPolling = false;
        }
        return;
    }
    // TakeMap empties the map, so it is called only when the keyer can use the text.
    if (!FKeyer.WantsText() || !FEnv.TakeMap)
        return;
    QString text;
    if (FEnv.TakeMap(text) && !text.isEmpty())
        FKeyer.Feed(text);
}

void TBrantorCore::TransmissionFinished(uint64_t generation)
{
    // Example: a start gets 5, a stop makes it 6, the next start 7; a queued end of 5 then does
    // not match and is dropped.
    if (!FPolling || generation != FStarted)
        return;  // stopped, or another transmission began meanwhile
    FFinishPending = true;
    // Tries the write at once instead of waiting for the next poll.
    PollMap();
}

void TBrantorCore::DescriptorClosing(int fd)
{
    // Noted even when no radio uses the descriptor, since its setup command may still come. Both
    // radios are looked at below, as they can share one descriptor.
    FClosedDescriptors.insert(fd);
    for (int radio = 1; radio <= 2; ++radio) {
        const TPort& port = *FPorts[size_t(radio - 1)];
        if (port.Line && port.Fd == fd)
            ClosePort(radio);
    }
}

void TBrantorCore::ReleaseAll()
{
    // May run twice, as the destructor calls it again: ClosePort returns at once for an empty
    // port.
    FKeyer.Stop();
    FPolling = false;
    FFinishPending = false;
    for (int radio = 1; radio <= 2; ++radio)
        ClosePort(radio);
}
