#include "app/commands/CountryFileUpdate.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

const QString ctyTestSystemFile = QStringLiteral("/usr/share/hamradio-files/cty.dat");
const QByteArray ctyTestOldFile = "Old Land:  14:  28:  EU:   50.00:   -10.00:  -1.0:  OL:\n    OL;\n";

QByteArray ctyTestRead(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A zip of the given entries, made by libzip.
QByteArray ctyTestZip(const QString& folder, const QList<QPair<QString, QByteArray>>& entries)
{
    const QString path = folder + "/made.zip";
    QFile::remove(path);
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip)
        return {};
    for (const auto& e : entries) {
        zip_source_t* src = zip_source_buffer(zip, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        zip_file_add(zip, e.first.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
    }
    if (zip_close(zip) != 0)
        return {};
    return ctyTestRead(path);
}

// Python's http.server in TLS on loopback with a certificate made for it.
class TCtyTestServer {
public:
    explicit TCtyTestServer(const QString& folder) : FFolder(folder)
    {
        QDir().mkpath(folder + "/www");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                  "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return;
        Pem = ctyTestRead(folder + "/cert.pem");
        const QString script = QStringLiteral(
            "import http.server, ssl, sys\n"
            "class H(http.server.SimpleHTTPRequestHandler):\n"
            "    def __init__(self, *a, **k): super().__init__(*a, directory=sys.argv[1], **k)\n"
            "    def log_message(self, *a): pass\n"
            "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
            "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
            "c.load_cert_chain(sys.argv[2], sys.argv[3])\n"
            "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
            "print('port', s.server_address[1], flush=True)\n"
            "s.serve_forever()\n");
        FProcess.setProgram("/usr/bin/python3");
        FProcess.setArguments({"-u", "-c", script, folder + "/www", folder + "/cert.pem", folder + "/key.pem"});
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start();
        static const QRegularExpression re("port (\\d+)");
        QByteArray out;
        ProcessEventsUntil([&] {
            out += FProcess.readAll();
            return re.match(QString::fromLatin1(out)).hasMatch() || FProcess.state() == QProcess::NotRunning;
        }, 10000);
        const auto m = re.match(QString::fromLatin1(out));
        if (m.hasMatch())
            Site = QString("https://127.0.0.1:%1/").arg(m.captured(1));
    }
    ~TCtyTestServer()
    {
        FProcess.kill();
        FProcess.waitForFinished(3000);
    }
    // The home page: long enough, with the link to `fileName` (or only `body`).
    void SetPage(const QByteArray& body) { WriteTestFile(FFolder + "/www/index.html", body); }
    QByteArray LinkPage(const QString& fileName) const
    {
        return QByteArray(1200, ' ') + "<p><a href=\"" + Site.toUtf8() + "bigcty/download/2024/" + fileName.toUtf8() +
               "\">[download]</a> the newest big file</p>\n";
    }
    void SetFile(const QString& fileName, const QByteArray& bytes)
    {
        WriteTestFile(FFolder + "/www/bigcty/download/2024/" + fileName, bytes);
    }

    QString Site;
    QByteArray Pem;

private:
    QString FFolder;
    QProcess FProcess;
};

class CountryFileUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists("/usr/bin/python3") || !QFile::exists(ctyTestSystemFile))
            GTEST_SKIP() << "needs /usr/bin/python3 and hamradio-files";
        ASSERT_TRUE(Dir.isValid());
        Server = std::make_unique<TCtyTestServer>(Dir.filePath("srv"));
        ASSERT_FALSE(Server->Site.isEmpty());
        Data = Dir.filePath("data") + "/";
        ASSERT_TRUE(WriteTestFile(Data + "CountryData/cty.dat", ctyTestOldFile));
        RealCty = ctyTestRead(ctyTestSystemFile);
    }
    TCTYUpdateResult Run(bool manual, bool load = false)
    {
        TCTYUpdateParams p;
        p.SiteURL = Server->Site;
        p.DataFolder = Data;
        p.Manual = manual;
        p.CACertificatesPem = Server->Pem;
        p.Today = QDate(2024, 6, 1);
        p.LoadAfterInstall = load;
        return RunCTYUpdate(p);
    }
    QByteArray Installed() const { return ctyTestRead(Data + "CountryData/cty.dat"); }

    QTemporaryDir Dir;
    std::unique_ptr<TCtyTestServer> Server;
    QString Data;
    QByteArray RealCty;
};

}  // namespace

TEST(CountryFileLink, FindsTheLinkAndRefusesNamesLeavingTemp)
{
    const QString site = "https://example.test/";
    struct {
        const char* page;
        const char* error;  // empty: found
        const char* fileName;
    } cases[] = {
        {"<p><a href=\"https://example.test/bigcty/download/2024/bigcty-20240101.zip\">[download]</a>", "",
         "bigcty-20240101.zip"},
        {"nothing here", "Not found: <a href=\"https://example.test/bigcty/download/", ""},
        {"<a href=\"https://example.test/bigcty/download/x.zip\">download</a>", "Not found: \">[download]</a>", ""},
        {"<a href=\"https://example.test/bigcty/download/2024/\">[download]</a>", "Can not get cty.zip file name!", ""},
        {"<a href=\"https://example.test/bigcty/download/..\">[download]</a>", "Can not get cty.zip file name!", ""},
        {"<a href=\"https://example.test/bigcty/download/a\\..\\..\\b.zip\">[download]</a>",
         "Can not get cty.zip file name!", ""},
    };
    for (const auto& c : cases) {
        QString link, name;
        bool silent = false;
        EXPECT_EQ(FindCTYDownloadLink(c.page, site, link, name, &silent), QString(c.error)) << c.page;
        EXPECT_EQ(name, QString(c.fileName)) << c.page;
    }
    QString link, name;
    bool silent = false;
    FindCTYDownloadLink(cases[2].page, site, link, name, &silent);
    EXPECT_TRUE(silent);
    FindCTYDownloadLink(cases[0].page, site, link, name, &silent);
    EXPECT_EQ(link, QString("https://example.test/bigcty/download/2024/bigcty-20240101.zip"));
    EXPECT_EQ(CTYUpdateSiteURL(""), QString("https://www.country-files.com/"));
    EXPECT_EQ(CTYUpdateSiteURL(" https://127.0.0.1:9/x "), QString("https://127.0.0.1:9/x/"));
}

TEST(CountryFileLink, DatesAndContent)
{
    EXPECT_EQ(CTYFileNameDate("bigcty-20240131.zip"), QDate(2024, 1, 31));
    EXPECT_FALSE(CTYFileNameDate("bigcty-2024013.zip").isValid());
    EXPECT_FALSE(CTYFileNameDate("bigcty-20241341.zip").isValid());
    EXPECT_FALSE(CTYFileNameDate("cty.zip").isValid());
    EXPECT_TRUE(IsPlausibleCtyDat(ctyTestOldFile));
    if (QFile::exists(ctyTestSystemFile)) {
        EXPECT_TRUE(IsPlausibleCtyDat(ctyTestRead(ctyTestSystemFile)));
    }
    EXPECT_FALSE(IsPlausibleCtyDat("<html><body>Not found</body></html>"));
    EXPECT_FALSE(IsPlausibleCtyDat(""));
}

TEST_F(CountryFileUpdate, SmallPageAndMissingMarkers)
{
    Server->SetPage("<html>short</html>");
    auto r = Run(true);
    EXPECT_EQ(r.Status, TCTYUpdateResult::Failed);
    EXPECT_EQ(r.Error, QString("Received data too small"));
    EXPECT_EQ(Run(false).Status, TCTYUpdateResult::SilentEnd);

    Server->SetPage(QByteArray(1500, 'x'));
    r = Run(true);
    EXPECT_EQ(r.Status, TCTYUpdateResult::Failed);
    EXPECT_EQ(r.Error, "Not found: <a href=\"" + Server->Site + "bigcty/download/");

    Server->SetPage(QByteArray(1500, 'x') + "<a href=\"" + Server->Site.toUtf8() + "bigcty/download/a.zip\">get</a>");
    r = Run(true);
    EXPECT_EQ(r.Error, QString("Not found: \">[download]</a>"));
    EXPECT_EQ(Run(false).Status, TCTYUpdateResult::SilentEnd);
    EXPECT_EQ(Installed(), ctyTestOldFile);
}

TEST_F(CountryFileUpdate, GoodZipReplacesTheFile)
{
    const QString name = "bigcty-20240520.zip";
    Server->SetPage(Server->LinkPage(name));
    Server->SetFile(name, ctyTestZip(Dir.path(), {{"cty.dat", RealCty}, {"HISTORY.TXT", "history\r\n"}, {"cty.csv", "x"}}));
    const auto r = Run(true, true);
    ASSERT_EQ(r.Status, TCTYUpdateResult::Updated) << r.Error.toStdString();
    EXPECT_EQ(Installed(), RealCty);
    EXPECT_EQ(ctyTestRead(Data + "CountryData/HISTORY.TXT"), QByteArray("history\r\n"));
    EXPECT_TRUE(QFile::exists(Data + "Temp/" + name));
    EXPECT_FALSE(QFile::exists(Data + "CountryData/cty.dat.old"));
    EXPECT_FALSE(QFile::exists(Data + "CountryData/cty.dat.new"));
    EXPECT_FALSE(QFile::exists(Data + "CountryData/cty.csv"));
}

TEST_F(CountryFileUpdate, BadDownloadsLeaveTheOldFile)
{
    const QByteArray good = ctyTestZip(Dir.path(), {{"cty.dat", RealCty}});
    struct {
        const char* what;
        QByteArray zip;
    } cases[] = {
        {"no cty.dat", ctyTestZip(Dir.path(), {{"readme.txt", "nothing"}})},
        {"truncated", good.left(good.size() / 2)},
        {"not a zip", QByteArray(5000, 'z')},
        {"not a country file", ctyTestZip(Dir.path(), {{"sub/CTY.DAT", "<html>error page</html>"}})},
    };
    const QString name = "bigcty-20240520.zip";
    Server->SetPage(Server->LinkPage(name));
    for (const auto& c : cases) {
        Server->SetFile(name, c.zip);
        const auto r = Run(true, true);
        EXPECT_EQ(r.Status, TCTYUpdateResult::Failed) << c.what;
        EXPECT_FALSE(r.Error.isEmpty()) << c.what;
        EXPECT_EQ(Installed(), ctyTestOldFile) << c.what;
        EXPECT_FALSE(QFile::exists(Data + "CountryData/HISTORY.TXT")) << c.what;
    }
    // A missing file on the server (404) fails the same way.
    Server->SetPage(Server->LinkPage("bigcty-20240521.zip"));
    EXPECT_EQ(Run(true).Status, TCTYUpdateResult::Failed);
    EXPECT_EQ(Installed(), ctyTestOldFile);
    // A date the file cannot have (after tomorrow) is not taken.
    Server->SetPage(Server->LinkPage("bigcty-20240605.zip"));
    Server->SetFile("bigcty-20240605.zip", good);
    const auto r = Run(true);
    EXPECT_EQ(r.Status, TCTYUpdateResult::Failed);
    EXPECT_TRUE(r.Error.startsWith("Implausible date")) << r.Error.toStdString();
    EXPECT_EQ(Installed(), ctyTestOldFile);
}

TEST_F(CountryFileUpdate, AutomaticCheckTakesOnlyAFileMoreThanADayNewer)
{
    QFile installed(Data + "CountryData/cty.dat");
    ASSERT_TRUE(installed.open(QIODevice::ReadWrite));
    ASSERT_TRUE(installed.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()),
                                      QFileDevice::FileModificationTime));
    installed.close();
    const QByteArray zip = ctyTestZip(Dir.path(), {{"cty.dat", RealCty}});
    Server->SetFile("bigcty-20240502.zip", zip);
    Server->SetFile("bigcty-20240503.zip", zip);

    Server->SetPage(Server->LinkPage("bigcty-20240502.zip"));
    EXPECT_EQ(Run(false).Status, TCTYUpdateResult::NothingNew);
    EXPECT_EQ(Installed(), ctyTestOldFile);
    EXPECT_FALSE(QFile::exists(Data + "Temp/bigcty-20240502.zip"));

    Server->SetPage(Server->LinkPage("bigcty-20240503.zip"));
    const auto r = Run(false);
    EXPECT_EQ(r.Status, TCTYUpdateResult::Updated) << r.Error.toStdString();
    EXPECT_EQ(Installed(), RealCty);
}
