// SNTP against a loopback server, the clock's strip, the declination model
// on dipole fixtures and the heading dial.
#include "Utils/tests/support/TestSupport.h"
#include "app/clock/ClockForm.h"
#include "app/clock/SntpClient.h"
#include "app/compass/CompassDial.h"
#include "app/compass/MagneticModel.h"
#include "Utils/core/ZrException.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace {
// A one-shot SNTP server on a thread: answers the first request with what
// `make` builds from it (an empty answer: silence).
struct TSntpServer {
    // The constructor returns once the worker has published its port, so a test can build the
    // server's name from Port right away.
    explicit TSntpServer(std::function<QByteArray(const QByteArray&)> make) : Make(std::move(make))
    {
        Worker = std::thread([this] {
            // The socket is created inside the worker because a Qt socket must be used on the
            // thread it belongs to. No event loop runs there, so it is polled.
            QUdpSocket s;
            s.bind(QHostAddress::LocalHost, 0);
            Port = s.localPort();
            while (!Stop) {
                // The wait is cut into 50 ms slices so that Stop is noticed soon and the
                // destructor's join stays short.
                if (!s.hasPendingDatagrams() && !s.waitForReadyRead(50))
                    continue;
                QByteArray in(int(s.pendingDatagramSize()), '\0');
                QHostAddress from;
                quint16 port = 0;
                s.readDatagram(in.data(), in.size(), &from, &port);
                // Counted before Make runs, so a request that gets silence is counted as well.
                ++Requests;
                const QByteArray out = Make(in);
                if (!out.isEmpty())
                    s.writeDatagram(out, from, port);
            }
        });
        while (Port == 0)
            std::this_thread::yield();
    }
    ~TSntpServer()
    {
        // Stop has to be set before the join, or the loop would not end. The join itself is
        // required: destroying a joinable std::thread terminates the program.
        Stop = true;
        Worker.join();
    }
    std::function<QByteArray(const QByteArray&)> Make;
    // Port, Stop and Requests are shared between the worker and the test's thread, hence atomic.
    // Port 0 means not bound yet.
    std::atomic<quint16> Port{0};
    std::atomic<bool> Stop{false};
    std::atomic<int> Requests{0};
    std::thread Worker;
};

void putStamp(QByteArray& b, int at, uint64_t v)
{
    // Network byte order: i = 0 shifts by 56 and writes the top byte, i = 7 shifts by 0 and writes
    // the lowest.
    for (int i = 0; i < 8; ++i)
        b[at + i] = char(v >> (56 - 8 * i));
}

// A reply 2.5 s ahead of the local clock.
QByteArray reply(const QByteArray& request, int stratum = 2, bool echo = true)
{
    QByteArray b(48, '\0');
    // The first byte packs leap indicator 0, version 4 and mode 4 (server): (4 << 3) | 4 = 36.
    b[0] = char((4 << 3) | 4);
    b[1] = char(stratum);
    // A client recognises its answer by its own transmit stamp (bytes 40 to 47) coming back as the
    // originate stamp (bytes 24 to 31). Without the echo these bytes stay zero.
    if (echo)
        b.replace(24, 8, request.mid(40, 8));
    // Receive and transmit stamps are equal, so the server seems to take no time and the computed
    // offset stays close to 2.5 s.
    const uint64_t now = UnixMsToNtp(QDateTime::currentMSecsSinceEpoch() + 2500);
    putStamp(b, 32, now);
    putStamp(b, 40, now);
    return b;
}

// Each term holds six numbers: n, m, g, h and the yearly changes of g and h. All six must be
// given, since v[5] is read below. If two terms name the same n and m, the later one wins.
QByteArray modelText(double epoch, const QList<QList<double>>& terms)
{
    // Every term up to 12 12, the given ones filled in.
    QByteArray t = QByteArray::number(epoch, 'f', 1) + "            WMM-TEST        01/01/2015\n";
    // m runs from 0 to n, which makes 90 rows for n = 1 to 12. Rows not given are zero and add
    // nothing to the field.
    for (int n = 1; n <= 12; ++n)
        for (int m = 0; m <= n; ++m) {
            QList<double> v = {double(n), double(m), 0, 0, 0, 0};
            for (const auto& term : terms)
                if (int(term[0]) == n && int(term[1]) == m)
                    v = term;
            t += QString::asprintf("%2d %2d %10.1f %10.1f %8.1f %8.1f\n", n, m, v[2], v[3], v[4], v[5]).toLatin1();
        }
    return t + "999999999999999999999999999999999999999999999999\n";
}
}  // namespace

TEST(Sntp, StampsAcrossTheEras)
{
    // The 32-bit seconds of an NTP stamp wrap in February 2036, so a stamp alone does not tell its
    // era. The second argument of NtpToUnixMs supplies a time near the right one.
    const int64_t now = QDateTime(QDate(2040, 6, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    EXPECT_EQ(NtpToUnixMs(UnixMsToNtp(now), now), now);  // after 2036: era 1
    const int64_t before = QDateTime(QDate(2035, 12, 31), QTime(23, 0), Qt::UTC).toMSecsSinceEpoch();
    EXPECT_EQ(NtpToUnixMs(UnixMsToNtp(before), now), before);
    QString host;
    uint16_t port = 0;
    ASSERT_TRUE(SplitTimeServer("pool.example:1234", host, port));
    EXPECT_EQ(host, "pool.example");
    EXPECT_EQ(port, 1234);
    ASSERT_TRUE(SplitTimeServer("[::1]:99", host, port));
    EXPECT_EQ(host, "::1");
    // port still holds 99 from the call before, so 123 shows that the default is really written.
    ASSERT_TRUE(SplitTimeServer("time.example", host, port));
    EXPECT_EQ(port, 123);
    EXPECT_FALSE(SplitTimeServer("host:0", host, port));
    EXPECT_FALSE(SplitTimeServer("", host, port));
}

TEST(Sntp, LoopbackServerCases)
{
    {
        TSntpServer server([](const QByteArray& q) { return reply(q); });
        const QString name = "127.0.0.1:" + QString::number(server.Port.load());
        const TSntpResult r = SntpExchange(name, 3000);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        EXPECT_NEAR(r.OffsetSeconds, 2.5, 0.2);
        // The text is compared up to "2." because the fraction varies with the delay of the
        // exchange.
        EXPECT_TRUE(SynchronizeReport(name, r).startsWith("Time synchronize via: \r\n" + name + "\r\nTime deviation was: 2."));
    }
    struct {
        std::function<QByteArray(const QByteArray&)> Make;
        const char* Error;
    } bad[] = {
        {[](const QByteArray& q) { return reply(q, 2, false); }, "reply to another request"},
        {[](const QByteArray& q) { return reply(q, 0); }, "server not synchronised"},
        {[](const QByteArray& q) { return reply(q).left(40); }, "short packet"},
        {[](const QByteArray&) { return QByteArray(); }, "no answer"},
    };
    // Each case breaks one thing in an otherwise good reply: no echo, stratum 0, 40 bytes instead
    // of 48, or no datagram at all. The timeout is kept at 600 ms because the silent case waits it
    // out. The user's report is the same for all four; the reason stays in r.Error.
    for (const auto& c : bad) {
        TSntpServer server(c.Make);
        const QString name = "127.0.0.1:" + QString::number(server.Port.load());
        const TSntpResult r = SntpExchange(name, 600);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Error, c.Error);
        EXPECT_EQ(SynchronizeReport(name, r), "Error synchronize time via: \r\n" + name);
    }
}

TEST(Sntp, TwoRequestsOneExchange)
{
    TSntpServer server([](const QByteArray& q) { return reply(q); });
    const QString name = "127.0.0.1:" + QString::number(server.Port.load());
    QStringList reports;
    SetSynchronizeTimeReport([&](const QString& t) { reports << t; });
    EXPECT_TRUE(SynchronizeTime(name));
    EXPECT_FALSE(SynchronizeTime(name));  // the first still runs
    ASSERT_TRUE(ProcessEventsUntil([&] { return !reports.isEmpty(); }, 5000));
    // One request at the server shows that the refused second call sent nothing.
    EXPECT_EQ(server.Requests, 1);
    EXPECT_TRUE(reports[0].contains("Time deviation was: 2."));
    EXPECT_FALSE(SynchronizeTime(""));
    // The callback refers to the local reports list, so the thread is ended and the callback
    // cleared before the list goes out of scope.
    FreeSynchronizeTimeThread();
    SetSynchronizeTimeReport({});
}

TEST(ClockSkin, StripAndRows)
{
    const TClockSkin skin = LoadClockSkin(QString(KAVRO_SOURCE_DIR) + "/data/Skins/Default/");
    // The strip holds the digits 0 to 9 in cells of equal width plus one cell for the dots.
    // "12:34:56" therefore takes six digit cells and two dots cells.
    EXPECT_EQ(skin.AllDigits.width(), 10 * skin.DigitWidth + skin.DotsWidth);
    const QImage one = DrawClockDigits(skin, "12:34:56");
    EXPECT_EQ(one.width(), 6 * skin.DigitWidth + 2 * skin.DotsWidth);
    EXPECT_EQ(one.height(), skin.AllDigits.height());
    const QImage two = DrawClockDigits(skin, "12:34:56", "01:02:03");
    EXPECT_EQ(two.height(), 2 * skin.AllDigits.height());
    // The digit 8's cell is copied where "8" stands.
    EXPECT_EQ(DrawClockDigits(skin, "88:88:88").copy(0, 0, skin.DigitWidth, one.height()),
              skin.AllDigits.copy(8 * skin.DigitWidth, 0, skin.DigitWidth, one.height()));
    QTemporaryDir empty;
    EXPECT_THROW(LoadClockSkin(empty.path()), EZrException);
}

TEST(MagneticModel, DipolesAgainstTheirClosedForm)
{
    EXPECT_EQ(JulianDayNumber(2000, 1, 1), 2451545);
    // An axial dipole has no east component anywhere: exactly 0.
    const TMagneticModel axial = ParseMagneticModel(modelText(2015.0, {{1, 0, -29000, 0, 0, 0}}));
    // The result can be compared exactly because every term with m above 0 is zero, so nothing
    // contributes to the east component.
    for (double lat : {-60.0, 0.0, 33.3, 80.0})
        EXPECT_EQ(MagneticDeclination(axial, 0.3, lat, 17, JulianDayNumber(2016, 5, 1)), 0.0);
    // A tilted dipole on the equator: D = atan2(g11 sin(lon) - h11 cos(lon), -g10),
    // with g and h moved by their yearly change (an epoch over five years old).
    const double g10 = -29400, g11 = -1450, h11 = 4650, dg11 = 10, dh11 = -25;
    const TMagneticModel tilted = ParseMagneticModel(modelText(2015.0, {{1, 0, g10, 0, 0, 0}, {1, 1, g11, h11, dg11, dh11}}));
    const int jdn = JulianDayNumber(2021, 7, 1);
    // From 2015-01-01 to 2021-07-01 is 2373 days, so t is about 6.497 years. That moves g11 to
    // about -1385.0 and h11 to about 4487.6, which gives roughly -8.7 degrees at longitude 0.
    const double t = (jdn - JulianDayNumber(2015, 1, 1)) / 365.25;
    for (double lon : {-120.0, -30.0, 0.0, 45.0, 170.0}) {
        const double rl = lon * M_PI / 180;
        const double expected =
            std::atan2((g11 + t * dg11) * std::sin(rl) - (h11 + t * dh11) * std::cos(rl), -g10) * 180 / M_PI;
        EXPECT_NEAR(MagneticDeclination(tilted, 0, 0, lon, jdn), expected, 1e-9) << lon;
        // Going from 0 to 5 must not change the angle: a dipole's north and east components shrink
        // by the same factor with distance.
        EXPECT_NEAR(MagneticDeclination(tilted, 5, 0, lon, jdn), expected, 1e-9) << lon;
    }
    EXPECT_THROW(ParseMagneticModel("2015.0\n 1  0 -29000 0 0 0\n"), EZrException);  // stops before 12 12
    EXPECT_THROW(ParseMagneticModel("2015.0\n 1  x\n"), EZrException);
    // Numbers no model has are refused where they are read, never cast or
    // carried into the date arithmetic.
    EXPECT_THROW(ParseMagneticModel(modelText(2e9, {{1, 0, -29000, 0, 0, 0}})), EZrException);
    // The same limit on the negative side; modelText writes the row table in full, so just the
    // epoch is at fault.
    EXPECT_THROW(ParseMagneticModel(modelText(-2e9, {{1, 0, -29000, 0, 0, 0}})), EZrException);
    EXPECT_THROW(ParseMagneticModel("2015.0\n 1e10 0 -29000 0 0 0\n"), EZrException);
    EXPECT_THROW(ParseMagneticModel("2015.0\n 1 -1e10 -29000 0 0 0\n"), EZrException);
}

TEST(MagneticModel, FileLookupAndCache)
{
    QTemporaryDir data, program;
    // With the file in neither folder the lookup gives an empty name. Next the program folder
    // serves as the fallback, and at the end the data folder wins over it, with its trailing slash
    // not doubled.
    EXPECT_EQ(FindMagneticModelFile(data.path(), program.path()), QString());
    ASSERT_TRUE(WriteTestFile(program.path() + "/WMM.cof", modelText(2020.0, {{1, 0, -29000, 0, 0, 0}})));
    EXPECT_EQ(FindMagneticModelFile(data.path(), program.path()), program.path() + "/WMM.cof");
    ASSERT_TRUE(WriteTestFile(data.path() + "/WMM.cof", modelText(2020.0, {{1, 0, -29000, 0, 0, 0}})));
    EXPECT_EQ(FindMagneticModelFile(data.path() + "/", program.path()), data.path() + "/WMM.cof");
}

TEST(CompassDial, ScaleAndSetters)
{
    ThhAvComp dial;
    dial.resize(260, 73);
    // Bearings wrap at 360, so 370 reads back as 10.
    dial.SetBearing(370);
    EXPECT_EQ(dial.Bearing(), 10);
    // Both magnetic switches are off so that the heading shown is the bearing set, with no
    // declination added.
    dial.IsMagnetic = false;
    dial.ShowMagnetic = false;
    dial.SetBearing(355);
    // N 10 px right of the centre and 330 50 px left of it.
    const auto labels = dial.ScaleLabels(dial.DisplayedHeading(), 260);
    auto xOf = [&](const QString& text) {
        for (const auto& l : labels)
            if (l.Text == text)
                return l.X;
        // A missing label gives a position far off the dial, so the comparison fails instead of
        // matching by chance.
        return -1000;
    };
    // The scale runs at 2 px per degree around the centre at 130. North is 5 degrees right of 355,
    // hence 10 px, and 330 is 25 degrees left, hence 50 px.
    EXPECT_EQ(xOf("N"), 130 + 10);
    EXPECT_EQ(xOf("330"), 130 - 50);
    dial.FullBearing = false;
    EXPECT_EQ(dial.ScaleLabels(355, 260).size(), labels.size());
    // grab() paints at once, so the count taken next already includes this drawing.
    const QImage first = dial.grab().toImage();
    const int drawn = dial.DrawCount();
    dial.SetBearing(355);  // same value: no redraw asked
    // A repaint that had been asked for would run here and raise the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(dial.DrawCount(), drawn);
    // A course 120 degrees off draws the pointer mirrored, pointing down.
    dial.ShowCourse = true;
    // 355 + 120 goes past the full circle on purpose, so the angle between course and bearing is
    // tested across north. Every ToFrom() check follows a grab(), so it reads the state after a
    // drawing.
    dial.SetCourse(355 + 120);
    dial.grab();
    EXPECT_FALSE(dial.ToFrom());
    dial.SetCourse(355 + 90);  // exactly 90 counts as behind
    dial.grab();
    EXPECT_FALSE(dial.ToFrom());
    dial.SetCourse(355 + 30);
    dial.grab();
    EXPECT_TRUE(dial.ToFrom());
    // Yellow cardinal letters show on the dark scale.
    dial.CardinalColor = QColor(255, 255, 0);
    const QImage img = dial.grab().toImage();
    bool yellow = false;
    // N stands around x = 140, so the search covers 30 px from the centre and the top 30 rows. One
    // pixel with strong red and green and little blue is enough, which leaves room for smoothed
    // letter edges.
    for (int x = 130; x < 160; ++x)
        for (int y = 0; y < 30; ++y)
            if (img.pixelColor(x, y).red() > 200 && img.pixelColor(x, y).green() > 200 && img.pixelColor(x, y).blue() < 80)
                yellow = true;
    EXPECT_TRUE(yellow);
    EXPECT_FALSE(first.isNull());
}
