#pragma once
// Topics: fldigi's XML-RPC methods (one routine each), its modem names as
//         log modes, the polling thread and the fldigi link.
#include "digital/ExtProgData.h"
#include "Utils/core/Utils_Thread.h"
#include <QByteArray>
#include <QMutex>
#include <atomic>

constexpr int FldigiDefaultPort = 7362;

// Parameter lists of the calls.
QByteArray FldigiTextParam(const QString& text);  // "&", "<", ">" as character references
QByteArray FldigiBoolParam(bool value);
QByteArray FldigiIntParam(int32_t value);
QByteArray FldigiFreqParam(uint64_t hz);

// One routine per method; a get answers empty (0) when fldigi cannot be
// reached or answers with a fault.
QString fldigi_version(int port, int timeoutMs = 5000);
void rig_take_control(int port);
void rig_release_control(int port);
void fldigi_terminate(int port);
void main_tx(int port);
void main_abort(int port);
void main_rx(int port);
void main_tune(int port);
void main_set_reverse(int port, bool on);
QString fldigi_config_dir(int port);
QString log_get_call(int port);
void log_set_call(int port, const QString& value);
QString log_get_name(int port);
void log_set_name(int port, const QString& value);
QString log_get_qth(int port);
void log_set_qth(int port, const QString& value);
QString log_get_rst_in(int port);
void log_set_rst_in(int port, const QString& value);
QString log_get_rst_out(int port);
void log_set_rst_out(int port, const QString& value);
QString log_get_notes(int port);
void log_set_notes(int port, const QString& value);
QString log_get_locator(int port);
void log_set_locator(int port, const QString& value);
QString modem_get_name(int port);
void rig_set_mode(int port, const QString& mode);
void main_set_wf_sideband(int port, const QString& sideband);
uint64_t main_get_frequency(int port);
void main_set_frequency(int port, uint64_t hz);
uint32_t modem_get_carrier(int port);
void modem_set_carrier(int port, int32_t hz);
// "tx", "tune" or "rx"; empty when fldigi does not answer.
QString main_get_trx_status(int port);
// Received and sent text since the last call, as fldigi's bytes (UTF-8; a
// character may be split between two calls).
QByteArray rx_get_data(int port);
QByteArray tx_get_data(int port);
void text_add_tx(int port, const QString& text);
void text_clear_tx(int port);

// fldigi's modem name as log mode and submode.
void FldigiModemToLogMode(const QString& name, QString& mode, QString& subMode);

// A process named fldigi runs for this user. `known` keeps the one found
// last: it is checked first (its program file too, in case its id was
// taken by another), since a scan of all processes costs far more than a
// call to fldigi and pollers ask before every call.
bool FldigiProcessRunning(std::atomic<int64_t>& known);

// fldigi's log file when it counts: a regular file owned by this user, not a link.
bool FldigiLogFileReady(const QString& path);

class TFldigi_ExtProg;

// Polls fldigi ten times a second.
class TFldigiThread : public TZrThread {
public:
    TFldigiThread(TFldigi_ExtProg& link, int port);
    ~TFldigiThread() override;

    QString fldigi_log_Path;
    QString Call, Name, QTH, RSTR, RSTS, Notes, Locator, Mode;
    uint64_t Freq = 0;
    uint32_t CarrierFreq = 0;
    // fldigi is running; set before start (any thread).
    std::function<bool()> IsRunning;

protected:
    void Execute() override;

private:
    void SaveLoggedQSO();
    void HandOver();
    TFldigi_ExtProg& FLink;
    int FPort;
    QByteArray FSavedSignature;  // the log file whose QSO was saved last
};

class TFldigi_ExtProg : public TExtProgData {
public:
    TFldigi_ExtProg();
    ~TFldigi_ExtProg() override;

    void Start();
    void TimerProc();
    // The program's process: the one started or adopted, else any fldigi of this user.
    bool FldigiRunning() const;

    int Port = FldigiDefaultPort;
    TFldigiThread* Thread() const { return FThread.get(); }
    // How a logged QSO is saved (main thread): the QSO entry window's save
    // button by default; false when nothing was saved.
    std::function<bool()> OnSaveQSO;

private:
    std::unique_ptr<TFldigiThread> FThread;
    // The fldigi found by name last; checked before the processes are scanned again.
    mutable std::atomic<int64_t> FFoundPID {0};
};
