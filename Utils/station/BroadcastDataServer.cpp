#include "BroadcastDataServer.h"
#include "Utils/core/Utils_DateTime.h"
#include <QDateTime>
#include "Utils/db/BandModeFunction.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include <QHostAddress>
#include <cmath>
#include <limits>

namespace {
const QString kSection = QStringLiteral("BroadcastData");
const QString kADIFWrapper = QStringLiteral("<command:3>Log<parameters:");
constexpr int kShortestADIF = 10;  // a datagram must be longer to be read as ADIF
constexpr uint8_t kSpotSourceBroadcast = 1;

// An element's content, entities decoded.
QString field(const QString& text, const QString& tag)
{
    QString value;
    GetTagValue(text, tag, true, value);
    return value;
}

// A count of tens of hertz in hertz; anything else (missing, not a number,
// negative, beyond any radio) is 0.
int64_t tensOfHertz(const QString& text, const QString& tag)
{
    int64_t v = 0;
    if (!TryStrToInt64(field(text, tag).trimmed(), v) || v <= 0 || v > std::numeric_limits<int64_t>::max() / 10 ||
        !IsRadioFrequencyHz(double(v) * 10.0))
        return 0;
    return v * 10;
}
}

// --- Allow-list and settings ----------------------------------------------------

TBroadcastAllowList::TBroadcastAllowList(const QStringList& entries)
{
    for (const QString& raw : entries) {
        const QString e = raw.trimmed();
        if (e.isEmpty())
            continue;
        QPair<QHostAddress, int> subnet;
        if (e.contains(QLatin1Char('/'))) {
            subnet = QHostAddress::parseSubnet(e);
        } else {
            QHostAddress a(e);
            subnet = {a, a.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
        }
        if (subnet.first.isNull())
            FInvalid << e;
        else
            FSubnets << subnet;
    }
}

bool TBroadcastAllowList::Allows(const QHostAddress& sender) const
{
    if (IsEmpty())
        return true;
    bool ok = false;
    const quint32 v4 = sender.toIPv4Address(&ok);  // also an IPv4 address mapped into IPv6
    const QHostAddress plain = ok ? QHostAddress(v4) : sender;
    for (const auto& s : FSubnets)
        if (plain.isInSubnet(s))
            return true;
    return false;
}

TBroadcastReceiveSettings ReadBroadcastReceiveSettings(const TZrIniFile& ini)
{
    TBroadcastReceiveSettings s;
    if (ini.ReadBool(kSection, QStringLiteral("Radio_Receive_N1MM"), false))
        s.Accept |= bstRadio_N1MM;
    if (ini.ReadBool(kSection, QStringLiteral("Contact_Receive_N1MM"), false))
        s.Accept |= bstContact_N1MM;
    if (ini.ReadBool(kSection, QStringLiteral("Spot_Receive_N1MM"), false))
        s.Accept |= bstSpots_N1MM;
    if (ini.ReadBool(kSection, QStringLiteral("Contact_Receive_ADIF"), false))
        s.Accept |= bstContact_ADIF;
    const int32_t port = ini.ReadInteger(kSection, QStringLiteral("Receive_Port"), 12060);
    s.Port = port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 12060;
    const int32_t li = ini.ReadInteger(kSection, QStringLiteral("Receive_ListenInterface"), liLocalhost);
    s.ListenInterface = li == liAny || li == liEthernet ? static_cast<TListenInterface>(li) : liLocalhost;
    s.AllowedHosts = ini.ReadString(kSection, QStringLiteral("Receive_AllowedHosts"), QString())
                         .split(QLatin1Char(','), Qt::SkipEmptyParts);
    return s;
}

// --- Receiver --------------------------------------------------------------------

TBroadcastDataServer::TBroadcastDataServer(TAcceptBroadcastData acceptBroadcastData, uint16_t port,
                                           TListenInterface listenInterface, TBroadcastDataTargets* targets,
                                           const QStringList& allowedHosts)
    : FAcceptBroadcastData(acceptBroadcastData),
      FTargets(targets),
      FAllowList(std::make_shared<const TBroadcastAllowList>(allowedHosts))
{
    OnRecvBufferSynch = std::make_unique<TOnRecvBufferSynch>();
    OnRecvBufferSynch->OnProcessMessages = [this](const QByteArray& raw) { ProcessBroadcastMessages(raw); };
    FServer = std::make_unique<TUDPServer>(QString::number(port), listenInterface, false);
    FServer->OnRecvBuffer = OnRecvBufferSynch->Receiver();
    FServer->AcceptSender = [allow = FAllowList](const QHostAddress& sender) { return allow->Allows(sender); };
    FServer->OnError = [](TUDPServer*, int errorId, const QString& errorMsg) {
        MSG(QStringLiteral("UDP Error BroadcastData (%1): %2").arg(errorId).arg(errorMsg), QStringLiteral("UDP Error!"),
            MB_ICONERROR, false);
    };
    FServer->OnTerminate = [this](TUDPServer* sender) { SocketTerminate(sender); };
    FServer->start();
}

TBroadcastDataServer::~TBroadcastDataServer()
{
    FServer.reset();  // terminates the receive thread and waits for it
    OnRecvBufferSynch.reset();
}

void TBroadcastDataServer::SocketTerminate(TUDPServer*)
{
    // Raised by the receive thread as its last act: the thread object is
    // freed with this receiver; nothing more is received.
    FServerEnded = true;
}

void TBroadcastDataServer::ProcessBroadcastMessages(const QByteArray& rawStr)
{
    if (!FTargets)
        return;
    const QString text = Utf8OrAnsiToString(rawStr);
    if (FAcceptBroadcastData.testFlag(bstRadio_N1MM))
        ProcessRadio(text);
    if (FAcceptBroadcastData.testFlag(bstContact_N1MM))
        ProcessContact(text);
    if (FAcceptBroadcastData.testFlag(bstSpots_N1MM) && !ProcessSpot(text))
        return;
    if (FAcceptBroadcastData.testFlag(bstContact_ADIF))
        ProcessADIF(rawStr);
}

bool TBroadcastDataServer::ProcessRadio(const QString& text)
{
    QString radio;
    if (!GetTagValue(text, QStringLiteral("RadioInfo"), false, radio))
        return false;
    // <Freq> is the receive frequency, <TXFreq> the transmit one: the
    // radio's transmit side follows <TXFreq> unless the sender says it is
    // not in split.
    int64_t hz = tensOfHertz(radio, QStringLiteral("Freq"));
    const int64_t txHz = tensOfHertz(radio, QStringLiteral("TXFreq"));
    const QString split = field(radio, QStringLiteral("IsSplit")).trimmed();
    if (txHz != 0 && split.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0)
        hz = txHz;
    if (hz != 0)
        FTargets->SetActiveTrxTxFreq(hz);
    const QString mode = field(radio, QStringLiteral("Mode"));
    if (!mode.isEmpty())
        FTargets->SetActiveTrxMode(mode, FTargets->ActiveTrxTxFreq());
    return true;
}

void TBroadcastDataServer::ProcessContact(const QString& text)
{
    // A logger's contact goes into the log whether or not the QSO entry
    // window is open; only the look-up needs that window.
    QString contact;
    if (GetTagValue(text, QStringLiteral("contactinfo"), false, contact)) {
        if (IsProgramWorking())  // nothing is stored while the program starts, is busy or closes
            StoreContact(contact);
        return;
    }
    QString lookup;
    if (GetTagValue(text, QStringLiteral("lookupinfo"), false, lookup) && FTargets->QSOEntryExists())
        FTargets->SetQSOEntryCall(field(lookup, QStringLiteral("call")));
}

void TBroadcastDataServer::StoreContact(const QString& c)
{
    const QString call = field(c, QStringLiteral("call"));
    const QString mode = field(c, QStringLiteral("mode"));
    const QString snt = field(c, QStringLiteral("snt"));
    const QString rcv = field(c, QStringLiteral("rcv"));
    const QString name = field(c, QStringLiteral("name"));
    const QString grid = field(c, QStringLiteral("gridsquare"));
    const QString comment = field(c, QStringLiteral("comment"));
    const int64_t tx = tensOfHertz(c, QStringLiteral("txfreq"));
    const int64_t rx = tensOfHertz(c, QStringLiteral("rxfreq"));
    const double radioMHz = static_cast<double>(FTargets->ActiveTrxTxFreq()) / 1000000.0;
    const double freq = tx != 0 ? static_cast<double>(tx) / 1000000.0 : radioMHz;
    const double freqRx = rx != 0 ? static_cast<double>(rx) / 1000000.0 : radioMHz;

    // BandADIF_Rx is the contact's band, as BandADIF; the log works out
    // BandType from BandADIF.
    const QString band = GetADIFBandFromFreq(freq);
    TQSOValues v;
    v.Set(lfFreq, freq);
    v.Set(lfFreq_Rx, freqRx);
    v.Set(lfBandADIF, band);
    v.Set(lfBandADIF_Rx, band);
    if (!call.isEmpty())
        v.Set(lfCall, call);
    if (!grid.isEmpty())
        v.Set(lfWWLoc, grid);
    SetQSOModeOfProgram(v, mode);
    if (!snt.isEmpty())
        v.Set(lfRSTS, snt);
    if (!rcv.isEmpty())
        v.Set(lfRSTR, rcv);
    if (!name.isEmpty())
        v.Set(lfName, name);
    if (!comment.isEmpty())
        v.Set(lfInfo, comment);
    // The contact's own time (UTC) when it has one, else the time it came.
    const QString stamp = field(c, QStringLiteral("timestamp")).trimmed();
    QDateTime at = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!at.isValid())
        at = QDateTime::fromString(stamp, Qt::ISODate);
    if (at.isValid()) {
        at.setTimeSpec(Qt::UTC);
        const TDateTime when = QDateTimeToDateTime(at);
        v.Set(lfDateQSO, std::floor(when));
        v.Set(lfTimeQSO, when - std::floor(when));
    }
    // A failure leaves nothing stored; the next datagram is handled as usual.
    try {
        FTargets->AppendQSO(v);
    } catch (const std::exception& e) {
        MSG(QStringLiteral("Can not store the QSO of ") + call + QStringLiteral("!\r\n") + ExceptionMessage(e),
            QStringLiteral("Broadcast Data error!"), MB_ICONERROR, false);
    }
}

bool TBroadcastDataServer::ProcessSpot(const QString& text)
{
    QString spot;
    if (!GetTagValue(text, QStringLiteral("spot"), false, spot))
        return true;
    const QString call = field(spot, QStringLiteral("dxcall"));
    if (call.isEmpty())
        return false;
    const double hz = StrToFloatAnySeparator(field(spot, QStringLiteral("frequency")).trimmed(), 0) * 1000.0;
    // A frequency no radio is on (7,074,014,148 kHz read from a torn
    // datagram) is no spot.
    const uint64_t freq = hz >= 1.0 && IsRadioFrequencyHz(hz) ? static_cast<uint64_t>(hz) : 0;
    if (freq == 0)
        return false;
    QString mode = field(spot, QStringLiteral("mode"));
    mode.replace(QLatin1String("LSB"), QLatin1String("SSB"));
    mode.replace(QLatin1String("USB"), QLatin1String("SSB"));
    if (IsProgramWorking())
        FTargets->InsertToSpot(call, mode, freq, field(spot, QStringLiteral("spottercall")),
                               field(spot, QStringLiteral("comment")), kSpotSourceBroadcast);
    return true;
}

void TBroadcastDataServer::ProcessADIF(const QByteArray& raw)
{
    // ADIF counts bytes: the wrapper's length and the record stay bytes, so
    // UTF-8 values keep their counted lengths.
    if (raw.size() <= kShortestADIF || !IsProgramWorking())
        return;
    QByteArray record = raw;
    const QByteArray wrapper = kADIFWrapper.toLatin1().toLower();
    const qsizetype at = raw.toLower().indexOf(wrapper);
    if (at >= 0) {
        const qsizetype from = at + wrapper.size();
        const qsizetype gt = raw.indexOf('>', from);
        if (gt >= 0) {
            bool ok = false;
            qsizetype length = raw.mid(from, gt - from).trimmed().toLongLong(&ok);
            if (!ok || length < 0)
                length = 0;
            record = raw.mid(gt + 1, length);
        }
    }
    if (record.size() <= kShortestADIF)
        return;
    // The grid is reopened only for a stored QSO: a flood of junk must not
    // reopen a large log once per datagram.
    if (FTargets->ImportADIFBuffer(record) > 0)
        FTargets->RefreshGridForm();
}
