#pragma once
// A stand-in fldigi for the benchmarks: an XML-RPC server on loopback that
// answers as fldigi 4.1 does (XmlRpc++ headers, string, double, i4 and
// base64 values, one connection per call), and the CPU time of the threads
// of this process.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// A process named fldigi (a copy of sleep in dir/bin), so that a link or an
// engine finds fldigi running, and fldigi's configuration folder in dir;
// the folder's path, or empty when the process did not start.
inline QString StartStandInFldigi(const QString& dir, QProcess& process)
{
    const QString config = dir + QStringLiteral("/fldigi/");
    QDir().mkpath(config + QStringLiteral("temp"));
    QDir().mkpath(dir + QStringLiteral("/bin"));
    const QString fake = dir + QStringLiteral("/bin/fldigi");
    QFile::copy(QStringLiteral("/bin/sleep"), fake);
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::ExeOwner);
    process.start(fake, {QStringLiteral("600")});
    return process.waitForStarted(5000) ? config : QString();
}

// Answers XML-RPC calls on 127.0.0.1 as fldigi does, one connection per call.
class TScriptedFldigi {
public:
    explicit TScriptedFldigi(QString configDir) : FConfigDir(std::move(configDir))
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FSocket, 16);
        socklen_t len = sizeof a;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TScriptedFldigi()
    {
        FStop = true;
        FThread.join();
        ::close(FSocket);
    }
    int Port = 0;
    std::atomic<int64_t> Calls {0};

private:
    QByteArray Answer(const QByteArray& method) const
    {
        if (method == "fldigi.version")
            return "4.1.23";
        if (method == "main.get_trx_status")
            return "rx";
        if (method == "rx.get_data")
            return "<base64>SzE=</base64>";  // "K1": some 50 characters a second
        if (method == "tx.get_data")
            return "<base64></base64>";
        if (method == "main.get_frequency")
            return "<double>14070000.000000</double>";
        if (method == "modem.get_carrier")
            return "<i4>1500</i4>";
        if (method == "modem.get_name")
            return "BPSK31";
        if (method == "fldigi.config_dir")
            return FConfigDir.toUtf8();
        if (method == "log.get_call")
            return "K1ABC";
        if (method == "log.get_name")
            return "Bob";
        if (method == "log.get_qth")
            return "Boston";
        if (method == "log.get_rst_in" || method == "log.get_rst_out")
            return "599";
        if (method == "log.get_locator")
            return "FN42";
        return "";
    }
    void Serve()
    {
        while (!FStop) {
            pollfd p {FSocket, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(FSocket, nullptr, nullptr);
            if (c < 0)
                continue;
            QByteArray request;
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                request.append(buf, n);
                const qsizetype end = request.indexOf("\r\n\r\n");
                const qsizetype at = request.toLower().indexOf("content-length:");
                if (end >= 0 && at >= 0) {
                    const qsizetype eol = request.indexOf("\r\n", at);
                    const qsizetype length = request.mid(at + 15, eol - at - 15).trimmed().toLongLong();
                    if (request.size() - (end + 4) >= length)
                        break;
                }
            }
            const qsizetype a = request.indexOf("<methodName>"), b = request.indexOf("</methodName>");
            const QByteArray method = a >= 0 && b > a ? request.mid(a + 12, b - a - 12) : QByteArray();
            const QByteArray body = "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value>" +
                                    Answer(method) + "</value>\r\n</param></params></methodResponse>\r\n";
            const QByteArray answer = "HTTP/1.1 200 OK\r\nServer: XMLRPC++ 0.8\r\nContent-Type: text/xml\r\nContent-length: " +
                                      QByteArray::number(body.size()) + "\r\n\r\n" + body;
            ::write(c, answer.constData(), size_t(answer.size()));
            ::close(c);
            ++Calls;
        }
    }
    QString FConfigDir;
    int FSocket = -1;
    std::atomic<bool> FStop {false};
    std::thread FThread;
};

inline QSet<QString> ThreadIds()
{
    const QStringList tids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(tids.begin(), tids.end());
}

// The CPU time a thread of this process has had, in nanoseconds.
inline int64_t ThreadCpuNs(const QString& tid)
{
    QFile f(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(0).toLongLong();
}
