/*
 * Gives the call look-up tests a surrounding program they can steer: a host that records what is
 * asked of it, temporary settings and a local HTTP server with prepared answers. The fixture
 * registers the services, clears their sessions and points their addresses at the server. A test
 * changes the answer members, runs a look-up thread through a queue while events are processed,
 * and then reads the host's records, the server's request list, the windows or the error files.
 * TearDown ends the threads before it takes away what they use.
 */
#pragma once
#include "callbooks/CallbookHost.h"
#include "callbooks/HamQTH.h"
#include "callbooks/QRZcom.h"
#include "callbooks/QRZru.h"
#include "callbooks/eQSLSearch.h"
#include "callbooks/Clublog.h"
#include "callbooks/SearchInInternet.h"
#include "Utils/core/RunThreadsQueue.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/tests/support/TestHTTPServer.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/StringGridZr.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QMenu>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <memory>

// The windows above the look-ups as a test sees them.
class TFakeCallbookHost : public TCallbookHost {
public:
    QString Active;
    bool ActiveIsEntry = true;
    bool Contest = false;
    bool EntryExists = true;
    QString EntryCall;
    bool Portable = false;
    std::map<int, QString> Fields;
    // Keeps the order and the repeats, whereas Fields holds just the last text: writing A and then
    // B to one field leaves two entries here.
    std::vector<std::pair<int, QString>> Writes;
    QStringList Opened;
    QStringList HandedToDXInfo;
    bool Lock = false;

    QWidget* CreateAndShowForm(const QString& name, bool noFocus) override
    {
        Opened << name;
        // The call still goes on to the base class; noting the name does not replace the opening.
        return TCallbookHost::CreateAndShowForm(name, noFocus);
    }
    QString ActiveCall() override { return Active; }
    bool ActiveCallIsQSOEntryForm() override { return ActiveIsEntry; }
    bool ContestWindowOpen() override { return Contest; }
    bool QSOEntryExists() override { return EntryExists; }
    QString QSOEntryCall() override { return EntryCall; }
    // An unknown field reads as empty text, and operator[] adds it to Fields. To learn what was
    // written, look at Writes.
    QString QSOEntryFieldText(int field) override { return Fields[field]; }
    void SetQSOEntryFieldText(int field, const QString& text) override
    {
        Fields[field] = text;
        Writes.emplace_back(field, text);
    }
    bool QSOEntryIsPortableCall() override { return Portable; }
    bool LockWindows() override { return Lock; }
    void HandCallToDXInfoWindows(const QString& call) override { HandedToDXInfo << call; }
    // Noted only, so no browser starts and the addresses can be compared.
    void OpenURL(const QString& url) override { OpenedURLs << url; }
    QStringList OpenedURLs;
    // Null unless a test sets it. It is not owned, so the test must keep the connection alive
    // while look-ups can use it.
    TZrConnection* Log = nullptr;
    QString LogTable;
    int LogReopened = 0;
    TZrConnection* LogConnection() override { return Log; }
    QString ActiveLogTable() override { return LogTable; }
    void LogDataSetOpenAndSort() override { ++LogReopened; }
};

inline QByteArray CallbookFixture(const char* name)
{
    // KAVRO_TEST_DATA has to be a string literal, since the compiler joins it with the slash.
    return TTestHTTPServer::ReadFixture(QStringLiteral(KAVRO_TEST_DATA "/") + QLatin1String(name));
}

inline QByteArray TestJpeg(int w = 40, int h = 30)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is lossy: a test can rely on the picture's size after decoding, not on exact pixel
    // values.
    image.save(&buffer, "JPG");
    return bytes;
}

// A data folder, the three settings files, the fake host and a server
// standing in for both services (plain http unless a test says otherwise).
struct TLookupFixture : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TZrIniFile> Main, View, QSL;
    TFakeCallbookHost Host;
    TTestHTTPServer Server;
    // The routes read these members when a request arrives, not when they are set up, so a test
    // can change an answer between two look-ups.
    QByteArray QrzLogin = CallbookFixture("qrz_login_ok.xml");
    std::deque<QByteArray> QrzQueries;  // the last one answers every further query
    QByteArray QrzPage = CallbookFixture("qrz_page.html");
    QByteArray Picture = TestJpeg();
    QByteArray HamLogin = CallbookFixture("hamqth_login_ok.xml");
    QByteArray HamQuery = CallbookFixture("hamqth_found.xml");
    int QueryDelayMs = 0;
    QByteArray RuLogin = CallbookFixture("qrzru_login_ok.xml");
    std::deque<QByteArray> RuQueries;  // the last one answers every further query
    QByteArray EqslPage;
    QByteArray ClublogPage;
    int ClublogDelayMs = 0;
    // The ampersand must be encoded in a query string; sent raw it would end the value early.
    const QString Password = QStringLiteral("se&cret");

    void SetUp() override
    {
        ClearRecordedMessages();
        Main = std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("INI/kavro.ini")));
        View = std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("view.ini")));
        QSL = std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("qsl.ini")));
        StationHooks().MainIni = [this] { return Main.get(); };
        StationHooks().ViewIni = [this] { return View.get(); };
        StationHooks().QSLServiceIni = [this] { return QSL.get(); };
        StationHooks().DataFolder = [this] { return Dir.path() + QLatin1Char('/'); };
        SetCallbookHost(&Host);
        RegisterCallbookServices();
        // The service states live outside the fixture, so a session left by an earlier test could
        // spare this one its login. The loop relies on the kinds from skQRZRU to skClublog being
        // consecutive numbers.
        for (uint8_t k = skQRZRU; k <= skClublog; ++k) {
            SearchServiceState(k).ClearSession();
            SearchServiceState(k).ResetTick();
        }
        for (const char* section : {"QRZCOM", "HamQTH", "QRZRU"}) {
            QSL->WriteString(QLatin1String(section), QStringLiteral("Login"), QStringLiteral("DL9XYZ"));
            QSL->WriteString(QLatin1String(section), QStringLiteral("Password"), Password);
        }
        // Queued before the test body runs: a test that wants another first answer must replace
        // this entry, as a further push_back is served after it.
        QrzQueries.push_back(CallbookFixture("qrz_found.xml"));
        RuQueries.push_back(CallbookFixture("qrzru_found.xml"));
        AddRoutes();
        // UseServer stores the server's address in the settings, so the server has to be listening
        // by then.
        ASSERT_TRUE(Server.Listen());
        UseServer(Server);
        // Both limits lie below the 15000 ms that RunLookup and RunThread wait by default.
        Main->WriteInteger(QStringLiteral("CallBook"), QStringLiteral("ReadTimeoutMs"), 4000);
        Main->WriteInteger(QStringLiteral("CallBook"), QStringLiteral("RequestDeadlineMs"), 8000);
        // The same call as in the /db/ and /x/ routes, so its page and picture can be served.
        Host.EntryCall = QStringLiteral("DL1ABC");
    }

    void TearDown() override
    {
        // The order matters: the look-up threads end first, because they may still hand results to
        // the windows, the host and the settings that go next.
        FreeLookupQueue();
        for (uint8_t k = skQRZRU; k <= skClublog; ++k)
            delete GetInternetSearchForm(k);
        SetCallbookHost(nullptr);
        StationHooks() = {};
        // Empty functions drop a clock or normalizer that a test has set, so it does not reach the
        // next test.
        SetCallbookClock({}, {});
        SetStateCountyNormalizer({});
    }

    // The nine addresses share one server; the routes tell the services apart by path.
    void UseServer(const TTestHTTPServer& server)
    {
        for (const char* key : {"QRZCOMXmlURL", "QRZCOMWebURL", "QRZCOMPictureURL", "HamQTHURL", "QRZRUApiURL", "QRZRUWebURL",
                                "QRZRUPictureURL", "eQSLSearchURL", "ClublogURL"})
            Main->WriteString(QStringLiteral("CallBook"), QLatin1String(key), server.Url());
    }

    void AddRoutes() { AddRoutes(Server); }
    // The handlers keep references to the fixture and to `server`, so both must outlive the last
    // request. Taking the server as a parameter lets a test give the same routes to a second one.
    void AddRoutes(TTestHTTPServer& server)
    {
        using TAnswer = TTestHTTPServer::TAnswer;
        server.Route("/xml/current/", [this](const TTestHTTPServer::TRequest& r) {
            TAnswer a;
            a.ContentType = "text/xml";
            // Login and query share a path. A login returns here, so it uses up no query answer
            // and is not delayed.
            if (r.Path.contains("username=")) {
                a.Body = QrzLogin;
                return a;
            }
            // With A and B queued, the first query gets A and removes it; the second and later
            // ones get B. The queue must not be empty, since front() would then be undefined.
            a.Body = QrzQueries.front();
            if (QrzQueries.size() > 1)
                QrzQueries.pop_front();
            a.DelayMs = QueryDelayMs;
            return a;
        });
        server.Route("/db/DL1ABC", [this, &server](const TTestHTTPServer::TRequest&) {
            TAnswer a;
            a.ContentType = "text/html";
            // Replaces in a copy, so the marker is still in QrzPage for the next request. The
            // picture link leads back to the server that delivered the page.
            a.Body = QByteArray(QrzPage).replace("@PICTURE@", server.Url().toLatin1());
            return a;
        });
        server.Route("/x/DL1ABC.jpg", [this](const TTestHTTPServer::TRequest&) {
            TAnswer a;
            a.ContentType = "image/jpeg";
            a.Body = Picture;
            return a;
        });
        server.Route("/login", [this](const TTestHTTPServer::TRequest&) {
            TAnswer a;
            a.ContentType = "text/xml; charset=utf-8";
            a.Body = RuLogin;
            return a;
        });
        server.Route("/callsign", [this, &server](const TTestHTTPServer::TRequest&) {
            TAnswer a;
            a.ContentType = "text/xml; charset=utf-8";
            // The scheme is replaced together with the host, because the server's address may be
            // plain http.
            a.Body = QByteArray(RuQueries.front()).replace("https://PICTUREHOST", server.Url().toLatin1());
            if (RuQueries.size() > 1)
                RuQueries.pop_front();
            return a;
        });
        server.Route("/pics/UA3ABC.jpg", [this](const TTestHTTPServer::TRequest&) {
            TAnswer a;
            a.ContentType = "image/jpeg";
            a.Body = Picture;
            return a;
        });
        server.Route("/Member.cfm", [this](const TTestHTTPServer::TRequest&) {
            TAnswer a;
            a.ContentType = "text/html; charset=utf-8";
            // Empty until a test fills it; SetUp gives no default page.
            a.Body = EqslPage;
            return a;
        });
        server.Route("/logsearch.php", [this](const TTestHTTPServer::TRequest&) {
            TAnswer a;
            a.ContentType = "text/html; charset=utf-8";
            a.Body = ClublogPage;
            a.DelayMs = ClublogDelayMs;
            return a;
        });
        server.Route("/xml.php", [this](const TTestHTTPServer::TRequest& r) {
            TAnswer a;
            a.ContentType = "text/xml";
            a.Body = r.Path.contains("?u=") ? HamLogin : HamQuery;
            // Only the query is held back, so a test can slow a look-up after its login has gone
            // through.
            a.DelayMs = r.Path.contains("?u=") ? 0 : QueryDelayMs;
            return a;
        });
    }

    // Counts requests to the fixture's own Server. The default marker fits the /xml/current/
    // login; "?u=" counts those on /xml.php.
    int Logins(const QByteArray& marker = "username=") const
    {
        int n = 0;
        for (const auto& r : Server.Requests)
            n += r.Path.contains(marker) ? 1 : 0;
        return n;
    }

    // Runs one look-up thread of the kind to its end (its hand-overs done).
    bool RunLookup(uint8_t kind, const QString& call, int timeoutMs = 15000)
    {
        TRunThreadsQueue* queue = NewLookupQueue();
        bool done = false;
        // Set before Add, so the end of even a very quick thread is not missed.
        queue->OnEndWorkedThread = [&done](TRunThreadsQueue*) { done = true; };
        QString login, password;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used
        // in a function returning bool.
        EXPECT_TRUE(GetServiceLoginPassword(QLatin1String(SearchKindInfo(kind)->CredentialsSection), login, password));
        queue->Add(FindSearchService(kind)->CreateThread(login, password, call, ShowErrorInternet()), false);
        // Events must run during the wait for the thread's hand-overs to be done. False means the
        // time ran out first.
        return ProcessEventsUntil([&] { return done; }, timeoutMs);
    }

    // Runs a look-up thread that needs no credentials to its end.
    bool RunThread(QThread* thread, int timeoutMs = 15000)
    {
        TRunThreadsQueue* queue = NewLookupQueue();
        bool done = false;
        queue->OnEndWorkedThread = [&done](TRunThreadsQueue*) { done = true; };
        queue->Add(thread, false);
        return ProcessEventsUntil([&] { return done; }, timeoutMs);
    }

    QString ErrorFile(const QString& name) const
    {
        QFile f(Dir.filePath(QStringLiteral("Errors/") + name));
        // A missing file and an empty one give the same empty text.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Every text a password could leak into: boxes, error files, window texts.
    QStringList AllShownAndSavedTexts() const
    {
        QStringList texts;
        for (const TRecordedMsg& m : RecordedMessages())
            texts << m.Text << m.Caption;
        QDirIterator it(Dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String("qsl.ini")))
                continue;  // the credentials' own file
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                texts << QString::fromUtf8(f.readAll());
        }
        // Each open window gives its caption; cells and memo text come only from the three types
        // below. A new window type that shows more text needs its own case here.
        for (uint8_t k = skQRZRU; k <= skClublog; ++k)
            if (TSearchInInternetForm* form = GetInternetSearchForm(k)) {
                texts << form->Caption();
                if (auto* q = qobject_cast<TQRZCOMForm*>(form))
                    for (int row = 0; row < QRZcomAllRows; ++row)
                        texts << q->Cell(row);
                if (auto* q = qobject_cast<TQRZRUForm*>(form))
                    for (int row = 0; row < QRZruAllRows; ++row)
                        texts << q->Cell(row);
                if (auto* h = qobject_cast<THamQTHForm*>(form))
                    texts << h->HamQTHMemo->toPlainText();
            }
        return texts;
    }
};
