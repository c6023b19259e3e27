// Rotors.ini: the rotors loaded from it as the main window loads them, each
// turned and stopped as a spot or a typed call turns it. What the file
// says stays, except where a rotor is reached: every serial port is a
// pseudo-terminal of this target, every UDP peer a socket of it on the
// loopback, every HTTP request is caught, and no PstRotatorAZ is started
// (an empty path: one running already).
// Oracle: one rotor per section "Rotor1", "Rotor2", ... up to the first
// missing one; a turn goes out as the command of the rotor's kind for the
// bearing with its correction (0..359), to where the file sends it.
#include "fuzz/support/FuzzSupport.h"
#include "radio/rotors/Rotor.h"
#include "Utils/settings/ZrIniFile.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QUdpSocket>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct TPeers {
    int Master = -1;
    QString Slave;
    QUdpSocket Udp;
    QStringList Urls;

    TPeers()
    {
        Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        FUZZ_CHECK(Master >= 0 && grantpt(Master) == 0 && unlockpt(Master) == 0);
        Slave = QString::fromLocal8Bit(ptsname(Master));
        FUZZ_CHECK(Udp.bind(QHostAddress::LocalHost, 0));
        RotorHooks().HttpGet = [this](const QString& url) { Urls << url; };
        RotorHooks().QSOEntryCall = [] { return QStringLiteral("DL1ABC"); };
    }
    // What reached the port since the last call.
    QByteArray Serial()
    {
        QByteArray out;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(Master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, qsizetype(n));
        }
        return out;
    }
    // The datagrams that came; when one is `expected`, after waiting for it.
    QList<QByteArray> Datagrams(bool expected = false)
    {
        QList<QByteArray> out;
        if (expected && !Udp.hasPendingDatagrams())
            Udp.waitForReadyRead(1000);
        while (Udp.hasPendingDatagrams()) {
            QByteArray d(qsizetype(Udp.pendingDatagramSize()), '\0');
            Udp.readDatagram(d.data(), d.size());
            out << d;
        }
        return out;
    }
};

TPeers& Peers()
{
    static TPeers* peers = [] {
        FuzzInit();
        return new TPeers;
    }();
    return *peers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TPeers& peers = Peers();
    const QByteArray input = FuzzBytes(data, size);
    const QString file = FuzzWriteFile(QStringLiteral("Rotors.ini"), input);
    int sections = 0;
    {
        TZrIniFile ini(file);
        if (ini.LoadFailed())
            return 0;
        while (ini.SectionExists(QStringLiteral("Rotor%1").arg(sections + 1))) {
            const QString s = QStringLiteral("Rotor%1").arg(++sections);
            ini.WriteString(s, QStringLiteral("COMPort"), peers.Slave);
            ini.WriteString(s, QStringLiteral("UDP_Addr"), QStringLiteral("127.0.0.1"));
            ini.WriteInteger(s, QStringLiteral("UDP_Port"), peers.Udp.localPort());
            ini.WriteString(s, QStringLiteral("PstRotatorAZ_Path"), QString());
            ini.WriteString(s, QStringLiteral("PstRotatorAZ_Addr"), QStringLiteral("127.0.0.1"));
            ini.WriteInteger(s, QStringLiteral("PstRotatorAZ_Port"), peers.Udp.localPort());
        }
        FUZZ_CHECK(ini.SaveAnyWay());
    }
    LoadRotors(file);
    FUZZ_CHECK(int(Rotors().size()) == sections);
    const TZrIniFile ini(file);
    const QByteArray hash = QCryptographicHash::hash(input, QCryptographicHash::Md5);
    for (size_t i = 0; i < Rotors().size(); ++i) {
        TRotor& rotor = *Rotors()[i];
        const QString s = QStringLiteral("Rotor%1").arg(i + 1);
        FUZZ_CHECK(rotor.SectionName == s && rotor.RotorType >= trNone && rotor.RotorType <= trUDP);
        peers.Serial();
        peers.Datagrams();
        peers.Urls.clear();

        const int degree = (uint8_t(hash[i % 16]) * 7) % 360;
        const bool turns = rotor.Connected() && rotor.AutoRotationCallAfter <= 6;
        rotor.Rotate(QStringLiteral("DL1ABC"), degree);
        const int bearing = RotorBearing(degree, rotor.Correction);
        FUZZ_CHECK(bearing >= 0 && bearing < 360);
        const QByteArray serial = peers.Serial();
        const QList<QByteArray> datagrams =
            peers.Datagrams(turns && (rotor.RotorType == trPstRotatorAZ || rotor.RotorType == trUDP));
        const QStringList urls = peers.Urls;
        QString filled;
        switch (rotor.RotorType) {
        case trYaesu:
        case trOrion:
        case trRC2800x:
        case trHyGain_DCU_1:
        case trProSisTel_D:
        case trAlpha_Spid:
            FUZZ_CHECK_MSG(serial == (turns ? RotorTurnCommand(rotor.RotorType, bearing) : QByteArray()),
                           QString::fromLatin1(serial.toHex()));
            break;
        case trProSisTel_C:  // a byte a second: the first at once
            FUZZ_CHECK(serial == (turns ? RotorTurnCommand(rotor.RotorType, bearing).left(1) : QByteArray()));
            break;
        case trPstRotatorAZ:
            FUZZ_CHECK(datagrams == (turns ? QList<QByteArray>{PstRotatorTurnXml(bearing, QStringLiteral("DL1ABC"), 0, 1)}
                                           : QList<QByteArray>()));
            break;
        case trUDP:
            if (turns && ini.ReadInteger(s, QStringLiteral("UDP_YaesuCommand"), 0, false) != 0)
                FUZZ_CHECK(datagrams == QList<QByteArray>{RotorTurnCommand(trYaesu, bearing)});
            else if (turns && FillRotorTemplate(ini.ReadString(s, QStringLiteral("UDP_Degree"), QString()), bearing, filled))
                FUZZ_CHECK(datagrams == QList<QByteArray>{filled.toLatin1()});
            else
                FUZZ_CHECK(datagrams.isEmpty());
            break;
        case trHTTP:
            FUZZ_CHECK(urls.size() <= 1);
            if (turns && ini.ReadInteger(s, QStringLiteral("HTTP_YaesuCommand"), 0, false) == 0 &&
                FillRotorTemplate(ini.ReadString(s, QStringLiteral("HTTP_Degree"), QString()), bearing, filled)) {
                QString url = ini.ReadString(s, QStringLiteral("HTTP_Addr"), QStringLiteral("127.0.0.1")) + filled;
                if (!url.contains(QStringLiteral("://")))
                    url = QStringLiteral("http://") + url;
                FUZZ_CHECK(urls == QStringList{url});
            }
            break;
        default:
            break;
        }
        rotor.Stop();
        peers.Serial();
        peers.Datagrams();
    }
    FreeRotors();
    return 0;
}
