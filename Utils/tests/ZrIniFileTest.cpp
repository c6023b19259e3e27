/*
 * Drives TZrIniFile from both ends: settings enter as raw bytes on disk or through the Write
 * calls, and are checked through the Read calls or the bytes of the saved file. Tests that touch
 * the disk work in their own QTemporaryDir, and several open the path again with a second object
 * to prove that a save arrived. An object with unsaved changes writes itself when destroyed, so
 * inner braces around one mark the moment of saving, and SaveWhenExit is cleared where that write
 * is unwanted. Error boxes land in a shared list of recorded messages, which has to be cleared
 * before a test draws conclusions from it. The threaded tests keep main-thread events running
 * while a worker is busy.
 */
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Gives an empty array for a file that cannot be opened as well as for an empty one, so comparing
// the result with empty bytes does not prove that the file exists.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Replaces the whole content, because WriteOnly truncates. The QFile closes on return, so a
// TZrIniFile opened next sees the full text. A failed ASSERT_TRUE leaves just this helper; the
// calling test goes on.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// First and third header line alike. The line break is part of the constant, so its size is also
// the offset at which the second line starts.
const QByteArray kDash = ";-----------------------------------------------------------\r\n";

// The bytes after the three header lines; checks the header on the way.
QByteArray Body(const QByteArray& file)
{
    // EXPECT is used rather than ASSERT because gtest's fatal assertions need a function that
    // returns void.
    EXPECT_TRUE(file.startsWith(kDash)) << file.left(80).toStdString();
    const qsizetype line2 = kDash.size();
    EXPECT_EQ(file.mid(line2, 13), QByteArray("; Created at "));
    // The creation line carries varying text, so its end is searched for instead of computed; the
    // 2 steps over CR LF.
    const qsizetype line3 = file.indexOf("\r\n", line2) + 2;
    EXPECT_EQ(file.mid(line3, kDash.size()), kDash);
    return file.mid(line3 + kDash.size());
}

// A file (or, with linkTo, a symbolic link) whose own modification time is
// `secondsFromNow` away from now.
void Plant(const QString& path, int secondsFromNow, const QString& linkTo = QString())
{
    // The planted entry stands before any section, so a test can read it back with an empty
    // section name.
    if (linkTo.isEmpty())
        WriteBytes(path, "secret=1\r\n");
    else
        ASSERT_TRUE(QFile::link(linkTo, path));
    // Whole seconds are precise enough here: the smallest offset used between two planted files is
    // one second.
    const timespec now = {time(nullptr) + secondsFromNow, 0};
    // utimensat takes access time first and modification time second; both get the same value.
    const timespec times[2] = {now, now};
    // AT_SYMLINK_NOFOLLOW stamps the link itself. Without it the target would get the time and the
    // link would keep its fresh one.
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Searches everything recorded since the last clear, so an older message can satisfy it. With
// atEnd the text must close the message, which pins the section, key and value while leaving the
// wording before them open; without it the text may stand anywhere.
bool MessageShown(const QString& caption, const QString& text, bool atEnd = true)
{
    for (const TRecordedMsg& m : RecordedMessages())
        if (m.Caption == caption && (atEnd ? m.Text.endsWith(text) : m.Text.contains(text)))
            return true;
    return false;
}

}  // namespace

// Writes the entries in scrambled order, so the sorted file proves that the order comes from the
// object and not from the calls.
TEST(ZrIniFile, SaveWritesHeaderSectionsInOrdinalOrderInAnsi)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("INI/kavro.ini");
    {
        TZrIniFile ini(path);
        ini.WriteString("MainSetup", "Logs2", "c");
        ini.WriteString("MainSetup", "Logs10", "b");
        ini.WriteString("MainSetup", "Logs", "5");
        ini.WriteString("MainSetup", "Logs1", "a");
        // In the Windows-1251 code page each of these six letters takes one byte, starting with CF
        // for the first; in UTF-8 they would take twelve.
        ini.WriteString("MainSetup", "Logs0", QString::fromUtf8("Привет"));
        ini.WriteString("a", "x", "lower");
        ini.WriteString("A", "x", "upper");
        ini.WriteString("BroadcastData", "Receive_Port", "12060");
        // An empty section name is legal: the entry goes above the first section header.
        ini.WriteString("", "Free", "1");
        EXPECT_TRUE(ini.Changed());
    }  // saved on destruction, folder created
    // Ordinal order compares character codes: "A" comes before "a", and "Logs10" before "Logs2"
    // because "1" is less than "2". "Logs" precedes "Logs0" as its prefix. Each header has a blank
    // line before it, even the first.
    const QByteArray expected =
        "Free=1\r\n"
        "\r\n[A]\r\nx=upper\r\n"
        "\r\n[BroadcastData]\r\nReceive_Port=12060\r\n"
        "\r\n[MainSetup]\r\nLogs=5\r\nLogs0=\xCF\xF0\xE8\xE2\xE5\xF2\r\nLogs1=a\r\nLogs10=b\r\nLogs2=c\r\n"
        "\r\n[a]\r\nx=lower\r\n";
    EXPECT_EQ(Body(FileBytes(path)), expected);

    // Reading the file back must restore the same sections, the nameless one included, and loading
    // must not count as a change, or opening a file would be enough to rewrite it.
    TZrIniFile again(path);
    QStringList sections;
    again.GetSectionList(sections);
    EXPECT_EQ(sections, QStringList({"", "A", "BroadcastData", "MainSetup", "a"}));
    EXPECT_EQ(again.ReadString("MainSetup", "Logs0", ""), QString::fromUtf8("Привет"));
    EXPECT_FALSE(again.Changed());
}

// Fixes how tolerant the parser is, then what a save makes of the same input.
TEST(ZrIniFile, ReadingRules)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("r.ini");
    // Mixes CR LF, lone LF and lone CR as line ends, repeats a key, and has one header with a
    // trailing space.
    WriteBytes(path,
               "; comment=1\r\n"
               "before=any section\r\n"
               "\r\n"
               "[A]\r\n"
               "x=1\n"
               "x=2\r"
               "[A] \r\n"
               "Key = Value\r\n"
               "no equals sign\r\n"
               "[B]\n"
               "v=a=b\n"
               "empty=\n"
               "[Sp ace]\r\n"
               "k=\xC4\r\n");
    TZrIniFile ini(path);
    // The six are "before", A's "x" and "Key ", B's "v" and "empty", and "k". The comment, the
    // repeated x and the lines without an equals sign add nothing.
    EXPECT_EQ(ini.Count(), 6);
    EXPECT_EQ(ini.ReadString("", "before", "?"), "any section");
    // For a duplicate key the first value wins; the later x=2 is ignored.
    EXPECT_EQ(ini.ReadString("A", "x", "?"), "1");
    EXPECT_EQ(ini.ReadString("A", "Key ", "?"), " Value");  // nothing trimmed, "[A] " did not open a section
    EXPECT_EQ(ini.ReadString("A", "Key", "?"), "?");
    // The line is split at its first equals sign, so a value may contain more of them.
    EXPECT_EQ(ini.ReadString("B", "v", "?"), "a=b");
    // A present but empty value is returned as it is; the default is for missing keys.
    EXPECT_EQ(ini.ReadString("B", "empty", "?"), "");
    EXPECT_EQ(ini.ReadString("Sp ace", "k", "?"), QString::fromUtf8("Д"));
    EXPECT_FALSE(ini.SectionExists("A "));
    EXPECT_FALSE(ini.SectionExists(";"));

    // Saves although nothing was changed. The result is normalised: CR LF everywhere, keys sorted
    // within their section, and comments and unparsed lines gone.
    ini.SaveAnyWay();
    EXPECT_EQ(Body(FileBytes(path)),
              QByteArray("before=any section\r\n"
                         "\r\n[A]\r\nKey = Value\r\nx=1\r\n"
                         "\r\n[B]\r\nempty=\r\nv=a=b\r\n"
                         "\r\n[Sp ace]\r\nk=\xC4\r\n"));

    // A byte-order mark selects UTF-8.
    WriteBytes(path, "\xEF\xBB\xBF[S]\r\nk=\xD0\x94\r\n");
    // Reload replaces the content rather than merging it, so the count drops from six to one. The
    // two bytes D0 94 make a single letter in UTF-8, where the ANSI reading would give two.
    ini.ReloadIniFile();
    EXPECT_EQ(ini.Count(), 1);
    EXPECT_EQ(ini.ReadString("S", "k", ""), QString::fromUtf8("Д"));
}

// One file holds good and bad values for each reader. The defaults passed differ from the expected
// results wherever the stored text should decide, so a silent fallback shows up.
TEST(ZrIniFile, TypedReaders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ini");
    WriteBytes(path,
               "[S]\r\n"
               "b1=True\r\nb2=TRUE\r\nb3=1\r\nb4=-1\r\nb5=False\r\nb6=0\r\nb7=yes\r\nb8=\r\nb9=false\r\n"
               "i1=42\r\ni2=12a\r\ni3=-7\r\n"
               "l1=-9000000000\r\nu1=18446744073709551615\r\nu2=-1\r\n"
               "h1=FF\r\nh2=xyz\r\nh3=7fffFFFF\r\n"
               "c1=Z\r\nc2=\r\n"
               "f1=1.5\r\nf2=1,5\r\nf3=abc\r\nf4=-0.25\r\n"
               "col1=clRed\r\ncol2=$000000FF\r\ncol3=clBtnFace\r\ncol4=-16777201\r\ncol5=nonsense\r\ncol6=clnone\r\n"
               "r1={1,2,3}\r\nr2=[1,2,3,4]\r\nr3=(5)\r\nr4=[ 10 , x ,30,400]\r\n"
               "p1=[3,4]\r\np2=7\r\np3=(8, 9)\r\n"
               "m1=\"quoted\"\r\nm2=\"half\r\n");
    ClearRecordedMessages();
    TZrIniFile ini(path);

    // Any letter case of True and False counts, and so do numbers, with -1 as true. "yes" and an
    // empty value are not understood, which is why "yes" appears twice: it returns whichever
    // default it is given.
    const struct {
        const char* key;
        bool def;
        bool expected;
    } bools[] = {{"b1", false, true}, {"b2", false, true}, {"b3", false, true},  {"b4", false, true},
                 {"b5", true, false}, {"b6", true, false}, {"b7", false, false}, {"b7", true, true},
                 {"b8", true, true},  {"b9", true, false}, {"missing", true, true}};
    for (const auto& c : bools)
        EXPECT_EQ(ini.ReadBool("S", c.key, c.def), c.expected) << c.key;

    EXPECT_EQ(ini.ReadInteger("S", "i1", 0, true), 42);
    EXPECT_EQ(ini.ReadInteger("S", "i3", 0, true), -7);
    EXPECT_EQ(ini.ReadInt64("S", "l1", 0, true), -9000000000LL);
    // The largest unsigned value would not fit a signed 64-bit reader, so this key shows that the
    // unsigned one parses on its own range.
    EXPECT_EQ(ini.ReadUInt64("S", "u1", 0, true), UINT64_MAX);
    // Hex digits are read without a prefix and in either letter case; 7fffFFFF is the largest
    // positive int.
    EXPECT_EQ(ini.ReadIntegerHex("S", "h1", 0), 255);
    EXPECT_EQ(ini.ReadIntegerHex("S", "h3", 0), 0x7FFFFFFF);
    // Well-formed numbers must leave the message list empty, although reporting was switched on
    // for them.
    EXPECT_TRUE(RecordedMessages().empty());

    // The last argument decides whether a malformed number is reported; the default comes back
    // either way. "12a" is rejected as a whole and not read as 12.
    EXPECT_EQ(ini.ReadInteger("S", "i2", 5, false), 5);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(ini.ReadInteger("S", "i2", 5, true), 5);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    // The report ends with section, key and the raw stored text.
    EXPECT_TRUE(MessageShown("Error!", "\r\n\r\nS,i2 = 12a"));
    // A minus sign is an error for the unsigned reader; -1 is not wrapped round to the maximum.
    EXPECT_EQ(ini.ReadUInt64("S", "u2", 3, true), 3u);
    EXPECT_TRUE(MessageShown("Error!", "S,u2 = -1"));
    // The hex reader has no reporting switch in this call, yet a bad value is reported.
    EXPECT_EQ(ini.ReadIntegerHex("S", "h2", 9), 9);
    EXPECT_TRUE(MessageShown("Error!", "S,h2 = xyz"));

    EXPECT_EQ(ini.ReadChar("S", "c1", 'a'), QChar('Z'));
    EXPECT_EQ(ini.ReadChar("S", "c2", 'a'), QChar('a'));

    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f1", 0), 1.5);
    // Comma and point both serve as the decimal separator. Text that is no number gives the
    // default, here 2.5.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f2", 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f3", 2.5), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f4", 0), -0.25);

    const QColor def(1, 2, 3);
    // A colour may be a name or a number. In the number the lowest byte is red, so $000000FF
    // equals clRed and not blue.
    EXPECT_EQ(ini.ReadColor("S", "col1", def), QColor(255, 0, 0));
    EXPECT_EQ(ini.ReadColor("S", "col2", def), QColor(255, 0, 0));
    EXPECT_EQ(ini.ReadColor("S", "col3", def), QColor(0xF0, 0xF0, 0xF0));
    // As 32 bits, -16777201 is FF00000F. It has to give the same grey as the name clBtnFace.
    EXPECT_EQ(ini.ReadColor("S", "col4", def), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(ini.ReadColor("S", "col5", def), def);
    // "clnone" is a known name in any letter case and gives an invalid QColor, unlike unknown
    // text, which gives the default.
    EXPECT_FALSE(ini.ReadColor("S", "col6", def).isValid());

    const QRect rdef(100, 200, 50, 60);  // right 150, bottom 260
    // With three numbers just left and top are taken; right 150 and bottom 260 stay from the
    // default. QRect's corner is inclusive, hence 149 and 259.
    EXPECT_EQ(ini.ReadRect("S", "r1", rdef), QRect(QPoint(1, 2), QPoint(149, 259)));
    // The stored form is left, top, right, bottom with exclusive edges: width is 3 - 1 = 2 and
    // height 4 - 2 = 2. Curly, square and round brackets are accepted.
    EXPECT_EQ(ini.ReadRect("S", "r2", rdef), QRect(1, 2, 2, 2));
    EXPECT_EQ(ini.ReadRect("S", "r3", rdef), rdef);
    // A bad field falls back alone: top stays 200, so the width is 30 - 10 = 20 and the height 400
    // - 200 = 200. Spaces around a number do no harm.
    EXPECT_EQ(ini.ReadRect("S", "r4", rdef), QRect(10, 200, 20, 200));
    EXPECT_EQ(ini.ReadPoint("S", "p1", QPoint(1, 1)), QPoint(3, 4));
    // One number is too few for a point, so the whole default is returned.
    EXPECT_EQ(ini.ReadPoint("S", "p2", QPoint(1, 1)), QPoint(1, 1));
    EXPECT_EQ(ini.ReadPoint("S", "p3", QPoint(1, 1)), QPoint(8, 9));

    EXPECT_EQ(ini.ReadStringWithoutMarks("S", "m1", ""), "quoted");
    // Quotation marks are removed as a pair; a lone opening one is part of the value.
    EXPECT_EQ(ini.ReadStringWithoutMarks("S", "m2", ""), "\"half");
}

// Built without a path, the object serves as a store in memory. Most writers are checked through
// ReadString, because the exact text is what other readers of the file depend on.
TEST(ZrIniFile, TypedWritersAndFonts)
{
    TZrIniFile ini;
    ini.WriteBool("S", "K", true);
    EXPECT_EQ(ini.ReadString("S", "K", ""), "True");
    ini.WriteBool("S", "K", false);
    EXPECT_EQ(ini.ReadString("S", "K", ""), "False");
    // A null character is stored as an empty value. The "?" default would come back if the key
    // were missing.
    ini.WriteChar("S", "C", QChar(0));
    EXPECT_EQ(ini.ReadString("S", "C", "?"), "");
    ini.WriteFloat("S", "F", 14.074);
    EXPECT_EQ(ini.ReadString("S", "F", ""), "14.074");
    // Very large and very small numbers are compared by value, which leaves their spelling open
    // but demands that ReadFloat understands what WriteFloat wrote.
    ini.WriteFloat("S", "F", 1e20);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "F", 0), 1e20);
    ini.WriteFloat("S", "F", 1.25e-7);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "F", 0), 1.25e-7);
    ini.WriteColor("S", "Col", QColor(255, 0, 0));
    EXPECT_EQ(ini.ReadString("S", "Col", ""), "clRed");
    // Red 12 goes to the lowest byte and blue 56 to the highest of the three, so the digits appear
    // reversed.
    ini.WriteColor("S", "Col", QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(ini.ReadString("S", "Col", ""), "$00563412");
    EXPECT_EQ(ini.ReadColor("S", "Col", Qt::black), QColor(0x12, 0x34, 0x56));
    // A colour that matches a known name is written as that name, in preference to the number.
    ini.WriteColor("S", "Col", QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(ini.ReadString("S", "Col", ""), "clBtnFace");
    // Right and bottom are written as exclusive edges: 1 + 3 = 4 and 2 + 4 = 6. ReadRect reverses
    // this, so the round trip is exact.
    ini.WriteRect("S", "R", QRect(1, 2, 3, 4));
    EXPECT_EQ(ini.ReadString("S", "R", ""), "[1,2,4,6]");
    EXPECT_EQ(ini.ReadRect("S", "R", QRect()), QRect(1, 2, 3, 4));
    ini.WritePoint("S", "P", QPoint(-5, 7));
    EXPECT_EQ(ini.ReadString("S", "P", ""), "[-5,7]");
    ini.WriteInteger("S", "I", -12);
    ini.WriteUInt64("S", "U", UINT64_MAX);
    EXPECT_EQ(ini.ReadString("S", "U", ""), "18446744073709551615");

    QFont font("Courier New", 10);
    font.setBold(true);
    font.setUnderline(true);
    font.setFixedPitch(true);
    ini.WriteFont("S", "Font", font, QColor(0, 0, 128));
    // The style letters are joined without a separator, and the 2 after them goes with the fixed
    // pitch set above.
    EXPECT_EQ(ini.ReadString("S", "Font", ""), "Courier New,10,BU,2,clNavy,1");

    ini.WriteString("S", "F1", "MS Sans Serif,8,B,0,clBlack,1");
    // A short and untidy description: spaces round the family, a size that is no number,
    // lower-case style letters and no colour.
    ini.WriteString("S", "F2", " Arial ,x,iu");
    ini.WriteString("S", "F3", "Tahoma,12,,0,nocolour,1");
    QFont f("Liberation Serif", 9);
    QColor colour(1, 1, 1);
    // The colour is returned through the pointer, since QFont cannot hold one. The font passed in
    // starts with another family and size, so each field taken from the text is visible.
    ini.ReadFont(f, "S", "F1", QFont(), &colour);
    EXPECT_EQ(f.family(), "MS Sans Serif");
    EXPECT_EQ(f.pointSize(), 8);
    EXPECT_TRUE(f.bold());
    EXPECT_FALSE(f.italic());
    EXPECT_EQ(colour, QColor(0, 0, 0));
    ini.ReadFont(f, "S", "F2", QFont());
    EXPECT_EQ(f.family(), "Arial");
    EXPECT_EQ(f.pointSize(), 8);  // not a number: kept
    EXPECT_TRUE(f.italic() && f.underline() && !f.bold());
    // An unknown colour name throws even though the caller asked for no colour. The font is then
    // already partly changed, so a caller that catches this cannot assume the old one.
    EXPECT_THROW(ini.ReadFont(f, "S", "F3", QFont()), EZrException);
    EXPECT_EQ(f.family(), "Tahoma");  // fields before the colour are applied
    EXPECT_EQ(f.pointSize(), 12);
    QFont missing;
    // For a missing key the default font is handed over with its style, not just its family.
    ini.ReadFont(missing, "S", "none", font);
    EXPECT_EQ(missing.family(), "Courier New");
    EXPECT_TRUE(missing.bold());
}

TEST(ZrIniFile, CorruptListCountNeitherExhaustsMemoryNorLoops)
{
    TZrIniFile ini;
    // A list is kept as a count under the bare key and its items under the key with 0, 1, 2 and so
    // on appended. This count claims two billion items where one exists.
    ini.WriteString("S", "K", "2000000000");
    ini.WriteString("S", "K0", "first");
    QStringList list;
    ini.ReadClearList("S", "K", list);
    // The object holds two entries, so the list may have two lines at most, however large the
    // stored count.
    ASSERT_LE(list.size(), ini.Count());
    EXPECT_EQ(list.value(0), "first");
    ini.WriteList("S", "K", {"a"});  // returns: the stale count is cut to the entries held
    QStringList lines;
    ini.ReadSection("S", lines);
    EXPECT_EQ(lines, QStringList({"K=1", "K0=a"}));
}

TEST(ZrIniFile, ListsShrinkAndReadBack)
{
    TZrIniFile ini;
    ini.WriteList("S", "K", {"a", "b", "c", "d", "e"});
    // Writing three items over five has to delete K3 and K4 as well as lower the count, or stale
    // items would stay in the file.
    ini.WriteList("S", "K", {"x", "y", "z"});
    QStringList lines;
    ini.ReadSection("S", lines);
    EXPECT_EQ(lines, QStringList({"K=3", "K0=x", "K1=y", "K2=z"}));

    QStringList list{"keep"};
    // ReadList appends to what the caller already has; ReadClearList empties the list first.
    ini.ReadList("S", "K", list);
    EXPECT_EQ(list, QStringList({"keep", "x", "y", "z"}));
    ini.ReadClearList("S", "K", list);
    EXPECT_EQ(list, QStringList({"x", "y", "z"}));

    // The default serves a missing section, and with UseDefaultIfEmpty an empty list;
    // it may be the list itself.
    QStringList def{"d1", "d2"};
    // Source and destination are the same object here. Clearing the destination before the default
    // had been copied would lose both lines.
    ini.ReadClearList("None", "K", def, &def);
    EXPECT_EQ(def, QStringList({"d1", "d2"}));
    ini.WriteList("E", "K", {});
    const QStringList fallback{"f"};
    // The list still holds x, y and z at this point, so finding it empty proves that the stored
    // empty list was taken as a real answer.
    ini.ReadClearList("E", "K", list, &fallback, false);
    EXPECT_TRUE(list.isEmpty());
    ini.ReadClearList("E", "K", list, &fallback, true);
    EXPECT_EQ(list, fallback);

    QStringList strings{"a", "b", "c"};
    // The caller's list is changed too: it is left with the one joined string. Pass a copy if the
    // separate items are still needed.
    ini.WriteStringsToString(strings, "S", "J", ";");
    EXPECT_EQ(strings, QStringList({"a;b;c"}));
    ini.ReadStringToStrings(strings, "S", "J", "", ";");
    EXPECT_EQ(strings, QStringList({"a", "b", "c"}));
}

// Guards against needless disk writes: storing a value that is already there must not mark the
// object as changed.
TEST(ZrIniFile, UnchangedWritesLeaveNothingToSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("u.ini");
    WriteBytes(path, "[S]\r\nK=v\r\nL=3\r\nL0=a\r\nL1=b\r\nL2=c\r\n");
    {
        TZrIniFile ini(path);
        ini.WriteString("S", "K", "v");
        ini.WriteList("S", "L", {"a", "b", "c"});
        // This is the one write that differs from the loaded file, so it alone gives SaveIfChanged
        // something to do.
        ini.WriteBool("X", "B", true);
        EXPECT_TRUE(ini.Changed());
        ASSERT_TRUE(ini.SaveIfChanged());
        EXPECT_FALSE(ini.Changed());
        // Repeats values that are now on disk; the flag cleared by the save must stay clear.
        ini.WriteBool("X", "B", true);
        ini.WriteString("S", "K", "v");
        EXPECT_FALSE(ini.Changed());
        WriteBytes(path, "marker");  // destruction must not write
    }
    EXPECT_EQ(FileBytes(path), QByteArray("marker"));
}

TEST(ZrIniFile, Sections)
{
    TZrIniFile ini;
    ini.WriteString("Band", "Power", "100");
    ini.WriteString("Band", "Mode", "CW");
    // Shares its first four letters with "Band", so a rename that matched by prefix would move
    // this section too.
    ini.WriteString("Bander", "x", "1");
    ini.WriteString("Other", "Power", "5");
    ini.RenameSection("Band", "BandProfile");
    EXPECT_FALSE(ini.SectionExists("Band"));
    EXPECT_EQ(ini.ReadString("BandProfile", "Power", ""), "100");
    EXPECT_EQ(ini.ReadString("BandProfile", "Mode", ""), "CW");
    EXPECT_EQ(ini.ReadString("Bander", "x", ""), "1");

    TZrIniFile other;
    other.WriteString("T", "old", "1");
    other.WriteString("T", "Power", "1");
    // With false the copy merges: Power is overwritten with 100 and "old" survives. The later call
    // with true empties the target section first, so "old" goes.
    other.CopySection(ini, "BandProfile", "T", false);
    QStringList lines;
    other.ReadSection("T", lines);
    EXPECT_EQ(lines, QStringList({"Mode=CW", "Power=100", "old=1"}));
    other.CopySection(ini, "BandProfile", "T", true);
    lines.clear();
    other.ReadSection("T", lines);
    EXPECT_EQ(lines, QStringList({"Mode=CW", "Power=100"}));

    ini.EraseSection("BandProfile");
    QStringList sections;
    ini.GetSectionList(sections);
    EXPECT_EQ(sections, QStringList({"Bander", "Other"}));
    int index = -1;
    // The index counts through all entries in sorted order, not within the section: Bander's x is
    // 0, so Other's Power is 1.
    EXPECT_TRUE(ini.GetNameIndex("Other", "Power", index));
    EXPECT_EQ(index, 1);
    // index is 1 after the failed lookup as well. That is both its previous value and the place
    // where "A" would sort, so the returned bool is what tells found from not found.
    EXPECT_FALSE(ini.GetNameIndex("Other", "A", index));
    EXPECT_EQ(index, 1);
    // A section exists just as long as it has entries; removing the last one removes the section.
    ini.DeleteString("Other", "Power");
    EXPECT_FALSE(ini.SectionExists("Other"));
}

TEST(ZrIniFile, MissingFileAndOneShotRoutines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new/folder/n.ini");
    {
        // A missing file is an ordinary empty start, not a failed load. That distinction matters
        // because a failed load blocks saving.
        TZrIniFile ini(path);
        EXPECT_EQ(ini.Count(), 0);
        EXPECT_FALSE(ini.LoadFailed());
        // Saving creates both missing folders and, with no entries, a file that holds the header
        // alone.
        EXPECT_TRUE(ini.SaveAnyWay());
    }
    EXPECT_EQ(Body(FileBytes(path)), QByteArray());

    // These routines take a path instead of an object, so the write has to be on disk before the
    // next call can read it.
    IniWriteBoolOnce(path, "S", "B", true);
    EXPECT_TRUE(IniReadBoolOnce(path, "S", "B", false));
    EXPECT_EQ(IniReadStringOnce(path, "S", "B", ""), "True");
    EXPECT_EQ(IniReadStringOnce(path, "S", "none", "d"), "d");
    // No temporary file is left beside the settings file.
    EXPECT_EQ(QDir(dir.filePath("new/folder")).entryList(QDir::Files), QStringList({"n.ini"}));
}

TEST(ZrIniFile, FailedSaveKeepsTheChangeAndReports)
{
    QTemporaryDir dir;
    // A regular file in place of the folder makes the save fail even for root, whom missing
    // permissions would not stop.
    WriteBytes(dir.filePath("blocker"), "a file where a folder should be");
    const QString path = dir.filePath("blocker/s.ini");
    ClearRecordedMessages();
    TZrIniFile ini(path);
    ini.WriteString("S", "K", "v");
    EXPECT_FALSE(ini.SaveIfChanged());
    // The change stays pending after a failed save, so a later attempt can still write it.
    EXPECT_TRUE(ini.Changed());
    EXPECT_TRUE(MessageShown("Error", "Can not create file " + path));
    // Without this the destructor would try the same impossible save again.
    ini.SaveWhenExit = false;
}

TEST(ZrIniFile, FailedLoadNeverOverwritesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("unreadable.ini");
    // A folder under the file's name passes an existence test but cannot be read, which separates
    // "unreadable" from "missing".
    ASSERT_TRUE(QDir().mkpath(path));  // exists, but cannot be read as a file
    ClearRecordedMessages();
    {
        TZrIniFile ini(path);
        EXPECT_TRUE(ini.LoadFailed());
        EXPECT_EQ(ini.Count(), 0);
        // Searched for anywhere in the text, because more may follow the path.
        EXPECT_TRUE(MessageShown("Error!", "Error read from file: " + path + "\r\n", false));
        ini.WriteString("S", "K", "v");
        // Even the unconditional save is refused: after a failed load the object does not know
        // what the file holds, and writing would destroy it.
        EXPECT_FALSE(ini.SaveAnyWay());
        EXPECT_TRUE(ini.Changed());
        EXPECT_TRUE(MessageShown("Error", "it could not be read, so it is kept as it is!"));
        // Another file may still be written.
        EXPECT_TRUE(ini.CopyToFile(dir.filePath("copy.ini")));
        EXPECT_TRUE(ini.Changed());  // the object's own file still lacks the change
        ini.SaveWhenExit = false;
    }

    // A real file that fails to reload is protected the same way.
    const QString good = dir.filePath("good.ini");
    WriteBytes(good, "[S]\r\nK=precious\r\n");
    TZrIniFile ini(good);
    ASSERT_FALSE(ini.LoadFailed());
    // CopyFromFile and LoadNewIniFile treat the same bad path differently: the first leaves the
    // entries alone, the second marks the object as failed until a load succeeds.
    ini.CopyFromFile(path);  // a failed copy keeps what the object holds
    EXPECT_EQ(ini.ReadString("S", "K", ""), "precious");
    ini.LoadNewIniFile(path, false);
    EXPECT_TRUE(ini.LoadFailed());
    ini.LoadNewIniFile(good, false);
    EXPECT_FALSE(ini.LoadFailed());
    EXPECT_EQ(ini.ReadString("S", "K", ""), "precious");
}

TEST(ZrIniFile, LineBreaksNeverInjectEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("b.ini");
    {
        TZrIniFile ini(path);
        // Each CR and each LF becomes one space, so a CR LF pair leaves two. Written as it stands,
        // the text would open a new section on the next load.
        ini.WriteString("S", "K", "a\r\n[Evil]\r\nx=1");
        // Saved as "Key z=2=v", which the loader splits at the first equals sign. The key
        // therefore changes to "Key z" with the value "2=v", but no extra entry appears.
        ini.WriteString("S", "Key\nz=2", "v");
        ini.WriteString("T\r\n[U]", "k", "v");
    }
    TZrIniFile ini(path);
    QStringList sections;
    ini.GetSectionList(sections);
    EXPECT_EQ(sections, QStringList({"S", "T  [U]"}));
    EXPECT_EQ(ini.ReadString("S", "K", ""), "a  [Evil]  x=1");
    EXPECT_EQ(ini.ReadString("S", "Key z", ""), "2=v");
    // Three writes must give three entries, however many line breaks they contained.
    EXPECT_EQ(ini.Count(), 3);
}

TEST(ZrIniFile, ReadersOnAWorkerDuringReload)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.ini");
    QByteArray bytes = "[S]\r\nK=v\r\n";
    // Many entries make each reload long enough to overlap with reads. k1999 is on the last line,
    // so a reader that saw a half-loaded file would miss it.
    for (int i = 0; i < 2000; ++i)
        bytes += "k" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    WriteBytes(path, bytes);
    TZrIniFile ini(path);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, wrong{0};
    // The lambda holds references to ini and the counters on this stack, so the thread must have
    // ended before the test returns. Reporting is off: a failed read counts as wrong through its
    // default of -1.
    std::unique_ptr<QThread> reader(QThread::create([&] {
        while (!stop) {
            if (ini.ReadString("S", "K", "missing") != "v" || ini.ReadInteger("S", "k1999", -1, false) != 1999)
                ++wrong;
            ++reads;
        }
    }));
    reader->start();
    for (int i = 0; i < 100; ++i)
        ini.ReloadIniFile();
    // Gives the reader time to complete over a thousand reads; the checks below require merely
    // that some took place.
    ProcessEventsUntil([&] { return reads > 1000; });
    // The flag has to be set before wait, which would otherwise block on a loop that does not end.
    stop = true;
    reader->wait();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(reads, 0);
}

TEST(ZrIniFile, WorkerReportsAreShownWithTheLockReleased)
{
    // The list reader reports the bad count while it holds the lock; the box
    // waits for the main thread, which meanwhile reads the same object.
    TZrIniFile ini;
    // "many" is no valid item count, so reading the list triggers an error report on the worker.
    ini.WriteString("S", "L", "many");
    ClearRecordedMessages();
    std::atomic<bool> done{false};
    QStringList list;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        ini.ReadClearList("S", "L", list);
        done = true;
    }));
    worker->start();
    // The condition reads from the same object each time it is polled. If the worker kept the lock
    // while its box waited for this thread, the two would block each other.
    EXPECT_TRUE(ProcessEventsUntil([&] {
        ini.ReadString("S", "L", "");
        return done.load();
    }));
    // Joining the worker comes before looking at list, which is a plain object that the worker
    // writes.
    worker->wait();
    EXPECT_TRUE(MessageShown("Error!", "S,L = many"));
    EXPECT_TRUE(list.isEmpty());
}

TEST(ZrIniFile, ControlsAndComponentProperties)
{
    TZrIniFile ini;
    QComboBox list;
    list.addItems({"CW", "SSB", "FT8"});
    ini.WriteString("S", "Mode", "ssb");
    // The match with the items ignores letter case, while the returned text keeps the stored
    // spelling.
    EXPECT_EQ(ini.ReadComboBox("S", "Mode", "", &list, false), "ssb");
    EXPECT_EQ(list.currentIndex(), 1);
    list.setCurrentIndex(2);
    // Neither the key nor its default "RTTY" is among the items, and with the last argument true
    // the first item is selected.
    ini.ReadComboBox("S", "none", "RTTY", &list, true);
    EXPECT_EQ(list.currentIndex(), 0);
    QComboBox edit;
    edit.setEditable(true);
    // This combo box has no items to match, so the text goes straight into its edit field.
    ini.ReadComboBoxA("S", "Mode", "", &edit, false);
    EXPECT_EQ(edit.currentText(), "ssb");

    QListWidget checks;
    for (const char* t : {"160m", "80m", "40m"}) {
        auto* item = new QListWidgetItem(t, &checks);
        item->setCheckState(Qt::Unchecked);
    }
    checks.item(0)->setCheckState(Qt::Checked);
    checks.item(2)->setCheckState(Qt::Checked);
    // Returns the number of checked items and stores just those, numbered without gaps: 160m
    // becomes Bands0 and 40m Bands1.
    EXPECT_EQ(ini.WriteCheckListBox("S", "Bands", &checks), 2);
    EXPECT_EQ(ini.ReadString("S", "Bands1", ""), "40m");
    // Unchecking everything first makes sure that a later check mark comes from ReadCheckListBox.
    checks.item(0)->setCheckState(Qt::Unchecked);
    checks.item(2)->setCheckState(Qt::Unchecked);
    ini.WriteList("S", "Upper", {"80M"});
    EXPECT_EQ(ini.ReadCheckListBox("S", "Upper", &checks), 1);
    EXPECT_EQ(checks.item(1)->checkState(), Qt::Checked);

    QListWidget floats;
    for (const char* t : {"1.8", "3.5"}) {
        auto* item = new QListWidgetItem(t, &floats);
        item->setCheckState(Qt::Unchecked);
    }
    // The stored comma and the item's point denote the same number; the separator passed below
    // bridges the two.
    ini.WriteList("S", "Freq", {"3,5"});
    ini.ReadFloatCheckListBox("S", "Freq", &floats, ',');
    EXPECT_EQ(floats.item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(floats.item(0)->checkState(), Qt::Unchecked);

    // Builds identical forms for saving and restoring. Object names are the lookup keys, so they
    // must match the property list. The spin box limits matter too: Qt's default maximum of 99
    // would clamp 321, and two decimals would round 14.074. The form owns its children.
    auto makeForm = [](QWidget& form) {
        form.setObjectName("TestForm");
        form.setWindowTitle("Title");
        auto* check = new QCheckBox(&form);
        check->setObjectName("UseIt");
        auto* spin = new QSpinBox(&form);
        spin->setObjectName("Count");
        spin->setRange(0, 1000);
        auto* dspin = new QDoubleSpinBox(&form);
        dspin->setObjectName("Freq");
        dspin->setDecimals(3);
        dspin->setRange(0, 100);
        auto* slider = new QSlider(&form);
        slider->setObjectName("Level");
        auto* line = new QLineEdit(&form);
        line->setObjectName("Call");
        auto* combo = new QComboBox(&form);
        combo->setObjectName("Mode");
        combo->addItems({"CW", "SSB"});
    };
    // Covers text, bool, numbers, an enumeration, flags and a font, plus one unknown control and
    // one unknown property. Those two are skipped, so eleven names yield nine entries.
    const QStringList props{"TestForm.windowTitle", "UseIt.checked", "Count.value", "Freq.value",
                            "Level.orientation", "Call.text", "Call.alignment", "Mode.Text",
                            "Missing.value", "Count.noSuchProperty", "Call.font"};
    QWidget form;
    makeForm(form);
    form.setWindowTitle("Saved title");
    form.findChild<QCheckBox*>("UseIt")->setChecked(true);
    form.findChild<QSpinBox*>("Count")->setValue(321);
    form.findChild<QDoubleSpinBox*>("Freq")->setValue(14.074);
    form.findChild<QSlider*>("Level")->setOrientation(Qt::Horizontal);
    form.findChild<QLineEdit*>("Call")->setText("UA3AAA");
    form.findChild<QLineEdit*>("Call")->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form.findChild<QComboBox*>("Mode")->setCurrentIndex(1);
    QFont font("DejaVu Sans", 11);
    font.setItalic(true);
    form.findChild<QLineEdit*>("Call")->setFont(font);
    ini.SaveCompProp(&form, props);
    QStringList lines;
    ini.ReadSection("TestForm", lines);
    // The form's object name becomes the section, and the dot in each property name an underscore.
    // Flags are written as a bracketed set of names, an enumeration as its bare name.
    EXPECT_EQ(lines, QStringList({"Call_alignment=[AlignRight,AlignVCenter]", "Call_font=DejaVu Sans,11,I,0,clBlack,1",
                                  "Call_text=UA3AAA", "Count_value=321", "Freq_value=14.074",
                                  "Level_orientation=Horizontal", "Mode_Text=SSB", "TestForm_windowTitle=Saved title",
                                  "UseIt_checked=True"}));

    // A different letter case from the item "SSB" shows that restoring a combo box ignores case.
    ini.WriteString("TestForm", "Mode_Text", "ssb");
    QWidget restored;
    makeForm(restored);
    ini.RestoreCompProp(&restored, props);
    EXPECT_EQ(restored.windowTitle(), "Saved title");
    EXPECT_TRUE(restored.findChild<QCheckBox*>("UseIt")->isChecked());
    EXPECT_EQ(restored.findChild<QSpinBox*>("Count")->value(), 321);
    EXPECT_DOUBLE_EQ(restored.findChild<QDoubleSpinBox*>("Freq")->value(), 14.074);
    EXPECT_EQ(restored.findChild<QSlider*>("Level")->orientation(), Qt::Horizontal);
    EXPECT_EQ(restored.findChild<QLineEdit*>("Call")->text(), "UA3AAA");
    EXPECT_EQ(restored.findChild<QLineEdit*>("Call")->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(restored.findChild<QComboBox*>("Mode")->currentIndex(), 1);
    EXPECT_TRUE(restored.findChild<QLineEdit*>("Call")->font().italic());

    // Unknown enumerator names change nothing; a property of a record type ends the run.
    ini.WriteString("TestForm", "Level_orientation", "Diagonal");
    ini.WriteString("TestForm", "Count_value", "5");
    QWidget third;
    makeForm(third);
    third.findChild<QSlider*>("Level")->setOrientation(Qt::Horizontal);
    // Count stands last on purpose: it keeps 0 although 5 is stored, because the run stops at the
    // rectangle before it. The unknown name at the front did not stop it.
    ini.RestoreCompProp(&third, {"Level.orientation", "TestForm.geometry", "Count.value"});
    EXPECT_EQ(third.findChild<QSlider*>("Level")->orientation(), Qt::Horizontal);
    EXPECT_EQ(third.findChild<QSpinBox*>("Count")->value(), 0);
}

// The designed property names are capitalised ("UseCATMenu.Checked"); they
// reach Qt's own ("checked") and keep their spelling in the file.
TEST(ZrIniFile, CapitalisedPropertyNamesReachQtsProperties)
{
    // Declared before the settings object so that it is destroyed after it; the save on
    // destruction still needs the folder.
    QTemporaryDir dir;
    TZrIniFile ini(dir.filePath("caps.ini"));
    QWidget form;
    form.setObjectName("CapsForm");
    auto* box = new QCheckBox(&form);
    box->setObjectName("UseIt");
    box->setChecked(true);
    ini.SaveCompProp(&form, {"UseIt.Checked"});
    EXPECT_EQ(ini.ReadString("CapsForm", "UseIt_Checked", ""), "True");
    // The box is flipped after saving, so a checked box at the end can come from the restore
    // alone.
    box->setChecked(false);
    ini.RestoreCompProp(&form, {"UseIt.Checked"});
    EXPECT_TRUE(box->isChecked());
}

// A section name holding "/" is written as far as its first "/" when the
// rest still reads back as the same entry; where it would not ("=", ";" or
// "[" after the "/"), the whole section name is written.
TEST(ZrIniFile, SectionNamesWithSlashRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("slash.ini");
    // Cut at the slash, "a/b=c" would give the line "b=c/k=v]", read as key b; "a/;b" would give a
    // comment; "a/[x" would give "[x/k=v]", read as a header because the value ends in a bracket.
    // "s/t" gives "t/k=v]", which reads back correctly.
    const QStringList sections = {"a/b=c", "a/;b", "a/[x", "a/[x]", "s/t"};
    {
        TZrIniFile ini(path);
        for (const QString& s : sections)
            ini.WriteString(s, "k", "v]");
        // A plain "a" must stay apart from the names that begin with "a/". In the saved file it
        // follows "a/b=c", as z sorts after b when section and key are joined by a slash.
        ini.WriteString("a", "z", "1");
    }
    TZrIniFile again(path);
    EXPECT_EQ(again.Count(), sections.size() + 1);
    for (const QString& s : sections)
        EXPECT_EQ(again.ReadString(s, "k", "missing"), "v]") << s.toStdString();
    EXPECT_EQ(again.ReadString("a", "z", ""), "1");
    EXPECT_EQ(again.ReadString("a/b", "c/k", "none"), "none");
    // A section name whose rest reads back keeps the bytes it always had.
    EXPECT_EQ(Body(FileBytes(path)),
              QByteArray("\r\n[a/;b]\r\nk=v]\r\n"
                         "\r\n[a/[x]\r\nk=v]\r\n"
                         "\r\n[a/[x]]\r\nk=v]\r\n"
                         "\r\n[a/b=c]\r\nk=v]\r\n"
                         "\r\n[a]\r\nz=1\r\n"
                         "\r\n[s]\r\nt/k=v]\r\n"));
}

// Saves killed mid-write leave "name.XXXXXX" beside the file; the next load
// removes those of this user older than the file, or newer but open in no
// process, and nothing else.
TEST(ZrIniFile, LoadRemovesStaleSaveTemporaries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kavro.ini");
    // The settings file's own time is the reference that the temporaries are compared with.
    Plant(path, 0);
    Plant(dir.filePath("kavro.ini.OuspLp"), -3600);
    // One second older is already enough to be removed.
    Plant(dir.filePath("kavro.ini.zzzzzz"), -1);
    // Near misses of the pattern, which is the exact file name, a dot and six letters. They fail
    // through a wrong number of letters, a digit, a dot, another or differently cased base name,
    // another separator, or something after the six letters.
    const QStringList kept = {"kavro.ini.tmp", "kavro.ini.ABCDEFG", "kavro.ini.ABCDE", "kavro.ini.AB1DEF",
                              "kavro.ini.ABC.EF", "other.ini.OuspLp", "kavro.ini.ini.OuspLp", "kavro.iniXOuspLp",
                              "Kavro.ini.OuspLp", "kavro.ini.OuspLp.bak"};
    // All are an hour old, so the name is what has to save them.
    for (const QString& name : kept)
        Plant(dir.filePath(name), -3600);
    Plant(dir.filePath("kavro.ini.Newerr"), 3600);  // a save in progress: held open
    // The open handle is what protects this file; it must stay open until the load below is done.
    QFile inProgress(dir.filePath("kavro.ini.Newerr"));
    ASSERT_TRUE(inProgress.open(QIODevice::ReadOnly));
    Plant(dir.filePath("kavro.ini.Killed"), 3600);  // killed after the last good save
    Plant(dir.filePath("target"), -3600);
    // Name and age both fit, but a symbolic link is not a regular file and has to stay, like the
    // folder after it.
    Plant(dir.filePath("kavro.ini.LinkAb"), -3600, dir.filePath("target"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("kavro.ini.Folder"));
    Plant(dir.filePath("kavro.ini.Others"), -3600);
    // Giving a file to another user needs root. Otherwise "Others" belongs to the current user and
    // is removed with the rest, so the expected list depends on this.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(lchown(QFile::encodeName(dir.filePath("kavro.ini.Others")).constData(), 65534, 65534), 0);
    }

    // Constructing the object loads the file, and the load does the clean-up.
    TZrIniFile ini(path);
    EXPECT_EQ(ini.ReadString("", "secret", ""), "1");
    QStringList expected = kept;
    // Missing from this list, and so removed, are OuspLp and zzzzzz for their age and Killed
    // because no process has it open.
    expected << "kavro.ini" << "kavro.ini.Newerr" << "target" << "kavro.ini.LinkAb" << "kavro.ini.Folder";
    if (asRoot)
        expected << "kavro.ini.Others";
    // Both lists must be in the same order, as the comparison is by position.
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                         QDir::Name),
              expected);
    // The link's target must be untouched as well, in name and in content.
    EXPECT_EQ(FileBytes(dir.filePath("target")), QByteArray("secret=1\r\n"));

    // Without the file itself nothing is known to be stale.
    QFile::remove(path);
    // An hour old and correctly named, but with the settings file gone there is no time to compare
    // with, so it is kept.
    Plant(dir.filePath("kavro.ini.Orphan"), -3600);
    ini.ReloadIniFile();
    EXPECT_TRUE(QFile::exists(dir.filePath("kavro.ini.Orphan")));
    ini.SaveWhenExit = false;
}
