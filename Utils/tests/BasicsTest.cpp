/*
 * Checks the conversions of dates and text, the joining of paths and the message queue through
 * their free functions. Dates and encoded text are also sent there and back, so a fault in one
 * direction shows as a failed round trip. The code page is state that outlives a test, so the case
 * that changes it sets it back before it ends. Posted messages need a running event loop, which
 * ProcessEventsUntil provides while it waits.
 */
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/ZrException.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/tests/support/TestSupport.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

// Day 0 is 1899-12-30 and the fraction is the time of day. Below zero the fraction still counts
// forward from midnight: -1.25 is day -1, 1899-12-29, at 06:00, where plain arithmetic would give
// 18:00 on 1899-12-28.
TEST(DateTime, ExactConversions)
{
    struct Case {
        QDateTime dt;
        double value;
    };
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC), 0.0},
        {QDateTime(QDate(1899, 12, 31), QTime(12, 0), Qt::UTC), 1.5},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC), -1.25},
        {QDateTime(QDate(2024, 3, 1), QTime(13, 7, 59, 999), Qt::UTC), 45352.0 + (13 * 3600000.0 + 7 * 60000 + 59999) / 86400000.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(QDateTimeToDateTime(c.dt), c.value) << c.dt.toString().toStdString();
        EXPECT_EQ(DateTimeToQDateTime(c.value), c.dt);
        // Compared exactly, without a tolerance: the count of milliseconds has to lead back to the
        // very same double.
        EXPECT_EQ(MSecsToDateTime(DateTimeToMSecs(c.value)), c.value);
    }
    // 2023 is no leap year, so 29 February must throw instead of rolling over to 1 March.
    EXPECT_THROW(EncodeDate(2023, 2, 29), EZrException);
    EXPECT_DOUBLE_EQ(EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999),
                     QDateTimeToDateTime(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC)));
}

// Values that are no date (not finite, or outside 0001-01-01 .. 9999-12-31)
// convert as the invalid date instead of overflowing an integer.
TEST(DateTime, ValuesOutsideTheDatesAreInvalid)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The last two values lie one day past either end: 9999-12-31 is 2958465 and 0001-01-01 is
    // -693593.
    for (double v : {1e300, -1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 2958466.0, -693594.0}) {
        EXPECT_FALSE(IsValidDateTime(v)) << v;
        EXPECT_FALSE(DateTimeToQDateTime(v).isValid()) << v;
        EXPECT_FALSE(DateTimeToQDate(v).isValid()) << v;
        EXPECT_EQ(DateTimeToMSecs(v), 0) << v;
        // Starting from -1 shows that DecodeDate really writes year 0 for such a value and does
        // not leave the variable as it was.
        int y = -1, m = -1, d = -1;
        DecodeDate(v, y, m, d);
        EXPECT_EQ(y, 0) << v;
    }
    EXPECT_EQ(DateTimeToQDateTime(-693593.0), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    // Smaller than the first day's -693593.0 and still valid, as the fraction counts forward: noon
    // of 0001-01-01. A plain comparison with the lower limit would wrongly refuse it.
    EXPECT_EQ(DateTimeToQDateTime(-693593.5), QDateTime(QDate(1, 1, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(DateTimeToQDateTime(2958465.5), QDateTime(QDate(9999, 12, 31), QTime(12, 0), Qt::UTC));
    // Counting in half days keeps the expected value an integer: 2958465.5 days are 5916931
    // halves.
    EXPECT_EQ(DateTimeToMSecs(2958465.5), (2958465 * 2 + 1) * (MSecsPerDay / 2));
}

TEST(Ansi, DefaultCodePageIsWindows1251)
{
    EXPECT_EQ(AnsiCodePage(), QByteArray("windows-1251"));
    const QString text = QString::fromUtf8("Привет");
    EXPECT_EQ(StringToAnsi(text), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"));
    EXPECT_EQ(AnsiToString(QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2")), text);
    // A fixed-size field has no terminator after its last byte, so the length is passed. The text
    // ends at the first zero, and the x bytes behind it must not show up.
    const char field[8] = {'U', 'A', '3', 0, 'x', 'x', 'x', 'x'};
    EXPECT_EQ(AnsiToString(field, 8), QStringLiteral("UA3"));
}

TEST(Ansi, PlainAsciiAndCodePagesThatAreNotAsciiCompatible)
{
    // ASCII skips the codec only where the code page keeps ASCII as it is.
    EXPECT_EQ(StringToAnsi(QStringLiteral("DL1ABC 14025.0")), QByteArray("DL1ABC 14025.0"));
    EXPECT_EQ(AnsiToString(QByteArray("DL1ABC")), QStringLiteral("DL1ABC"));
    SetAnsiCodePage("UTF-16LE");
    // The explicit length of 4 is needed because QByteArray would otherwise end the literal at its
    // first zero byte.
    EXPECT_EQ(StringToAnsi(QStringLiteral("AB")), QByteArray("A\0B\0", 4));
    EXPECT_EQ(AnsiToString(QByteArray("A\0B\0", 4)), QStringLiteral("AB"));
    // Back to the default code page, which other tests rely on; the next line shows that the
    // switch took effect.
    SetAnsiCodePage("windows-1251");
    EXPECT_EQ(StringToAnsi(QStringLiteral("AB")), QByteArray("AB"));
}

TEST(Ansi, TextDecodingByByteOrderMark)
{
    TTextEncoding enc;
    EXPECT_EQ(DecodeTextBytes(QByteArray("\xEF\xBB\xBFok"), &enc), QStringLiteral("ok"));
    EXPECT_EQ(enc, TTextEncoding::Utf8Bom);
    // The mark FF FE is followed by the low byte first; in the big-endian case below, FE FF is
    // followed by the zero byte first. Neither mark may remain in the text.
    EXPECT_EQ(DecodeTextBytes(QByteArray("\xFF\xFEo\0k\0", 6), &enc), QStringLiteral("ok"));
    EXPECT_EQ(enc, TTextEncoding::Utf16LE);
    EXPECT_EQ(DecodeTextBytes(QByteArray("\xFE\xFF\0o\0k", 6), &enc), QStringLiteral("ok"));
    EXPECT_EQ(enc, TTextEncoding::Utf16BE);
    // The Cyrillic letter exists in windows-1251, so the text also survives the Ansi round trip,
    // which writes no mark to recognise it by.
    for (auto e : {TTextEncoding::Ansi, TTextEncoding::Utf8Bom, TTextEncoding::Utf16LE, TTextEncoding::Utf16BE})
        EXPECT_EQ(DecodeTextBytes(EncodeTextBytes(QString::fromUtf8("Kavro Ж"), e)), QString::fromUtf8("Kavro Ж"));
    // Only the file's own mark goes: a text that begins with U+FEFF keeps it
    // (fuzz/corpus/LanguageFile/utf8-text-beginning-with-a-second-byte-order-mark.lng).
    const QString marked = QChar(0xFEFF) + QStringLiteral("ok");
    // Ansi is left out here, since windows-1251 has no U+FEFF to store.
    for (auto e : {TTextEncoding::Utf8Bom, TTextEncoding::Utf16LE, TTextEncoding::Utf16BE})
        EXPECT_EQ(DecodeTextBytes(EncodeTextBytes(marked, e)), marked) << int(e);
}

TEST(Path, JoinAndConfine)
{
    EXPECT_EQ(JoinPath(QStringLiteral("/a/"), QStringLiteral("/b")), QStringLiteral("/a/b"));
    EXPECT_EQ(JoinPath(QStringLiteral("/a"), QStringLiteral("b")), QStringLiteral("/a/b"));
    QTemporaryDir dir;
    // ConfineToFolder's result is compared as text, so the base has to be in absolute form as
    // well.
    const QString base = QDir(dir.path()).absolutePath();
    // Backslashes come out as forward slashes, and the file need not exist: the temporary folder
    // is empty.
    EXPECT_EQ(ConfineToFolder(base, QStringLiteral("INI\\kavro.ini")), base + QStringLiteral("/INI/kavro.ini"));
    // An empty result means refused. "a/../../x" enters one folder and leaves two, so it ends
    // above the base even though it does not begin with "..".
    for (const char* bad : {"../x", "/etc/passwd", "a/../../x", "C:\\x", "..", ""})
        EXPECT_TRUE(ConfineToFolder(base, QString::fromLatin1(bad)).isEmpty()) << bad;
}

TEST(PostedMessages, DeliveredOnTargetThreadInOrder)
{
    TZrMessageWindow target;
    std::vector<intptr_t> got;
    target.OnMessage = [&](uint32_t msg, intptr_t w, intptr_t l) -> intptr_t {
        EXPECT_EQ(msg, WM_USER + 501);
        // Packs both parameters into one number, so that a swap or a wrong order shows: 1 and 2
        // give 102, 3 and 4 give 304.
        got.push_back(w * 100 + l);
        return w + l;
    };
    PostMessageZr(&target, WM_USER + 501, 1, 2);
    PostMessageZr(&target, WM_USER + 501, 3, 4);
    // Posting just queues; the handler must not run inside PostMessageZr.
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(ProcessEventsUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got, (std::vector<intptr_t>{102, 304}));
    // Sending runs the handler at once and returns its result, 5 + 6. It also adds to got, so the
    // list is compared before this.
    EXPECT_EQ(SendMessageZr(&target, WM_USER + 501, 5, 6), 11);
    EXPECT_EQ(RegisterWindowMessageZr(QStringLiteral("MyMessageToFlash")),
              RegisterWindowMessageZr(QStringLiteral("MyMessageToFlash")));
    EXPECT_GE(RegisterWindowMessageZr(QStringLiteral("Other")), 0xC000u);
    // Names from other processes: the program's own keep their number, new
    // ones are taken only up to a small bound, the program's never refused.
    EXPECT_EQ(RegisterPeerWindowMessageZr(QStringLiteral("MyMessageToFlash")),
              RegisterWindowMessageZr(QStringLiteral("MyMessageToFlash")));
    int taken = 0;
    for (int i = 0; i < 100000; ++i)
        if (RegisterPeerWindowMessageZr(QStringLiteral("peer-%1").arg(i)) != 0)
            ++taken;
    EXPECT_LE(taken, 256);
    EXPECT_GT(taken, 0);
    // Once the bound is reached a new name gets 0, and asking again does not change that.
    EXPECT_EQ(RegisterPeerWindowMessageZr(QStringLiteral("peer-99999")), 0u);
    EXPECT_EQ(RegisterPeerWindowMessageZr(QStringLiteral("peer-0")), RegisterPeerWindowMessageZr(QStringLiteral("peer-0")));
    EXPECT_NE(RegisterWindowMessageZr(QStringLiteral("AfterManyPeers")), 0u);
    EXPECT_EQ(RegisteredMessageName(RegisterWindowMessageZr(QStringLiteral("AfterManyPeers"))), QStringLiteral("AfterManyPeers"));
}
