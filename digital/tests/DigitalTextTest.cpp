// The digital-mode window's rules without a window: radio mode, caption,
// stream words, file insertion, macro words, receive words and the
// double-click choice, the last QSO of a real log.
#include "digital/macros/DigitalText.h"
#include "log/tests/WorkedTestSupport.h"
#include "radio/drivers/RigParam.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// One row of the mode table: the settings written to a fresh view file, the transmit frequency in
// Hz and the radio mode expected. A key left out of Keys stays absent from the file, so the row
// also tests that key's default.
struct TModeCase {
    const char* Keys;  // "Key=0/1" pairs separated by blanks
    uint64_t TxHz;
    uint32_t Expected;
};

TEST(DigitalModeTrx, ViewKeysAndFrequencyChooseTheRadioMode)
{
    // The rows fix the precedence. NotChangeTrxMode wins over everything, then DigitalModesAsSSB
    // picks the SSB or the DIG family, then the sideband is chosen. The band rules split at 10
    // MHz: 9999999 Hz is lower, 10000000 Hz is upper. DigChangeFromBM=1 gives DIG-L at 7040000
    // even though DigAlwaysDIG_U is left at its default.
    const TModeCase cases[] = {
        {"", 14070000, pmSSB_U},                                        // defaults: SSB as USB
        {"", 3580000, pmSSB_U},                                         // default ignores the band
        {"NotChangeTrxMode=1", 14070000, pmNone},
        {"SSBinDigAsUSB=0", 14070000, pmSSB_L},
        {"SSBChangeFromBMinDig=1", 7040000, pmSSB_L},
        {"SSBChangeFromBMinDig=1", 10000000, pmSSB_U},                  // exactly 10 MHz is upper
        {"SSBChangeFromBMinDig=1", 9999999, pmSSB_L},
        {"DigitalModesAsSSB=0", 3580000, pmDIG_U},                      // DIG-U always by default
        {"DigitalModesAsSSB=0 DigAlwaysDIG_U=0", 14070000, pmDIG_L},
        {"DigitalModesAsSSB=0 DigChangeFromBM=1", 7040000, pmDIG_L},
        {"DigitalModesAsSSB=0 DigChangeFromBM=1", 10000000, pmDIG_U},
        {"NotChangeTrxMode=1 DigitalModesAsSSB=0", 7040000, pmNone},
    };
    QTemporaryDir dir;
    for (const TModeCase& c : cases) {
        // Each row gets its own file, named by its index in the table (v0.ini, v1.ini and so on),
        // so keys written for one row can't leak into the next.
        TZrIniFile ini(dir.filePath(QStringLiteral("v%1.ini").arg(&c - cases)));
        for (const QString& pair : QString::fromLatin1(c.Keys).split(u' ', Qt::SkipEmptyParts)) {
            const QStringList kv = pair.split(u'=');
            ini.WriteBool(QStringLiteral("DigitalSetup"), kv[0], kv[1] == QLatin1String("1"));
        }
        EXPECT_EQ(GetDigitModeTrx(&ini, c.TxHz), c.Expected) << c.Keys << " " << c.TxHz;
    }
    // With no view file the result is the same as with an empty one: USB, even on 7 MHz.
    EXPECT_EQ(GetDigitModeTrx(nullptr, 7000000), pmSSB_U);
}

TEST(DigitalModeTrx, CaptionRoundsTheReceiveFrequencyToTenthsOfKilohertz)
{
    // 150 Hz is exactly half a tenth, and 14070.15 has no exact binary form, so this pair pins the
    // half to round up while 149 Hz still goes down.
    EXPECT_EQ(DigitalCaption(14070150, false), QStringLiteral("DigitalZr / Rx freq: 14070.2 kHz"));
    EXPECT_EQ(DigitalCaption(14070149, false), QStringLiteral("DigitalZr / Rx freq: 14070.1 kHz"));
    EXPECT_EQ(DigitalCaption(7040000, true), QStringLiteral("DigitalZr / Rx freq: 7040.0 kHz (AutoCQ)"));
    EXPECT_EQ(DigitalCaption(0, false), QStringLiteral("DigitalZr / Rx freq: 0.0 kHz"));
}

TEST(DigitalStream, BracketWordsNestAndPastedBracketsStayInert)
{
    int length = 0;
    QString name, args;
    ASSERT_TRUE(ParseBracketWord(QStringLiteral("x[CATCMD:[MYCALL]]y"), 1, length, name, args));
    // The length counts both outer brackets: 1 + 6 for CATCMD + 1 for the colon + 8 for [MYCALL] +
    // 1 = 17. Stopping at the first closing bracket would give 16 and cut the argument short.
    EXPECT_EQ(length, 17);
    EXPECT_EQ(name, QStringLiteral("CATCMD"));
    EXPECT_EQ(args, QStringLiteral("[MYCALL]"));
    EXPECT_FALSE(ParseBracketWord(QStringLiteral("[RX"), 0, length, name, args));  // never closed
    EXPECT_TRUE(OpensStreamWord(QStringLiteral("[RX:CS]"), 0));
    EXPECT_TRUE(OpensStreamWord(QStringLiteral("[DATE:DD.MM.YYYY(3)]"), 0));
    EXPECT_FALSE(OpensStreamWord(QStringLiteral("[HELLO]"), 0));
    EXPECT_FALSE(OpensStreamWord(QStringLiteral("[rx]"), 0));  // names are exact

    // Marked text must read the same once the marks are taken out, yet no longer start a stream
    // word, so pasted commands are sent as characters and not carried out.
    const QString pasted = MakeBracketsInert(QStringLiteral("a[CATCMD:FA;][RX]"));
    EXPECT_EQ(WithoutInertMarks(pasted), QStringLiteral("a[CATCMD:FA;][RX]"));
    EXPECT_EQ(MakeBracketsInert(pasted), pasted);  // marking twice changes nothing
    // Every position is tried, not just those of the brackets in the source text, because the
    // marks may shift them.
    for (int i = 0; i < pasted.size(); ++i)
        EXPECT_FALSE(OpensStreamWord(pasted, i)) << i;
}

TEST(DigitalStream, RxArgumentsAndDateWords)
{
    // The letters add up as bits: C and S together give 3, F gives 4. Unknown or missing letters
    // give 0.
    EXPECT_EQ(RxWordBits(QStringLiteral("CS")), 3);
    EXPECT_EQ(RxWordBits(QStringLiteral("F")), 4);
    EXPECT_EQ(RxWordBits(QStringLiteral("csf")), 0);  // capital letters only
    EXPECT_EQ(RxWordBits(QString()), 0);

    // Late evening is chosen so that an hour shift crosses midnight: 22:30 on 5 March plus 3 hours
    // is 01:30 on 6 March, which changes the date. A shift that is not a number, as in (zz),
    // counts as none. The last argument comes back only when the format is empty; the "x" in the
    // other calls would show it being used by mistake.
    const double now = EncodeDate(2024, 3, 5) + EncodeTime(22, 30, 0, 0);
    EXPECT_EQ(StreamDateTimeText(true, QStringLiteral("DD.MM.YYYY(3)"), now, QStringLiteral("x")), QStringLiteral("06.03.2024"));
    EXPECT_EQ(StreamDateTimeText(true, QStringLiteral("DD.MM.YYYY"), now, QStringLiteral("x")), QStringLiteral("05.03.2024"));
    EXPECT_EQ(StreamDateTimeText(false, QStringLiteral("hh:mm(-1)"), now, QStringLiteral("x")), QStringLiteral("21:30"));
    EXPECT_EQ(StreamDateTimeText(false, QStringLiteral("hh:mm(zz)"), now, QStringLiteral("x")), QStringLiteral("22:30"));
    EXPECT_EQ(StreamDateTimeText(false, QString(), now, QStringLiteral("22:30 default")), QStringLiteral("22:30 default"));
}

TEST(DigitalStream, FilesComeOnlyFromTheDataFolder)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data/");
    QDir().mkpath(data + QStringLiteral("INI"));
    {
        // The inner blocks close each file at their end, so its contents are on disk before
        // InsertMacroFiles reads them.
        QFile f(data + QStringLiteral("INI/brag.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIG IC-7300\nANT DIPOLE\n");
    }
    {
        // This file lies beside the data folder, so it can be reached with ".." or by its full
        // path, and both must be refused.
        QFile f(dir.path() + QStringLiteral("/secret.key"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PRIVATE KEY");
    }
    {
        QFile f(data + QStringLiteral("big.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit, the smallest size that has to be refused.
        f.write(QByteArray(kMaxMacroFileSize + 1, 'A'));
    }
    struct TCase {
        QString Text;
        bool Ok;
        QString Result;
    };
    // Blanks around the name are trimmed, line ends become CR LF and the final line break is
    // dropped, so text after the word continues on the same line. The second row shows that the
    // scan goes on after an insertion.
    const TCase cases[] = {
        {QStringLiteral("[FILE: INI/brag.txt ] 73"), true, QStringLiteral("RIG IC-7300\r\nANT DIPOLE 73")},
        {QStringLiteral("[FILE:INI/brag.txt][FILE:INI/brag.txt]"), true,
         QStringLiteral("RIG IC-7300\r\nANT DIPOLERIG IC-7300\r\nANT DIPOLE")},
        {QStringLiteral("[FILE:../secret.key]"), false, QString()},
        {QStringLiteral("[FILE:") + dir.path() + QStringLiteral("/secret.key]"), false, QString()},
        {QStringLiteral("[FILE:big.txt]"), false, QString()},
        {QStringLiteral("[FILE:INI/missing.txt]"), false, QString()},
        {QStringLiteral("[FILE:]"), false, QString()},
    };
    for (const TCase& c : cases) {
        // InsertMacroFiles rewrites its argument in place, so each row works on a copy.
        QString text = c.Text, error;
        EXPECT_EQ(InsertMacroFiles(text, data, error), c.Ok) << qPrintable(c.Text);
        if (c.Ok)
            EXPECT_EQ(text, c.Result);
        else
            EXPECT_FALSE(error.isEmpty());
        // Checked for refused rows too: a failed call must not leave the file's contents in the
        // text.
        EXPECT_FALSE(text.contains(QLatin1String("PRIVATE")));
    }
}

TEST(DigitalMacroWords, DefaultsOrderAndStreamWordsKept)
{
    // Name, RSTS, RSTR and QTH stay empty here, so the first rows show the defaults: OM for the
    // name, 599 for the reports and nothing for the QTH.
    TDigitalMacroValues v;
    v.Call = QStringLiteral("DL1ABC");
    v.RxFreqHz = 14070499;
    v.Mode = QStringLiteral("PSK");
    v.Band = QStringLiteral("20M");
    v.Date = QStringLiteral("05.03.2024");
    v.Time = QStringLiteral("22:30");
    v.Greeting = [] { return QStringLiteral("GE"); };
    v.LastQSO = [] { return QStringLiteral("Last QSO 01 Jan 2020 20M PSK"); };
    QStringList asked;
    // Words the expander doesn't know itself arrive here with their brackets, and an empty answer
    // removes the word. The list of questions proves later that [UNKNOWN] was really asked for and
    // not just dropped.
    v.FieldValue = [&](const QString& w) {
        asked << w;
        return w == QLatin1String("[MYCALL]") ? QStringLiteral("UA3AAA") : QString();
    };
    bool autoCQ = false;
    struct TCase {
        const char* In;
        const char* Out;
    };
    // Macro words match in any letter case, unlike stream words. [RX] and [TX] side by side cancel
    // in either order. Stream words with arguments pass through untouched, even the [MYCALL]
    // inside [CATCMD:...], as they are resolved when the text is sent.
    const TCase cases[] = {
        {"[call] DE [MYCALL] [NAME] UR [RSTS]", "DL1ABC DE UA3AAA OM UR 599"},
        {"[RSTR][QTH]|[LF]|", "599|\r\n|"},
        {"[KHZ] [MODE] [BAND]", "14070 PSK 20M"},
        {"[DATE] [TIME] [GD] [LASTQSO]", "05.03.2024 22:30 GE Last QSO 01 Jan 2020 20M PSK"},
        {"A[RX][TX]B[TX][RX]C", "ABC"},
        {"73[RX:CS] [DATE:DD.MM.YYYY(3)] [CATCMD:[MYCALL]] [UNKNOWN]", "73[RX:CS] [DATE:DD.MM.YYYY(3)] [CATCMD:[MYCALL]] "},
        {"stray [ bracket", "stray [ bracket"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ExpandDigitalMacroWords(QString::fromLatin1(c.In), v, autoCQ), QString::fromLatin1(c.Out)) << c.In;
        EXPECT_FALSE(autoCQ);
    }
    EXPECT_TRUE(asked.contains(QStringLiteral("[UNKNOWN]")));
    v.Name = QStringLiteral("Hans");
    v.RSTS = QStringLiteral("579");
    EXPECT_EQ(ExpandDigitalMacroWords(QStringLiteral("[NAME] [RSTS]"), v, autoCQ), QStringLiteral("Hans 579"));

    // [AUTOCQ] takes the whole text from the macro file, or the default.
    const QString cq = ExpandDigitalMacroWords(QStringLiteral("xx [AUTOCQ] yy"), v, autoCQ);
    // The flag was false after every row above, so only [AUTOCQ] can have set it. The start and
    // end checks also show that "xx" and "yy" are gone.
    EXPECT_TRUE(autoCQ);
    EXPECT_TRUE(cq.startsWith(QLatin1String("[TX]CQ CQ CQ DE UA3AAA UA3AAA UA3AAA\r\n")));
    EXPECT_TRUE(cq.endsWith(QLatin1String("PSE K[RX]")));
    // The text from the macro file is expanded in turn: its [MYCALL] becomes UA3AAA, while the
    // single [TX] and [RX] stay for the stream.
    v.AutoCQText = QStringLiteral("[TX]CQ TEST [MYCALL][RX]");
    EXPECT_EQ(ExpandDigitalMacroWords(QStringLiteral("[autocq]"), v, autoCQ), QStringLiteral("[TX]CQ TEST UA3AAA[RX]"));
}

TEST(DigitalReceive, CallWordsAndTheDoubleClickChoice)
{
    const QList<TWordSpan> words = CallWordsOfLine(QStringLiteral("CQ de DL1ABC/P k, 599-5NN"));
    QStringList texts;
    for (const TWordSpan& w : words)
        texts << QStringLiteral("%1:%2-%3").arg(w.Text).arg(w.First).arg(w.Last);
    // Positions count from 0 and Last is inclusive: DL1ABC/P has 8 characters, so it spans 6 to
    // 13. A slash belongs to the word, a hyphen or comma ends it, and the lower-case "de" and "k"
    // are left out.
    EXPECT_EQ(texts, QStringList({"CQ:0-1", "DL1ABC/P:6-13", "599:18-20", "5NN:22-24"}));

    struct TCase {
        bool Valid, Ctrl, Alt, NextVisible, Contest;
        TRxDoubleClick Action;
    };
    // Ctrl+Alt goes first: the next call if its field is visible, otherwise the copy menu, even on
    // a valid call. After that a valid call is taken with or without Ctrl. On other words Alt
    // forces the call, Ctrl gives the contest call or the QTH, and a plain double-click gives the
    // received number or the copy menu, depending on Contest.
    const TCase cases[] = {
        {true, true, true, true, false, TRxDoubleClick::NextCall},
        {false, true, true, true, true, TRxDoubleClick::NextCall},
        {true, true, true, false, false, TRxDoubleClick::CopyMenu},
        {true, false, false, false, true, TRxDoubleClick::Call},
        {true, true, false, false, true, TRxDoubleClick::Call},
        {false, false, true, false, true, TRxDoubleClick::CallAnyway},
        {false, true, false, false, true, TRxDoubleClick::ContestCall},
        {false, true, false, false, false, TRxDoubleClick::QTH},
        {false, false, false, false, true, TRxDoubleClick::ReceivedNr},
        {false, false, false, true, false, TRxDoubleClick::CopyMenu},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RxDoubleClickAction(c.Valid, c.Ctrl, c.Alt, c.NextVisible, c.Contest), c.Action) << (&c - cases);

    EXPECT_EQ(ReceivedNrOfSelection(QStringLiteral("599")), QStringLiteral("599"));
    // With several numbers selected the last one counts, so a report before the serial number does
    // no harm.
    EXPECT_EQ(ReceivedNrOfSelection(QStringLiteral("ur 599 14")), QStringLiteral("14"));
    EXPECT_EQ(ReceivedNrOfSelection(QStringLiteral("nr:")), QString());
    EXPECT_EQ(CapitalizedWord(QStringLiteral("  hANS ")), QStringLiteral("Hans"));
}

TEST(DigitalLastQSO, TheLastRowOfTheCallInDateAndTimeOrder)
{
    TWorkedLog log;
    log.Open();
    const double d1 = EncodeDate(2021, 6, 1), d2 = EncodeDate(2023, 2, 14);
    // The wanted row is the second of three, so neither insertion order gives it. Times are
    // fractions of a day: 0.75 (18:00) beats 0.25 (06:00) on the same date, while 0.9 on the older
    // date must lose. The newer DL1ABC row shows that other calls don't count.
    log.Insert({{"Call", "O'BRIEN"}, {"DateQSO", d2}, {"TimeQSO", 0.25}, {"BandADIF", "40M"}, {"Mode", "RTTY"}});
    log.Insert({{"Call", "O'BRIEN"}, {"DateQSO", d2}, {"TimeQSO", 0.75}, {"BandADIF", "20M"}, {"Mode", "PSK"}});
    log.Insert({{"Call", "O'BRIEN"}, {"DateQSO", d1}, {"TimeQSO", 0.9}, {"BandADIF", "80M"}, {"Mode", "CW"}});
    log.Insert({{"Call", "DL1ABC"}, {"DateQSO", d2 + 10}, {"TimeQSO", 0.1}, {"BandADIF", "10M"}, {"Mode", "FT8"}});
    EXPECT_EQ(LastQSOText(log.C(), QStringLiteral("Main"), QStringLiteral("O'BRIEN")),
              QStringLiteral("Last QSO 14 Feb 2023 20M PSK"));
    EXPECT_EQ(LastQSOText(log.C(), QStringLiteral("Main"), QStringLiteral("K1AR")), QString());
    // Pasted unquoted into the SQL, this call would make the condition true for every row. It has
    // to be compared as plain text and so finds nothing.
    EXPECT_EQ(LastQSOText(log.C(), QStringLiteral("Main"), QStringLiteral("' OR ''='")), QString());
    // DL1ABC is in the log, so the empty result comes from the table name, whose bracket would end
    // a quoted identifier early.
    EXPECT_EQ(LastQSOText(log.C(), QStringLiteral("Main] x"), QStringLiteral("DL1ABC")), QString());
}
}  // namespace
