/*
 * Checks the radio setup dialogs and the helpers behind them: the rig list parsed from rigctl
 * output, the rules for port conflicts, and the forms that load and store the settings. The
 * general form keeps a setup file for the chosen back end, and that back end's own dialog edits
 * its details. Forms are driven through their widgets and methods without being shown, and results
 * are read back from ini files in a temporary folder. Since nothing is shown, messages are checked
 * through the recorded list, and visibility through isHidden.
 */
#include "RadioTestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/window/RadioSetupForms.h"
#include "radio/drivers/RigSetupDefaults.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

// Hamlib releases before 4.5 printed three header lines.
const char* const kRigctlThreeHeaders =
    "Rig #  Mfg                    Model                   Version         Status\n"
    "-----  ---------------------  ----------------------  --------------  ------\n"
    "\n"
    "  2029  Elecraft               K3                      20230109.25     Stable\n"
    "     1  Hamlib                 Dummy                   20221128.0      Stable\n"
    "  3073  Icom                   IC-7300                 20230109.10     Stable\n";

// The header lines are dropped and the rigs come back sorted by model, not in the order of the
// text: K3 is first in the fixture and last in the result.
TEST(RadioSetupRigList, FixtureWithThreeHeaderLines)
{
    const QList<TRigListEntry> rigs = ParseRigctlList(kRigctlThreeHeaders);
    ASSERT_EQ(rigs.size(), 3);
    EXPECT_EQ(rigs[0].Model, "Dummy");
    EXPECT_EQ(rigs[0].Number, "1");
    EXPECT_EQ(rigs[1].Model, "IC-7300");
    EXPECT_EQ(rigs[1].Number, "3073");
    EXPECT_EQ(rigs[2].Model, "K3");
}

// Needs an installed rigctl, whose list is parsed here. "Dummy" and "NET rigctl" have the numbers
// 1 and 2, so skipping too many header lines would lose them first.
TEST(RadioSetupRigList, RealRigctlKeepsTheFirstModels)
{
    const QList<TRigListEntry> rigs = HamlibRigList();
    ASSERT_GT(rigs.size(), 100);
    auto numberOf = [&](const QString& model) {
        for (const TRigListEntry& r : rigs)
            if (r.Model == model)
                return r.Number;
        return QString();
    };
    EXPECT_EQ(numberOf("Dummy"), "1");
    EXPECT_EQ(numberOf("NET rigctl"), "2");
    for (const TRigListEntry& r : rigs) {
        EXPECT_FALSE(r.Model.isEmpty());
        EXPECT_LE(r.Model.size(), 23);
    }
}

TEST(RadioSetupPorts, CheckTable)
{
    const QString radioAndCwPtt = "Set different COM port for Radio and CW/PTT\nor use for CW/PTT RadioPort!";
    const QString cwAndPtt = "Set different ports for CW and PTT\nor use \"One port for CW/PTT\" setting!";
    const QString radioAndPtt = "Set different COM port for Radio and PTT\nor use for CW/PTT RadioPort!";
    const QString radioAndCw = "Set different COM port for Radio and CW\nor use for CW/PTT RadioPort!";
    // The radio's own port is COM3 in each row. With one port for both, just the clash with the
    // radio counts; with separate ports, PTT and CW must also differ from each other. Two rows of
    // cwpttNone are equal but use no port, so they give no message.
    struct {
        bool OnePort;
        TCWPTTPortType Ptt;
        const char* PttPort;
        TCWPTTPortType Cw;
        const char* CwPort;
        int CatType;
        QString Message;
    } const cases[] = {
        {true, cwpttCOMPort, "COM3", cwpttCOMPort, "COM3", catCatZr, radioAndCwPtt},
        {true, cwpttCOMPort, "COM3", cwpttCOMPort, "COM3", catHamlib, radioAndCwPtt},
        {true, cwpttCOMPort, "COM3", cwpttCOMPort, "COM3", catTCI, ""},  // TCI has no CAT port
        {true, cwpttCOMPort, "COM4", cwpttCOMPort, "COM4", catCatZr, ""},
        {false, cwpttCOMPort, "COM4", cwpttCOMPort, "COM4", catTCI, cwAndPtt},
        {false, cwpttNone, "", cwpttNone, "", catCatZr, ""},
        {false, cwpttLPTPort, "LPT1", cwpttLPTPort, "LPT1", catCatZr, cwAndPtt},
        {false, cwpttCOMPort, "COM3", cwpttCOMPort, "COM4", catCatZr, radioAndPtt},
        {false, cwpttCOMPort, "COM4", cwpttCOMPort, "COM3", catHamlib, radioAndCw},
        {false, cwpttPTTviaCAT, "", cwpttCOMPort, "COM5", catCatZr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message.toStdString() + " " + c.PttPort);
        EXPECT_EQ(CheckRadioSetupPorts(c.OnePort, c.Ptt, c.PttPort, c.Cw, c.CwPort, c.CatType, "COM3"), c.Message);
    }
    // The lists are compared with their order. One shared port on TCI offers neither cwpttWinKey2
    // nor cwpttRadioPort, while separate ports on OmniRig offer both in this row.
    EXPECT_EQ(OfferedPortKinds(true, true, catTCI), QList<TCWPTTPortType>({cwpttNone, cwpttCOMPort, cwpttLPTPort, cwpttLPTAlt}));
    EXPECT_EQ(OfferedPortKinds(false, false, catOmniRig),
              QList<TCWPTTPortType>({cwpttNone, cwpttCOMPort, cwpttLPTPort, cwpttLPTAlt, cwpttWinKey2, cwpttRadioPort}));
    EXPECT_TRUE(OfferedPortKinds(false, true, catHamlib).contains(cwpttPTTviaCAT));
}

TEST(RadioSetupForms, HamlibRigByNumber)
{
    TRadioTestEnv env;
    const QList<TRigListEntry> rigs = ParseRigctlList(kRigctlThreeHeaders);
    TZrIniFile file(env.IniFolder() + "CAT/Hamlib1.ini");
    // The file stores the Hamlib model number and the box shows the name, so 3073 must come up as
    // "IC-7300". It is written first because the form loads its values when it is built.
    file.WriteString("RIGSetup", "Radio", "3073");
    {
        // Passing the parsed fixture makes the test independent of the models in the installed
        // Hamlib.
        TCATSetupForm form(file, 1, catHamlib, nullptr, &rigs);
        EXPECT_EQ(form.RadioBox->currentText(), "IC-7300");
        // The defaults are the back end's own.
        EXPECT_EQ(form.SetPollBox->value(), HamlibPollDefaults.SetCommandPollInterval);
        EXPECT_EQ(form.TimeoutBox->value(), HamlibPollDefaults.Timeout);
        form.RadioBox->setCurrentIndex(form.RadioBox->findText("Dummy"));
        form.Save();
        EXPECT_EQ(file.ReadString("RIGSetup", "Radio", ""), "1");
    }
    // A number missing from the list selects "None" instead of another rig.
    file.WriteString("RIGSetup", "Radio", "999999");
    TCATSetupForm unknown(file, 1, catHamlib, nullptr, &rigs);
    EXPECT_EQ(unknown.RadioBox->currentText(), "None");
    unknown.NetworkRadioBox->setChecked(true);
    // isHidden tells which group was switched off; isVisible would be false for both, since the
    // form itself is not shown.
    EXPECT_TRUE(unknown.SerialGroup->isHidden());
    EXPECT_FALSE(unknown.NetworkGroup->isHidden());

    TZrIniFile own(env.IniFolder() + "CAT/Rig1.ini");
    // The engine takes its radios from a folder and not from a Hamlib list. The temporary folder
    // gives no match, so "None" is selected.
    TCATSetupForm engine(own, 1, catCatZr, nullptr, nullptr, env.Dir.path());
    EXPECT_EQ(engine.TimeoutBox->value(), RigPollDefaults(catCatZr).Timeout);
    EXPECT_EQ(engine.StatusPollBox->value(), 500);
    EXPECT_EQ(engine.RadioBox->currentText(), "None");
}

TEST(RadioSetupForms, SwitchingBackEndDiscardsItsEdits)
{
    TRadioTestEnv env;
    const QString hamlibPath = env.IniFolder() + "CAT/Hamlib1.ini";
    {
        TGeneralRadioSetupForm form(1, *env.MainIni);
        // The back end constant is used as the row index, so the rows of this box must keep the
        // order of those constants.
        form.CATInterfaceBox->setCurrentIndex(catHamlib);
        ASSERT_TRUE(form.RadioSetupFile()->FileName().endsWith("CAT/Hamlib1.ini"));
        // Edit what the CAT dialog would write, then choose another back end.
        form.RadioSetupFile()->WriteString("RIGSetup", "COMPort", "/dev/ttyUSB7");
        // Choosing another back end replaces the file object, and the edit made to the first one
        // is dropped unwritten. The scope ends before the check, so the form's destructor would be
        // caught writing it too.
        form.CATInterfaceBox->setCurrentIndex(catFlrig);
        EXPECT_TRUE(form.RadioSetupFile()->FileName().endsWith("CAT/Flrig1.ini"));
    }
    EXPECT_FALSE(QFile::exists(hamlibPath));

    // The TCI dialog saves its file at once, whatever the general one does.
    {
        TGeneralRadioSetupForm form(1, *env.MainIni);
        form.CATInterfaceBox->setCurrentIndex(catTCI);
        // SetupClicked hands the dialog it made to this hook, which plays the user. The cast
        // depends on catTCI being chosen above, and the hook has to be set before the click.
        form.OnBackEndDialog = [](QDialog& d) {
            auto& tci = static_cast<TTCISetupForm&>(d);
            tci.PortBox->setValue(50001);
            tci.Save();
        };
        form.SetupClicked();
        // Cancelling the general form does not undo what the inner dialog has already saved.
        form.reject();
    }
    EXPECT_EQ(TZrIniFile(env.IniFolder() + "CAT/TCI1.ini").ReadInteger("", "Port", 0), 50001);
}

TEST(RadioSetupForms, PortRowsAndOk)
{
    TRadioTestEnv env;
    TGeneralRadioSetupForm form(1, *env.MainIni);
    form.CATInterfaceBox->setCurrentIndex(catTCI);
    EXPECT_TRUE(form.OnePortBox->isChecked());
    form.PTTTypeBox->setCurrentText("COM");
    EXPECT_FALSE(form.CWTypeBox->isEnabled());
    EXPECT_EQ(form.CWTypeBox->currentText(), "COM");  // mirrors the PTT row
    EXPECT_EQ(form.PTTControlBox->count(), 2);
    EXPECT_EQ(form.PTTTypeBox->findText("RadioPort"), -1);  // not with TCI

    // Separating the rows ends the mirroring, so both can be set to COM5 by hand to provoke the
    // conflict.
    form.OnePortBox->setChecked(false);
    form.PTTTypeBox->setCurrentText("COM");
    form.PTTPortBox->setCurrentText("COM5");
    form.CWTypeBox->setCurrentText("COM");
    form.CWPortBox->setCurrentText("COM5");
    ClearRecordedMessages();
    // Ok() reports the conflict and returns false, which keeps the form from being accepted, but
    // it has stored the values by then.
    EXPECT_FALSE(form.Ok());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(
        "Set different ports for CW and PTT\nor use \"One port for CW/PTT\" setting!"));
    // The settings were written all the same.
    TZrIniFile tci(env.IniFolder() + "CAT/TCI1.ini");
    EXPECT_EQ(tci.ReadString("PTTSetup", "PortType", ""), "COM");
    EXPECT_EQ(tci.ReadString("CWSetup", "Port", ""), "COM5");
    EXPECT_EQ(TZrIniFile(env.IniFolder() + "kavro_view.ini").ReadInteger("CATSetup", "CATType", 0), catTCI);

    // With PTT on COM and CW on LPT the ports differ, so the second Ok() passes. The control is
    // stored as its row index: row 3 is read back as 3.
    form.CWTypeBox->setCurrentText("LPT");
    EXPECT_EQ(form.CWControlBox->itemText(7), "D7 pin(9)");
    form.CWControlBox->setCurrentIndex(3);
    EXPECT_TRUE(form.Ok());
    EXPECT_EQ(TZrIniFile(env.IniFolder() + "CAT/TCI1.ini").ReadInteger("CWSetup", "CW", -1), 3);
}

TEST(RadioSetupForms, OmniRigMarkedNotAvailable)
{
    TRadioTestEnv env;
    TGeneralRadioSetupForm form(1, *env.MainIni);
    EXPECT_TRUE(form.CATInterfaceBox->itemText(catOmniRig).startsWith("OmniRig interface"));
    EXPECT_TRUE(form.CATInterfaceBox->itemText(catOmniRig).contains("not available on this system"));
    // The entry stays selectable although it is marked, and it still shows its version box. The
    // missing support is reported when the setup button is used.
    form.CATInterfaceBox->setCurrentIndex(catOmniRig);
    EXPECT_FALSE(form.Ver2Box->isHidden());
    ClearRecordedMessages();
    form.SetupClicked();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("OmniRig is not available on this system"));
}

}  // namespace
