// The decodes window's rules: message parsing and the auto-call choice.
#include "digital/links/JTActiveCalls.h"
#include "digital/links/AutoCallSetupForm.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QCheckBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QColor>
#include <QObject>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

// Checks how a decoded message is parsed, which decode is then called or answered automatically,
// how the decode table is filtered, coloured and sorted, and how the auto-call settings travel
// from the dialog to the ini file and the open window. The table-driven tests run local cases
// through one function and print the case's text on a mismatch, so a failure names its row. Rows
// for the choice and display rules are built by hand with flags set directly, so those tests do
// not depend on the parser. The dialog test points the shared ini hook at a local object and has
// to clear it before that object goes away.
TEST(JTMessageParse, Table)
{
    struct Case {
        const char* message;
        const char* call;
        const char* grid;
        bool cq, mine;
    } cases[] = {
        {"CQ DX K1ABC FN42", "K1ABC", "FN42", true, false},
        {"DL1XYZ K1ABC RR73", "K1ABC", "", true, true},
        {"DL1XYZ <...> -10", "???", "", false, true},
        {"CQ TNX", "TNX", "", true, false},
        {"DL1XYZ K1ABC R-12", "K1ABC", "", false, true},
        {"DL1XYZ K1ABC FN42", "K1ABC", "FN42", false, true},
        {"CQ K1ABC", "K1ABC", "", true, false},
        {"K1ABC", "", "", false, false},
        {"W1AW <DL1XYZ> 73", "DL1XYZ", "", true, true},
    };
    for (const Case& c : cases) {
        const TJTMessageParse p = ParseJTMessage(QString::fromLatin1(c.message), QStringLiteral("DL1XYZ"));
        EXPECT_EQ(p.Call, QString::fromLatin1(c.call)) << c.message;
        EXPECT_EQ(p.Grid, QString::fromLatin1(c.grid)) << c.message;
        EXPECT_EQ(p.IsCQ, c.cq) << c.message;
        EXPECT_EQ(p.IsMyCall, c.mine) << c.message;
    }
    // A plain signed number is a report; with the R prefix it is not, so a caller that wants to
    // accept "R-12" has to handle the prefix itself.
    EXPECT_TRUE(IsJTReport(QStringLiteral("-12")));
    EXPECT_FALSE(IsJTReport(QStringLiteral("R-12")));
}

namespace {
// Builds a row that calls CQ. IsCQ is set even when another message is passed, since nothing is
// parsed here, so a test that needs a non-CQ row must clear the flag itself. The default text has
// three words, "CQ K1ABC FN42" for K1ABC, which keeps it clear of the rule that four-word messages
// are not picked.
TJTCallRow jtRow(const char* call, uint32_t status, const char* message = nullptr)
{
    TJTCallRow r;
    r.Call = QString::fromLatin1(call);
    r.CountryStatus = status;
    r.IsCQ = true;
    r.Message = message ? QString::fromLatin1(message) : QStringLiteral("CQ ") + r.Call + QStringLiteral(" FN42");
    return r;
}
}  // namespace

// ChooseAutoCall returns an index into the rows, or -1 for no choice. The same vector grows
// through the test, so the expected numbers depend on the push order: W1AA is 0, W4DD 3, JA1EE 4
// and VK2FF 5. Each criterion is cleared before the next one is tried, because a call list or
// entry call left behind would override the status mask.
TEST(JTAutoCall, Choice)
{
    TAutoCallChoice c;
    // Three status bits are wanted. W2BB and W3CC carry 0x0800, which beats the 0x0008 of W1AA,
    // and W4DD's 0x0001 lies outside the mask, so the first choice is row 1.
    c.Mask = 0x2000 | 0x0800 | 0x0008;
    // The highest masked bit wins; the first of equals stays.
    std::vector<TJTCallRow> rows = {jtRow("W1AA", 0x0008), jtRow("W2BB", 0x0800), jtRow("W3CC", 0x0800), jtRow("W4DD", 0x0001)};
    EXPECT_EQ(ChooseAutoCall(rows, c), 1);
    rows.push_back(jtRow("JA1EE", 0x2000 | 0x4000));  // worked on band and mode: skipped
    EXPECT_EQ(ChooseAutoCall(rows, c), 1);
    rows.push_back(jtRow("VK2FF", 0x2000));
    EXPECT_EQ(ChooseAutoCall(rows, c), 5);
    // The call list wins over any status, masks included.
    c.Calls = {QStringLiteral("W4*")};
    // W4DD has no masked status bit, yet the list entry "W4*" picks it over VK2FF, which has the
    // highest one.
    EXPECT_EQ(ChooseAutoCall(rows, c), 3);
    c.Calls.clear();
    // A call typed in QSO entry: only that station, when it is wanted.
    c.EntryCall = QStringLiteral("W3CC");
    // W3CC is taken although W2BB has the same status earlier in the list and VK2FF a higher one.
    // W4DD then gives -1 instead of falling back to another station, because the entry call
    // narrows the choice but the mask still applies.
    EXPECT_EQ(ChooseAutoCall(rows, c), 2);
    c.EntryCall = QStringLiteral("W4DD");
    EXPECT_EQ(ChooseAutoCall(rows, c), -1);
    c.EntryCall.clear();
    // Four words (CQ DX call grid) are never picked; an empty mask matches nothing.
    std::vector<TJTCallRow> four = {jtRow("K1ABC", 0x2000, "CQ DX K1ABC FN42")};
    // The status 0x2000 is in the mask, so the word count alone is what rules this row out.
    EXPECT_EQ(ChooseAutoCall(four, c), -1);
    c.Mask = 0;
    EXPECT_EQ(ChooseAutoCall(rows, c), -1);
}

TEST(JTAutoCall, FollowUpAndGiveUp)
{
    // The called station is the first row of that call that calls CQ or answers us.
    std::vector<TJTCallRow> rows = {jtRow("W1AA", 0x2000)};
    TJTCallRow answer = jtRow("W2BB", 0x2000, "DL1XYZ W2BB -05");
    // jtRow made this row a CQ. With the flag cleared, W2BB can be found only as a station
    // answering us, which is the branch the last case needs.
    answer.IsCQ = false;
    answer.IsMyCall = true;
    rows.push_back(answer);
    // The try counter is compared with the limit only while the station has not answered: W1AA at
    // 1 of 2 is repeated, at 2 of 2 given up. W2BB at 3 of 3 goes on, since an answer restarts the
    // count. Giving up still reports the row when the station is heard (0 for W1AA) and -1 when it
    // is not.
    struct Case {
        const char* call;
        int tries, limit;
        TAutoCallFollowUp action;
        int row;
    } cases[] = {
        {"W9ZZ", 1, 1, TAutoCallFollowUp::GiveUp, -1},     // not heard, limit reached: Halt Tx
        {"W9ZZ", 1, 2, TAutoCallFollowUp::Nothing, -1},    // not heard, tries left
        {"W1AA", 1, 2, TAutoCallFollowUp::Repeat, 0},      // still calls CQ: call again
        {"W1AA", 2, 2, TAutoCallFollowUp::GiveUp, 0},      // still CQ after the last try
        {"W2BB", 3, 3, TAutoCallFollowUp::RepeatAndReset, 1},  // answers us: go on, count from 1
    };
    for (const Case& c : cases) {
        const TAutoCallFollowUpResult r = AutoCallFollowUp(rows, QString::fromLatin1(c.call), c.tries, c.limit);
        EXPECT_EQ(r.Action, c.action) << c.call << " " << c.tries << "/" << c.limit;
        EXPECT_EQ(r.Row, c.row) << c.call;
    }
}

TEST(JTAutoCall, AnswerTheFirstStationCallingUs)
{
    TJTCallRow cq = jtRow("W1AA", 0x2000);
    TJTCallRow toUs = jtRow("W2BB", 0x2000, "DL1XYZ W2BB -05");
    toUs.IsCQ = false;
    toUs.IsMyCall = true;
    TJTCallRow toUsToo = toUs;
    toUsToo.Call = QStringLiteral("W3CC");
    // The copies keep W2BB's message text; only Call and the flags differ, and the expected rows
    // follow from those. IsCQ together with IsMyCall marks the sign-off.
    TJTCallRow signingOff = toUs;  // "DL1XYZ W4DD RR73" is mine and CQ: no answer
    signingOff.Call = QStringLiteral("W4DD");
    signingOff.IsCQ = true;
    // The sign-off stands before the real callers, so the expected 2 for an empty entry call shows
    // that row 1 is passed over and not merely reached later.
    const std::vector<TJTCallRow> rows = {cq, signingOff, toUs, toUsToo};
    struct Case {
        const char* entryCall;
        bool entryExists;
        int row;
    } cases[] = {
        {"", true, 2},       // the first that calls us
        {"W3CC", true, 3},   // the call typed in QSO entry
        {"W4DD", true, -1},  // that one signs off
        {"W9ZZ", true, -1},  // the typed station does not call us
        {"", false, -1},     // no QSO entry window
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseAutoAnswer(rows, QString::fromLatin1(c.entryCall), c.entryExists), c.row) << c.entryCall;
    EXPECT_EQ(ChooseAutoAnswer({cq}, QString(), true), -1);
}

TEST(JTAutoCall, HideListUsesTheMaskScanner)
{
    const QStringList hide = {QStringLiteral("R1*"), QStringLiteral("W1??"), QStringLiteral("JA[1-3]$")};
    struct Case {
        const char* call;
        bool hidden;
    } cases[] = {
        {"R1ABC", true}, {"UA1ABC", false}, {"W1AB", true}, {"W1ABC", false},  // the whole call must match
        {"JA25", true},  {"JA55", false},   {"JA2", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InHideCallsList(QString::fromLatin1(c.call), hide), c.hidden) << c.call;
    EXPECT_FALSE(InHideCallsList(QStringLiteral("K1ABC"), {QStringLiteral("[")}));  // an invalid mask hides nothing
}

TEST(JTDecodeFilters, Table)
{
    // In the status column 0x10000 means worked, 0x8000 worked on the band and 0x4000 worked on
    // band and mode. The alarmed and coloured exemptions are separate switches, and each pair
    // covers one group of filters: NotUsersNotFor... lifts the user filters, HideCallsNotFor...
    // the continent filter. Neither colour nor alarm stands in for the other, and the last case
    // shows that the worked filter is not lifted by the continent exemption.
    struct Case {
        const char* what;
        uint32_t status;
        bool cq, mine, lotw;
        const char* continent;
        bool alarmed, coloured;
        std::function<void(TJTViewFilters&)> set;
        bool listed;
    } cases[] = {
        {"no filter", 0x10000, false, false, false, "NA", false, false, [](TJTViewFilters&) {}, true},
        {"worked hidden", 0x10000, true, false, false, "NA", false, false, [](TJTViewFilters& f) { f.HideWorked = true; }, false},
        {"band worked", 0x8000, true, false, false, "NA", false, false, [](TJTViewFilters& f) { f.HideBand = true; }, false},
        {"band/mode worked", 0x4000, true, false, false, "NA", false, false, [](TJTViewFilters& f) { f.HideBandMode = true; }, false},
        {"worked, own call skips filters", 0x10000, false, true, false, "NA", false, false,
         [](TJTViewFilters& f) { f.HideWorked = true; f.OnlyCQ = true; }, true},
        {"only alarmed", 0x2000, true, false, false, "NA", false, true, [](TJTViewFilters& f) { f.OnlyAlarmed = true; }, false},
        {"only coloured", 0x2000, true, false, false, "NA", true, false, [](TJTViewFilters& f) { f.OnlyColored = true; }, false},
        {"only CQ", 0x2000, false, false, false, "NA", false, false, [](TJTViewFilters& f) { f.OnlyCQ = true; }, false},
        {"only LoTW, a user", 0, true, false, true, "NA", false, false, [](TJTViewFilters& f) { f.OnlyLoTW = true; }, true},
        {"only eQSL, not a user", 0, true, false, true, "NA", false, false, [](TJTViewFilters& f) { f.OnlyeQSL = true; }, false},
        {"only Hamlog, alarmed exempt", 0, true, false, false, "NA", true, false,
         [](TJTViewFilters& f) { f.OnlyHamlog = true; f.NotUsersNotForAlarmed = true; }, true},
        {"only Hamlog, coloured exempt", 0, true, false, false, "NA", false, true,
         [](TJTViewFilters& f) { f.OnlyHamlog = true; f.NotUsersNotForColored = true; }, true},
        {"only Hamlog, exemption of the other kind", 0, true, false, false, "NA", false, true,
         [](TJTViewFilters& f) { f.OnlyHamlog = true; f.NotUsersNotForAlarmed = true; }, false},
        {"continent hidden", 0, true, false, false, "EU", false, false,
         [](TJTViewFilters& f) { f.HideContinents = {QStringLiteral("EU"), QStringLiteral("AS")}; }, false},
        {"other continent", 0, true, false, false, "OC", false, false,
         [](TJTViewFilters& f) { f.HideContinents = {QStringLiteral("EU")}; }, true},
        {"continent, alarmed exempt", 0, true, false, false, "EU", true, false,
         [](TJTViewFilters& f) { f.HideContinents = {QStringLiteral("EU")}; f.HideCallsNotForAlarmed = true; }, true},
        {"continent, coloured exempt", 0, true, false, false, "EU", false, true,
         [](TJTViewFilters& f) { f.HideContinents = {QStringLiteral("EU")}; f.HideCallsNotForColored = true; }, true},
        {"worked is not exempted by colour", 0x10000, true, false, false, "EU", false, true,
         [](TJTViewFilters& f) { f.HideWorked = true; f.HideCallsNotForColored = true; }, false},
    };
    for (const Case& c : cases) {
        TJTCallRow r = jtRow("K1ABC", c.status);
        r.IsCQ = c.cq;
        r.IsMyCall = c.mine;
        r.LoTWUser = c.lotw;
        // A fresh filter object for each case keeps one case's switches from leaking into the
        // next.
        TJTViewFilters f;
        c.set(f);
        EXPECT_EQ(JTDecodeListed(r, QString::fromLatin1(c.continent), c.alarmed, c.coloured, f), c.listed) << c.what;
    }
    // This row fails the worked, CQ and continent filters at once, so being listed can come only
    // from IsSelectedDXCall.
    TJTCallRow dx = jtRow("K1ABC", 0x10000);
    dx.IsCQ = false;
    dx.IsSelectedDXCall = true;
    TJTViewFilters all;
    all.HideWorked = all.OnlyCQ = all.OnlyLoTW = true;
    all.HideContinents = {QStringLiteral("NA")};
    EXPECT_TRUE(JTDecodeListed(dx, QStringLiteral("NA"), false, false, all));  // the selected DX call is always listed
}

TEST(JTCellLook, ByRow)
{
    const QColor lightRed = QColor(0xFF, 0x88, 0x88), lightGreen = QColor(0x90, 0xEE, 0x90), red = QColor(0xFF, 0, 0);
    TJTCallRow cq = jtRow("K1ABC", 0);
    TJTCallRow mine = jtRow("K1ABC", 0, "DL1XYZ K1ABC -05");
    mine.IsCQ = false;
    mine.IsMyCall = true;
    mine.LoTWUser = true;
    // IsCQ stays true from jtRow, so this row qualifies for both backgrounds and shows which one
    // wins. It is also the selected DX call, which drives the underline cases.
    TJTCallRow both = jtRow("K1ABC", 0, "DL1XYZ K1ABC RR73");
    both.IsMyCall = true;
    both.IsSelectedDXCall = true;
    TJTCallRow plain = jtRow("K1ABC", 0, "K1ABC W1AW R-10");
    plain.IsCQ = false;
    // A default QColor() is invalid and means that the cell sets no colour of its own. The user
    // columns take neither the row's background nor its underline: they are bold red, and Blank
    // tells that the station is not a user, so the mark is left out.
    struct Case {
        const char* what;
        const TJTCallRow* row;
        int column;
        QColor background, font;
        bool bold, italic, underline, blank;
    } cases[] = {
        {"CQ message", &cq, jtcMessage, lightGreen, QColor(), false, false, false, false},
        {"own call beats CQ", &both, jtcDeltaFreq, lightRed, QColor(), false, false, true, false},
        {"own call", &mine, jtcGrid, lightRed, QColor(), false, false, false, false},
        {"neither", &plain, jtcDB, QColor(), QColor(), false, false, false, false},
        {"user column, a user", &mine, jtcLoTWUser, QColor(), red, true, false, false, false},
        {"user column, not a user", &mine, jtcEQSLUser, QColor(), red, true, false, false, true},
        {"user column not underlined", &both, jtcHamlogUser, QColor(), red, true, false, false, true},
    };
    for (const Case& c : cases) {
        const TJTCellLook l = JTCellLook(*c.row, c.column);
        EXPECT_EQ(l.Background, c.background) << c.what;
        EXPECT_EQ(l.FontColor, c.font) << c.what;
        EXPECT_EQ(l.Bold, c.bold) << c.what;
        EXPECT_EQ(l.Italic, c.italic) << c.what;
        EXPECT_EQ(l.Underline, c.underline) << c.what;
        EXPECT_EQ(l.Blank, c.blank) << c.what;
    }
    EXPECT_TRUE(JTCellLook(both, jtcCall).Underline);  // the selected DX call underlines its Call cell too
    // A default-constructed row has no call and gets a look of its own: grey italic on white in
    // the Call cell, while its user columns still set no background.
    TJTCallRow empty;
    const TJTCellLook e = JTCellLook(empty, jtcCall);
    EXPECT_EQ(e.FontColor, QColor(0xC0, 0xC0, 0xC0));
    EXPECT_TRUE(e.Italic);
    EXPECT_EQ(e.Background, QColor(Qt::white));
    EXPECT_FALSE(JTCellLook(empty, jtcLoTWUser).Background.isValid());
}

TEST(JTSortOrder, TitleClicksAndText)
{
    // The sort text adds Call as a second key in the same direction as the first, so rows with
    // equal values keep a defined order.
    TJTSortOrder o = JTSortOrderAfterTitleClick({}, jtcDB);
    EXPECT_EQ(JTSortOrderText(o), QStringLiteral("DB ASC,Call ASC"));
    o = JTSortOrderAfterTitleClick(o, jtcDB);
    EXPECT_EQ(JTSortOrderText(o), QStringLiteral("DB DESC,Call DESC"));
    o = JTSortOrderAfterTitleClick(o, jtcDB);  // descending goes back to ascending
    EXPECT_FALSE(o.Descending);
    o = JTSortOrderAfterTitleClick(o, jtcDistance);  // another column starts ascending
    EXPECT_EQ(o.Field, QStringLiteral("Distance"));
    EXPECT_FALSE(o.Descending);
    EXPECT_TRUE(JTSortOrderAfterTitleClick(o, jtcMessage).Field.isEmpty());  // Message clears
    const TJTSortOrder back = JTSortOrderFromText(QStringLiteral("DeltaFreq DESC,Call DESC"));
    EXPECT_EQ(back.Field, QStringLiteral("DeltaFreq"));
    EXPECT_TRUE(back.Descending);
    // Message cannot be sorted by, and an unknown column name is treated the same way: the result
    // is an empty Field, meaning no sorting.
    EXPECT_TRUE(JTSortOrderFromText(QStringLiteral("Message ASC")).Field.isEmpty());
    EXPECT_TRUE(JTSortOrderFromText(QStringLiteral("Bogus DESC")).Field.isEmpty());

    // Appended rows go to their sorted place (rows inserted, no reset); equal values by Call.
    TJTCallsModel m;
    int resets = 0;
    // The counter is connected before the order is set and the rows are added, so the later check
    // for zero covers both steps.
    QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++resets; });
    m.SetSortOrder({QStringLiteral("DB"), true});
    // With DB descending, W2BB (5) goes before W1AA (-10), K3CC ties with W1AA and lands after it
    // because Call descends too, and N4DD (0) slips in between W2BB and W1AA.
    for (auto [call, db] : {std::pair{"W1AA", -10}, std::pair{"W2BB", 5}, std::pair{"K3CC", -10}, std::pair{"N4DD", 0}}) {
        TJTCallRow r = jtRow(call, 0);
        r.DB = db;
        m.Append(r);
    }
    QStringList order;
    for (const TJTCallRow& r : m.Rows())
        order << r.Call;
    EXPECT_EQ(order, (QStringList{"W2BB", "N4DD", "W1AA", "K3CC"}));
    EXPECT_EQ(resets, 0);
    // A new order also rearranges the rows already held. The reset count is checked before this
    // step, so it speaks only for appending.
    m.SetSortOrderText(QStringLiteral("Call ASC"));
    EXPECT_EQ(m.Rows().front().Call, QStringLiteral("K3CC"));
}

TEST(AutoCallSetupDialog, KeysLoadAndSave)
{
    QTemporaryDir dir;
    TZrIniFile view(dir.filePath("kavro_view.ini"));
    // The hook hands out a pointer to a local object, so the dialogs and the window below may use
    // it only until the test ends.
    StationHooks().ViewIni = [&view] { return &view; };
    {
        TAutoCallSetupForm dialog;  // defaults: only New country
        EXPECT_TRUE(dialog.CheckBox("NewCountry")->isChecked());
        EXPECT_FALSE(dialog.CheckBox("NotCfmModeOnThisBand")->isChecked());
        EXPECT_EQ(dialog.TryCallCountSpinEdit->value(), 1);
        dialog.CheckBox("NotCfmModeOnThisBand")->setChecked(true);
        dialog.TryCallCheckBox->setChecked(true);
        dialog.TryCallCountSpinEdit->setValue(3);
        TAutoCallSetupForm::InsertCall(dialog.CallsListBox, "w1aw");
        TAutoCallSetupForm::InsertCall(dialog.CallsListBox, "r1*");  // before the first: at the top
        dialog.CallsListBox->setCurrentRow(1);
        TAutoCallSetupForm::InsertCall(dialog.CallsListBox, "ja1??");  // before the selected one
        TAutoCallSetupForm::AddLines(dialog.HideCallsListBox, {"K1ABC", "N2*"}, false);
        dialog.SaveSettings();
    }
    // A second object on the same path reads what is on disk, not what the first one holds in
    // memory.
    TZrIniFile reread(dir.filePath("kavro_view.ini"));  // saved to the file at once
    // The defaults passed here differ from the expected values, so a key that was never written
    // fails the check. NewBand, read with default true, proves that unchecked boxes are stored as
    // well.
    EXPECT_TRUE(reread.ReadBool("AutoCallSetup", "NewCountry", false));
    EXPECT_TRUE(reread.ReadBool("AutoCallSetup", "NotCfmModeOnThisBand", false));
    EXPECT_FALSE(reread.ReadBool("AutoCallSetup", "NewBand", true));
    EXPECT_TRUE(reread.ReadBool("AutoCallSetup", "TryCall", false));
    EXPECT_EQ(reread.ReadInteger("AutoCallSetup", "TryCallCount", 0, false), 3);
    EXPECT_EQ(reread.ReadString("AutoCallSetup", "Calls", ""), QStringLiteral("R1*;JA1??;W1AW"));
    EXPECT_EQ(reread.ReadString("AutoCallSetup", "HideCalls", ""), QStringLiteral("K1ABC;N2*"));
    {
        TJTActiveCallsForm form;  // the mask the window takes from those keys
        // The two checked boxes become mask bits: NewCountry gives 0x2000 and NotCfmModeOnThisBand
        // 0x0010.
        EXPECT_EQ(form.AutoCallMask, uint64_t(0x2000 | 0x0010));
        EXPECT_EQ(form.AutoCallTryCount, 3);
        EXPECT_EQ(form.AutoCalls, (QStringList{"R1*", "JA1??", "W1AW"}));
        EXPECT_EQ(form.AutoHideCalls, (QStringList{"K1ABC", "N2*"}));
        TAutoCallSetupForm again;
        EXPECT_TRUE(again.CheckBox("NotCfmModeOnThisBand")->isChecked());
        EXPECT_EQ(again.CallsListBox->count(), 3);
        // Switching the option off makes the window's limit 0 although the count was 3. The form
        // has to be alive at this point, because saving is what passes the new settings to it.
        again.TryCallCheckBox->setChecked(false);
        again.SaveSettings();  // reloads the open window's mask
        EXPECT_EQ(form.AutoCallTryCount, 0);
    }
    // The ini object is destroyed on return, so a hook left in place would give later tests a
    // dangling pointer.
    StationHooks().ViewIni = nullptr;
}
