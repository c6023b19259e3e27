/*
 * Checks the rules behind the entry fields without opening an entry window. Most of them are plain
 * functions that turn their arguments into a report, an index, a list of names or a set of
 * rectangles, so each test compares results with worked values. The last-value lookup is the
 * exception: it reads a small database built in a temporary folder. The tests share no fixture and
 * no state.
 */
#include "qso/entry/EntryFieldRules.h"
#include "log/LogFields.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/tests/support/TestSupport.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The steps run from 51 to 59 and on in tens to 59+50, and both ends hold: 51 down stays 51, 59+50
// up stays 59+50. A suffix on a report below 59 is dropped when stepping, so 57+10 goes up to 58.
// Text that is no full report, such as 5, 5N or an empty string, comes back unchanged.
TEST(EntryFieldRules, ReportUpAndDown)
{
    struct Case {
        const char* from;
        bool up;
        const char* to;
    };
    const Case cases[] = {
        {"59", true, "59+10"},   {"59+10", true, "59+20"}, {"59+40", true, "59+50"}, {"59+50", true, "59+50"},
        {"58", true, "59"},      {"57+10", true, "58"},    {"59+10", false, "59"},   {"59+30", false, "59+20"},
        {"59", false, "58"},     {"51", false, "51"},      {"52", false, "51"},      {"5", true, "5"},
        {"5N", true, "5N"},      {"599", true, "599+10"},  {"", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangeReportByKey(c.from, c.up), QString(c.to)) << c.from << (c.up ? " up" : " down");
}

TEST(EntryFieldRules, NavigationWrapsPastHiddenAndNonTabStopEdits)
{
    // 0 call, 1 next call hidden, 2 no tab stop, 3 shown
    const std::vector<TNavEntry> list = {{true, true}, {false, true}, {true, false}, {true, true}};
    // Entry 1 fails on its first flag and entry 2 on its second; a target needs both, so the step
    // from 0 lands on 3.
    EXPECT_EQ(NextNavIndex(list, 0, true), 3);
    EXPECT_EQ(NextNavIndex(list, 3, true), 0);   // wraps
    EXPECT_EQ(NextNavIndex(list, 0, false), 3);  // wraps backwards
    EXPECT_EQ(NextNavIndex(list, 3, false), 0);
    EXPECT_EQ(NextNavIndex(list, -1, true), 0);   // not in the list: from the last entry
    EXPECT_EQ(NextNavIndex(list, -1, false), 3);  // from the first
    // The entry it starts from is no target for itself, so a single usable entry gives -1, just
    // like an empty list or one without a usable entry.
    EXPECT_EQ(NextNavIndex({{true, true}}, 0, true), -1);
    EXPECT_EQ(NextNavIndex({}, -1, true), -1);
    EXPECT_EQ(NextNavIndex({{false, true}, {true, false}}, -1, true), -1);
}

TEST(EntryFieldRules, LineCountDefaultsAndDuplicateWarnings)
{
    // The count is held within 1 to 10: 0 is raised to 1 and 25 is cut to 10.
    EXPECT_EQ(ClampLineEditCount(0), 1);
    EXPECT_EQ(ClampLineEditCount(1), 1);
    EXPECT_EQ(ClampLineEditCount(25), 10);
    EXPECT_EQ(DefaultLineFieldNames(1), std::make_pair(QString("RSTR"), QString("RSTS")));
    EXPECT_EQ(DefaultLineFieldNames(9), std::make_pair(QString("User7"), QString("User8")));
    // Past the last line with default fields both names are empty, so a caller must be ready for a
    // pair without fields.
    EXPECT_EQ(DefaultLineFieldNames(10), std::make_pair(QString(), QString()));
    // Once for each repeated occurrence.
    const QStringList w = DuplicateFieldWarnings({"Name", "QTH", "Name", "Name", "QTH", "Via"});
    // Name stands at positions 0, 2 and 3 and QTH at 1 and 4. The first occurrence is silent and
    // the warnings follow the order of the repeats at 2, 3 and 4, so Name is reported twice and
    // then QTH once.
    EXPECT_EQ(w, QStringList({"QSO Entry:\r\nField Name is dupe!", "QSO Entry:\r\nField Name is dupe!",
                              "QSO Entry:\r\nField QTH is dupe!"}));
    EXPECT_TRUE(DuplicateFieldWarnings({"Name", "QTH"}).isEmpty());
}

TEST(EntryFieldRules, LineAndFrameGeometry)
{
    // Auto font height with the big call field: H = 300 / (10 + 1.5).
    TFieldLinesGeometry g = FieldLinesGeometry(300, 10, true, true, 16, 96);
    // 300 / 11.5 is 26.08, cut to 26; the big call line is one and a half times that, 39.
    EXPECT_EQ(g.LineHeight, 26);
    EXPECT_EQ(g.LabelPanelHeight, 26);
    EXPECT_EQ(g.CallLineHeight, 39);
    // (1872 - 288) / 96 is 16.5, which integer division cuts to 16.
    EXPECT_EQ(g.FontSize, (72 * 26 - 288) / 96);
    g = FieldLinesGeometry(300, 10, true, false, 16, 96);
    // Without the big call field the divisor is 10 + 1, and 300 / 11 gives 27.
    EXPECT_EQ(g.LineHeight, 27);
    // 40 / 11 gives a line of 3, for which the font formula falls below zero; the lower limit of 3
    // takes over.
    EXPECT_EQ(FieldLinesGeometry(40, 10, true, false, 16, 96).FontSize, 3);  // at least 3
    g = FieldLinesGeometry(300, 10, false, false, 16, 96);
    EXPECT_EQ(g.LabelPanelHeight, 18);
    // Without auto font height the label panel has a height of its own, taken off before the
    // division: 282 / 10 gives 28. No font size is worked out then, hence the 0 below.
    EXPECT_EQ(g.LineHeight, (300 - 18) / 10);
    EXPECT_EQ(g.FontSize, 0);
    g = FieldLinesGeometry(300, 10, false, true, 16, 96);
    // The big call field counts as an extra half line here: 282 / 10.5 is 26.86, cut to 26.
    EXPECT_EQ(g.LineHeight, int((300 - 18) / 10.5));

    TFrameGeometry f = CallFrameGeometry(200, 30, false);
    // QRect::right() is left plus width minus 1, so the edit covers 1 to 178 and the button
    // follows directly from 179 to 198, one pixel short of the frame's width.
    EXPECT_EQ(f.Edit1, QRect(1, 0, 178, 29));
    EXPECT_EQ(f.Button, QRect(179, 0, 20, 29));
    f = CallFrameGeometry(200, 30, true);
    // With two edits the first one and its button share the left half: the edit ends at 80 and the
    // button starts at 81.
    EXPECT_EQ(f.Edit1.right(), 100 - 20);
    EXPECT_EQ(f.Button.left(), 81);
    EXPECT_EQ(f.Edit2.left(), f.Button.right() + 2);
    EXPECT_EQ(f.Edit2.right(), 200 - 2);
    f = EditFrameGeometry(200, 30, 40, 30, 14, 14, true);
    // The label is centred in the frame's height: (30 - 14) / 2 = 8.
    EXPECT_EQ(f.Label1, QRect(1, 8, 40, 14));
    // Each edit starts where its label's width ends: 1 + 40 = 41 here, and 101 + 30 = 131 for the
    // second pair.
    EXPECT_EQ(f.Edit1.left(), 41);
    EXPECT_EQ(f.Edit1.right(), 99);
    EXPECT_EQ(f.Label2.left(), 101);
    EXPECT_EQ(f.Edit2.left(), 131);
    EXPECT_EQ(f.Edit2.right(), 198);
    f = EditFrameGeometry(200, 30, 40, 30, 14, 14, false);
    EXPECT_EQ(f.Edit1.right(), 198);
    // A null rectangle marks the second edit as absent, and the first one then runs to the right
    // edge at 198.
    EXPECT_TRUE(f.Edit2.isNull());
}

// The double-click value: bound call, newest non-empty value by date and time.
TEST(EntryFieldRules, FieldLastValueIsNewestNonEmpty)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("log.kvr2");
    QString error;
    CreateAccessDatabase(file, error);
    TZrConnection c;
    c.Open(file);
    // The table name contains a space, so the lookup has to bracket the plain name it is given.
    c.Execute("CREATE TABLE [My Log] (KeyField INTEGER PRIMARY KEY, Call VARCHAR(50) COLLATE NOCASE, Name VARCHAR(50), DateQSO REAL, TimeQSO REAL)");
    const auto add = [&](int key, const QString& call, const QVariant& name, double date, double time) {
        c.Execute("INSERT INTO [My Log] (KeyField, Call, Name, DateQSO, TimeQSO) VALUES (:k, :c, :n, :d, :t)",
                  {{"k", key}, {"c", call}, {"n", name}, {"d", date}, {"t", time}});
    };
    // Inserted out of date order: the highest key is not the newest QSO.
    add(1, "DL1ABC", "Newest", 45000, 0.9);
    add(2, "DL1ABC", "Older", 44000, 0.5);
    add(3, "DL1ABC", "", 45001, 0.1);  // newer but empty
    add(4, "O'NEIL", "Quote", 45000, 0.5);
    // Key 3 is the newest at 45001.1 but empty and is passed over; of the others, key 1 at 45000.9
    // beats key 2 at 44000.5.
    EXPECT_EQ(FieldLastValue(c, "My Log", "Name", "DL1ABC"), "Newest");
    EXPECT_EQ(FieldLastValue(c, "My Log", "Name", "O'NEIL"), "Quote");
    // The whole text is compared as a call, quote included, and matches no row.
    EXPECT_EQ(FieldLastValue(c, "My Log", "Name", "' OR 1=1 --"), "");
    EXPECT_EQ(FieldLastValue(c, "My Log", "Name", ""), "");
}
