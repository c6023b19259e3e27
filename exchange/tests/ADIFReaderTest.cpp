/*
 * Checks how ADIF bytes become records whose values are kept under the log's own field names, and
 * how damaged input is reported without ending the read. Tests either look at the records and
 * issues collected by ReadADIF, or call the parser with their own callback where its return value
 * or an exception matters. Expected offsets and line numbers are counted from the literal bytes,
 * so editing an input shifts them. Tests with windows-1251 text set that code page themselves
 * before reading.
 */
#include "ExchangeTestSupport.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/tests/support/TestSupport.h"
#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A file that cannot be opened is recorded as a failure and yields empty bytes. EXPECT is used
// because ASSERT returns without a value, which a function with a result cannot do.
QByteArray ReaderFixture(const char* name)
{
    QFile f(QStringLiteral(KAVRO_TEST_DATA "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Field is the log's name, not the ADIF tag: NOTES is looked up as Info and GRIDSQUARE as WWLoc.
// Expected is read as UTF-8.
struct TReaderCase {
    const char* What;
    QByteArray Bytes;
    int Records;
    const char* Field;     // of the first record
    const char* Expected;
};

}  // namespace

TEST(ADIFReader, TableOfInputs)
{
    // Several cases put tag-like text inside a value to prove that the declared length rules. In
    // "<APP_X_NOTE:7><CALL:>DL1A" the seven bytes are "<CALL:>" itself, so DL1A is stray text and
    // the call is the later K1AB. The twelve bytes of the type M case are "ab", "<EOR>", "c", a
    // line break of two bytes and "ef".
    const std::vector<TReaderCase> cases = {
        {"no <eoh>: read from the first byte", "<CALL:4>DL1A<QSO_DATE:8>20240102<EOR>", 1, "Call", "DL1A"},
        {"<eoh> inside a value does not end the header",
         "<CALL:5>K1ABC<NOTES:11>x <eoh> y z<EOR>\r\n<CALL:4>DL1A<EOR>", 2, "Info", "x <eoh> y z"},
        {"header fields are not a record", "Header text\r\n<ADIF_VER:5>3.1.4<PROGRAMID:5>TESTS<EOH>\r\n<CALL:4>DL1A<EOR>", 1,
         "Call", "DL1A"},
        {"type indicator M, twelve bytes", "<EOH><NOTES:12:M>ab<EOR>c\r\nef<EOR>", 1, "Info", "ab<EOR>c\r\nef"},
        {"lower-case tag matches", "<eoh><call:4>dl1a<eor>", 1, "Call", "dl1a"},
        {"record end in mixed case", "<CALL:4>DL1A<eOr>", 1, "Call", "DL1A"},
        {"EOR inside a value does not end the record", "<CALL:4>DL1A<NAME:5><EOR><EOR>", 1, "Name", "<EOR>"},
        {"two NAME fields are concatenated", "<NAME:3>Ann<NAME:6>-Marie<CALL:4>DL1A<EOR>", 1, "Name", "Ann-Marie"},
        {"two BAND fields: the last, upper-cased", "<BAND:3>40m<BAND:3>20m<EOR>", 1, "BandADIF", "20M"},
        {"GRIDSQUARE upper-cased", "<GRIDSQUARE:6>jo62qm<EOR>", 1, "WWLoc", "JO62QM"},
        {"RST replaced, not appended", "<RST_SENT:3>599<RST_SENT:2>59<EOR>", 1, "RSTS", "59"},
        {"an unknown field is skipped by its length", "<APP_X_NOTE:7><CALL:>DL1A<CALL:4>K1AB<EOR>", 1, "Call", "K1AB"},
        {"length 0 gives no value", "<NAME:0><CALL:4>K1AB<EOR>", 1, "Name", ""},
        {"a later <EOH> is skipped", "<EOH><CALL:4>K1AB<EOH><EOR>", 1, "Call", "K1AB"},
    };
    for (const TReaderCase& c : cases) {
        const TReadResult r = ReadADIF(c.Bytes);
        EXPECT_TRUE(r.Result) << c.What;
        // The count is asserted, not just expected, because the next line reads the first record
        // and would run past an empty vector.
        ASSERT_EQ(int(r.Records.size()), c.Records) << c.What;
        // An absent key also reads as an empty string here, so the length 0 case does not tell a
        // missing value from an empty one.
        EXPECT_EQ(r.Records[0].Values.value(QLatin1String(c.Field)), QString::fromUtf8(c.Expected)) << c.What;
    }
}

TEST(ADIFReader, RecordSpanAndPercent)
{
    const QByteArray bytes = "<EOH>\r\n<CALL:4>DL1A<EOR>\r\n<CALL:4>K1AB<EOR>";
    const TReadResult r = ReadADIF(bytes);
    ASSERT_EQ(r.Records.size(), 2u);
    EXPECT_EQ(r.Records[0].Raw, QByteArray("<CALL:4>DL1A<EOR>"));
    // The header "<EOH>" takes 5 bytes and the line break 2, so the first record starts at 7; the
    // line break belongs to neither the header nor the record's raw bytes.
    EXPECT_EQ(r.Records[0].Offset, 7);
    EXPECT_EQ(r.Records[1].Raw, QByteArray("<CALL:4>K1AB<EOR>"));
    // The last record ends exactly at the end of the buffer, hence 100; the earlier one must lie
    // strictly between 0 and 100.
    EXPECT_EQ(r.Records[1].Percent, 100);
    EXPECT_GT(r.Records[0].Percent, 0);
    EXPECT_LT(r.Records[0].Percent, 100);
}

TEST(ADIFReader, MalformedInputIsReportedAndReadingGoesOn)
{
    // line 2 holds a non-numeric length, line 3 a record without <EOR> at the end
    const QByteArray bytes = "<CALL:4>DL1A<EOR>\n<NAME:x>Bob<CALL:4>K1AB<EOR>\n<CALL:4>OH1Z<NAME:2>Al";
    const TReadResult r = ReadADIF(bytes);
    ASSERT_EQ(r.Records.size(), 2u);
    EXPECT_EQ(r.Records[1].Values.value("Call"), "K1AB");
    // A bad length costs that field alone: the call after it in the same record is still read.
    EXPECT_FALSE(r.Records[1].Values.contains("Name"));
    ASSERT_EQ(r.Issues.size(), 2u);
    EXPECT_EQ(r.Issues[0].Kind, TADIFIssueKind::BadLength);
    // The first record is 8 + 4 + 5 = 17 bytes and the newline one more, so the faulty tag starts
    // at 18. The offset points at the tag, not at the start of a record.
    EXPECT_EQ(r.Issues[0].Offset, 18);
    EXPECT_EQ(r.Issues[0].Line, 2);
    EXPECT_EQ(r.Issues[1].Kind, TADIFIssueKind::RecordWithoutEOR);
    // For a record left open, the position is that of its first field, not the end of the input
    // where the lack was noticed.
    EXPECT_EQ(r.Issues[1].Offset, bytes.indexOf("<CALL:4>OH1Z"));
    EXPECT_EQ(r.Issues[1].Line, 3);
    EXPECT_TRUE(ADIFIssueText(r.Issues[1]).contains(QLatin1String("line 3")));
}

TEST(ADIFReader, ValueCutByTheEndAndOpenTag)
{
    TReadResult r = ReadADIF("<CALL:4>DL1A<EOR><NAME:10>Bob");
    ASSERT_EQ(r.Records.size(), 1u);
    // One fault gives two issues: the value promises 10 bytes but 3 remain, and the record it
    // belongs to has no end either.
    ASSERT_EQ(r.Issues.size(), 2u);
    EXPECT_EQ(r.Issues[0].Kind, TADIFIssueKind::ValueCut);
    EXPECT_EQ(r.Issues[1].Kind, TADIFIssueKind::RecordWithoutEOR);

    r = ReadADIF("<CALL:4>DL1A<EOR><CALL:4");
    EXPECT_TRUE(r.Result);
    ASSERT_EQ(r.Records.size(), 1u);
    // Here the tag itself is never closed, so no field was read, no record was begun, and the
    // missing <EOR> is not reported as well.
    ASSERT_EQ(r.Issues.size(), 1u);
    EXPECT_EQ(r.Issues[0].Kind, TADIFIssueKind::TagNotClosed);
    EXPECT_EQ(r.Issues[0].Offset, 17);
}

TEST(ADIFReader, ThrowingCallbackLeaksNothingIntoTheNextRecord)
{
    InitBuiltInLogFields();
    const TADIFFieldMap map = TADIFFieldMap::FromLogFieldTable(LogFieldTable(), LogFieldCountConst);
    const QByteArray bytes = "<CALL:4>DL1A<NAME:3>Bob<QTH:4>Oslo<EOR>\r\n<CALL:4>K1AB<EOR>";
    std::vector<TReadRecord> seen;
    std::vector<TADIFIssue> issues;
    int calls = 0;
    ParseADIFBuffer(
        bytes.constData(), bytes.size(), map,
        [&](TADIFRecord& r) {
            // The first record fails after its three fields were filled in, which is when
            // leftovers could reach the next one.
            if (calls++ == 0)
                throw std::runtime_error("insert failed");
            seen.push_back(ToReadRecord(r));
            return true;
        },
        [&](const TADIFIssue& i) { issues.push_back(i); });
    ASSERT_EQ(seen.size(), 1u);
    // One value in all means that neither Name nor QTH survived from the failed record; checking
    // the call alone would miss that.
    EXPECT_EQ(seen[0].Values.size(), 1);
    EXPECT_EQ(seen[0].Values.value("Call"), "K1AB");
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].Kind, TADIFIssueKind::CallbackFailed);
    // The issue carries the whole failed record, so it can be written out and repaired by hand.
    // The entry below frames the message and these bytes between two lines of 40 dashes, with a
    // line holding a single space between them.
    EXPECT_EQ(issues[0].Raw, QByteArray("<CALL:4>DL1A<NAME:3>Bob<QTH:4>Oslo<EOR>"));
    const QByteArray entry = ADIFBadRecordEntry(issues[0]);
    EXPECT_EQ(entry, QByteArray(40, '-') + "\r\ninsert failed\r\n \r\n<CALL:4>DL1A<NAME:3>Bob<QTH:4>Oslo<EOR>\r\n" +
                         QByteArray(40, '-') + "\r\n");
}

TEST(ADIFReader, CallbackStopsTheReading)
{
    InitBuiltInLogFields();
    const TADIFFieldMap map = TADIFFieldMap::FromLogFieldTable(LogFieldTable(), LogFieldCountConst);
    const QByteArray bytes = "<CALL:4>DL1A<EOR><CALL:4>K1AB<EOR>";
    int calls = 0;
    // The counter is 1 at the first record, so the callback returns false at once. Stopping this
    // way is not a failure: the parser still returns true, and the second record is not delivered.
    EXPECT_TRUE(ParseADIFBuffer(bytes.constData(), bytes.size(), map, [&](TADIFRecord&) { return ++calls < 1; }));
    EXPECT_EQ(calls, 1);
}

TEST(ADIFReader, ModeTranslatedAtRecordEnd)
{
    InitBuiltInLogFields();
    TADIFFieldMap map = TADIFFieldMap::FromLogFieldTable(LogFieldTable(), LogFieldCountConst);
    // Returning true makes the parser take the two output names; returning false leaves the mode
    // and submode as they were read. The empty submode given for FT4 leaves the record without a
    // SubMode value.
    map.TranslateMode = [](const QString& m, const QString& s, QString& lm, QString& ls) {
        if (m != "MFSK" || s != "FT4")
            return false;
        lm = "FT4";
        ls = "";
        return true;
    };
    // The second record is refused by the translator, so it shows that SSB and USB pass through
    // unchanged.
    const TReadResult r = ReadADIF("<MODE:4>MFSK<SUBMODE:3>FT4<EOR><MODE:3>SSB<SUBMODE:3>USB<EOR>", map);
    ASSERT_EQ(r.Records.size(), 2u);
    EXPECT_EQ(r.Records[0].Values.value("Mode"), "FT4");
    EXPECT_FALSE(r.Records[0].Values.contains("SubMode"));
    EXPECT_EQ(r.Records[1].Values.value("Mode"), "SSB");
    EXPECT_EQ(r.Records[1].Values.value("SubMode"), "USB");
}

TEST(ADIFReader, RecordDecodesAsUtf8WhenValidElseAnsi)
{
    SetAnsiCodePage("windows-1251");
    // "Иван" in UTF-8 (8 bytes) and in windows-1251 (4 bytes)
    const QByteArray utf8 = "<NAME:8>\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD<EOR>";
    const QByteArray ansi = "<NAME:4>\xC8\xE2\xE0\xED<EOR>";
    // Both encodings stand in one buffer, so the choice has to be made for each record. The bytes
    // C8 E2 cannot be UTF-8, because C8 needs a continuation byte after it, and the second record
    // falls back to the ANSI page. Lengths count bytes: the same four letters take 8 in one record
    // and 4 in the other.
    TReadResult r = ReadADIF(utf8 + ansi);
    ASSERT_EQ(r.Records.size(), 2u);
    EXPECT_EQ(r.Records[0].Values.value("Name"), QString::fromUtf8("Иван"));
    EXPECT_EQ(r.Records[1].Values.value("Name"), QString::fromUtf8("Иван"));
}

TEST(ADIFReader, FixtureFiles)
{
    SetAnsiCodePage("windows-1251");
    struct TFileCase {
        const char* File;
        int Records;
        const char* Call;
        const char* Field;
        const char* Value;
    };
    const TFileCase cases[] = {
        {"wsjtx.adi", 2, "DL1ABC", "SubMode", "FT4"},
        {"lotw.adi", 2, "K1ABC", "QSLR", "Y"},
        {"utf8.adi", 1, "UA3ABC", "Name", "Сергей"},
        {"cp1251.adi", 1, "UA3ABC", "QTH", "Москва"},
    };
    // The files cover whole exports, the last two holding Cyrillic text in either encoding; none
    // may raise an issue.
    for (const TFileCase& c : cases) {
        const TReadResult r = ReadADIF(ReaderFixture(c.File));
        ASSERT_EQ(int(r.Records.size()), c.Records) << c.File;
        EXPECT_TRUE(r.Issues.empty()) << c.File;
        EXPECT_EQ(r.Records[0].Values.value("Call"), QLatin1String(c.Call)) << c.File;
        EXPECT_EQ(r.Records[0].Values.value(QLatin1String(c.Field)), QString::fromUtf8(c.Value)) << c.File;
    }
    const TReadResult w = ReadADIF(ReaderFixture("wsjtx.adi"));
    EXPECT_EQ(w.Records[0].Values.value("BandADIF"), "20M");
    // The reader keeps the date as ADIF text; turning it into a date value is left to ADIFToDate.
    EXPECT_EQ(w.Records[0].Values.value("DateQSO"), "20240315");
    EXPECT_EQ(w.Records[1].Values.value("WWLoc"), "FN42");
}

TEST(ADIFReader, FileEmptyMissingAndMapped)
{
    InitBuiltInLogFields();
    const TADIFFieldMap map = TADIFFieldMap::FromLogFieldTable(LogFieldTable(), LogFieldCountConst);
    QTemporaryDir dir;
    const QString empty = dir.path() + "/empty.adi";
    ASSERT_TRUE(WriteTestFile(empty, QByteArray()));
    ClearRecordedMessages();
    int calls = 0;
    // The result is true on each call, so this callback counts without stopping the read.
    auto count = [&](TADIFRecord&) { return ++calls > 0; };
    EXPECT_FALSE(ParseADIFFile(empty, map, count));
    EXPECT_FALSE(ParseADIFFile(dir.path() + "/missing.adi", map, count));
    // Empty and missing files are told apart from a good one by the return value alone; no message
    // may be shown for either.
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_TRUE(ParseADIFFile(QStringLiteral(KAVRO_TEST_DATA "/lotw.adi"), map, count));
    // The counter is shared by the three reads, so 2 also proves that the two failed ones
    // delivered no record.
    EXPECT_EQ(calls, 2);
}

TEST(ADIFReader, DateAndTimeTexts)
{
    EXPECT_EQ(ADIFToDate("20240229"), EncodeDate(2024, 2, 29));
    // 2023 is not a leap year, so eight digits alone are not enough; the day must exist. Failure
    // is -1, as it is for times, where 0 would be midnight.
    EXPECT_EQ(ADIFToDate("20230229"), -1);
    EXPECT_EQ(ADIFToDate("2024022"), -1);
    EXPECT_EQ(ADIFToDate("2024-2-1"), -1);
    EXPECT_EQ(ADIFToDate(""), -1);
    EXPECT_EQ(ADIFToTime("123456"), EncodeTime(12, 34, 56, 0));
    EXPECT_EQ(ADIFToTime("1234"), EncodeTime(12, 34, 0, 0));
    EXPECT_EQ(ADIFToTime("2460"), -1);
    // Times have four or six digits; five cannot be split into hours, minutes and seconds without
    // guessing.
    EXPECT_EQ(ADIFToTime("12345"), -1);
    EXPECT_EQ(ADIFToTime("12:34"), -1);
}

TEST(ADIFReader, SlotsSetByFieldName)
{
    SetAnsiCodePage("windows-1251");
    InitBuiltInLogFields();
    TADIFRecord record;
    EXPECT_TRUE(record.SetValueByFieldName("Name", QString::fromUtf8("Иван")));
    // Unlike tags in a file, names given here must match the log field's case exactly.
    EXPECT_FALSE(record.SetValueByFieldName("name", "x"));
    // The slot holds ANSI bytes, one for each letter in this code page, and Text decodes them
    // back.
    EXPECT_EQ(record.Bytes(IndexOfLogField("Name")), QByteArray("\xC8\xE2\xE0\xED"));
    EXPECT_EQ(record.Text(IndexOfLogField("Name")), QString::fromUtf8("Иван"));
    record.Clear();
    EXPECT_TRUE(record.IsEmpty(IndexOfLogField("Name")));
}

// The fields no log field takes are counted by name, without case, in the
// order first met; header fields and fields without a value are not, nor
// are names no field has (kept apart as "other fields"), and past the cap
// of names their values are counted together.
TEST(ADIFReader, FieldsNoLogFieldTakesAreCounted)
{
    const TADIFFieldMap map = TADIFFieldMap::FromLogFieldTable(LogFieldTable(), LogFieldCountConst);
    const auto unmapped = [&](const QByteArray& bytes) {
        // Neither a record nor an issue callback is given, so the counting must work without them.
        TADIFUnmappedFields fields;
        EXPECT_TRUE(ParseADIFBuffer(bytes.constData(), bytes.size(), map, {}, {}, &fields));
        return fields.Text();
    };
    // The comment case adds three spellings into "COMMENT 3", with names shown in upper case. In
    // the header case USERDEF1 merely defines EPC, and the one counted value is the EPC field
    // after <EOH>. In the last case 64 characters is the longest name still kept: the name of 65,
    // the one with a space and the one with a control character make up the 3 others.
    const struct {
        const char* What;
        QByteArray Bytes;
        const char* Text;
    } cases[] = {
        {"none", "<CALL:4>DL1A<NOTES:3>abc<EOR>", ""},
        {"by name, without case, first met first",
         "<CALL:4>DL1A<comment:2>hi<SOTA_REF:8>G/LD-003<EOR><CALL:4>K1AB<COMMENT:2>yo<Comment:1>x<EOR>", "COMMENT 3, SOTA_REF 1"},
        {"header fields are none", "<ADIF_VER:5>3.1.4<PROGRAMID:6>WSJT-X<USERDEF1:3:N>EPC<EOH><CALL:4>DL1A<EPC:2>12<EOR>", "EPC 1"},
        {"no value, no count", "<CALL:4>DL1A<COMMENT:0><STX:><EOR>", ""},
        {"a field of a record left open counts too", "<CALL:4>DL1A<EOR><CALL:4>K1AB<SRX:2>15", "SRX 1"},
        {"overlong and unprintable names are other fields",
         "<" + QByteArray(65, 'A') + ":1>x<A B:1>y<A\x01:1>z<" + QByteArray(64, 'B') + ":1>w<EOR>",
         "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB 1, 3 of other fields"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unmapped(c.Bytes), QString::fromLatin1(c.Text)) << c.What;

    QByteArray many = "<CALL:4>DL1A";
    // Five more distinct names are written than can be kept, so the last five fall into the common
    // count.
    for (int i = 0; i < TADIFUnmappedFields::MaxNames + 5; ++i)
        many += "<APP_X_" + QByteArray::number(i) + ":1>v";
    many += "<APP_X_0:1>v<EOR>";
    TADIFUnmappedFields fields;
    ParseADIFBuffer(many.constData(), many.size(), map, {}, {}, &fields);
    ASSERT_EQ(int(fields.Fields().size()), TADIFUnmappedFields::MaxNames);
    EXPECT_EQ(fields.Fields()[0].Name, "APP_X_0");
    // The repeated APP_X_0 comes after the cap was reached. It must still be added to its existing
    // entry, giving 2, and must not raise the common count above 5.
    EXPECT_EQ(fields.Fields()[0].Values, 2);
    EXPECT_EQ(fields.OtherValues(), 5);
    EXPECT_TRUE(fields.Text().endsWith(QStringLiteral(", 5 of other fields")));
}
