/*
 * Opens, keys and closes one keying port held in a TCWPTTData, or hands its descriptor to Brantor.
 * OpenCWPTTPort picks the device by PortType and leaves the lines off; SetCWPTTKeyState then
 * drives the line or pin, and CloseCWPTTPort lets go of what the record owns. The real devices are
 * reached through the table from KeyingPortOpeners, and failures go out through the record's
 * OnFailure. Most functions change the record, so PortType, PortHandle, OwnsHandle and Opened have
 * to stay in step.
 */
#include "KeyingPort.h"
#include "GetCharThread.h"
#include "WinKey2.h"
#include "cwkey/CWServerCommands.h"
#include "cwkey/ParallelPort.h"
#include "cwkey/SerialDescriptor.h"
#include "radio/cwserver/CWServerLink.h"
#include <unistd.h>

// Defined here, where TWinKey2 and the line classes are complete types; the unique_ptr members
// could not be destroyed from the header's forward declarations.
TCWPTTData::TCWPTTData() = default;
TCWPTTData::~TCWPTTData() = default;

namespace {
QString openErrorText(const TCWPTTData& d, const QString& detail)
{
    return QStringLiteral("Error open port for ") + d.Ident + QStringLiteral(": ") + d.PortName +
           (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + u')') + QStringLiteral("\r\nRadio №") +
           QString::number(d.NumberRadio);
}

void reportLineOnce(TCWPTTData& d, const QString& text)
{
    // Keying calls this for every element sent, so a dead line would flood the window;
    // InitCWPTTData clears the flag.
    if (d.LineErrorReported)
        return;
    d.LineErrorReported = true;
    ReportCWPTTFailure(d, TFailureKind::LineFault, text);
}
}  // namespace

void ReportCWPTTFailure(const TCWPTTData& d, TFailureKind kind, const QString& text)
{
    ReportBackEndFailure(d.OnFailure, kind, text);
}

bool HandCWPTTPortToServer(TCWPTTData& d, int fd, bool closeSource, TCWServerEnd& server)
{
    // Comes first: when it fails, the record still describes the port as it was.
    const int remote = KeyingPortOpeners().HandToCWServer(fd, closeSource);
    if (remote < 0) {
        ReportCWPTTFailure(d, TFailureKind::Refused, openErrorText(d, QStringLiteral("the CW server Brantor did not take it")));
        return false;
    }
    // The descriptor is already closed, so the record forgets it without ::close. A second close
    // could hit another file that has since been given the same number.
    if (closeSource && d.OwnsHandle) {
        d.PortHandle = -1;  // closed here by the hand-over
        d.OwnsHandle = false;
        d.Lines.reset();
    }
    d.RemoteHandle = remote;
    // Carries the number the descriptor has in Brantor, since `fd` means nothing in another
    // process.
    server.SendCommand(CWServerSetupComPortCommand(d.NumberRadio, remote, d.ControlPin));
    return true;
}

void InitCWPTTData(TCWPTTData& d)
{
    // Must run before the fields are reset, because it needs PortHandle and OwnsHandle to close
    // the descriptor.
    CloseCWPTTPort(d);
    d.WinKey2.reset();
    d.Opened = false;
    d.PortType = cwpttNone;
    d.PortName.clear();
    d.ControlPin = -1;
    d.LPTBase = 0;
    d.RemoteHandle = -1;
    d.LineErrorReported = false;
}

bool OpenCWPTTPort(TCWPTTData& d)
{
    QString error;
    switch (d.PortType) {
    case cwpttCOMPort:
        d.PortHandle = KeyingPortOpeners().OpenSerial(d.PortName, error);
        if (d.PortHandle >= 0) {
            d.OwnsHandle = true;
            d.Lines = KeyingPortOpeners().Lines(d.PortHandle);
            // Opening a serial port can raise RTS and DTR by itself, which would key the radio, so
            // both go off at once.
            d.Lines->SetRTS(false);
            d.Lines->SetDTR(false);
            d.Opened = true;
            return true;
        }
        break;
    case cwpttLPTPort:
    case cwpttLPTAlt: {
        const QString device = LptDevicePath(d.PortName);
        if (device.isEmpty())
            error = QStringLiteral("no parallel port: LPT1 to LPT3");
        else
            d.Lpt = KeyingPortOpeners().OpenParallel(device, error);
        if (d.Lpt) {
            d.Opened = true;
            SetLPTPinState(d, 1, false);
            SetLPTPinState(d, d.ControlPin, false);
            return true;
        }
        break;
    }
    case cwpttOmniRig:
    case cwpttOmniRig_v2:
        ReportCWPTTFailure(d, TFailureKind::NotInstalled,
                    d.PortType == cwpttOmniRig ? QStringLiteral("OmniRig not installed!") : QStringLiteral("OmniRig2 not installed!"));
        // With kind none, a later SetCWPTTKeyState does nothing.
        d.PortType = cwpttNone;
        return false;
    default:
        // The other kinds have nothing to open here; the answer is whatever Opened already says.
        return d.Opened;
    }
    ReportCWPTTFailure(d, TFailureKind::CannotOpen, openErrorText(d, error));
    d.PortType = cwpttNone;
    d.PortHandle = -1;
    return false;
}

void CloseCWPTTPort(TCWPTTData& d)
{
    // Lines works on PortHandle, so it goes before the descriptor is closed. A descriptor the
    // record does not own is forgotten but left open.
    d.Lines.reset();
    d.Lpt.reset();
    if (d.OwnsHandle && d.PortHandle >= 0)
        ::close(d.PortHandle);
    d.OwnsHandle = false;
    d.PortHandle = -1;
    d.Opened = false;
}

bool SetComLineState(TCWPTTData& d, bool on)
{
    // No lines, or pin 2 (none), means nothing to set and counts as success; SetLPTPinState, in
    // contrast, answers false without a port.
    if (!d.Lines || d.ControlPin < 0 || d.ControlPin > 1)
        return true;
    if (d.ControlPin == 0 ? d.Lines->SetRTS(on) : d.Lines->SetDTR(on))
        return true;
    reportLineOnce(d, QStringLiteral("Radio %1: the %2 line (%3 of %4) cannot be set")
                          .arg(d.NumberRadio)
                          .arg(d.Ident, d.ControlPin == 0 ? QStringLiteral("RTS") : QStringLiteral("DTR"), d.PortName));
    return false;
}

bool SetLPTPinState(TCWPTTData& d, int pin, bool on)
{
    if (!d.Lpt)
        return false;
    QString error;
    if (d.Lpt->SetPin(pin, on, error))
        return true;
    if (!d.LineErrorReported) {
        d.LineErrorReported = true;
        ReportCWPTTFailure(d, TFailureKind::Internal, QStringLiteral("Internal error %1").arg(error));
    }
    return false;
}

void SetCWPTTKeyState(TCWPTTData& d, bool on)
{
    switch (d.PortType) {
    case cwpttCOMPort:
    case cwpttRadioPort:
        SetComLineState(d, on);
        break;
    case cwpttLPTPort:
    case cwpttLPTAlt:
        if (d.LPTBase != 0)
            SetLPTPinState(d, d.ControlPin, on);
        break;
    default:
        break;
    }
}

bool IsComServerRegistered(const QString&)
{
    return false;
}

TKeyingPortOpeners& KeyingPortOpeners()
{
    // Built on the first call and shared from then on; the reference lets a caller replace a
    // member for later openings.
    static TKeyingPortOpeners openers = [] {
        TKeyingPortOpeners o;
        o.OpenSerial = [](const QString& name, QString& error) { return OpenSerialDescriptor(name, 9600, error); };
        o.Lines = [](int fd) -> std::unique_ptr<TComPortLines> { return std::make_unique<TDescriptorLines>(fd); };
        o.OpenParallel = OpenPpdevPort;
        o.CreateWinKey2 = [](int radio, TBackEndFailureEvent onFailure) {
            return std::make_unique<TWinKey2>(radio, std::move(onFailure));
        };
        o.HandToCWServer = CWServer_DuplicateHandle;
        o.CloseInCWServer = CWServer_CloseDuplicateHandle;
        return o;
    }();
    return openers;
}
