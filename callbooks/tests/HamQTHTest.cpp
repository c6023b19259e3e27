#include "CallbookTestSupport.h"

// Works on text alone, without a server. A value that can not be used must come out empty and must
// not be passed on half valid.
TEST(HamQTHParsing, LinesBecomeKeyValuesAndValues)
{
    EXPECT_EQ(XmlLineToKeyValue(QStringLiteral("<nick>Jan</nick>")), QStringLiteral("nick = Jan"));
    EXPECT_EQ(XmlLineToKeyValue(QStringLiteral("<callsign>ok2cqr</callsign>")), QStringLiteral("callsign = ok2cqr"));
    EXPECT_EQ(XmlLineToKeyValue(QStringLiteral("<empty></empty>")), QStringLiteral("empty = "));
    // The first line is the call sign, so the lines that only wrap the record do not appear in
    // front of it.
    const QStringList lines = HamQTHKeyValueLines(QString::fromUtf8(CallbookFixture("hamqth_found.xml")));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("callsign = ok2cqr"));
    const TLookupValues v = HamQTHValues(lines, QString(), false);
    EXPECT_EQ(v.Name, QStringLiteral("Petr &amp;amp; Jana"));  // decoded by the thread and the result procedure
    EXPECT_EQ(v.State, QStringLiteral("Stredocesky"));
    EXPECT_EQ(v.County, QStringLiteral("Melnik"));
    EXPECT_EQ(v.IOTA, QStringLiteral("EU-001"));
    EXPECT_EQ(v.Locator.toUpper(), QStringLiteral("JO70FB"));  // from the coordinates, no grid line
    // A later line replaces an earlier one.
    EXPECT_EQ(HamQTHValues({"oblast = A", "us_state = B"}, {}, false).State, QStringLiteral("B"));
    // Coordinates the answer can not mean give no locator.
    for (const char* lat : {"99999999999999999999", "-90.01", "inf", "nan", "fifty"})
        EXPECT_EQ(HamQTHValues({QStringLiteral("latitude = ") + lat, "longitude = 14.5"}, {}, false).Locator, QString()) << lat;
    // The latitude is valid here, so one coordinate out of range is enough to give no locator.
    EXPECT_EQ(HamQTHValues({"latitude = 50.07", "longitude = 999"}, {}, false).Locator, QString());
    // A grid that is no locator is none: the coordinates' locator, else none.
    EXPECT_EQ(HamQTHValues({"grid = JO7 0fb", "latitude = 50.07", "longitude = 14.42"}, {}, false).Locator.toUpper(),
              QStringLiteral("JO70FB"));
    EXPECT_EQ(HamQTHValues({"grid = <b>"}, {}, false).Locator, QString());
    // A valid grid is taken as it is written, with its small letters.
    EXPECT_EQ(HamQTHValues({"grid = JO70fb"}, {}, false).Locator, QStringLiteral("JO70fb"));
}

// Follows one successful look-up through window, entry and requests, in the order in which they
// are filled.
TEST_F(TLookupFixture, HamQTHFoundFillsWindowAndEntryWithOneMoreDecoding)
{
    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromHamQTH"), true);
    QStringList normalized;
    // The normalizer may change state and county in place. It answers with values that are not in
    // the fixture, so finding "ST" and "Melnik district" among the writes proves that its results
    // are used.
    SetStateCountyNormalizer([&](const QString& prefix, QString& state, QString& county) {
        normalized << prefix + QLatin1Char('|') + state + QLatin1Char('|') + county;
        state = QStringLiteral("ST");
        county = QStringLiteral("Melnik district");
    });
    Host.EntryCall = QStringLiteral("OK2CQR");
    auto* form = new THamQTHForm;
    ASSERT_TRUE(RunLookup(skHamQTH, QStringLiteral("OK2CQR")));
    EXPECT_EQ(normalized.size(), 1);
    EXPECT_TRUE(normalized.value(0).endsWith(QLatin1String("|Stredocesky|Melnik")));
    EXPECT_EQ(form->CallEdit->text(), QStringLiteral("OK2CQR"));
    EXPECT_EQ(form->Caption(), QStringLiteral("HamQTH"));  // the caption is not changed
    // The name arrives with two layers of encoding. The window shows it with one removed, "Petr
    // &amp; Jana", and the entry gets it with both removed, "Petr & Jana".
    EXPECT_TRUE(form->HamQTHMemo->toPlainText().contains(QStringLiteral("nick = Petr &amp; Jana\nqth = Neratovice")));
    const std::vector<std::pair<int, QString>> expected = {
        {lfName, "Petr & Jana"}, {lfIOTA, "EU-001"}, {lfVia, "bureau"}, {lfEMail, "petr@example.org"},
        {lfQTH, "Neratovice"}, {lfState, "ST"}, {lfCounty, "Melnik district"}, {lfWWLoc, "JO70FB"}};
    EXPECT_EQ(Host.Writes, expected);
    // Logged in for the look-up, the password sent from its clear value.
    ASSERT_EQ(Server.Requests.size(), 2u);
    // The "&" in the password is sent as "%26"; unencoded it would end the parameter and cut the
    // password short.
    EXPECT_EQ(Server.Requests[0].Path, QByteArray("/xml.php?u=DL9XYZ&p=se%26cret"));
    EXPECT_EQ(Server.Requests[1].Path,
              QByteArray("/xml.php?id=09b0ae90050be03c452ad235a1f2915ad684393c&callsign=OK2CQR&prg=Kavro3"));
    ASSERT_TRUE(RunLookup(skHamQTH, QStringLiteral("OK2CQR")));
    // Two look-ups make two logins: the session id is used for one look-up and fetched again for
    // the next.
    EXPECT_EQ(Logins("?u="), 2);  // no session cache
}

// Runs the failing answers through one window and checks the text shown for each. The entry call
// and the insert setting are in place, so the lack of writes comes from the answers.
TEST_F(TLookupFixture, HamQTHAnswersGiveTheirWindowTexts)
{
    struct TCase {
        const char* Login;
        const char* Query;
        QString Text;
        bool ErrorFile;
    };
    // An empty name stands for an empty answer. The login decides first: a refused one gives the
    // error file, one without a session id gives its own text, and a good query answer behind it
    // changes nothing. After a good login, any query answer without a record reads as "nothing".
    const TCase cases[] = {
        {"hamqth_login_ok.xml", "hamqth_notfound.xml", "OK2CQR: nothing", false},
        {"hamqth_login_ok.xml", "hamqth_session_expired.xml", "OK2CQR: nothing", false},
        {"hamqth_login_ok.xml", "", "OK2CQR: nothing", false},
        {"hamqth_login_ok.xml", "junk_page.html", "OK2CQR: nothing", false},
        {"hamqth_login_ok.xml", "junk_binary.bin", "OK2CQR: nothing", false},
        {"hamqth_login_badpw.xml", "hamqth_found.xml", "Error. See Error_HamQTH.txt", true},
        {"hamqth_login_noid.xml", "hamqth_found.xml", "Error session Id", false},
        {"junk_page.html", "hamqth_found.xml", "Error session Id", false},
        {"", "hamqth_found.xml", "OK2CQR: get empty info", false},
    };
    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromHamQTH"), true);
    Host.EntryCall = QStringLiteral("OK2CQR");
    auto* form = new THamQTHForm;
    for (const TCase& c : cases) {
        // Removes the file left by an earlier case, so its presence afterwards tells about this
        // case alone.
        QFile::remove(Dir.filePath(QStringLiteral("Errors/Error_HamQTH.txt")));
        HamLogin = *c.Login ? CallbookFixture(c.Login) : QByteArray();
        HamQuery = *c.Query ? CallbookFixture(c.Query) : QByteArray();
        ASSERT_TRUE(RunLookup(skHamQTH, QStringLiteral("OK2CQR")));
        EXPECT_EQ(form->HamQTHMemo->toPlainText(), c.Text) << c.Login << " " << c.Query;
        EXPECT_EQ(!ErrorFile(QStringLiteral("Error_HamQTH.txt")).isEmpty(), c.ErrorFile) << c.Login;
    }
    EXPECT_TRUE(Host.Writes.empty());
    // The password must not turn up in any text shown or saved, neither in clear nor in the form
    // used in the address.
    for (const QString& text : AllShownAndSavedTexts())
        EXPECT_FALSE(text.contains(QLatin1String("se&cret")) || text.contains(QLatin1String("se%26cret")));
}

// The synchronous look-up returns its values through the arguments and touches no window. The
// second half hands a good answer to the result procedure while a contest window is open.
TEST_F(TLookupFixture, HamQTHSynchronousLookUpAndContestWindow)
{
    QString name, qth, state, county, locator, iota, via, email;
    GetCallDataFromHamQTH(QStringLiteral("DL9XYZ"), QStringLiteral("se&amp;cret"), QStringLiteral("OK2CQR"), name, qth, state,
                          county, locator, iota, via, email);
    EXPECT_EQ(name, QStringLiteral("Petr &amp; Jana"));  // no second decoding here
    EXPECT_EQ(qth, QStringLiteral("Neratovice"));
    EXPECT_EQ(county, QStringLiteral("Melnik"));
    EXPECT_EQ(locator.toUpper(), QStringLiteral("JO70FB"));
    HamLogin = CallbookFixture("hamqth_login_badpw.xml");
    GetCallDataFromHamQTH(QStringLiteral("DL9XYZ"), QStringLiteral("se&amp;cret"), QStringLiteral("OK2CQR"), name, qth, state,
                          county, locator, iota, via, email);
    // The arguments still held the values of the first look-up, so being empty shows that a failed
    // login clears them.
    EXPECT_TRUE(name.isEmpty() && qth.isEmpty() && locator.isEmpty());
    // The refused login writes the error file in the threaded look-up but not here.
    EXPECT_TRUE(ErrorFile(QStringLiteral("Error_HamQTH.txt")).isEmpty());

    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromHamQTH"), true);
    Host.EntryCall = QStringLiteral("OK2CQR");
    Host.Contest = true;
    // The insert setting is on and the entry holds the same call, so the open contest window is
    // what prevents the writes.
    ShowHamQTHResult(QString::fromUtf8(CallbookFixture("hamqth_found.xml")), QStringLiteral("OK2CQR"), QStringLiteral("OK2CQR"), true);
    EXPECT_TRUE(Host.Writes.empty());
}

// The menu depends on the selection and has to be built again after the selection changes.
TEST_F(TLookupFixture, HamQTHCopyMenuWritesTheSelectionIntoTheEntry)
{
    auto* form = new THamQTHForm;
    form->HamQTHMemo->setPlainText(QStringLiteral("nick = Jan \nqth = Praha"));
    form->BuildCopyMenu();
    EXPECT_TRUE(form->AutoShowHideMenu->isVisible());
    QTextCursor cursor = form->HamQTHMemo->textCursor();
    // Positions 7 to 11 cover "Jan " with its trailing blank: "nick = " takes 0 to 6. The entry
    // gets "Jan", so the blank is trimmed when copying.
    cursor.setPosition(7);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    form->HamQTHMemo->setTextCursor(cursor);
    form->BuildCopyMenu();
    EXPECT_FALSE(form->AutoShowHideMenu->isVisible());
    QStringList items;
    for (QAction* a : form->MainPopupMenu->actions())
        if (a->isVisible() && !a->isSeparator())
            items << a->text();
    EXPECT_EQ(items, QStringList({"Copy to clipboard", "Copy to Call"}));
    // Calls the handler directly, since the menu built above offers no item for the name.
    form->CopyItemClick(lfName);
    EXPECT_EQ(Host.Fields[lfName], QStringLiteral("Jan"));
}
