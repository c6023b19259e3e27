/*
 * Opens, keys, tunes and closes the PTT and CW lines of two radios and runs at most one CW sender
 * thread for each. InstallKeyingPorts puts these functions into the radio layer's hooks, and they
 * work on the records in GRadios. For serial, parallel and radio ports CW is handed to the CW
 * server, while a WinKeyer is driven directly. PTT has to be opened before CW when both share a
 * COM port, because CW then borrows PTT's descriptor. A sender that ends by itself comes back
 * through senderEnded, which switches transmit off.
 */
#include "CWPTTPorts.h"
#include "CWSenderWindow.h"
#include "cwkey/CWServerCommands.h"
#include "GetCharThread.h"
#include "cwkey/ParallelPort.h"
#include "WinKey2.h"
#include "radio/drivers/CatEngine.h"
#include "radio/RadioFailure.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include "radio/cwserver/CWServerLink.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include <algorithm>
#include <array>
#include <unistd.h>

namespace {
// Both records of a radio, their failures shown as the radio's ports'.
struct TRadioKeying {
    TCWPTTData PTT, CW;
    std::shared_ptr<TGetCharThread> Thread;

    TRadioKeying() { PTT.OnFailure = CW.OnFailure = ShowingFailuresOf(TBackEndSource::KeyingPorts); }
};
std::array<TRadioKeying, 2> GRadios;
TCWServerEnd* GServer = nullptr;

TRadioKeying& radioKeying(int radio)
{
    return GRadios[radio == 2 ? 1 : 0];
}

TCWServerEnd& server()
{
    // GServer is not owned here: an end given to InstallKeyingPorts must outlive the ports and
    // senders that use it.
    return GServer ? *GServer : BrantorServerEnd();
}

void loadingText(const char* text)
{
    if (RadioHooks().LoadingText)
        RadioHooks().LoadingText(QLatin1String(text));
}

// "RTS" or "0" the RTS line, "DTR" or "1" DTR, anything else none.
int lineOf(const QString& text)
{
    if (text == QLatin1String("RTS") || text == QLatin1String("0"))
        return 0;
    if (text == QLatin1String("DTR") || text == QLatin1String("1"))
        return 1;
    return 2;
}

bool isBrantorKind(TCWPTTPortType kind)
{
    // These kinds are tuned by a command to the server; a WinKeyer is left out because tuneKeying
    // calls it directly.
    return kind == cwpttCOMPort || kind == cwpttLPTPort || kind == cwpttLPTAlt || kind == cwpttRadioPort ||
           kind == cwpttOmniRig || kind == cwpttOmniRig_v2;
}

// The descriptor and name of the own CAT engine's port of the radio; -1
// when its driver is another.
int enginePort(TTrxData& trx, QString& portName)
{
    const auto* engine = dynamic_cast<const TRig*>(trx.Driver());
    if (!engine)
        return -1;
    portName = engine->PortName();
    return engine->PortHandle();
}

bool openPort(TTrxData& trx, bool isPTT, TCWPTTPortType kind, TZrIniFile& cat, const QString& section)
{
    TRadioKeying& r = radioKeying(trx.NumberRadio());
    TCWPTTData& d = isPTT ? r.PTT : r.CW;
    // The record is reset before it is filled, and several failing branches reset it again, so
    // that a failed open does not leave half-set fields for closePorts to act on.
    InitCWPTTData(d);
    d.IsPTT = isPTT;
    d.NumberRadio = trx.NumberRadio();
    d.Ident = isPTT ? QStringLiteral("PTT") : QStringLiteral("CW");
    d.Section = section;
    d.PortType = kind;
    switch (kind) {
    case cwpttCOMPort: {
        d.PortName = cat.ReadString(section, QStringLiteral("Port"), QString());
        if (d.PortName.isEmpty()) {
            const TZrIniFile* view = trx.TrxViewSetupFile();
            if (view && view->ReadBool(trx.CATSection(), QStringLiteral("HideCOMPortErrors"), false))
                ReportCWPTTFailure(d, TFailureKind::NotSetUp, QStringLiteral("COM port name for ") + d.Ident + QStringLiteral(" not selected!"));
            InitCWPTTData(d);
            return false;
        }
        d.ControlPin = lineOf(cat.ReadString(section, d.Ident, QString()));
        loadingText("Setup Cat: Only CW/PTT");
        if (isPTT)
            return OpenCWPTTPort(d);
        // One port for both: PTT keeps its descriptor, Brantor gets a copy.
        if (trx.OnePortCW_PTT && r.PTT.Opened && r.PTT.PortType == cwpttCOMPort && r.PTT.PortHandle >= 0) {
            // The third argument tells the two cases apart: false here, where the descriptor
            // belongs to the PTT record, and true below, where this record opened the port itself.
            d.PortHandle = r.PTT.PortHandle;
            d.Opened = HandCWPTTPortToServer(d, d.PortHandle, false, server());
        } else if (OpenCWPTTPort(d)) {
            d.Opened = HandCWPTTPortToServer(d, d.PortHandle, true, server());
        }
        if (!d.Opened)
            InitCWPTTData(d);
        return d.Opened;
    }
    case cwpttLPTPort:
    case cwpttLPTAlt: {
        d.PortName = cat.ReadString(section, QStringLiteral("Port"), QStringLiteral("LPT1"));
        d.LPTBase = LptBaseAddress(d.PortName);
        // A plain LPT port stores a number to which 2 is added, so 0 gives pin 2 and 1 gives pin
        // 3; the alternative kind has fixed pins, 16 for PTT and 17 for CW.
        d.ControlPin = kind == cwpttLPTPort ? cat.ReadInteger(section, d.Ident, 0, false) + 2 : isPTT ? 16 : 17;
        loadingText("Setup Cat: LPT");
        if (isPTT)
            return OpenCWPTTPort(d);
        // No answer is read back, so Opened only means that the command was sent; closePorts uses
        // it to decide whether a close command is due.
        server().SendCommand(CWServerSetupLptCommand(d.NumberRadio, d.PortName, d.ControlPin));
        d.Opened = true;
        return true;
    }
    case cwpttWinKey2: {
        if (isPTT)
            return false;  // the WinKeyer keys its own PTT output
        loadingText("Setup WinKey2");
        // The keyer must be in the record before the sender starts, since startTXThread takes it
        // from there.
        d.WinKey2 = KeyingPortOpeners().CreateWinKey2(d.NumberRadio, ShowingFailuresOf(TBackEndSource::WinKeyer));
        if (d.WinKey2 && d.WinKey2->WinkeyConnected()) {
            d.Opened = true;
            d.WinKey2->ClearBuffers();
            trx.StartTXThread();
            return true;
        }
        ReportCWPTTFailure(d, TFailureKind::CannotStart, QStringLiteral("WinKey2 error: can not connect to WinKey2!"));
        d.WinKey2.reset();
        WaitMilliseconds(200);
        InitCWPTTData(d);
        return false;
    }
    case cwpttRadioPort: {
        d.ControlPin = lineOf(cat.ReadString(section, d.Ident, QString()));
        loadingText("Setup Cat: RadioPort");
        const auto& radioPort = KeyingPortOpeners().RadioPort;
        d.PortHandle = radioPort ? radioPort(trx, d.PortName) : enginePort(trx, d.PortName);
        if (d.PortHandle < 0) {
            InitCWPTTData(d);
            return false;
        }
        d.OwnsHandle = false;  // the engine's port
        if (isPTT) {
            d.Lines = KeyingPortOpeners().Lines(d.PortHandle);
            d.Opened = true;
        } else {
            d.Opened = HandCWPTTPortToServer(d, d.PortHandle, false, server());
        }
        if (!d.Opened)
            InitCWPTTData(d);
        return d.Opened;
    }
    case cwpttOmniRig:
    case cwpttOmniRig_v2:
        d.ControlPin = lineOf(cat.ReadString(section, d.Ident, QString()));
        loadingText("Setup Cat: OmniRig");
        return OpenCWPTTPort(d);
    default:
        return false;
    }
}

void closePorts(TTrxData& trx)
{
    // CW goes first, so the server is told to close its side before PTT's descriptor, which CW may
    // share, is released. PTT is keyed off while its record is still filled, since the key-off
    // works through that record.
    TRadioKeying& r = radioKeying(trx.NumberRadio());
    TCWPTTData& cw = r.CW;
    switch (cw.PortType) {
    case cwpttCOMPort:
    case cwpttRadioPort:
        if (cw.RemoteHandle >= 0)
            KeyingPortOpeners().CloseInCWServer(cw.RemoteHandle);
        break;
    case cwpttLPTPort:
    case cwpttLPTAlt:
        if (cw.Opened)
            server().SendCommand(CWServerClosePortCommand(cw.NumberRadio));
        break;
    default:
        break;
    }
    InitCWPTTData(cw);
    if (r.PTT.Opened)
        SetCWPTTKeyState(r.PTT, false);
    InitCWPTTData(r.PTT);
}

void tuneKeying(TTrxData& trx, TCWPTTPortType kind, bool on)
{
    TCWPTTData& cw = radioKeying(trx.NumberRadio()).CW;
    if (kind == cwpttWinKey2) {
        if (cw.WinKey2)
            cw.WinKey2->Tune(on);
    } else if (isBrantorKind(kind)) {
        server().SendCommand(CWServerTuneCommand(trx.NumberRadio(), on));
    }
}

// The sender ended by itself: the radio's reference goes, the RX delay
// passes, transmit goes off and the window runs its after-RX step.
void senderEnded(int radio, const std::shared_ptr<TGetCharThread>& thread)
{
    TRadioKeying& r = radioKeying(radio);
    if (r.Thread != thread)
        return;  // stopped, or a new one runs
    // Moved out before waiting, so the radio already counts as having no sender; the local
    // reference keeps the thread object alive until this function returns.
    std::shared_ptr<TGetCharThread> done = std::move(r.Thread);
    done->wait();
    // Clamped because a negative delay turned unsigned would be a huge wait: -1 becomes 4294967295
    // ms.
    if (TCWSenderWindow* window = CWSenderWindow())
        WaitMilliseconds(uint32_t(std::max(window->RxDelayMs(), 0)));
    if (Trx())
        Trx()->TrxData(radio).SetTxOn(false);
    // The window is looked up again rather than kept across the wait and the transmit switch,
    // during which it may have closed.
    if (TCWSenderWindow* window = CWSenderWindow())
        window->AfterRX();
}

void startTXThread(TTrxData& trx)
{
    TCWSenderWindow* window = CWSenderWindow();
    if (!window)
        return;
    const int radio = trx.NumberRadio();
    TRadioKeying& r = radioKeying(radio);
    // A sender still running is resumed and keeps the settings it was started with; only a
    // finished or absent one is replaced, so a radio does not get a second thread beside the
    // first.
    if (r.Thread && !r.Thread->isFinished()) {
        r.Thread->Resume();
        return;
    }
    r.Thread.reset();
    TWinKey2* winKey = r.CW.PortType == cwpttWinKey2 ? r.CW.WinKey2.get() : nullptr;
    const TZrIniFile* view = trx.TrxViewSetupFile();
    const int priority = view ? view->ReadInteger(trx.CATSection(), QStringLiteral("CWPriority"), 0, false) : 0;
    auto thread = std::make_shared<TGetCharThread>(*window, radio, server(), winKey, priority);
    // A strong reference inside the thread's own callback would keep the thread object alive for
    // ever.
    std::weak_ptr<TGetCharThread> weak = thread;
    thread->OnEnded = [radio, weak] {
        if (std::shared_ptr<TGetCharThread> t = weak.lock())
            senderEnded(radio, t);
    };
    // Stored before the start, because senderEnded ignores a thread that is not the radio's
    // current one.
    r.Thread = thread;
    thread->start();
}

void stopTXThread(TTrxData& trx)
{
    TRadioKeying& r = radioKeying(trx.NumberRadio());
    // Emptying the slot first means that an end notice already queued no longer matches and is
    // ignored.
    if (std::shared_ptr<TGetCharThread> thread = std::move(r.Thread))
        thread->Stop();
}

void pauseTXThread(TTrxData& trx)
{
    if (TGetCharThread* thread = radioKeying(trx.NumberRadio()).Thread.get())
        thread->Pause();
}
}  // namespace

TCWPTTData& CWPTTRecord(int radio, bool isPTT)
{
    TRadioKeying& r = radioKeying(radio);
    return isPTT ? r.PTT : r.CW;
}

TGetCharThread* CWSenderThread(int radio)
{
    return radioKeying(radio).Thread.get();
}

void InstallKeyingPorts(TCWServerEnd* serverEnd)
{
    GServer = serverEnd;
    TRadioHooks& h = RadioHooks();
    h.OpenPort = openPort;
    h.KeyPortLine = [](TTrxData& trx, bool isPTT, bool on) { SetCWPTTKeyState(CWPTTRecord(trx.NumberRadio(), isPTT), on); };
    h.ClosePorts = closePorts;
    h.TuneKeying = tuneKeying;
    h.StartTXThread = startTXThread;
    h.StopTXThread = stopTXThread;
    h.PauseTXThread = pauseTXThread;
}
