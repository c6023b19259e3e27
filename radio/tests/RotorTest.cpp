// Rotors: each kind's bytes, templates, the turn rules and the choice by
// radio and band; a controller fake on a pty pair, PstRotatorAZ on loopback
// UDP and the universal HTTP rotor on a local HTTP server.
#include "RadioTestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestHTTPServer.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/TrxData.h"
#include "radio/RadioFailure.h"
#include "radio/rotors/Rotor.h"
#include <QFile>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <poll.h>
#include <unistd.h>

namespace {
// A radio pair for a test: radio 1 active, without a back end,
// transmitting on `hz`, given to the rotors as the program's link does.
struct TRotorTestRadio {
    // Both hooks capture this object, so it has to stay alive while a rotor may ask for the
    // frequency or the radio number.
    explicit TRotorTestRadio(uint64_t hz)
    {
        Pair.TrxData(1).OpenRadio(catNoRadio);
        Pair.TrxData(1).SetTrxFreqRx(hz);
        Pair.TrxData(1).SetTrxFreqTx(hz);
        RotorHooks().ActiveTxFreq = [this] { return Pair.Active().TrxFreqTx(); };
        RotorHooks().ActiveRadioNumber = [this] { return Pair.ActiveNumber(); };
    }
    // The hooks are cleared while Pair still exists, because members are destroyed after this
    // body. Without it, a later test's rotor would call into a dead object.
    ~TRotorTestRadio()
    {
        RotorHooks().ActiveTxFreq = nullptr;
        RotorHooks().ActiveRadioNumber = nullptr;
    }
    TTrx Pair;
};

// Builds the 13-byte packet of this controller: the head padded with zero bytes to 11, then the
// command byte, then 0x20. The head "W3650" is 5 bytes, so 6 zeros follow it. A head may be at
// most 11 bytes long.
QByteArray spid(QByteArray head, char command)
{
    head.append(QByteArray(11 - head.size(), '\0'));
    return head + command + '\x20';
}

// Collects what the rotor has written while events keep running, since the rotor may need the
// event loop to send. On a timeout it returns what came so far, so the caller's comparison shows
// the partial bytes. It can also return more than wanted, which makes surplus output fail an exact
// comparison.
QByteArray readPty(int fd, int wanted, int ms)
{
    QByteArray got;
    ProcessEventsUntil([&] {
        pollfd p{fd, POLLIN, 0};
        // The descriptor is opened in blocking mode, so a read without this zero-timeout poll
        // would stop the event loop until data came.
        while (::poll(&p, 1, 0) > 0) {
            char buf[64];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, int(n));
        }
        return got.size() >= wanted;
    }, ms);
    return got;
}

struct TRotorsFile {
    QTemporaryDir Dir;
    QString File() const { return Dir.path() + "/Rotors.ini"; }
    // ASSERT_TRUE leaves just this function on a failure; the calling test runs on and fails at
    // its own checks.
    void Write(const QByteArray& text) const { ASSERT_TRUE(WriteTestFile(File(), text)); }
};
}  // namespace

TEST(RotorCommands, BytesOfEachKind)
{
    // The literals are split after "\x02" because a hex escape takes as many hex digits as follow
    // it: the 0 of "090" or the A of "AG270" would otherwise become part of the escape.
    struct {
        TRotorType Kind;
        int Bearing;
        QByteArray Turn;
    } cases[] = {
        {trYaesu, 5, "S\rX2\rM005\r"},
        {trOrion, 45, "#045\r"},
        {trRC2800x, 7, "A7\r"},
        {trHyGain_DCU_1, 123, "AP1123;\rAM1;\r"},
        {trProSisTel_C, 90, "\x02" "090\r"},
        {trProSisTel_D, 270, "\x02" "AG270\r"},
        {trAlpha_Spid, 5, spid("W3650", 0x2F)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RotorTurnCommand(c.Kind, c.Bearing), c.Turn) << RotorTypeName(c.Kind).toStdString();
    EXPECT_EQ(RotorStartCommand(trYaesu), "C\r");
    EXPECT_EQ(RotorStartCommand(trProSisTel_D), "\x02" "AS\r");
    EXPECT_EQ(RotorStartCommand(trAlpha_Spid), spid("W", 0x1F));
    EXPECT_EQ(RotorStopCommand(trOrion), "S\r");
    EXPECT_EQ(RotorStopCommand(trHyGain_DCU_1), "AS1;\r");
    EXPECT_EQ(RotorStopCommand(trProSisTel_C), "G977\r");
    // The controller's stop packet, never the text "ST0;".
    EXPECT_EQ(RotorStopCommand(trAlpha_Spid), spid("W", 0x0F));
    EXPECT_EQ(RotorStopCommand(trAlpha_Spid).size(), 13);
    // Bearing plus correction wraps into 0 to 359: 355 + 10 = 365 gives 5, and 10 - 20 = -10 gives
    // 350.
    EXPECT_EQ(RotorBearing(355, 10), 5);
    EXPECT_EQ(RotorBearing(10, -20), 350);
    // A correction at the ends of the integer range turns by its remainder.
    EXPECT_EQ(RotorBearing(359, std::numeric_limits<int>::max()), 126);
    EXPECT_EQ(RotorBearing(-1, std::numeric_limits<int>::min()), 231);
    EXPECT_EQ(RotorTypeByName("Universal UDP rotor"), 12);
    EXPECT_EQ(RotorTypeByName("nothing"), 0);
    EXPECT_EQ(RotorTypeName(99), "None");
}

TEST(RotorCommands, TemplatesAndPstXml)
{
    QString out;
    // <Degree3> pads the bearing to three digits and <Degree> does not. A text without a
    // placeholder passes unchanged, but a misspelled placeholder makes the fill fail.
    ASSERT_TRUE(FillRotorTemplate("AZ<Degree3>;GO", 7, out));
    EXPECT_EQ(out, "AZ007;GO");
    ASSERT_TRUE(FillRotorTemplate("AZ<Degree>;", 7, out));
    EXPECT_EQ(out, "AZ7;");
    ASSERT_TRUE(FillRotorTemplate("PLAIN", 7, out));
    EXPECT_EQ(out, "PLAIN");
    EXPECT_FALSE(FillRotorTemplate("AZ<Degreex>", 7, out));
    // The frequency goes in as Hz divided by ten, 14025000 becoming 1402500, and the five XML
    // special characters of the call are escaped.
    EXPECT_EQ(PstRotatorTurnXml(90, "R1<&>\"'", 14025000, 2),
              "<PST><AZIMUTH>90</AZIMUTH><CALL>R1&lt;&amp;&gt;&quot;&apos;</CALL><FREQUENCY>1402500</FREQUENCY>"
              "<RADIO>2</RADIO><LP>0</LP></PST>");
}

TEST(RotorList, ChoiceByRadioAndBandAndTurnRules)
{
    TRotorsFile f;
    // There is no Rotor4, so Rotor5 is not loaded. Rotor2 names no bands and so serves radio 1 on
    // those that Rotor1 does not list.
    f.Write("[Rotor1]\nRotorType=12\nBands=20M, 15M\nRadioNumber=1\nUDP_Port=9\n"
            "[Rotor2]\nRotorType=12\nRadioNumber=1\nUDP_Port=9\nRotationAfterDegree=5\n"
            "[Rotor3]\nRotorType=12\nRadioNumber=2\nUDP_Port=9\n[Rotor5]\nRotorType=12\n");
    LoadRotors(f.File(), ShowingFailuresOf(TBackEndSource::Rotor));
    ASSERT_EQ(Rotors().size(), 3u);  // the list stops at the gap
    EXPECT_EQ(RotorFor(1, "20m"), Rotors()[0].get());
    EXPECT_EQ(RotorFor(1, "40M"), Rotors()[1].get());
    EXPECT_EQ(RotorFor(2, "20M"), Rotors()[2].get());
    TRotor& r = *Rotors()[1];
    r.Rotate("R1AB", 100);
    EXPECT_EQ(r.PreviousBearing, 100);
    // With RotationAfterDegree=5, bearings 96 and 104 are 4 degrees from 100 and are dropped. The
    // difference is taken from the last accepted bearing, not the last requested one, so 105 is 5
    // away and turns.
    for (int b : {96, 104})
        r.Rotate("R1AB", b);
    EXPECT_EQ(r.PreviousBearing, 100);
    r.Rotate("R1AB", 105);
    EXPECT_EQ(r.PreviousBearing, 105);
    r.Rotate("R", 200);  // one letter, two needed
    EXPECT_EQ(r.PreviousBearing, 105);
    // The list owns the rotors, so r must not be used from here on.
    FreeRotors();
    EXPECT_TRUE(Rotors().empty());
}

TEST(RotorPty, YaesuOnAControllerFakeAndItsReturn)
{
    TPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
    const int controller = ::open(QFile::encodeName(pty.PathB).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(controller, 0);
    TRotorsFile f;
    f.Write("[Rotor1]\nRotorType=1\nCOMPort=" + pty.PathA.toUtf8() + "\nCorrection=10\n");
    LoadRotors(f.File(), ShowingFailuresOf(TBackEndSource::Rotor));
    ASSERT_EQ(Rotors().size(), 1u);
    TRotor& r = *Rotors()[0];
    ASSERT_TRUE(r.Connected());
    // Loading already sends the start command. It is read off here so that it does not stand in
    // front of the turn's bytes in the next read.
    EXPECT_EQ(readPty(controller, 2, 5000), QByteArray("C\r"));
    // The Correction of 10 is applied before sending: 355 + 10 wraps to 5, hence M005.
    r.Rotate("R1AB", 355);
    EXPECT_EQ(readPty(controller, 10, 5000), QByteArray("S\rX2\rM005\r"));
    r.Stop();
    EXPECT_EQ(readPty(controller, 2, 5000), QByteArray("S\r"));
    FreeRotors();
    ::close(controller);
}

TEST(RotorPty, ProSisTelCPacesOneByteASecond)
{
    TPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    const int controller = ::open(QFile::encodeName(pty.PathB).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(controller, 0);
    TRotorsFile f;
    f.Write("[Rotor1]\nRotorType=5\nCOMPort=" + pty.PathA.toUtf8() + "\n");
    LoadRotors(f.File(), ShowingFailuresOf(TBackEndSource::Rotor));
    TRotor& r = *Rotors()[0];
    EXPECT_EQ(readPty(controller, 4, 5000), QByteArray("\x02" "AS\r"));
    r.Rotate("R1AB", 123);
    // The turn returns at once: only the first byte is out, the rest waits.
    EXPECT_EQ(r.PendingBytes(), QByteArray("123\r"));
    EXPECT_EQ(readPty(controller, 1, 2000), QByteArray("\x02"));
    // A newer bearing replaces what is pending.
    r.Rotate("R1AB", 45);
    EXPECT_EQ(r.PendingBytes(), QByteArray("\x02" "045\r"));
    // Five bytes at one a second need about five seconds, so the limit is 8 s. The exact match
    // also shows that nothing of the replaced "123\r" was sent.
    EXPECT_EQ(readPty(controller, 5, 8000), QByteArray("\x02" "045\r"));
    EXPECT_TRUE(r.PendingBytes().isEmpty());
    FreeRotors();
    ::close(controller);
}

TEST(RotorNet, PstRotatorAZOverUdpAndHttpRotor)
{
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    // The packet carries the call from this hook, not the one given to Rotate. The angle brackets
    // make the XML escaping visible.
    RotorHooks().QSOEntryCall = [] { return QString("DL1<X>"); };
    TRadioTestEnv env;
    TRotorTestRadio radio(7025000);
    TRotorsFile f;
    f.Write("[Rotor1]\nRotorType=9\nPstRotatorAZ_Path=\nPstRotatorAZ_Port=" + QByteArray::number(listener.localPort()) +
            "\n");
    LoadRotors(f.File(), ShowingFailuresOf(TBackEndSource::Rotor));
    TRotor& r = *Rotors()[0];
    ASSERT_TRUE(r.Connected());  // no program to start: counts as running
    r.Rotate("DL1X", 30);
    ASSERT_TRUE(ProcessEventsUntil([&] { return listener.hasPendingDatagrams(); }, 5000));
    QByteArray got(int(listener.pendingDatagramSize()), '\0');
    listener.readDatagram(got.data(), got.size());
    EXPECT_EQ(got, "<PST><AZIMUTH>30</AZIMUTH><CALL>DL1&lt;X&gt;</CALL><FREQUENCY>702500</FREQUENCY><RADIO>1</RADIO>"
                   "<LP>0</LP></PST>");
    // Resets the whole set, since the radio's destructor clears two hooks and would leave
    // QSOEntryCall in place for later tests.
    RotorHooks() = TRotorHooks();

    TTestHTTPServer http;
    ASSERT_TRUE(http.Listen());
    http.Route("/turn", TTestHTTPServer::TAnswer{});
    f.Write("[Rotor1]\nRotorType=11\nHTTP_Addr=127.0.0.1:" + QByteArray::number(http.serverPort()) +
            "\nHTTP_Degree=/turn?az=<Degree3>\n");
    // Loading again replaces the list, so index 0 is now the HTTP rotor and the earlier reference
    // r is no longer to be used.
    LoadRotors(f.File(), ShowingFailuresOf(TBackEndSource::Rotor));
    Rotors()[0]->Rotate("DL1X", 7);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !http.Requests.empty(); }, 5000));
    EXPECT_TRUE(http.Requests.front().Path.contains("/turn?az=007")) << http.Requests.front().Path.toStdString();
    FreeRotors();
}
