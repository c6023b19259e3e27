// Uploads, real-time senders, synchronisation and downloads against fake
// services on 127.0.0.1, on a real log; TrustedQSL faked by scripts and,
// once, the real tqsl under Xvfb.
#include "ImportTestSupport.h"
#include "exchange/adif/ADIFReader.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/imports/ImportRecord.h"
#include "exchange/qsl/QSLDownload.h"
#include "exchange/qsl/QSLSenders.h"
#include "exchange/qsl/QSLServices.h"
#include "exchange/qsl/QSLUpload.h"
#include "exchange/imports/Synchronize.h"
#include "exchange/qsl/TrustedQSL.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestHTTPServer.h"
#include "Utils/tests/support/TestSupport.h"
#include <QBuffer>
#include <QRadioButton>
#include <QPushButton>
#include <QListWidget>
#include <QGroupBox>
#include <QGridLayout>
#include <QCheckBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <map>

namespace {

struct QSLService : TImportTestLog {
    TTestHTTPServer Server;
    std::unique_ptr<TZrIniFile> QSLIni, MainIni;
    QStringList Messages;
    std::function<TZrIniFile*()> SavedQSL, SavedMain;

    void SetUp() override
    {
        TImportTestLog::SetUp();
        ASSERT_TRUE(Server.Listen());
        QSLIni = std::make_unique<TZrIniFile>(Log->Dir.filePath(QStringLiteral("qsl.ini")));
        MainIni = std::make_unique<TZrIniFile>(Log->Dir.filePath(QStringLiteral("kavro.ini")));
        for (const char* key : {"LoTWURL", "eQSLURL", "ClubLogURL", "QRZCOMURL", "HRDlogURL", "HamlogURL"})
            MainIni->WriteString(QStringLiteral("QSLService"), QLatin1String(key), Server.Url());
        MainIni->WriteString(QStringLiteral("QSLService"), QStringLiteral("ClubLogAPIKey"), QStringLiteral("0123456789abcdef"));
        QSLIni->WriteString(QStringLiteral("eQSL"), QStringLiteral("Login"), QStringLiteral("R1AB"));
        QSLIni->WriteString(QStringLiteral("eQSL"), QStringLiteral("Password"), QStringLiteral("s3cr&t pw"));
        QSLIni->WriteString(QStringLiteral("ClubLog"), QStringLiteral("Call"), QStringLiteral("R1AB"));
        QSLIni->WriteString(QStringLiteral("ClubLog"), QStringLiteral("Password"), QStringLiteral("clubpw"));
        QSLIni->WriteString(QStringLiteral("ClubLog"), QStringLiteral("EMail"), QStringLiteral("r1ab@example.org"));
        QSLIni->WriteString(QStringLiteral("LoTW"), QStringLiteral("LocationName"), QStringLiteral("Home QTH 2"));
        SavedQSL = StationHooks().QSLServiceIni;
        SavedMain = StationHooks().MainIni;
        StationHooks().QSLServiceIni = [this] { return QSLIni.get(); };
        StationHooks().MainIni = [this] { return MainIni.get(); };
        QSLServiceHooks() = TQSLServiceHooks();
        SetLogModule(Log->Module.get());
        QSLServiceHooks().HasNetworkAddress = [] { return true; };
        // Beside the test program's recording box, which answers as OK; the
        // real box never comes back for the suites that follow.
        SetMsgObserver([this](const TRecordedMsg& m) { Messages << m.Caption + QStringLiteral("|") + m.Text; });
        SetProgramState(psWorking);
    }
    void TearDown() override
    {
        WaitForSendThreads();
        SetMsgObserver({});
        QSLServiceHooks() = TQSLServiceHooks();
        SetLogModule(nullptr);
        StationHooks().QSLServiceIni = SavedQSL;
        StationHooks().MainIni = SavedMain;
        TImportTestLog::TearDown();
    }
    qlonglong AddQso(const QString& call, double day, double time, const QString& band = QStringLiteral("20M"),
                     const QString& mode = QStringLiteral("CW"))
    {
        Log->C().Execute(QStringLiteral("INSERT INTO Main (Call, BandADIF, Mode, DateQSO, TimeQSO, Country) "
                                        "VALUES (:c, :b, :m, :d, :t, 'K')"),
                         {{"c", call}, {"b", band}, {"m", mode}, {"d", day}, {"t", time}});
        return Log->C().ExecuteScalar(QStringLiteral("SELECT MAX(KeyField) FROM Main")).toLongLong();
    }
    bool Flag(qlonglong key, const QString& field)
    {
        return Log->C().ExecuteScalar(QStringLiteral("SELECT ") + field + QStringLiteral(" FROM Main WHERE KeyField = :k"),
                                      {{"k", key}}).toLongLong() != 0;
    }
    // A route that always gives this status and body.
    void Answer(const QByteArray& path, const QByteArray& body, const QByteArray& status = "200 OK")
    {
        TTestHTTPServer::TAnswer a;
        a.Status = status;
        a.Body = body;
        Server.Route(path, a);
    }
    TDownloadRequest Request(TImportType type, const QString& pathAndQuery, const QString& file)
    {
        TDownloadRequest r;
        r.ImportType = type;
        r.URL = Server.Url(pathAndQuery);
        r.SaveToFile = Log->Dir.filePath(file);
        return r;
    }
    QString Columns(qlonglong key, const QString& expression)
    {
        return Log->C().ExecuteScalar(QStringLiteral("SELECT ") + expression + QStringLiteral(" FROM Main WHERE KeyField = :k"),
                                      {{"k", key}}).toString();
    }
    TUploadOutcome Upload(uint64_t service, TUploadSelection selection = TUploadSelection::NotSendQSO)
    {
        TUploadRequest r;
        r.Service = service;
        r.Selection = selection;
        return UploadServiceQSOs(*Log->Module, r);
    }
    // A stand-in for tqsl: records its arguments one per line, then runs `tail`.
    QString FakeTqsl(const QString& tail)
    {
        const QString path = Log->Dir.filePath(QStringLiteral("tqsl-fake.sh"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                 Log->Dir.filePath(QStringLiteral("argv.txt")) + "'\n" + tail + "\n")
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        MainIni->WriteString(QStringLiteral("QSLService"), QStringLiteral("TrustedQSLPath"), path);
        return path;
    }
    QStringList RecordedArgv()
    {
        QFile f(Log->Dir.filePath(QStringLiteral("argv.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    }
    // Every byte of every file under the data folder's upload folders.
    bool UploadFoldersHold(const QByteArray& text)
    {
        QDirIterator it(Log->Dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (!p.contains(QStringLiteral("Uploads/")))
                continue;
            QFile f(p);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
                return true;
        }
        return false;
    }
};

const double kSyncDay = 45000;

}  // namespace

TEST_F(QSLService, EQSLUploadCarriesTheAccountInMemoryAndMarksExactlyTheWrittenQSOs)
{
    const qlonglong a = AddQso(QStringLiteral("K1AB"), kSyncDay, 0.5);
    const qlonglong b = AddQso(QStringLiteral("K2AB"), kSyncDay, 0.6);
    qlonglong late = 0;
    QByteArray posted;
    Server.Route("/qslcard/ImportADIF.cfm", [&](const TTestHTTPServer::TRequest& r) {
        posted = r.Body;
        // A QSO logged while the upload waits for its answer.
        late = AddQso(QStringLiteral("K3AB"), kSyncDay, 0.7);
        TTestHTTPServer::TAnswer ans;
        ans.Body = "<HTML><BODY>Result: 2 out of 2 records added</BODY></HTML>";
        return ans;
    });
    const TUploadOutcome out = Upload(ADIFDesteQSL);
    EXPECT_TRUE(out.Sent) << out.Error.toStdString();
    EXPECT_EQ(out.Marked, 2);
    EXPECT_TRUE(Flag(a, QStringLiteral("eQSLS")));
    EXPECT_TRUE(Flag(b, QStringLiteral("eQSLS")));
    ASSERT_NE(late, 0);
    EXPECT_FALSE(Flag(late, QStringLiteral("eQSLS")));
    EXPECT_TRUE(posted.contains("<EQSL_USER:4>R1AB <EQSL_PSWD:9>s3cr&t pw\r\n"));
    EXPECT_TRUE(posted.contains("K1AB"));
    EXPECT_FALSE(UploadFoldersHold("s3cr&t pw"));
    EXPECT_FALSE(UploadFoldersHold("EQSL_PSWD"));
}

TEST_F(QSLService, ARefusalFromEachServiceMarksNothing)
{
    const qlonglong a = AddQso(QStringLiteral("K1AB"), kSyncDay, 0.5);
    Answer("/qslcard/ImportADIF.cfm", "<HTML><BODY>Result: 0 out of 1 records added<BR>Error: Bad password</BODY></HTML>");
    Answer("/putlogs.php", "Login rejected", "403 Forbidden");
    Answer("/lotw/upload", "<!-- .UPL. rejected --><!-- .UPLMESSAGE. Certificate expired -->");
    FakeTqsl(QStringLiteral("touch \"${4%.adi}.tq8\"; echo 'Final Status: Success(0)'; exit 0"));

    EXPECT_FALSE(Upload(ADIFDesteQSL).Sent);
    EXPECT_FALSE(Upload(ADIFDestClublog).Sent);
    const TUploadOutcome l = Upload(ADIFDestLoTW);
    EXPECT_FALSE(l.Sent);
    EXPECT_EQ(l.Error, QStringLiteral("Certificate expired"));
    for (const char* f : {"eQSLS", "ClublogS", "LoTWS"})
        EXPECT_FALSE(Flag(a, QLatin1String(f))) << f;
    EXPECT_EQ(Server.CountRequests("/putlogs.php"), 1);

    // Club Log's multipart as posted, with the key from the protected setting.
    bool sawKey = false;
    for (const auto& r : Server.Requests)
        if (r.Path == "/putlogs.php")
            sawKey = r.Body.contains("name=\"api\"\r\n\r\n0123456789abcdef\r\n");
    EXPECT_TRUE(sawKey);
}

TEST_F(QSLService, ClubLogWithoutApplicationKeySendsNothing)
{
    AddQso(QStringLiteral("K1AB"), kSyncDay, 0.5);
    MainIni->WriteString(QStringLiteral("QSLService"), QStringLiteral("ClubLogAPIKey"), QString());
    EXPECT_FALSE(Upload(ADIFDestClublog).Sent);
    EXPECT_EQ(Server.CountRequests("/putlogs.php"), 0);
    ASSERT_FALSE(Messages.isEmpty());
    EXPECT_TRUE(Messages.back().contains(ClubLogKeyMissingText()));
}

TEST_F(QSLService, HamlogMarksWithoutTrafficAndQRZOnlyWritesTheFile)
{
    const qlonglong a = AddQso(QStringLiteral("K1AB"), kSyncDay, 0.5);
    const TUploadOutcome h = Upload(ADIFDestHamlog);
    EXPECT_TRUE(h.Sent);
    EXPECT_TRUE(Flag(a, QStringLiteral("HamlogS")));
    EXPECT_TRUE(QFile::exists(h.FileName));
    const TUploadOutcome q = Upload(ADIFDestQRZCOM, TUploadSelection::AllQSO);
    EXPECT_TRUE(QFile::exists(q.FileName));
    EXPECT_EQ(q.Marked, 0);
    EXPECT_TRUE(Server.Requests.empty());
    // Nothing left unsent: the next "Not send QSO" upload writes no file.
    const TUploadOutcome again = Upload(ADIFDestHamlog);
    EXPECT_FALSE(again.Selected);
    EXPECT_TRUE(again.FileName.isEmpty());
}

TEST_F(QSLService, TrustedQSLGetsNoPasswordAndBlanksStayInOneArgument)
{
    const qlonglong a = AddQso(QStringLiteral("K1AB"), kSyncDay, 0.5);
    QSLIni->WriteString(QStringLiteral("LoTW"), QStringLiteral("TQSLPassword"), QStringLiteral("tqslsecret"));
    FakeTqsl(QStringLiteral("touch \"${4%.adi}.tq8\"; exit 0"));
    TTestHTTPServer::TAnswer ok;
    ok.Body = "<h3>Logbook File Upload</h3><!-- .UPL. accepted --> queued for processing.";
    Server.Route("/lotw/upload", ok);
    const TUploadOutcome out = Upload(ADIFDestLoTW);
    EXPECT_TRUE(out.Sent) << out.Error.toStdString();
    EXPECT_TRUE(Flag(a, QStringLiteral("LoTWS")));
    const QStringList argv = RecordedArgv();
    ASSERT_EQ(argv.size(), 7);
    EXPECT_EQ(argv[0], QStringLiteral("-d"));
    EXPECT_EQ(argv[1], QStringLiteral("-l"));
    EXPECT_EQ(argv[2], QStringLiteral("Home QTH 2"));
    EXPECT_EQ(argv[3], out.FileName);
    EXPECT_EQ(argv[4], QStringLiteral("-t"));
    EXPECT_TRUE(argv[5].endsWith(QStringLiteral("LoTWUploads/Log.txt")));
    EXPECT_EQ(argv[6], QStringLiteral("-q"));
    EXPECT_FALSE(argv.contains(QStringLiteral("-p")));
    EXPECT_FALSE(argv.join(u' ').contains(QStringLiteral("tqslsecret")));
    EXPECT_EQ(Server.CountRequests("/lotw/upload"), 1);
}

TEST_F(QSLService, TrustedQSLFailuresMarkNothing)
{
    const qlonglong a = AddQso(QStringLiteral("K1AB"), kSyncDay, 0.5);
    TTestHTTPServer::TAnswer ok;
    ok.Body = "<!-- .UPL. accepted -->";
    Server.Route("/lotw/upload", ok);
    struct {
        QString Script;
        QString Error;
    } cases[] = {
        {QStringLiteral("exit 0"), QStringLiteral("Tq8-file not found!")},
        {QStringLiteral("touch \"${4%.adi}.tq8\"; echo 'Final Status: Command Syntax Error(10)'; exit 10"),
         QStringLiteral("Final Status: Command Syntax Error(10)")},
    };
    for (const auto& c : cases) {
        FakeTqsl(c.Script);
        const TUploadOutcome out = Upload(ADIFDestLoTW);
        EXPECT_FALSE(out.Sent);
        EXPECT_EQ(out.Error, c.Error);
        EXPECT_FALSE(Flag(a, QStringLiteral("LoTWS")));
    }
    MainIni->WriteString(QStringLiteral("QSLService"), QStringLiteral("TrustedQSLPath"),
                         Log->Dir.filePath(QStringLiteral("no-such-tqsl")));
    EXPECT_EQ(Upload(ADIFDestLoTW).Error, QStringLiteral("TrustedQSL is not installed!"));
    EXPECT_EQ(Server.CountRequests("/lotw/upload"), 0);
}

TEST_F(QSLService, RealTrustedQSLUnderXvfbRefusesAnUnknownLocation)
{
    const QString tqsl = QStandardPaths::findExecutable(QStringLiteral("tqsl"));
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (tqsl.isEmpty() || xvfbRun.isEmpty())
        GTEST_SKIP() << "tqsl or xvfb-run not installed";
    const QString adi = Log->Dir.filePath(QStringLiteral("real.adi"));
    QFile f(adi);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<EOH>\r\n<CALL:4>K1AB <QSO_DATE:8>20240101 <TIME_ON:4>1200 <BAND:3>20M <MODE:2>CW <EOR>\r\n");
    f.close();
    // tqsl needs a display even with -q: the path setting may name a wrapper.
    const QString wrapper = Log->Dir.filePath(QStringLiteral("tqsl-xvfb.sh"));
    QFile w(wrapper);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write(("#!/bin/sh\nexec '" + xvfbRun + "' -a '" + tqsl + "' \"$@\"\n").toUtf8());
    w.close();
    w.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const TTrustedQSLResult r =
        SignWithTrustedQSL(wrapper, QStringLiteral("No Such Location"), adi, Log->Dir.filePath(QStringLiteral("t.txt")));
    EXPECT_FALSE(r.Signed);
    EXPECT_EQ(r.ExitCode, 10);
    EXPECT_TRUE(r.FinalStatus.contains(QStringLiteral("(10)"))) << r.FinalStatus.toStdString();
    EXPECT_FALSE(QFile::exists(SignedFileName(adi)));
    EXPECT_EQ(Server.CountRequests("/lotw/upload"), 0);
}

TEST_F(QSLService, TwoQSOsDuringOneEQSLPostAreBothSentInOrder)
{
    const qlonglong a = AddQso(QStringLiteral("K1AB"), kSyncDay, 0.5);
    const qlonglong b = AddQso(QStringLiteral("K2AB"), kSyncDay, 0.51);
    const qlonglong c = AddQso(QStringLiteral("K3AB"), kSyncDay, 0.52);
    QList<QByteArray> bodies;
    Server.Route("/qslcard/ImportADIF.cfm", [&](const TTestHTTPServer::TRequest& r) {
        bodies << r.Body;
        TTestHTTPServer::TAnswer ans;
        ans.DelayMs = bodies.size() == 1 ? 300 : 0;
        ans.Body = r.Body.contains("K2AB") ? "Result: 0 out of 1 records added" : "Result: 1 out of 1 records added";
        return ans;
    });
    SendQSOToService(a, ADIFDesteQSL);
    SendQSOToService(b, ADIFDesteQSL);
    SendQSOToService(c, ADIFDesteQSL);
    EXPECT_EQ(PendingSends(ADIFDesteQSL), 3);
    QElapsedTimer t;
    t.start();
    while (PendingSends(ADIFDesteQSL) > 0 && t.elapsed() < 20000)
        WaitMilliseconds(20);
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_TRUE(bodies[0].contains("K1AB"));
    EXPECT_TRUE(bodies[1].contains("K2AB"));
    EXPECT_TRUE(bodies[2].contains("K3AB"));
    EXPECT_TRUE(bodies[0].startsWith("ADIFData=Kavro3\r\n<PROGRAMID:5>KAVRO<EOH>\r\n"));
    EXPECT_TRUE(bodies[0].endsWith("&eQSL_User=R1AB&eQSL_Pswd=s3cr%26t%20pw&"));
    EXPECT_TRUE(Flag(a, QStringLiteral("eQSLS")));
    EXPECT_FALSE(Flag(b, QStringLiteral("eQSLS")));  // refused
    EXPECT_TRUE(Flag(c, QStringLiteral("eQSLS")));
}

TEST_F(QSLService, RealTimeRefusalsOfClubLogQRZAndHRDlogMarkNothing)
{
    const qlonglong a = AddQso(QStringLiteral("K1AB"), kSyncDay, 0.5);
    QSLIni->WriteString(QStringLiteral("QRZCOM"), QStringLiteral("KEY"), QStringLiteral("QRZKEY"));
    QSLIni->WriteString(QStringLiteral("HRDlog"), QStringLiteral("Login"), QStringLiteral("R1AB"));
    QSLIni->WriteString(QStringLiteral("HRDlog"), QStringLiteral("Password"), QStringLiteral("code"));
    Answer("/realtime.php", "Rejected", "400 Bad Request");
    Answer("/api", "RESULT=FAIL&REASON=bad key");
    Answer("/NewEntry.aspx", "<error>Unknown user</error>");
    SendQSOToService(a, ADIFDestClublog);
    SendQSOToService(a, ADIFDestQRZCOM);
    SendQSOToService(a, ADIFDestHRDlog);
    WaitForSendThreads();
    EXPECT_EQ(Server.CountRequests("/realtime.php"), 1);
    EXPECT_EQ(Server.CountRequests("/api"), 1);
    EXPECT_EQ(Server.CountRequests("/NewEntry.aspx"), 1);
    EXPECT_FALSE(Flag(a, QStringLiteral("ClublogS")));
    for (const auto& r : Server.Requests) {
        if (r.Path == "/NewEntry.aspx") {
            EXPECT_TRUE(r.Body.startsWith("Callsign=R1AB&Code=code&ADIFData=%3C"));
        }
    }
    // Without a network address nothing is sent.
    QSLServiceHooks().HasNetworkAddress = [] { return false; };
    SendQSOToService(a, ADIFDestClublog);
    EXPECT_EQ(PendingSends(ADIFDestClublog), 0);
}

TEST_F(QSLService, AServiceWithoutItsKeyOrLoginSaysWhichIsMissingAndSendsNothing)
{
    const qlonglong a = AddQso(QStringLiteral("K1AB"), kSyncDay, 0.5);
    struct TCase {
        uint64_t Service;
        const char *Section, *Key, *Value, *Message;
    };
    // Each row sets what the rows before it found missing.
    for (const TCase& c : {TCase{ADIFDestQRZCOM, "", "", "", "Error QRZCOMUpload!|QRZCOMKEY is empty!"},
                           TCase{ADIFDestHRDlog, "", "", "", "Error HRDlogUpload!|HRDlogLogin is empty!"},
                           TCase{ADIFDestHRDlog, "HRDlog", "Login", "R1AB", "Error HRDlogUpload!|HRDlogPassword is empty!"}}) {
        if (*c.Section)
            QSLIni->WriteString(QLatin1String(c.Section), QLatin1String(c.Key), QLatin1String(c.Value));
        Messages.clear();
        SendQSOToService(a, c.Service);
        EXPECT_EQ(PendingSends(c.Service), 0) << c.Message;
        // The box names the program before its text.
        const QStringList m = QString::fromLatin1(c.Message).split(u'|');
        ASSERT_EQ(Messages.size(), 1) << c.Message;
        EXPECT_TRUE(Messages[0].startsWith(m[0] + u'|') && Messages[0].endsWith(m[1])) << Messages[0].toStdString();
    }
    WaitForSendThreads();
    EXPECT_TRUE(Server.Requests.empty());
}

namespace {
// A form field of an application/x-www-form-urlencoded body, decoded as a
// server does ("+" a blank, then %XX).
QByteArray QSLFormField(const QByteArray& body, const QByteArray& name)
{
    for (QByteArray pair : body.split('&'))
        if (pair.startsWith(name + "=")) {
            QByteArray value = pair.mid(name.size() + 1);
            value.replace('+', ' ');
            return QByteArray::fromPercentEncoding(value);
        }
    return QByteArray("<missing>");
}
}  // namespace

TEST_F(QSLService, RealTimeFormFieldsDecodeToTheExactRecord)
{
    const qlonglong a = AddQso(QStringLiteral("K1AB"), kSyncDay, 0.5);
    // A name with every character a form body gives a meaning to.
    Log->C().Execute(QStringLiteral("UPDATE Main SET Name = :n WHERE KeyField = :k"),
                     {{"n", QStringLiteral("Jo & Ann+Co 100% a=b;c?d")}, {"k", a}});
    QSLIni->WriteString(QStringLiteral("eQSL"), QStringLiteral("QTHNickname"), QStringLiteral("Home&Away"));
    QSLIni->WriteString(QStringLiteral("QRZCOM"), QStringLiteral("KEY"), QStringLiteral("QRZKEY"));
    QSLIni->WriteString(QStringLiteral("HRDlog"), QStringLiteral("Login"), QStringLiteral("R1AB"));
    QSLIni->WriteString(QStringLiteral("HRDlog"), QStringLiteral("Password"), QStringLiteral("code"));
    Answer("/qslcard/ImportADIF.cfm", "Result: 1 out of 1 records added");
    Answer("/api", "RESULT=OK");
    Answer("/NewEntry.aspx", "<insert>1</insert>");
    // The records as they are when handed over (the eQSL answer marks eQSLS).
    std::map<uint64_t, QByteArray> records;
    for (const uint64_t service : {ADIFDesteQSL, ADIFDestQRZCOM, ADIFDestHRDlog})
        records[service] = GetQSOAsADIF(Log->C(), QStringLiteral("Main"), a, service).toLatin1();
    auto recordFor = [&](uint64_t service) { return records[service]; };
    ASSERT_TRUE(recordFor(ADIFDestQRZCOM).contains("<NAME:24>Jo & Ann+Co 100% a=b;c?d"));
    SendQSOToService(a, ADIFDesteQSL);
    SendQSOToService(a, ADIFDestQRZCOM);
    SendQSOToService(a, ADIFDestHRDlog);
    WaitForSendThreads();
    ASSERT_EQ(Server.Requests.size(), 3u);
    for (const auto& r : Server.Requests) {
        EXPECT_EQ(r.Headers.at("content-type"), "application/x-www-form-urlencoded") << r.Path.constData();
        if (r.Path == "/qslcard/ImportADIF.cfm") {
            EXPECT_EQ(QSLFormField(r.Body, "ADIFData"), "Kavro3\r\n<PROGRAMID:5>KAVRO<EOH>\r\n"
                                                        "<APP_EQSL_QTH_NICKNAME:9>Home&Away " + recordFor(ADIFDesteQSL));
            EXPECT_EQ(QSLFormField(r.Body, "eQSL_User"), "R1AB");
            EXPECT_EQ(QSLFormField(r.Body, "eQSL_Pswd"), "s3cr&t pw");
        } else if (r.Path == "/api") {
            EXPECT_EQ(QSLFormField(r.Body, "ADIF"), recordFor(ADIFDestQRZCOM));
            EXPECT_EQ(QSLFormField(r.Body, "ACTION"), "INSERT");
        } else {
            EXPECT_EQ(QSLFormField(r.Body, "ADIFData"), recordFor(ADIFDestHRDlog));
            EXPECT_EQ(QSLFormField(r.Body, "Code"), "code");
        }
    }
    EXPECT_TRUE(Flag(a, QStringLiteral("eQSLS")));
}

// --- Synchronisation ------------------------------------------------------------

namespace {
struct QSLSynchronize : QSLService {
    QByteArray NotFound;
    QBuffer NotFoundFile{&NotFound};
    // Runs the report through SynchronizeRecord as the import window does.
    TImportWindowState Run(TImportType type, const QByteArray& report,
                           std::function<void(const TNewAreaQSO&)> checkForNew = {})
    {
        TImportWindowState state;
        state.IgnoreDXCC = true;
        state.CheckForNew = checkForNew;
        NotFound.clear();
        NotFoundFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
        state.BadRecordFile = &NotFoundFile;
        TImportRecordInserter inserter(*Log->Module);
        inserter.Window = &state;
        TSynchronizer sync(Log->C(), QStringLiteral("Main"), type);
        TSynchronizeContext ctx{state, inserter, false, bool(checkForNew)};
        ParseADIFBuffer(report.constData(), report.size(), TADIFFieldMap::Default(),
                        [&](TADIFRecord& r) { return sync.SynchronizeRecord(ctx, r); });
        NotFoundFile.close();
        return state;
    }
};
}  // namespace

TEST_F(QSLSynchronize, TheNearestQSOWithinThirtyMinutesMatches)
{
    // Report at 12:00; QSOs 10 and 20 minutes after it, and one 31 minutes before.
    const qlonglong ten = AddQso(QStringLiteral("K1AB"), WorkedDay(2024, 3, 5), (12 * 60 + 10) / 1440.0);
    const qlonglong twenty = AddQso(QStringLiteral("K1AB"), WorkedDay(2024, 3, 5), (12 * 60 + 20) / 1440.0);
    const qlonglong far = AddQso(QStringLiteral("K2AB"), WorkedDay(2024, 3, 5), (11 * 60 + 29) / 1440.0);
    const TImportWindowState s = Run(TImportType::synchLoTW,
                                     "<eoh>\n<CALL:4>K1AB <BAND:3>20M <MODE:2>CW <QSO_DATE:8>20240305 <TIME_ON:6>120000 "
                                     "<QSL_RCVD:1>Y <eor>\n"
                                     "<CALL:4>K2AB <BAND:3>20M <MODE:2>CW <QSO_DATE:8>20240305 <TIME_ON:4>1200 "
                                     "<QSL_RCVD:1>Y <eor>\n");
    EXPECT_TRUE(Flag(ten, QStringLiteral("LoTWR")));
    EXPECT_FALSE(Flag(twenty, QStringLiteral("LoTWR")));
    EXPECT_FALSE(Flag(far, QStringLiteral("LoTWR")));
    EXPECT_EQ(s.TotalRecords, 2);
    EXPECT_EQ(s.ImportRecords, 1);
    // The unmatched record is in the not-found file exactly as it was.
    EXPECT_EQ(NotFound, QByteArray("<CALL:4>K2AB <BAND:3>20M <MODE:2>CW <QSO_DATE:8>20240305 <TIME_ON:4>1200 "
                                   "<QSL_RCVD:1>Y <eor>\r\n"));
}

TEST_F(QSLSynchronize, ServiceRulesForSentAndConfirmed)
{
    const qlonglong a = AddQso(QStringLiteral("K1AB"), WorkedDay(2024, 3, 5), 0.5);
    Run(TImportType::synchLoTW, "<CALL:4>K1AB <BAND:3>20M <MODE:2>CW <QSO_DATE:8>20240305 <TIME_ON:4>1200 "
                                "<QSL_RCVD:1>N <eor>");
    EXPECT_TRUE(Flag(a, QStringLiteral("LoTWS")));
    EXPECT_FALSE(Flag(a, QStringLiteral("LoTWR")));

    Log->C().Execute(QStringLiteral("UPDATE Main SET State = 'MA', County = 'Suffolk' WHERE KeyField = :k"), {{"k", a}});
    Run(TImportType::synchHamlog, "<CALL:4>K1AB <BAND:3>20M <MODE:2>CW <QSO_DATE:8>20240305 <TIME_ON:4>1200 "
                                  "<STATE:2>NY <CNTY:5>Kings <APP_HAMLOG_QSO_CFM:1>Y <eor>");
    EXPECT_EQ(Columns(a, QStringLiteral("HamlogS || HamlogR || State || '/' || County")), QStringLiteral("-1-1MA/Suffolk"));
}

TEST_F(QSLSynchronize, AnAlreadyConfirmedQSOIsNotNewAgain)
{
    ASSERT_TRUE(LoadSystemCountryFile());
    const qlonglong a = AddQso(QStringLiteral("K1AB"), WorkedDay(2024, 3, 5), 0.5);
    const QByteArray report = "<CALL:4>K1AB <BAND:3>20M <MODE:2>CW <QSO_DATE:8>20240305 <TIME_ON:4>1200 <eor>";
    int checks = 0;
    auto run = [&] { Run(TImportType::syncheQSL, report, [&](const TNewAreaQSO&) { ++checks; }); };
    run();
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(Flag(a, QStringLiteral("eQSLR")));
    run();
    EXPECT_EQ(checks, 1);
}

TEST_F(QSLSynchronize, CompletesFromTheReport)
{
    const qlonglong a = AddQso(QStringLiteral("K1AB"), WorkedDay(2024, 3, 5), 0.5);
    Run(TImportType::synchClublog, "<CALL:4>K1AB <BAND:3>20M <MODE:2>CW <QSO_DATE:8>20240305 <TIME_ON:4>1200 "
                                   "<GRIDSQUARE:6>FN42AA <CQZ:1>5 <IOTA:6>NA-046 <eor>");
    EXPECT_EQ(Columns(a, QStringLiteral("ClublogS || ClublogR || ' ' || WWLoc || ' ' || WAZ || ' ' || IOTA")),
              QStringLiteral("-1-1 FN42AA 5 NA-046"));
}

// --- Downloads ------------------------------------------------------------------

TEST_F(QSLService, AnHTMLLoTWAnswerIsAnErrorAndKeepsLastDownloadFrom)
{
    QSLIni->WriteInteger(QStringLiteral("LoTW"), QStringLiteral("LastDownloadFrom"), 44000);
    Answer("/lotwuser/lotwreport.adi", "<html>\n<body>Username/password incorrect</body>\n</html>\n");
    TDownloadRequest r = Request(TImportType::synchLoTW, QStringLiteral("/lotwuser/lotwreport.adi?login=R1AB&password=x"),
                                 QStringLiteral("LoTWdl.adi"));
    r.SynchronizeAfterDownload = true;
    int synchronized = 0;
    SetSynchronizeFileProc([&](const QString&, TImportType, bool, bool) { ++synchronized; });
    const TDownloadOutcome out = RunServiceDownload(r);
    SetSynchronizeFileProc({});
    EXPECT_FALSE(out.Saved);
    EXPECT_FALSE(out.DateWritten);
    EXPECT_EQ(out.Message, QStringLiteral("Can not receive data from LoTW!"));
    EXPECT_EQ(QSLIni->ReadInteger(QStringLiteral("LoTW"), QStringLiteral("LastDownloadFrom"), 0), 44000);
    EXPECT_FALSE(QFile::exists(r.SaveToFile));
    EXPECT_EQ(synchronized, 0);

    Answer("/lotwuser/lotwreport.adi", "ARRL Logbook of the World\n<eoh>\n<CALL:4>K1AB <eor>\n");
    SetSynchronizeFileProc([&](const QString&, TImportType t, bool, bool) { synchronized += t == TImportType::synchLoTW; });
    const TDownloadOutcome good = RunServiceDownload(r);
    SetSynchronizeFileProc({});
    EXPECT_TRUE(good.Saved);
    EXPECT_TRUE(good.Synchronized);
    EXPECT_EQ(synchronized, 1);
    EXPECT_GT(QSLIni->ReadInteger(QStringLiteral("LoTW"), QStringLiteral("LastDownloadFrom"), 0), 44000);
}

TEST_F(QSLService, ClubLogDownloads)
{
    const TDownloadRequest r =
        Request(TImportType::synchClublog, QStringLiteral("/getmatches.php?api=k"), QStringLiteral("Clublogdl.adi"));
    Answer("/getmatches.php", "[]");
    TDownloadOutcome out = RunServiceDownload(r);
    EXPECT_EQ(out.Message, QStringLiteral("Clublog: You have no log entries"));
    EXPECT_EQ(out.MessageCaption, QStringLiteral("Info"));
    EXPECT_TRUE(out.DateWritten);
    EXPECT_FALSE(QFile::exists(r.SaveToFile));

    Answer("/getmatches.php", R"([["K1AB",291,"2024-03-05 12:34:56",70,"FM"]])");
    out = RunServiceDownload(r);
    EXPECT_TRUE(out.Saved);
    QFile f(r.SaveToFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("<CALL:4>K1AB <DXCC:3>291 <QSO_DATE:8>20240305 <TIME_ON:6>123456 <BAND:4>70CM "
                                      "<MODE:2>FM  <EOR>\r\n"));
}

TEST_F(QSLService, EQSLDownloadFollowsTheLink)
{
    Answer("/qslcard/DownloadInBox.cfm", "<HTML><A HREF=\"../downloadedfiles/x1.adi\">.ADI file</A></HTML>");
    Answer("/downloadedfiles/x1.adi", "eQSL inbox\r\n<EOH>\r\n<CALL:4>K1AB <EOR>\r\n");
    const TDownloadRequest r = Request(TImportType::syncheQSL,
                                       QStringLiteral("/qslcard/DownloadInBox.cfm?UserName=R1AB&Password=pw"),
                                       QStringLiteral("eQSLdl.adi"));
    const TDownloadOutcome out = RunServiceDownload(r);
    EXPECT_TRUE(out.Saved);
    EXPECT_EQ(Server.CountRequests("/downloadedfiles/x1.adi"), 1);

    // An error page is kept with its address values masked.
    Answer("/qslcard/DownloadInBox.cfm", "<HTML>\r\nError: DownloadInBox.cfm?UserName=R1AB&Password=pw failed\r\n</HTML>\r\n");
    const TDownloadOutcome bad = RunServiceDownload(r);
    EXPECT_FALSE(bad.DateWritten);
    QFile saved(Log->Dir.filePath(QStringLiteral("Downloads/eQSLdl_Error.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_FALSE(text.contains("Password=pw"));
    EXPECT_TRUE(text.contains("Password=***"));
}

// --- The windows, offscreen against the fake services ------------------------------

TEST_F(QSLService, UploadWindowPostsMarksShowsTheAnswerAndKeepsItsPlace)
{
    const qlonglong a = AddQso(QStringLiteral("K1AB"), kSyncDay, 0.5);
    const qlonglong b = AddQso(QStringLiteral("K2AB"), kSyncDay, 0.6);
    Answer("/qslcard/ImportADIF.cfm", "<HTML><BODY>Result: 2 out of 2 records added</BODY></HTML>");
    TZrIniFile view;
    StationHooks().ViewIni = [&] { return &view; };
    QStringList pages;
    QSLServiceHooks().ShowAnswerPage = [&](const QString& caption, const QString&, const QString& status) {
        pages << caption + QStringLiteral("|") + status;
    };
    {
        TUploadToServiceForm form(nullptr, true, ADIFDesteQSL);
        form.show();
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Upload to eQSL"));
        EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(form.UploadsItems[3]->isChecked());  // "Not send QSO"
        form.move(30, 40);
        form.UploadButton->click();
        ASSERT_EQ(form.Outcomes.size(), 1u);
        EXPECT_TRUE(form.Outcomes[0].Sent);
        EXPECT_EQ(form.Outcomes[0].Marked, 2);
        EXPECT_EQ(form.AdifFileListBox->count(), 1);  // the history holds the new file
    }
    EXPECT_TRUE(Flag(a, QStringLiteral("eQSLS")));
    EXPECT_TRUE(Flag(b, QStringLiteral("eQSLS")));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].startsWith(Server.Url(QStringLiteral("/qslcard/ImportADIF.cfm")) + QStringLiteral("|Received bytes: ")));
    EXPECT_EQ(view.ReadInteger(QStringLiteral("UploadToServiceForm"), QStringLiteral("Left"), -1), 30);
    {
        TUploadToServiceForm again(nullptr, true, ADIFDesteQSL);
        EXPECT_EQ(again.pos(), QPoint(30, 40));
    }
    StationHooks().ViewIni = nullptr;
}

TEST_F(QSLService, DownloadWindowSavesTheReportAndItsButtonsFollowOnlyCFM)
{
    QSLIni->WriteString(QStringLiteral("LoTW"), QStringLiteral("Call"), QStringLiteral("R1AB"));
    QSLIni->WriteString(QStringLiteral("LoTW"), QStringLiteral("Password"), QStringLiteral("lotw&pw"));
    const QByteArray report = "ARRL Logbook of the World Status Report\n<eoh>\n<CALL:4>K1AB <eor>\n";
    Answer("/lotwuser/lotwreport.adi", report);
    TZrIniFile view;
    StationHooks().ViewIni = [&] { return &view; };
    const QString target = Log->Dir.filePath(QStringLiteral("saved.adi"));
    {
        TDownloadFromServiceForm form(nullptr, TImportType::synchLoTW);
        form.show();
        EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(form.AdditionalGroupBox->isVisible());
        EXPECT_FALSE(form.OnlyCFMQSOCheckBox->isVisible());
        form.AllQSORadioButton->setChecked(true);
        form.SaveFileDialog = [&] { return target; };
        form.DownloadButton->click();
        EXPECT_TRUE(form.LastOutcome.Saved);
        EXPECT_TRUE(form.LastOutcome.DateWritten);
        form.move(50, 60);
    }
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().replace("\r\n", "\n"), report);
    ASSERT_EQ(Server.CountRequests("/lotwuser/lotwreport.adi"), 1);
    EXPECT_TRUE(Server.Requests.back().Path.contains("password=lotw%26pw&qso_query=1"));
    EXPECT_TRUE(Server.Requests.back().Path.contains("&qso_qsl=no&qso_qsorxsince=1945-01-01"));
    EXPECT_EQ(view.ReadInteger(QStringLiteral("DownloadFromServiceForm"), QStringLiteral("Top"), -1), 60);

    // eQSL: "Only CFM QSO" ticked puts "Download" and "Close" in the second
    // row, unticked moves them to the first.
    TDownloadFromServiceForm eqsl(nullptr, TImportType::syncheQSL);
    eqsl.show();
    auto rowOf = [&](QWidget* w) {
        for (QGridLayout* grid : eqsl.findChildren<QGridLayout*>()) {
            const int at = grid->indexOf(w);
            if (at >= 0) {
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(at, &row, &column, &rows, &columns);
                return row;
            }
        }
        return -1;
    };
    ASSERT_TRUE(eqsl.OnlyCFMQSOCheckBox->isChecked());
    EXPECT_TRUE(eqsl.DownloadAndSynchronizeButton->isVisible());
    EXPECT_EQ(rowOf(eqsl.DownloadAndSynchronizeButton), 0);
    EXPECT_EQ(rowOf(eqsl.DownloadButton), 1);
    EXPECT_EQ(rowOf(eqsl.CloseButton), 1);
    eqsl.OnlyCFMQSOCheckBox->setChecked(false);
    EXPECT_FALSE(eqsl.DownloadAndSynchronizeButton->isVisible());
    EXPECT_FALSE(eqsl.ShowSynchSetupCheckBox->isVisible());
    EXPECT_EQ(rowOf(eqsl.DownloadButton), 0);
    EXPECT_EQ(rowOf(eqsl.CloseButton), 0);
    eqsl.OnlyCFMQSOCheckBox->setChecked(true);
    EXPECT_EQ(rowOf(eqsl.DownloadButton), 1);
    StationHooks().ViewIni = nullptr;
}
