// The QSO entry window's pop-up menu in the running main window: its
// sub-menus as the window's design has them, the clipboard items on the
// edit the menu was opened on, and the two look-up delays, which the
// program's look-up timers (and the worked/confirmed window's, the local
// one) take from the view and from "Set search timeout...".
#include "MainFormTestStart.h"
#include "ModalAnswer.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "app/window/TimersKavro.h"
#include "awards/statistic/WkdCfmFrame.h"
#include "awards/statistic/WorkedConfirmedForm.h"
#include "controls/FloatSpinEditZr.h"
#include "qso/dialogs/ValueInput.h"
#include "qso/entry/QSOEntryForm.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Captions in menu order, separators left out. A null menu gives an empty list, so a missing
// sub-menu fails the comparison instead of crashing the test.
QStringList captionsOf(const QMenu* menu)
{
    QStringList captions;
    if (menu)
        for (const QAction* a : menu->actions())
            if (!a->isSeparator())
                captions << a->text();
    return captions;
}

// Looks only at the menu's own entries and skips a plain item with the same caption. The result is
// null when nothing matches; the menu passed in must not be null.
QMenu* subMenu(const QMenu* menu, const QString& caption)
{
    for (const QAction* a : menu->actions())
        if (a->menu() && a->text() == caption)
            return a->menu();
    return nullptr;
}

// Returns the first entry with this caption without descending into sub-menus, so an item of a
// sub-menu is found only by passing that sub-menu. Null means not found and must be ruled out
// before triggering.
QAction* item(const QMenu* menu, const QString& caption)
{
    for (QAction* a : menu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

class QSOEntryPopupFixture : public TRunningMainFormFixture {
protected:
    // The pop-up opened on the call edit and closed again at once, as a
    // right click on the edit does it.
    void OpenPopupOnCallEdit(TQSOEntryForm& entry)
    {
        // Queued before the event is sent: if the menu runs its own event loop, sendEvent returns
        // only after the pop-up is closed, and a close placed after it would never be reached.
        QTimer::singleShot(0, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        // The event goes to the form, not to the edit, so the point just inside the edit's corner
        // is converted to the form's coordinates. The form can then tell from the position which
        // edit was clicked.
        const QPoint at = entry.CallEdit->mapTo(&entry, QPoint(4, 4));
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, entry.mapToGlobal(at));
        QApplication::sendEvent(&entry, &e);
    }
};

}  // namespace

TEST_F(QSOEntryPopupFixture, PopupHoldsTheSubMenusAndItemsOfTheWindowsDesign)
{
    TQSOEntryForm* entry = OpenQSOEntry();
    ASSERT_NE(entry, nullptr);
    const QMenu* popup = entry->PopupMenu;
    // The lists are compared whole, so a moved, added or missing entry fails as well as a renamed
    // one.
    EXPECT_EQ(captionsOf(subMenu(popup, "Mouse click - clear fields by...")), QStringList({"On Click", "On Dubble Click"}));
    EXPECT_EQ(captionsOf(subMenu(popup, "Font setup...")),
              QStringList({"Font", "Set all fonts", "Color", "Restore Default Color", "Restore Default Font"}));
    EXPECT_EQ(captionsOf(subMenu(popup, "Find...")),
              QStringList({"QRZ.com", "QRZ.ru", "425 DX News", "DX Summit", "Velmor", "HamQTH", "Club Log"}));
    EXPECT_EQ(captionsOf(subMenu(popup, "Spot via...")),
              QStringList({"Spot via Telnet", "Spot via Telnet2", "Spot via Telnet3", "Local Spot"}));
    EXPECT_EQ(captionsOf(subMenu(popup, "Set search timeout...")), QStringList({"In internet", "In local base"}));
    for (const char* caption : {"Paste", "Copy", "Cut", "Delete"})
        EXPECT_NE(item(popup, caption), nullptr) << caption;
    // The two clear items still exclude each other inside their sub-menu,
    // and the tick is kept in the view as before.
    entry->ClearOnClickMenu->setChecked(true);
    entry->ClearOnDblClickMenu->setChecked(true);
    EXPECT_FALSE(entry->ClearOnClickMenu->isChecked());
    entry->close();
    // The form goes away through the event loop, not inside close(). Opening again before
    // QSOEntryForm() is null could return the old window, and the ticks would then not prove that
    // they were read from the view.
    ASSERT_TRUE(ProcessEventsUntil([] { return QSOEntryForm() == nullptr; }, 5000));
    entry = OpenQSOEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->ClearOnDblClickMenu->isChecked());
    EXPECT_FALSE(entry->ClearOnClickMenu->isChecked());
}

TEST_F(QSOEntryPopupFixture, ClipboardItemsActOnTheEditThePopupWasOpenedOn)
{
    TQSOEntryForm* entry = OpenQSOEntry();
    ASSERT_NE(entry, nullptr);
    entry->CallEdit->SetText(QStringLiteral("DL1ABC"));
    // Must come before the items are triggered: opening the menu on the call edit is what makes
    // them act on that edit.
    OpenPopupOnCallEdit(*entry);
    const QMenu* popup = entry->PopupMenu;
    for (const char* caption : {"Paste", "Copy", "Cut", "Delete"})
        ASSERT_NE(item(popup, caption), nullptr) << caption;
    ASSERT_TRUE(item(popup, "Paste")->isEnabled());
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A different text first, so that the check after Copy cannot pass on what the clipboard
    // already held.
    clipboard->setText(QStringLiteral("x"));
    item(popup, "Copy")->trigger();  // nothing selected: the whole text
    EXPECT_EQ(clipboard->text(), QStringLiteral("DL1ABC"));
    // With nothing selected, Delete empties the whole edit, just as Copy took the whole text.
    item(popup, "Delete")->trigger();
    EXPECT_EQ(entry->CallEdit->Text(), QString());
    clipboard->setText(QStringLiteral("F5XYZ"));
    item(popup, "Paste")->trigger();
    EXPECT_EQ(entry->CallEdit->Text(), QStringLiteral("F5XYZ"));
    // The caret ends up behind the pasted text: "F5XYZ" has five characters, so the position is 5.
    EXPECT_EQ(entry->CallEdit->TextPosition(), 5);
    // Emptied so that the "F5XYZ" found afterwards can only have come from Cut.
    clipboard->setText(QString());
    item(popup, "Cut")->trigger();
    EXPECT_EQ(entry->CallEdit->Text(), QString());
    EXPECT_EQ(clipboard->text(), QStringLiteral("F5XYZ"));
}

TEST_F(QSOEntryPopupFixture, LookUpDelaysComeFromTheViewAndFromSetSearchTimeout)
{
    // Written before the window is opened, since the delays are taken from the view at that point.
    // The two values differ, so mixed-up timers would show.
    Form->ViewIni->WriteInteger(QStringLiteral("QSOEntryForm"), QStringLiteral("SearchInInternetBaseTimeout"), 1500);
    Form->ViewIni->WriteInteger(QStringLiteral("QSOEntryForm"), QStringLiteral("SearchInLocalBaseTimeout"), 400);
    TQSOEntryForm* entry = OpenQSOEntry();
    ASSERT_NE(entry, nullptr);
    // The worked/confirmed window is opened before the delays are changed, so that its frames
    // exist and the new local delay has to reach running timers.
    MainMenu()->RunWindowCommand(QStringLiteral("WorkedConfirmedMenu"), true);
    TWorkedConfirmedForm* statistic = WorkedConfirmedForm();
    ASSERT_NE(statistic, nullptr);
    ASSERT_FALSE(statistic->StatisticFrame.empty());
    EXPECT_EQ(Form->Timers->SearchInInternetBaseTimer.interval(), 1500);
    EXPECT_EQ(Form->Timers->SearchInLocalBaseTimer.interval(), 400);
    const QMenu* timeouts = subMenu(entry->PopupMenu, "Set search timeout...");
    ASSERT_NE(timeouts, nullptr);
    for (const auto& [caption, value] : {std::pair{"In internet", 800.0}, {"In local base", 2500.0}}) {
        SCOPED_TRACE(caption);
        QString title;
        // Set up before the item is triggered, because the modal dialog holds up the trigger until
        // it is answered. The title is copied while the dialog exists; if none appears it stays
        // empty and the check below fails.
        WhenModalDialog<TValueInputForm>([&, value = value](TValueInputForm& d) {
            title = d.windowTitle();
            d.ValueEdit->SetValue(value);
            d.OKButton->click();
        });
        item(timeouts, caption)->trigger();
        EXPECT_TRUE(title.startsWith(QStringLiteral("Seatch in "))) << title.toStdString();
    }
    EXPECT_EQ(Form->Timers->SearchInInternetBaseTimer.interval(), 800);
    EXPECT_EQ(Form->Timers->SearchInLocalBaseTimer.interval(), 2500);
    // The local delay has several users: the program's timer, the entry window's own timer and the
    // paint timer of each statistic frame. All must follow one change, here from 400 to 2500.
    EXPECT_EQ(entry->SearchInLocalBaseTimer->interval(), 2500);
    for (const TWkdCfmFrame* frame : statistic->StatisticFrame)
        EXPECT_EQ(frame->PaintStatisticTimer->interval(), 2500);
    // Kept in the view when the window closes.
    entry->close();
    ASSERT_TRUE(ProcessEventsUntil([] { return QSOEntryForm() == nullptr; }, 5000));
    // The view held 1500 and 400 before, and the default 0 stands for a missing key, so 800 and
    // 2500 show that closing wrote the new delays.
    EXPECT_EQ(Form->ViewIni->ReadInteger(QStringLiteral("QSOEntryForm"), QStringLiteral("SearchInInternetBaseTimeout"), 0), 800);
    EXPECT_EQ(Form->ViewIni->ReadInteger(QStringLiteral("QSOEntryForm"), QStringLiteral("SearchInLocalBaseTimeout"), 0), 2500);
}
