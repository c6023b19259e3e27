/*
 * Checks how the current call follows its owner windows and which follow-up work each action
 * starts. Fake owners register themselves and write into the same journal as the replaced hooks,
 * so a test can compare the exact order of window updates and outside work. The fixture puts the
 * program into its working state and installs the hooks before a test, then empties them
 * afterwards. The usual path is to choose an owner with SetForm, trigger SetAction or
 * SetQSOEntryCall, and read the journal. The last two tests cover the main window's caption and
 * need no fixture.
 */
#include "qso/call/ActiveCall.h"
#include "qso/call/MainFormCaption.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QRegularExpression>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {
// A window that can own the current call, with what it reports set by the test.
struct TActiveCallFakeOwner : TActiveCallOwner {
    TActiveCallOwnerKind Kind;
    // Held separately from the owner so that a test can destroy the window while the owner stays
    // registered.
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
    QString CallText;
    // A fake without a record reports -1, the same value LastKeyField is expected to hold after a
    // reset.
    int32_t Key = -1;
    TCountryData Country;
    QStringList* Journal;

    TActiveCallFakeOwner(TActiveCallOwnerKind kind, QStringList* journal) : Kind(kind), Journal(journal)
    {
        // Registration lasts as long as the object, so declaring a fake in a test is enough to
        // make its window known. The journal passed in has to outlive it.
        RegisterActiveCallOwner(this);
    }
    ~TActiveCallFakeOwner() override { UnregisterActiveCallOwner(this); }
    TActiveCallOwnerKind OwnerKind() const override { return Kind; }
    QWidget* OwnerWindow() override { return Window.get(); }
    QString OwnerCall() const override { return CallText; }
    QString OwnerBandADIF() const override { return QStringLiteral("20M"); }
    uint64_t OwnerFreq() const override { return 14025000; }
    QString OwnerMode() const override { return QStringLiteral("CW"); }
    TCountryData OwnerCountryData() const override { return Country; }
    int32_t OwnerKeyField() const override { return Key; }
    void SetOwnerCall(const QString& call) override
    {
        // Only stores the text and logs it. It triggers no action of its own, so tests that write
        // a call through the window see no "plugin 1".
        CallText = call;
        *Journal << QStringLiteral("set call ") + call;
    }
    void RefreshOwnerInformation() override { *Journal << QStringLiteral("refresh info"); }
    void ClearOwnerInformation() override { *Journal << QStringLiteral("clear info"); }
};

// Every hook of the current call writes a line into the journal.
struct ActiveCallFixture : ::testing::Test {
    QStringList Journal;
    // Built before SetUp fills the hooks, so the tests rely on hooks being looked up when they are
    // needed, not at construction.
    std::unique_ptr<TActiveCall> Call = std::make_unique<TActiveCall>();

    void SetUp() override
    {
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
        TActiveCallHooks& h = ActiveCallHooks();
        // Starts from empty hooks; one that is not filled below, such as RotorAutoRotation, stays
        // unset unless a test sets it.
        h = TActiveCallHooks();
        h.DisableLookupTimers = [this] { Journal << QStringLiteral("timers off"); };
        h.EnableLookupTimers = [this] { Journal << QStringLiteral("timers on"); };
        h.RunInternetLookupNow = [this] { Journal << QStringLiteral("internet now"); };
        h.ShowDXCallOnMaps = [this](const QString& call, double lat, double lon) {
            Journal << QStringLiteral("maps %1 %2 %3").arg(call).arg(lat).arg(lon);
        };
        h.StartStatistic = [this](const QString& f) { Journal << QStringLiteral("statistic '%1'").arg(f); };
        h.StopStatistics = [this] { Journal << QStringLiteral("statistics off"); };
        h.StartPreviousQSOSearch = [this] { Journal << QStringLiteral("previous"); };
        h.ClearSuperCheckPartial = [this] { Journal << QStringLiteral("scp clear"); };
        h.NotifyPluginEvent = [this](int code) { Journal << QStringLiteral("plugin %1").arg(code); };
        h.TurnRotor = [this](const QString& label, int bearing) {
            Journal << QStringLiteral("rotor %1 %2").arg(label).arg(bearing);
        };
        // These coordinates appear in the journal when an empty call sends the maps back home.
        MyData().HomeCoordinate = {55.75, 37.62};
    }
    void TearDown() override
    {
        // The lambdas hold the fixture's address, so they must be gone before it is destroyed.
        ActiveCallHooks() = TActiveCallHooks();
        MyData().HomeCoordinate = {};
    }
    // Counts whole lines, so "plugin 1" does not match a longer line that merely contains it.
    int Count(const QString& line) const { return int(Journal.count(line)); }
};
}  // namespace

TEST_F(ActiveCallFixture, NothingHappensOutsideTheRunningState)
{
    TActiveCallFakeOwner entry(TActiveCallOwnerKind::QSOEntry, &Journal);
    entry.CallText = QStringLiteral("DL1ABC");
    Call->SetForm(&entry);
    // Action 2 is set while working and serves as the baseline. The attempts with 1 and 5 below
    // differ from it, so either one getting through would show in Action().
    Call->SetAction(2);
    ASSERT_EQ(Call->Action(), 2);
    for (TProgramState state : {psClosing, psStarting}) {
        SetProgramState(state);
        Journal.clear();
        Call->SetAction(1);
        Call->SetAction(5);
        EXPECT_EQ(Call->Action(), 2) << int(state);
        EXPECT_TRUE(Journal.isEmpty()) << Journal.join(", ").toStdString();
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
}

TEST_F(ActiveCallFixture, TheSameGridRecordTwiceStartsOneLookUp)
{
    TActiveCallFakeOwner grid(TActiveCallOwnerKind::Grid, &Journal);
    grid.CallText = QStringLiteral("DL1ABC");
    grid.Key = 7;
    Call->SetForm(&grid);
    // Key 7 with DL1ABC arrives three times, the last time under action 1, yet timers and plugin
    // event fire once: a repeat is judged by key and call, not by action code.
    Call->SetAction(0);
    Call->SetAction(0);
    Call->SetAction(1);
    EXPECT_EQ(Count("timers on"), 1);
    EXPECT_EQ(Count("plugin 1"), 1);
    EXPECT_EQ(Call->LastKeyField(), 7);

    // Another record, then the same key with a corrected call.
    grid.Key = 8;
    Call->SetAction(0);
    EXPECT_EQ(Count("plugin 1"), 2);
    // The key stays 8 and only the call changes, which must still count as a new record.
    grid.CallText = QStringLiteral("DL1ABD");
    Call->SetAction(0);
    EXPECT_EQ(Count("plugin 1"), 3);
    EXPECT_EQ(Call->LastCall(), "DL1ABD");

    // An action of another owner resets the memory, so the grid counts again.
    TActiveCallFakeOwner entry(TActiveCallOwnerKind::QSOEntry, &Journal);
    entry.CallText = QStringLiteral("UA3AA");
    Call->SetForm(&entry);
    Call->SetAction(1);
    EXPECT_EQ(Call->LastKeyField(), -1);
    Call->SetForm(&grid);
    Call->SetAction(0);
    // Running total: one for key 7, one for key 8, one for the corrected call, one for the entry
    // window and one for the grid's return. The last record is the same as the grid's previous one
    // and counts only because the memory was reset.
    EXPECT_EQ(Count("plugin 1"), 5);
}

TEST_F(ActiveCallFixture, ManualEditorSuppressesTheSameRecordToo)
{
    TActiveCallFakeOwner editor(TActiveCallOwnerKind::ManualEditor, &Journal);
    editor.CallText = QStringLiteral("K1ABC");
    editor.Key = 3;
    Call->SetForm(&editor);
    Call->SetAction(1);
    Call->SetAction(1);
    EXPECT_EQ(Count("plugin 1"), 1);
    // The remaining getters pass through what the owner reports; band, frequency and mode are the
    // fake's fixed values.
    EXPECT_EQ(Call->Call(), "K1ABC");
    EXPECT_EQ(Call->BandADIF(), "20M");
    EXPECT_EQ(Call->Freq(), 14025000u);
    EXPECT_EQ(Call->Mode(), "CW");
}

TEST_F(ActiveCallFixture, WithoutEntryWindowsTheCallIsKeptAndAnnounced)
{
    // No owner is registered here, so the call has to be kept by the object itself and becomes
    // action 1.
    Call->SetQSOEntryCall(QStringLiteral("DL1ABC"));
    EXPECT_EQ(Call->QSOEntryCall(), "DL1ABC");
    EXPECT_EQ(Call->GetQSOEntryCall(), "DL1ABC");
    EXPECT_EQ(Call->Call(), "DL1ABC");
    EXPECT_EQ(Call->Action(), 1);
    EXPECT_FALSE(Call->QSOEntryCallFromSpot());
    const QStringList plugins = Journal.filter(QStringLiteral("plugin"));
    // The order matters: the action's event 1 comes before event 2, which announces the new entry
    // call.
    EXPECT_EQ(plugins, QStringList({"plugin 1", "plugin 2"}));
    EXPECT_EQ(Count("statistic ''"), 1);
    EXPECT_EQ(Count("timers on"), 1);

    // From a spot: the spot's frequency and flag win over what the write stored.
    Call->SetQSOEntryCallData(QStringLiteral("DL1ABD"), 7012000, false, true);
    EXPECT_EQ(Call->QSOEntryCallFreq(), 7012000u);
    EXPECT_TRUE(Call->QSOEntryCallFromSpot());
}

TEST_F(ActiveCallFixture, AnEntryWindowTakesTheCallItself)
{
    TActiveCallFakeOwner entry(TActiveCallOwnerKind::QSOEntry, &Journal);
    Call->SetQSOEntryCall(QStringLiteral("DL1ABC"));
    // The window receives the text and nothing is kept in the object, so QSOEntryCall() stays
    // empty while GetQSOEntryCall() reads the window. Event 1 is absent because the fake starts no
    // action.
    EXPECT_EQ(Journal, QStringList({"set call DL1ABC", "plugin 2"}));
    EXPECT_TRUE(Call->QSOEntryCall().isEmpty());
    EXPECT_EQ(Call->GetQSOEntryCall(), "DL1ABC");

    // The contest entry window comes first.
    TActiveCallFakeOwner contest(TActiveCallOwnerKind::ContestEntry, &Journal);
    Journal.clear();
    Call->SetQSOEntryCall(QStringLiteral("UA3AA"));
    EXPECT_EQ(Journal, QStringList({"set call UA3AA", "plugin 2"}));
    // The ordinary entry window keeps its earlier call; the text goes to one window, not to both.
    EXPECT_EQ(entry.CallText, "DL1ABC");
    EXPECT_EQ(Call->GetQSOEntryCall(), "UA3AA");
}

TEST_F(ActiveCallFixture, AnEmptyCallStopsTheStatisticsAndStillNotifies)
{
    TActiveCallFakeOwner entry(TActiveCallOwnerKind::QSOEntry, &Journal);
    Call->SetForm(&entry);
    Call->SetAction(1);
    // The double space after "maps" is the empty call in the hook's format, followed by the home
    // position. The timers are switched off and not on again, and event 1 still closes the
    // sequence.
    EXPECT_EQ(Journal, QStringList({"timers off", "clear info", "maps  55.75 37.62", "previous", "statistics off",
                                    "internet now", "scp clear", "plugin 1"}));
}

TEST_F(ActiveCallFixture, StateLineCodesOnlyStartTheirStatisticForTheQSOEntry)
{
    TActiveCallFakeOwner entry(TActiveCallOwnerKind::QSOEntry, &Journal);
    entry.CallText = QStringLiteral("DL1ABC");
    Call->SetForm(&entry);
    // Seven codes give six lines: 5 refreshes the information instead of starting a statistic, and
    // -1 does nothing. None of them touches the timers or sends a plugin event.
    for (int8_t code : {2, 3, 4, 5, 6, 7, -1})
        Call->SetAction(code);
    EXPECT_EQ(Journal, QStringList({"statistic 'StateOblast'", "statistic 'CountyRDA'", "statistic 'IOTA'",
                                    "refresh info", "statistic 'WWLocator'", "statistic 'WFF'"}));
    Journal.clear();
    Call->SetAction(1);
    // With a call present, action 1 refreshes where the empty call cleared, and the timers are
    // restarted after the statistic.
    EXPECT_EQ(Journal, QStringList({"timers off", "refresh info", "statistic 'Call'", "timers on", "plugin 1"}));

    TActiveCallFakeOwner grid(TActiveCallOwnerKind::Grid, &Journal);
    Call->SetForm(&grid);
    Journal.clear();
    // The code that started the StateOblast statistic for the entry window is silent for a grid.
    Call->SetAction(2);
    EXPECT_TRUE(Journal.isEmpty());
}

TEST_F(ActiveCallFixture, AClosedOwnerFallsToTheEntryCall)
{
    auto grid = std::make_unique<TActiveCallFakeOwner>(TActiveCallOwnerKind::Grid, &Journal);
    grid->CallText = QStringLiteral("DL1ABC");
    Call->SetForm(grid.get());
    Call->SetQSOEntryCall(QString());  // no entry window: kept here (empty), owner none
    // The empty entry call above left no owner, so the grid has to be chosen again.
    Call->SetForm(grid.get());
    EXPECT_EQ(Call->Call(), "DL1ABC");
    // The window goes without unregistering: it counts as gone.
    grid->Window.reset();
    // The owner is still registered, but its OwnerWindow() now returns null. The call then falls
    // back to the kept entry call, which is empty.
    EXPECT_EQ(Call->Form(), nullptr);
    EXPECT_EQ(Call->Call(), "");
    EXPECT_FALSE(Call->IsQSOEntryForm());
}

TEST_F(ActiveCallFixture, CountryDataPrefersTheContestEntryWindow)
{
    if (!LoadSystemCountryFile())
        GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
    TActiveCallFakeOwner entry(TActiveCallOwnerKind::QSOEntry, &Journal);
    entry.CallText = QStringLiteral("DL1ABC");
    entry.Country.MainPref = QStringLiteral("DL");
    Call->SetForm(&entry);
    EXPECT_EQ(Call->CountryData().MainPref, "DL");
    TActiveCallFakeOwner contest(TActiveCallOwnerKind::ContestEntry, &Journal);
    contest.CallText = QStringLiteral("JA1ABC");
    // The contest fake's own Country is left empty, so "JA" can only come from looking up its
    // call. That is why the test needs the country file.
    EXPECT_EQ(Call->CountryData().MainPref, "JA");
    // Reading the contest window's data does not change the chosen form, which is still the entry
    // window.
    EXPECT_TRUE(Call->IsQSOEntryForm());

    // The rotor turns to a known country only.
    ActiveCallHooks().RotorAutoRotation = [](bool forSpot) { return forSpot; };
    Journal.clear();
    Call->SetQSOEntryCallData(QStringLiteral("QQ0QQQ"), 0, false, true);
    Call->SetQSOEntryCallData(QStringLiteral("JA1ABC"), 0, false, true);
    const QStringList turns = Journal.filter(QStringLiteral("rotor"));
    // Two calls but one turn: QQ0QQQ belongs to no known country. The bearing itself is not
    // compared.
    ASSERT_EQ(turns.size(), 1);
    EXPECT_TRUE(turns[0].startsWith(QStringLiteral("rotor JA1ABC ")));
}

TEST(ActiveCallCaption, TableOfParts)
{
    // An empty view or profile drops its brackets as well, while the space before the call stays
    // even when the call is empty, as in the second row.
    struct Case {
        const char* view;
        const char* profile;
        const char* call;
        const char* expected;
    } cases[] = {
        {"", "", "DL1ABC", "Kavro3 (build 7 at 2026-03-01) DL1ABC"},
        {"", "", "", "Kavro3 (build 7 at 2026-03-01) "},
        {"Views/Contest", "", "DL1ABC", "Kavro3 (build 7 at 2026-03-01) [Views/Contest] DL1ABC"},
        {"", "Portable", "DL1ABC/P", "Kavro3 (build 7 at 2026-03-01) <Portable> DL1ABC/P"},
        {"V", "P", "C", "Kavro3 (build 7 at 2026-03-01) [V] <P> C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainFormCaptionText(7, QStringLiteral("2026-03-01"), c.view, c.profile, c.call), c.expected);
    // The real build date varies, so only its year-month-day shape is checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$")).match(CaptionBuildDate()).hasMatch());
}

TEST(ActiveCallCaption, SetProfileSetsTheCaption)
{
    TMainFormCaption caption;
    QStringList set;
    caption.OnSetCaption = [&](const QString& text) { set << text; };
    caption.SetProfile(QStringLiteral("Home"));
    // One change of profile must set the caption exactly once.
    ASSERT_EQ(set.size(), 1);
    // The build number is asked from the program and the date is left out of the comparison, so
    // the test holds for any build.
    EXPECT_TRUE(set[0].startsWith(QStringLiteral("Kavro3 (build %1 at ").arg(CaptionBuildNumber())));
    EXPECT_TRUE(set[0].contains(QStringLiteral(" <Home> ")));
}
