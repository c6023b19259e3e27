#pragma once
// Topics: what Brantor does with a command and with the text map, apart
//         from the channel and the process around it: the keying ports of
//         both radios, the transmission's map protocol, the replies.
#include "Keyer.h"
#include <QString>
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <set>

class TParallelPortIO;

// The outside world of Brantor's core; tests give fakes.
struct TBrantorEnvironment {
    // The text map: take what is there (and empty it), write; false when
    // the mutex was not had (tried again at the next poll).
    std::function<bool(QString& text)> TakeMap;
    std::function<bool(const QString& text)> WriteMap;
    // True when the descriptor was handed over to this process.
    std::function<bool(int fd)> OwnsDescriptor;
    // The keying line of a handed-over serial port (pin 0 RTS, 1 DTR).
    std::function<std::shared_ptr<TKeyLine>(int fd, int pin)> SerialLine;
    // A parallel port's device; null with `error` when it cannot be opened.
    std::function<std::unique_ptr<TParallelPortIO>(const QString& device, QString& error)> OpenParallel;
    // A text for the operator (sent to Kavro3, which shows it).
    std::function<void(const QString& text)> Report;
};

// A handed-over serial port's line: RTS or DTR of the descriptor; a pin
// other than 0 and 1 keys nothing. Detach before the descriptor closes.
class TSerialKeyLine : public TKeyLine {
public:
    TSerialKeyLine(int fd, int pin);
    ~TSerialKeyLine() override;
    bool Key(bool down, QString& error) override;
    void Detach();
    int Fd() const { return FFd; }

private:
    struct TLines;
    std::unique_ptr<TLines> FLines;
    int FFd, FPin;
};

class TBrantorCore {
public:
    explicit TBrantorCore(TBrantorEnvironment environment);
    ~TBrantorCore();  // every line released

    void HandleCommand(const QString& text);
    // While a transmission's keyer wants text: the map polled (every
    // millisecond by the caller) for the next chunk; after the end, until
    // "(R" is written. Not while the keyer has text waiting: the caller
    // polls again at OnWantsTextFromKeyer.
    bool Polling() const;
    void PollMap();
    // The keying thread reached the end of the transmission `generation`
    // (TKeyer::Start's); called on the caller's thread (the program queues
    // it there from OnFinishedFromKeyer). "(R" goes into the map.
    void TransmissionFinished(uint64_t generation);
    // A handed-over descriptor is about to close (at the owner's request).
    // A "SETUPCOMPORT#" for it that was still on its way is then stale: it
    // is dropped without a refusal.
    void DescriptorClosing(int fd);
    // Key up and every port let go (the program ends).
    void ReleaseAll();

    TKeyer& Keyer() { return FKeyer; }
    // Raised on the keying thread when the end is reached.
    std::function<void(uint64_t generation)> OnFinishedFromKeyer;
    // Raised on the keying thread when the keyer wants text again.
    std::function<void()> OnWantsTextFromKeyer;

private:
    struct TPort;
    void Report(const QString& text);
    void ClosePort(int radio);
    std::shared_ptr<TKeyLine> LineOf(int radio) const;

    TBrantorEnvironment FEnv;
    std::array<std::unique_ptr<TPort>, 2> FPorts;
    TKeyer FKeyer;
    bool FPolling = false;
    bool FFinishPending = false;
    uint64_t FStarted = 0;
    int FActiveRadio = 0;
    std::set<int> FClosedDescriptors;
};
