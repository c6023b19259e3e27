// The solar indices: the bulletin and sunspot parsers as tables, the
// download against a loopback https server, and the propagation panel
// offscreen.
#include "Utils/tests/support/TrustedTLSServer.h"
#include "app/online/PropagationForm.h"
#include "app/online/SolarIndex.h"
#include "Utils/core/Utils_String.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/tests/support/TestSupport.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Two pure tables feed text to ParseWWVBulletin and ParseSunspots, and two fixtures then drive the
// record behind SolarIndex(), one through the download thread and one through the panel that shows
// it. That record is process-wide, so both fixtures reset it before and after a test; -1 in FSFI
// or FSSN means not loaded. For a download, the ini addresses and the MainIni hook must be in
// place before StartSolarIndexUpdate. The thread hands its results over through the event queue,
// so events have to be processed before the record is read.
QByteArray solarFixture(const char* name) { return TTestHTTPServer::ReadFixture(QStringLiteral(KAVRO_TEST_DATA "/") + name); }

class SolarIndexFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(Server.Error.isEmpty()) << Server.Error.toStdString();
        Main = std::make_unique<TZrIniFile>(FDir.filePath(QStringLiteral("kavro.ini")));
        Main->WriteString(QStringLiteral("SolarIndex"), QStringLiteral("NOAAURL"), Server.Url());
        // This address ends in an extra slash and NOAAURL does not, while the tests expect
        // requests for exactly /text/wwv.txt and /solarxml.php, so the joining of address and path
        // must cope with both forms.
        Main->WriteString(QStringLiteral("SolarIndex"), QStringLiteral("SolarDataURL"), Server.Url() + u'/');
        // The hook captures this fixture, so TearDown has to clear it before Main is destroyed.
        StationHooks().MainIni = [this] { return Main.get(); };
        SolarIndex() = TSolarIndex();
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // The thread goes first: while it lives it may still need the ini behind the hook or queue
        // values for the record that is reset below.
        FreeSolarIndexThread();
        StationHooks().MainIni = nullptr;
        SolarIndex() = TSolarIndex();
    }
    // One download to its end, with every hand-over it queued delivered.
    bool RunUpdate()
    {
        // Returns false when no thread was started or it has not finished within 20 seconds; a
        // refused or failed answer still counts as a completed run.
        StartSolarIndexUpdate();
        TGetSolarIndexThread* t = SolarIndexThread();
        if (!t || !ProcessEventsUntil([t] { return t->isFinished(); }, 20000))
            return false;
        // isFinished can turn true while hand-overs still wait in this thread's queue, so one more
        // pass delivers them before the caller looks at the record.
        QCoreApplication::processEvents();
        return true;
    }

    QTemporaryDir FDir;
    TTrustedTLSServer Server;
    std::unique_ptr<TZrIniFile> Main;
};

}  // namespace

TEST(SolarBulletin, Table)
{
    const QString real = QString::fromLatin1(solarFixture("wwv.txt"));
    // Sfi, A and K are compared only where Match is true, so the refused rows leave them at 0. The
    // A value 4294967296 is 2^32: cut to 32 bits it would become 0 and look like a valid index, so
    // the range must be checked before narrowing.
    struct TCase {
        const char* Name;
        QString Text;
        bool Match;
        int Sfi, A;
        double K;
    } cases[] = {
        {"the real layout", real, true, 152, 9, 2.33},
        {"K without decimals", QStringLiteral("Solar flux 70 and estimated planetary A-index 48.\nThe estimated "
                                              "planetary K-index at 0300 UTC on 5 May was 6."),
         true, 70, 48, 6},
        {"no K line", QString(real).replace(QStringLiteral("was 2.33."), QString()), false, 0, 0, 0},
        {"flux too large", QString(real).replace(QStringLiteral("flux 152"), QStringLiteral("flux 99999999999")), false,
         0, 0, 0},
        {"A too large", QString(real).replace(QStringLiteral("A-index 9"), QStringLiteral("A-index 4294967296")), false,
         0, 0, 0},
        {"no flux", QStringLiteral("Solar-terrestrial indices follow."), false, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearRecordedMessages();
        // Starting from -1, a match that left an output unset would show up in the comparisons
        // below.
        int32_t sfi = -1, a = -1;
        double k = -1;
        EXPECT_EQ(ParseWWVBulletin(c.Text, sfi, a, k), c.Match);
        EXPECT_TRUE(RecordedMessages().empty()) << "no box for text from the internet";
        if (c.Match) {
            EXPECT_EQ(sfi, c.Sfi);
            EXPECT_EQ(a, c.A);
            EXPECT_DOUBLE_EQ(k, c.K);
        }
    }
}

TEST(SolarBulletin, SunspotsOfTheFirstElement)
{
    EXPECT_EQ(ParseSunspots(QString::fromLatin1(solarFixture("solarxml.xml"))), 123);
    // Text that is no number, an empty element and a missing element give the same -1, which
    // SetSSN then refuses.
    EXPECT_EQ(ParseSunspots(QStringLiteral("<solar><sunspots>abc</sunspots></solar>")), -1);
    EXPECT_EQ(ParseSunspots(QStringLiteral("<solar><sunspots></sunspots></solar>")), -1);
    EXPECT_EQ(ParseSunspots(QStringLiteral("<solar><aindex>5</aindex></solar>")), -1);
    // Zero is a real sunspot count and must stay distinct from -1. The mixed case of the tag also
    // shows that element names match regardless of case.
    EXPECT_EQ(ParseSunspots(QStringLiteral("<SunSpots>0</SunSpots>")), 0);
}

TEST(SolarBulletin, RecordRefusesPartialSets)
{
    TSolarIndex r;
    // One negative value rejects the whole set: 150 is valid here, yet FSFI stays -1 because A is
    // missing, and the source text is not taken either.
    r.SetSolarIndex(150, -1, 2, QStringLiteral("x"));
    r.SetSolarIndex(150, 5, -1, QStringLiteral("x"));
    EXPECT_EQ(r.FSFI, -1);
    EXPECT_EQ(r.FUpdatedBy, QString());
    r.SetSSN(-1);
    EXPECT_EQ(r.FSSN, -1);
    // Zeros are valid readings, so the refusal has to test for below zero, not for zero.
    r.SetSolarIndex(0, 0, 0, QStringLiteral("Telnet: dx.example"));
    EXPECT_EQ(r.FSFI, 0);
    EXPECT_EQ(r.FUpdatedBy, QStringLiteral("Telnet: dx.example"));
}

TEST_F(SolarIndexFixture, DownloadSetsTheIndicesWithTheSourceAndTheSunspots)
{
    Server.Route("/text/wwv.txt", TTestHTTPServer::TAnswer{.Body = solarFixture("wwv.txt")});
    Server.Route("/solarxml.php", TTestHTTPServer::TAnswer{.Body = solarFixture("solarxml.xml"), .ContentType = "text/xml"});
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(SolarIndex().FSFI, 152);
    EXPECT_EQ(SolarIndex().FA, 9);
    EXPECT_DOUBLE_EQ(SolarIndex().FK, 2.33);
    EXPECT_EQ(SolarIndex().FUpdatedBy, Server.Url(QStringLiteral("/text/wwv.txt")));
    // The stamp is a date counted in days; a wide lower bound proves that it was set without tying
    // the test to the clock.
    EXPECT_GT(SolarIndex().FUpdated, 40000.0);
    EXPECT_EQ(SolarIndex().FSSN, 123);

    // A second answer without a K line and with junk sunspots changes nothing.
    const TSolarIndex before = SolarIndex();
    Server.Route("/text/wwv.txt", TTestHTTPServer::TAnswer{
                                      .Body = solarFixture("wwv.txt").replace("was 2.33.", "")});
    Server.Route("/solarxml.php", TTestHTTPServer::TAnswer{.Body = "<solar><sunspots>abc</sunspots></solar>"});
    ASSERT_TRUE(RunUpdate());
    // Two requests prove that the second run did reach the server, so the unchanged values come
    // from refusing the answer and not from skipping the download.
    EXPECT_EQ(Server.CountRequests("/text/wwv.txt"), 2);
    EXPECT_EQ(SolarIndex().FSFI, 152);
    // An equal stamp shows that the record was not written again, which the equal index values
    // alone could not tell.
    EXPECT_EQ(SolarIndex().FUpdated, before.FUpdated);
    EXPECT_EQ(SolarIndex().FSSN, 123);
}

TEST_F(SolarIndexFixture, JunkAndFailuresLeaveTheRecordWithoutABox)
{
    Server.Route("/text/wwv.txt",
                 TTestHTTPServer::TAnswer{.Body = solarFixture("wwv.txt").replace("flux 152", "flux 99999999999")});
    // The body holds a readable count of 5, so only the 404 status can keep FSSN at -1.
    Server.Route("/solarxml.php", TTestHTTPServer::TAnswer{.Status = "404 Not Found", .Body = "<sunspots>5</sunspots>"});
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(SolarIndex().FSFI, -1);
    EXPECT_EQ(SolarIndex().FSSN, -1);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(SolarIndexFixture, AnOverlongAnswerIsRefusedAtTheCap)
{
    // Announced as 50 MB, one line without a break; the first megabytes are sent.
    QByteArray body = "Solar flux 152 and estimated planetary A-index 9. ";
    body += QByteArray(2 * 1024 * 1024, 'x');
    Server.Route("/text/wwv.txt", TTestHTTPServer::TAnswer{.Body = body + "was 2.33.", .ContentLength = 50LL * 1024 * 1024});
    Server.Route("/solarxml.php", TTestHTTPServer::TAnswer{.Body = QByteArray(200 * 1024, 'y')});
    // A failing ASSERT_TRUE inside the lambda leaves only the lambda; the checks below still run.
    const int64_t growth = PeakResidentGrowthKiB([&] { ASSERT_TRUE(RunUpdate()); });
    EXPECT_EQ(SolarIndex().FSFI, -1);
    EXPECT_EQ(SolarIndex().FSSN, -1);
    // The limit is 32 MiB, under the 50 MiB announced, so memory filled to the announced length
    // would fail here.
    EXPECT_LT(growth, 32 * 1024) << "KiB";
}

TEST_F(SolarIndexFixture, PlainHttpAddressesAreNotAsked)
{
    // This server would answer with a good bulletin, so an empty request list together with FSFI
    // at -1 shows that the address was turned down before a request was sent.
    TTestHTTPServer plain;
    ASSERT_TRUE(plain.Listen());
    plain.Route("/text/wwv.txt", TTestHTTPServer::TAnswer{.Body = solarFixture("wwv.txt")});
    Main->WriteString(QStringLiteral("SolarIndex"), QStringLiteral("NOAAURL"), plain.Url());
    Main->WriteString(QStringLiteral("SolarIndex"), QStringLiteral("SolarDataURL"), plain.Url());
    ASSERT_TRUE(RunUpdate());
    EXPECT_TRUE(plain.Requests.empty());
    EXPECT_EQ(SolarIndex().FSFI, -1);
}

TEST_F(SolarIndexFixture, AStopRequestHandsOverNothing)
{
    // The delay of 400 ms keeps the first answer pending long enough for the stop to arrive in the
    // middle of the download.
    Server.Route("/text/wwv.txt", TTestHTTPServer::TAnswer{.Body = solarFixture("wwv.txt"), .DelayMs = 400});
    Server.Route("/solarxml.php", TTestHTTPServer::TAnswer{.Body = solarFixture("solarxml.xml")});
    StartSolarIndexUpdate();
    // Waiting for the request makes sure the thread is really under way; stopping it earlier would
    // test nothing but the start.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.CountRequests("/text/wwv.txt") == 1; }));
    FreeSolarIndexThread();
    // Delivers whatever the freed thread might have left in the queue, so the -1 values below mean
    // that nothing was handed over.
    QCoreApplication::processEvents();
    EXPECT_EQ(SolarIndex().FSFI, -1);
    EXPECT_EQ(SolarIndex().FSSN, -1);
    // The bulletin is fetched before the sunspots, so a stop during the first must keep the second
    // address from being asked.
    EXPECT_EQ(Server.CountRequests("/solarxml.php"), 0);
}

// --- The panel ----------------------------------------------------------------------

namespace {
class PropagationPanelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        SolarIndex() = TSolarIndex();
        SetMonthNames({"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
                      {"January", "February", "March", "April", "May", "June", "July", "August", "September",
                       "October", "November", "December"});
        // A fixed clock makes the tool tip predictable: 14 * 60 + 7 = 847 minutes, and 847 / 1440
        // is the part of the day that reads 14:07.
        SetLocalNowSource([] { return EncodeDate(2026, 3, 5) + (14 * 60 + 7) / 1440.0; });
        View = std::make_unique<TZrIniFile>(FDir.filePath(QStringLiteral("kavro_view.ini")));
    }
    void TearDown() override
    {
        SetLocalNowSource({});
        SolarIndex() = TSolarIndex();
    }
    QTemporaryDir FDir;
    std::unique_ptr<TZrIniFile> View;
};
}  // namespace

TEST_F(PropagationPanelFixture, TextsAndHint)
{
    auto form = std::make_unique<TPropagationForm>(nullptr, View.get());
    form->show();
    EXPECT_EQ(PropagationForm(), form.get());
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->SunIndexLabel->text(), QStringLiteral("Solar indexes are not loaded!"));
    EXPECT_EQ(form->SunIndexLabel->toolTip(), QString());

    // The rows also fix how K is written: 2.33 keeps its decimals, while 6 and 0 appear without a
    // separator.
    struct TCase {
        int Sfi, A;
        double K;
        const char* Text;
    } cases[] = {{152, 9, 2.33, "SFI=152 A=9 K=2.33"}, {0, 0, 0, "SFI=0 A=0 K=0"}, {70, 48, 6, "SFI=70 A=48 K=6"}};
    for (const TCase& c : cases) {
        SolarIndex().SetSolarIndex(c.Sfi, c.A, c.K, QStringLiteral("https://services.swpc.noaa.gov/text/wwv.txt"));
        // Storing values does not have to touch the label; this call brings the record's current
        // state to the open panel.
        SolarIndex().ShowSolarIndex();
        EXPECT_EQ(form->SunIndexLabel->text(), QString::fromLatin1(c.Text));
    }
    EXPECT_EQ(form->SunIndexLabel->toolTip(),
              QStringLiteral("Updated: 05-Mar-2026 at 14:07\r\nUpdated by: https://services.swpc.noaa.gov/text/wwv.txt"));
    SetProgramDecimalSeparator(QLatin1Char(','));
    SolarIndex().SetSolarIndex(152, 9, 2.33, QStringLiteral("Telnet: dx.example"));
    SolarIndex().ShowSolarIndex();
    // The separator is process-wide, so it is put back at once. The label already holds its
    // finished text, so the check for "2,33" below still applies.
    SetProgramDecimalSeparator(QLatin1Char('.'));
    EXPECT_EQ(form->SunIndexLabel->text(), QStringLiteral("SFI=152 A=9 K=2,33"));
    EXPECT_TRUE(form->SunIndexLabel->toolTip().endsWith(QStringLiteral("Updated by: Telnet: dx.example")));
    form.reset();
    EXPECT_EQ(PropagationForm(), nullptr);
    SolarIndex().ShowSolarIndex();  // no window: nothing
}

TEST_F(PropagationPanelFixture, ColourFontAndTransparentAreKeptInTheView)
{
    {
        // This form lives only inside the block, so the second one can get the colour, font size
        // and tick only through View.
        TPropagationForm form(nullptr, View.get());
        form.SetColor(QColor(0, 0, 255));
        QFont f = form.SunIndexLabel->font();
        f.setPointSize(17);
        form.SunIndexLabel->setFont(f);
        form.TransparentMenu->setChecked(true);
        // Translucency depends on the desktop, the tick does not; that is why the second form is
        // asked for isChecked and not for IsTranslucent.
        EXPECT_EQ(form.IsTranslucent(), CompositorRuns()) << "opaque without a compositor";
    }
    TPropagationForm again(nullptr, View.get());
    EXPECT_EQ(again.Color(), QColor(0, 0, 255));
    EXPECT_EQ(again.SunIndexLabel->font().pointSize(), 17);
    EXPECT_TRUE(again.TransparentMenu->isChecked());
}
