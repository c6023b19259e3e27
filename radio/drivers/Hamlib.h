#pragma once
// Topics: the rigctld back end (THamlib, its poll thread) and the pure
//         reading of rigctld's replies.
#include "RadioDriver.h"
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;
class TZrIniFile;
class THamlibThread;

// What the poll thread keeps of rigctld's answers.
struct THamlibData {
    uint64_t Freq = 14000000;  // Hz
    QString Mode;              // rigctld's mode name
    uint32_t ModeInt = pmNone;
    uint32_t Tx = pmNone;  // pmRx or pmTx once "t" answered
};

// The poll commands: 1 "f", 2 "m", 3 "t".
enum THamlibPoll { hpFreq = 1, hpMode = 2, hpPTT = 3 };
// Applies the reply lines of one poll command; true when a value changed.
// "f" takes one line as a frequency (only above 100000 Hz and a radio's,
// IsRadioFrequencyHz), "m" a mode
// name (its passband line is not read as anything), "t" "0" to "3";
// "RPRT" and "None" lines are skipped.
bool ApplyHamlibReply(THamlibPoll poll, const QStringList& lines, THamlibData& data);
// The lines a command's reply has: 1 for "f", "t" and a set command (its
// "RPRT" line), 2 for "m"; 0 when not known (read until the reply pauses).
int HamlibReplyLines(const QByteArray& command);
// How the lines read so far fit the reply to `command`, by their shape:
// "f" a number, "m" a mode name and a passband, "t" one digit, a set
// command an "RPRT" line (which also answers "f", "m" and "t" when the
// radio cannot give the value); a command of unknown reply ends at an
// "RPRT" line and is never out of step.
enum THamlibReplyFit { hrMore, hrComplete, hrOutOfStep };
THamlibReplyFit HamlibReplyFit(const QByteArray& command, const QStringList& lines);

// The arguments of a local rigctld (port settings from "RIGSetup"): model,
// the serial port with speed and -C keys only when a port is named (the
// serial keys are refused for a radio without one), rts_state and
// dtr_state left out on a pseudo-terminal (their ioctl fails there),
// listening on 127.0.0.1 at `port`, PTT through CAT ("-P RIG").
QStringList HamlibLocalArguments(const TZrIniFile& catSetupFile, uint16_t port);

// CAT type 4: rigctld, started here as this object's own child for a
// local radio, or a rigctld elsewhere for a network radio. Its failures:
// no rig model chosen (not set up), rigctld not started (cannot start,
// "Unable to run rigctld", with rigctld's last error line when it ended at
// once), and, from the poll thread, a connection that went wrong once
// rigctld had answered on it ("Radio<N>: " + what went wrong +
// ", reconnecting": lost, time-out, bad reply), once per kind of fault
// until rigctld answers well again.
class THamlib : public TRadioDriver {
public:
    // `localPort` is where a locally started rigctld listens.
    THamlib(TZrIniFile& catSetupFile, int trxNumber, QObject* target, uint16_t localPort,
            TBackEndFailureEvent onFailure = {});
    ~THamlib() override;

    bool Active() const override { return FActive; }
    void SetFrequency(uint32_t param, uint64_t hz) override;
    void SetMode(uint32_t modeBit) override;
    void SetTx(bool on) override;
    void SendCustomCommand(const QByteArray& command) override;

    void AddCommandToHamlib(const QByteArray& command);
    // "b " + the text; with "[RX]", the text before it, then "T 0".
    void CWMacros(const QString& text);
    bool CWviaHamlib() const { return FCWviaHamlib; }
    // The commands not yet sent, oldest first.
    QList<QByteArray> PendingCommands();
    bool UseNetwork() const { return FUseNetwork; }
    // The locally started rigctld's process id; 0 when none runs.
    int64_t LocalProcessId() const;

    // "CW", "CWR", "USB", "LSB", "PKTUSB" (digital upper), "PKTLSB"
    // (digital lower), "AM", "FM"; anything else "???".
    static QString IntToMode(uint32_t modeBit);
    // Also RTTYR DIG_U, RTTY DIG_L, PKTFM FM; no bit: pmNone.
    static uint32_t ModeToInt(const QString& mode);

private:
    friend class THamlibThread;
    bool Init();
    bool TakeCommand(QByteArray& command);
    void PublishData(const THamlibData& data);

    TZrIniFile& FCATSetupFile;
    bool FActive = false;
    bool FUseNetwork = false;
    bool FCWviaHamlib = false;
    bool FNoStatusCommands = false;
    QString FHost;
    uint16_t FPort = 4532;
    int FSetCommandPollInterval = 500, FStatusCommandPollInterval = 500, FTimeout = 5000;
    QMutex FCommandsLock;
    QList<QByteArray> FHamlibCommands;
    std::unique_ptr<QProcess> FProcess;
    std::unique_ptr<THamlibThread> FThread;
};
