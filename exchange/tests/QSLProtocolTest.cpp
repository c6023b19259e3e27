/*
 * Checks the text that goes to and comes from the QSL services, without a network: request bodies
 * and addresses are built from fixed values and compared in full, and sample answers are fed to
 * the functions that judge or convert them. Exact comparison matters because field order, line
 * ends and escaping are part of what a service receives. Escaping differs between services and
 * even between fields of one request, so each builder has expectations of its own. The tests share
 * no state and can run in any order.
 */
#include "exchange/qsl/QSLDownload.h"
#include "exchange/qsl/QSLServices.h"
#include <gtest/gtest.h>

TEST(QSLProtocol, PercentEncodingTable)
{
    // The second case is kept as it is, while the next two are escaped, the percent sign included.
    // A space becomes %20 and not a plus. The last case is the Cyrillic letter U+0416, a single
    // byte C6 in windows-1251, where UTF-8 would give two escapes.
    struct {
        QString In;
        QString Out;
    } cases[] = {
        {QStringLiteral("abcXYZ019"), QStringLiteral("abcXYZ019")},
        {QStringLiteral("!$'()*,-._~"), QStringLiteral("!$'()*,-._~")},
        {QStringLiteral("\"%<>[]\\^`{}|"), QStringLiteral("%22%25%3C%3E%5B%5D%5C%5E%60%7B%7D%7C")},
        {QStringLiteral("#&+/:;=?@"), QStringLiteral("%23%26%2B%2F%3A%3B%3D%3F%40")},
        {QStringLiteral("a b"), QStringLiteral("a%20b")},
        {QString(QChar(1)) + QChar(31) + QChar(127), QStringLiteral("%01%1F%7F")},
        // ANSI code page (windows-1251 by default): one byte, upper-case hex.
        {QString::fromUtf8("\xD0\x96"), QStringLiteral("%C6")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeURLElement(c.In), c.Out) << c.In.toStdString();
}

TEST(QSLProtocol, ClubLogMultipartExactBytes)
{
    // The delimiter as it stands in the body, leading dashes included; the last one gets two more
    // dashes to close the message.
    const QByteArray b = "-----------------------------288863258532720";
    auto part = [&](const QByteArray& name, const QByteArray& value) {
        return b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    // With no file name the record travels in the adif field. Only the password is
    // percent-encoded: its & becomes %26, while the @ of the e-mail and the brackets of the ADIF
    // stay as they are.
    const QByteArray realTime = ClubLogMultipart(QStringLiteral("me@x.org"), QStringLiteral("p&w"), QStringLiteral("R1AB"),
                                                 QStringLiteral("KEY"), QString(), {}, QStringLiteral("<CALL:4>K1AB <EOR>"));
    EXPECT_EQ(realTime, part("email", "me@x.org") + part("password", "p%26w") + part("callsign", "R1AB") +
                            part("api", "KEY") + part("adif", "<CALL:4>K1AB <EOR>") + part("submit", "Submit") + b +
                            "--\r\n\r\n");
    // A file name selects the other form: the content goes into a file part in place of adif. That
    // part ends with two line ends, not one as the plain fields do.
    const QByteArray batch = ClubLogMultipart(QStringLiteral("me@x.org"), QStringLiteral("pw"), QStringLiteral("R1AB"),
                                              QStringLiteral("KEY"), QStringLiteral("/d/Clublog/a.adi"), "ADIF", QString());
    EXPECT_EQ(batch, part("email", "me@x.org") + part("password", "pw") + part("callsign", "R1AB") + part("api", "KEY") +
                         b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"/d/Clublog/a.adi\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\nADIF\r\n\r\n" +
                         part("submit", "Submit") + b + "--\r\n\r\n");
}

TEST(QSLProtocol, RealTimeBodies)
{
    // The fixed ADIF header goes out unescaped and only the record is encoded. The nickname
    // becomes an ADIF field of its own in front of the record, with its length: Home gives 4.
    EXPECT_EQ(EQSLRealTimeBody(QStringLiteral("R1AB"), QStringLiteral("a b&c"), QStringLiteral("Home"),
                               QStringLiteral("<CALL:4>K1AB <EOR>")),
              QStringLiteral("ADIFData=Kavro3\r\n<PROGRAMID:5>KAVRO<EOH>\r\n%3CAPP_EQSL_QTH_NICKNAME%3A4%3EHome%20%3CCALL%3A4%3EK1AB%20"
                             "%3CEOR%3E&eQSL_User=R1AB&eQSL_Pswd=a%20b%26c&"));
    // An empty nickname adds no field at all, not one of length 0.
    EXPECT_EQ(EQSLRealTimeBody(QStringLiteral("R1AB"), QStringLiteral("pw"), QString(), QStringLiteral("<EOR>")),
              QStringLiteral("ADIFData=Kavro3\r\n<PROGRAMID:5>KAVRO<EOH>\r\n%3CEOR%3E&eQSL_User=R1AB&eQSL_Pswd=pw&"));
    EXPECT_EQ(QRZCOMBody(QStringLiteral("AB12"), QStringLiteral("<EOR>")), QStringLiteral("KEY=AB12&ACTION=INSERT&ADIF=%3CEOR%3E"));
    EXPECT_EQ(HRDlogBody(QStringLiteral("R1AB"), QStringLiteral("c#1"), QStringLiteral("<EOR>")),
              QStringLiteral("Callsign=R1AB&Code=c%231&ADIFData=%3CEOR%3E"));
}

TEST(QSLProtocol, OnlyTheServicesMarkerOnA2xxAnswerCountsAsAccepted)
{
    // The pairs show that neither half is enough. The LoTW marker on a 500 answer fails, and so
    // does a 200 answer without the right marker. For eQSL the count decides: "0 out of 1 records
    // added" has the same wording as a success. Club Log's empty 202 is refused although it is a
    // 2xx status.
    struct {
        TQSLService Service;
        int Status;
        QByteArray Body;
        bool Accepted;
    } cases[] = {
        {TQSLService::LoTW, 200, "<html><!-- .UPL. accepted --></html>", true},
        {TQSLService::LoTW, 200, "<!-- .UPL. rejected --><!-- .UPLMESSAGE. Bad signature -->", false},
        {TQSLService::LoTW, 500, "<!-- .UPL. accepted -->", false},
        {TQSLService::eQSL, 200, "Result: 2 out of 2 records added<BR>", true},
        {TQSLService::eQSL, 200, "Result: 0 out of 1 records added<BR>Error: duplicate", false},
        {TQSLService::eQSL, 200, "Error: No match on eQSL_User/eQSL_Pswd", false},
        {TQSLService::QRZCOM, 200, "RESULT=OK&LOGID=1&COUNT=1", true},
        {TQSLService::QRZCOM, 200, "RESULT=FAIL&REASON=wrong key", false},
        {TQSLService::HRDlog, 200, "<insert>1</insert>", true},
        {TQSLService::HRDlog, 200, "<error>Unknown user</error>", false},
        {TQSLService::ClubLog, 200, "OK", true},
        {TQSLService::ClubLog, 202, "", false},
        {TQSLService::ClubLog, 403, "Login rejected", false},
    };
    for (const auto& c : cases) {
        TServiceAnswer a;
        a.Status = c.Status;
        a.Body = c.Body;
        // Cleared explicitly, so that only status and body decide the result.
        a.Failed = false;
        EXPECT_EQ(ServiceAnswerAccepted(c.Service, a), c.Accepted) << c.Body.constData();
    }
    TServiceAnswer failed;  // a transport error
    EXPECT_FALSE(ServiceAnswerAccepted(TQSLService::ClubLog, failed));
    // The message is the text between its marker and the end of the HTML comment, trimmed.
    EXPECT_EQ(LoTWUploadMessage("<!-- .UPLMESSAGE. Bad signature -->"), QStringLiteral("Bad signature"));
    // Text inside the body tags is taken without the surrounding white space; an answer without
    // such tags comes back unchanged.
    EXPECT_EQ(AnswerBodyText(QStringLiteral("<HTML><BODY>\r\n Result: 1 out of 1 records added \r\n</BODY></HTML>")),
              QStringLiteral("Result: 1 out of 1 records added"));
    EXPECT_EQ(AnswerBodyText(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(QSLProtocol, DownloadAddresses)
{
    // Filters left unset are missing from the address and not sent empty. Without QslSince the
    // query asks for all QSOs, confirmed or not, received since an early fixed date.
    TLoTWReportQuery q;
    q.Call = QStringLiteral("R1AB");
    q.Password = QStringLiteral("p&w");
    q.QSODetail = true;
    EXPECT_EQ(LoTWReportURL(QStringLiteral("https://l"), q),
              QStringLiteral("https://l/lotwuser/lotwreport.adi?login=R1AB&password=p%26w&qso_query=1"
                             "&qso_qsldetail=yes&qso_qsl=no&qso_qsorxsince=1945-01-01"));
    // Now every filter is set. The asterisk and the slash stay readable in the address, while the
    // password is still escaped.
    q.WorkedCall = QStringLiteral("K*");
    q.OwnCall = QStringLiteral("R1AB/P");
    q.StartDate = QDate(2024, 1, 2);
    q.StartTime = QTime(3, 4, 5);
    q.EndDate = QDate(2024, 2, 3);
    q.Mode = QStringLiteral("CW");
    q.Band = QStringLiteral("20M");
    q.Dxcc = QStringLiteral("291");
    q.QSODetail = false;
    // This date replaces the pair qso_qsl=no and qso_qsorxsince, and is extended to midnight.
    q.QslSince = QDate(2023, 12, 31);
    EXPECT_EQ(LoTWReportURL(QStringLiteral("https://l"), q),
              QStringLiteral("https://l/lotwuser/lotwreport.adi?login=R1AB&password=p%26w&qso_query=1&qso_callsign=K*"
                             "&qso_owncall=R1AB/P&qso_startdate=2024-01-02&qso_starttime=03:04:05&qso_enddate=2024-02-03"
                             "&qso_mode=CW&qso_band=20M&qso_dxcc=291&qso_qslsince=2023-12-31 00:00:00"));
    // A "&" in the password stays inside its value.
    EXPECT_EQ(ClubLogMatchesURL(QStringLiteral("https://c"), QStringLiteral("K1"), QStringLiteral("a@b.c"),
                                QStringLiteral("x&callsign=EVIL"), QStringLiteral("R1AB"), QDate(2024, 3, 5)),
              QStringLiteral("https://c/getmatches.php?api=K1&email=a%40b.c&password=x%26callsign%3DEVIL&callsign=R1AB"
                             "&startyear=2024&startmonth=3&startday=5"));
    // eQSL takes the date as one number, 20240305, where Club Log above gets year, month and day
    // separately and without leading zeros.
    EXPECT_EQ(EQSLInboxURL(QStringLiteral("https://e"), QStringLiteral("R1AB"), QStringLiteral("p w"), QStringLiteral("Home"),
                           true, QDate(2024, 3, 5)),
              QStringLiteral("https://e/qslcard/DownloadInBox.cfm?UserName=R1AB&Password=p%20w&QTHNickname=Home"
                             "&ConfirmedOnly=1&RcvdSince=20240305"));
    // Both values are masked up to the next & or space, so the rest of the message stays readable.
    EXPECT_EQ(MaskedServiceText(QStringLiteral("GET https://l/x?login=R1AB&password=secret failed")),
              QStringLiteral("GET https://l/x?login=***&password=*** failed"));
}

TEST(QSLProtocol, ClubLogMatchesBecomeADIF)
{
    // K2AB is dropped because its time has no seconds. Band 70 turns into 70CM, while the others
    // get an M, and a band given as text ("160") works like a number.
    const TClubLogMatches m = ClubLogMatchesToADIF(
        R"([["K1AB",291,"2024-03-05 12:34:56",20,"CW"],["K2AB",291,"2024-03-05 12:34",20,"CW"],)"
        R"(["UA1A",54,"2024-03-06 01:02:03",70,"FM"],["UA1B",54,"2024-03-06 01:02:03","160","SSB"]])");
    ASSERT_TRUE(m.IsList);
    EXPECT_EQ(m.ADIF, QByteArray("<CALL:4>K1AB <DXCC:3>291 <QSO_DATE:8>20240305 <TIME_ON:6>123456 <BAND:3>20M <MODE:2>CW  <EOR>\r\n"
                                 "<CALL:4>UA1A <DXCC:2>54 <QSO_DATE:8>20240306 <TIME_ON:6>010203 <BAND:4>70CM <MODE:2>FM  <EOR>\r\n"
                                 "<CALL:4>UA1B <DXCC:2>54 <QSO_DATE:8>20240306 <TIME_ON:6>010203 <BAND:4>160M <MODE:3>SSB  <EOR>\r\n"));
    // An empty list is a valid answer with nothing in it; an error text is neither a list nor an
    // empty one, so the caller can tell the two apart.
    EXPECT_TRUE(ClubLogMatchesToADIF("[]").NoEntries);
    const TClubLogMatches error = ClubLogMatchesToADIF("Invalid API key");
    EXPECT_FALSE(error.IsList);
    EXPECT_FALSE(error.NoEntries);
}

// A number that no whole number holds makes its record malformed: it is
// dropped like one without a date, the others stay.
TEST(QSLProtocol, ClubLogNumbersThatDoNotFitDropTheirRecord)
{
    // A signed 64-bit number ends near 9.22e18, so 9.3e18 is just outside on either side and 1e300
    // far outside. The bad number stands once as the DXCC code and once as the band, around a good
    // record that must survive.
    for (const char* number : {"1e300", "-1e300", "9.3e18", "-9.3e18"}) {
        const TClubLogMatches m = ClubLogMatchesToADIF(QByteArray(R"([["K1AB",)") + number +
                                                       R"(,"2024-03-05 12:34:56",20,"CW"],["K2AB",291,"2024-03-05 12:34:56",20,"CW"],)"
                                                       R"(["K3AB",291,"2024-03-05 12:34:56",)" + number + R"(,"CW"]])");
        ASSERT_TRUE(m.IsList) << number;
        EXPECT_EQ(m.ADIF, QByteArray("<CALL:4>K2AB <DXCC:3>291 <QSO_DATE:8>20240305 <TIME_ON:6>123456 <BAND:3>20M <MODE:2>CW  <EOR>\r\n"))
            << number;
    }
    // A record whose texts hold a control character is malformed as well.
    for (const char* value : {R"("CW\r\nFM")", R"("CW\u0000")", R"("C\u007fW")"}) {
        // The raw strings hold JSON escapes, which become real control characters when the list is
        // parsed; 7F counts as one too. The third record has its line feed in the call, so the
        // mode is not the only text checked.
        const TClubLogMatches m = ClubLogMatchesToADIF(QByteArray(R"([["K1AB",291,"2024-03-05 12:34:56",20,)") + value +
                                                       R"(],["K2AB",291,"2024-03-05 12:34:56",20,"CW"],)"
                                                       R"(["K3\nAB",291,"2024-03-05 12:34:56",20,"CW"]])");
        ASSERT_TRUE(m.IsList) << value;
        EXPECT_EQ(m.ADIF, QByteArray("<CALL:4>K2AB <DXCC:3>291 <QSO_DATE:8>20240305 <TIME_ON:6>123456 <BAND:3>20M <MODE:2>CW  <EOR>\r\n"))
            << value;
    }
    // The largest whole numbers that fit stay whole.
    const TClubLogMatches m = ClubLogMatchesToADIF(R"([["K1AB",-9.2e18,"2024-03-05 12:34:56",2.5,"CW"]])");
    // -9.2e18 still fits and is written out in full: 19 digits and the sign give the length 20. A
    // band of 2.5 keeps its fraction.
    EXPECT_EQ(m.ADIF, QByteArray("<CALL:4>K1AB <DXCC:20>-9200000000000000000 <QSO_DATE:8>20240305 <TIME_ON:6>123456 <BAND:4>2.5M <MODE:2>CW  <EOR>\r\n"));
}

TEST(QSLProtocol, EQSLLinkAndLoTWReport)
{
    // The link is relative to the page's own folder, so the ".." is resolved and the address
    // starts again right after the host.
    const QByteArray page = "<HTML>Your file is ready: <A HREF=\"../downloadedfiles/abc123.adi\">.ADI file</A></HTML>";
    EXPECT_EQ(EQSLDownloadLink(QStringLiteral("https://e"), page), QStringLiteral("https://e/downloadedfiles/abc123.adi"));
    EXPECT_TRUE(EQSLDownloadLink(QStringLiteral("https://e"), "<HTML>Error: bad password</HTML>").isEmpty());
    // An empty inbox is recognized by its text, which keeps it apart from a failed download that
    // has no link either.
    EXPECT_TRUE(EQSLNoEntries("<H3>You have no log entries</H3>"));
    // The service may answer a refused login with a web page, so a report has to look like ADIF
    // before it is used; an empty answer does not pass either.
    EXPECT_TRUE(LoTWReportUsable("ARRL Logbook of the World\n<eoh>\n<CALL:4>K1AB <eor>\n"));
    EXPECT_FALSE(LoTWReportUsable("<html>\n<body>Username/password incorrect</body>\n</html>\n"));
    EXPECT_FALSE(LoTWReportUsable(""));
}
