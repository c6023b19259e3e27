// The NMEA reader on fixtures fed in odd chunks, and TGPS on a pty pair.
#include "RadioTestSupport.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/gps/GPS.h"
#include "radio/RadioFailure.h"
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// A sentence with its checksum.
QByteArray nmea(const QByteArray& body)
{
    uint8_t sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

struct TReaderLog {
    explicit TReaderLog(TNmeaReader& r)
    {
        r.OnValidFix = [this](TNmeaReader*, double lat, double lon, double, double) { Fixes.push_back({lat, lon}); };
        r.OnFixLoss = [this](TNmeaReader*) { ++Losses; };
        r.OnError = [this](TNmeaReader*, const QString& e) { Errors << e; };
        r.Tone = [](int, int) {};
    }
    std::vector<std::pair<double, double>> Fixes;
    int Losses = 0;
    QStringList Errors;
};
}  // namespace

TEST(NmeaReader, TalkersChunksAndEdgeCases)
{
    TNmeaReader r;
    TReaderLog log(r);
    const QByteArray stream = nmea("GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") +
                              "\n" +  // a stray line feed changes nothing
                              nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
                              nmea("GLGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    for (int i = 0; i < stream.size(); i += 7)
        r.Feed(stream.mid(i, 7));
    ASSERT_EQ(log.Fixes.size(), 1u);
    EXPECT_NEAR(log.Fixes[0].first, 48.1173, 1e-4);
    EXPECT_NEAR(log.Fixes[0].second, 11.516667, 1e-5);
    EXPECT_TRUE(r.HasMagVar());
    EXPECT_DOUBLE_EQ(r.MagVar(), -3.1);
    EXPECT_EQ(r.UTCTime(), QDateTime(QDate(2094, 3, 23), QTime(12, 35, 19), Qt::UTC));
    EXPECT_EQ(r.FixSatCount(), 8);
    EXPECT_EQ(r.FixMode(), "Automatic");
    EXPECT_EQ(r.FixSatSet(), (1u << 4) | (1u << 5) | (1u << 9) | (1u << 12) | (1u << 24));
    EXPECT_EQ(r.LatAsStr(), "N 48 07 02");
    EXPECT_TRUE(log.Errors.isEmpty()) << log.Errors.join('|').toStdString();

    // A checksum in lower case is refused.
    QByteArray lower = nmea("GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,,");
    const int star = lower.indexOf('*');
    lower.replace(star + 1, 2, lower.mid(star + 1, 2).toLower());
    if (lower.mid(star + 1, 2) != lower.mid(star + 1, 2).toUpper()) {
        r.Feed(lower);
        EXPECT_EQ(log.Errors.value(0), "Checksum failed");
    }
    // Status V keeps the position and reports the loss once.
    r.Feed(nmea("GPRMC,123521,V,,,,,,,230394,,"));
    EXPECT_EQ(log.Losses, 1);
    EXPECT_NEAR(r.LatInDeg(), 48.1173, 1e-4);
    EXPECT_EQ(r.LatAsStr(), "--");
    // A sentence that never ends is not kept growing.
    r.Feed("$GPRMC," + QByteArray(5000, '1'));
    r.Feed("\r");
    r.Feed(nmea("GPRMC,000000,A,0000.000,N,00000.000,E,0,0,010100,,"));
    EXPECT_EQ(log.Fixes.size(), 2u);
    EXPECT_EQ(r.LatAsStr(), "S 0 00 00");  // exactly 0 shows S
}

TEST(NmeaReader, BadFieldsAreErrors)
{
    TNmeaReader r;
    TReaderLog log(r);
    r.Feed(nmea("GPRMC,123519,A,48x7.038,N,01131.000,E,022.4,084.4,230394,,"));
    r.Feed(nmea("GPGGA,123519,4807.038,N,01131.000,E,x,08,0.9,545.4,M,,M,,"));
    r.Feed(nmea("GPGSA,A,x"));
    r.Feed("$GPRMC,no checksum\r");
    // Seconds no clock has, with a right checksum: refused before any cast.
    r.Feed(nmea("GPRMC,12351e300,A,4807.038,N,01131.000,E,022.4,084.4,230394,,"));
    // A position off the earth: latitude beyond 90, longitude beyond 180 degrees.
    r.Feed(nmea("GPRMC,123519,A,510300.000,N,00007.000,W,0.0,0.0,010125,,"));
    r.Feed(nmea("GPRMC,123519,A,9000.001,S,00007.000,W,0.0,0.0,010125,,"));
    r.Feed(nmea("GPRMC,123519,A,5130.000,N,18100.000,E,0.0,0.0,010125,,"));
    EXPECT_EQ(log.Errors, QStringList({"GPRMC is invalid", "GPGGA is invalid", "GPGSA is invalid", "Checksum failed",
                                       "GPRMC is invalid", "GPRMC is invalid", "GPRMC is invalid", "GPRMC is invalid"}));
    EXPECT_TRUE(log.Fixes.empty());
}

TEST(GPSPty, SentencesThroughTheSerialPort)
{
    TPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    const int receiver = ::open(QFile::encodeName(pty.PathB).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(receiver, 0);
    TGPS gps;
    TReaderLog log(gps);
    int comLoss = 0;
    gps.OnComLoss = [&](TGPS*) { ++comLoss; };
    ASSERT_TRUE(gps.ConnectComPort(pty.PathA, 4800, 8, 0, 0, 0, 0));
    gps.SetComTimeOut(300);
    const QByteArray s = nmea("GNRMC,010203,A,5130.000,N,00007.000,W,0.0,0.0,010125,,");
    ASSERT_EQ(::write(receiver, s.constData(), 10), 10);
    ASSERT_EQ(::write(receiver, s.constData() + 10, size_t(s.size() - 10)), s.size() - 10);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !log.Fixes.empty(); }, 5000));
    EXPECT_NEAR(log.Fixes[0].second, -0.116667, 1e-5);
    // Silent for the timeout: one loss, then nothing until sentences come.
    ASSERT_TRUE(ProcessEventsUntil([&] { return comLoss == 1; }, 5000));
    ProcessEventsUntil([&] { return comLoss > 1; }, 700);
    EXPECT_EQ(comLoss, 1);
    EXPECT_FALSE(gps.SetSysClock());
    // A rate the serial layer cannot take is refused with the port's message.
    ClearRecordedMessages();
    TGPS other;
    other.OnFailure = ShowingFailuresOf(TBackEndSource::GPS);  // as the receiver's owner does
    EXPECT_FALSE(other.ConnectComPort(pty.PathA, 128000, 8, 0, 0, 0, 0));
    bool said = false;
    for (const TRecordedMsg& m : RecordedMessages())
        said = said || m.Text.endsWith("GPS: Error open COM port!");
    EXPECT_TRUE(said) << (RecordedMessages().empty() ? std::string("none") : RecordedMessages().back().Text.toStdString());
    gps.DisconnectComPort();
    ::close(receiver);
}
