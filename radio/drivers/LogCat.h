#pragma once
// Topics: the TS-870-style CAT emulation port (TLogCatThread) with its
// reply table; the PTT watch (TLogPttThread). Their owner (the view's
// start and stop, radio/RadioLogCat.h) gives them the radio they serve.
#include "radio/drivers/BackEnd.h"
#include "Utils/core/Utils_Thread.h"
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TComPortLines;
class TZrIniFile;

// What the emulation's replies read of the radio: published by the main
// thread after every change of the radio, read by the emulation thread.
struct TLogCatRadioState {
    uint64_t FreqRx = 0;  // Hz
    uint32_t ModeTrx = 0x1;
    bool TxOn = false;
    uint32_t Vfo = 0x1;
};

// The radio both threads serve, as their owner gives it: its number, its
// state at the start and what they do to it, called on the main thread
// (program state 2): a command handed over (LogCatAnswer's laMainThread;
// the reply to write, empty for none) and the transmit switch.
struct TLogCatRadio {
    int Number = 1;
    TLogCatRadioState State;
    std::function<QByteArray(const QByteArray& command)> Apply;
    std::function<void(bool on)> SetTxOn;
};

// How the emulation handles one command (the text before its ";").
struct TLogCatAnswer {
    enum TAction { laReply, laClearInput, laMainThread } Action = laReply;
    QByteArray Reply;  // laReply: written after the input queue is emptied
};
// The reply table: the first of "ID", "AI", "FA", "FB", "MD", "IF", "FR",
// "FT", "FW", "IS", "RX", "TX", "PS" that the command begins with decides.
TLogCatAnswer LogCatAnswer(const QByteArray& command, const TLogCatRadioState& radio);
// The digits of a frequency ("FA"/"FB") or of "FT"'s parameter: only decimal
// digits (no sign); false for anything else.
bool LogCatDigitsValue(const QByteArray& text, uint64_t& value);
// The mode of an "MD" digit (1 SSB_L, 2 SSB_U, 3 CW_U, 4 FM, 5 AM, 6 DIG_L,
// 7 CW_L, 9 DIG_U); pmNone for any other.
uint32_t LogCatModeOfDigit(char digit);

// The input kept while no ";" came: a peer that sends more without one is
// not speaking the protocol, and its input is dropped.
constexpr int LogCatInputLimit = 4096;

// Opens the lines of a port on the thread that will use them; null with
// `error` set when the port cannot be opened. Tests give a fake.
using TPortLinesOpener = std::function<std::unique_ptr<TComPortLines>(QString& error)>;

// The settings of both threads ("LogCATSetup", "LogPTTSetup" of the view file).
struct TLogCatSettings {
    bool UseLogCAT = false;
    QString CATPort;
    int BaudRate = 6;
    int OperateRadio = 0;
    bool UseLogPTT = false;
    QString PTTPort;
    int Control = 0;  // 0 CTS, 1 DSR
    static TLogCatSettings Read(const TZrIniFile& viewIni);
};

// The emulation port: answers queries from the radio's published state and
// hands set commands to the main thread (only in program state 2). The
// thread opens and owns its port; the constructor waits for the open and
// reports "LogCAT Error: Can not open COM port: <port>" (cannot open) when
// it failed (the thread then ends by itself).
class TLogCatThread : public TZrThread, public TBackEnd {
public:
    TLogCatThread(TLogCatRadio radio, const QString& portName, int baudRate, TBackEndFailureEvent onFailure = {});
    ~TLogCatThread() override;
    int RadioNumber() const { return FRadioNumber; }
    bool PortOpened() const { return FOpened; }
    // Main thread: the radio's state after a change.
    void PublishRadio(const TLogCatRadioState& state);
    // Inputs dropped for reaching LogCatInputLimit without a ";".
    int DroppedInputs() const { return FDropped; }
    void CloseLogCat() { Terminate(); }

protected:
    void Execute() override;

private:
    TLogCatRadioState Radio();
    TLogCatRadio FServed;
    int FRadioNumber;
    QString FPortName;
    int FBaudRate;
    std::mutex FRadioLock;
    TLogCatRadioState FRadio;
    std::atomic<int> FDropped{0};
    std::atomic<bool> FOpened{false};
    TZrEvent FOpenDone{true, false};
};

// The PTT watch: polls CTS (control 0) or DSR (1) of its port and switches
// the radio's transmit state when the line changes (main thread, state 2).
// Any other control watches nothing. Reports "LogPTT Error: Can not open
// COM port: <port>" (cannot open) when the port does not open.
class TLogPttThread : public TZrThread, public TBackEnd {
public:
    TLogPttThread(TLogCatRadio radio, const QString& portName, int control, TBackEndFailureEvent onFailure = {},
                  TPortLinesOpener opener = {});
    ~TLogPttThread() override;
    bool PortOpened() const { return FOpened; }
    // The line is read this often (ms).
    static constexpr int PollInterval = 20;
    void CloseLogPTT();

protected:
    void Execute() override;

private:
    TLogCatRadio FServed;
    QString FPortName;
    int FControl;
    TPortLinesOpener FOpener;
    std::atomic<bool> FOpened{false};
    TZrEvent FOpenDone{true, false};
    TZrEvent FWake{true, false};
};
