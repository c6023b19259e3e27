#pragma once
// Topics: the flrig back end (TFlrig, its poll thread) and its queue of
//         pending calls.
#include "RadioDriver.h"
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <memory>

class TZrIniFile;
class TFlrigThread;

// The pending set calls, at most 10. A newer call replaces a queued one of
// the same method in its place; when the list is full the oldest call
// other than "rig.set_ptt" is dropped (a transmit change is never lost).
// Thread-safe.
class TFlrigCalls {
public:
    static constexpr int MaxCalls = 10;
    // The method of the call dropped to make room; empty when none was.
    QByteArray Add(const QByteArray& method, const QByteArray& params);
    // The oldest call; false when there is none.
    bool Take(QByteArray& method, QByteArray& params);
    int Count() const;

private:
    mutable QMutex FLock;
    QList<std::pair<QByteArray, QByteArray>> FCalls;
};

// A number flrig answered: a string, an i4/int or a double value; false
// when the value is none of them.
bool ReadFlrigNumber(const QByteArray& value, double& number);
// A frequency flrig answered, in Hz rounded; false when it is no number or
// no radio's frequency (IsRadioFrequencyHz: 0, below 0, 1 THz and beyond),
// which leaves the radio's frequency as it was.
bool ReadFlrigFrequency(const QByteArray& value, uint64_t& hz);

struct TFlrigData {
    uint64_t Freq = 14000000, FreqA = 14000000, FreqB = 14000000;
    QString Mode;
    uint32_t ModeInt = pmNone;
    uint32_t Tx = pmNone;
};

// "CloseFlrig" when the settings do not give it: a flrig this program
// started ends with the radio, as every program it starts for a link does.
inline constexpr bool kCloseFlrigDefault = true;

// CAT type 5: flrig's XML-RPC server on 127.0.0.1 at "Port", started here
// when "RunFlrig" is set and it does not run yet. Its failures: the program
// is not there ("Can not find file: " + path, not installed) or did not
// start ("Unable to run " + program, cannot start); the first call dropped
// because flrig does not keep up ("Radio<N>: flrig does not keep up, call
// <method> dropped", overrun; once for the object).
class TFlrig : public TRadioDriver {
public:
    TFlrig(TZrIniFile& catSetupFile, int trxNumber, QObject* target, TBackEndFailureEvent onFailure = {});
    ~TFlrig() override;

    bool Active() const override { return FActive; }
    void SetFrequency(uint32_t param, uint64_t hz) override;
    void SetMode(uint32_t modeBit) override;
    void SetTx(bool on) override;

    void AddCommandToFlrig(const QByteArray& command, const QByteArray& value);
    // The oldest entry; two empty texts when there is none.
    void GetCommandToFlrig(QByteArray& command, QByteArray& value);
    int Port() const { return FPort; }
    // The flrig this object started; 0 when none.
    int64_t StartedProcessId() const { return FProcessId; }

    QString IntToMode(uint32_t modeBit) const;
    static uint32_t ModeToInt(const QString& mode);

private:
    friend class TFlrigThread;
    void PublishData(const TFlrigData& data);

    bool FActive = false;
    int FPort = 12345;
    QString FDigMode, FDigModeR;
    bool FCloseFlrig = false;
    int64_t FProcessId = 0;
    bool FDropShown = false;
    TFlrigCalls FCalls;
    std::unique_ptr<TFlrigThread> FThread;
};
