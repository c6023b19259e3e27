/*
 * The tests pin down the binary layout of a spot record, 277 bytes with fixed offsets and
 * little-endian numbers. GoldenRecord builds the bytes by hand and FullSpot sets the same values
 * through the class, so encoding and decoding are checked against an independent source and not
 * only against each other. The rest covers the cleared state, the cutting of texts, what equality
 * compares, and files of several records.
 */
#include "Utils/station/Spot.h"
#include "Utils/core/Utils_Ansi.h"
#include <gtest/gtest.h>

namespace {

// A record with every field set, laid out by hand at the file offsets.
QByteArray GoldenRecord()
{
    // Starting from zeros matters: the unused tail of each text field must be zero in the encoded
    // record too.
    QByteArray g(277, '\0');
    // Replaces as many bytes as it puts in, so the record keeps its length and later offsets stay
    // valid.
    auto put = [&g](int offset, const QByteArray& bytes) { g.replace(offset, bytes.size(), bytes); };
    auto hex = [](const char* h) { return QByteArray::fromHex(h); };
    put(0, "DL1ABC");
    put(21, "Germany");
    put(42, "tnx " + hex("cff0e8e2e5f2"));  // "Привет" in windows-1251
    put(143, "OK1XYZ-#");
    put(164, "20m");
    put(195, "CW");
    put(216, "EU-001");
    put(228, hex("000000001076e640"));  // 46000.5
    put(236, hex("000000001876e640"));  // 46000.75
    // Little-endian: the bytes 54 02 d6 00 are 0x00D60254, which is 14025300.
    put(244, hex("5402d60000000000"));  // 14025300 Hz
    put(252, hex("0000000000002c40"));  // 14.0
    put(260, hex("01010102"));          // LoTW, eQSL, Hamlog, source 2
    put(264, hex("01200000"));          // 0x2001
    put(268, hex("000000002076e640"));  // 46001.0
    put(276, hex("01"));                // skimmer
    return g;
}

TSpot FullSpot()
{
    TSpot s;
    s.ClearData();
    s.SetDXCall("DL1ABC");
    s.SetCountry("Germany");
    s.SetInfo(QStringLiteral("tnx Привет"));
    s.SetSpotterCall("OK1XYZ-#");
    s.SetBandADIF("20m");
    s.SetMode("CW");
    s.SetIOTA("EU-001");
    s.DateTimeSpot = 46000.5;
    s.DateTimeOfGet = 46000.75;
    s.Freq = 14025300;
    s.BandName = 14.0;
    s.LoTWUser = s.eQSLUser = s.HamlogUser = true;
    s.SpotSource = 2;
    s.CountryStatus = 0x2001;
    s.InsertedInBase = 46001.0;
    s.Skimmer = true;
    return s;
}

}  // namespace

TEST(SpotRecord, EncodesAndDecodesTheGoldenRecord)
{
    // The Cyrillic bytes in the golden record hold only under this code page, so the test stops
    // here with any other.
    ASSERT_EQ(AnsiCodePage(), "windows-1251");
    const QByteArray golden = GoldenRecord();
    // Compared as spaced hex so that a failure shows which byte differs.
    EXPECT_EQ(FullSpot().ToBytes().toHex(' '), golden.toHex(' '));

    TSpot s;
    // DecodeFrom gets a pointer without a length, so the caller must provide a whole record.
    s.DecodeFrom(golden.constData());
    EXPECT_EQ(s.GetDXCall(), "DL1ABC");
    EXPECT_EQ(s.GetCountry(), "Germany");
    EXPECT_EQ(s.GetInfo(), QStringLiteral("tnx Привет"));
    EXPECT_EQ(s.GetSpotterCall(), "OK1XYZ-#");
    EXPECT_EQ(s.GetBandADIF(), "20m");
    EXPECT_EQ(s.GetMode(), "CW");
    EXPECT_EQ(s.GetIOTA(), "EU-001");
    EXPECT_EQ(s.DateTimeSpot, 46000.5);
    EXPECT_EQ(s.DateTimeOfGet, 46000.75);
    EXPECT_EQ(s.Freq, 14025300u);
    EXPECT_EQ(s.BandName, 14.0);
    EXPECT_TRUE(s.LoTWUser && s.eQSLUser && s.HamlogUser && s.Skimmer);
    EXPECT_EQ(s.SpotSource, 2);
    EXPECT_EQ(s.CountryStatus, 0x2001u);
    EXPECT_EQ(s.InsertedInBase, 46001.0);
    EXPECT_EQ(s.ToBytes(), golden);
}

TEST(SpotRecord, ClearedRecordBytes)
{
    TSpot s = FullSpot();
    s.ClearData();
    QByteArray expected(277, '\0');
    // Cleared does not mean all zero: the source byte at 263 becomes 5, and the country status at
    // 264 gets its highest byte set. A new TSpot starts in the same state.
    expected[263] = 5;
    expected[264 + 3] = 0x10;  // 0x10000000 little-endian
    EXPECT_EQ(s.ToBytes(), expected);
    EXPECT_EQ(TSpot().ToBytes(), expected);
}

TEST(SpotRecord, TextsFillTheirArraysAndAreCut)
{
    TSpot s;
    const QString call21 = "ABCDEFGHIJKLMNOPQRSTU";
    s.SetDXCall(call21);
    // A text of exactly 21 characters uses the whole array, so readers must stop at the array's
    // end and not rely on a zero.
    EXPECT_EQ(QByteArray(s.arDXCall.data(), 21), call21.toLatin1());  // no terminating zero
    EXPECT_EQ(s.GetDXCall(), call21);
    s.SetDXCall(call21 + "VWXY");
    EXPECT_EQ(s.GetDXCall(), call21);
    EXPECT_EQ(s.ToBytes()[21], '\0');  // the next field is untouched

    // The long text fills all 101 bytes first; setting an empty one must then wipe them, or old
    // text would remain in the record.
    s.SetInfo(QString(150, QLatin1Char('x')));
    s.SetInfo("");
    EXPECT_EQ(s.ToBytes().mid(42, 101), QByteArray(101, '\0'));
    s.SetMode("  SSB ");
    EXPECT_EQ(s.GetMode(), "SSB");
    s.SetIOTA("EU-001 extras");
    EXPECT_EQ(s.GetIOTA(), "EU-001 extra");  // cut to 12 bytes
}

TEST(SpotRecord, EqualitySkipsBandModeAndFlags)
{
    TSpot a = FullSpot();
    TSpot b = a;
    b.SetBandADIF("40m");
    b.SetMode("SSB");
    b.CountryStatus = 1;
    b.Skimmer = false;
    // Spaces around the call don't count in the comparison, but its case does, as the next check
    // shows.
    b.SetDXCall(" DL1ABC ");
    EXPECT_TRUE(a.IsEqual(b));
    b.SetDXCall("dl1abc");
    EXPECT_FALSE(a.IsEqual(b));
    b = a;
    // A difference of a single hertz makes two spots unequal.
    b.Freq += 1;
    EXPECT_FALSE(a.IsEqual(b));
}

TEST(SpotRecord, SpotFilesAreRecordsBackToBack)
{
    QByteArray file;
    TSpot a = FullSpot();
    TSpot b;
    b.SetDXCall("K1AR");
    AppendSpotRecord(file, a);
    AppendSpotRecord(file, b);
    ASSERT_EQ(file.size(), 2 * 277);
    // Seven bytes too few for a record: 561 bytes hold two whole records of 277, and the rest is
    // ignored.
    file.append("partial");
    std::vector<TSpot> spots;
    EXPECT_EQ(DecodeSpotRecords(file.constData(), file.size(), spots), 2);
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_TRUE(spots[0].IsEqual(a));
    EXPECT_EQ(spots[1].GetDXCall(), "K1AR");

    // Index 1 has an empty suffix, while TelnetIndexIniSuffix(2) gives "2".
    EXPECT_EQ(TelnetIndexIniSuffix(1), "");
    EXPECT_EQ(TelnetIndexIniSuffix(2), "2");
    EXPECT_EQ(TelnetIndexToStr(3), "3");
    TSetSpotSource set{1, 5};
    EXPECT_TRUE(set.Contains(5) && !set.Contains(4));
}
