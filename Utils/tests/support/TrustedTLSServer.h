#pragma once
// A loopback https server whose throw-away certificate authority the
// process trusts while it lives (the default TLS configuration), so the
// requests under test verify certificates as they do against real hosts.
#include "TestHTTPServer.h"
#include <QSslConfiguration>

class TTrustedTLSServer : public TTestHTTPServer {
public:
    TTrustedTLSServer()
    {
        static const TTestCertificates certs = MakeTestCertificates();
        Error = certs.Error;
        Cert = certs.ServerCert;
        Key = certs.ServerKey;
        FSaved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = FSaved;
        trusting.addCaCertificates(QSslCertificate::fromData(certs.CAPem, QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(trusting);
        if (Error.isEmpty() && !Listen())
            Error = QStringLiteral("no listening socket");
    }
    ~TTrustedTLSServer() override { QSslConfiguration::setDefaultConfiguration(FSaved); }
    QString Error;  // empty when the server listens

private:
    QSslConfiguration FSaved;
};
