/*
 * Checks what the look-up services have in common: the order in which they are asked, the queue
 * that runs their threads, the pause between queries, time limits, certificates, pictures and the
 * windows. A timer step or a test puts threads into one queue, which runs them one after another;
 * a thread waits for its service's interval, asks the server and hands its result to the window
 * through the event loop. Freeing the queue stops the running thread and must also drop a
 * hand-over not yet delivered. The tests therefore process events once more before they check that
 * nothing was written.
 */
#include "CallbookTestSupport.h"
#include "Utils/core/Utils_Thread.h"
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QThread>

// Goes from the configured list to the requests. The list is returned as it stands, unknown names
// included; they are dropped when the threads are made.
TEST_F(TLookupFixture, InetQueueDefaultEmptyAndUnknownEntries)
{
    const QStringList defaults = {"QRZCOM", "QRZRU", "HamQTH", "eQSL"};
    EXPECT_EQ(InetQueueList(), defaults);
    // A number in place of a list counts as no list, so the default order applies.
    Main->WriteInteger(QStringLiteral("CallBook"), QStringLiteral("InetQueue"), 0);
    EXPECT_EQ(InetQueueList(), defaults);
    Main->WriteList(QStringLiteral("CallBook"), QStringLiteral("InetQueue"), {"HamQTH", "Nowhere", "QRZCOM"});
    EXPECT_EQ(InetQueueList(), QStringList({"HamQTH", "Nowhere", "QRZCOM"}));

    // The timer starts the wanted, registered services of the list; the
    // unknown entry and the services not registered (QRZRU, eQSL) are skipped.
    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromQRZCOM"), true);
    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromHamQTH"), true);
    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromQRZRU"), true);
    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("UseInetQueue"), true);
    Host.Active = QStringLiteral("DL1ABC");
    // Calls the timer's step directly, so the test does not depend on the timer's interval.
    SearchInInternetBaseTimerStep();
    ASSERT_NE(LookupQueue(), nullptr);
    // Two threads for three wanted services: QRZRU is wanted too, but it is neither in the list
    // nor registered.
    EXPECT_EQ(LookupQueue()->ThreadsCount(), 2);
    EXPECT_EQ(Host.HandedToDXInfo, QStringList({"DL1ABC"}));
    bool done = false;
    LookupQueue()->OnEndWorkedThread = [&done](TRunThreadsQueue*) { done = true; };
    ASSERT_TRUE(ProcessEventsUntil([&] { return done; }, 15000));
    // One after the other, HamQTH first.
    ASSERT_GE(Server.Requests.size(), 3u);
    EXPECT_TRUE(Server.Requests[0].Path.startsWith("/xml.php"));
    EXPECT_TRUE(Server.Requests[1].Path.startsWith("/xml.php"));
    EXPECT_TRUE(Server.Requests[2].Path.startsWith("/xml/current/"));

    // A contest window open: nothing wanted, no queue made.
    FreeLookupQueue();
    Host.Contest = true;
    SearchInInternetBaseTimerStep();
    EXPECT_EQ(LookupQueue(), nullptr);
}

// A call of two characters is too short to search. The step then clears the windows and frees a
// queue left from the call before.
TEST_F(TLookupFixture, ShortCallClearsAllWindowsAndClosesAutomaticOnes)
{
    auto* qrz = new TQRZCOMForm;
    auto* ham = new THamQTHForm;
    qrz->show();
    ham->show();
    ham->AutoShowHideMenu->setChecked(true);
    // Makes the window look as if it had been cleared once already. Together with the automatic
    // setting this lets the next clear close it.
    ham->Tag = 1;
    qrz->SetCell(0, QStringLiteral("old"));
    // A queue is made by hand so that the null check after the step proves it was freed.
    NewLookupQueue();
    Host.Active = QStringLiteral("DL");
    SearchInInternetBaseTimerStep();
    EXPECT_EQ(LookupQueue(), nullptr);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !ham->isVisible(); }));
    EXPECT_TRUE(qrz->isVisible());
    // The other window loses its old text as well but stays open, since its tag started lower and
    // it is not automatic.
    EXPECT_EQ(qrz->Cell(0), QString());
    EXPECT_EQ(qrz->Tag, 1);  // cleared once: the next clear would close it, were it automatic
}

// Frees the queue while the server still holds back its answer, as happens when another call is
// typed.
TEST_F(TLookupFixture, CallChangeDuringASlowAnswerFreesTheQueueAtOnceAndWritesNothing)
{
    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromQRZCOM"), true);
    auto* form = new TQRZCOMForm;
    QueryDelayMs = 5000;
    TRunThreadsQueue* queue = NewLookupQueue();
    queue->Add(FindSearchService(skQRZCOM)->CreateThread(QStringLiteral("DL9XYZ"), QStringLiteral("se&amp;cret"),
                                                         QStringLiteral("DL1ABC"), false),
               false);
    // The first request is the login and the second the query. Waiting for both makes sure that
    // the queue is freed during the delayed answer and not before it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.CountRequests("/xml/current/") == 2; }));
    QElapsedTimer clock;
    clock.start();
    FreeLookupQueue();
    // Far below the answer's 5 s: the queue does not wait for it (a loaded
    // machine may take some hundred milliseconds).
    EXPECT_LT(clock.elapsed(), 1000);
    QCoreApplication::processEvents();  // a hand-over still queued would run now
    EXPECT_TRUE(Host.Writes.empty());
    // The text from the start of the search is still there, so the result of the stopped thread
    // did not reach the window.
    EXPECT_EQ(form->Cell(0), QStringLiteral("Begin search DL1ABC"));
}

// Tests the pause between two queries to one service, first alone, then with an abort, then inside
// a queued thread.
TEST_F(TLookupFixture, SearchIntervalSpacesQueriesAndAnAbortEndsTheWait)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(WaitSearchInterval(skQRZCOM, 2000, {}));
    EXPECT_FALSE(WaitSearchInterval(skQRZCOM, 2000, {}));
    // The two calls together have to last the interval of 2000 ms; 10 ms are left for the clock's
    // precision.
    EXPECT_GE(clock.elapsed(), 1990);
    EXPECT_FALSE(WaitSearchInterval(skHamQTH, 0, {}));  // another service, no interval

    // Both values are used by two threads and are atomic for that reason. The start value of -1
    // means that the worker has not finished.
    std::atomic<bool> abort{false};
    std::atomic<int64_t> waited{-1};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QElapsedTimer since;
        // The clock starts when the condition first sees the abort, so it measures the time from
        // there to the end of the wait. Had the interval simply run out, -2 would be stored.
        const bool aborted = WaitSearchInterval(skQRZCOM, 2000, [&] {
            if (abort && !since.isValid())
                since.start();
            return abort.load();
        });
        waited = aborted ? since.elapsed() : -2;
    }));
    worker->start();
    // Gives the worker time to enter its wait, so that the abort meets it there.
    QThread::msleep(100);
    abort = true;
    ASSERT_TRUE(ProcessEventsUntil([&] { return worker->isFinished(); }));
    // Excludes both negative marks: the worker finished, and it ended through the abort.
    EXPECT_GE(waited.load(), 0);
    EXPECT_LT(waited.load(), 1000);  // not the rest of the 2 s interval

    // A thread terminated in its wait ends at once, its clear request dropped.
    Main->WriteInteger(QStringLiteral("CallBook"), QStringLiteral("QRZCOMSearchInterval"), 2000);
    auto* form = new TQRZCOMForm;
    // A search that starts clears its window. If the text survives, the clear request of the
    // stopped thread was dropped.
    form->SetCell(0, QStringLiteral("kept"));
    TRunThreadsQueue* queue = NewLookupQueue();
    // The queue takes the thread over, so this pointer may be used only until the queue is freed.
    QThread* waiting = FindSearchService(skQRZCOM)->CreateThread(QStringLiteral("DL9XYZ"), QStringLiteral("x"), QStringLiteral("DL1ABC"), false);
    queue->Add(waiting, false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return waiting->isRunning(); }));
    clock.restart();
    FreeLookupQueue();
    EXPECT_LT(clock.elapsed(), 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Cell(0), QStringLiteral("kept"));
    // The wait comes before the login, so not even that request was sent.
    EXPECT_EQ(Server.Requests.size(), 0u);
}

// Separates the two time limits. A piece comes every 300 ms, well within the read timeout of 1000
// ms, so the limit of 1500 ms for the whole request has to end it.
TEST_F(TLookupFixture, DrippingServerIsGivenUpAtTheDeadline)
{
    Main->WriteInteger(QStringLiteral("CallBook"), QStringLiteral("ReadTimeoutMs"), 1000);
    Main->WriteInteger(QStringLiteral("CallBook"), QStringLiteral("RequestDeadlineMs"), 1500);
    TTestHTTPServer::TAnswer drip;
    drip.Body = CallbookFixture("qrz_found.xml");
    drip.TrickleMs = 300;
    Server.Route("/xml/current/", [&](const TTestHTTPServer::TRequest& r) {
        // Login and query share a path and are told apart by the user name parameter. The login is
        // answered at once, so the time limit is met by the query.
        if (r.Path.contains("username=")) {
            TTestHTTPServer::TAnswer a;
            a.Body = QrzLogin;
            return a;
        }
        return drip;
    });
    auto* form = new TQRZCOMForm;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(RunLookup(skQRZCOM, QStringLiteral("DL1ABC")));
    EXPECT_LT(clock.elapsed(), 5000);
    // The message gives the configured limit in seconds, 1500 ms as "1.5 s", and the partial
    // answer is not shown.
    EXPECT_EQ(form->Cell(0), QStringLiteral("DL1ABC: no answer within 1.5 s"));
    EXPECT_TRUE(Host.Writes.empty());
}

// The same look-up runs twice against an encrypted server; between the two runs only the list of
// trusted authorities changes.
TEST_F(TLookupFixture, UntrustedCertificateIsRefusedUntilItsAuthorityIsTrusted)
{
    const TTestCertificates certs = MakeTestCertificates();
    ASSERT_TRUE(certs.Error.isEmpty()) << certs.Error.toStdString();
    TTestHTTPServer tls;
    // Certificate and key are set before the server begins to listen.
    tls.Cert = certs.ServerCert;
    tls.Key = certs.ServerKey;
    AddRoutes(tls);
    ASSERT_TRUE(tls.Listen());
    UseServer(tls);
    auto* form = new TQRZCOMForm;
    ASSERT_TRUE(RunLookup(skQRZCOM, QStringLiteral("DL1ABC")));
    // The connection already fails at the login, so the text is about the session key and not
    // about the call.
    EXPECT_EQ(form->Cell(0), QStringLiteral("Error get session key!"));

    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificates(QSslCertificate::fromData(certs.CAPem, QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(trusting);
    const bool ran = RunLookup(skQRZCOM, QStringLiteral("DL1ABC"));
    // The default configuration belongs to the whole process. It is restored before the result is
    // checked, because a failing ASSERT leaves the function and would keep the test authority
    // trusted for later tests.
    QSslConfiguration::setDefaultConfiguration(saved);
    ASSERT_TRUE(ran);
    EXPECT_EQ(form->Cell(0), QStringLiteral("DL1ABC"));
    EXPECT_EQ(form->Cell(4), QStringLiteral("Jürgen"));
}

// Checks the rules for pictures from the network in steps: which address is accepted, which file
// name is made from the call, and that refused input leaves neither a picture nor a file.
TEST_F(TLookupFixture, PicturesComeOnlyFromTheirHostAndStayInTheirFolder)
{
    const QString host = QStringLiteral("https://pics.example");
    struct TCase {
        QString Url;
        QString Ext;
    };
    // The extension is judged by the path without its query and returned in small letters. An
    // empty result means refused: another scheme, another host, a user name in the address, an
    // extension not in the list, or a slash behind the name.
    const TCase cases[] = {
        {"https://pics.example/a/DL1ABC.jpg", "jpg"},
        {"https://pics.example/a/DL1ABC.JPEG?x=1", "jpeg"},
        {"https://pics.example/p.GIF", "gif"},
        {"https://pics.example/x.php?f=a.jpg", ""},
        {"https://pics.example/../../x.png", "png"},  // the name never comes from the address
        {"https://pics.example/x.exe", ""},
        {"http://pics.example/a.jpg", ""},
        {"https://other.example/a.jpg", ""},
        {"https://user:pw@pics.example/a.jpg", ""},
        {"https://pics.example/a.jpg/", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AcceptedPictureExtension(c.Url, host), c.Ext) << c.Url.toStdString();
    const QString folder = Dir.filePath(QStringLiteral("pics"));
    // A slash in a call is common, as in F/DL1ABC/P, and would name a folder. It becomes an
    // underscore, which keeps the file directly in the folder given.
    EXPECT_EQ(PictureFilePath(folder, QStringLiteral("F/DL1ABC/P"), QStringLiteral("jpg")), folder + QStringLiteral("/F_DL1ABC_P.jpg"));
    // Names with dots that lead upwards or end the name, with a blank, or empty give no path at
    // all.
    for (const char* bad : {"../DL1ABC", "DL1ABC.", "..", "", "DL 1"})
        EXPECT_TRUE(PictureFilePath(folder, QLatin1String(bad), QStringLiteral("jpg")).isEmpty()) << bad;

    // Refused addresses and an oversized body: nothing shown, nothing written.
    auto* form = new TQRZCOMForm;
    // The photo panel and saving are both switched on, so a missing picture or file is due to the
    // refusal and not to the settings.
    form->PhotoPanelMenu->setChecked(true);
    form->ArrangePanels();
    form->AutoSavePicMenu->setChecked(true);
    form->show();
    const QString base = Server.Url();
    for (const QString& path : {QStringLiteral("/x.php?f=a.jpg"), QStringLiteral("/../../x.png"), QStringLiteral("/x.exe")}) {
        LoadSearchPhotoFromStream(skQRZCOM, Picture, base + path, QStringLiteral("DL1ABC"), base);
        EXPECT_TRUE(form->PhotoBitmap.isNull());
    }
    LoadSearchPhotoFromStream(skQRZCOM, Picture, QStringLiteral("http://127.0.0.1/a.jpg"), QStringLiteral("DL1ABC"),
                              QStringLiteral("http://127.0.0.1"));
    EXPECT_TRUE(form->PhotoBitmap.isNull());
    QImage image;
    EXPECT_FALSE(DecodeLookupPicture(CallbookFixture("junk_binary.bin"), QStringLiteral("png"), image));
    // The limit counts pixels and not bytes: 1200 x 1000 is 1.2 million, above the 1 million
    // allowed.
    Main->WriteInteger(QStringLiteral("CallBook"), QStringLiteral("MaxPictureMPixels"), 1);
    EXPECT_FALSE(DecodeLookupPicture(TestJpeg(1200, 1000), QStringLiteral("jpg"), image));

    TTestHTTPServer::TAnswer huge;
    huge.Body = QByteArray(64 * 1024, 'x');
    // The answer announces 50 MB, sends 64 KB and keeps the connection open. The limit of 5 MB
    // must therefore act on the announced length, and the part that did arrive is not returned.
    huge.ContentLength = 50 * 1024 * 1024;
    huge.Close = false;
    Server.Route("/big.jpg", huge);
    const TLookupAnswer a = LookupGet(Server.Url(QStringLiteral("/big.jpg")), nullptr, false, 5 * 1024 * 1024);
    EXPECT_TRUE(a.Failed);
    EXPECT_TRUE(a.Body.isEmpty());
    // Searches the whole test folder with its subfolders, so a file saved in a wrong place is
    // found too. The check after it looks one folder higher, where "../" would lead.
    QDirIterator it(Dir.path(), {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.exe")}, QDir::Files,
                    QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
    EXPECT_FALSE(QFile::exists(QDir::cleanPath(Dir.filePath(QStringLiteral("../x.png")))));
}

namespace {
// Encodes a picture in memory; the buffer writes straight into the array that is returned.
QByteArray pictureBytes(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
}  // namespace

// Covers loading from a file and from received bytes. Both choose by extension and then have to
// decode the content, so the cases vary the one while the other stays good.
TEST_F(TLookupFixture, PictureLoadersTakeTheirExtensionsAndSaveOnlyInsideTheirFolder)
{
    QImage blue(8, 6, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QByteArray png = pictureBytes(blue, "PNG");
    // A 1x1 GIF by hand (Qt reads GIF but does not write it).
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000FFFFFF00000021F90401000000002C"
                                               "00000000010001000002024401003B");
    const QString folder = Dir.filePath(QStringLiteral("pics"));
    struct TFileCase {
        const char* Name;
        QByteArray Bytes;
        bool Loads;
    };
    // The ".bmp" file holds a valid PNG and is refused for its name, while the ".png" file with
    // plain text is refused for its content.
    const TFileCase files[] = {
        {"a.jpg", Picture, true},   {"b.JPG", Picture, true}, {"c.png", png, true},
        {"d.Gif", gif, true},       {"e.jpeg", Picture, false},  // ".jpeg" only in streams
        {"f.bmp", png, false},      {"g.png", "not a picture", false},
    };
    for (const TFileCase& c : files) {
        const QString path = Dir.filePath(QLatin1String(c.Name));
        ASSERT_TRUE(WriteTestFile(path, c.Bytes));
        // Starts with a valid picture, so a null one afterwards shows that a failed load clears it
        // and leaves no old picture standing.
        QImage bitmap = blue;
        EXPECT_EQ(LoadPictureFileToBitmap(path, bitmap), c.Loads) << c.Name;
        EXPECT_EQ(bitmap.isNull(), !c.Loads) << c.Name;
    }
    QImage bitmap = blue;
    EXPECT_FALSE(LoadPictureFileToBitmap(Dir.filePath(QStringLiteral("missing.jpg")), bitmap));
    EXPECT_TRUE(bitmap.isNull());

    struct TStreamCase {
        const char* Extension;
        QByteArray Bytes;
        bool Loads;
    };
    // The extension is expected with its dot, in large or small letters: ".Jpg" loads and "jpg"
    // does not.
    const TStreamCase streams[] = {
        {".jpeg", Picture, true}, {".JPEG", Picture, true}, {".Jpg", Picture, true}, {".png", png, true},
        {".gif", gif, true},      {".bmp", png, false},       {"jpg", Picture, false}, {".png", "junk", false},
    };
    for (const TStreamCase& c : streams) {
        bitmap = blue;
        EXPECT_EQ(LoadPictureStreamToBitmap(c.Bytes, QLatin1String(c.Extension), bitmap), c.Loads) << c.Extension;
        EXPECT_EQ(bitmap.isNull(), !c.Loads) << c.Extension;
    }
    ASSERT_TRUE(LoadPictureStreamToBitmap(Picture, QStringLiteral(".jpg"), bitmap));
    EXPECT_EQ(bitmap.size(), QSize(40, 30));

    // Saved inside the folder given (made when missing); a name that would
    // leave it loads the picture but writes nothing; undecodable bytes
    // write nothing.
    ASSERT_TRUE(LoadPictureStreamToBitmap(png, QStringLiteral(".png"), bitmap, folder, QStringLiteral("DL1ABC.png")));
    QFile saved(folder + QStringLiteral("/DL1ABC.png"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file holds the bytes as they were received, not a picture encoded again.
    EXPECT_EQ(saved.readAll(), png);
    EXPECT_TRUE(LoadPictureStreamToBitmap(png, QStringLiteral(".png"), bitmap, folder, QStringLiteral("../out.png")));
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("out.png"))));
    // An absolute path is refused like "../", even though it points into the test's own folder:
    // what counts is the folder given to the call.
    const QString absolute = Dir.filePath(QStringLiteral("abs.png"));
    EXPECT_TRUE(LoadPictureStreamToBitmap(png, QStringLiteral(".png"), bitmap, folder, absolute));
    EXPECT_FALSE(QFile::exists(absolute));
    EXPECT_FALSE(LoadPictureStreamToBitmap("junk", QStringLiteral(".png"), bitmap, folder, QStringLiteral("junk.png")));
    // One listing covers the cases above: just the first picture was saved, and the undecodable
    // bytes left not even an empty file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({QStringLiteral("DL1ABC.png")}));

    // The size cap holds for both.
    Main->WriteInteger(QStringLiteral("CallBook"), QStringLiteral("MaxPictureMPixels"), 1);
    // With 1.2 million pixels this is a valid picture above the limit, so neither loading nor
    // saving may happen.
    const QByteArray big = TestJpeg(1200, 1000);
    EXPECT_FALSE(LoadPictureStreamToBitmap(big, QStringLiteral(".jpg"), bitmap, folder, QStringLiteral("big.jpg")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/big.jpg")));
    ASSERT_TRUE(WriteTestFile(Dir.filePath(QStringLiteral("big.jpg")), big));
    EXPECT_FALSE(LoadPictureFileToBitmap(Dir.filePath(QStringLiteral("big.jpg")), bitmap));
}

// The result tells whether a picture still has to be downloaded: true as long as none is saved,
// false once the file has been shown.
TEST_F(TLookupFixture, SavedPictureIsShownWithoutADownload)
{
    auto* form = new TQRZCOMForm;
    form->PhotoPanelMenu->setChecked(true);
    form->ArrangePanels();
    EXPECT_TRUE(LoadSavedSearchPhoto(form, QStringLiteral("DL1ABC"), true));  // nothing saved yet
    ASSERT_TRUE(WriteTestFile(Dir.filePath(QStringLiteral("Downloads/Picture/QRZ_COM/DL1ABC.jpg")), Picture));
    EXPECT_FALSE(LoadSavedSearchPhoto(form, QStringLiteral("DL1ABC"), true));
    EXPECT_FALSE(form->PhotoBitmap.isNull());
    EXPECT_EQ(form->Caption(), QStringLiteral("QRZCOM: DL1ABC <Photo: DL1ABC.jpg>"));
    // With the last argument false the saved file does not count, and a download is asked for
    // although it exists.
    EXPECT_TRUE(LoadSavedSearchPhoto(form, QStringLiteral("DL1ABC"), false));
    form->PhotoPanelMenu->setChecked(false);
    form->ArrangePanels();
    // While the photo panel is hidden no picture is needed, so the same call now asks for no
    // download.
    EXPECT_FALSE(LoadSavedSearchPhoto(form, QStringLiteral("DL1ABC"), false));
}

// Windows are made from their class name, as when a saved layout is restored, and the lock must
// hold them where they are.
TEST_F(TLookupFixture, WindowsAreMadeByClassNameAndKeepTheirPlaceWhileLocked)
{
    EXPECT_EQ(CallbookFormClassNames(), QStringList({"TQRZRUForm", "TQRZCOMForm", "THamQTHForm", "TeQSLSearchForm", "TClublogForm"}));
    QWidget* made = CallbookFormFactory(QStringLiteral("THamQTHForm"))(nullptr);
    ASSERT_NE(made, nullptr);
    // The new window can be found through its service without being registered by the caller.
    EXPECT_EQ(GetInternetSearchForm(skHamQTH), made);
    // An unknown name gives an empty function, so the result has to be tested before it is called.
    EXPECT_FALSE(CallbookFormFactory(QStringLiteral("TQuillbeckForm")));
    made->setGeometry(100, 100, 300, 200);
    made->show();
    QCoreApplication::processEvents();
    Host.Lock = true;
    // The place is read back after the events were processed, since the window system may have
    // changed the one that was set.
    const QRect kept = made->geometry();
    made->move(300, 300);
    made->resize(500, 400);
    // The move takes effect first and is undone while events are processed, which is why the old
    // place is waited for.
    EXPECT_TRUE(ProcessEventsUntil([&] { return made->geometry() == kept; }, 2000));
    // A second try shows that the lock still holds after it has put the window back once.
    made->resize(500, 400);
    EXPECT_TRUE(ProcessEventsUntil([&] { return made->size() == kept.size(); }, 2000));
    EXPECT_EQ(made->size(), kept.size());
    Host.Lock = false;
    // With the lock released the same size is kept, so it was the lock that undid it before.
    made->resize(500, 400);
    EXPECT_TRUE(ProcessEventsUntil([&] { return made->size() == QSize(500, 400); }, 2000));
}
