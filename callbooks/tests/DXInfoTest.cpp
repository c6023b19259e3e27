#include "CallbookTestSupport.h"
#include "Utils/tests/SystemCountryFiles.h"
#include "callbooks/WebForm.h"
#include "Utils/net/HTTPSendThread.h"
#include "callbooks/dxinfo/DXInfoForms.h"
#include "callbooks/dxinfo/DXInfoPages.h"
#include "tables/VolgaDataset.h"
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QStatusBar>

namespace {
// Gives fixture bytes as text, read as UTF-8, for the parsers that take a string. The spot parser
// takes the bytes as they are and is given CallbookFixture directly.
QString dxinfoFixture(const char* name) { return QString::fromUtf8(CallbookFixture(name)); }

// Leads the windows to the local server and answers the paths whose page is the same in all these
// tests. The path "/index.php" gets no answer here, because the calendar and the text search both
// use it and their tests need different pages.
struct TDXInfoFixture : TLookupFixture {
    void SetUp() override
    {
        TLookupFixture::SetUp();
        LoadSystemCountryFilesOnce();
        // One base address serves five settings. The requests still differ, since the windows add
        // their own path, as "/api/v1/spots" for the spots.
        for (const char* key : {"ADXOURL", "DX425URL", "DXSummitURL", "VelmorURL", "SolarPictureURL"})
            Main->WriteString(QStringLiteral("CallBook"), QLatin1String(key), Server.Url());
        // This setting holds the whole address up to the search word, so the call is simply
        // appended: "/index.php?op=wsearch&query=3B8XYZ".
        Main->WriteString(QStringLiteral("CallBook"), QStringLiteral("Search425URL"), Server.Url("/index.php?op=wsearch&query="));
        // The inner lambda keeps the file name as a bare pointer and reads the fixture when a
        // request comes. That holds for the string literals passed below; a temporary buffer would
        // be gone by then.
        const auto page = [this](const QByteArray& path, const char* file, const QByteArray& type) {
            Server.Route(path, [file, type](const TTestHTTPServer::TRequest&) {
                TTestHTTPServer::TAnswer a;
                a.ContentType = type;
                a.Body = CallbookFixture(file);
                return a;
            });
        };
        page("/Misc/adxo.html", "adxo.html", "text/html");
        page("/api/v1/spots", "dxsummit.json", "application/json");
        page("/manager/man_result.php", "velmor.html", "text/html");
        // As Kavro3 installs it: the web windows show their download's progress.
        THTTPProgressHooks progress;
        progress.WebWindowDownload = [](THTTPProgressForm f, int64_t total, int64_t done) { DXInfoWebWindowDownload(f, total, done); };
        SetHTTPProgressHooks(progress);
    }
    void TearDown() override
    {
        // The hooks are set outside the fixture object, so they have to be emptied here or they
        // would still be installed when the next test starts.
        SetHTTPProgressHooks({});
        TLookupFixture::TearDown();
    }
    // Takes a row counted from 0, while the table's records count from 1. The call moves the
    // table's current record and leaves it there, so a direct FieldByName afterwards reads the row
    // asked for last.
    QString FieldOf(Volga::TVolgaTable& table, int row, const char* field)
    {
        table.SetRecNo(row + 1);
        return table.FieldByName(QLatin1String(field))->AsString();
    }
};
}  // namespace

// Runs the three page parsers without a window or a server. Each of them must tell a page with
// rows from a page that is something else.
TEST(DXInfoPages, AnnouncedOperationsCalendarAndVelmorRows)
{
    LoadSystemCountryFilesOnce();
    // References are decoded in part: "&amp;", "&#65;" and "&lt;" become characters, while
    // "&nbsp;" and "&copy;" stay as written. The row parser relies on this, as it sees "&nbsp;"
    // and takes a cell holding nothing else for empty.
    EXPECT_EQ(DecodeWebCharacterReferences(QStringLiteral("a&amp;b&#65;&nbsp;&copy;&lt;")), QStringLiteral("a&bA&nbsp;&copy;<"));
    // Two steps: the table text is cut out of the page first, then split into rows. A page in
    // which no month is found yields an empty text in the first step.
    const QList<TADXORow> adxo = ParseADXORows(ADXOTableText(dxinfoFixture("adxo.html")));
    ASSERT_EQ(adxo.size(), 3);
    EXPECT_EQ(adxo[0].BeginDate, QStringLiteral("2026 Jan01"));
    EXPECT_EQ(adxo[0].EndDate, QStringLiteral("2026 Jan20"));
    EXPECT_EQ(adxo[0].DXCall, QStringLiteral("3B8XYZ"));
    EXPECT_EQ(adxo[0].Link, QStringLiteral("https://example.org/3b8.html"));
    EXPECT_EQ(adxo[0].QSLVia, QStringLiteral("F4ABC & LoTW"));
    EXPECT_EQ(adxo[0].ReportedBy, QStringLiteral("DL1ABC"));
    EXPECT_EQ(adxo[0].Info, QStringLiteral("CW & SSB"));
    EXPECT_EQ(adxo[1].Link, QString());
    EXPECT_EQ(adxo[1].QSLVia, QString());  // "&nbsp;" alone is empty
    EXPECT_EQ(adxo[1].DXCall, QStringLiteral("3D2AB"));
    EXPECT_TRUE(ADXOTableText(QStringLiteral("<html>no month</html>")).isEmpty());

    QList<TDX425Row> rows;
    int skipped = 0;
    // The return value tells whether the page is a calendar at all; rows that do not fit are left
    // out and counted in the last argument, which may be omitted.
    ASSERT_TRUE(ParseDX425Calendar(dxinfoFixture("dx425_calendar.html"), rows, &skipped));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(skipped, 1);  // the row of three lines
    EXPECT_EQ(rows[0].TimePeriod, QStringLiteral("Jan 01-Jan 20"));
    EXPECT_EQ(rows[0].Call, QStringLiteral("3B8XYZ"));
    EXPECT_EQ(rows[0].Expedition, QStringLiteral("Mauritius by F4ABC QSL via F4ABC"));
    EXPECT_EQ(rows[0].Ref, 1701);
    // The country comes from a call at the start of the text: "3B8XYZ" gives "3B8". In the second
    // row the call column yields nothing and the expedition text gives "VK9X"; in the third the
    // expedition text gives nothing either. The calendar window test below expects the same three
    // results.
    EXPECT_EQ(MainPrefixOfLeadingCall(rows[0].Call), QStringLiteral("3B8"));
    EXPECT_TRUE(MainPrefixOfLeadingCall(rows[1].Call).isEmpty());
    EXPECT_EQ(MainPrefixOfLeadingCall(rows[1].Expedition), QStringLiteral("VK9X"));
    EXPECT_TRUE(MainPrefixOfLeadingCall(rows[2].Expedition).isEmpty());
    EXPECT_FALSE(ParseDX425Calendar(QStringLiteral("<html>maintenance</html>"), rows));

    QList<TVelmorRow> managers;
    // The call asked for is passed along because the page must belong to it: the same page is
    // refused for DL1ABC. A page with only its header is a valid answer without managers.
    ASSERT_TRUE(ParseVelmorPage(DecodeWebCharacterReferences(dxinfoFixture("velmor.html")), QStringLiteral("3B8XYZ"), managers));
    ASSERT_EQ(managers.size(), 2);
    EXPECT_EQ(managers[0].Manager, QStringLiteral("F4ABC"));
    EXPECT_EQ(managers[1].Year + "|" + managers[1].InfoBy, QStringLiteral("2019|G3AAA"));
    EXPECT_TRUE(ParseVelmorPage(dxinfoFixture("velmor_header.html"), QStringLiteral("3B8XYZ"), managers));
    // The list still held two managers from the first page, so being empty shows that the parser
    // replaces its contents and does not append.
    EXPECT_TRUE(managers.isEmpty());
    EXPECT_FALSE(ParseVelmorPage(dxinfoFixture("velmor.html"), QStringLiteral("DL1ABC"), managers));
    // These texts can stand where a manager is expected but must not be written into the entry as
    // one.
    for (const char* refused : {"", "NOT FOUND", "Manager not found"})
        EXPECT_FALSE(VelmorManagerInsertable(QLatin1String(refused))) << refused;
    EXPECT_TRUE(VelmorManagerInsertable(QStringLiteral("F4ABC")));
}

// Checks the query address piece by piece, then the JSON answer. The address has to match to the
// character, including the order of its parameters.
TEST(DXInfoPages, DXSummitAddressAndCompactJson)
{
    TDXSummitQuery q;
    q.Call = QStringLiteral("3B8XYZ");
    // The dates become seconds since 1970 in UTC, and the last day counts in full: 1767225600 is 1
    // January 00:00:00, and adding two days less one second gives 1767398399, 2 January 23:59:59.
    q.From = QDate(2026, 1, 1);
    q.To = QDate(2026, 1, 2);
    // No band and no mode: neither "include=" nor "include_modes=".
    EXPECT_EQ(DXSummitURL(QStringLiteral("https://h"), q),
              QStringLiteral("https://h/api/v1/spots?dx_calls=3B8XYZ&limit=10&from_time=1767225600&to_time=1767398399"));
    // With DE set the call is sought as the spotter, so "de_calls" takes the place of "dx_calls".
    // Bands and modes are joined by commas and go in front, and the count replaces the limit of 10
    // used above.
    q.DE = true;
    q.Bands = {"HF", "1.8Mhz"};
    q.Modes = {"CW"};
    q.Count = QStringLiteral("100");
    EXPECT_EQ(DXSummitURL(QStringLiteral("https://h"), q),
              QStringLiteral("https://h/api/v1/spots?include=HF,1.8Mhz&include_modes=CW&de_calls=3B8XYZ&limit=100&from_time="
                             "1767225600&to_time=1767398399"));
    QList<TDXSummitSpot> spots;
    ASSERT_TRUE(ParseDXSummitSpots(CallbookFixture("dxsummit.json"), spots));
    ASSERT_EQ(spots.size(), 2);
    EXPECT_EQ(spots[0].SpotterCall, QStringLiteral("DL1ABC"));
    EXPECT_DOUBLE_EQ(spots[0].FreqKHz, 14025.5);
    EXPECT_EQ(spots[0].Date, QDate(2026, 1, 2));
    // The time is kept as seconds of the day: 43200 + 2040 + 56 = 45296 for 12:34:56.
    EXPECT_EQ(spots[0].SecondsOfDay, 12 * 3600 + 34 * 60 + 56);
    EXPECT_FALSE(spots[1].HasFreq);  // kept without a frequency
    EXPECT_EQ(spots[1].Info, QStringLiteral("no freq"));
    // An answer that is not JSON is reported as a failure, which sets it apart from a search
    // without spots.
    EXPECT_FALSE(ParseDXSummitSpots("<html>busy</html>", spots));
}

// Showing the window is enough to start the download; the test calls no search. The rows then
// carry the country found for their call and its statistic.
TEST_F(TDXInfoFixture, AnnouncedOperationsWindowFillsItsTableAndOpensOnlyWebLinks)
{
    auto* form = new TADXODXInfoForm;
    form->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->Table->RecordCount() == 3; }, 10000));
    EXPECT_EQ(FieldOf(*form->Table, 0, "Cfm"), QStringLiteral("New"));  // an empty statistic
    EXPECT_EQ(FieldOf(*form->Table, 0, "DXCCName"), QStringLiteral("Mauritius"));
    form->OpenRowLink(0);
    form->OpenRowLink(1);  // no link: nothing
    form->OpenRowLink(2);  // "javascript:": never
    // The list is compared as a whole, so it proves both that the first link was opened once and
    // that the other two rows opened nothing.
    EXPECT_EQ(Host.OpenedURLs, QStringList({"https://example.org/3b8.html"}));
    delete form;
}

// The country is sought in the call first and in the expedition text next. A row without either
// gets question marks and no statistic.
TEST_F(TDXInfoFixture, CalendarRowsGetTheirCountryOrQuestionMarks)
{
    Server.Route("/index.php", [](const TTestHTTPServer::TRequest&) {
        TTestHTTPServer::TAnswer a;
        a.ContentType = "text/html";
        a.Body = CallbookFixture("dx425_calendar.html");
        return a;
    });
    auto* form = new TDXCalendarForm;
    form->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->Table->RecordCount() == 3; }, 10000));
    EXPECT_EQ(FieldOf(*form->Table, 0, "Country"), QStringLiteral("3B8"));
    EXPECT_EQ(FieldOf(*form->Table, 0, "Cfm"), QStringLiteral("New"));
    EXPECT_EQ(FieldOf(*form->Table, 1, "Country"), QStringLiteral("VK9X"));  // from the expedition text
    EXPECT_EQ(FieldOf(*form->Table, 2, "Country"), QStringLiteral("???"));
    EXPECT_EQ(FieldOf(*form->Table, 2, "Cfm"), QString());
    // The order follows the character codes: "3" comes before "?", and "?" before "V", so the
    // unknown country moves from the last row to the middle.
    form->SortByColumn(0);  // by Country
    EXPECT_EQ(FieldOf(*form->Table, 1, "Country"), QStringLiteral("???"));
    EXPECT_EQ(FieldOf(*form->Table, 2, "Country"), QStringLiteral("VK9X"));
    delete form;
}

// Counts requests to prove what is not fetched: a search for too short a call, and the pictures
// named in an answer.
TEST_F(TDXInfoFixture, Search425FetchesNothingForTwoCharactersOrForThePagesImages)
{
    int images = 0;
    Server.Route("/x.png", [&images](const TTestHTTPServer::TRequest&) {
        ++images;
        return TTestHTTPServer::TAnswer{};
    });
    // The picture's address points to this same server, so a text view that loaded it would raise
    // the counter.
    QByteArray page = "<html>Search results for: <b>3B8XYZ</b><img src=\"" + Server.Url("/x.png").toLatin1() + "\"></html>";
    // The page is captured by reference, so assigning a new text further down changes the next
    // answer without a new route.
    Server.Route("/index.php", [&page](const TTestHTTPServer::TRequest&) {
        TTestHTTPServer::TAnswer a;
        a.ContentType = "text/html";
        a.Body = page;
        return a;
    });
    auto* form = new TSearch425Form;
    form->show();
    form->CallEdit->setText(QStringLiteral("3B"));
    form->Search();
    EXPECT_TRUE(form->HtmlView->isHidden());
    // The condition is never met, so this runs the event loop for the full 100 ms and gives an
    // unwanted request time to arrive before the count is read.
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_EQ(Server.CountRequests("/index.php"), 0);
    form->SearchCall(QStringLiteral("3B8XYZ"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->HtmlView->toPlainText().contains(QLatin1String("3B8XYZ")); }, 10000));
    EXPECT_EQ(Server.Requests.back().Path, QByteArray("/index.php?op=wsearch&query=3B8XYZ"));
    EXPECT_TRUE(form->HtmlView->toPlainText().startsWith(QLatin1String("Search results for:")));
    EXPECT_EQ(images, 0);
    page = "<html>nothing</html>";
    form->SearchCall(QStringLiteral("VK9XX"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->HtmlView->toPlainText() == QLatin1String("No results for: VK9XX"); }, 10000));
    delete form;
}

// Follows a search from the window's fields to the request and back into the table. The dates are
// set first because the expected address contains their seconds.
TEST_F(TDXInfoFixture, DXSummitSearchesItsAddressAndKeepsSpotsWithoutFrequency)
{
    auto* form = new TDXSummitForm;
    form->show();
    form->FromDate->setDate(QDate(2026, 1, 1));
    form->ToDate->setDate(QDate(2026, 1, 2));
    form->SearchCall(QStringLiteral("3B8XYZ"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->Table->RecordCount() == 2; }, 10000));
    EXPECT_EQ(Server.Requests.back().Path, QByteArray("/api/v1/spots?dx_calls=3B8XYZ&limit=10&from_time=1767225600&to_time=1767398399"));
    EXPECT_EQ(FieldOf(*form->Table, 0, "Time"), QStringLiteral("12:34:56"));
    EXPECT_EQ(FieldOf(*form->Table, 1, "Info"), QStringLiteral("no freq"));
    // Reads the second row, the one without a frequency, because the FieldOf call before it left
    // the table there.
    EXPECT_EQ(form->Table->FieldByName(QStringLiteral("Freq"))->AsFloat(), 0.0);  // the engine's empty number
    delete form;
}

// The grid's first row is its header, so two managers make three rows. Before a search the grid
// holds a reset row, which Insert must refuse.
TEST_F(TDXInfoFixture, VelmorListsManagersAndInsertRefusesTheResetRow)
{
    Host.EntryCall = QStringLiteral("3B8XYZ");
    auto* form = new TVelmorForm;
    form->show();
    form->CallEdit->setText(QStringLiteral("3B8XYZ"));
    // The reset row is no manager.
    form->InsertButtonClick();
    EXPECT_TRUE(Host.Writes.empty());
    form->Search();
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->Grid->rowCount() == 3; }, 10000));
    EXPECT_EQ(form->Grid->item(1, 0)->text(), QStringLiteral("F4ABC"));
    EXPECT_EQ(form->Grid->currentRow(), 2);  // the last row selected
    form->InsertButtonClick();
    ASSERT_EQ(Host.Writes.size(), 1u);
    // Insert takes the manager of the selected row. The last row is selected after a search, so
    // M0XYZ is written and not F4ABC from the row above.
    EXPECT_EQ(Host.Writes[0], std::make_pair(int(lfVia), QStringLiteral("M0XYZ")));
    // Without an address the window names the setting.
    Main->WriteString(QStringLiteral("CallBook"), QStringLiteral("VelmorURL"), QString());
    form->Search();
    EXPECT_TRUE(form->StatusBar->currentMessage().contains(QLatin1String("CallBook/VelmorURL")));
    delete form;
}

// Covers one window through three answers: a picture sent under a wrong type, a slow one during
// which a second choice is made, and a page that is no picture.
TEST_F(TDXInfoFixture, SolarPictureIsDecodedByContentAndASecondChoiceWaits)
{
    QByteArray picture = CallbookFixture("solar.gif");
    int delay = 0;
    // Picture and delay are captured by reference, so the assignments below change the following
    // answers. The fallback answers whatever picture path the window asks for.
    Server.Fallback = [&](const TTestHTTPServer::TRequest&) {
        TTestHTTPServer::TAnswer a;
        a.ContentType = "text/html";  // the type the service sends is not trusted
        a.Body = picture;
        a.DelayMs = delay;
        return a;
    };
    auto* form = new TSolarIndexMapForm;
    form->AutoSetWindowSizeMenu->setChecked(true);
    form->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Picture.isNull(); }, 10000));
    EXPECT_EQ(form->Picture.size(), QSize(2, 2));
    EXPECT_EQ(Server.Requests.back().Path, QByteArray("/solarmuf.php"));  // the item ticked by default
    EXPECT_EQ(form->PictureItems[16]->data().toString(), Server.Url("/solarmuf.php"));

    // Three seconds keep the first download running while the second choice is made.
    delay = 3000;
    form->ChoosePicture(form->PictureItems[0]);
    ASSERT_TRUE(form->Downloading());
    // Drops earlier messages so that the count of one below belongs to the refused choice.
    ClearRecordedMessages();
    form->ChoosePicture(form->PictureItems[1]);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QLatin1String("Wait for the download to finish!")));
    // The refused choice stays ticked although it was not fetched; the request count of 0 confirms
    // that it did not start.
    EXPECT_TRUE(form->PictureItems[1]->isChecked());
    EXPECT_EQ(Server.CountRequests("/solarvhf.php"), 0);
    // The running download has to end first, or the next choice would be turned away with the same
    // message.
    form->StopDownload();

    delay = 0;
    picture = "<html>not a picture</html>";
    QCoreApplication::processEvents();
    form->ChoosePicture(form->PictureItems[2]);
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->Picture.isNull(); }, 10000));
    EXPECT_EQ(form->StatusBar->currentMessage(), QStringLiteral("The answer is not a picture!"));
    delete form;
}

// At 10 bytes every 50 ms the 100000 bytes would take 500 seconds. Data keeps arriving, so it is
// the 600 ms limit on the whole request that ends it.
TEST_F(TDXInfoFixture, DrippingServerIsGivenUpAtTheDeadline)
{
    Main->WriteInteger(QStringLiteral("CallBook"), QStringLiteral("RequestDeadlineMs"), 600);
    Server.Route("/index.php", [](const TTestHTTPServer::TRequest&) {
        TTestHTTPServer::TAnswer a;
        a.ContentType = "text/html";
        a.Body = QByteArray(100000, 'x');
        a.TrickleMs = 50;
        a.TrickleBytes = 10;
        return a;
    });
    auto* form = new TDXCalendarForm;
    form->show();
    // The bytes so far show while they come.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->StatusBar->currentMessage().startsWith(QLatin1String("Download: ")); }, 5000));
    // The progress text gives way to the error, and the part received so far must not become table
    // rows.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->StatusBar->currentMessage() == QLatin1String("Can not receive data!"); }, 10000));
    EXPECT_EQ(form->Table->RecordCount(), 0);
    delete form;
}

// Neither window is shown or given a call by the test. They are found because they exist, and the
// handed call both fills their field and starts the search, as the filled table and grid show.
TEST_F(TDXInfoFixture, TheTimerHandsTheCallToTheOpenSearchWindows)
{
    auto* summit = new TDXSummitForm;
    auto* velmor = new TVelmorForm;
    HandCallToDXInfoWindows(QStringLiteral("3B8XYZ"));
    EXPECT_EQ(summit->CallEdit->text(), QStringLiteral("3B8XYZ"));
    EXPECT_EQ(velmor->CallEdit->text(), QStringLiteral("3B8XYZ"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return summit->Table->RecordCount() == 2 && velmor->Grid->rowCount() == 3; }, 10000));
    delete summit;
    delete velmor;
}
