// Settings kept across a restart of the real main window (offscreen): the
// settings dialog's controls and the checkable format items set away from
// their defaults, the window closed and made again on the same data folder,
// each value back in its control and in force; the typed keys every start
// reads without an error box; the outside-program link a log change ends.
#include "MainFormTestStart.h"
#include "ModalAnswer.h"
#include "app/settings/SetupRules.h"
#include "qso/entrytools/ViewListForm.h"
#include "qso/grid/AdvSForm.h"
#include "qso/grid/ExpandedSortForm.h"
#include "app/links/digital/ExtProgLink.h"
#include "app/settings/SetupForm.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/window/StickyWindows.h"
#include "app/window/TimersKavro.h"
#include "app/links/spots/ClusterLink.h"
#include "radio/cw/CWForm.h"
#include "spots/cluster/ClusterForm.h"
#include "Utils/settings/Utils_Macros.h"
#include "digital/ExtProgData.h"
#include "log/LogDataModule.h"
#include "radio/FreqText.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QDir>
#include <QImage>
#include <QMap>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QPushButton>
#include <QScreen>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <functional>

namespace {

// The pages the walk sets: all but the table pages (their grids edit the
// database), the backup page (its exit copies are tested on their own) and
// the LogCAT and broadcast pages (they open ports at the next start).
const char* const kWalkedSheets[] = {"GeneralTabSheet",   "DefaultTabSheet",      "DigitalSetupTabSheet", "ColorSetupTabSheet",
                                     "eQSLTabSheet",      "QSLStatusTabSheet",    "CallbookTabSheet",     "TimeLifeSpotsTabSheet",
                                     "LabelsSetupTabSheet", "LanguageTabSheet",   "HotKeysTabSheet",      "LibTabSheet",
                                     "MapsTabSheet",      "EMailTabSheet",        "RotorsTabSheet"};
// Controls that act on the machine or the running process at once, whose
// list is made only when dropped down, or that download at the next start;
// "Use for each log separate view" moves the view keys to another view file.
const char* const kSkipped[] = {"PriorityComboBox", "ExecutionLevelRadioGroup", "TurnOffSleepModeCheckBox", "CountryComboBox",
                                "LanComboBox", "UseSelfIniViewCheckBox"};
// A control skipped here is neither changed by SetAwayFromDefaults nor recorded by ControlStates,
// so both walks cover the same set. The names in kSkipped must match in full, while "AutoLoad" is
// enough anywhere in an object name.
bool skippedControl(const QString& name)
{
    return std::find(std::begin(kSkipped), std::end(kSkipped), name) != std::end(kSkipped) ||
           name.contains(QStringLiteral("AutoLoad"));
}

// The tests share one pattern: put values into the settings through the dialog, the menu or
// MainIni, call Restart, then look at the new window. Form is replaced by Restart, so a widget or
// action pointer taken before it is dead afterwards and has to be looked up again. Only plain
// copies, such as the string maps from ControlStates, may be carried across.
class SettingsRoundTripFixture : public TRunningMainFormFixture {
protected:
    // The settings dialog as the setup command opens it (modal): `act` runs
    // on it once it shows; it ends the dialog itself.
    void RunSetupDialog(const std::function<void(TSetupForm&)>& act)
    {
        // The setup command blocks in the dialog's own event loop, so the work on the dialog has
        // to come from a timer that ticks inside that loop. The flag tells a dialog that was
        // handled from one that never showed.
        bool ran = false;
        auto* poll = new QTimer(qApp);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto* dialog = dynamic_cast<TSetupForm*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // The timer stops before `act` runs, since `act` may enter another event loop, for
            // example through a message box, and a further tick would then run it a second time.
            poll->stop();
            poll->deleteLater();
            ran = true;
            act(*dialog);
        });
        poll->start();
        ASSERT_NE(MainCommands(), nullptr);
        // This returns only once `act` has ended the dialog, so the locals that the timer's lambda
        // holds by reference are still alive while it runs. An `act` that leaves without closing
        // the dialog would block the test here.
        MainCommands()->SetupMenuClick(nullptr);
        EXPECT_TRUE(ran);
    }

    // Every plain control of the walked pages, by object name, as text.
    static QMap<QString, QString> ControlStates(TSetupForm& dialog)
    {
        // The map is keyed by object name alone, so two controls of the same name on different
        // pages would share one entry and the later one would win.
        QMap<QString, QString> states;
        for (const char* sheet : kWalkedSheets) {
            QWidget* page = dialog.PageControl()->findChild<QWidget*>(QLatin1String(sheet));
            // A missing page is passed over here, because SetAwayFromDefaults already fails the
            // test on it by name.
            if (!page)
                continue;
            for (QWidget* w : page->findChildren<QWidget*>()) {
                const QString name = w->objectName();
                if (name.isEmpty() || skippedControl(name))
                    continue;
                // The order of the casts decides what is read. Spin boxes and combo boxes come
                // before line edits, and a line edit whose parent is one of them is left out, as
                // it is only the inner part of a control already recorded. QAbstractSpinBox also
                // takes in date, time and decimal editors, which are compared although the walk
                // changes only QSpinBox.
                if (auto* box = qobject_cast<QCheckBox*>(w))
                    states[name] = box->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
                else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
                    states[name] = spin->text();
                else if (auto* combo = qobject_cast<QComboBox*>(w))
                    states[name] = combo->currentText();
                else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->parent()->inherits("QAbstractSpinBox") &&
                                                                  !edit->parent()->inherits("QComboBox"))
                    states[name] = edit->text();
            }
        }
        return states;
    }

    // Each check box clicked, each spin box and choice moved off its value.
    static void SetAwayFromDefaults(TSetupForm& dialog)
    {
        for (const char* sheet : kWalkedSheets) {
            QWidget* page = dialog.PageControl()->findChild<QWidget*>(QLatin1String(sheet));
            ASSERT_NE(page, nullptr) << sheet;
            // Radio buttons are not touched by this walk, and line edits get their text by name
            // further down. The enabled state is asked when the walk reaches a control, so a check
            // box clicked earlier can decide whether a later control is changed.
            for (QWidget* w : page->findChildren<QWidget*>()) {
                const QString name = w->objectName();
                if (name.isEmpty() || !w->isEnabled() || skippedControl(name))
                    continue;
                // A click is used instead of setChecked so that handlers of the clicked signal run
                // too, as they do for a user. A spin box goes up by one, or to its minimum when it
                // stands at the maximum: with a range of 1 to 10, 4 becomes 5 and 10 becomes 1. A
                // combo box steps on and wraps, so index 2 of 3 entries becomes 0; one with a
                // single entry has no other value to take.
                if (auto* box = qobject_cast<QCheckBox*>(w))
                    box->click();
                else if (auto* spin = qobject_cast<QSpinBox*>(w))
                    spin->setValue(spin->value() < spin->maximum() ? spin->value() + 1 : spin->minimum());
                else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->count() > 1)
                    combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
            }
        }
        // The ASSERT inside returns from this lambda only, so a missing edit is reported by name
        // and the remaining ones are still filled.
        auto edit = [&](const char* name, const QString& text) {
            auto* e = dialog.findChild<QLineEdit*>(QLatin1String(name));
            ASSERT_NE(e, nullptr) << name;
            e->setText(text);
        };
        // Both separators change together. The comma is the thousands separator Restart begins
        // with, so making it the decimal separator alone would leave the two equal.
        edit("DecimalSeparatorEdit", QStringLiteral(","));
        edit("ThousandSeparatorEdit", QStringLiteral("'"));
        edit("CallEdit", QStringLiteral("DL1RT"));
        edit("NameEdit", QStringLiteral("Rainer"));
        edit("QTHEdit", QStringLiteral("Berlin"));
    }

    // The window closed and made again on the same data folder.
    void Restart()
    {
        // The old window is destroyed first, so that whatever it stores while closing is on disk
        // before the new one reads the folder, and two main windows never exist side by side.
        Form.reset();
        // A new process: the program-wide formats start from scratch.
        SetProgramDecimalSeparator(QLatin1Char('.'));
        // These values live in the process and outlast the window. Without the reset a setting
        // that was never stored would still look restored, because the old value would simply have
        // stayed in memory.
        SetProgramThousandSeparator(QStringLiteral(","));
        SetProgramFreqFormat(kFreqFormatMhz, 4);
        // Hooks set for the old window are dropped before BeforeStart runs, so anything
        // BeforeStart puts there stays in place for the new window.
        MainFormHooks() = TMainFormHooks();
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
        // From here on RecordedMessages holds only what the new start reports. The tests that look
        // for error boxes after a restart depend on this.
        ClearRecordedMessages();
        BeforeStart();
        Form = std::make_unique<TMainForm>(MainFormTestOptions(FDir.path()));
        ASSERT_FALSE(Form->Terminated());
        AfterStart();
    }

    // Some of the checkable names belong to a submenu instead of an item, and then the tick sits
    // on the submenu's own action. A name that is found as neither reads as unticked, so only a
    // positive check proves that an item exists.
    static bool Ticked(const QString& item)
    {
        const QAction* a = MainMenu()->Item(item);
        if (!a)
            if (const QMenu* m = MainMenu()->Menu(item))
                a = m->menuAction();
        return a && a->isChecked();
    }

    void TearDown() override
    {
        // The separators are process-wide, so a comma left behind as decimal separator would
        // change formatted numbers in tests that run later.
        SetProgramDecimalSeparator(QLatin1Char('.'));
        SetProgramThousandSeparator(QStringLiteral(","));
        TRunningMainFormFixture::TearDown();
    }
};

// Checks the ticks of a new data folder, then how the unit and the digit places influence each
// other, and at last how stored names that no longer match an item are resolved by the stored
// format.
TEST_F(SettingsRoundTripFixture, FormatItemsOfAFreshFolderAreTheNamedDefaults)
{
    // The country-file menu names the date of the loaded file.
    const QDate cty = QFileInfo(Data + QStringLiteral("CountryData/cty.dat")).lastModified().date();
    ASSERT_TRUE(cty.isValid());
    // The C locale gives English month names whatever the machine's own language is.
    EXPECT_EQ(MainMenu()->Menu(QStringLiteral("CTYMenu"))->title(),
              QStringLiteral("CTY.DAT (") + QLocale::c().toString(cty, QStringLiteral("dd MMM yyyy")) + u')');
    // "Memu" is part of the names the menu is searched by, so a corrected spelling here would find
    // nothing and fail.
    for (const char* item : {"Format12d30Menu", "ddmmyyyy2Memu", "SetTimeEditFormatMenu1", "FreqFormatMhzMenu", "FreqFormat4MhzMenu"})
        EXPECT_TRUE(Ticked(QLatin1String(item))) << item;
    // A unit and the places of the megahertz form: one unit ticked at a time.
    MainMenu()->Item(QStringLiteral("FreqFormatKhzMenu"))->trigger();
    EXPECT_TRUE(Ticked(QStringLiteral("FreqFormatKhzMenu")));
    EXPECT_FALSE(Ticked(QStringLiteral("FreqFormatMhzMenu")));
    EXPECT_EQ(Form->MainIni->ReadString("MainSetup", "FreqFormatMenuName", ""), QStringLiteral("FreqFormatKhzMenu"));
    // Choosing a number of places also brings the unit back from kHz to MHz. The places are stored
    // under a key of their own, so they don't overwrite the name of the unit.
    MainMenu()->Item(FreqDigitsItemName(1))->trigger();
    EXPECT_TRUE(Ticked(QStringLiteral("FreqFormatMhzMenu")));
    EXPECT_FALSE(Ticked(QStringLiteral("FreqFormatKhzMenu")));
    EXPECT_EQ(Form->MainIni->ReadString("MainSetup", "FreqFormatMenuName_DigitPlace", ""), QStringLiteral("FreqFormat1MhzMenu"));
    // The date edits take one of the six offered formats.
    EXPECT_EQ(Form->LogDataModule->LogEditDateFormat, QStringLiteral("dd-MM-yyyy"));
    // An older file's names: the item of the stored format is ticked.
    Form->MainIni->WriteString("DateTimeFormat", "TimeMenuName", "Time5Menu");
    // The format string decides here, not the menu name beside it: "HH:mm:ss" leads to
    // Format12d30d30Menu although the stored name is Time5Menu.
    Form->MainIni->WriteString("DateTimeFormat", "TimeFormat", "HH:mm:ss");
    Form->MainIni->WriteString("DateTimeFormat", "DateMenuName", "DateView4Menu");
    Form->MainIni->WriteString("DateTimeFormat", "DateFormat", "yyyy.MM.dd");
    // No format string is written for the date edits, so the old name alone has to lead to the
    // item, here the third one with "MM-dd-yyyy".
    Form->MainIni->WriteString("DateTimeFormat", "DateEditMenuName", "DateEdit2Menu");
    Form->MainIni->WriteString("MainSetup", "FreqFormatMenuName", "FreqHzMenu");
    // The multiplier turns megahertz into the unit shown: 14.025 times 1000000 is 14025000, which
    // is hertz, so the hertz item is expected.
    Form->MainIni->WriteInteger("MainSetup", "FreqFormatMult", 1000000);
    Form->ReadNumberAndDateFormats();
    for (const char* item : {"Format12d30d30Menu", "yyyymmdd1Memu", "SetTimeEditFormatMenu3", "FreqFormatHzMenu"})
        EXPECT_TRUE(Ticked(QLatin1String(item))) << item;
    EXPECT_EQ(Form->LogDataModule->LogEditDateFormat, QStringLiteral("MM-dd-yyyy"));
}

TEST_F(SettingsRoundTripFixture, DialogControlsAndFormatTicksAreBackAndInForceAfterARestart)
{
    // Holds the dialog's state just before OK. It is filled inside the dialog's lambda and
    // compared again after the restart, at the end of the test.
    QMap<QString, QString> before;
    RunSetupDialog([&](TSetupForm& dialog) {
        const QMap<QString, QString> defaults = ControlStates(dialog);
        SetAwayFromDefaults(dialog);
        before = ControlStates(dialog);
        int changed = 0;
        // A control that is missing from the defaults counts as an empty string, so it adds to the
        // count only if it now has a text.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            changed += defaults.value(it.key()) != it.value();
        EXPECT_GT(changed, 90);  // the walk reached the pages' controls
        dialog.OKButton()->click();
    });
    // An empty map would let the comparison loop at the end pass without checking anything.
    ASSERT_FALSE(before.isEmpty());
    EXPECT_TRUE(before.contains(QStringLiteral("RotorLinkToViewsCheckBox")));
    // The format items of the Setup menu.
    MainMenu()->Item(TimeFormatItemName(5))->trigger();
    MainMenu()->Item(DateViewItemName(21))->trigger();
    MainMenu()->Item(DateEditItemName(4))->trigger();
    MainMenu()->Item(FreqDigitsItemName(2))->trigger();
    // The checkable items a view keeps (those that start no outside program
    // and download nothing at the next start).
    const QStringList viewItems = {"ShowButtonPanelMemu", "LockWindowsMenu", "CombinedUploadLoTWMenu",
                                   "CombinedDownloadeQSLMenu", "CombinedUploadClublogMenu"};
    // The state after the trigger is recorded instead of an assumed one, so the test holds whether
    // an item starts ticked or unticked.
    QMap<QString, bool> ticks;
    for (const QString& item : viewItems) {
        QAction* a = MainMenu()->Item(item);
        ASSERT_NE(a, nullptr) << item.toStdString();
        ASSERT_TRUE(a->isCheckable()) << item.toStdString();
        a->trigger();
        ticks[item] = a->isChecked();
    }

    Restart();
    for (auto it = ticks.cbegin(); it != ticks.cend(); ++it)
        EXPECT_EQ(MainMenu()->Item(it.key())->isChecked(), it.value()) << it.key().toStdString();
    EXPECT_FALSE(Form->MainToolBar->isVisible());  // "Show button panel" unticked is in force
    // No start reads a key of the dialog with another type (the settings
    // file's "Section,Key = value" error box).
    static const QRegularExpression typedKeyError(QStringLiteral("^[^,\\r\\n]+,[^=\\r\\n]+ = "),
                                                   QRegularExpression::MultilineOption);
    for (const TRecordedMsg& m : RecordedMessages())
        EXPECT_FALSE(m.Caption == QStringLiteral("Error!") && typedKeyError.match(m.Text).hasMatch()) << m.Text.toStdString();
    // In force: the separators in a formatted number, the formats, the ticks.
    EXPECT_EQ(ProgramDecimalSeparator(), QLatin1Char(','));
    EXPECT_EQ(ProgramThousandSeparator(), QStringLiteral("'"));
    // With two places 14.02512 rounds up to 14.03, shown with the stored comma. The extra digits
    // keep the number clear of the halfway point at 14.025, where the binary value could round
    // either way.
    EXPECT_EQ(FromFreqToVisibleStr(14.02512), QStringLiteral("14,03"));
    // MHz with two places shows no thousands group, so the unit is switched to hertz for a moment:
    // 14.025 MHz is 14025000 Hz and appears as 14'025'000. Afterwards the format chosen from the
    // menu is set again.
    SetProgramFreqFormat(kFreqFormatHz, 2);
    EXPECT_EQ(FromFreqToVisibleStr(14.025), QStringLiteral("14'025'000"));
    SetProgramFreqFormat(kFreqFormatMhz, 2);
    EXPECT_EQ(Form->LogDataModule->LogTimeFormat, QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(Form->LogDataModule->LogDateFormat, QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(Form->LogDataModule->LogEditDateFormat, QStringLiteral("yyyy-MM-dd"));
    for (const QString& item : {TimeFormatItemName(5), DateViewItemName(21), DateEditItemName(4), FreqDigitsItemName(2),
                                QStringLiteral("FreqFormatMhzMenu")})
        EXPECT_TRUE(Ticked(item)) << item.toStdString();
    // Guards against a second time format being ticked next to the chosen one.
    EXPECT_FALSE(Ticked(TimeFormatItemName(2)));

    RunSetupDialog([&](TSetupForm& dialog) {
        // The loop runs over the earlier map, so a control that has vanished since then yields an
        // empty string and fails unless its text was empty before.
        const QMap<QString, QString> after = ControlStates(dialog);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(after.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
        dialog.CancelButton()->click();
    });
}

TEST_F(SettingsRoundTripFixture, LanguageAndStickyWindowsReachTheWindowsOpenedOnDemand)
{
    const QString program = FDir.path() + QStringLiteral("/program/");
    // A language file holds one "English=translation" pair per line, with CRLF line ends. The byte
    // order mark in front marks the file as UTF-8.
    ASSERT_TRUE(WriteTestFile(program + QStringLiteral("Language/Test.lng"),
                              QStringLiteral("Send=Отправить\r\nColor for country=Цвет страны\r\n").toUtf8().prepend("\xEF\xBB\xBF")));
    Form->MainIni->WriteString("Language", "Language", "Test.lng");
    Form->MainIni->WriteBool("MainSetup", "StickyWindows", true);
    // Restart destroys the window that owns these settings, so they are saved explicitly and a
    // failed save stops the test here.
    ASSERT_TRUE(Form->MainIni->SaveAnyWay());
    Restart();
    ASSERT_TRUE(MainMenu()->RunWindowCommand(QStringLiteral("ClusterMenu"), true));
    QWidget* cluster = MainMenu()->FormReference(QStringLiteral("Cluster"));
    ASSERT_NE(cluster, nullptr);
    QStringList texts;
    for (const QPushButton* b : cluster->findChildren<QPushButton*>())
        texts << b->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Отправить"))) << texts.join(u',').toStdString();
    // The English caption must be gone as well, which shows that the button was renamed and that
    // no untranslated twin is left.
    EXPECT_FALSE(texts.contains(QStringLiteral("Send")));
    TQSOEntryForm* entry = OpenQSOEntry();
    ASSERT_NE(entry, nullptr);
    const QAction* colour = entry->findChild<QAction*>(QStringLiteral("ColorForCountryMenu"));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->text(), QStringLiteral("Цвет страны"));
    // Moved near the work area's top-left corner, a window lands on it.
    EXPECT_TRUE(IsStickyWindow(cluster));
    const QRect area = cluster->screen()->availableGeometry();
    // The offset of 6 and 9 pixels is close enough for the window to be pulled in. The pull may
    // come a little later through the event loop, hence the wait of up to two seconds.
    cluster->move(area.topLeft() + QPoint(6, 9));
    ProcessEventsUntil([&] { return cluster->frameGeometry().topLeft() == area.topLeft(); }, 2000);
    EXPECT_EQ(cluster->frameGeometry().topLeft(), area.topLeft());
    cluster->move(area.topLeft() + QPoint(100, 120));  // away from the edges it stays
    // The condition is never true, so the full 200 ms pass and a late pull to the edge would still
    // be noticed by the check below.
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(cluster->frameGeometry().topLeft(), area.topLeft() + QPoint(100, 120));

    // No restart follows. The window is closed and opened again instead, which shows that the
    // sticky setting is read when a window is made.
    Form->MainIni->WriteBool("MainSetup", "StickyWindows", false);
    Form->MainIni->WriteString("Language", "Language", "");
    MainMenu()->RunWindowCommand(QStringLiteral("ClusterMenu"), true);  // closes it
    ASSERT_TRUE(MainMenu()->RunWindowCommand(QStringLiteral("ClusterMenu"), true));
    EXPECT_FALSE(IsStickyWindow(MainMenu()->FormReference(QStringLiteral("Cluster"))));
}

// Utilities > "Advancend search" and "Expanded sort" and Help > About come
// up in the language of the settings, as the windows opened on demand do.
TEST_F(SettingsRoundTripFixture, TheSearchSortAndAboutBoxesComeUpTranslatedFromTheMenu)
{
    const QString program = FDir.path() + QStringLiteral("/program/");
    ASSERT_TRUE(WriteTestFile(program + QStringLiteral("Language/Test.lng"),
                              QStringLiteral("Search=Поиск\r\nString:=Строка:\r\nExpanded sort=Расширенная сортировка\r\n"
                                             "Available fields:=Доступные поля:\r\nAbout Kavro=О программе\r\nOK=Принять\r\n")
                                  .toUtf8()
                                  .prepend("\xEF\xBB\xBF")));
    Form->MainIni->WriteString("Language", "Language", "Test.lng");
    ASSERT_TRUE(Form->MainIni->SaveAnyWay());
    Restart();
    struct TCase {
        const char* Item;
        const char* Title;
        // For the first two boxes this is a label, for the About box its OK button. That is why
        // the texts of both kinds are gathered into one list.
        const char* Text;  // a label or button of the box, translated
    };
    for (const TCase& c : {TCase{"AdvSearchMenu", "Поиск", "Строка:"}, TCase{"ExpandedSortMenu", "Расширенная сортировка", "Доступные поля:"},
                           TCase{"AboutMenu", "О программе", "Принять"}}) {
        SCOPED_TRACE(c.Item);
        QString title;
        QStringList texts;
        // The handler is set up before the item is triggered, because the trigger comes back only
        // after the box has been closed.
        WhenModalDialog<QDialog>([&](QDialog& box) {
            title = box.windowTitle();
            for (const QLabel* l : box.findChildren<QLabel*>())
                texts << l->text();
            for (const QPushButton* b : box.findChildren<QPushButton*>())
                texts << b->text();
            box.reject();
        });
        QAction* item = MainMenu()->Item(QString::fromLatin1(c.Item));
        ASSERT_NE(item, nullptr);
        // Triggering a disabled action does nothing, so without this check the failure would show
        // up later as an empty title.
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_EQ(title, QString::fromUtf8(c.Title));
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.Text))) << texts.join(u'|').toStdString();
    }
    Form->MainIni->WriteString("Language", "Language", "");
}

// The settings dialog fills the line beside "System time zone:" as it opens.
TEST_F(SettingsRoundTripFixture, TheSettingsDialogShowsTheSystemTimeZone)
{
    RunSetupDialog([](TSetupForm& dialog) {
        const auto* zone = dialog.findChild<QLabel*>(QStringLiteral("SystemTimeZoneLabel"));
        // EXPECT with an `if` is used instead of ASSERT, since an early return would skip the
        // Cancel click and leave the modal dialog open.
        EXPECT_NE(zone, nullptr);
        if (zone) {
            // The caption is looked up through the form layout, which proves that it stands in the
            // same row as the zone and not merely somewhere in the dialog. The const_cast is
            // needed because labelForField takes a non-const widget.
            const QFormLayout* form = qobject_cast<QFormLayout*>(zone->parentWidget()->layout());
            const auto* caption = form ? qobject_cast<QLabel*>(form->labelForField(const_cast<QLabel*>(zone))) : nullptr;
            EXPECT_TRUE(caption && caption->text() == QStringLiteral("System time zone:"));
            EXPECT_EQ(zone->text(), SystemTimeZoneText(QDateTime::currentDateTime()));
            // The machine's zone and the time of year are not known to the test, so either ending
            // is accepted.
            EXPECT_TRUE(zone->text().endsWith(QStringLiteral("hour. (Summer time)")) ||
                        zone->text().endsWith(QStringLiteral("hour. (Winter time)")))
                << zone->text().toStdString();
        }
        dialog.CancelButton()->click();
    });
}

TEST_F(SettingsRoundTripFixture, AStyleAndASkinChosenInTheDialogDressTheWindowsAfterARestart)
{
    // The program folder ships the skins as the build does.
    const QString skins = FDir.path() + QStringLiteral("/program/Skins/");
    QDir().mkpath(skins);
    for (const char* f : {"Graphite.qss", "Ocean.qss", "Sand.qss"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KAVRO_SOURCE_DIR "/data/Skins/") + QLatin1String(f), skins + QLatin1String(f)));
    const QString originalStyle = QApplication::style()->name();
    // The style and the style sheet belong to the application object and would carry over into
    // later tests. Doing the clean-up in a destructor covers the early returns of the ASSERT lines
    // too.
    struct TRestoreLook {
        QString Style;
        ~TRestoreLook()
        {
            qApp->setStyleSheet(QString());
            QApplication::setStyle(QStyleFactory::create(Style));
        }
    } restore{originalStyle};
    // The target has to differ from the style in use, or the check after the restart would pass
    // without any change. Fusion and Windows are both built into Qt.
    const QString otherStyle = originalStyle.compare(QStringLiteral("Fusion"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Windows")
                                                                                                         : QStringLiteral("Fusion");
    auto choose = [&](const char* mode, const QString& box, const QString& item) {
        RunSetupDialog([&](TSetupForm& dialog) {
            auto* button = dialog.findChild<QRadioButton*>(QLatin1String(mode));
            ASSERT_NE(button, nullptr);
            button->click();
            auto* combo = dialog.findChild<QComboBox*>(box);
            ASSERT_NE(combo, nullptr);
            // MatchFixedString compares the whole text but ignores case, so a style listed in a
            // different case is still found.
            const int i = combo->findText(item, Qt::MatchFixedString);
            ASSERT_GE(i, 0) << item.toStdString();
            combo->setCurrentIndex(i);
            // The answer must be queued before OK is clicked, because the question comes up while
            // that click is being handled.
            QueueMsgAnswer(IDNO);  // the offer to restart now: the test restarts
            dialog.OKButton()->click();
        });
    };
    choose("UseStylesRadioButton", QStringLiteral("StyleComboBox"), otherStyle);
    Restart();
    EXPECT_EQ(QApplication::style()->name().toLower(), otherStyle.toLower());
    ASSERT_TRUE(MainMenu()->RunWindowCommand(QStringLiteral("ClusterMenu"), true));
    QWidget* cluster = MainMenu()->FormReference(QStringLiteral("Cluster"));
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(cluster->style()->name().toLower(), otherStyle.toLower());

    cluster->close();  // the next view opens without it
    choose("UseSkinsRadioButton", QStringLiteral("SkinComboBox"), QStringLiteral("Ocean.qss"));
    Restart();
    QFile ocean(skins + QStringLiteral("Ocean.qss"));
    ASSERT_TRUE(ocean.open(QIODevice::ReadOnly));
    EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(ocean.readAll()));
    // The view may already have opened the window at the start. The menu command closes a window
    // that is open, so it is run only when there is none.
    if (!MainMenu()->FormReference(QStringLiteral("Cluster"))) {
        ASSERT_TRUE(MainMenu()->RunWindowCommand(QStringLiteral("ClusterMenu"), true));
    }
    cluster = MainMenu()->FormReference(QStringLiteral("Cluster"));
    ASSERT_NE(cluster, nullptr);
    // The skin's window colour on the window opened on demand.
    cluster->resize(400, 300);
    const QImage picture = cluster->grab().toImage();
    // The sample is taken in the middle, three pixels above the bottom edge, to hit bare window
    // background instead of a control.
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 3).name(), QStringLiteral("#dce6f0"));

    // Running with skins, another skin chosen is stored and worn at once (Cancel keeps it).
    RunSetupDialog([&](TSetupForm& dialog) {
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("SkinComboBox"));
        ASSERT_NE(combo, nullptr);
        const int i = combo->findText(QStringLiteral("Sand.qss"));
        ASSERT_GE(i, 0);
        combo->setCurrentIndex(i);
        // Setting the index from code does not emit `activated`, which Qt sends only when a user
        // picks an entry. It is emitted by hand so that the dialog's handler runs.
        emit combo->activated(i);
        dialog.CancelButton()->click();
    });
    QFile sand(skins + QStringLiteral("Sand.qss"));
    ASSERT_TRUE(sand.open(QIODevice::ReadOnly));
    EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(sand.readAll()));
    EXPECT_EQ(Form->MainIni->ReadString("Skin", "SkinName", ""), QStringLiteral("Sand.qss"));
}

TEST_F(SettingsRoundTripFixture, HeldModifiersCaptionTheCWAndClusterMacroButtons)
{
    // The captions are written before the two windows are opened, under keys made of the function
    // key and the modifier. The CW captions have a settings file of their own, those of the
    // cluster window are in MainIni.
    Form->CWMacrosIni->WriteString("CWMacros", "F1CaptionCTRL", "CQ ctrl");
    Form->CWMacrosIni->WriteString("CWMacros", "F2CaptionALT", "TU alt");
    Form->CWMacrosIni->WriteString("CWMacros", "F3CaptionSHIFT", "AGN shift");
    Form->MainIni->WriteString("TelnetMacros", "F1CaptionCTRL", "SH/DX ctrl");
    ASSERT_TRUE(MainMenu()->RunWindowCommand(QStringLiteral("CWMenu"), true));
    ASSERT_TRUE(MainMenu()->RunWindowCommand(QStringLiteral("ClusterMenu"), true));
    TCWForm* cw = CWForm();
    TClusterForm* cluster = ClusterForm();
    ASSERT_NE(cw, nullptr);
    ASSERT_NE(cluster, nullptr);
    auto captions = [](QWidget* w) {
        QStringList texts;
        for (const QPushButton* b : w->findChildren<QPushButton*>())
            texts << b->text();
        return texts;
    };
    // Stands in for the keyboard: the timers ask this variable through ReadShiftState, so the test
    // can hold and release modifiers without real key events.
    uint16_t held = 0;
    Form->Timers->ReadShiftState = [&] { return held; };
    struct TCase {
        uint16_t Held;
        const char *CW, *Cluster;
    };
    // The last row releases all modifiers and expects the plain "F1" caption again. A null cluster
    // caption means none was written for that modifier, so only the CW window is checked.
    for (const TCase& c : {TCase{mkCtrl, "CQ ctrl", "SH/DX ctrl"}, TCase{mkAlt, "TU alt", nullptr},
                           TCase{mkShift, "AGN shift", nullptr}, TCase{0, "F1", "F1"}}) {
        held = c.Held;
        // The state is polled by the timers, so the captions are looked at only after the new
        // value has been taken up.
        ASSERT_TRUE(ProcessEventsUntil([&] { return Form->Timers->LastShiftState() == c.Held; }, 3000)) << c.Held;
        EXPECT_TRUE(captions(cw).contains(QLatin1String(c.CW))) << c.Held << captions(cw).join(u',').toStdString();
        if (c.Cluster) {
            EXPECT_TRUE(captions(cluster).contains(QLatin1String(c.Cluster)))
                << c.Held << captions(cluster).join(u',').toStdString();
        }
    }
    // The lambda refers to the local `held`, so it has to be removed before that variable goes out
    // of scope.
    Form->Timers->ReadShiftState = nullptr;
}

TEST_F(SettingsRoundTripFixture, RotorLinkWrittenByAnOlderDialogReadsWithoutAnErrorBox)
{
    // Both spellings of a boolean, as a word and as a digit, have to be readable. Restart clears
    // the recorded messages, so each round judges only its own start.
    for (const char* stored : {"False", "True", "1", "0"}) {
        Form->MainIni->WriteString("Rotors", "LinkToViews", QLatin1String(stored));
        ASSERT_TRUE(Form->MainIni->SaveAnyWay());
        Restart();
        for (const TRecordedMsg& m : RecordedMessages())
            EXPECT_FALSE(m.Text.contains(QStringLiteral("LinkToViews"))) << stored << ": " << m.Text.toStdString();
    }
}

TEST_F(SettingsRoundTripFixture, ALogChangeEndsTheOutsideProgramLinkOfTheOldLog)
{
    // Each log its own view: choosing another log closes the view.
    Form->MainIni->WriteBool("MainSetup", "UseSelfIniView", true);
    Form->LogDataModule->CreateTable(QStringLiteral("Second"));
    Form->MainIni->WriteInteger("DM780", "Port", 0);
    Form->Action(QStringLiteral("UseDM780Menu"))->trigger();
    QAction* startStop = Form->Action(QStringLiteral("StartStopUseExtProgMenu"));
    // Choosing the program does not yet start anything; this trigger creates the link, and the
    // same item shows by its tick whether the link is running.
    startStop->trigger();
    ASSERT_NE(ActiveExtProg(), nullptr);
    Form->LogDataModule->SetLogName(QStringLiteral("Second"));
    ASSERT_EQ(Form->LogDataModule->LogName(), QStringLiteral("Second"));
    // Changing the log must remove the link and also untick the item, or the menu would claim a
    // link that is gone.
    EXPECT_EQ(ActiveExtProg(), nullptr);
    EXPECT_FALSE(startStop->isChecked());
    // A view change the link asks for itself keeps it.
    Form->Action(QStringLiteral("UseDM780Menu"))->trigger();
    startStop->trigger();
    ASSERT_NE(ActiveExtProg(), nullptr);
    Form->ChangeView(true, false);
    EXPECT_NE(ActiveExtProg(), nullptr);
    // The link is still active after the view change, so it is ended here and does not outlive the
    // test.
    FreeActiveExtProg();
}

}  // namespace
