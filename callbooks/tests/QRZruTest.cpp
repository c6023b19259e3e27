/*
 * Tests the QRZ.ru look-up in the same two layers: the functions that parse and classify an
 * answer, and look-ups through the window or the synchronous function against a test server.
 * RuQueries holds the answers to successive queries, and the server's request list shows when a
 * session was reused or renewed. The window may get its result after RunLookup has returned, so
 * tests that read it usually process events until the expected text, picture or message is there.
 */
#include "CallbookTestSupport.h"
#include "Utils/tests/support/TrustedTLSServer.h"

// Works on one parsed record and altered copies of it. The second argument of QRZruValues chooses
// the name: false gives the Cyrillic one, true the one in Latin letters.
TEST(QRZruParsing, ValuesStateSplitAndLocator)
{
    const TQRZruRecord r = ParseQRZruRecord(QString::fromUtf8(CallbookFixture("qrzru_found.xml")));
    EXPECT_EQ(r.value("call"), QStringLiteral("UA3ABC"));
    EXPECT_EQ(r.value("city"), QStringLiteral("Москва & область"));
    const TLookupValues ru = QRZruValues(r, false);
    EXPECT_EQ(ru.Name, QStringLiteral("Сергей"));
    EXPECT_EQ(ru.State, QStringLiteral("Московская область"));
    EXPECT_EQ(ru.County, QStringLiteral("Одинцовский район"));
    EXPECT_EQ(ru.Locator.toUpper(), QStringLiteral("KO85TS"));  // no qthloc: from lat and lon
    EXPECT_EQ(QRZruValues(r, true).Name, QStringLiteral("Sergey"));
    // A locator that is none is not taken: the coordinates' one is, else none.
    TQRZruRecord bad = r;
    // The copy shows the order of the locator's sources: a valid qthloc first, then the
    // coordinates. Once lat is removed, the remaining coordinate is not enough and the result is
    // empty.
    bad.insert(QStringLiteral("qthloc"), QStringLiteral("</qthloc>"));
    EXPECT_EQ(QRZruValues(bad, false).Locator.toUpper(), QStringLiteral("KO85TS"));
    bad.remove(QStringLiteral("lat"));
    EXPECT_EQ(QRZruValues(bad, false).Locator, QString());
    bad.insert(QStringLiteral("qthloc"), QStringLiteral("KO85ts"));
    EXPECT_EQ(QRZruValues(bad, false).Locator, QStringLiteral("KO85ts"));
    QString state, county;
    // The split is made at the first hyphen, so "A-B-C" gives "A" and "B-C".
    SplitQRZruState(QStringLiteral("A-B-C"), state, county);
    EXPECT_EQ(state + "|" + county, QStringLiteral("A|B-C"));
    // Without a hyphen the whole text is the state, and the county left over from the previous
    // call has to be cleared.
    SplitQRZruState(QStringLiteral("Moscow"), state, county);
    EXPECT_EQ(state + "|" + county, QStringLiteral("Moscow|"));

    struct TCase {
        const char* File;
        TQRZruAnswerKind Kind;
    } cases[] = {{"qrzru_found.xml", TQRZruAnswerKind::Record},     {"qrzru_notfound.xml", TQRZruAnswerKind::NotFound},
                 {"qrzru_refused.xml", TQRZruAnswerKind::SessionRefused}, {"qrzru_error.xml", TQRZruAnswerKind::Error},
                 {"qrzru_limit.xml", TQRZruAnswerKind::Limit}};
    for (const TCase& c : cases)
        EXPECT_EQ(ClassifyQRZruAnswer(QString::fromUtf8(CallbookFixture(c.File))), c.Kind) << c.File;
    // White space and line ends alone count as an empty answer, not as an error.
    EXPECT_EQ(ClassifyQRZruAnswer(QStringLiteral("  \r\n")), TQRZruAnswerKind::Empty);
    EXPECT_FALSE(QRZruAnswerWithoutSession(QString::fromUtf8(CallbookFixture("qrzru_error.xml"))).contains("a1b2c3d4e5f6session"));
}

TEST_F(TLookupFixture, QRZruFoundFillsGridAndEntryWithTheRegionAndDistrict)
{
    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromQRZRU"), true);
    // A login with "&" and ";" stays one value.
    QSL->WriteString(QStringLiteral("QRZRU"), QStringLiteral("Login"), QStringLiteral("a&b;c"));
    Host.EntryCall = QStringLiteral("UA3ABC");
    auto* form = new TQRZRUForm;
    ASSERT_TRUE(RunLookup(skQRZRU, QStringLiteral("UA3ABC")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->Cell(0) == QLatin1String("UA3ABC"); }));
    EXPECT_EQ(form->Caption(), QStringLiteral("QRZRU: UA3ABC"));
    // The grid shows the state as the service sent it, while the entry gets it split into state
    // and county.
    EXPECT_EQ(form->Cell(9), QStringLiteral("Московская область-Одинцовский район"));  // undivided in the grid
    EXPECT_EQ(form->Cell(8), QStringLiteral("Москва & область"));
    const std::vector<std::pair<int, QString>> expected = {{lfName, "Сергей"},
                                                           {lfQTH, "Москва & область"},
                                                           {lfState, "Московская область"},
                                                           {lfCounty, "Одинцовский район"},
                                                           {lfWWLoc, "KO85ts"}};
    // The size is asserted first because the loop indexes both lists. The pairs are compared in
    // upper case, so the letter case of the locator does not matter.
    ASSERT_EQ(Host.Writes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Host.Writes[i].first, expected[i].first);
        EXPECT_EQ(Host.Writes[i].second.toUpper(), expected[i].second.toUpper());
    }
    ASSERT_GE(Server.Requests.size(), 2u);
    EXPECT_EQ(Server.Requests[0].Path, QByteArray("/login?u=a%26b%3Bc&p=se%26cret&agent=Kavro3"));
    // The id in the query is the session that the login before it returned.
    EXPECT_EQ(Server.Requests[1].Path, QByteArray("/callsign?id=a1b2c3d4e5f6session&callsign=UA3ABC"));
    // The session is reused for a second look-up.
    ASSERT_TRUE(RunLookup(skQRZRU, QStringLiteral("UA3ABC")));
    EXPECT_EQ(Server.CountRequests("/login"), 1);

    // "Use "English" Name": the entry's name and "Insert in log" take ename.
    form->ENameCheckBox->setChecked(true);
    Host.Writes.clear();
    form->InsertInLogButtonClick();
    ASSERT_FALSE(Host.Writes.empty());
    EXPECT_EQ(Host.Writes.front(), std::make_pair(int(lfName), QStringLiteral("Sergey")));
}

// The picture the answer's "file" element names comes from the picture
// server over https into the window and the call's picture file.
TEST_F(TLookupFixture, QRZruPictureNamedByTheAnswerIsShownAndSaved)
{
    TTrustedTLSServer tls;
    ASSERT_TRUE(tls.Error.isEmpty()) << tls.Error.toStdString();
    // The TLS server gets the same routes and takes the place of the plain one, so login, query
    // and picture can all be served over https.
    AddRoutes(tls);
    UseServer(tls);
    auto* form = new TQRZRUForm;
    form->PhotoPanelMenu->setChecked(true);
    form->ArrangePanels();
    form->AutoSavePicMenu->setChecked(true);
    form->show();
    ASSERT_TRUE(RunLookup(skQRZRU, QStringLiteral("UA3ABC")));
    // The picture is fetched after the answer has named it, so the test waits for the bitmap
    // before it looks for the saved file.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->PhotoBitmap.isNull(); }));
    EXPECT_EQ(form->Cell(0), QStringLiteral("UA3ABC"));
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("Downloads/Picture/QRZ_RU/UA3ABC.jpg"))));
}

// One form is used for the four answers, so each text must replace the one before it. Data cells
// have to stay empty in each case.
TEST_F(TLookupFixture, QRZruAnswersGiveTheirTexts)
{
    struct TCase {
        const char* Query;
        QString Text;
    } cases[] = {
        {"qrzru_notfound.xml", "UA3ABC: nothing"},
        {"qrzru_limit.xml", "Превышен лимит запросов к серверу"},
        {"", "UA3ABC: get empty info"},
        {"qrzru_error.xml", "Error. See Error_QRZRU.txt"},
    };
    auto* form = new TQRZRUForm;
    for (const TCase& c : cases) {
        RuQueries = {*c.Query ? CallbookFixture(c.Query) : QByteArray()};
        ASSERT_TRUE(RunLookup(skQRZRU, QStringLiteral("UA3ABC"))) << c.Query;
        EXPECT_TRUE(ProcessEventsUntil([&] { return form->Cell(0) == c.Text; })) << c.Query << " " << form->Cell(0).toStdString();
        EXPECT_EQ(form->Cell(3), QString()) << c.Query;  // no data shown
    }
    // The error file keeps the answer without the session or the password.
    const QString saved = ErrorFile(QStringLiteral("Error_QRZRU.txt"));
    // The error code shows that the answer itself was saved, so the searches below do not pass
    // merely because the file is empty.
    EXPECT_TRUE(saved.contains(QLatin1String("<errorcode>500</errorcode>")));
    for (const QString& text : AllShownAndSavedTexts()) {
        EXPECT_FALSE(text.contains(QLatin1String("a1b2c3d4e5f6session"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("se&cret")) || text.contains(QLatin1String("se&amp;cret"))) << text.toStdString();
    }
}

// The first look-up is refused once and recovers with a second login. The next one is refused each
// time and must stop with a single message.
TEST_F(TLookupFixture, QRZruRefusedSessionLogsInAgainAndGivesUpAfterThree)
{
    auto* form = new TQRZRUForm;
    RuQueries = {CallbookFixture("qrzru_refused.xml"), CallbookFixture("qrzru_found.xml")};
    ASSERT_TRUE(RunLookup(skQRZRU, QStringLiteral("UA3ABC")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->Cell(0) == QLatin1String("UA3ABC"); }));
    EXPECT_EQ(Server.CountRequests("/login"), 2);
    EXPECT_TRUE(RecordedMessages().empty());

    RuQueries = {CallbookFixture("qrzru_refused.xml")};
    ASSERT_TRUE(RunLookup(skQRZRU, QStringLiteral("UA3ABC")));
    ASSERT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }));
    // The first look-up made 2 logins and 2 queries. The second sends a query with the cached
    // session, then twice a login and a query: 2 + 2 = 4 logins and 2 + 3 = 5 queries.
    EXPECT_EQ(Server.CountRequests("/login"), 4);  // the first attempt used the cached session
    EXPECT_EQ(Server.CountRequests("/callsign"), 5);
    // The condition is never true, so events run for the full time and a second message would have
    // the chance to appear before the count.
    ProcessEventsUntil([] { return false; }, 100);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QLatin1String("Can not get session key!")));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("QRZRU Error!"));
    EXPECT_EQ(form->Cell(0), QString());
}

// The function returns its values directly and renews a refused session by itself.
TEST_F(TLookupFixture, QRZruSynchronousLookUpAndTheEditorHook)
{
    QString locator, county, state, qth, name;
    GetCallDataFromQRZru(QStringLiteral("DL9XYZ"), Password, QStringLiteral("UA3ABC"), locator, county, state, qth, name);
    EXPECT_EQ(name, QStringLiteral("Сергей"));
    EXPECT_EQ(state, QStringLiteral("Московская область"));
    EXPECT_EQ(county, QStringLiteral("Одинцовский район"));
    EXPECT_EQ(qth, QStringLiteral("Москва & область"));
    EXPECT_EQ(locator.toUpper(), QStringLiteral("KO85TS"));
    RuQueries = {CallbookFixture("qrzru_refused.xml"), CallbookFixture("qrzru_notfound.xml")};
    GetCallDataFromQRZru(QStringLiteral("DL9XYZ"), Password, QStringLiteral("UA3ABC"), locator, county, state, qth, name);
    // The second call is refused, logs in again and gets "not found". The strings filled by the
    // first call must then be empty, and the two calls together make two logins.
    EXPECT_TRUE(name.isEmpty() && qth.isEmpty() && locator.isEmpty());
    EXPECT_EQ(Server.CountRequests("/login"), 2);
}
