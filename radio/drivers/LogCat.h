#pragma once
// Topics: the TS-870-style CAT emulation port (TLogCatThread) with its
// reply table; the PTT watch (TLogPttThread); their start and stop with
// the view (StartLogCatAndPtt, StopLogCatAndPtt).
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
class TTrx;
class TTrxData;
class TZrIniFile;

// What the emulation's replies read of the radio: published by the main
// thread after every change of the radio, read by the emulation thread.
struct TLogCatRadioState {
    uint64_t FreqRx = 0;  // Hz
    uint32_t ModeTrx = 0x1;
    bool TxOn = false;
    uint32_t Vfo = 0x1;
    static TLogCatRadioState Of(const TTrxData& trx);
};

// How the emulation handles one command (the text before its ";").
struct TLogCatAnswer {
    enum TAction { laReply, laClearInput, laMainThread } Action = laReply;
    QByteArray Reply;  // laReply: written after the input queue is emptied
};
// The reply table: the first of "ID", "AI", "FA", "FB", "MD", "IF", "FR",
// "FT", "FW", "IS", "RX", "TX", "PS" that the command begins with decides.
TLogCatAnswer LogCatAnswer(const QByteArray& command, const TLogCatRadioState& radio);
// A command handed to the main thread, applied to `trx` ("FA"/"FB" with a
// frequency, "MD" with a mode digit, "RX", "TX", "FR", "FT"). Returns the
// reply to write ("FR0;"/"FR1;", "FT0;"/"FT1;"), empty for none. A
// parameter that is not a number changes nothing.
QByteArray LogCatApply(const QByteArray& command, TTrxData& trx);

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
// reports "LogCAT Error: Can not open COM port: <port>" / "Error!" when it
// failed (the thread then ends by itself).
class TLogCatThread : public TZrThread, public TBackEnd {
public:
    TLogCatThread(TTrxData& trx, const QString& portName, int baudRate);
    ~TLogCatThread() override;
    int RadioNumber() const { return FRadioNumber; }
    bool Serves(const TTrxData& trx) const { return &trx == &FTrx; }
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
    TTrxData& FTrx;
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
// COM port: <port>" / "Error!" when the port does not open.
class TLogPttThread : public TZrThread, public TBackEnd {
public:
    TLogPttThread(TTrxData& trx, const QString& portName, int control, TPortLinesOpener opener = {});
    ~TLogPttThread() override;
    bool PortOpened() const { return FOpened; }
    // The line is read this often (ms).
    static constexpr int PollInterval = 20;
    void CloseLogPTT();

protected:
    void Execute() override;

private:
    TTrxData& FTrx;
    QString FPortName;
    int FControl;
    TPortLinesOpener FOpener;
    std::atomic<bool> FOpened{false};
    TZrEvent FOpenDone{true, false};
    TZrEvent FWake{true, false};
};

// Stops both, then starts what the current view file asks for (the radio
// of "LogCATSetup"/"OperateRadio": 2 radio 2, else radio 1), with the
// loading texts "Init Log Cat done!" and "Init Log PTT done!". Without a
// view file or a radio pair nothing starts.
void StartLogCatAndPtt();
void StartLogCatAndPtt(const TZrIniFile& viewIni, TTrx& trx);
void StopLogCatAndPtt();
// The program-wide threads; null when not running.
TLogCatThread* LogCatThread();
TLogPttThread* LogPttThread();
// Called by the radio after each change: the emulation's state is published.
void LogCatRadioChanged(const TTrxData& trx);
