/*
 * Checks how rig description texts become command tables and how those tables turn values into
 * bytes and replies into radio state. The tests climb from single fields (commands, masks, values,
 * flags) through number coding to whole files, then to the queue of set commands and the shipped
 * rig files. ParseRigDescription yields init, status and set commands; SetCommandBytes writes a
 * value into a set command, and JudgeReply reads a reply into a TRigState that the caller keeps
 * between calls. Each test builds its own objects, so their order does not matter.
 */
#include "Utils/tests/support/TestSupport.h"
#include "radio/drivers/CatEngine.h"
#include "radio/drivers/RigDescription.h"
#include "radio/drivers/RigParam.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

TZrByteArray Hex(const char* text)
{
    TZrByteArray bytes;
    bytes.FromHexStr(QString::fromLatin1(text), true);
    return bytes;
}

// A file that cannot be opened records a failure and yields no bytes; the test goes on, since a
// fatal assertion cannot be used in a function that returns a value.
QByteArray FixtureBytes(const char* name)
{
    QFile file(QStringLiteral(KAVRO_TEST_DATA "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(RigFileTextForms, CommandAndMaskTexts)
{
    // Parentheses mark literal characters in which a dot stands for a zero byte, a place to be
    // filled in later: FA, eleven dots and ";" make 14 bytes. Without parentheses the text is hex
    // and dots merely separate.
    EXPECT_EQ(ParseCommandText("(FA;)"), Hex("46 41 3B"));
    EXPECT_EQ(ParseCommandText("FE.FE.58.E0.03.FD"), Hex("FE FE 58 E0 03 FD"));
    EXPECT_EQ(ParseCommandText("(FA...........;)"), Hex("46 41 00 00 00 00 00 00 00 00 00 00 00 3B"));
    EXPECT_TRUE(ParseCommandText("").IsEmpty());

    // In the literal form a character gets mask FF and a dot gets 00, so (IF...;) compares I, F
    // and ";" and lets the three bytes between vary. With "FF.00|12.34" the bits keep 34 even
    // though its mask is 00. A shorter second part is filled with zero bytes, as 12 becomes 12 00.
    const struct {
        const char* Text;
        const char* Mask;
        const char* Bits;
    } masks[] = {
        {"(IF...;)", "FF FF 00 00 00 FF", "49 46 00 00 00 3B"},
        {"FEFE.00.FD", "FF FF 00 FF", "FE FE 00 FD"},                // bits only: derived mask
        {"FF.00|12.34", "FF 00", "12 34"},                           // mask | bits
        {"FFFF|12", "FF FF", "12 00"},                               // both take the first part's width
        {"", "", ""},
    };
    for (const auto& m : masks) {
        const TValidate v = ParseMaskText(m.Text);
        EXPECT_EQ(v.Mask, Hex(m.Mask)) << m.Text;
        EXPECT_EQ(v.Bits, Hex(m.Bits)) << m.Text;
    }
    EXPECT_EQ(ParseReplyEndText("(;)"), ";");
    EXPECT_EQ(ParseReplyEndText("FD"), "");  // only a text in parentheses counts
}

TEST(RigFileTextForms, ValueFlagAndByteFlagTexts)
{
    // The fields are start, length, format, factor, addend and an optional parameter. A decimal
    // comma is read like a point, so 1,5 is 1.5.
    TValue v = ParseValueText("2|11|vfText|1,5|-10.5|pmFreqB");
    EXPECT_TRUE(v.InUse);
    EXPECT_EQ(v.StartPos, 2);
    EXPECT_EQ(v.Length, 11);
    EXPECT_EQ(v.Format, vfText);
    EXPECT_DOUBLE_EQ(v.Multiply, 1.5);
    EXPECT_DOUBLE_EQ(v.Add, -10.5);
    EXPECT_EQ(v.ParamID, pmFreqB);
    v = ParseValueText("0|4|vfbinl|x|1");  // format names are exact; an unreadable factor is 0
    EXPECT_EQ(v.Format, vfNone);
    EXPECT_EQ(v.Multiply, 0);
    EXPECT_EQ(v.ParamID, pmNone);
    // Too few fields or a start that is no number refuse the text, unlike the unreadable factor
    // above, which just becomes 0.
    EXPECT_THROW(ParseValueText("2|11|vfText|1"), ERigFileError);
    EXPECT_THROW(ParseValueText("a|11|vfText|1|0"), ERigFileError);

    // Two fields are a mask text and a parameter; three are mask, bits and parameter. Four dots
    // before the 1 put the single compared byte at position 4, counted from 0.
    TFlag f = ParseFlagText("(....1)|pmTx");
    EXPECT_EQ(f.ParamID, pmTx);
    EXPECT_EQ(f.Validate.Mask, Hex("00 00 00 00 FF"));
    f = ParseFlagText("00FF|0001|pmssb_u");
    EXPECT_EQ(f.ParamID, pmSSB_U);
    EXPECT_EQ(f.Validate.Mask, Hex("00 FF"));
    EXPECT_EQ(f.Validate.Bits, Hex("00 01"));
    // An unknown parameter name is tolerated and gives pmNone, while a missing name field throws.
    EXPECT_EQ(ParseFlagText("00FF|0001|nonsense").ParamID, pmNone);
    EXPECT_THROW(ParseFlagText("(....1)"), ERigFileError);

    TFlagByte b;
    // The position is decimal and the next two fields are hex: 11 stays 11, F0 is 0xF0.
    EXPECT_TRUE(ParseFlagByteText("11|F0|1A|pmAM", b));
    EXPECT_EQ(b, (TFlagByte{11, 0xF0, 0x1A, pmAM}));
    // A byte flag with a missing field is reported by the return value instead of an exception,
    // and the output is reset: b still held the flag read above and must come back as the default.
    EXPECT_FALSE(ParseFlagByteText("11|F0|pmAM", b));
    EXPECT_EQ(b, TFlagByte());
}

TEST(RigFileTextForms, ParameterNames)
{
    // Parameter names ignore case, whereas the format names at the end of this test must match
    // exactly.
    EXPECT_EQ(RigFileParamBit("pmfreqa"), pmFreqA);
    EXPECT_EQ(RigFileParamBit("PMUNKNOWN"), pmNone);
    EXPECT_EQ(RigFileParamBit("PMFM"), pmFM);
    EXPECT_EQ(RigFileParamBit("pmNone"), pmNone);  // not a file name: unknown
    EXPECT_EQ(RigFileParamName(pmVfoAB), "PMVFOAB");
    EXPECT_EQ(RigFileParamName(pmNone), "PMUNKNOWN");
    // A name belongs to a single bit. 0x3 has two bits set, and the top bit has no parameter.
    EXPECT_EQ(RigFileParamName(0x3), "UNKNOWN");
    EXPECT_EQ(RigFileParamName(0x80000000u), "UNKNOWN");
    // These two functions work with the parameter's index, not with its bit; an unknown name gives
    // index 0.
    EXPECT_EQ(StrToParam("PMVFOB"), 12);
    EXPECT_EQ(StrToParam("nothing"), 0);
    EXPECT_EQ(ParamToStr(30), "pmFM");
    EXPECT_EQ(ValueFormatOfName("vfYaesu"), vfYaesu);
    EXPECT_EQ(ValueFormatOfName("vfyaesu"), vfNone);
}

TEST(RigValueCoding, EncodeAndDecodeTable)
{
    // 512 in three BCD bytes is 00 05 12, or 12 05 00 with the low byte first. The signed BCD
    // forms spend one of the bytes on the sign, FF for minus and 00 for plus, at the high end.
    // Text counts digits, so a minus adds a sixth byte to a length of 5. vfYaesu sets the top bit
    // and keeps the magnitude, while the binary forms use two's complement; 2400000000 therefore
    // needs a leading 00 before 8F in five bytes.
    const struct {
        int64_t Value;
        int Length;
        TValueFormat Format;
        const char* Bytes;
    } cases[] = {
        {512, 3, vfBcdLU, "12 05 00"},
        {512, 3, vfBcdBU, "00 05 12"},
        {512, 5, vfText, "30 30 35 31 32"},
        {-512, 5, vfText, "2D 30 30 35 31 32"},
        {14074000, 5, vfBcdLU, "00 40 07 14 00"},
        {2400000000LL, 5, vfBcdLU, "00 00 00 00 24"},  // above 2^31 Hz
        {2400000000LL, 5, vfBinB, "00 8F 0D 18 00"},
        {-512, 3, vfBcdLU, "00 00 00"},  // unsigned BCD: a negative is not encoded
        {-512, 3, vfBcdLS, "12 05 FF"},
        {-512, 3, vfBcdBS, "FF 05 12"},
        {512, 3, vfBcdBS, "00 05 12"},
        {1000, 4, vfBinL, "E8 03 00 00"},
        {1000, 4, vfBinB, "00 00 03 E8"},
        {-200, 4, vfBinL, "38 FF FF FF"},
        {-200, 4, vfBinB, "FF FF FF 38"},
        {1000, 4, vfYaesu, "00 00 03 E8"},
        {-1000, 4, vfYaesu, "80 00 03 E8"},
        {1000, 3, vfNone, "00 00 00"},
    };
    for (const auto& c : cases) {
        const TZrByteArray encoded = EncodeValue(c.Value, c.Length, c.Format);
        EXPECT_EQ(encoded.AsHexStr(true), Hex(c.Bytes).AsHexStr(true)) << c.Value << " format " << c.Format;
        // The two kinds of case that encode to zeros read back as 0; the other rows must survive
        // the round trip unchanged.
        const int64_t back = c.Format == vfNone || (c.Format == vfBcdLU && c.Value < 0) ? 0 : c.Value;
        EXPECT_EQ(DecodeValue(encoded, c.Format), back) << c.Value << " format " << c.Format;
    }
}

TEST(RigValueCoding, TextDecodingRules)
{
    // A character that is no digit starts the number over: 12a34 gives 34, and in 0-12 the minus
    // discards the 0 and makes the rest negative. An empty text gives 0, and the last case lies
    // beyond 32 bits.
    const struct {
        const char* Text;
        int64_t Value;
    } cases[] = {{"12a34", 34}, {"+00512", 512}, {"-00512", -512}, {"0-12", -12}, {"", 0}, {"21474836480", 21474836480LL}};
    for (const auto& c : cases)
        EXPECT_EQ(DecodeValue(TZrByteArray(QByteArray(c.Text)), vfText), c.Value) << c.Text;
}

// Numbers from a radio that do not fit 64 bits are refused (decoded as no
// value), never wrapped; the largest that fit are read exactly.
TEST(RigValueCoding, NumbersBeyondSixtyFourBitsAreRefused)
{
    // The limit is on the magnitude, INT64_MAX for both signs, so FF 80 00 ... (-2^63) is refused
    // as well. Length alone refuses nothing: nine bytes pass when the first is just a sign or a
    // leading zero, as in 00 7F FF ... for INT64_MAX.
    const struct {
        const char* Name;
        QByteArray Bytes;
        TValueFormat Format;
        bool Fits;
        int64_t Value;
    } cases[] = {
        {"30 digits of text", "123456789012345678901234567890", vfText, false, 0},
        {"INT64_MAX as text", "9223372036854775807", vfText, true, INT64_MAX},
        {"one above as text", "9223372036854775808", vfText, false, 0},
        {"-INT64_MAX as text", "-9223372036854775807", vfText, true, -INT64_MAX},
        {"9-byte Yaesu 80 80 00 ...", QByteArray::fromHex("808000000000000000"), vfYaesu, false, 0},
        {"9-byte Yaesu -INT64_MAX", QByteArray::fromHex("807FFFFFFFFFFFFFFF"), vfYaesu, true, -INT64_MAX},
        {"BinB 2^63", QByteArray::fromHex("008000000000000000"), vfBinB, false, 0},
        {"BinB INT64_MAX in 9 bytes", QByteArray::fromHex("007FFFFFFFFFFFFFFF"), vfBinB, true, INT64_MAX},
        {"BinL 2^63", QByteArray::fromHex("000000000000008000"), vfBinL, false, 0},
        {"BinB negative 2^63", QByteArray::fromHex("FF8000000000000000"), vfBinB, false, 0},
        {"BcdBU 20 digits", QByteArray::fromHex("99999999999999999999"), vfBcdBU, false, 0},
        {"BcdLU 20 digits", QByteArray::fromHex("99999999999999999999"), vfBcdLU, false, 0},
        {"BcdBU 18 digits", QByteArray::fromHex("922337203685477580"), vfBcdBU, true, 922337203685477580LL},
        {"BcdBS negative 20 digits", QByteArray::fromHex("FF99999999999999999999"), vfBcdBS, false, 0},
        {"BcdLS negative 20 digits", QByteArray::fromHex("99999999999999999999FF"), vfBcdLS, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts at -1 so that a refused number shows that the output was set to 0 and not left
        // alone.
        int64_t value = -1;
        EXPECT_EQ(TryDecodeValue(TZrByteArray(c.Bytes), c.Format, value), c.Fits);
        EXPECT_EQ(value, c.Value);
        EXPECT_EQ(DecodeValue(TZrByteArray(c.Bytes), c.Format), c.Value);
    }
}

TEST(RigFileParser, KenwoodStyleFixture)
{
    // The second argument keeps the reply data of set commands; the third, when true, leaves out
    // the status commands. The calls further down show the effect of each.
    const TRigDescription d = ParseRigDescription(FixtureBytes("KenwoodTest.ini"), true, false);
    ASSERT_EQ(d.InitCommands.size(), 1u);
    EXPECT_EQ(d.InitCommands[0].CommandArray.Bytes(), "AI0;");
    ASSERT_EQ(d.StatusCommands.size(), 3u);
    const TRigCommand& ifCmd = d.StatusCommands[0];
    EXPECT_EQ(ifCmd.CommandArray.Bytes(), "IF;");
    EXPECT_EQ(ifCmd.ReplyLength, 38);
    EXPECT_EQ(ifCmd.ReplyEnd, ";");
    EXPECT_EQ(ifCmd.GetValues.size(), 2u);
    EXPECT_EQ(ifCmd.Flags.size(), 18u);
    EXPECT_EQ(d.StatusCommands[2].CommandArray.Bytes(), "FB;");

    // SetCommands has a slot per parameter, found by the parameter's index and not by the order in
    // the file. A parameter without a section keeps its slot with InUse false, as pmFreq does
    // below.
    const TRigCommand& freqA = d.SetCommands[size_t(RigParamIndexOfBit(pmFreqA))];
    EXPECT_TRUE(freqA.InUse);
    EXPECT_EQ(freqA.ParamID, pmFreqA);
    EXPECT_TRUE(freqA.SetValue.InUse);
    // Positions count from 0, so 2 is the first byte after "FA".
    EXPECT_EQ(freqA.SetValue.StartPos, 2);
    EXPECT_FALSE(d.SetCommands[size_t(RigParamIndexOfBit(pmFreq))].InUse);
    EXPECT_FALSE(d.SetCommands[size_t(RigParamIndexOfBit(pmTx))].SetValue.InUse);
    // Comparing with the whole mask demands that all of these bits are set; a plain non-zero test
    // would pass with one of them.
    EXPECT_EQ(d.WriteableParams & (pmFreqA | pmFreqB | pmTx | pmRx | pmFM), pmFreqA | pmFreqB | pmTx | pmRx | pmFM);
    EXPECT_EQ(d.WriteableParams & pmFreq, 0u);
    EXPECT_EQ(d.ReadableParams & (pmFreq | pmFreqA | pmFreqB | pmTx | pmVfoB), pmFreq | pmFreqA | pmFreqB | pmTx | pmVfoB);
    EXPECT_TRUE(d.Warnings.isEmpty());

    // Without status commands the STATUS sections become set commands of
    // slot pmNone (the last one read wins).
    const TRigDescription quiet = ParseRigDescription(FixtureBytes("KenwoodTest.ini"), true, true);
    EXPECT_TRUE(quiet.StatusCommands.empty());
    EXPECT_TRUE(quiet.SetCommands[0].InUse);
    // What is readable is gathered from the values and flags of status commands, so nothing
    // remains here.
    EXPECT_EQ(quiet.ReadableParams, 0u);
}

TEST(RigFileParser, IcomStyleFixture)
{
    const TRigDescription d = ParseRigDescription(FixtureBytes("IcomTest.ini"), true, false);
    ASSERT_EQ(d.StatusCommands.size(), 2u);
    EXPECT_EQ(d.StatusCommands[0].CommandArray, Hex("FE FE 58 E0 03 FD"));
    // A ReplyLength of 0 takes the validation's length.
    EXPECT_EQ(d.StatusCommands[1].ReplyLength, 14);
    // The faulty byte flag keeps its place in the list, so the later ones do not move up.
    EXPECT_EQ(d.StatusCommands[1].FlagBytes.size(), 2u);
    // The byte flag without four fields is reported and left zero; reading goes on.
    EXPECT_EQ(d.Warnings, QStringList{"Error read FlagByte from CAT-ini file!"});
    EXPECT_EQ(d.StatusCommands[1].FlagBytes[1], TFlagByte());
    EXPECT_TRUE(d.ReadableParams & pmFM);
    const TRigCommand& freq = d.SetCommands[size_t(RigParamIndexOfBit(pmFreq))];
    EXPECT_EQ(freq.CommandArray, Hex("FE FE 58 E0 05 00 00 00 00 00 FD"));
    // 17 is the 11 bytes of the command, which the bus echoes, plus the radio's 6-byte
    // acknowledgement.
    EXPECT_EQ(freq.ReplyLength, 17);
    EXPECT_EQ(freq.SetValue.Format, vfBcdLU);

    // Without CheckSetAnswer set commands read no answer.
    const TRigDescription unchecked = ParseRigDescription(FixtureBytes("IcomTest.ini"), false, false);
    EXPECT_EQ(unchecked.SetCommands[size_t(RigParamIndexOfBit(pmFreq))].ReplyLength, 0);
}

TEST(RigFileParser, SectionRules)
{
    const QByteArray text = "[INIT]\r\nCommand=\r\n"            // no command: skipped
                            "[Mystery]\r\nCommand=(X;)\r\n"      // unknown name: slot pmNone
                            "[pmTx]\r\nCommand=(TX;)\r\nReplyEnd=(;)\r\n"
                            "[Status]\r\nCommand=(IF;)\r\nValidate=(IF..;)\r\nvalue=2|2|vfText|1|0|pmRitOffset\r\n";
    const TRigDescription d = ParseRigDescription(text, true, false);
    EXPECT_TRUE(d.InitCommands.empty());
    // Index 0 is the slot of pmNone, where a section with an unknown name ends up.
    EXPECT_EQ(d.SetCommands[0].CommandArray.Bytes(), "X;");
    EXPECT_EQ(d.SetCommands[0].ParamID, pmNone);
    // A set command's ReplyEnd is read like a status command's: "(;)" is ";".
    EXPECT_EQ(d.SetCommands[size_t(RigParamIndexOfBit(pmTx))].ReplyEnd, ";");
    ASSERT_EQ(d.StatusCommands.size(), 1u);
    // The section gives no ReplyLength, so the five bytes of (IF..;) set it; the value at 2 with
    // length 2 ends at 4 and fits.
    EXPECT_EQ(d.StatusCommands[0].ReplyLength, 5);
    // The key is written "value", in lower case and without a number, and is still found.
    EXPECT_EQ(d.StatusCommands[0].GetValues.size(), 1u);
    EXPECT_EQ(d.ReadableParams, pmRitOffset);
}

TEST(RigFileParser, AFaultyFileIsRefusedWhole)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Bad.ini";
    // The first section is sound and just the last line is cut short, yet the whole file must be
    // refused.
    ASSERT_TRUE(WriteTestFile(path, "[pmFreqA]\r\nCommand=(FA...........;)\r\nValue=2|11|vfText|1|0\r\n"
                                    "[STATUS1]\r\nCommand=(IF;)\r\nValue1=2|11|vfTe\r\n"));
    try {
        // The constructor does the loading, and its error must name the file, so that a user with
        // several rig files can tell which one is meant.
        TRigCommands rig(path, true, false);
        FAIL() << "loaded a faulty file";
    } catch (const ERigFileError& e) {
        EXPECT_TRUE(e.Message().startsWith("Can not open " + path)) << e.Message().toStdString();
    }
    EXPECT_THROW(TRigCommands(dir.path() + "/Missing.ini", true, false), ERigFileError);

    // A copy cut inside any value or flag line is refused, never loaded as a
    // shorter table.
    const QByteArray whole = FixtureBytes("KenwoodTest.ini");
    // Counts the cuts really tried; without it the loop would pass even if no line of the fixture
    // matched the filter.
    int refused = 0;
    for (qsizetype cut = 1; cut < whole.size(); ++cut) {
        // Finds the start of the line the cut falls in; on the first line lastIndexOf gives -1,
        // which becomes 0.
        const qsizetype lineStart = whole.lastIndexOf('\n', cut - 1) + 1;
        const QByteArray line = whole.mid(lineStart, cut - lineStart);
        // Together with the test for "=" below, this picks cuts after the equals sign and before
        // the first bar, where the text has a single field at most.
        const bool insideField = (line.startsWith("Value") || line.startsWith("Flag")) && line.count('|') < 1;
        if (!insideField || !line.contains('='))
            continue;
        EXPECT_THROW(ParseRigDescription(whole.left(cut), true, false), ERigFileError) << cut;
        ++refused;
    }
    EXPECT_GT(refused, 100);
}

// A value must lie inside the command it is written into, or inside the
// reply it is read from: anything longer is more than a command can carry
// (a set value of length 2x10^8 once took minutes and hundreds of MB to
// build). Such a file is refused like any other faulty one.
TEST(RigFileParser, ValuesOutsideTheirCommandAreRefused)
{
    // Start plus length may reach the end but not pass it. In the 14-byte FA command 2 + 12 = 14
    // loads and 2 + 13 = 15 does not; in this 38-byte reply 27 + 11 = 38 loads and 28 + 11 = 39
    // does not. The extreme starts overflow a 32-bit sum: 2147483647 + 11 would wrap to a negative
    // number and seem to fit.
    const QByteArray status = "[STATUS1]\r\nCommand=(IF;)\r\nReplyLength=38\r\n";
    const struct {
        const char* Name;
        QByteArray Text;
        bool Loads;
    } cases[] = {
        {"set value to the command's end", "[pmFreqA]\r\nCommand=(FA...........;)\r\nValue=2|12|vfText|1|0\r\n", true},
        {"set value of length 2x10^8", "[pmFreqA]\r\nCommand=(FA...........;)\r\nValue=2|200000000|vfText|1|0\r\n",
         false},
        {"set value one past the end", "[pmFreqA]\r\nCommand=(FA...........;)\r\nValue=2|13|vfText|1|0\r\n", false},
        {"set value at 2147483647", "[pmFreqA]\r\nCommand=(FA...........;)\r\nValue=2147483647|11|vfText|1|0\r\n",
         false},
        {"set value of negative length", "[pmFreqA]\r\nCommand=(FA...........;)\r\nValue=2|-1|vfText|1|0\r\n", false},
        {"status value to the reply's end", status + "Value1=27|11|vfText|1|0|pmFreq\r\n", true},
        {"status value past the reply's end", status + "Value1=28|11|vfText|1|0|pmFreq\r\n", false},
        {"status value at -2147483648, length -1", status + "Value1=-2147483648|-1|vfText|1|0|pmFreq\r\n", false},
        // A reply of unknown length (ends with ";") bounds no position.
        {"status value of a reply of unknown length",
         "[STATUS1]\r\nCommand=(IF;)\r\nReplyEnd=(;)\r\nValue1=2|40|vfText|1|0|pmFreq\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Loads)
            EXPECT_NO_THROW(ParseRigDescription(c.Text, true, false));
        else
            EXPECT_THROW(ParseRigDescription(c.Text, true, false), ERigFileError);
    }
    QTemporaryDir dir;
    const QString path = dir.path() + "/Huge.ini";
    // Taken by index: row 1 must stay the value of length 2x10^8. Loading it through a file shows
    // that the refusal reaches the caller with the path in its message.
    ASSERT_TRUE(WriteTestFile(path, cases[1].Text));
    try {
        TRigCommands rig(path, true, false);
        FAIL() << "loaded a value longer than its command";
    } catch (const ERigFileError& e) {
        EXPECT_TRUE(e.Message().startsWith("Can not open " + path)) << e.Message().toStdString();
    }
}

TEST(RigSetQueue, OrderAndGate)
{
    TSafeSetCommandArray queue;
    TRigCommand a, b;
    a.ParamID = pmFreqA;
    b.ParamID = pmTx;
    queue.Add(a, 2400000000LL);
    queue.Add(b, 0);
    // A closed gate hides the commands without dropping them: the count reads 0 now and 2 once it
    // opens again.
    queue.SetCanGetCommand(false);
    EXPECT_EQ(queue.GetCount(), 0);
    TRigCommand got;
    // Preset values show that a refused GetCommand leaves both outputs untouched.
    got.ParamID = pmAM;
    int64_t value = -1;
    EXPECT_FALSE(queue.GetCommand(got, value));
    EXPECT_EQ(got.ParamID, pmAM);
    EXPECT_EQ(value, -1);
    queue.SetCanGetCommand(true);
    EXPECT_EQ(queue.GetCount(), 2);
    // Commands leave in the order they were added, each with its own value; 2400000000 would not
    // survive a 32-bit field.
    ASSERT_TRUE(queue.GetCommand(got, value));
    EXPECT_EQ(got.ParamID, pmFreqA);
    EXPECT_EQ(value, 2400000000LL);
    ASSERT_TRUE(queue.GetCommand(got, value));
    EXPECT_EQ(got.ParamID, pmTx);
    EXPECT_FALSE(queue.GetCommand(got, value));
}

}  // namespace

// The rig files the program ships (data/Rigs of the tree, copied to Rigs/
// beside the programs): each parses without a warning, the build's copy is
// the same file, and each reads and writes a frequency and a mode as the
// maker's command reference gives them on the wire.
TEST(ShippedRigFiles, ParseAndSpeakTheirRadiosProtocol)
{
    // The same 14,074,000 Hz looks different for each radio: eleven digits of text after FA for
    // the TS-590, BCD with the low byte first (00 40 07 14 00) for the IC-7300, and for the FT-817
    // BCD in steps of 10 Hz, 01 40 74 00, followed by the command byte 01. The second IC-7300 row
    // exists for its mode reply; its Writeable of 0 demands nothing.
    const struct {
        const char* File;
        uint32_t Writeable;        // must all be settable
        uint32_t FreqBit;          // the set command of the frequency
        const char* FreqCommand;   // 14,074,000 Hz put in, hex
        int Status;                // the status command of the sample reply
        QByteArray Reply;          // a reply of the radio (with the echo, Icom)
        uint64_t Freq;
        uint32_t FreqOf;           // where the reply's frequency goes
        uint32_t Mode;             // the reply's mode (0: none in it)
    } cases[] = {
        {"TS-590.ini", pmFreqA | pmFreqB | pmVfoA | pmVfoB | pmSplitOn | pmSplitOff | pmRx | pmTx | pmSSB_U | pmCW_U | pmDIG_U,
         pmFreqA, "46 41 30 30 30 31 34 30 37 34 30 30 30 3B", 0,
         QByteArray("IF") + "00014074000" + "     " + "-0150" + "1" + "0" + "0" + "00" + "0" + "2" + "0" + "0" + "1" + "0" + "00" + "0" + ";",
         14074000, pmFreq, pmSSB_U},
        {"IC-7300.ini", pmFreq | pmVfoA | pmVfoB | pmSplitOn | pmSplitOff | pmRx | pmTx | pmSSB_U | pmCW_U | pmDIG_U | pmFM,
         pmFreq, "FE FE 94 E0 05 00 40 07 14 00 FD", 0,
         QByteArray::fromHex("FEFE94E003FD" "FEFEE09403" "0040070700" "FD"), 7074000, pmFreq, 0},
        {"IC-7300.ini", 0, pmFreq, "FE FE 94 E0 05 00 40 07 14 00 FD", 1,
         QByteArray::fromHex("FEFE94E004FD" "FEFEE09404" "0302" "FD"), 0, 0, pmCW_U},
        {"FT-817.ini", pmFreq | pmSplitOn | pmSplitOff | pmRx | pmTx | pmSSB_L | pmSSB_U | pmCW_U | pmFM, pmFreq,
         "01 40 74 00 01", 0, QByteArray::fromHex("0145000088"), 14500000, pmFreq, pmFM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        QFile file(QStringLiteral(KAVRO_SOURCE_DIR "/data/Rigs/") + c.File);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QFile copy(QStringLiteral(KAVRO_PROGRAM_DIR "/Rigs/") + c.File);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), bytes);
        const TRigDescription d = ParseRigDescription(bytes, true, false);
        EXPECT_TRUE(d.Warnings.isEmpty()) << d.Warnings.join("; ").toStdString();
        EXPECT_EQ(d.WriteableParams & c.Writeable, c.Writeable);
        // Each status command must end up with a known reply length; the size of the sample is
        // held against it below.
        for (const TRigCommand& status : d.StatusCommands)
            EXPECT_GT(status.ReplyLength, 0);
        EXPECT_EQ(SetCommandBytes(d.SetCommands[size_t(RigParamIndexOfBit(c.FreqBit))], 14074000), Hex(c.FreqCommand));

        const TRigCommand& status = d.StatusCommands.at(size_t(c.Status));
        // Fatal, because values and flags are found by position and a sample of another size would
        // make the checks after it meaningless.
        ASSERT_EQ(c.Reply.size(), status.ReplyLength);
        TRigState state = ResetRigState();
        const TZrByteArray reply(c.Reply);
        // The same reply is judged twice on one state: the first pass takes over the changed
        // values, and the mode, which comes from flags, is checked after the second.
        EXPECT_NE(JudgeReply(status, reply, true, state), rrBad);
        JudgeReply(status, reply, true, state);  // flags once the values stand
        // 0 means that the reply carries no frequency. Otherwise FreqOf picks the field to
        // compare, since a radio may report the current frequency or that of VFO A.
        if (c.FreqOf) {
            EXPECT_EQ(c.FreqOf == pmFreq ? state.Radio.Freq : state.Radio.FreqA, c.Freq);
        }
        if (c.Mode) {
            EXPECT_EQ(state.Radio.ModeTrx, c.Mode);
        }
    }
    // Every file shipped is in the table above.
    const QStringList shipped = QDir(QStringLiteral(KAVRO_SOURCE_DIR "/data/Rigs")).entryList(QDir::Files);
    EXPECT_FALSE(shipped.isEmpty());
    // A rig file added to the folder fails here until it gets a row of its own.
    for (const QString& name : shipped)
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [&](const auto& c) { return name == c.File; }))
            << name.toStdString();
    // Reading the Kenwood "IF" reply above: RIT on at -150 Hz, receiving on
    // VFO A and transmitting on B.
    QFile kenwood(QStringLiteral(KAVRO_SOURCE_DIR "/data/Rigs/TS-590.ini"));
    ASSERT_TRUE(kenwood.open(QIODevice::ReadOnly));
    const TRigDescription d = ParseRigDescription(kenwood.readAll(), true, false);
    TRigState state = ResetRigState();
    // Row 0 must stay the TS-590 sample, because it is read with that file's first status command.
    const TZrByteArray reply(cases[0].Reply);
    JudgeReply(d.StatusCommands[0], reply, true, state);
    JudgeReply(d.StatusCommands[0], reply, true, state);
    // Counted from 0, the reply holds -0150 at 18 to 22 and the RIT switch 1 at 23.
    EXPECT_EQ(state.Radio.RitOffset, -150);
    EXPECT_EQ(state.Radio.RitOn, pmRitOn);
    // Built from two fields: 0 at position 30 is VFO A for receiving, and 1 at position 32 is
    // split, which puts transmitting on B.
    EXPECT_EQ(state.Radio.Vfo, pmVfoAB);
    EXPECT_EQ(state.Radio.SplitOn, pmSplitOn);
    // The 0 at position 28 says that the radio is receiving.
    EXPECT_EQ(state.Radio.TxOn, pmRx);
}
