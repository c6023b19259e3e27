/*
 * Checks the Clublog search in three steps: the page parser alone, the window fed by the fixture's
 * server, and a slow search that is broken off. The window test runs three searches on one form,
 * so it also shows that each result replaces what the one before left visible. Answers arrive
 * through events, so every search is followed by a wait for a visible change.
 */
#include "CallbookTestSupport.h"
#include <QElapsedTimer>
#include <QToolButton>

namespace {
QString clublogFixture(const char* name, const QString& host)
{
    // Puts `host` in place of the marker, so that the links in the page begin with the address the
    // search uses.
    return QString::fromUtf8(CallbookFixture(name)).replace(QLatin1String("https://CLUBLOGHOST"), host);
}
}  // namespace

TEST(ClublogParsing, PagesGiveTheirOutcome)
{
    const QString charts = QStringLiteral("https://clublog.org/charts/");
    TClublogPage p = ParseClublogPage(clublogFixture("clublog_two.html", "https://clublog.org"), charts);
    EXPECT_EQ(p.Outcome, TClublogPage::Found);
    EXPECT_EQ(p.Header, QStringList({"Band", "160", "80"}));
    ASSERT_EQ(p.Rows.size(), 2);
    // The bold markers are still there after parsing; they go when the grid is filled.
    EXPECT_EQ(p.Rows[0], QStringList({"CW", "<b>Confirmed</b>", "Worked"}));
    // The address ends before the single quote.
    EXPECT_EQ(p.RequestURL, QStringLiteral("https://clublog.org/charts/?c=VP8PJ&amp;qsl=1"));
    p = ParseClublogPage(clublogFixture("clublog_header.html", ""), charts);
    EXPECT_EQ(p.Outcome, TClublogPage::NotFound);
    EXPECT_TRUE(p.Rows.isEmpty());
    EXPECT_EQ(ParseClublogPage(clublogFixture("clublog_notregistered.html", ""), charts).Outcome, TClublogPage::NotRegistered);
    EXPECT_EQ(ParseClublogPage(QStringLiteral("<table><tr><td>x</td></tr></table>"), charts).Outcome, TClublogPage::NotFound);
    EXPECT_EQ(ParseClublogPage(QString(), charts).Outcome, TClublogPage::NotFound);
}

TEST_F(TLookupFixture, ClublogWindowShowsGridRequestButtonAndNotRegistered)
{
    auto* form = new TClublogForm;
    form->CallEdit->setText(QStringLiteral("VP8PJ"));
    form->MyCallEdit->setText(QStringLiteral("DL1ABC"));
    ClublogPage = clublogFixture("clublog_two.html", Server.Url()).toUtf8();
    form->FindButtonClick();
    // isHidden() is asked because the form itself is never shown: isVisible() would stay false for
    // its children.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->QSOGrid->isHidden(); }, 10000));
    EXPECT_EQ(Server.Requests.back().Path, QByteArray("/logsearch.php?log=VP8PJ&call=DL1ABC&iframe=1"));
    // Two data rows and the heading, which takes row 0; cell (1, 1) is therefore the second cell
    // of the first data row.
    EXPECT_EQ(form->QSOGrid->rowCount(), 3);
    EXPECT_EQ(form->QSOGrid->columnCount(), 3);
    EXPECT_EQ(form->QSOGrid->item(1, 1)->text(), QStringLiteral("Confirmed"));  // bold markers removed
    EXPECT_TRUE(form->InfoLabel->text().isEmpty());
    EXPECT_FALSE(form->RequestQSLButton->isHidden());
    // The edit is 30 pixels narrower while the request button shows: 165 here, 195 once it is
    // hidden.
    EXPECT_EQ(form->CallEdit->width(), 165);
    const QString address = Server.Url() + QStringLiteral("/charts/?c=VP8PJ&amp;qsl=1");
    EXPECT_EQ(form->RequestQSLButton->toolTip(), QStringLiteral("Request QSL Card\r\n") + address);
    EXPECT_EQ(ClublogRequestQSLURL(), address);

    // Both browser buttons hand the address over; nothing with the password is written.
    QSL->WriteString(QStringLiteral("ClubLog"), QStringLiteral("Password"), Password);
    form->OpenURLButtonClick();
    form->RequestQSLButtonClick();
    EXPECT_EQ(Host.OpenedURLs, QStringList({Server.Url() + QStringLiteral("/logsearch.php?log=VP8PJ&call=DL1ABC"), address}));
    for (const QString& text : AllShownAndSavedTexts())
        EXPECT_FALSE(text.contains(QLatin1String("se&cret")));
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("Temp/Clublog.html"))));

    ClublogPage = CallbookFixture("clublog_header.html");
    form->FindButtonClick();
    // The first search left the grid showing, so its hiding marks the new answer.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->QSOGrid->isHidden(); }, 10000));
    EXPECT_EQ(form->InfoLabel->text(), QStringLiteral("QSO not found!"));
    EXPECT_TRUE(form->RequestQSLButton->isHidden());
    EXPECT_EQ(form->CallEdit->width(), 195);

    ClublogPage = CallbookFixture("clublog_notregistered.html");
    form->FindButtonClick();
    // The grid is already hidden from the search before, so this wait has to watch the text
    // instead.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->InfoLabel->text() == QLatin1String("Call not registered on Clublog!"); }, 10000));
    EXPECT_EQ(form->CallEdit->text(), QStringLiteral("VP8PJ"));
    EXPECT_TRUE(form->RequestQSLButton->isHidden());
}

TEST_F(TLookupFixture, ClublogSlowSearchIsFreedAtOnceByACallChange)
{
    ClublogPage = CallbookFixture("clublog_two.html");
    ClublogDelayMs = 20000;
    TRunThreadsQueue* queue = NewLookupQueue();
    queue->Add(new TGetCallDataFromClublogThread(QStringLiteral("VP8PJ"), QStringLiteral("DL1ABC"), false), false);
    // Waits until the server has the request, so that the queue is freed in the middle of it and
    // not before it began.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.CountRequests("/logsearch.php") == 1; }));
    QElapsedTimer clock;
    clock.start();
    FreeLookupQueue();
    // Far less than the server's delay: the break flag stopped the request.
    EXPECT_LT(clock.elapsed(), 5000);
}
