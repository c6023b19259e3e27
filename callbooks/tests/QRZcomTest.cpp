/*
 * Tests the QRZ.com look-up on two levels: plain functions that classify, parse and mask an
 * answer, and whole look-ups that talk to a test HTTP server giving canned answers. A window test
 * creates the form, queues answers in QrzQueries, calls RunLookup, and then compares the grid, the
 * writes into the QSO entry (Host.Writes) and the requests the server recorded. The session key
 * outlives a single look-up, so many checks count logins over several steps. Settings in Main and
 * View have to be written before the step that reads them.
 */
#include "CallbookTestSupport.h"
#include "Utils/tests/SystemCountryFiles.h"
#include <QElapsedTimer>
#include <QSslConfiguration>

// Each row feeds one record to QRZcomValues. With FullName a non-empty name_fmt wins, and an empty
// or absent one falls back to fname plus name. With ThreadAddress addr1 and addr2 are joined by a
// comma; without it addr2 is taken and addr1 serves as the fallback.
TEST(QRZcomParsing, DerivedValuesFollowTheNameAddressAndLocatorRules)
{
    struct TCase {
        std::map<QString, QString> Record;
        bool FullName;
        bool ThreadAddress;
        QString Name, QTH, Locator;
    };
    // How a position becomes JO30LW: longitude 6.958333 + 180 = 186.958333 gives J (9 x 20), 3 (3
    // x 2) and L (0.958333 x 12 = 11.5). Latitude 50.9375 + 90 = 140.9375 gives O, 0 and W (0.9375
    // x 24 = 22.5). The decimal comma in "6,958333" has to be read like a point. The last row,
    // half a degree from the south pole and the date line, gives AA00GM by the same steps.
    const TCase cases[] = {
        {{{"fname", "Jo"}, {"name", "Smith"}, {"addr1", "5 Main St"}, {"addr2", "Boston"}}, false, true, "Jo", "5 Main St, Boston", ""},
        {{{"name", "Smith"}, {"addr1", "5 Main St"}}, false, true, "Smith", "5 Main St", ""},  // no trailing ", "
        {{{"addr2", "Boston"}}, false, true, "", "Boston", ""},
        {{{"addr1", "5 Main St"}, {"addr2", "Boston"}}, false, false, "", "Boston", ""},
        {{{"addr1", "5 Main St"}}, false, false, "", "5 Main St", ""},
        {{{"fname", "Jo"}, {"name", "Smith"}, {"name_fmt", ""}}, true, true, "Jo Smith", "", ""},
        {{{"name", "Smith"}}, true, true, "Smith", "", ""},
        {{{"fname", "Jo"}, {"name_fmt", "JO \"J\" SMITH"}}, true, true, "JO \"J\" SMITH", "", ""},
        {{{"lat", "50.9375"}, {"lon", "6,958333"}}, false, true, "", "", "JO30LW"},
        {{{"lat", "50.9375"}}, false, true, "", "", ""},
        {{{"grid", "FN42"}, {"lat", "1"}, {"lon", "1"}}, false, true, "", "", "FN42"},
        // A grid that is no locator is none: the coordinates' locator, else none.
        {{{"grid", "JO3?0lw"}, {"lat", "50.9375"}, {"lon", "6.958333"}}, false, true, "", "", "JO30LW"},
        {{{"grid", ">50667</zu"}}, false, true, "", "", ""},
        // Coordinates the answer can not mean give no locator.
        {{{"lat", "99999999999999999999"}, {"lon", "6.958333"}}, false, true, "", "", ""},
        {{{"lat", "50.9375"}, {"lon", "-1e300"}}, false, true, "", "", ""},
        {{{"lat", "90.5"}, {"lon", "6.958333"}}, false, true, "", "", ""},
        {{{"lat", "50.9375"}, {"lon", "180.5"}}, false, true, "", "", ""},
        {{{"lat", "north"}, {"lon", "6.958333"}}, false, true, "", "", ""},
        {{{"lat", "-89.5"}, {"lon", "-179.5"}}, false, true, "", "", "AA00GM"},
    };
    for (const TCase& c : cases) {
        TQRZcomRecord r;
        for (const auto& [k, v] : c.Record)
            r.insert(k, v);
        const TLookupValues v = QRZcomValues(r, c.FullName, c.ThreadAddress);
        EXPECT_EQ(v.Name, c.Name);
        EXPECT_EQ(v.QTH, c.QTH);
        // Upper-casing makes the check independent of how the last two letters are written. The
        // message prints the value of the alphabetically first key, so a row needs at least one
        // entry.
        EXPECT_EQ(v.Locator.toUpper(), c.Locator) << c.Record.begin()->second.toStdString();
    }
}

// Covers the step before parsing, which sorts an answer into a kind, and the masked copy meant for
// saving. Only a null string is tried for Empty here; an unreadable page counts as Error.
TEST(QRZcomParsing, AnswerKindsAndTheSavedAnswerWithoutKey)
{
    EXPECT_EQ(ClassifyQRZcomAnswer(QString::fromUtf8(CallbookFixture("qrz_found.xml"))), TQRZcomAnswerKind::Record);
    EXPECT_EQ(ClassifyQRZcomAnswer(QString::fromUtf8(CallbookFixture("qrz_notfound.xml"))), TQRZcomAnswerKind::NotFound);
    EXPECT_EQ(ClassifyQRZcomAnswer(QString::fromUtf8(CallbookFixture("qrz_error.xml"))), TQRZcomAnswerKind::Error);
    EXPECT_EQ(ClassifyQRZcomAnswer(QString::fromUtf8(CallbookFixture("qrz_session_timeout.xml"))),
              TQRZcomAnswerKind::SessionRefused);
    // Neither <Error> nor a call record: an error answer, never an empty result.
    for (const char* junk : {"junk_page.html", "qrz_truncated.xml", "junk_binary.bin"})
        EXPECT_EQ(ClassifyQRZcomAnswer(QString::fromUtf8(CallbookFixture(junk))), TQRZcomAnswerKind::Error) << junk;
    EXPECT_EQ(ClassifyQRZcomAnswer(QString()), TQRZcomAnswerKind::Empty);

    // The key's element stays in the saved text with its content removed, so the answer's
    // structure can still be read in the error file.
    const QString saved = QRZcomAnswerWithoutKey(QString::fromUtf8(CallbookFixture("qrz_error.xml")));
    EXPECT_TRUE(saved.contains(QLatin1String("<Key></Key>")));
    EXPECT_FALSE(saved.contains(QLatin1String("2331uf894c4bd29f3923f3bacf02c532d7bd9")));

    // The parser has to return decoded text: umlauts from UTF-8, and plain ampersands and quotes
    // inside the values.
    const TQRZcomRecord r = ParseQRZcomRecord(QString::fromUtf8(CallbookFixture("qrz_found.xml")));
    EXPECT_EQ(r.value("fname"), QStringLiteral("Jürgen"));
    EXPECT_EQ(r.value("county"), QStringLiteral("Köln & Umland"));
    EXPECT_EQ(r.value("name_fmt"), QStringLiteral("Jürgen \"Jo\" Müller"));
}

TEST(QRZcomParsing, BiographyKeepsCyrillicAndPageIsDecodedByItsCharset)
{
    // The page goes in as raw bytes, because its charset must be known before the Cyrillic text
    // can be decoded. The biography is then cut from the decoded string.
    const QString page = DecodeWebPage(CallbookFixture("qrz_page.html"));
    EXPECT_EQ(QRZcomBiography(page), QStringLiteral("Всем привет! Вася & друзья"));
    // The biography is the text between the two comment markers. A page without them gives an
    // empty string, not the whole page.
    EXPECT_TRUE(QRZcomBiography(QStringLiteral("<p>no markers</p>")).isEmpty());
    EXPECT_EQ(QRZcomBiography(QStringLiteral("<!-- begin calldata -->plain<!-- end biodata -->")), QStringLiteral("plain"));
    // The first link is skipped because it does not start with the given picture server address;
    // the second one does and is returned, although another attribute stands before its href.
    EXPECT_EQ(QRZcomPictureAddress(QStringLiteral("<a href=\"http://pics/x.jpg\">a</a><a class=\"b\" href=\"https://pics/y.png\">"),
                                   QStringLiteral("https://pics")),
              QStringLiteral("https://pics/y.png"));
}

// Follows one successful look-up from login to saved picture, then repeats it to show that the
// login is not repeated. The pages and the picture come from a second, TLS server, while the XML
// requests are counted on Server.
TEST_F(TLookupFixture, FoundCallFillsTheWindowAndTheQSOEntry)
{
    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromQRZCOM"), true);
    // Web page and picture over https from a server whose authority is trusted.
    const TTestCertificates certs = MakeTestCertificates();
    ASSERT_TRUE(certs.Error.isEmpty()) << certs.Error.toStdString();
    TTestHTTPServer tls;
    tls.Cert = certs.ServerCert;
    tls.Key = certs.ServerKey;
    AddRoutes(tls);
    ASSERT_TRUE(tls.Listen());
    Main->WriteString(QStringLiteral("CallBook"), QStringLiteral("QRZCOMWebURL"), tls.Url());
    Main->WriteString(QStringLiteral("CallBook"), QStringLiteral("QRZCOMPictureURL"), tls.Url());
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    // The test authority is added to a copy of the default configuration, so the certificates
    // already accepted there stay accepted.
    QSslConfiguration trusting = saved;
    trusting.addCaCertificates(QSslCertificate::fromData(certs.CAPem, QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(trusting);
    // The default SSL configuration is shared by the whole process. A failing ASSERT leaves the
    // test function early, so a destructor puts the old configuration back on every return path.
    struct TRestore {
        QSslConfiguration Config;
        ~TRestore() { QSslConfiguration::setDefaultConfiguration(Config); }
    } restore{saved};
    auto* form = new TQRZCOMForm;
    form->PhotoPanelMenu->setChecked(true);
    form->ArrangePanels();
    form->AutoSavePicMenu->setChecked(true);
    form->show();
    ASSERT_TRUE(RunLookup(skQRZCOM, QStringLiteral("DL1ABC")));

    // The caption shows the picture's address with the value of its p parameter replaced by
    // asterisks.
    EXPECT_EQ(form->Caption(), QStringLiteral("QRZCOM: DL1ABC <Photo: ") + tls.Url(QStringLiteral("/x/DL1ABC.jpg?p=***")) + ">");
    EXPECT_EQ(form->CallEdit->text(), QStringLiteral("DL1ABC"));
    EXPECT_EQ(form->Cell(0), QStringLiteral("DL1ABC"));
    EXPECT_EQ(form->Cell(4), QStringLiteral("Jürgen"));
    EXPECT_EQ(form->Cell(9), QStringLiteral("Köln & Umland"));
    EXPECT_EQ(form->Cell(23), QStringLiteral("dl1abc@example.org"));
    EXPECT_EQ(form->InfoMemo->toPlainText(), QStringLiteral("Всем привет! Вася & друзья"));
    EXPECT_FALSE(form->PhotoBitmap.isNull());
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("Downloads/Picture/QRZ_COM/DL1ABC.jpg"))));

    // The whole list is compared, so a missing, additional or reordered write fails the test. The
    // QTH holds street and town joined, as in the ThreadAddress rows above.
    const std::vector<std::pair<int, QString>> expected = {
        {lfName, "Jürgen"}, {lfVia, "via bureau"}, {lfEMail, "dl1abc@example.org"}, {lfQTH, "Hauptstraße 5, Köln"},
        {lfState, "NW"}, {lfCounty, "Köln & Umland"}, {lfWWLoc, "JO30lw"}};
    EXPECT_EQ(Host.Writes, expected);

    // The password went out URL-encoded from its clear value, once.
    ASSERT_EQ(Logins(), 1);
    // An ampersand encoded once is %26. Encoding it twice would give %2526, and encoding its
    // XML-escaped form would give %26amp%3B, so this text rules out both.
    EXPECT_TRUE(Server.Requests[0].Path.contains("username=DL9XYZ;password=se%26cret;agent=q5.0")) << Server.Requests[0].Path.toStdString();
    EXPECT_TRUE(RecordedMessages().empty());

    // The cached key serves the next look-up.
    ASSERT_TRUE(RunLookup(skQRZCOM, QStringLiteral("DL1ABC")));
    EXPECT_EQ(Logins(), 1);
}

// Runs the answers that carry no record through one and the same form. Even with automatic
// insertion switched on, none of them may write into the QSO entry.
TEST_F(TLookupFixture, EveryAnswerKindGivesItsWindowTextAndErrorFile)
{
    struct TCase {
        const char* Fixture;
        QString Text;
        bool ErrorFile;
    };
    const TCase cases[] = {
        {"qrz_notfound.xml", "DL1ABC: nothing", false},
        {"qrz_error.xml", "Error. See Error_QRZCOM.txt", true},
        {"junk_page.html", "Error. See Error_QRZCOM.txt", true},
        {"qrz_truncated.xml", "Error. See Error_QRZCOM.txt", true},
        {"junk_binary.bin", "Error. See Error_QRZCOM.txt", true},
        {"", "DL1ABC: get empty info", false},
    };
    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromQRZCOM"), true);
    auto* form = new TQRZCOMForm;
    for (const TCase& c : cases) {
        // Removed before each case, since a file left by an earlier error would make a later case
        // without one fail.
        QFile::remove(Dir.filePath(QStringLiteral("Errors/Error_QRZCOM.txt")));
        // An empty fixture name stands for an empty answer body, which has its own text and leaves
        // no error file.
        QrzQueries = {*c.Fixture ? CallbookFixture(c.Fixture) : QByteArray()};
        // Tag is set back to 0 so that the 1 expected below must come from this look-up, whichever
        // kind of answer it got.
        form->Tag = 0;
        ASSERT_TRUE(RunLookup(skQRZCOM, QStringLiteral("DL1ABC"))) << c.Fixture;
        EXPECT_EQ(form->Cell(0), c.Text) << c.Fixture;
        EXPECT_EQ(form->Tag, 1);
        const QString file = ErrorFile(QStringLiteral("Error_QRZCOM.txt"));
        EXPECT_EQ(!file.isEmpty(), c.ErrorFile) << c.Fixture;
        EXPECT_FALSE(file.contains(QLatin1String("2331uf894c4bd29f3923f3bacf02c532d7bd9")));
    }
    EXPECT_TRUE(Host.Writes.empty());
}

// A key the service no longer accepts is planted, so the first query is refused. The look-up then
// logs in once and repeats the query with the new key.
TEST_F(TLookupFixture, RefusedSessionGivesExactlyOneNewLogin)
{
    auto* form = new TQRZCOMForm;
    SearchServiceState(skQRZCOM).SetSession(QStringLiteral("stale-key"));
    QrzQueries = {CallbookFixture("qrz_session_timeout.xml"), CallbookFixture("qrz_found.xml")};
    ASSERT_TRUE(RunLookup(skQRZCOM, QStringLiteral("DL1ABC")));
    EXPECT_EQ(Logins(), 1);
    // One query with the old key and one with the new key: the refused key is not tried again
    // after the login.
    EXPECT_EQ(Logins("s=stale-key"), 1);
    EXPECT_EQ(Logins("s=2331uf894c4bd29f3923f3bacf02c532d7bd9"), 1);
    EXPECT_EQ(form->Cell(0), QStringLiteral("DL1ABC"));

    // A service that keeps refusing: one login, one retry, then an error.
    SearchServiceState(skQRZCOM).SetSession(QStringLiteral("stale-key"));
    // The recorded requests are cleared so that the counts below belong to the second look-up
    // alone.
    Server.Requests.clear();
    QrzQueries = {CallbookFixture("qrz_session_timeout.xml")};
    ASSERT_TRUE(RunLookup(skQRZCOM, QStringLiteral("DL1ABC")));
    EXPECT_EQ(Logins(), 1);
    // The three requests are the query with the stale key, the login, and the query with the new
    // key. The second refusal ends the look-up instead of starting another login.
    EXPECT_EQ(Server.CountRequests("/xml/current/"), 3);
    EXPECT_EQ(form->Cell(0), QStringLiteral("Error. See Error_QRZCOM.txt"));
}

// Three failures in turn: a refused login, a server error during login, and a page that repeats
// the password. The final loop searches the shown and saved texts for it.
TEST_F(TLookupFixture, WrongPasswordIsReportedAndTheSecretAppearsNowhere)
{
    Main->WriteBool(QStringLiteral("MainSetup"), QStringLiteral("ShowErrorInternet"), true);
    auto* form = new TQRZCOMForm;
    QrzLogin = CallbookFixture("qrz_login_badpw.xml");
    ASSERT_TRUE(RunLookup(skQRZCOM, QStringLiteral("DL1ABC")));
    EXPECT_EQ(form->Cell(0), QStringLiteral("Error get session key!"));
    // The one request is the login itself; without a key no query is sent.
    EXPECT_EQ(Server.CountRequests("/xml/current/"), 1);

    // A failing login address is shown masked; a proxy's page echoing it is saved blanked.
    TTestHTTPServer::TAnswer broken;
    broken.Status = "500 Internal Server Error";
    Server.Route("/xml/current/", broken);
    ASSERT_TRUE(RunLookup(skQRZCOM, QStringLiteral("DL1ABC")));
    // The message may arrive after RunLookup has returned, so events are processed until it is
    // there.
    ASSERT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }, 2000));
    // The masking starts right after "username=", so the user name and the parameters behind it
    // are hidden together.
    EXPECT_TRUE(RecordedMessages().back().Text.contains(QLatin1String("/xml/current/?username=***!")))
        << RecordedMessages().back().Text.toStdString();
    // The login succeeds here and the query gets an HTML page, which is classified as an error and
    // therefore saved. The page holds the password in plain, percent-encoded and XML-escaped form,
    // so each spelling has to be blanked.
    Server.Route("/xml/current/", [](const TTestHTTPServer::TRequest& r) {
        TTestHTTPServer::TAnswer a;
        a.Body = r.Path.contains("username=") ? CallbookFixture("qrz_login_ok.xml")
                                              : "<html>cannot fetch " + r.Path + " se&cret se%26cret se&amp;cret</html>";
        return a;
    });
    ASSERT_TRUE(RunLookup(skQRZCOM, QStringLiteral("DL1ABC")));
    EXPECT_EQ(form->Cell(0), QStringLiteral("Error. See Error_QRZCOM.txt"));
    for (const QString& text : AllShownAndSavedTexts())
        for (const char* secret : {"se&cret", "se%26cret", "se&amp;cret"})
            EXPECT_FALSE(text.contains(QLatin1String(secret))) << text.toStdString();
}

TEST_F(TLookupFixture, SessionOfYesterdayIsNotReusedAfterMidnight)
{
    QDateTime now(QDate(2026, 8, 15), QTime(23, 50), Qt::UTC);
    // The clock function captures now by reference, so changing the variable below moves the time
    // the callbook code sees.
    SetCallbookClock([&now] { return now; }, {});
    const auto key = [] { return GetQRZcomSessionKey(QStringLiteral("DL9XYZ"), QStringLiteral("se&amp;cret"), nullptr, false); };
    EXPECT_FALSE(key().isEmpty());
    now = now.addSecs(10 * 60);  // 00:00, the next day: 10 minutes old
    now = now.addSecs(5 * 60);   // 00:05
    EXPECT_FALSE(key().isEmpty());
    // The key from 23:50 is just 15 minutes old at 00:05, yet a second login is made because it
    // belongs to the previous day.
    EXPECT_EQ(Logins(), 2);
    now = now.addSecs(50 * 60);  // 00:55, 50 minutes: still good
    key();
    EXPECT_EQ(Logins(), 2);
    // It is now 01:03, and 58 minutes since the login at 00:05 exceed 57.6. At 50 minutes the key
    // was still in use.
    now = now.addSecs(8 * 60);   // 58 minutes: older than 0.04 day
    key();
    EXPECT_EQ(Logins(), 3);
}

// Calls ShowQRZcomResult directly, without a network. The second argument is compared with the
// call now in the entry, while the third is the call that was searched for.
TEST_F(TLookupFixture, ResultForAChangedCallIsDroppedAndReplaceInfoDecides)
{
    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromQRZCOM"), true);
    Host.EntryCall = QStringLiteral("DL2XX");
    ShowQRZcomResult(QString::fromUtf8(CallbookFixture("qrz_found.xml")), QStringLiteral("DL1ABC"), QStringLiteral("DL1ABC"), true);
    EXPECT_TRUE(Host.Writes.empty());

    Host.EntryCall = QStringLiteral("DL1ABC");
    Host.Fields[lfName] = QStringLiteral("Hans");
    ShowQRZcomResult(QString::fromUtf8(CallbookFixture("qrz_found.xml")), QStringLiteral("DL1ABC"), QStringLiteral("DL1ABC"), true);
    // Without ReplaceInfo a field that already has text keeps it, while the empty Via field is
    // filled by the same answer.
    EXPECT_EQ(Host.Fields[lfName], QStringLiteral("Hans"));
    EXPECT_EQ(Host.Fields[lfVia], QStringLiteral("via bureau"));
    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("ReplaceInfo"), true);
    ShowQRZcomResult(QString::fromUtf8(CallbookFixture("qrz_found.xml")), QStringLiteral("DL1ABC"), QStringLiteral("DL1ABC"), true);
    EXPECT_EQ(Host.Fields[lfName], QStringLiteral("Jürgen"));

    // Home-call search: only name, QSL route and e-mail.
    Host.Writes.clear();
    Host.Fields.clear();
    Host.EntryCall = QStringLiteral("F/DL1ABC");
    ShowQRZcomResult(QString::fromUtf8(CallbookFixture("qrz_found.xml")), QStringLiteral("F/DL1ABC"), QStringLiteral("DL1ABC"), false);
    const std::vector<std::pair<int, QString>> expected = {{lfName, "Jürgen"}, {lfVia, "via bureau"}, {lfEMail, "dl1abc@example.org"}};
    EXPECT_EQ(Host.Writes, expected);
}

// The direct function returns its values through reference parameters and uses the same cached key
// as the window, so the RunLookup after it needs no login.
TEST_F(TLookupFixture, SynchronousLookUpTakesTheTownAndSharesTheSession)
{
    QString email, locator, county, state, via, info, qth, name;
    GetCallDataFromQRZcom(QStringLiteral("DL9XYZ"), QStringLiteral("se&amp;cret"), QStringLiteral("DL1ABC"), email, locator,
                          county, state, via, info, qth, name);
    EXPECT_EQ(name, QStringLiteral("Jürgen"));
    // The town alone is returned here, whereas the window's look-up writes street and town.
    EXPECT_EQ(qth, QStringLiteral("Köln"));
    EXPECT_EQ(locator, QStringLiteral("JO30lw"));
    EXPECT_EQ(via, QStringLiteral("via bureau"));
    EXPECT_TRUE(info.isEmpty());
    ASSERT_TRUE(RunLookup(skQRZCOM, QStringLiteral("DL1ABC")));
    EXPECT_EQ(Logins(), 1);
    QrzQueries = {CallbookFixture("junk_page.html")};
    GetCallDataFromQRZcom(QStringLiteral("DL9XYZ"), QStringLiteral("se&amp;cret"), QStringLiteral("DL1ABC"), email, locator,
                          county, state, via, info, qth, name);
    // The strings still held the values of the first call, so a failed look-up has to clear them
    // instead of leaving old data behind.
    EXPECT_TRUE(name.isEmpty() && qth.isEmpty() && email.isEmpty());
}

// The button copies the shown record into the entry. It overwrites existing text although
// ReplaceInfo is not set in this test, and it writes nothing when the call field is empty.
TEST_F(TLookupFixture, InsertInLogWritesTheGridIntoEntryAndEditor)
{
    auto* form = new TQRZCOMForm;
    ShowQRZcomResult(QString::fromUtf8(CallbookFixture("qrz_found.xml")), QStringLiteral("DL1ABC"), QStringLiteral("DL1ABC"), true);
    Host.Fields[lfName] = QStringLiteral("Hans");
    form->InsertInLogButtonClick();
    EXPECT_EQ(Host.Fields[lfName], QStringLiteral("Jürgen"));  // Insert in log overwrites
    EXPECT_EQ(Host.Fields[lfQTH], QStringLiteral("Hauptstraße 5, Köln"));
    form->CallEdit->clear();
    Host.Writes.clear();
    form->InsertInLogButtonClick();
    EXPECT_TRUE(Host.Writes.empty());
}

// Checks how a call is reduced to the one searched for, then runs a look-up with it. For DL1ABC/P
// the home flag is true; for F/DL1ABC it is false, and address, state, county and locator are left
// out.
TEST_F(TLookupFixture, HomeCallSearchWritesOnlyNameViaAndEmail)
{
    LoadSystemCountryFilesOnce();
    QString search;
    bool home = false;
    SearchCallForLookup(QStringLiteral("QRZCOMForm"), QStringLiteral("DL1ABC/P"), search, home);
    EXPECT_EQ(search, QStringLiteral("DL1ABC"));
    EXPECT_TRUE(home);
    View->WriteBool(QStringLiteral("QRZCOMForm"), QStringLiteral("FindOnlyHomeCallMenu_Checked"), true);
    SearchCallForLookup(QStringLiteral("QRZCOMForm"), QStringLiteral("F/DL1ABC"), search, home);
    EXPECT_EQ(search, QStringLiteral("DL1ABC"));
    EXPECT_FALSE(home);

    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromQRZCOM"), true);
    Host.EntryCall = QStringLiteral("F/DL1ABC");
    auto* form = new TQRZCOMForm;
    ASSERT_TRUE(RunLookup(skQRZCOM, QStringLiteral("F/DL1ABC")));
    // The caption names the call that was searched, while the edit field keeps the call as
    // entered.
    EXPECT_EQ(form->Caption(), QStringLiteral("QRZCOM: DL1ABC"));
    EXPECT_EQ(form->CallEdit->text(), QStringLiteral("F/DL1ABC"));
    const std::vector<std::pair<int, QString>> expected = {{lfName, "Jürgen"}, {lfVia, "via bureau"}, {lfEMail, "dl1abc@example.org"}};
    EXPECT_EQ(Host.Writes, expected);
    // Request 0 is the login and request 1 the query, which carries the reduced call.
    EXPECT_TRUE(Server.Requests[1].Path.endsWith("callsign=DL1ABC"));
}

// Settings take two ways into the view file: a click writes at once, and destroying the form
// writes the state it has then.
TEST_F(TLookupFixture, WindowSettingsComeFromAndGoToTheViewFile)
{
    View->WriteString(QStringLiteral("QRZCOMForm"), QStringLiteral("GetFullInfoMenu_Checked"), QStringLiteral("False"));
    View->WriteString(QStringLiteral("QRZCOMForm"), QStringLiteral("AutoSavePicMenu_Checked"), QStringLiteral("True"));
    auto* form = new TQRZCOMForm;
    EXPECT_FALSE(form->GetFullInfoMenu->isChecked());
    EXPECT_TRUE(form->AutoSavePicMenu->isChecked());
    // Rows 12 and 13 lie on either side of the limit: without full info row 13 is hidden and row
    // 12 stays visible.
    EXPECT_TRUE(form->DataGrid->isRowHidden(13));
    EXPECT_FALSE(form->DataGrid->isRowHidden(12));
    // Clicked: written at once.
    form->FindOnlyHomeCallMenu->trigger();
    EXPECT_EQ(View->ReadString(QStringLiteral("QRZCOMForm"), QStringLiteral("FindOnlyHomeCallMenu_Checked"), {}), QStringLiteral("True"));
    // Changed by code and not by a click, so the value is checked after the form has been deleted.
    form->ShowRealSizeMenu->setChecked(false);
    delete form;
    // The default passed here is true, so a value that was not written would fail the check.
    EXPECT_FALSE(View->ReadBool(QStringLiteral("QRZCOMForm"), QStringLiteral("ShowRealSizeMenu_Checked"), true));
    EXPECT_FALSE(View->ReadBool(QStringLiteral("QRZCOMForm"), QStringLiteral("GetFullInfoMenu_Checked"), true));
    // What a click wrote comes back with the window.
    form = new TQRZCOMForm;
    EXPECT_TRUE(form->FindOnlyHomeCallMenu->isChecked());
    EXPECT_FALSE(form->ShowRealSizeMenu->isChecked());
}
