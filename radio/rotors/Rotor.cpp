#include "Rotor.h"
#include "radio/drivers/ComPort.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/ZrException.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/net/UDPServer.h"
#include "Utils/settings/ZrIniFile.h"
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace {
const char* const kNames[RotorTypeCount] = {"None",         "Yaesu",          "Orion",
                                            "RC2800x (M2 Rotors)", "HyGain DCU-1", "ProSisTel C",
                                            "ProSisTel D",  "Alpha Spid",     "Harnet ARS",
                                            "PstRotatorAZ", "Universal COM port rotor", "Universal HTTP rotor",
                                            "Universal UDP rotor"};

QByteArray d3(int bearing) { return QByteArray::number(bearing).rightJustified(3, '0'); }

QByteArray spidPacket(char command, const QByteArray& h4)
{
    QByteArray p(13, '\0');
    p[0] = 'W';
    for (int i = 0; i < h4.size() && i < 4; ++i)
        p[1 + i] = h4[i];
    p[11] = command;
    p[12] = 0x20;
    return p;
}

std::vector<std::unique_ptr<TRotor>>& rotorList()
{
    static std::vector<std::unique_ptr<TRotor>> list;
    return list;
}

QString xmlEscaped(const QString& s) { return s.toHtmlEscaped().replace(u'\'', QStringLiteral("&apos;")); }

// Bytes of a template: "#" and up to three digits, or "#$" and two hex
// digits, is one byte; everything else as it stands.
QByteArray templateBytes(const QString& text)
{
    QByteArray out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'#' && i + 1 < text.size()) {
            if (text[i + 1] == u'$' && i + 3 < text.size() + 0) {
                bool ok = false;
                const int v = text.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) {
                    out.append(char(v));
                    i += 3;
                    continue;
                }
            } else if (text[i + 1].isDigit()) {
                int n = 0;
                while (n < 3 && i + 1 + n < text.size() && text[i + 1 + n].isDigit())
                    ++n;
                const int v = text.mid(i + 1, n).toInt();
                if (v <= 255) {
                    out.append(char(v));
                    i += n;
                    continue;
                }
            }
        }
        out.append(text.mid(i, 1).toLatin1());
    }
    return out;
}
}  // namespace

QString RotorTypeName(int kind)
{
    return kind >= 0 && kind < RotorTypeCount ? QString::fromLatin1(kNames[kind]) : QStringLiteral("None");
}

int RotorTypeByName(const QString& name)
{
    for (int i = 0; i < RotorTypeCount; ++i)
        if (name == QLatin1String(kNames[i]))
            return i;
    return 0;
}

QByteArray RotorStartCommand(TRotorType kind)
{
    switch (kind) {
    case trYaesu: return "C\r";
    case trProSisTel_C:
    case trProSisTel_D: return "\x02" "AS\r";
    case trAlpha_Spid: return spidPacket(0x1F, {});
    default: return {};
    }
}

QByteArray RotorStopCommand(TRotorType kind)
{
    switch (kind) {
    case trYaesu:
    case trOrion:
    case trRC2800x: return "S\r";
    case trHyGain_DCU_1: return "AS1;\r";
    case trProSisTel_C:
    case trProSisTel_D: return "G977\r";
    case trAlpha_Spid: return spidPacket(0x0F, {});  // the controller's stop packet
    case trPstRotatorAZ: return "<PST><STOP>1</STOP></PST>";
    default: return {};
    }
}

QByteArray RotorTurnCommand(TRotorType kind, int bearing)
{
    switch (kind) {
    case trYaesu:
    case trCOMPort:
    case trHTTP:
    case trUDP: return "S\rX2\rM" + d3(bearing) + "\r";
    case trOrion: return "#" + d3(bearing) + "\r";
    case trRC2800x: return "A" + QByteArray::number(bearing) + "\r";
    case trHyGain_DCU_1: return "AP1" + d3(bearing) + ";\rAM1;\r";
    case trProSisTel_C: return "\x02" + d3(bearing) + "\r";
    case trProSisTel_D: return "\x02" "AG" + d3(bearing) + "\r";
    case trAlpha_Spid: return spidPacket(0x2F, d3(bearing + 360) + "0");
    default: return {};
    }
}

bool FillRotorTemplate(const QString& text, int bearing, QString& out)
{
    out = text;
    const int open = text.indexOf(QStringLiteral("<Degree"));
    if (open < 0)
        return true;
    const int close = text.indexOf(u'>', open);
    if (close < 0)
        return true;
    const QString width = text.mid(open + 7, close - open - 7);
    QString value = QString::number(bearing);
    if (!width.isEmpty()) {
        bool ok = false;
        const int w = width.trimmed().toInt(&ok);
        if (!ok || w < 0 || w > 16)
            return false;
        value = value.rightJustified(w, u'0');
    }
    out = text.left(open) + value + text.mid(close + 1);
    return true;
}

QByteArray PstRotatorTurnXml(int bearing, const QString& call, uint64_t freqHz, int radio)
{
    return ("<PST><AZIMUTH>" + QString::number(bearing) + "</AZIMUTH><CALL>" + xmlEscaped(call) +
            "</CALL><FREQUENCY>" + QString::number(freqHz / 10) + "</FREQUENCY><RADIO>" + QString::number(radio) +
            "</RADIO><LP>0</LP></PST>")
        .toUtf8();
}

// The sum in 64 bits: a correction read from the file may be any integer.
int RotorBearing(int degree, int correction)
{
    return int(((int64_t(degree) + correction) % 360 + 360) % 360);
}

TRotorHooks& RotorHooks()
{
    static TRotorHooks hooks;
    return hooks;
}

// --- One rotor -------------------------------------------------------------------

TRotor::TRotor(const QString& sectionName, const TZrIniFile& ini, TBackEndFailureEvent onFailure)
    : TBackEnd(std::move(onFailure)), SectionName(sectionName)
{
    const QString& s = sectionName;
    RotorType = TRotorType(std::clamp(ini.ReadInteger(s, "RotorType", 0), 0, RotorTypeCount - 1));
    for (const QString& b : ini.ReadString(s, "Bands", QString()).split(u',', Qt::SkipEmptyParts))
        if (!b.trimmed().isEmpty())
            BandsList << b.trimmed();
    RadioNumber = ini.ReadInteger(s, "RadioNumber", 0);
    Correction = ini.ReadInteger(s, "Correction", 0);
    AutoRotationSpot = ini.ReadInteger(s, "AutoRotationSpot", 1) != 0;
    AutoRotationCall = ini.ReadInteger(s, "AutoRotationCall", 0) != 0;
    AutoRotationCallAfter = ini.ReadInteger(s, "AutoRotationCallAfter", 2);
    RotationAfterDegree = ini.ReadInteger(s, "RotationAfterDegree", 0);
    FComPort = ini.ReadString(s, "COMPort", "COM1");
    FBaud = ini.ReadInteger(s, "BaudRate", 6);
    FByteSize = ini.ReadInteger(s, "ByteSize", 3);
    FParity = ini.ReadInteger(s, "Parity", 0);
    FStopBits = ini.ReadInteger(s, "StopBits", 0);
    FDTR = ini.ReadInteger(s, "DTRControl", 0) == 1;
    FRTS = ini.ReadInteger(s, "RTSControl", 0) == 1;
    FComDegree = ini.ReadString(s, "COMPort_Degree", QString());
    FComYaesu = ini.ReadInteger(s, "COMPort_YaesuCommand", 0) != 0;
    FHttpDegree = ini.ReadString(s, "HTTP_Degree", QString());
    FHttpYaesu = ini.ReadInteger(s, "HTTP_YaesuCommand", 0) != 0;
    FHttpAddr = ini.ReadString(s, "HTTP_Addr", "127.0.0.1");
    FUdpDegree = ini.ReadString(s, "UDP_Degree", QString());
    FUdpYaesu = ini.ReadInteger(s, "UDP_YaesuCommand", 0) != 0;
    FUdpAddr = ini.ReadString(s, "UDP_Addr", "127.0.0.1");
    FUdpPort = uint16_t(std::clamp(ini.ReadInteger(s, "UDP_Port", 0), 0, 65535));
    FPstPath = ini.ReadString(s, "PstRotatorAZ_Path", "PstRotatorAZ.exe");
    FPstAddr = ini.ReadString(s, "PstRotatorAZ_Addr", "127.0.0.1");
    FPstPort = uint16_t(std::clamp(ini.ReadInteger(s, "PstRotatorAZ_Port", 12040), 0, 65535));
    FPstAutoClose = ini.ReadInteger(s, "PstRotatorAZ_AutoClose", 0) != 0;
    Open();
}

TRotor::~TRotor() { Close(); }

void TRotor::Open()
{
    Close();
    switch (RotorType) {
    case trHarnet_ARS:
        // ARS is reached by DDE, which this system does not have.
        ReportFailure(TFailureKind::CannotOpen, QStringLiteral("Can not set link to ARSWIN !"));
        break;
    case trPstRotatorAZ:
        if (FPstPath.isEmpty()) {
            FPstRunning = true;
        } else if (GetProcessIdByExeName(QFileInfo(FPstPath).fileName(), false) != 0) {
            FPstRunning = true;  // someone else's: used, never closed by us
        } else {
            // Our own child, started from its argument list (none), in its folder.
            FPstChild = std::make_unique<QProcess>();
            FPstChild->setWorkingDirectory(QFileInfo(FPstPath).absolutePath());
            FPstChild->start(FPstPath, QStringList());
            FPstRunning = FPstChild->waitForStarted(5000);
            if (!FPstRunning)
                FPstChild.reset();
        }
        break;
    case trYaesu:
    case trOrion:
    case trRC2800x:
    case trHyGain_DCU_1:
    case trProSisTel_C:
    case trProSisTel_D:
    case trAlpha_Spid:
    case trCOMPort: {
        FPort = std::make_unique<TComPort>(nullptr, true);
        FPort->OnFailure = ReportingHere();
        FPort->SetPortName(FComPort);
        FPort->SetBaudRate(BaudRateFromOrdinal(FBaud));
        FPort->SetByteSize(TByteSize(std::clamp(FByteSize, 0, 3)));
        FPort->SetParity(TParity(std::clamp(FParity, 0, 4)));
        FPort->SetStopbits(TStopbits(std::clamp(FStopBits, 0, 2)));
        FPort->SetControlDTR(FDTR ? dtrEnable : dtrDisable);
        FPort->SetControlRTS(FRTS ? rtsEnable : rtsDisable);
        if (FPort->Connect(false)) {
            write(RotorStartCommand(RotorType));
        } else {
            FPort.reset();
            ReportFailure(TFailureKind::CannotOpen, QStringLiteral("Rotor: error connect to ") + FComPort);
        }
        break;
    }
    default: break;
    }
}

void TRotor::Close()
{
    FPaceTimer.reset();
    FPending.clear();
    if (FPstChild) {
        // AutoClose ends only the program this rotor started.
        if (FPstAutoClose && FPstChild->state() != QProcess::NotRunning) {
            FPstChild->terminate();
            if (!FPstChild->waitForFinished(5000))
                FPstChild->kill();
            FPstChild->waitForFinished(1000);
        }
        if (FPstChild->state() != QProcess::NotRunning)
            FPstChild.release()->setParent(nullptr);  // left running, as the operator wants
        FPstChild.reset();
    }
    const bool had = FPort || FPstRunning;
    FPstRunning = false;
    if (FPort) {
        FPort->Close();
        FPort.reset();
    }
    if (had && RotorHooks().QSOEntryRefresh)
        RotorHooks().QSOEntryRefresh();
}

bool TRotor::Connected() const
{
    return (FPort && FPort->Connected()) || FPstRunning || RotorType == trHTTP || RotorType == trUDP;
}

bool TRotor::Serves(int radio, const QString& band) const
{
    if (RadioNumber != 0 && RadioNumber != radio)
        return false;
    if (BandsList.isEmpty())
        return true;
    return BandsList.contains(band, Qt::CaseInsensitive);
}

void TRotor::write(const QByteArray& bytes)
{
    if (bytes.isEmpty() || !FPort)
        return;
    const int written = FPort->WriteBytes(bytes);
    if (written == bytes.size()) {
        FPortLost = false;
        return;
    }
    // The controller went away (unplugged, closed): said once; the next
    // turn reopens the port.
    if (!FPortLost)
        ReportFailure(TFailureKind::Lost, QStringLiteral("Rotor: error connect to ") + FComPort);
    FPortLost = true;
}

void TRotor::writeNextPaced()
{
    if (FPending.isEmpty()) {
        FPaceTimer.reset();
        return;
    }
    write(FPending.left(1));
    FPending.remove(0, 1);
}

void TRotor::sendUserCommand(const QString& keyPrefix, int bearing)
{
    const bool yaesu = keyPrefix == u"COMPort" ? FComYaesu : keyPrefix == u"HTTP" ? FHttpYaesu : FUdpYaesu;
    const QString tpl = keyPrefix == u"COMPort" ? FComDegree : keyPrefix == u"HTTP" ? FHttpDegree : FUdpDegree;
    QString text;
    if (yaesu) {
        text = QString::fromLatin1(RotorTurnCommand(trYaesu, bearing));
    } else if (!FillRotorTemplate(tpl, bearing, text)) {
        ReportFailure(TFailureKind::BadSetup, QStringLiteral("Wrong rotor commands:\r\n") + tpl);
        return;
    }
    if (keyPrefix == u"COMPort") {
        write(yaesu ? text.toLatin1() : templateBytes(text));
    } else if (keyPrefix == u"HTTP") {
        // "host" or "host:port"; the command follows it.
        QString url = FHttpAddr + text;
        if (!url.contains(QStringLiteral("://")))
            url = QStringLiteral("http://") + url;
        if (RotorHooks().HttpGet)
            RotorHooks().HttpGet(url);
        else
            HTTPGet(url);
    } else {
        try {
            SendUDPString(FUdpAddr, FUdpPort, text.toLatin1());
        } catch (const std::exception& e) {
            ReportFailure(TFailureKind::Internal, ExceptionMessage(e));
        }
    }
}

void TRotor::Rotate(const QString& call, int degree)
{
    if (FPortLost && FPort) {
        FPort->Close();
        if (FPort->Connect(false))
            FPortLost = false;
    }
    if (!Connected() || call.size() < AutoRotationCallAfter)
        return;
    if (RotationAfterDegree >= 1 && PreviousBearing >= 0 && std::abs(degree - PreviousBearing) < RotationAfterDegree)
        return;
    PreviousBearing = degree;
    const int bearing = RotorBearing(degree, Correction);
    switch (RotorType) {
    case trProSisTel_C:
        // One byte a second on a timer; a newer bearing replaces what is pending.
        FPending = RotorTurnCommand(RotorType, bearing);
        if (!FPaceTimer) {
            FPaceTimer = std::make_unique<QTimer>();
            FPaceTimer->setInterval(1000);
            QObject::connect(FPaceTimer.get(), &QTimer::timeout, [this] { writeNextPaced(); });
            writeNextPaced();
            if (FPaceTimer)
                FPaceTimer->start();
        }
        break;
    case trPstRotatorAZ: {
        const TRotorHooks& h = RotorHooks();
        const QByteArray xml = PstRotatorTurnXml(bearing, h.QSOEntryCall ? h.QSOEntryCall() : QString(),
                                                 h.ActiveTxFreq ? h.ActiveTxFreq() : 0,
                                                 h.ActiveRadioNumber ? h.ActiveRadioNumber() : 1);
        try {
            SendUDPString(FPstAddr, FPstPort, xml);
        } catch (const std::exception& e) {
            ReportFailure(TFailureKind::Internal, ExceptionMessage(e));
        }
        break;
    }
    case trCOMPort: sendUserCommand(QStringLiteral("COMPort"), bearing); break;
    case trHTTP: sendUserCommand(QStringLiteral("HTTP"), bearing); break;
    case trUDP: sendUserCommand(QStringLiteral("UDP"), bearing); break;
    default: write(RotorTurnCommand(RotorType, bearing)); break;
    }
}

void TRotor::Stop()
{
    if (RotorType == trPstRotatorAZ) {
        if (FPstRunning) {
            try {
                SendUDPString(FPstAddr, FPstPort, RotorStopCommand(RotorType));
            } catch (const std::exception&) {
            }
        }
        return;
    }
    FPending.clear();
    write(RotorStopCommand(RotorType));
}

// --- The list ----------------------------------------------------------------------

const std::vector<std::unique_ptr<TRotor>>& Rotors() { return rotorList(); }

QString RotorsIniFile(const TZrIniFile& mainIni, const QString& iniFolder, const QString& viewFolder)
{
    // Stored as 1 or 0; an older settings dialog wrote "True" or "False".
    const bool linked = mainIni.ReadBool(QStringLiteral("Rotors"), QStringLiteral("LinkToViews"), false);
    QString folder = linked ? viewFolder : iniFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("Rotors.ini");
}

void LoadRotors(const QString& file, const TBackEndFailureEvent& onFailure)
{
    FreeRotors();
    const TZrIniFile ini(file);
    if (ini.LoadFailed())
        throw EZrException(QStringLiteral("Can not read ") + file);
    for (int i = 1;; ++i) {
        const QString section = QStringLiteral("Rotor%1").arg(i);
        if (!ini.SectionExists(section))
            break;
        rotorList().push_back(std::make_unique<TRotor>(section, ini, onFailure));
    }
}

void FreeRotors()
{
    std::vector<std::unique_ptr<TRotor>> old;
    old.swap(rotorList());
    old.clear();
}

TRotor* RotorFor(int radio, const QString& band)
{
    for (const auto& r : rotorList())
        if (r->Serves(radio, band) && r->Connected())
            return r.get();
    return nullptr;
}
