// The CW character sender on a fake CW window and a fake Brantor end: the
// fetch step (cut numbers, the live call, control words, speed codes), a
// transmission's map protocol, ESC while a fetch waits for the main thread.
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "FakeBrantor.h"
#include "FakeCWWindow.h"
#include "radio/keying/GetCharThread.h"
#include "radio/macros/CatMacro.h"
#include <QElapsedTimer>
#include <QStringList>
#include <gtest/gtest.h>
#include <mutex>

namespace {

struct CWSender : ::testing::Test {
    TFakeCWWindow Window;
    TFakeBrantor Brantor;
    QString CurrentCall;
    void SetUp() override
    {
        MyData().SetCallsign("N0CALL");
        CatMacroHooks().CurrentCall = [this] { return CurrentCall; };
        CatMacroHooks().QSOEntryCall = [this] { return CurrentCall; };
    }
    void TearDown() override { CatMacroHooks() = TCatMacroHooks(); }
    // Every character the fetches give until nothing is left.
    QString FetchAll(TGetCharThread& t)
    {
        QString all;
        for (int i = 0; i < 200; ++i) {
            t.FetchTxChars();
            all += t.CharsToSend;
            if (t.CharsToSend.isEmpty() || t.CharsToSend.contains(QChar(cwEndOfText)))
                break;
        }
        return all;
    }
    std::shared_ptr<TGetCharThread> Sender(TWinKey2* winKey = nullptr)
    {
        return std::make_shared<TGetCharThread>(Window, 1, Brantor, winKey, 2);
    }
};

TEST_F(CWSender, FetchTable)
{
    struct {
        const char* Name;
        QString Text;
        int Style;
        const char* Call;
        QString Sent;
        const char* After;  // the window's text afterwards
    } const cases[] = {
        {"cut numbers in braces only", "{005} 100 {100}", 1, "", "T05 100 100", "{005} 100 {100}"},
        {"all zeros, nines", "{1090}", 5, "", "1TNT", "{1090}"},
        {"empty call field keys nothing", "TU [CALL] K", 0, "", "TU  K", "TU  K"},
        {"the call live", "TU [CALL] K", 0, "DL1ABC", "TU DL1ABC K", "TU DL1ABC K"},
        {"fields", "[MYCALL]", 0, "", "N0CALL", "N0CALL"},
        {"a bracket that closes nowhere", "A [B", 0, "", "A [B", "A [B"},
        {"line breaks skipped", "A\r\nB", 0, "", "AB", "A\r\nB"},
        {"end and flags", "CQ [RX:CF] X", 0, "", QString("CQ ") + QChar(cwEndOfText), "CQ  X"},
        {"speed code", "[SETSPEED:150]E", 0, "", QString(QChar(cwSpeedCode)) + "150E", "E"},
        {"speed steps", "<E>", 0, "", "<E>", "<E>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Window.Text = c.Text;
        Window.Sent = 0;
        Window.Style = c.Style;
        Window.Flags = 0;
        CurrentCall = c.Call;
        auto t = Sender();
        EXPECT_EQ(FetchAll(*t), c.Sent);
        EXPECT_EQ(Window.Text, c.After);
    }
    // The flags of "[RX:CF]"; the window's speed followed the codes.
    Window.Text = "[RX:CF]";
    Window.Sent = 0;
    FetchAll(*Sender());
    EXPECT_EQ(Window.Flags, 5);
    EXPECT_TRUE(Window.Shown.contains(150));
}

TEST_F(CWSender, LiveCallFollowsACorrection)
{
    Window.Text = "TU [CALL] 5NN";
    CurrentCall = "DL1AB";
    auto t = Sender();
    QString sent;
    for (int i = 0; i < 6; ++i) {  // "TU " and "DL1"
        t->FetchTxChars();
        sent += t->CharsToSend;
    }
    EXPECT_EQ(sent, "TU DL1");
    EXPECT_EQ(Window.Text, "TU DL1AB 5NN");
    CurrentCall = "DL1XYZ";  // corrected while sending
    sent += FetchAll(*t);
    EXPECT_EQ(sent, "TU DL1XYZ 5NN");
    EXPECT_EQ(Window.Text, "TU DL1XYZ 5NN");
    // Shortened below what was sent: the rest of the old call is not sent.
    Window.Text = "[CALL]!";
    Window.Sent = 0;
    CurrentCall = "UA9ABC";
    auto u = Sender();
    sent.clear();
    for (int i = 0; i < 3; ++i) {
        u->FetchTxChars();
        sent += u->CharsToSend;
    }
    CurrentCall = "UA";
    sent += FetchAll(*u);
    EXPECT_EQ(sent, "UA9!");
    EXPECT_EQ(Window.Text, "UA9!");
}

TEST_F(CWSender, WinKeyerTextAndSpeedCodes)
{
    EXPECT_EQ(WinKeyText(QString::fromUtf8("чай_ok")), QByteArray("\x1bOEAJ||OK"));
    EXPECT_EQ(WinKeyText(QString::fromUtf8("ЩЪЫЬЭЮЯ")), QByteArray("QYX\x1bUI\x1bIM\x1b" "AA"));
    // The byte after 0x1C is a speed, never a character to translate.
    const QString speed = QString(QChar(cwWinKeySpeedCode)) + QChar(char16_t(95)) + "e";
    EXPECT_EQ(WinKeyText(speed), QByteArray("\x1c\x5f" "E"));
    EXPECT_EQ(WinKeyPrintableCount(QByteArray("\x1c\x5f" "E||A")), 2);
}

TEST_F(CWSender, CutNumberStyles)
{
    const char* const expected[] = {"0123456789", "T123456789", "O123456789", "T123456789", "O123456789",
                                    "T12345678N", "O12345678N", "TA2345678N", "TA234E678N", "TAU34E67DN"};
    for (int style = 0; style <= 9; ++style) {
        QString out;
        for (char d = '0'; d <= '9'; ++d)
            out += CutNumberChar(QChar(d), style, d == '0');
        EXPECT_EQ(out, expected[style]) << style;
    }
    EXPECT_EQ(CutNumberChar('0', 1, false), QChar('0'));
}

TEST_F(CWSender, TransmissionThroughTheMap)
{
    Window.Text = "CQ";
    Window.Auto = true;
    Window.SpeedBox = 120;
    bool ended = false;
    auto t = Sender();
    t->OnEnded = [&] { ended = true; };
    t->start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return ended; }, 10000));
    // One character per map write, the end alone, STOPCW, the map emptied.
    EXPECT_EQ(Brantor.Writes, QStringList({"C", "Q", QString(QChar(cwEndOfText)), ""}));
    // Speed, the three timings in hundredths (3.25 as 325), priority.
    EXPECT_EQ(Brantor.Commands, QStringList({"STARTCW1#01200300010003252", "STOPCW1"}));
    EXPECT_EQ(Window.Sent, 2);
}

TEST_F(CWSender, WithoutAutoSendBrantorStaysKeyedUntilRx)
{
    Window.Text = "CQ";
    bool ended = false;
    auto t = Sender();
    t->OnEnded = [&] { ended = true; };
    t->start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Brantor.KeyedNow() == "CQ"; }, 10000));
    // More text while keyed goes on the air; [RX] ends it.
    Window.Text += " TEST[RX]";
    ASSERT_TRUE(ProcessEventsUntil([&] { return ended; }, 10000));
    EXPECT_EQ(Brantor.KeyedNow(), QString("CQ TEST") + QChar(cwEndOfText));
}

TEST_F(CWSender, EscapeWhileAFetchWaitsForTheMainThread)
{
    Window.Text = "CQ CQ CQ";
    Brantor.AnswerR = false;
    bool ended = false;
    auto t = Sender();
    t->OnEnded = [&] { ended = true; };
    t->start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Brantor.KeyedNow().isEmpty(); }, 10000));
    // No events are processed from here: the sender's next fetch waits for
    // this thread, which stops it.
    QElapsedTimer clock;
    clock.start();
    t->Stop();
    EXPECT_LT(clock.elapsed(), 2000);
    const QString keyed = Brantor.KeyedNow();
    EXPECT_LT(keyed.size(), 8);
    EXPECT_EQ(Brantor.CommandsNow().last(), "STOPCW1");
    EXPECT_EQ(Brantor.Writes.last(), "");
    // The stop's own end: nothing is told to the window, no late fetch runs.
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(ended);
    EXPECT_EQ(Brantor.KeyedNow(), keyed);
}

}  // namespace
