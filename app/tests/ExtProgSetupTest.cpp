/*
 * Checks how the external-program setup pages and the IP address box turn stored settings into
 * controls and back. The fixture points the station's data folder at a temporary directory, where
 * a main ini, the current view's ini and the general views' files are kept apart. Frames are
 * filled from these by RestoreData, changed through their controls and written back by SaveData or
 * the form's save button, and the tests then read the ini values. The address box is tested
 * without the fixture, first by setting text and numbers, then by typing with real keyboard focus.
 */
#include "app/settings/ExtProgSetupForm.h"
#include "controls/IPEdit.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives each test a fresh data folder. The folder hook is shared by the whole process, so SetUp
// keeps the previous one and TearDown puts it back.
class ExtProgSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the assignment below replaces it; TearDown has nothing else to restore
        // from.
        FSavedFolder = StationHooks().DataFolder;
        const QString folder = Dir.path() + QStringLiteral("/");
        // The lambda holds its own copy of the path, because the hook is still called after SetUp
        // and its local variable are gone.
        StationHooks().DataFolder = [folder] { return folder; };
        for (const char* view : {"Contest", "Portable"})
            QDir().mkpath(Dir.path() + QStringLiteral("/INI/Views/GeneralViews/") + QString::fromLatin1(view));
        // Main stands for the program-wide settings and View for the open view. AutoStart can come
        // from View or from a general view's file, while ViewName is kept in Main.
        Main = std::make_unique<TZrIniFile>(Dir.path() + QStringLiteral("/INI/kavro.ini"));
        View = std::make_unique<TZrIniFile>(Dir.path() + QStringLiteral("/INI/Views/kavro_view.ini"));
    }
    // Without this, later tests in the same process would be sent to a temporary folder that has
    // already been deleted.
    void TearDown() override { StationHooks().DataFolder = FSavedFolder; }
    QString GeneralViewFile(const char* view) const { return GetViewIniFileName(QString::fromLatin1(view)); }

    // Declared ahead of the ini objects, so it is destroyed after them and the directory still
    // exists while they are being torn down.
    QTemporaryDir Dir;
    std::unique_ptr<TZrIniFile> Main;
    std::unique_ptr<TZrIniFile> View;
    std::function<QString()> FSavedFolder;
};

}  // namespace

// AutoStart has one home per view: an empty ViewName means the open View object, a name means that
// general view's file. The test gives the two places opposite values, so a read from the wrong one
// shows at once.
TEST_F(ExtProgSetupTest, AutoStartLivesInTheChosenViewsFile)
{
    // Contest gets true and the current view false. Portable gets nothing, so its expected false
    // is the result for a key that was never written.
    IniWriteBoolOnce(GeneralViewFile("Contest"), QStringLiteral("WSJT"), QStringLiteral("AutoStart"), true);
    View->WriteBool(QStringLiteral("WSJT"), QStringLiteral("AutoStart"), false);
    // view name, current view's value, Contest's value -> shown
    const struct {
        const char* ViewName;
        bool Expected;
    } reads[] = {{"", false}, {"Contest", true}, {"Portable", false}};
    for (const auto& r : reads)
        EXPECT_EQ(ReadExtProgAutoStart(QString::fromLatin1(r.ViewName), QStringLiteral("WSJT"), View.get()), r.Expected) << r.ViewName;

    TExtProgSetupFrame frame(ExtProgPages()[1]);
    // Main has no ViewName yet, so the frame starts on entry 0, the default view, and shows the
    // current view's false.
    frame.RestoreData(*Main, QStringLiteral("WSJT"), View.get());
    EXPECT_EQ(frame.ViewComboBox->currentIndex(), 0);
    EXPECT_FALSE(frame.AutoStartCheckBox->isChecked());
    // Choosing another view reloads the check box from that view: Contest turns it on, and going
    // back to entry 0 turns it off again.
    frame.ViewComboBox->setCurrentText(QStringLiteral("Contest"));
    EXPECT_TRUE(frame.AutoStartCheckBox->isChecked());
    frame.ViewComboBox->setCurrentIndex(0);
    EXPECT_FALSE(frame.AutoStartCheckBox->isChecked());

    // Portable chosen and ticked: only Portable's file changes; ViewName is its name.
    frame.ViewComboBox->setCurrentText(QStringLiteral("Portable"));
    // The tick has to come after the choice of view, since a change of view reloads the box and
    // would discard it.
    frame.AutoStartCheckBox->setChecked(true);
    frame.SaveData(*Main, QStringLiteral("WSJT"), View.get());
    EXPECT_TRUE(IniReadBoolOnce(GeneralViewFile("Portable"), QStringLiteral("WSJT"), QStringLiteral("AutoStart"), false));
    // The fallback here is true, so a false result proves that the current view still holds its
    // own stored value.
    EXPECT_FALSE(View->ReadBool(QStringLiteral("WSJT"), QStringLiteral("AutoStart"), true));
    EXPECT_EQ(Main->ReadString(QStringLiteral("WSJT"), QStringLiteral("ViewName"), QString()), QStringLiteral("Portable"));
    // The default view: the current view's open object, ViewName empty.
    frame.ViewComboBox->setCurrentIndex(0);
    frame.AutoStartCheckBox->setChecked(true);
    frame.SaveData(*Main, QStringLiteral("WSJT"), View.get());
    EXPECT_TRUE(View->ReadBool(QStringLiteral("WSJT"), QStringLiteral("AutoStart"), false));
    // With "x" as the fallback, an empty result means the key was written as empty and not merely
    // left out; it also replaces the earlier "Portable".
    EXPECT_EQ(Main->ReadString(QStringLiteral("WSJT"), QStringLiteral("ViewName"), QStringLiteral("x")), QString());
    // A stored view name that is not listed selects the default view.
    Main->WriteString(QStringLiteral("WSJT"), QStringLiteral("ViewName"), QStringLiteral("Gone"));
    frame.RestoreData(*Main, QStringLiteral("WSJT"), View.get());
    EXPECT_EQ(frame.ViewComboBox->currentIndex(), 0);
}

// Opens the form on an empty main ini, so what the pages show are their defaults, then saves and
// checks which of them reach the ini.
TEST_F(ExtProgSetupTest, PageDefaultsAndHiddenParts)
{
    TExtProgSetupForm form(*Main, View.get());
    form.show();
    const struct {
        const char* Section;
        const char* ExePath;
        // Compared just for the pages with UDP set; the 0 in the other rows is never looked at.
        int Port;
        bool UDP, Multicast, Location;
    } pages[] = {{"JTDX", "jtdx", 2237, true, true, true},     {"WSJT", "wsjtx", 2237, true, true, true},
                 {"MSHV", "", 2237, true, true, true},         {"TrueTTY", "", 0, false, false, false},
                 {"CWType", "", 0, false, false, false},       {"MixW", "", 0, false, false, true},
                 {"Fldigi", "fldigi", 0, false, false, true},  {"DM780", "", 13002, true, false, true}};
    for (const auto& p : pages) {
        TExtProgSetupFrame* f = form.Frame(QString::fromLatin1(p.Section));
        ASSERT_NE(f, nullptr) << p.Section;
        EXPECT_EQ(f->LocationEdit->text(), QString::fromLatin1(p.ExePath)) << p.Section;
        // isHidden reports whether the part itself was hidden. isVisible would also be false for a
        // part whose page is not the one on display.
        EXPECT_EQ(!f->UDPGroupBox->isHidden(), p.UDP) << p.Section;
        EXPECT_EQ(!f->MulticastCheckBox->isHidden(), p.Multicast) << p.Section;
        // A part the page does not show is still the frame's, freed with it.
        for (QWidget* part : {static_cast<QWidget*>(f->UDPGroupBox), static_cast<QWidget*>(f->MulticastCheckBox),
                              static_cast<QWidget*>(f->MulticastIPEdit), static_cast<QWidget*>(f->RebroadcastIPEdit),
                              static_cast<QWidget*>(f->RebroadcastPortSpinEdit), static_cast<QWidget*>(f->LocationEdit),
                              static_cast<QWidget*>(f->FreqFromCheckBox), static_cast<QWidget*>(f->BeforeOpenCATEdit)})
            EXPECT_TRUE(f->isAncestorOf(part)) << p.Section << " " << part->objectName().toStdString();
        if (p.UDP) {
            EXPECT_EQ(f->PortSpinEdit->value(), p.Port) << p.Section;
            // This computer only unless the operator chooses otherwise.
            EXPECT_EQ(f->InterfaceComboBox->currentIndex(), 1) << p.Section;
        }
    }
    EXPECT_TRUE(form.Frame(QStringLiteral("DM780"))->RebroadcastCheckBox->isHidden());
    EXPECT_TRUE(form.Frame(QStringLiteral("DM780"))->FreqFromCheckBox->isHidden());
    EXPECT_EQ(form.Frame(QStringLiteral("JTDX"))->ModeFromCheckBox->text(), QStringLiteral("Mode from JTDX"));
    EXPECT_EQ(form.Frame(QStringLiteral("WSJT"))->FreqFromCheckBox->text(), QStringLiteral("Freq from WSJT"));
    TExtProgSetupFrame* wsjt = form.Frame(QStringLiteral("WSJT"));
    EXPECT_TRUE(wsjt->CustomCATCommandEdit->isHidden());
    // Choosing CUSTOM is what reveals the command field. The choice is left in place, so the save
    // below must write it for WSJT.
    wsjt->RadioModeComboBox->setCurrentText(QStringLiteral("CUSTOM"));
    EXPECT_FALSE(wsjt->CustomCATCommandEdit->isHidden());

    // One click saves the pages together. The fallbacks in most reads below differ from the
    // expected value, for example -1 against Interface 1, so a key that was not written fails the
    // check.
    form.SaveButtonClick();
    // A page without a location writes no ExePath; UDP pages write their port.
    EXPECT_TRUE(Main->ReadString(QStringLiteral("TrueTTY"), QStringLiteral("ExePath"), QStringLiteral("none")) == QStringLiteral("none"));
    EXPECT_EQ(Main->ReadInteger(QStringLiteral("DM780"), QStringLiteral("Port"), 0), 13002);
    EXPECT_EQ(Main->ReadInteger(QStringLiteral("JTDX"), QStringLiteral("Interface"), -1), 1);
    EXPECT_EQ(Main->ReadString(QStringLiteral("JTDX"), QStringLiteral("MulticastUDPIP"), QString()), QStringLiteral("224.0.0.1"));
    EXPECT_EQ(Main->ReadString(QStringLiteral("WSJT"), QStringLiteral("RadioMode"), QString()), QStringLiteral("CUSTOM"));
    EXPECT_EQ(Main->ReadInteger(QStringLiteral("ExternalPrograms"), QStringLiteral("UseRadio"), -1), 0);
    EXPECT_FALSE(Main->Changed());

    // A radio mode that is none of the entries selects nothing and is written back empty.
    Main->WriteString(QStringLiteral("JTDX"), QStringLiteral("RadioMode"), QStringLiteral("FM"));
    // Reuses the live frame, so RestoreData must also clear the selection it already had: index
    // -1, not the previous entry.
    TExtProgSetupFrame* jtdx = form.Frame(QStringLiteral("JTDX"));
    jtdx->RestoreData(*Main, QStringLiteral("JTDX"), View.get());
    EXPECT_EQ(jtdx->RadioModeComboBox->currentIndex(), -1);
    jtdx->SaveData(*Main, QStringLiteral("JTDX"), View.get());
    EXPECT_EQ(Main->ReadString(QStringLiteral("JTDX"), QStringLiteral("RadioMode"), QStringLiteral("x")), QString());
}

// Covers SetText, the 32-bit value and the move from one part to the next while typing.
TEST(IPEditTable, TextValueAndTyping)
{
    TIPEdit edit(nullptr, QStringLiteral("TestIPEdit"));
    const struct {
        const char* Before;
        const char* Set;
        const char* After;
    } texts[] = {{"1.2.3.4", "10.0.0", "10.0.0.4"},   {"0.0.0.0", "300.1.1.x", "255.1.1.0"},
                 {"0.0.0.0", " 127.0.0.1 ", "127.0.0.1"}, {"9.9.9.9", "-5.7.a.1", "0.7.0.1"},
                 {"0.0.0.0", "1.2.3.4.5.6", "1.2.3.4"}};
    for (const auto& t : texts) {
        edit.SetText(QString::fromLatin1(t.Before));
        edit.SetText(QString::fromLatin1(t.Set));
        EXPECT_EQ(edit.Text(), QString::fromLatin1(t.After)) << t.Set;
    }
    const struct {
        const char* Text;
        uint32_t Value;
    } values[] = {{"127.0.0.1", 2130706433u}, {"224.0.0.1", 3758096385u}, {"255.255.255.255", 0xFFFFFFFFu}, {"0.0.0.0", 0u}};
    for (const auto& v : values) {
        edit.SetText(QString::fromLatin1(v.Text));
        EXPECT_EQ(edit.Value(), v.Value) << v.Text;
        // Wipes the address that SetText left, so the text checked next must come from SetValue.
        edit.SetValue(0);
        edit.SetValue(v.Value);
        EXPECT_EQ(edit.Text(), QString::fromLatin1(v.Text));
    }
    // Typing 1921 into the first part: the fourth digit goes to the second part.
    edit.SetText(QStringLiteral("0.0.0.0"));
    edit.show();
    edit.activateWindow();
    // Keyboard focus is given to a widget in the active window, so the test cannot go on to
    // setFocus before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    auto* first = edit.findChildren<TIPByteEdit*>().value(0);
    ASSERT_NE(first, nullptr);
    first->setFocus();
    first->selectAll();
    ASSERT_TRUE(ProcessEventsUntil([first] { return first->hasFocus(); }, 2000));
    // Selected again once the focus has arrived, so that the first digit replaces the 0 instead of
    // being added to it.
    first->selectAll();
    for (const QChar digit : QStringLiteral("1921")) {
        // Looked up anew for every digit, because the edit moves the focus itself: 1, 9 and 2 fill
        // the first part and the last 1 lands in the second, giving "192.1".
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, digit.toLatin1());
    }
    EXPECT_TRUE(edit.Text().startsWith(QStringLiteral("192.1"))) << edit.Text().toStdString();
}
