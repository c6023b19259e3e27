// "Setup MMVARI": the control's values shown, the port list and PTT line,
// and OK rewriting the engine's file and the view keys.
#include "digital/spectrum/SetupMMVARIForm.h"
#include "FakeModemControl.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Each test gets a fresh temporary folder, two settings files in it and a modem object whose
// setters supply the values the dialog shows. Dir stands first, so it is made before the files and
// removed after them.
struct SetupMMVARI : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TZrIniFile> Main, View;
    TFakeModemControl Modem;
    QString File;

    void SetUp() override
    {
        Main = std::make_unique<TZrIniFile>(Dir.filePath("kavro.ini"));
        View = std::make_unique<TZrIniFile>(Dir.filePath("kavro_view.ini"));
        // The fixed list of port names, the same on every machine.
        Main->WriteBool("AutoCOMList", "AutoCOM", false);
        // The hooks live outside the fixture and capture this, which is why TearDown has to clear
        // all three before the members they return are gone.
        StationHooks().MainIni = [this] { return Main.get(); };
        StationHooks().ViewIni = [this] { return View.get(); };
        StationHooks().DataFolder = [this] { return Dir.path() + u'/'; };
        // Writing the placeholder makes sure the INI folder exists, while MMVARI_Kavro.ini itself
        // stays absent. Later checks for that file depend on this.
        ASSERT_TRUE(WriteTestFile(Dir.filePath("INI/.keep"), ""));
        File = Dir.filePath("INI/MMVARI_Kavro.ini");
        // Messages are recorded outside the fixture, so an earlier test's messages would upset the
        // exact counts below.
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        StationHooks().MainIni = nullptr;
        StationHooks().ViewIni = nullptr;
        StationHooks().DataFolder = nullptr;
    }
};
}  // namespace

TEST_F(SetupMMVARI, ShowsTheControlsValuesAndThePortsAfterTheFourNamedEntries)
{
    // The rate is deliberately not whole: the dialog has to round 11999.6 to 12000 and then find
    // that entry in its list. The index check tells a selected entry from text merely placed in
    // the edit field.
    Modem.SetdblSampleFreq(11999.6);
    Modem.SetdblTxOffset(-1.25);
    Modem.SetwSQLevel(0, 8);
    Modem.SetdwATC(25000);
    Modem.SetwAFCLevel(10);
    Modem.SetwAFCWidth(100);
    Modem.SetwSoundRxFIFO(8);
    Modem.SetwSoundTxFIFO(16);
    Modem.SetwSoundCH(2);
    Modem.SetbHPF(true);
    Modem.SetbMetricSqMFSK(true);
    Modem.SetwModGain(20000);
    Modem.SetbLoopExternal(true);
    TSetupMMVARIForm form;
    form.LoadFromModem(Modem);
    EXPECT_EQ(form.windowTitle(), "Setup MMVARI");
    EXPECT_EQ(form.ClockComboBox->currentText(), "12000");
    EXPECT_EQ(form.ClockComboBox->currentIndex(), 1);  // the entry itself
    EXPECT_EQ(form.TxOffestEdit->text(), "-1.25");
    EXPECT_EQ(form.wSQLevel_Edit->currentText(), "8");
    EXPECT_EQ(form.dwATC_Edit->currentText(), "25000");
    EXPECT_EQ(form.wAFC_Edit->currentText(), "10");
    EXPECT_EQ(form.wAFCWidth_Edit->currentText(), "100");
    EXPECT_EQ(form.wSoundRxFIFO_Edit->currentText(), "8");
    EXPECT_EQ(form.wSoundTxFIFO_Edit->currentText(), "16");
    // The button ids equal the modem's values, so channel 2 is id 2; for the loopback group below,
    // external loop is id 1.
    EXPECT_EQ(form.InputChanelRadioGroup->checkedId(), 2);
    EXPECT_TRUE(form.bHPF_Edit->isChecked());
    EXPECT_FALSE(form.bTreatCenterMFSK_Edit->isChecked());
    EXPECT_TRUE(form.bMetricSqMFSK_Edit->isChecked());
    EXPECT_EQ(form.wModGain_Edit->value(), 20000);
    EXPECT_EQ(form.DigLevel_Label->text(), "20000");
    EXPECT_EQ(form.LoopBack_Edit->checkedId(), 1);
    // Stops the test here if the list is too short, since index 4 is read below.
    ASSERT_GT(form.PortComboBox->count(), 4);
    const QStringList front = {"PTT via log", "FSK8250", "EXTFSK", "EXTFSK64"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form.PortComboBox->itemText(i), front[i]);
    EXPECT_EQ(form.PortComboBox->itemText(4), "ttyS0");
    // Nothing stored: "PTT via log", which has no line.
    EXPECT_EQ(form.PortComboBox->currentIndex(), 0);
    EXPECT_FALSE(form.PTTLineComboBox->isEnabled());
    EXPECT_EQ(form.PTTLineComboBox->count(), 0);
}

TEST_F(SetupMMVARI, TheStoredPortChoosesTheEntryAndOnlyASerialPortHasALine)
{
    // Each row gives a stored port and line, then what the boxes must show. The line is an index
    // into RTS, DTR, Both: 1 gives DTR, 2 gives Both, and 7 falls back to index 0, RTS.
    struct Case {
        const char *port;
        int line;
        const char* shown;
        bool lineEnabled;
        const char* lineText;
    } cases[] = {
        {"ttyS1", 2, "ttyS1", true, "Both"},
        {"ttyUSB0", 1, "ttyUSB0", true, "DTR"},
        {"ttyS1", 7, "ttyS1", true, "RTS"},  // a line out of range shows the first
        {"EXTFSK", 1, "EXTFSK", false, ""},
        {"COM99", 1, "PTT via log", false, ""},  // gone: the first entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        // Both keys are stored before the form loads, and each row builds a new form, so no
        // selection is carried over from the row before.
        View->WriteString("MMVariSetup", "MMVariPort", c.port);
        View->WriteInteger("MMVariSetup", "MMVariPTTLine", c.line);
        TSetupMMVARIForm form;
        form.LoadFromModem(Modem);
        EXPECT_EQ(form.PortComboBox->currentText(), c.shown);
        EXPECT_EQ(form.PTTLineComboBox->isEnabled(), c.lineEnabled);
        EXPECT_EQ(form.PTTLineComboBox->currentText(), c.lineText);
    }
    // Choosing a named entry empties the line box; a port brings it back.
    TSetupMMVARIForm form;
    // The last row left COM99 stored, so this form starts on "PTT via log" with an empty line box.
    // The changes below therefore come from the port box alone, without another load.
    form.LoadFromModem(Modem);
    form.PortComboBox->setCurrentText("FSK8250");
    EXPECT_FALSE(form.PTTLineComboBox->isEnabled());
    EXPECT_EQ(form.PTTLineComboBox->count(), 0);
    form.PortComboBox->setCurrentText("ttyS3");
    EXPECT_TRUE(form.PTTLineComboBox->isEnabled());
    EXPECT_EQ(form.PTTLineComboBox->count(), 3);
}

TEST_F(SetupMMVARI, OKRewritesTheFileEvenUnchangedAndKeepsItsOtherKeys)
{
    Modem.SetwSQLevel(0, 8);
    Modem.SetbLoopExternal(true);
    View->WriteString("MMVariSetup", "MMVariPort", "ttyS1");
    View->WriteInteger("MMVariSetup", "MMVariPTTLine", 1);
    // A first OK writes the values; the file then holds what the dialog shows.
    for (int pass = 0; pass < 2; ++pass) {
        // Before the second OK the file is dated back to 2001. Nothing in the dialog has changed
        // by then, so a newer date afterwards proves that OK wrote the file anyway. The time can
        // only be set on an open file, and ReadWrite keeps its contents.
        if (pass == 1) {
            QFile f(File);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC), QFileDevice::FileModificationTime));
        }
        TSetupMMVARIForm form;
        form.LoadFromModem(Modem);
        form.OKButtonClick();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_GT(QFileInfo(File).lastModified().toUTC().date().year(), 2001);
    TZrIniFile written(File);
    // Only the squelch level and the loop were set in this test; the other numbers pass through
    // the dialog unedited. Every fallback here differs from the expected value (0 against 11025,
    // or 1.0 against 0.0 for TxOffest), so a missing key fails too.
    EXPECT_EQ(written.ReadInteger("MMVARI", "SampleBase", 0), 11025);
    EXPECT_EQ(written.ReadInteger("MMVARI", "SQLevel", 0), 8);
    EXPECT_EQ(written.ReadInteger("MMVARI", "ATCMaxRange", 0), 15000);
    EXPECT_EQ(written.ReadInteger("MMVARI", "AFCWidth", 0), 50);
    EXPECT_EQ(written.ReadInteger("MMVARI", "SoundTxFIFO", 0), 6);
    EXPECT_EQ(written.ReadInteger("MMVARI", "ModGain", 0), 16384);
    EXPECT_TRUE(written.ReadBool("MMVARI", "LoopExternal", false));
    EXPECT_DOUBLE_EQ(written.ReadFloat("MMVARI", "TxOffest", 1.0), 0.0);
    EXPECT_EQ(View->ReadString("MMVariSetup", "MMVariPort", ""), "ttyS1");
    EXPECT_EQ(View->ReadInteger("MMVariSetup", "MMVariPTTLine", -1), 1);

    // The engine's own keys stay; a named entry keeps the stored line.
    written.WriteInteger("MMVARI", "ViewIndex", 3);
    // The added key must be on disk before the dialog rewrites the file, because the dialog works
    // from the file and not from this object.
    ASSERT_TRUE(written.SaveAnyWay());
    TSetupMMVARIForm form;
    form.LoadFromModem(Modem);
    form.PortComboBox->setCurrentText("PTT via log");
    form.OKButtonClick();
    // A new reader is opened, so the check sees the file as the last OK left it and not what the
    // older object holds.
    TZrIniFile again(File);
    EXPECT_EQ(again.ReadInteger("MMVARI", "ViewIndex", 0), 3);
    EXPECT_EQ(View->ReadString("MMVariSetup", "MMVariPort", ""), "PTT via log");
    // With a named entry the line box is empty, and an empty QComboBox has index -1. Storing that
    // index would lose the operator's line, so the earlier 1 has to survive.
    EXPECT_EQ(View->ReadInteger("MMVariSetup", "MMVariPTTLine", -1), 1);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(SetupMMVARI, AValueThatIsNoNumberIsNamedAndNothingIsWritten)
{
    TSetupMMVARIForm form;
    form.LoadFromModem(Modem);
    form.wAFCWidth_Edit->setCurrentText("wide");
    form.OKButtonClick();
    // A failed check must leave the dialog open and the disk untouched: no Accepted result, no
    // file, and one message quoting the text and the field's label.
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_FALSE(QFile::exists(File));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error!");
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("\"wide\" is not a number: FREQ width +/-"));
    // The first field is put right, so the second message can only be about the transmit offset.
    form.wAFCWidth_Edit->setCurrentText("100");
    form.TxOffestEdit->setText("1,5x");
    form.OKButtonClick();
    EXPECT_FALSE(QFile::exists(File));
    EXPECT_EQ(RecordedMessages().size(), 2u);
}

TEST_F(SetupMMVARI, TheEntryPointShowsTheDialogModallyAndTellsOK)
{
    // The order matters: the accepted run creates the file, and the rejected run then finds it
    // still there.
    for (const bool ok : {true, false}) {
        // ExecuteSetupMMVARI blocks until the dialog closes, so the closing step is queued
        // beforehand and runs inside the dialog's own event loop. The ASSERT leaves only this
        // lambda, not the test.
        QTimer::singleShot(0, [ok] {
            auto* form = qobject_cast<TSetupMMVARIForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            EXPECT_TRUE(form->isWindow());
            if (ok)
                form->OKButtonClick();
            else
                form->reject();
        });
        EXPECT_EQ(ExecuteSetupMMVARI(Modem), ok);
        EXPECT_EQ(QFile::exists(File), true);  // written by the first, left by the second
    }
}
