/*
 * Drives the modal value dialogs and the tick-list form through real widgets, then checks the
 * result code and what ends up in the caller's variable or settings file. Opening a dialog blocks
 * in its own event loop, so the tests queue a lambda on a zero timer first; it runs inside that
 * loop, inspects the widgets and ends the dialog with a click or a key. Without that last step the
 * opening call would not return. The tick-list test also swaps the shared ViewIni hook for a
 * temporary file and puts the former hook back at its end.
 */
#include "qso/dialogs/SelectForm.h"
#include "qso/dialogs/ValueInput.h"
#include "controls/FloatSpinEditZr.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

namespace {
// Runs `act` on the value dialog once it is up, from the event loop.
void whenValueDialogUp(const std::function<void(TValueInputForm&)>& act)
{
    // `act` is captured by value because the timer fires after this function has returned. The
    // queueing has to come before the blocking call that opens the dialog.
    QTimer::singleShot(0, [act] {
        // A failed assertion leaves the lambda here, before the pointer is dereferenced.
        ASSERT_TRUE(ProcessEventsUntil([] { return ValueInputForm() && ValueInputForm()->isVisible(); }));
        act(*ValueInputForm());
    });
}
}  // namespace

TEST(ValueDialogs, CancelGivesTheCancelValueAndOKTheEditedOne)
{
    // Zero matches neither expected result, so a call that left the variable untouched would fail.
    double value = 0;
    whenValueDialogUp([](TValueInputForm& f) {
        EXPECT_TRUE(f.ValueEdit->isVisible());
        EXPECT_FALSE(f.StringEdit->isVisible());
        EXPECT_FALSE(f.FilenameEdit->isVisible());
        EXPECT_EQ(f.windowTitle(), "Power");
        EXPECT_EQ(f.InfoLabel->text(), "Watts:\nmax 1500");
        f.CancelButton->click();
    });
    // Returns only after the lambda's click. The -1 just before `value` is what a cancelled dialog
    // stores there.
    EXPECT_EQ(InputFloatValue("Power", "Watts:\nmax 1500", 1, 0, 1500, 5, 100, -1, value), QDialog::Rejected);
    EXPECT_EQ(value, -1);

    whenValueDialogUp([](TValueInputForm& f) {
        f.ValueEdit->setText(QStringLiteral("250"));
        QTest::keyClick(f.ValueEdit, Qt::Key_Return);  // Enter is OK
    });
    EXPECT_EQ(InputFloatValue("Power", "Watts:", 1, 0, 1500, 5, 100, -1, value), QDialog::Accepted);
    EXPECT_EQ(value, 250);
    // The global pointer is null again after closing, so the next wait cannot pick up the previous
    // dialog.
    EXPECT_EQ(ValueInputForm(), nullptr);
}

TEST(ValueDialogs, StringAndFileNameKeepTheStartOnCancel)
{
    QString text;
    whenValueDialogUp([](TValueInputForm& f) {
        EXPECT_TRUE(f.StringEdit->isVisible());
        EXPECT_EQ(f.StringEdit->count(), 3);
        // "b" in front shows that the list keeps the caller's order and is not sorted.
        EXPECT_EQ(f.StringEdit->itemText(0), "b");
        // Differs from the start text, so getting "start" back proves that the edit was dropped.
        f.StringEdit->setEditText(QStringLiteral("changed"));
        QTest::keyClick(f.StringEdit->lineEdit(), Qt::Key_Escape);  // Escape is Cancel
    });
    EXPECT_EQ(InputStringValue("Name", "Name:", "start", text, {"b", "a", "c"}), QDialog::Rejected);
    // Cancel does write to the variable: it was empty before the call.
    EXPECT_EQ(text, "start");
    whenValueDialogUp([](TValueInputForm& f) {
        f.StringEdit->setEditText(QStringLiteral("a"));
        f.OKButton->click();
    });
    EXPECT_EQ(InputStringValue("Name", "Name:", "start", text, {"b", "a", "c"}), QDialog::Accepted);
    EXPECT_EQ(text, "a");

    whenValueDialogUp([](TValueInputForm& f) {
        EXPECT_TRUE(f.FilenameEdit->isVisible());
        f.FilenameEdit->SetFileName(QStringLiteral("/tmp/other.adi"));
        f.CancelButton->click();
    });
    EXPECT_EQ(InputFileNameValue("File", "ADIF file:", "/tmp/log.adi", text), QDialog::Rejected);
    // `text` still held "a" from the call above, so the start name was written on Cancel here too.
    EXPECT_EQ(text, "/tmp/log.adi");
}

TEST(ValueDialogs, AWideStartTextWidensTheDialogOnce)
{
    const QString wide(120, QLatin1Char('W'));
    int widthAfterShow = 0, widthAgain = 0, boxWidth = 0, editWidth = 0;
    // Capturing the locals by reference works because InputStringValue blocks until the lambda has
    // run.
    whenValueDialogUp([&](TValueInputForm& f) {
        widthAfterShow = f.width();
        boxWidth = f.StringEdit->width();
        editWidth = f.FilenameEdit->width();
        f.hide();
        f.show();  // shown again: the text fits now
        widthAgain = f.width();
        f.CancelButton->click();
    });
    QString text;
    InputStringValue("Wide", "Text:", wide, text);
    // A form that was never widened supplies the normal width, the font and the left edge of the
    // box to compare with.
    TValueInputForm plain;
    const int textWidth = plain.StringEdit->fontMetrics().horizontalAdvance(wide);
    EXPECT_GT(widthAfterShow, plain.width());
    EXPECT_GE(boxWidth, textWidth);
    // The widened dialog ends 2 pixels to the right of the box.
    EXPECT_EQ(widthAfterShow, plain.StringEdit->x() + boxWidth + 2);
    EXPECT_EQ(editWidth, boxWidth);  // the resize gives all editors the width
    EXPECT_EQ(widthAgain, widthAfterShow);
}

TEST(ValueDialogs, SelectFormTicksFromTheViewFileAndWritesThemBack)
{
    QTemporaryDir dir;
    TZrIniFile view(dir.filePath(QStringLiteral("kavro_view.ini")));
    // Only "Name" gets a stored value; the other two rows have no key and show the default.
    view.WriteBool(QStringLiteral("Columns"), QStringLiteral("Name"), false);
    auto saved = StationHooks().ViewIni;
    // The hook hands out the address of a local, so it must be put back before `view` goes out of
    // scope.
    StationHooks().ViewIni = [&view] { return &view; };

    TSelectForm form;
    EXPECT_EQ(form.windowTitle(), "Choose");
    form.SelectListBox->addItems({"Call", "Name", "QTH"});
    // Items and section are set before exec(), as the ticks are already checked once the form is
    // visible.
    form.IniSection = QStringLiteral("Columns");
    QTimer::singleShot(0, [&form] {
        ASSERT_TRUE(ProcessEventsUntil([&form] { return form.isVisible(); }));
        EXPECT_TRUE(form.Checked(0));  // no key: ticked
        EXPECT_FALSE(form.Checked(1));
        EXPECT_TRUE(form.Checked(2));
        // Row 2 is "QTH". Taking it out and inserting it at 0 turns Call, Name, QTH into QTH,
        // Call, Name, and its tick state moves with it.
        form.SelectListBox->item(2)->setCheckState(Qt::Unchecked);
        // Moved within the list (what a drop does).
        form.SelectListBox->insertItem(0, form.SelectListBox->takeItem(2));
        form.OKButton->click();
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(form.Items(), QStringList({"QTH", "Call", "Name"}));
    // Each default is the opposite of the expected value, so a key that was not written would fail
    // the check.
    EXPECT_FALSE(view.ReadBool(QStringLiteral("Columns"), QStringLiteral("QTH"), true));
    EXPECT_TRUE(view.ReadBool(QStringLiteral("Columns"), QStringLiteral("Call"), false));
    EXPECT_EQ(form.SelectListBox->dragDropMode(), QAbstractItemView::InternalMove);

    // Cancel writes nothing.
    TSelectForm again;
    again.SelectListBox->addItems({"Call"});
    again.IniSection = QStringLiteral("Columns");
    QTimer::singleShot(0, [&again] {
        ASSERT_TRUE(ProcessEventsUntil([&again] { return again.isVisible(); }));
        again.SelectListBox->item(0)->setCheckState(Qt::Unchecked);
        again.CancelButton->click();
    });
    again.exec();
    EXPECT_TRUE(view.ReadBool(QStringLiteral("Columns"), QStringLiteral("Call"), false));
    StationHooks().ViewIni = saved;
}
