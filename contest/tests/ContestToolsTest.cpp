// The contest side tools on a real contest window: F-key macros with fake
// sinks and editor, the Enter/Space templates dialog, the information line
// (real cty.dat, a users fixture) and the worked multipliers window over
// the delivered plug-ins.
#include "contest/ContestInfoLine.h"
#include "Utils/station/ProgramServices.h"
#include "controls/VirtualKeys.h"
#include "contest/ContestMacros.h"
#include "contest/ContestMainForm.h"
#include "contest/ContestMults.h"
#include "contest/ContestPluginHost.h"
#include "contest/MultsData.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "log/tests/WorkedTestSupport.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPoint>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSize>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>

namespace {

// One text handed to a fake sink, with the name of the sink that got it.
struct ToolsSent {
    QString Sink, Text;
};

// Runs the F-key macros of a real contest window against fakes. The hooks read Group, Digital and
// Held at the moment they are called, so a test changes these fields to change the mode group, the
// digital window's state or the held modifiers, without touching the hooks. Sent and Edited
// collect what came out.
struct ContestMacrosTest : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TContestMainForm> Window;
    std::vector<ToolsSent> Sent;
    std::vector<QString> Edited;
    QString Group = QStringLiteral("CW");
    bool Digital = false;
    uint16_t Held = 0;

    void SetUp() override
    {
        ClearRecordedMessages();
        const QString root = Dir.path() + QLatin1Char('/');
        // The folder path is captured by value, because root is gone once SetUp returns.
        StationHooks().DataFolder = [root] { return root; };
        QDir().mkpath(root + QStringLiteral("INI"));
        // The macro file as the operator left it.
        TZrIniFile ini(root + QStringLiteral("INI/ContestMacros.ini"));
        for (const char* s : {"CWMacros", "CWMacrosCQ", "PHONEMacros", "DIGITALMacros", "DIGITALMacrosCQ"}) {
            const QString section = QLatin1String(s);
            for (int n = 1; n <= 12; ++n) {
                const QString k = QStringLiteral("F%1").arg(n);
                // For CWMacros and F3 the loop writes the text "CWMacros F3", the caption "CWF3",
                // the Ctrl text "F3CTRL" and the Ctrl caption "cF3". The Ctrl entries do not name
                // their section, and no Alt entry is written, which the hint test relies on.
                ini.WriteString(section, k, section + QLatin1Char(' ') + k);
                ini.WriteString(section, k + QStringLiteral("Caption"), section.left(2) + k);
                ini.WriteString(section, k + QStringLiteral("CTRL"), k + QStringLiteral("CTRL"));
                ini.WriteString(section, k + QStringLiteral("CaptionCTRL"), QStringLiteral("c") + k);
            }
        }
        // The object is local to SetUp, so its contents must be on disk for the macros to find
        // them later.
        ini.SaveAnyWay();
        // These hook sets are global. Assigning fresh ones first keeps anything set by an earlier
        // test from acting on the window made below.
        ContestWindowHooks() = TContestWindowHooks();
        ProgramServices() = TProgramServices();
        TContestMacrosHooks& h = ContestMacrosHooks();
        h = TContestMacrosHooks();
        h.CWSendText = [this](const QString& t) { Sent.push_back({QStringLiteral("CW"), t}); };
        h.VoicePlayFileForMacros = [this](const QString& t) { Sent.push_back({QStringLiteral("Voice"), t}); };
        h.DigitalAddTextToTxWindow = [this](const QString& t, bool clear) {
            // Macro text must be added to the digital transmit window without asking for it to be
            // cleared.
            EXPECT_FALSE(clear);
            Sent.push_back({QStringLiteral("Digital"), t});
        };
        h.DigitalWindowActive = [this] { return Digital; };
        h.RadioModeGroup = [this] { return Group; };
        h.ModifierKeys = [this] { return Held; };
        // Stands in for the macro editor: it notes what it was asked to edit as
        // section/key/caption/title and returns at once, so no dialog blocks the test.
        h.EditMacro = [this](TZrIniFile&, const QString& section, const QString& key, const QFont&, const QString& caption,
                             const QString& title) {
            Edited.push_back(section + QLatin1Char('/') + key + QLatin1Char('/') + caption + QLatin1Char('/') + title);
            return false;
        };
        Window = std::make_unique<TContestMainForm>();
        // A call in the field keeps the empty-call Space away from these cases.
        Window->CallContestEdit->setText(QStringLiteral("DL1ABC"));
    }
    void TearDown() override
    {
        // The window goes first, while the hooks it may call are still set. The hooks capture this
        // fixture, so they are cleared before it is destroyed.
        Window.reset();
        ContestMacrosHooks() = TContestMacrosHooks();
        ContestWindowHooks() = TContestWindowHooks();
        ProgramServices() = TProgramServices();
        StationHooks().DataFolder = nullptr;
    }
    TContestMacros& Macros() { return *ContestMacrosOf(Window.get()); }
    // Sends one mouse event straight to the button of key Fn; n counts from 1, the button list
    // from 0. As in Qt's own events, a press lists its button among those held down and a release
    // no longer does.
    void Mouse(int n, QEvent::Type type, Qt::MouseButton button)
    {
        QPushButton* b = Window->ContestButtons[n - 1];
        QMouseEvent e(type, QPointF(3, 3), b->mapToGlobal(QPointF(3, 3)), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(b, &e);
    }
};

TEST_F(ContestMacrosTest, SectionFollowsModeGroupDigitalWindowAndCQ)
{
    struct TCase {
        const char* Group;
        bool Digital, CQ;
        const char* Section;
    };
    // An active digital window wins over the radio's mode group: PHONE with Digital set gives
    // DIGITALMacros. CQ mode then adds the "CQ" suffix.
    const TCase cases[] = {
        {"CW", false, false, "CWMacros"},         {"CW", false, true, "CWMacrosCQ"},
        {"PHONE", false, false, "PHONEMacros"},   {"CW", true, false, "DIGITALMacros"},
        {"PHONE", true, true, "DIGITALMacrosCQ"}, {"DIGITAL", false, false, "DIGITALMacros"},
    };
    for (const TCase& c : cases) {
        Group = QLatin1String(c.Group);
        Digital = c.Digital;
        Window->CQMode = c.CQ;
        EXPECT_EQ(Macros().ActiveSection(), QLatin1String(c.Section)) << c.Group << c.Digital << c.CQ;
    }
    // The digital window active: F1 goes to it from DIGITALMacros whatever the radio's mode.
    Group = QStringLiteral("CW");
    Digital = true;
    Window->CQMode = false;
    Macros().F_ButtonClick(1);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Sink, QStringLiteral("Digital"));
    EXPECT_EQ(Sent[0].Text, QStringLiteral("DIGITALMacros F1"));
}

// Ctrl reaches the code by two ways. The key events sent to the call field switch the captions,
// while Held, read through the ModifierKeys hook, decides which text a click sends. The test
// therefore has to set both.
TEST_F(ContestMacrosTest, CtrlSendsCtrlTextAndCaptionsFollowWhileHeld)
{
    Window->show();
    Macros().SetButtonCaption(0);
    EXPECT_EQ(Window->ContestButtons[2]->text(), QStringLiteral("CWF3"));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    // sendEvent delivers before it returns, so the captions can be checked on the next line
    // without running the event loop.
    QCoreApplication::sendEvent(Window->CallContestEdit, &down);
    EXPECT_EQ(Window->ContestButtons[2]->text(), QStringLiteral("cF3"));
    EXPECT_EQ(Window->ContestButtons[11]->text(), QStringLiteral("cF12"));
    Held = mkCtrl;
    Macros().F_ButtonClick(3);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Sink, QStringLiteral("CW"));
    EXPECT_EQ(Sent[0].Text, QStringLiteral("F3CTRL"));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::sendEvent(Window->CallContestEdit, &up);
    EXPECT_EQ(Window->ContestButtons[2]->text(), QStringLiteral("CWF3"));
    // A key without a caption shows its own name.
    Group = QStringLiteral("XX");
    Macros().SetButtonCaption(0);
    EXPECT_EQ(Window->ContestButtons[6]->text(), QStringLiteral("F7"));
}

TEST_F(ContestMacrosTest, CQModeRelabelsFromTheCQSection)
{
    Group = QStringLiteral("DIGITAL");
    Macros().SetButtonCaption(0);
    EXPECT_EQ(Window->ContestButtons[0]->text(), QStringLiteral("DIF1"));
    // The CQ/SP button re-labels through the window's caption hook.
    QMetaObject::invokeMethod(Window->CQModeContestButton, "click");
    // The click must have switched the mode itself; the checks below depend on the CQ section
    // being the active one.
    ASSERT_TRUE(Window->CQMode);
    EXPECT_EQ(Macros().ActiveSection(), QStringLiteral("DIGITALMacrosCQ"));
    TZrIniFile& file = *Macros().ContestMacrosSetupFile();
    // DIGITALMacros and DIGITALMacrosCQ share their first two letters, so the fixture gives F1 the
    // caption "DIF1" in both. A caption of its own is needed to prove that the label comes from
    // the CQ section. It is changed in the macros' own file object, so no save is needed before
    // relabelling.
    file.WriteString(QStringLiteral("DIGITALMacrosCQ"), QStringLiteral("F1Caption"), QStringLiteral("CQ!"));
    Macros().SetButtonCaption(0);
    EXPECT_EQ(Window->ContestButtons[0]->text(), QStringLiteral("CQ!"));
}

// Covers what a mouse button does on a macro button: middle sends and then opens the editor, right
// opens the editor without sending, left goes through the main window's key handler when there is
// one.
TEST_F(ContestMacrosTest, MouseRulesMiddleSendsThenEditsRightOnlyEdits)
{
    Macros().SetButtonCaption(0);
    Mouse(5, QEvent::MouseButtonPress, Qt::MiddleButton);
    Mouse(5, QEvent::MouseButtonRelease, Qt::MiddleButton);
    // Press and release together must send once and edit once, not once per event.
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Text, QStringLiteral("CWMacros F5"));
    ASSERT_EQ(Edited.size(), 1u);
    EXPECT_EQ(Edited[0], QStringLiteral("CWMacros/F5/CWF5/CW Macros"));
    Window->CQMode = true;
    Mouse(2, QEvent::MouseButtonPress, Qt::RightButton);
    Mouse(2, QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(Sent.size(), 1u);
    ASSERT_EQ(Edited.size(), 2u);
    EXPECT_EQ(Edited[1], QStringLiteral("CWMacrosCQ/F2/CWF2/CW Macros (CQ mode)"));
    // A left press sends through the main window's key handler when it takes F keys.
    std::vector<int> keys;
    // Stands in for the main window's key handler. It gets a virtual key code, turned into a Qt
    // key here for comparison, and returns true to say it has taken the key.
    ProgramServices().MainKeyDown = [&](QObject*, uint16_t& key, TShiftState) {
        keys.push_back(int(VirtualKeyToQtKey(key).key()));
        return true;
    };
    Mouse(12, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(keys, std::vector<int>{Qt::Key_F12});
    // The handler took F12, so the macro must not be sent a second time: the one entry is still F5
    // from the middle click.
    EXPECT_EQ(Sent.size(), 1u);
    // Without a mode group no editor opens.
    Group.clear();
    Mouse(2, QEvent::MouseButtonRelease, Qt::RightButton);
    // The count stays at the two edits made above, F5 and F2.
    EXPECT_EQ(Edited.size(), 2u);
}

TEST_F(ContestMacrosTest, NoSinkWarnsAndEmptyCallGoesOnAsSpace)
{
    struct TCase {
        const char* Group;
        const char* Warning;
    };
    // With the sinks removed, the mode group picks the warning, so the operator is told which
    // window to open.
    const TCase cases[] = {{"CW", "For send open CW window!"},
                           {"PHONE", "For play file open Voice window!"},
                           {"DIGITAL", "For send open Digital window!"}};
    ContestMacrosHooks().CWSendText = nullptr;
    ContestMacrosHooks().VoicePlayFileForMacros = nullptr;
    ContestMacrosHooks().DigitalAddTextToTxWindow = nullptr;
    for (const TCase& c : cases) {
        // Clearing in each round makes the size check below count the messages of this one key
        // press.
        ClearRecordedMessages();
        Group = QLatin1String(c.Group);
        Macros().F_ButtonClick(4);
        const auto msgs = RecordedMessages();
        ASSERT_EQ(msgs.size(), 1u) << c.Group;
        EXPECT_TRUE(msgs[0].Text.endsWith(QLatin1String(c.Warning))) << msgs[0].Text.toStdString();
        EXPECT_EQ(msgs[0].Caption, QStringLiteral("Warning!"));
    }
    // An empty call field: the focus moves on as Space there would; "DUPE" keeps it.
    Window->show();
    Window->CallContestEdit->clear();
    Window->CallContestEdit->setFocus();
    Group = QStringLiteral("XX");
    Macros().F_ButtonClick(1);
    // Focus in a freshly shown window can depend on events still in the queue, so the test waits
    // for it instead of checking at once.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Window->RcvN1ContestEdit->hasFocus(); }, 2000));
    // The hint shows the text of the key, "nil" when empty.
    Group = QStringLiteral("CW");
    EXPECT_EQ(Macros().ButtonHint(2, mkCtrl), QStringLiteral("F2CTRL"));
    // The fixture wrote Ctrl texts but no Alt texts, so F2 with Alt has nothing to show.
    EXPECT_EQ(Macros().ButtonHint(2, mkAlt), QStringLiteral("nil"));
}

// Opens the dialog on a file that holds a single template. Cancel must leave the file object as it
// was; OK must bring the changes to disk, together with the defaults that were on show.
TEST_F(ContestMacrosTest, TemplatesDialogShowsDefaultsCancelWritesNothing)
{
    const QString path = Dir.path() + QStringLiteral("/INI/CWMachine.ini");
    TZrIniFile cw(path);
    cw.WriteString(QStringLiteral("ContestCQMode"), QStringLiteral("TU"), QStringLiteral("[TX]TNX[RX]"));
    cw.SaveAnyWay();
    // Taken after the save, so the text and the Changed flag can both be compared with a settled
    // state.
    const QString before = cw.ToText();
    {
        TEditCWContestModesForm form(cw);
        const auto& entries = ContestTemplateEntries();
        // Edits and Checks are separate lists, each in the order of the entries table. Two
        // counters are needed, and only the one whose kind of field was met moves on.
        size_t e = 0, c = 0;
        for (const TContestTemplateEntry& t : entries) {
            if (t.IsCheck) {
                EXPECT_EQ(form.Checks[c++]->isChecked(), QLatin1String(t.Default) == QLatin1String("1")) << t.Key;
            } else {
                // ContestCQMode/TU is the one value stored above, so it must show the stored text;
                // the other fields fall back to their defaults.
                const QString expected = QLatin1String(t.Key) == QLatin1String("TU") && QLatin1String(t.Section) == QLatin1String("ContestCQMode")
                                             ? QStringLiteral("[TX]TNX[RX]")
                                             : QLatin1String(t.Default);
                EXPECT_EQ(form.Edits[e++]->text(), expected) << t.Section << "/" << t.Key;
            }
        }
        form.Edits[0]->setText(QStringLiteral("changed"));
        form.Checks[0]->setChecked(false);
        QMetaObject::invokeMethod(form.CancelButton, "click");
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    // Cancel leaves no trace even in memory: same text, and no change flagged that a later save
    // could write out.
    EXPECT_EQ(cw.ToText(), before);
    EXPECT_FALSE(cw.Changed());
    {
        TEditCWContestModesForm form(cw);
        form.Edits[0]->setText(QStringLiteral("[TX]MINE[RX]"));
        // The second check box belongs to SAVEAFTERENTER_ALT of ContestSPMode, whose default is
        // off, so finding it true on rereading shows that the click was stored.
        form.Checks[1]->setChecked(true);
        QMetaObject::invokeMethod(form.OKButton, "click");
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    // A new object on the same path reads what is on disk. The fallback passed for MYCALL_2 is
    // empty, so its default text can only have come from the file: OK writes fields the operator
    // did not touch as well.
    TZrIniFile reread(path);
    EXPECT_EQ(reread.ReadString(QStringLiteral("ContestCQMode"), QStringLiteral("MYCALL"), {}), QStringLiteral("[TX]MINE[RX]"));
    EXPECT_TRUE(reread.ReadBool(QStringLiteral("ContestSPMode"), QStringLiteral("SAVEAFTERENTER_ALT"), false));
    EXPECT_EQ(reread.ReadString(QStringLiteral("ContestSPMode"), QStringLiteral("MYCALL_2"), {}),
              QStringLiteral("[TX][MYCALL] [MYCALL][RX]"));
}

// The dialog shows the templates table's defaults, not the CW window's
// ("<<<TEST>>>" and the whole exchange for CALL); a value the earlier
// dialog wrote into the file still reads as stored.
TEST_F(ContestMacrosTest, TemplatesDialogDefaultsAreTheTemplatesTable)
{
    // A default of "1" or "0" belongs to a check box, other texts to an edit field.
    struct TRow {
        const char *Section, *Key, *Default;
    };
    const TRow table[] = {
        {"ContestCQMode", "MYCALL", "[TX][MYCALL] TEST[RX]"},
        {"ContestCQMode", "CQ_AND_MYCALL", "[TX]CQ [MYCALL] TEST[RX]"},
        {"ContestCQMode", "NR", "[TX][CALL] {[RSTS] [NRSEND]}[RX]"},
        {"ContestCQMode", "TU", "[TX]TU [MYCALL] TEST[RX]"},
        {"ContestCQMode", "CALL", "[TX][CALL][RX]"},
        {"ContestSPMode", "QSL", "[TX]TU <<<{[RSTS] [NRSEND]}>>>[RX]"},
        {"ContestSPMode", "SAVEAFTERENTER", "1"},
        {"ContestSPMode", "QSL_ALT", "[TX][MYCALL] <<<{[RSTS] [NRSEND]}>>>[RX]"},
        {"ContestSPMode", "SAVEAFTERENTER_ALT", "0"},
        {"ContestSPMode", "MYCALL", "[TX][MYCALL][RX]"},
        {"ContestSPMode", "MYCALL_2", "[TX][MYCALL] [MYCALL][RX]"},
    };
    TZrIniFile empty(Dir.path() + QStringLiteral("/INI/EmptyCW.ini"));
    {
        TEditCWContestModesForm form(empty);
        for (const TRow& r : table) {
            // The dialog names its fields section_key, for example ContestCQMode_TU. The section
            // is needed because MYCALL occurs in both.
            const QString name = QLatin1String(r.Section) + QLatin1Char('_') + QLatin1String(r.Key);
            if (auto* check = form.findChild<QCheckBox*>(name)) {
                EXPECT_EQ(check->isChecked(), QLatin1String(r.Default) == QLatin1String("1")) << name.toStdString();
            } else {
                auto* edit = form.findChild<QLineEdit*>(name);
                ASSERT_NE(edit, nullptr) << name.toStdString();
                EXPECT_EQ(edit->text(), QLatin1String(r.Default)) << name.toStdString();
            }
        }
        // The loop proves that the rows of the table have a field. Equal counts, 9 edits and 2
        // check boxes for 11 rows, prove that the dialog has no further ones.
        EXPECT_EQ(form.Edits.size() + form.Checks.size(), std::size(table));
        QMetaObject::invokeMethod(form.OKButton, "click");
    }
    EXPECT_EQ(empty.ReadString(QStringLiteral("ContestCQMode"), QStringLiteral("CALL"), {}), QStringLiteral("[TX][CALL][RX]"));

    // MYCALL and CALL are stored here in their earlier form and must be shown unchanged, while TU,
    // which is absent, gets the present default.
    TZrIniFile old(Dir.path() + QStringLiteral("/INI/OldCW.ini"));
    old.WriteString(QStringLiteral("ContestCQMode"), QStringLiteral("MYCALL"), QStringLiteral("[TX][MYCALL] <<<TEST>>>[RX]"));
    old.WriteString(QStringLiteral("ContestCQMode"), QStringLiteral("CALL"), QStringLiteral("[TX][CALL] {<<<[RSTS]>>> [NRSEND]}[RX]"));
    TEditCWContestModesForm form(old);
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("ContestCQMode_MYCALL"))->text(), QStringLiteral("[TX][MYCALL] <<<TEST>>>[RX]"));
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("ContestCQMode_CALL"))->text(),
              QStringLiteral("[TX][CALL] {<<<[RSTS]>>> [NRSEND]}[RX]"));
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("ContestCQMode_TU"))->text(), QStringLiteral("[TX]TU [MYCALL] TEST[RX]"));
}

// --- Information line -------------------------------------------------------

QDateTime ToolsJune21Noon() { return QDateTime(QDate(2026, 6, 21), QTime(12, 0), Qt::UTC); }

// Checks the text builder on its own, with no thread or window. The three flags after the call
// stand for LoTW, eQSL and Hamlog, in the order in which the names are printed.
TEST(ContestInfoTextTest, ServicesUnknownCountryAndPolarSun)
{
    // With an empty country, distance and position stay blank. The sun text shrinks to ", " and
    // the time, which is then plain UTC.
    TCountryData none;
    const TCoordinate home{50.0, 14.0};
    TContestInfoTexts t = BuildContestInfo(QStringLiteral("QQ1QQ"), true, false, true, none, home, ToolsJune21Noon(), 0);
    EXPECT_EQ(t.Info, QStringLiteral("(LoTW, Hamlog)"));
    EXPECT_TRUE(t.AzDist.isEmpty());
    EXPECT_TRUE(t.LatLon.isEmpty());
    EXPECT_EQ(t.SunsetSunRise, QStringLiteral(", ") + TimeToStr24System(QDateTimeToDateTime(ToolsJune21Noon())) +
                                   QStringLiteral(" Loc.time"));
    t = BuildContestInfo(QStringLiteral("QQ1QQ"), false, false, false, none, home, ToolsJune21Noon(), 0);
    EXPECT_TRUE(t.Info.isEmpty());

    TCountryData polar;
    polar.MainPref = QStringLiteral("JW");
    polar.Country = QStringLiteral("Svalbard");
    polar.Continent = QStringLiteral("EU");
    polar.WAZ = 40;
    polar.ITU = 18;
    // At 78 degrees north the sun does not set in June and does not rise in December, so one place
    // serves for both special texts.
    polar.Lat = 78.0;
    polar.Lon = 16.0;
    // The sign runs against the usual one: local time is UTC minus this value. Noon with -1.0
    // gives 12 + 1 = 13:00, which is why 3600 seconds are added in the check below.
    polar.UTC = -1.0;
    t = BuildContestInfo(QStringLiteral("JW5X"), false, true, false, polar, home, ToolsJune21Noon(), 0);
    EXPECT_EQ(t.Info, QStringLiteral("JW: Svalbard (EU) WAZ:40/ITU:18(eQSL)"));
    EXPECT_TRUE(t.SunsetSunRise.startsWith(QStringLiteral("Sun up all day, "))) << t.SunsetSunRise.toStdString();
    EXPECT_TRUE(t.SunsetSunRise.endsWith(TimeToStr24System(QDateTimeToDateTime(ToolsJune21Noon().addSecs(3600))) +
                                         QStringLiteral(" Loc.time")));
    EXPECT_TRUE(t.AzDist.endsWith(QStringLiteral(" km."))) << t.AzDist.toStdString();
    EXPECT_TRUE(t.LatLon.contains(QStringLiteral("°N  "))) << t.LatLon.toStdString();
    // In December the same place has no sunrise.
    t = BuildContestInfo(QStringLiteral("JW5X"), false, false, false, polar, home,
                         QDateTime(QDate(2026, 12, 21), QTime(12, 0), Qt::UTC), 0);
    EXPECT_TRUE(t.SunsetSunRise.startsWith(QStringLiteral("Sun down all day, ")));
}

// Runs the information line with its real worker thread. The ThreadStarted hook holds that thread
// until Release is set, so a test can bring in more texts while a lookup is under way. Lock guards
// Release and Started, which both threads use.
struct ContestInfoLineTest : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TDataBaseModule> Module;
    std::unique_ptr<TContestMainForm> Window;
    std::mutex Lock;
    std::condition_variable Cv;
    bool Release = false;
    std::vector<QString> Started;

    void SetUp() override
    {
        // Skipping here leaves Module and Window null, and gtest still calls TearDown, which must
        // cope with that.
        if (!LoadSystemCountryFile())
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        // DL1ABC is in the LoTW and Hamlog lists but not in eQSL, which gives the "(LoTW, Hamlog)"
        // expected later. The files must exist before the data module is made on this folder.
        ASSERT_TRUE(WriteTestFile(Dir.path() + "/DATA/LoTWUsers.txt", "DL1ABC\r\nOK1XYZ\r\n"));
        ASSERT_TRUE(WriteTestFile(Dir.path() + "/DATA/HamlogUsers.txt", "DL1ABC\r\n"));
        ASSERT_TRUE(WriteTestFile(Dir.path() + "/DATA/eQSLUsers.txt", "OK1XYZ\r\n"));
        Module = std::make_unique<TDataBaseModule>(Dir.path());
        DataBaseModule = Module.get();
        ContestWindowHooks() = TContestWindowHooks();
        ProgramServices() = TProgramServices();
        // Notes the call and then waits. The wait gives up the lock while it sleeps, so
        // StartedCount can still read the list, and it ends after ten seconds so that a failed
        // test does not hang. If Release is already set, it goes straight on.
        ContestInfoHooks().ThreadStarted = [this](const QString& call) {
            std::unique_lock<std::mutex> l(Lock);
            Started.push_back(call);
            Cv.wait_for(l, std::chrono::seconds(10), [this] { return Release; });
        };
        Window = std::make_unique<TContestMainForm>();
    }
    void TearDown() override
    {
        {
            // Changed under the lock, so that the waiting thread cannot check the old value and
            // then miss the notification.
            std::lock_guard<std::mutex> l(Lock);
            Release = true;
        }
        Cv.notify_all();
        // The thread has to be released before this point, or ending it could take as long as the
        // hook's wait. The hooks, the window and the data module go after it, because the thread
        // works with them.
        FreeContestMainThread();
        ContestInfoHooks() = TContestInfoHooks();
        ContestWindowHooks() = TContestWindowHooks();
        ProgramServices() = TProgramServices();
        Window.reset();
        DataBaseModule = nullptr;
        Module.reset();
    }
    size_t StartedCount()
    {
        std::lock_guard<std::mutex> l(Lock);
        return Started.size();
    }
};

// "DL1" starts the thread, which the hook then holds. The three longer texts arrive meanwhile and
// just the newest is kept, so two lookups are made for four texts.
TEST_F(ContestInfoLineTest, TypingServesFirstThreeThenTheNewestText)
{
    // The call field starts the line for its texts of three characters or more.
    for (const char* text : {"DL1", "DL1A", "DL1AB", "DL1ABC"}) {
        // Blocks the field's own change signal, so the explicit StartContestInfo below is the one
        // start for this text.
        const QSignalBlocker b(Window->CallContestEdit);
        Window->CallContestEdit->setText(QLatin1String(text));
        StartContestInfo(Window->CallContestEdit->text());
    }
    ASSERT_TRUE(ProcessEventsUntil([this] { return StartedCount() == 1; }));
    EXPECT_TRUE(ContestInfoRunning());
    {
        std::lock_guard<std::mutex> l(Lock);
        Release = true;
    }
    Cv.notify_all();
    // Waits for both conditions, because the first lookup may be over before the second has been
    // noted.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !ContestInfoRunning() && StartedCount() == 2; }, 10000));
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Window->InfoLabel->text().isEmpty(); }));
    {
        std::lock_guard<std::mutex> l(Lock);
        // DL1A and DL1AB were overtaken by DL1ABC while the first lookup was held.
        EXPECT_EQ(Started, (std::vector<QString>{QStringLiteral("DL1"), QStringLiteral("DL1ABC")}));
    }
    EXPECT_TRUE(Window->InfoLabel->text().startsWith(QStringLiteral("DL: Fed. Rep. of Germany (EU) WAZ:14/ITU:28")))
        << Window->InfoLabel->text().toStdString();
    EXPECT_TRUE(Window->InfoLabel->text().endsWith(QStringLiteral("WAZ:14/ITU:28(LoTW, Hamlog)")));
    EXPECT_TRUE(Window->StatusPanels[1]->text().endsWith(QStringLiteral(" km.")));
    EXPECT_TRUE(Window->StatusPanels[3]->text().endsWith(QStringLiteral(" Loc.time")));
}

TEST_F(ContestInfoLineTest, StaleResultNeverShownAndUnknownCountryShowsServices)
{
    {
        // Set in advance so the worker passes the hook without waiting; this test is not about
        // overlapping lookups.
        std::lock_guard<std::mutex> l(Lock);
        Release = true;
    }
    // A result for a call the field no longer holds is dropped.
    ShowContestInfo({QStringLiteral("OK1XYZ"), QStringLiteral("stale"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // The field is still empty here, so the call OK1XYZ does not match it and none of the texts
    // may reach the window.
    EXPECT_TRUE(Window->InfoLabel->text().isEmpty());
    // "QQ" is no country: only the services and the UTC time.
    const QString call = QStringLiteral("QQ1QQ");
    ASSERT_TRUE(WriteTestFile(Dir.path() + "/DATA/LoTWUsers.txt", "QQ1QQ\r\n"));
    // The lists were read when the fixture made the module, so the rewritten file takes effect
    // only after this reload.
    Module->InitUsersList();
    {
        const QSignalBlocker b(Window->CallContestEdit);
        Window->CallContestEdit->setText(call);
    }
    StartContestInfo(call);
    // The wait looks at the time panel because it gets a text even when the country is unknown;
    // the distance and position panels stay empty.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !ContestInfoRunning() && !Window->StatusPanels[3]->text().isEmpty(); }, 10000));
    EXPECT_EQ(Window->InfoLabel->text(), QStringLiteral("(LoTW)"));
    EXPECT_TRUE(Window->StatusPanels[1]->text().isEmpty());
    EXPECT_TRUE(Window->StatusPanels[2]->text().isEmpty());
    EXPECT_TRUE(Window->StatusPanels[3]->text().startsWith(QStringLiteral(", ")));
}

// --- Worked multipliers -------------------------------------------------------

struct ContestMultsWindowTest : ::testing::Test {
    QTemporaryDir Base;
    void SetUp() override
    {
        ClearRecordedMessages();
        QDir(Base.path()).mkpath(QStringLiteral("Contests/Test"));
    }
    void TearDown() override { ContestCfg().Clear(); }
    // Fills the global configuration from a delivered plug-in. The host is local and gone when
    // Load returns, so what the tests use afterwards must live in ContestCfg(). A failed ASSERT
    // ends this helper, not the test that called it.
    void Load(const QString& plugin)
    {
        TContestPluginHost host;
        ASSERT_TRUE(host.Load(QStringLiteral(KAVRO_PROGRAM_DIR), plugin));
        host.SetContestData(Base.path() + QLatin1Char('/'), QStringLiteral("Test"), QString());
        QString error;
        ASSERT_TRUE(BuildContestCfgFromPlugin(host, QString(), {}, error)) << error.toStdString();
    }
};

TEST_F(ContestMultsWindowTest, ListsPerKindOfTheDeliveredPlugins)
{
    // Per band (Pelbrook): on 20 m whatever the mode.
    Load(QStringLiteral("Pelbrook"));
    const QString b20 = ContestCfg().Band[2].BandName, b40 = ContestCfg().Band[1].BandName;
    const QString m0 = ContestCfg().Mode[0].ModeName;
    const QString mLast = ContestCfg().Mode.back().ModeName;
    ASSERT_EQ(AddWkdMult(QStringLiteral("14"), 0, b20, m0), 1);
    ASSERT_EQ(AddWkdMult(QStringLiteral("15"), 0, b40, m0), 1);
    // Worked in the first mode but asked for in the last: the mode makes no difference to a
    // multiplier that counts per band.
    EXPECT_EQ(WorkedMultsList(0, b20, mLast), QStringList{QStringLiteral("14")});
    EXPECT_EQ(WorkedMultsList(0, b40, m0), QStringList{QStringLiteral("15")});
    // A band or mode the contest does not have gives an empty list, even where the other part of
    // the question would match.
    EXPECT_TRUE(WorkedMultsList(0, QStringLiteral("2M"), m0).isEmpty());
    EXPECT_TRUE(WorkedMultsList(0, b20, QStringLiteral("NOMODE")).isEmpty());
    // Clears the first contest before the next plug-in is loaded, so its worked values cannot show
    // up in the lists that follow.
    ContestCfg().Clear();

    // Per band and per mode (Orlwin): the band in that mode only.
    Load(QStringLiteral("Orlwin"));
    const QString o20 = ContestCfg().Band[0].BandName, cw = QStringLiteral("CW"), ssb = QStringLiteral("SSB");
    ASSERT_EQ(AddWkdMult(QStringLiteral("A"), 0, o20, cw), 1);
    ASSERT_EQ(AddWkdMult(QStringLiteral("B"), 0, o20, ssb), 1);
    EXPECT_EQ(WorkedMultsList(0, o20, cw), QStringList{QStringLiteral("A")});
    EXPECT_EQ(WorkedMultsList(0, o20, ssb), QStringList{QStringLiteral("B")});
    // A contest with a single band has no second one to ask about, and indexing it would read past
    // the end.
    if (ContestCfg().Band.size() > 1) {
        EXPECT_TRUE(WorkedMultsList(0, ContestCfg().Band[1].BandName, cw).isEmpty());
    }
    ContestCfg().Clear();

    // Once (Tamsett): every band and mode of the contest.
    Load(QStringLiteral("Tamsett"));
    const QString t0 = ContestCfg().Band[0].BandName, tm = ContestCfg().Mode[0].ModeName;
    // The second argument is the index of the multiplier, counted from 0. X1 goes to the second,
    // so the list of the first must still be empty at the end.
    ASSERT_EQ(AddWkdMult(QStringLiteral("X1"), 1, t0, tm), 1);
    EXPECT_EQ(WorkedMultsList(1, ContestCfg().Band.back().BandName, ContestCfg().Mode.back().ModeName),
              QStringList{QStringLiteral("X1")});
    EXPECT_TRUE(WorkedMultsList(0, t0, tm).isEmpty());
}

// Gives the window one multiplier of each of three kinds, hence three panels, and checks their
// layout, the lists filled by the thread and the reaction to a band outside the contest.
TEST_F(ContestMultsWindowTest, PanelsOfEqualHeightAndAHandChosenBandEmptiesOne)
{
    std::vector<TMults> mults;
    for (uint16_t kind : {uint16_t(0), uint16_t(1), uint16_t(2)})
        mults.push_back({QStringLiteral("M%1").arg(kind), {}, kind});
    QString error;
    ASSERT_TRUE(ContestCfg().Build(QStringLiteral("Test"), QString(), {QStringLiteral("CW"), QStringLiteral("SSB")},
                                   {QStringLiteral("20M"), QStringLiteral("40M")}, mults, error));
    ASSERT_EQ(AddWkdMult(QStringLiteral("AA"), 0, QStringLiteral("20M"), QStringLiteral("CW")), 1);
    ASSERT_EQ(AddWkdMult(QStringLiteral("BB"), 1, QStringLiteral("20M"), QStringLiteral("CW")), 1);
    ASSERT_EQ(AddWkdMult(QStringLiteral("CC"), 2, QStringLiteral("40M"), QStringLiteral("SSB")), 1);
    TContestMultForm form;
    form.resize(300, 301);
    form.show();
    const auto& frames = form.ContestMultFrames();
    ASSERT_EQ(frames.size(), 3u);
    for (auto* f : frames)
        EXPECT_EQ(f->height(), form.FormPanel->height() / 3);
    form.resize(300, 452);
    // A resize may reach the inner panel through later events, so its new height is waited for
    // before the frames are measured.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form.FormPanel->height() == 452; }));
    for (size_t i = 0; i < frames.size(); ++i) {
        // Integer division gives 452 / 3 = 150, so the panels start at 0, 150 and 300, and two
        // pixels stay free at the bottom.
        EXPECT_EQ(frames[i]->height(), 452 / 3);
        EXPECT_EQ(frames[i]->y(), int(i) * (452 / 3));
        EXPECT_EQ(frames[i]->objectName(), QStringLiteral("ContestMultFrame_%1").arg(i));
    }
    // The lists from the list thread.
    for (auto* f : frames) {
        f->BandComboBox->setCurrentIndex(0);  // 20M
        f->ModeComboBox->setCurrentIndex(0);  // CW
        // Called once both boxes are set, so that band and mode are taken over together before the
        // lists are asked for.
        f->TakeChoice();
    }
    form.GetMultsList();
    // The lists come from another thread, so the test waits until no list thread runs and the
    // second panel has its value.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form.RunningListThreads() == 0 && frames[1]->MultsStrCopy().size() == 1; }));
    EXPECT_EQ(frames[0]->MultsStrCopy(), QStringList{QStringLiteral("AA")});
    EXPECT_EQ(frames[1]->MultsStrCopy(), QStringList{QStringLiteral("BB")});
    // CC was worked on 40M SSB, which does not count for the 20M CW chosen here.
    EXPECT_TRUE(frames[2]->MultsStrCopy().isEmpty());
    // A band that is not the contest's, chosen by hand, empties that panel.
    frames[0]->BandComboBox->addItem(QStringLiteral("2M"));
    // addItem appends, so the last index is the new 2M entry.
    frames[0]->BandComboBox->setCurrentIndex(frames[0]->BandComboBox->count() - 1);
    frames[0]->BandComboBoxChange();
    // No wait is needed: the panel must already be empty when the change handler returns.
    EXPECT_TRUE(frames[0]->MultsStrCopy().isEmpty());
    form.close();
}

// The window keeps its place in the view file: saved when it is destroyed,
// taken back at its first show.
TEST_F(ContestMultsWindowTest, WindowKeepsItsPlaceInTheViewFile)
{
    TZrIniFile view(Base.path() + QStringLiteral("/kavro_view.ini"));
    // The hook points at the local view object, so it has to be cleared before the test ends.
    StationHooks().ViewIni = [&view] { return &view; };
    {
        // The inner block destroys the form at its closing brace, and that is the moment its place
        // is written.
        TContestMultForm form;
        form.show();
        form.move(140, 90);
        form.resize(333, 244);
    }
    // The fallback is 0, so a missing key would fail the comparison instead of passing unseen.
    EXPECT_EQ(view.ReadInteger(QStringLiteral("ContestMultForm"), QStringLiteral("Left"), 0), 140);
    EXPECT_EQ(view.ReadInteger(QStringLiteral("ContestMultForm"), QStringLiteral("Top"), 0), 90);
    EXPECT_EQ(view.ReadInteger(QStringLiteral("ContestMultForm"), QStringLiteral("Width"), 0), 333);
    EXPECT_EQ(view.ReadInteger(QStringLiteral("ContestMultForm"), QStringLiteral("Height"), 0), 244);
    {
        TContestMultForm form;
        // A size set before the first show must give way to the stored 333 x 244.
        form.resize(100, 100);
        form.show();
        EXPECT_EQ(form.size(), QSize(333, 244));
        EXPECT_EQ(form.pos(), QPoint(140, 90));
        // A later show keeps where the operator put it meanwhile.
        form.hide();
        form.move(10, 20);
        form.show();
        EXPECT_EQ(form.pos(), QPoint(10, 20));
    }
    StationHooks().ViewIni = nullptr;
}

TEST(ContestMultPanelPlacesTest, ValuesWrapAndStopWhenALineDoesNotFit)
{
    // Panel 100 x 40, lines 12 high, two values a line (82 + 30 reaches the
    // edge): lines at y 2, 14 and 26 fit, one at 38 does not (38 + 12 >= 40).
    const std::vector<QPoint> places = MultPanelPlaces({30, 30, 30, 30, 30, 30, 30}, 12, 100, 40);
    // Values start at x = 2 and move on by their width plus 10: 2 + 30 + 10 = 42. The next would
    // be at 82 and wraps instead. Three lines of two hold six values, so the seventh gets no place
    // and the result is shorter than the input.
    const std::vector<QPoint> expected = {{2, 2}, {42, 2}, {2, 14}, {42, 14}, {2, 26}, {42, 26}};
    ASSERT_EQ(places.size(), 6u);
    for (size_t i = 0; i < places.size(); ++i)
        EXPECT_EQ(places[i], expected[i]) << i;
}

}  // namespace
