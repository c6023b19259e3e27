/*
 * Checks the setup dialogs behind the Cabrillo, EDI and text or Excel exports, together with the
 * functions that read and write their files. Each dialog test works in its own temporary folder,
 * passed with a trailing slash because the dialogs append relative paths to it. Modal dialogs are
 * driven by a zero timer that fires once exec() runs its event loop, and they return 1 for OK and
 * 2 for Cancel. What was kept is then checked in the file itself and by opening a second dialog on
 * the same folder. The layout editor is not run modally: its section is set, FormShow() is called
 * by hand and its handlers are called directly.
 */
#include "app/commands/ExportSetupForms.h"
#include "Utils/settings/ZrIniFile.h"
#include "log/LogFields.h"
#include <QSpinBox>
#include <QTableWidget>
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A missing file reads as empty here, so the contains() checks on the result fail instead of
// passing by accident.
QByteArray exportSetupReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ExportCabrillo, ContestNamesDropTheFirstLineAndAreTrimmed)
{
    // Both LF and CRLF endings are accepted, and the blanks around a name go with the trimming: "
    // CQ-WW-CW \r" becomes "CQ-WW-CW". A file with only its first line gives an empty list, as
    // does an empty one.
    EXPECT_EQ(ReadCabrilloContestNames("header line\n CQ-WW-CW \r\nARRL-10\n"), QStringList({"CQ-WW-CW", "ARRL-10"}));
    EXPECT_EQ(ReadCabrilloContestNames("only a header\n"), QStringList());
    EXPECT_EQ(ReadCabrilloContestNames(""), QStringList());
}

TEST(ExportCabrillo, CategoryListsKeepTheirValues)
{
    const QStringList locations = CabrilloCategoryItems("LocationComboBox");
    ASSERT_EQ(locations.size(), 51);
    // Order counts as well as content, because the list is shown as it stands; first and last pin
    // both ends.
    EXPECT_EQ(locations.first(), QString("DX"));
    // "VT" is followed by one blank, as the list always had it.
    EXPECT_TRUE(locations.contains("VT "));
    EXPECT_FALSE(locations.contains("VT"));
    EXPECT_EQ(locations.last(), QString("WYO"));
    EXPECT_EQ(CabrilloCategoryItems("BandComboBox").size(), 25);
    EXPECT_EQ(CabrilloCategoryItems("BandComboBox").last(), QString("VHF-3-BAND AND VHF-FM-ONLY"));
    EXPECT_EQ(CabrilloCategoryItems("StationComboBox").size(), 9);
    EXPECT_EQ(CabrilloCategoryItems("AssistedComboBox"), QStringList({"ASSISTED", "NON-ASSISTED"}));
}

TEST(ExportCabrillo, MissingContestFileReportsAndMakesNoDialog)
{
    QTemporaryDir dir;
    ClearRecordedMessages();
    // The folder is empty, so the contest list can't be read. Create() then returns null after one
    // message, and callers have to check for that.
    auto form = TExportCabrilloSetupForm::Create(dir.path() + "/");
    EXPECT_EQ(form, nullptr);
    const auto shown = RecordedMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].Text.contains("DATA/ContestCabrillo.dat"));
    EXPECT_EQ(shown[0].Caption, QString("Error!"));
}

TEST(ExportCabrillo, PresetsEmptyCategoriesAndKeys)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WriteTestFile(dir.filePath("DATA/ContestCabrillo.dat"), "names\nCQ-WW-CW\n  RDXC  \n"));
    // MyData() is shared by the whole test program, so the station's data is copied here and put
    // back at the end.
    const TMyData saved = MyData();
    MyData().FCallsign = "ua1aaa";
    MyData().FName = "Ivan";
    // A fresh dialog is made for each key, so the second round also shows that categories typed in
    // the first one are not remembered.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        auto form = TExportCabrilloSetupForm::Create(dir.path() + "/");
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QString("Cabrillo"));
        ASSERT_EQ(form->ContestEdit->count(), 2);
        EXPECT_EQ(form->ContestEdit->itemText(1), QString("RDXC"));
        EXPECT_EQ(form->CallEdit->text(), QString("UA1AAA"));
        EXPECT_EQ(form->NameEdit->text(), QString("Ivan"));
        // Every export starts with empty categories.
        for (QComboBox* c : {form->ContestEdit, form->LocationComboBox, form->BandComboBox, form->AssistedComboBox})
            EXPECT_TRUE(c->currentText().isEmpty()) << c->objectName().toStdString();
        // These two are looked up by object name, so renaming the widgets breaks the test even if
        // the dialog looks the same.
        EXPECT_NE(form->findChild<QComboBox*>("OverlayComboBox"), nullptr);
        EXPECT_NE(form->findChild<QPlainTextEdit*>("SoapboxMemo"), nullptr);
        // Typed categories become upper case, the station's stay as typed.
        for (QComboBox* c : {form->PowerComboBox, form->StationComboBox}) {
            c->lineEdit()->setText("low");
            // setText() doesn't emit textEdited, which Qt keeps for typing by the user, so the
            // signal is sent by hand to reach the upper-casing.
            emit c->lineEdit()->textEdited("low");
        }
        EXPECT_EQ(form->PowerComboBox->currentText(), QString("LOW"));
        EXPECT_EQ(form->StationComboBox->currentText(), QString("low"));

        int result = -1;
        // The key goes straight to the form and not through the focused widget. The form is the
        // timer's context, so nothing fires once it is gone.
        QTimer::singleShot(0, form.get(), [&] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &press);
        });
        result = form->exec();
        // Cancel is 2, not QDialog::Rejected, which is 0; a caller must compare with 1 and not
        // just test for nonzero.
        EXPECT_EQ(result, key == Qt::Key_Return ? 1 : 2);
    }
    MyData() = saved;
}

TEST(ExportEDI, ValuesAreKeptOnEveryCloseCancelToo)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    ASSERT_EQ(EDIHeaderKeys().size(), 36);
    EXPECT_EQ(EDIHeaderKeys().first(), QString("TName"));
    EXPECT_EQ(EDIHeaderKeys().last(), QString("CODXC"));
    {
        TExportEDISetupForm form(folder);
        EXPECT_EQ(form.windowTitle(), QString("Export to EDI"));
        // Labels and edits are numbered from 1 in the order of the keys: the 36th key, CODXC, is
        // on Label36, and Edit(1) is stored as TName.
        EXPECT_EQ(form.findChild<QLabel*>("Label36")->text(), QString("CODXC"));
        QTimer::singleShot(0, &form, [&] {
            form.Edit(1)->setText("Test contest");
            form.Edit(3)->setText("UA1AAA");
            form.CancelButtonClick();
        });
        // Cancel only tells the caller not to export; the typed values are expected in the INI
        // file all the same.
        EXPECT_EQ(form.exec(), 2);
    }
    const QByteArray ini = exportSetupReadFile(dir.filePath("INI/EDI.ini"));
    EXPECT_TRUE(ini.contains("[Header]")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("TName=Test contest")) << ini.toStdString();
    // Fields left empty are written too, as a key with nothing after the equals sign.
    EXPECT_TRUE(ini.contains("CODXC=")) << ini.toStdString();
    {
        TExportEDISetupForm form(folder);
        QTimer::singleShot(0, &form, [&] {
            EXPECT_EQ(form.Edit(1)->text(), QString("Test contest"));
            EXPECT_EQ(form.Edit(3)->text(), QString("UA1AAA"));
            EXPECT_TRUE(form.Edit(2)->text().isEmpty());
            form.Edit(2)->setText("20240101;20240102");
            form.OKButtonClick();
        });
        EXPECT_EQ(form.exec(), 1);
        // Edit(2) belongs to TDate, and its semicolon between the two dates must come back
        // unchanged from the INI file.
        EXPECT_EQ(form.EDIIni().ReadString("Header", "TDate", ""), QString("20240101;20240102"));
    }
}

// The remarks typed once come back at the next open and stay in the file
// however often the dialog is opened and closed.
TEST(ExportEDI, RemarksComeBackAtTheNextOpen)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    {
        TExportEDISetupForm form(folder);
        QTimer::singleShot(0, &form, [&] {
            form.RemarksMemo->setPlainText("Portable, 100 W\nAntenna: 3 el. yagi");
            form.OKButtonClick();
        });
        EXPECT_EQ(form.exec(), 1);
    }
    // Two rounds, because the second one reads what the first close left behind; remarks that were
    // lost or doubled on saving would show there.
    for (int round = 0; round < 2; ++round) {
        TExportEDISetupForm form(folder);
        QTimer::singleShot(0, &form, [&] {
            EXPECT_EQ(form.RemarksMemo->toPlainText(), QString("Portable, 100 W\nAntenna: 3 el. yagi"));
            form.CancelButtonClick();
        });
        EXPECT_EQ(form.exec(), 2);
        const QByteArray ini = exportSetupReadFile(dir.filePath("INI/EDI.ini"));
        // The memo is split at its line breaks into numbered keys counted from 1, so the blanks
        // and commas inside a line stay with it.
        EXPECT_TRUE(ini.contains("Line1=Portable, 100 W")) << ini.toStdString();
        EXPECT_TRUE(ini.contains("Line2=Antenna: 3 el. yagi")) << ini.toStdString();
    }
}

TEST(ExportLayout, FrmFileBytes)
{
    const std::vector<TExportLayoutRow> rows = {{"Call", "Call", 0}, {"QSODate", "Date", 12}};
    const QByteArray bytes = WriteExportLayout(rows);
    // Every line, the last one included, ends in CRLF, and the column names come first.
    EXPECT_EQ(bytes, QByteArray("FieldName;Header;FieldPosition\r\nCall;Call;0\r\nQSODate;Date;12\r\n"));
    const auto back = ReadExportLayout(bytes);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].FieldName, QString("QSODate"));
    EXPECT_EQ(back[1].Header, QString("Date"));
    EXPECT_EQ(back[1].FieldPosition, 12);
    // The first line is dropped whatever it holds; a line of other than three values is skipped.
    const auto odd = ReadExportLayout("Call;Call;0\nA;B\nName;Op;name;5\nFreq;MHz;3");
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].FieldName, QString("Freq"));
    EXPECT_EQ(odd[0].FieldPosition, 3);
}

TEST(ExportLayout, HeadersTheFileCannotHoldAreRefused)
{
    // The layout has no quoting, so a semicolon or line break inside a header would split its row
    // and the reader would then skip or misread it. An empty header is allowed.
    struct {
        const char* value;
        bool valid;
    } cases[] = {{"Call", true}, {"", true}, {"Date (UTC)", true}, {"a;b", false}, {"a\nb", false}, {"a\r", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidLayoutValue(QString::fromUtf8(c.value)), c.valid) << c.value;
}

TEST(ExportLayout, EditorWritesTheLayoutOnOKOnly)
{
    InitLogFieldTable();
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // Shared by the three editors below through a pointer, so it has to outlive them; it also
    // carries the date format from one to the next.
    TZrIniFile ini(dir.filePath("INI/kavro.ini"));
    {
        TExportFormatSetupForm form(folder, &ini);
        // The section must be set before FormShow(), which takes the title, the layout file and
        // the date format from it.
        form.ExportSection = "ConvertToText";
        form.FormShow();
        EXPECT_EQ(form.windowTitle(), QString("Convert to text"));
        EXPECT_EQ(form.FieldsGrid->rowCount(), 0);
        EXPECT_EQ(form.DateFormatEdit->text(), QString("dd-MMM-yy"));
        EXPECT_EQ(form.BeginPosLabel->text(), QString("Pos. in line"));
        EXPECT_EQ(form.FieldComboBox->findText("KeyField"), -1);
        EXPECT_NE(form.FieldComboBox->findText("Call"), -1);
        // The chosen field names the header; a typed header stays.
        form.AddButtonClick();
        // Acts on the row just added. Its header was still empty, so it takes the field's name.
        form.ExportSetupTableFieldNameChange("Call");
        EXPECT_EQ(form.Rows()[0].Header, QString("Call"));
        form.FieldsGrid->item(0, 1)->setText("Callsign");
        // The position goes to the current row, here Call, which is why the file below has 5 for
        // it and 0 for QSODate, added afterwards.
        form.BeginPosEdit->setValue(5);
        form.AddButtonClick();
        form.ExportSetupTableFieldNameChange("QSODate");
        form.DateFormatEdit->setText("yyyy-MM-dd");
        // A header the file cannot hold: refused, nothing written.
        form.FieldsGrid->item(1, 1)->setText("Date;UTC");
        ClearRecordedMessages();
        // One message and no file: the bad header in the second row stops the whole save, so the
        // valid first row isn't written either.
        form.OKButtonClick();
        EXPECT_EQ(RecordedMessages().size(), 1u);
        EXPECT_FALSE(QFile::exists(folder + "Forms/ConvertToText.frm"));
        form.FieldsGrid->item(1, 1)->setText("Date");
        form.OKButtonClick();
        // The form was never run with exec(), so the outcome is read from result().
        EXPECT_EQ(form.result(), 1);
    }
    EXPECT_EQ(exportSetupReadFile(folder + "Forms/ConvertToText.frm"),
              QByteArray("FieldName;Header;FieldPosition\r\nCall;Callsign;5\r\nQSODate;Date;0\r\n"));
    EXPECT_EQ(ini.ReadString("ConvertToText", "DateFormat", ""), QString("yyyy-MM-dd"));
    {
        // Loaded again; Cancel changes neither the file nor the date format.
        TExportFormatSetupForm form(folder, &ini);
        form.ExportSection = "ConvertToText";
        form.FormShow();
        ASSERT_EQ(form.FieldsGrid->rowCount(), 2);
        // The row is removed from the grid only. After Cancel the file still has three line ends,
        // one for the column names and two for the rows.
        form.DeleteButtonClick();
        form.DateFormatEdit->setText("dd");
        form.CancelButtonClick();
    }
    EXPECT_EQ(exportSetupReadFile(folder + "Forms/ConvertToText.frm").count('\n'), 3);
    EXPECT_EQ(ini.ReadString("ConvertToText", "DateFormat", ""), QString("yyyy-MM-dd"));
    {
        TExportFormatSetupForm form(folder, &ini);
        form.ExportSection = "ConvertToExcel";
        form.FormShow();
        EXPECT_EQ(form.windowTitle(), QString("Convert to Exel"));
        EXPECT_TRUE(form.FieldsGrid->isColumnHidden(2));
        // Each section has its own layout: the two rows saved for the text export don't appear in
        // the Excel one.
        EXPECT_EQ(form.FieldsGrid->rowCount(), 0);
    }
}

TEST(ExportCabrillo, ShippedContestFileReads)
{
    // The path is joined by the compiler from adjacent string literals, so KAVRO_SOURCE_DIR must
    // be defined as a quoted string. This reads the real data file, not a temporary one.
    QFile shipped(QStringLiteral(KAVRO_SOURCE_DIR "/data/DATA/ContestCabrillo.dat"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray bytes = shipped.readAll();
    const QStringList names = ReadCabrilloContestNames(bytes);
    EXPECT_GT(names.size(), 50);
    EXPECT_TRUE(names.contains("CQ-WW-CW"));
    // A blank line in the file, for instance at its end, must not turn into an empty contest name.
    EXPECT_FALSE(names.contains(QString()));
    EXPECT_FALSE(names.first().contains(' '));  // the header line is not a name
}
