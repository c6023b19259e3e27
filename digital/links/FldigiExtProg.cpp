/*
 * Links the logger to fldigi over its XML-RPC interface. Small wrappers each make one call on the
 * given port, and TFldigiThread uses them to read the QSO fields, mode and frequency in rounds and
 * hand them to the entry window. When fldigi writes its log file, the thread has the entry window
 * save the QSO instead and deletes the file. TFldigi_ExtProg owns the thread, gives the base class
 * its field access, and stops the link by timer when fldigi is gone. Worker and timer share the
 * found process number, which is therefore atomic.
 */
#include "FldigiExtProg.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/net/Utils_XmlRpc.h"
#include "Utils/settings/ZrIniFile.h"
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString getText(int port, const char* method) { return AnsiToString(XmlRpcCall(port, method)); }
// The reply is dropped, so a caller does not learn whether the value arrived.
void setText(int port, const char* method, const QString& v) { XmlRpcCall(port, method, FldigiTextParam(v)); }
void call0(int port, const char* method) { XmlRpcCall(port, method); }

struct TModemGroup {
    const char* Names;  // separated by ","
    const char* Mode;
    char SubRule;       // 0 empty, '=' the name, 'L' without the final L, 'B' without the leading B, 'O' "OLIVIA x/y"
};
// A modem name must be listed in full as fldigi reports it, in the group whose SubRule gives the
// wanted submode. That is why "MFSK64" and "MFSK64L" stand in different rows: both end as mode
// MFSK with submode MFSK64.
const TModemGroup kModemGroups[] = {
    {"CONTESTIA,Cont-4/125,Cont-4/250,Cont-4/500,Cont-4/1K,Cont-4/2K,Cont-8/125,Cont-8/250,Cont-8/500,Cont-8/1K,"
     "Cont-8/2K,Cont-16/500,Cont-16/1K,Cont-16/2K,Cont-32/1K,Cont-32/2K,Cont-64/500,Cont-64/1K,Cont-64/2K",
     "CONTESTI", 0},
    {"DOMEX Micro,DOMEX4,DOMEX5,DOMEX8,DOMX11,DOMX16,DOMX22,DOMX44,DOMX88", "DOMINO", 0},
    {"FELDHELL,SLOWHELL,HELLX5,HELLX9,FSKH245", "HELL", 0},
    {"FSKH105,HELL80", "HELL", '='},
    {"MFSK4,MFSK8,MFSK11,MFSK16,MFSK22,MFSK31,MFSK32,MFSK64,MFSK128", "MFSK", '='},
    {"MFSK64L,MFSK128L", "MFSK", 'L'},
    {"WEFAX576,WEFAX288", "FAX", 0},
    {"NAVTEX,SITORB", "TOR", '='},
    {"MT63-500S,MT63-500L,MT63-1KS,MT63-1KL,MT63-2KS,MT63-2KL", "MT63", 0},
    {"BPSK31,BPSK63,BPSK63F,BPSK125,BPSK250,BPSK500,BPSK1000", "PSK", 'B'},
    {"QPSK31,QPSK63,QPSK125,QPSK250,QPSK500", "PSK", '='},
    {"PSK125C12,PSK250C6,PSK500C2,PSK500C4,PSK800C2,PSK1000C2,8PSK125,8PSK125FL,8PSK125F,8PSK250,8PSK250FL,"
     "8PSK250F,8PSK500,8PSK500F,8PSK1000,8PSK1000F,8PSK1200F,PSK125R,PSK250R,PSK500R,PSK1000R,PSK63RC4,PSK63RC5,"
     "PSK63RC10,PSK63RC20,PSK63RC32,PSK125RC4,PSK125RC5,PSK125RC10,PSK125RC12,PSK125RC16,PSK250RC2,PSK250RC3,"
     "PSK250RC5,PSK250RC6,PSK250RC7,PSK500RC2,PSK500RC3,PSK500RC4,PSK800RC2,PSK1000RC2",
     "PSK", 0},
    {"OLIVIA,OLIVIA-64/500,OLIVIA-64/1K,OLIVIA-64/2K", "OLIVIA", 0},
    {"OLIVIA-4/125,OLIVIA-4/250,OLIVIA-4/500,OLIVIA-4/1K,OLIVIA-4/2K,OLIVIA-8/125,OLIVIA-8/250,OLIVIA-8/500,"
     "OLIVIA-8/1K,OLIVIA-8/2K,OLIVIA-16/500,OLIVIA-16/1K,OLIVIA-16/2K,OLIVIA-32/1K,OLIVIA-32/2K",
     "OLIVIA", 'O'},
    {"THOR Micro,THOR4,THOR5,THOR8,THOR11,THOR16,THOR22,THOR25x4,THOR50x1,THOR50x2,THOR100", "THOR", 0},
    {"THROB1,THROB2,THROB4,THRBX1,THRBX2,THRBX4", "THRB", 0},
    {"PACKET", "PKT", 0},
};

TQSOEntryForm* entryForm()
{
    TActiveCallOwner* owner = ActiveCallOwner(TActiveCallOwnerKind::QSOEntry);
    return owner ? dynamic_cast<TQSOEntryForm*>(owner->OwnerWindow()) : nullptr;
}

// Identifies one log file: its inode, size and change time.
QByteArray fileSignature(const QString& path)
{
    // lstat describes the path itself and does not follow a symbolic link. A missing file gives an
    // empty signature.
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QByteArray::number(qulonglong(st.st_ino)) + ':' + QByteArray::number(qlonglong(st.st_size)) + ':' +
           QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}
}  // namespace

QByteArray FldigiTextParam(const QString& text)
{
    QString t = text;
    // The ampersand has to go first: replaced last, it would escape the ampersands that the other
    // two replacements bring in. The value carries no type element, which XML-RPC reads as a
    // string.
    t.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    return "<params><param><value>" + StringToAnsi(t) + "</value></param></params>";
}
QByteArray FldigiBoolParam(bool value)
{
    return QByteArray("<params><param><value><boolean>") + (value ? "1" : "0") + "</boolean></value></param></params>";
}
QByteArray FldigiIntParam(int32_t value)
{
    return "<params><param><value><i4>" + QByteArray::number(value) + "</i4></value></param></params>";
}
QByteArray FldigiFreqParam(uint64_t hz)
{
    // Written from the integer, so all digits are kept: 14070150 stays "14070150", where the
    // default format for a double would give six digits and an exponent.
    return "<params><param><value><double>" + QByteArray::number(qulonglong(hz)) + "</double></value></param></params>";
}

QString fldigi_version(int port, int timeoutMs)
{
    // The time limit is the caller's; the other wrappers here use the default of XmlRpcCall.
    return AnsiToString(XmlRpcCall(port, "fldigi.version", QByteArray(), timeoutMs));
}
void rig_take_control(int port) { call0(port, "rig.take_control"); }
void rig_release_control(int port) { call0(port, "rig.release_control"); }
void fldigi_terminate(int port)
{
    XmlRpcCall(port, "fldigi.terminate", "<params><param><value><i4>0</i4></value></param></params>");
}
void main_tx(int port) { call0(port, "main.tx"); }
void main_abort(int port) { call0(port, "main.abort"); }
void main_rx(int port) { call0(port, "main.rx"); }
void main_tune(int port) { call0(port, "main.tune"); }
void main_set_reverse(int port, bool on) { XmlRpcCall(port, "main.set_reverse", FldigiBoolParam(on)); }
QString fldigi_config_dir(int port) { return getText(port, "fldigi.config_dir"); }
QString log_get_call(int port) { return getText(port, "log.get_call"); }
void log_set_call(int port, const QString& v) { setText(port, "log.set_call", v); }
QString log_get_name(int port) { return getText(port, "log.get_name"); }
void log_set_name(int port, const QString& v) { setText(port, "log.set_name", v); }
QString log_get_qth(int port) { return getText(port, "log.get_qth"); }
void log_set_qth(int port, const QString& v) { setText(port, "log.set_qth", v); }
QString log_get_rst_in(int port) { return getText(port, "log.get_rst_in"); }
void log_set_rst_in(int port, const QString& v) { setText(port, "log.set_rst_in", v); }
QString log_get_rst_out(int port) { return getText(port, "log.get_rst_out"); }
void log_set_rst_out(int port, const QString& v) { setText(port, "log.set_rst_out", v); }
QString log_get_notes(int port) { return getText(port, "log.get_notes"); }
void log_set_notes(int port, const QString& v) { setText(port, "log.set_notes", v); }
QString log_get_locator(int port) { return getText(port, "log.get_locator"); }
void log_set_locator(int port, const QString& v) { setText(port, "log.set_locator", v); }
QString modem_get_name(int port) { return getText(port, "modem.get_name"); }
void rig_set_mode(int port, const QString& mode) { setText(port, "rig.set_mode", mode); }
void main_set_wf_sideband(int port, const QString& sideband) { setText(port, "main.set_wf_sideband", sideband); }
uint64_t main_get_frequency(int port)
{
    const double hz = XmlRpcReadDouble(XmlRpcCall(port, "main.get_frequency"));
    // Tested before the conversion, so a reading that is no radio frequency comes back as 0 and is
    // never cast to an unsigned number.
    return IsRadioFrequencyHz(hz) ? uint64_t(std::llround(hz)) : 0;
}
void main_set_frequency(int port, uint64_t hz) { XmlRpcCall(port, "main.set_frequency", FldigiFreqParam(hz)); }
uint32_t modem_get_carrier(int port)
{
    const int32_t hz = XmlRpcReadInt(XmlRpcCall(port, "modem.get_carrier"));
    // Without this test a negative reading such as -1 would turn into 4294967295.
    return hz > 0 ? uint32_t(hz) : 0;
}
void modem_set_carrier(int port, int32_t hz) { XmlRpcCall(port, "modem.set_carrier", FldigiIntParam(hz)); }
QString main_get_trx_status(int port) { return getText(port, "main.get_trx_status"); }
// Returns the reply's bytes unconverted, unlike the getText wrappers.
QByteArray rx_get_data(int port) { return XmlRpcCall(port, "rx.get_data"); }
QByteArray tx_get_data(int port) { return XmlRpcCall(port, "tx.get_data"); }
void text_add_tx(int port, const QString& text) { setText(port, "text.add_tx", text); }
void text_clear_tx(int port) { call0(port, "text.clear_tx"); }

// Goes through the groups in order and stops at the first that lists the name. A name in none of
// them becomes the mode itself, with an empty submode.
void FldigiModemToLogMode(const QString& name, QString& mode, QString& subMode)
{
    for (const TModemGroup& g : kModemGroups) {
        // Split before the comparison so that only whole names match, case included; a plain text
        // search would find "THOR5" inside "THOR50x1".
        if (!QString::fromLatin1(g.Names).split(u',').contains(name))
            continue;
        mode = QString::fromLatin1(g.Mode);
        // Examples: "FSKH105" with '=' stays "FSKH105", "BPSK31" with 'B' becomes "PSK31", and
        // "OLIVIA-8/500" with 'O' becomes "OLIVIA 8/500". Rule 0 clears subMode so that no value
        // of an earlier call remains.
        switch (g.SubRule) {
        case '=': subMode = name; break;
        case 'L': subMode = name.left(name.size() - 1); break;
        case 'B': subMode = name.mid(1); break;
        case 'O': subMode = QStringLiteral("OLIVIA ") + name.mid(name.indexOf(u'-') + 1); break;
        default: subMode.clear();
        }
        return;
    }
    mode = name;
    subMode.clear();
}

bool FldigiProcessRunning(std::atomic<int64_t>& known)
{
    static const QString name = QStringLiteral("fldigi");
    const int64_t last = known.load();
    // The remembered process is tried first, which spares the search by name on each call. Its
    // executable name is compared too, because the system may have given the number to another
    // program since.
    if (last != 0 && ProcessAlive(last) &&
        QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(last)).symLinkTarget()).fileName().compare(name, Qt::CaseInsensitive) == 0)
        return true;
    const int64_t found = GetProcessIdByExeName(name, false);
    // Stores 0 when nothing is found, so the next call searches again.
    known.store(found);
    return found != 0;
}

bool FldigiLogFileReady(const QString& path)
{
    struct stat st {};
    // Accepts only a regular file owned by the effective user. Since links are not followed, a
    // symbolic link does not count, and neither does an empty path.
    return !path.isEmpty() && lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == geteuid();
}

// --- TFldigiThread -------------------------------------------------------------

TFldigiThread::TFldigiThread(TFldigi_ExtProg& link, int port) : FLink(link), FPort(port) {}

TFldigiThread::~TFldigiThread()
{
    // The thread works with a reference to the link and its callbacks, so it must have ended
    // before this object is gone.
    Terminate();
    if (isRunning())
        WaitForHandle(this, INFINITE_WAIT);
    wait();
}

// Only the file's appearance matters here; its content is not read. The QSO is saved from what the
// entry window holds, which earlier rounds of HandOver have filled. Should the file vanish before
// its signature is taken, the empty signature equals a cleared FSavedSignature and nothing is
// saved.
void TFldigiThread::SaveLoggedQSO()
{
    const QByteArray signature = fileSignature(fldigi_log_Path);
    // A file that could not be deleted has had its QSO saved already.
    if (signature == FSavedSignature)
        return;
    Synchronize([this, signature] {
        // Asked again because the stop may have come while the call was waiting its turn.
        if (Terminated())
            return;
        if (FLink.OnSaveQSO) {
            FLink.OnSaveQSO();
        } else if (TQSOEntryForm* form = entryForm(); form && form->SaveButton) {
            form->SaveButton->click();
        }
        // Remembered before the delete, whatever its result. If the file stays, the next round
        // finds the same signature and does not save twice; a rewritten file differs in size or
        // time and is saved.
        FSavedSignature = signature;
        QFile::remove(fldigi_log_Path);
    });
}

void TFldigiThread::HandOver()
{
    Synchronize([this] {
        // The link may have been replaced or the entry window closed while the values were being
        // read; such values are dropped.
        if (Terminated() || ActiveExtProg() != &FLink || !ActiveCallOwner(TActiveCallOwnerKind::QSOEntry))
            return;
        FLink.SetCall_QSOEntry(Call, false);
        FLink.SetName_QSOEntry(Name);
        FLink.SetQTH_QSOEntry(QTH);
        FLink.SetRSTR_QSOEntry(RSTR);
        FLink.SetRSTS_QSOEntry(RSTS);
        FLink.SetInfo_QSOEntry(Notes);
        FLink.SetLocator_QSOEntry(Locator);
        FLink.SetMode(Mode);
        FLink.SetCarrierFreq(CarrierFreq);
        // Decides which side leads: either fldigi's frequency goes to the logger, or the radio's
        // goes to fldigi.
        if (FLink.UseFreqFromExtProg()) {
            FLink.SetFreq(Freq);
        } else if (Trx()) {
            const TTrxData& trx = Trx()->Active();
            // Takes the audio carrier out of the radio's frequency. With 14071500 and a carrier of
            // 1500, fldigi is set to 14070000; on LSB the carrier counts the other way and is
            // added, giving 14073000.
            main_set_frequency(FPort, trx.LSB() ? trx.TrxFreqRx() + CarrierFreq : trx.TrxFreqRx() - CarrierFreq);
        }
    });
}

void TFldigiThread::Execute()
{
    // The path is worked out once, before the rounds, and a path set beforehand is kept. If fldigi
    // gives no folder, it stays empty, no log file is ever found ready, and the rounds only read
    // fields.
    if (fldigi_log_Path.isEmpty()) {
        QString dir = fldigi_config_dir(FPort);
        if (!dir.isEmpty()) {
            if (!dir.endsWith(u'/'))
                dir += u'/';
            fldigi_log_Path = dir + QStringLiteral("temp/log.adif");
            // A file left from before this link would otherwise be taken for a newly logged QSO in
            // the first round.
            if (FldigiLogFileReady(fldigi_log_Path))
                QFile::remove(fldigi_log_Path);
        }
    }
    // Asked to stop, the thread makes no further call: closing the link
    // waits for one call at most, not a whole round on a slow fldigi.
    auto running = [this] { return !Terminated() && (!IsRunning || IsRunning()); };
    while (!Terminated()) {
        if (running()) {
            // The log file is looked for before the fields are read, so the entry window still
            // shows the logged QSO when it is saved and not fields fldigi may have cleared since.
            if (FldigiLogFileReady(fldigi_log_Path)) {
                SaveLoggedQSO();
            } else {
                // With the file gone the next one counts as new, whatever its signature.
                FSavedSignature.clear();
                using TGet = QString (*)(int);
                const std::pair<QString*, TGet> reads[] = {
                    {&Call, log_get_call}, {&Name, log_get_name},       {&QTH, log_get_qth},
                    {&RSTR, log_get_rst_in}, {&RSTS, log_get_rst_out},  {&Notes, log_get_notes},
                    {&Locator, log_get_locator}, {&Mode, modem_get_name},
                };
                // The stop and the process are checked before each call, so a round can end
                // between two fields. The same check before HandOver keeps a round cut short by a
                // stop from being handed over.
                for (const auto& [field, get] : reads)
                    if (running())
                        *field = get(FPort);
                if (running())
                    Freq = main_get_frequency(FPort);
                if (running())
                    CarrierFreq = modem_get_carrier(FPort);
                if (running() && !Terminated())
                    HandOver();
            }
        }
        // About 100 ms between rounds, in steps of 10 ms so that a stop is noticed quickly.
        for (int i = 0; i < 10 && !Terminated(); ++i)
            QThread::msleep(10);
    }
}

// --- TFldigi_ExtProg -------------------------------------------------------------

TFldigi_ExtProg::TFldigi_ExtProg() : TExtProgData(epFldigi)
{
    // The names must agree with those in WriteProgramField: RSTS is fldigi's outgoing report and
    // RSTR the incoming one. Any other name means the notes.
    ReadProgramField = [this](const QString& field) -> QString {
        if (field == QLatin1String("Call")) return log_get_call(Port);
        if (field == QLatin1String("Name")) return log_get_name(Port);
        if (field == QLatin1String("QTH")) return log_get_qth(Port);
        if (field == QLatin1String("Locator")) return log_get_locator(Port);
        if (field == QLatin1String("RSTS")) return log_get_rst_out(Port);
        if (field == QLatin1String("RSTR")) return log_get_rst_in(Port);
        return log_get_notes(Port);
    };
    WriteProgramField = [this](const QString& field, const QString& value) {
        if (field == QLatin1String("Call")) log_set_call(Port, value);
        else if (field == QLatin1String("Name")) log_set_name(Port, value);
        else if (field == QLatin1String("QTH")) log_set_qth(Port, value);
        else if (field == QLatin1String("Locator")) log_set_locator(Port, value);
        else if (field == QLatin1String("RSTS")) log_set_rst_out(Port, value);
        else if (field == QLatin1String("RSTR")) log_set_rst_in(Port, value);
        else log_set_notes(Port, value);
    };
}

// Ends the thread while the members its callbacks use, such as FFoundPID, still exist.
TFldigi_ExtProg::~TFldigi_ExtProg() { FThread.reset(); }

bool TFldigi_ExtProg::FldigiRunning() const
{
    // The base link's own check needs a known process number; without one, fldigi is looked up by
    // name. The worker and the timer both come through here.
    if (ProgramRunning && FPID != 0)
        return ProgramRunning();
    return FldigiProcessRunning(FFoundPID);
}

void TFldigi_ExtProg::Start()
{
    const TExtProgSettings s = ReadExtProgSettings(ExtProgMainIni(), Section());
    TExtProgData::Start(s.UseMode, s.RadioMode, s.CustomCATCommand, s.BeforeOpenCATCommand, s.AfterCloseCATCommand,
                        s.UseFreq, s.ViewName);
    // Sets the mode at once instead of leaving it to the thread's first round.
    SetMode(modem_get_name(Port));
    FThread = std::make_unique<TFldigiThread>(*this, Port);
    // Has to be set before start, since Execute uses it from its first round on.
    FThread->IsRunning = [this] { return FldigiRunning(); };
    FThread->start();
    WorkTimer->setInterval(100);
    // The timer is also the context of the connection, so the connection ends with it.
    QObject::connect(WorkTimer, &QTimer::timeout, WorkTimer, [this] { TimerProc(); });
    WorkTimer->start();
}

void TFldigi_ExtProg::TimerProc()
{
    if (FldigiRunning())
        return;
    // Stopped first, so that later ticks do not ask for the stop again.
    WorkTimer->stop();
    PostStop();
}
