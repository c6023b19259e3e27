// The manual QSO editor offscreen on a real log: typed keys reach the
// record through the binders, the couplings run through the window, and
// Insert after a stored 14.025 CW QSO.
#include "qso/manual/ManualEntryForm.h"
#include "app/log/LogDataModule.h"
#include "app/log/LogDataSetEvents.h"
#include "app/log/LogFields.h"
#include "app/log/ZrDataSet.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/tests/support/TestSupport.h"
#include "CountryLogFixture.h"
#include "ManualEntryTestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

void ManualFormType(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

void ManualFormKey(QWidget* w, int key, Qt::KeyboardModifiers mods)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
}

struct ManualEntryFormFixture : TManualEntryLogFixture {
    std::unique_ptr<TQSOManuallyEntryForm> Form;
    void SetUp() override
    {
        TManualEntryLogFixture::SetUp();
        if (IsSkipped())
            return;
        StoredQSO();
        Form = std::make_unique<TQSOManuallyEntryForm>(*Log.Module);
        Form->show();
    }
    void TearDown() override
    {
        Form.reset();
        TManualEntryLogFixture::TearDown();
    }
    template <class T>
    T* Control(const char* name) { return Form->findChild<T*>(QLatin1String(name)); }
};

}  // namespace

TEST_F(ManualEntryFormFixture, TypedFieldsPostThroughTheDataSet)
{
    QLineEdit* call = Control<QLineEdit>("CallDBEdit");
    QLineEdit* name = Control<QLineEdit>("NameDBEdit");
    ASSERT_TRUE(call && name);
    EXPECT_EQ(call->text(), "DL1XYZ");  // the current record is shown
    call->selectAll();
    ManualFormType(call, "g4abc");
    EXPECT_EQ(DS().State(), TDataSetState::dsEdit);
    EXPECT_EQ(call->text(), "G4ABC");
    ManualFormType(name, "hans");
    EXPECT_EQ(name->text(), "Hans");  // the Name coupling, shown back
    ManualFormKey(name, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(DS().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Log.Rows("Call = 'G4ABC' AND Name = 'Hans'"), 1);
    // The log's own call handler ran: the country follows the new call.
    EXPECT_EQ(DS().Value("Country").toString(), "G");
    EXPECT_EQ(Log.Rows("Call = 'DL1XYZ'"), 0);

    // An empty call stores nothing and keeps the record in edit.
    call->selectAll();
    ManualFormKey(call, Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(DS().State(), TDataSetState::dsEdit);
    EXPECT_FALSE(Form->SaveButtonClick());
    EXPECT_EQ(Log.Rows("Call = 'G4ABC'"), 1);
    Form->CancelButtonClick();
    EXPECT_EQ(DS().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Log.Rows("Call = 'G4ABC'"), 1);
}

TEST_F(ManualEntryFormFixture, CouplingsThroughTheWindow)
{
    struct TCase {
        const char* Name;
        bool Inserting;
        const char* Control;
        const char* Typed;
        std::vector<std::pair<const char*, QVariant>> Want;
    };
    const TCase cases[] = {
        {"7.1 with Auto RX", false, "FreqDBEdit", "7.1", {{"BandADIF", "40M"}, {"Freq_Rx", 7.1}, {"BandADIF_Rx", "40M"}}},
        {"band 40M", false, "BandDBEdit", "40M", {{"Freq", 7.0}, {"Freq_Rx", 7.0}}},
        {"stored QSO's mode", false, "ModeDBEdit", "SSB", {{"RSTS", "579"}, {"RSTR", "559"}, {"Freq", 14.025}}},
        {"mode while inserting", true, "ModeDBEdit", "SSB",
         {{"RSTS", "59"}, {"RSTR", "59"}, {"Freq", GetBandLowFreq("20M", "SSB")}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Inserting)
            Form->InsertButtonClick();
        QWidget* w = Control<QWidget>(c.Control);
        ASSERT_TRUE(w);
        QLineEdit* edit = qobject_cast<QLineEdit*>(w);
        if (auto* combo = qobject_cast<QComboBox*>(w))
            edit = combo->lineEdit();
        ASSERT_TRUE(edit);
        edit->selectAll();
        ManualFormType(edit, QLatin1String(c.Typed));
        ManualFormKey(edit, Qt::Key_Return, Qt::NoModifier);  // Enter moves on and ends the edit
        ExpectManualEntryFields(DS(), c.Want);
        // The coupled values are in their controls too.
        EXPECT_EQ(Control<QComboBox>("BandDBEdit")->currentText(), DS().Value("BandADIF").toString());
        DS().Cancel();
        Form->Follow();
    }
}

TEST_F(ManualEntryFormFixture, InsertAfterA14025CWQSO)
{
    QLineEdit* name = Control<QLineEdit>("NameDBEdit");
    ManualFormType(name, "fritz");
    ManualFormKey(name, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(Log.Rows("Name = 'Fritz'"), 1);
    ASSERT_EQ(DS().State(), TDataSetState::dsInsert);
    EXPECT_DOUBLE_EQ(DS().Value("Freq").toDouble(), 14.025);
    EXPECT_EQ(DS().Value("Mode").toString(), "CW");
    EXPECT_EQ(DS().Value("BandADIF").toString(), "20M");
    EXPECT_DOUBLE_EQ(DS().Value("BandType").toDouble(), 14.0);
    EXPECT_DOUBLE_EQ(DS().Value("DateQSO").toDouble(), WorkedDay(2019, 3, 4));
    EXPECT_EQ(Control<QLineEdit>("RSTSDBEdit")->text(), GetDefaultReport("CW"));
    EXPECT_EQ(Control<QComboBox>("ModeDBEdit")->currentText(), "CW");
    EXPECT_TRUE(Control<QLineEdit>("CallDBEdit")->text().isEmpty());
    // The new QSO is stored by typing its call and saving.
    ManualFormType(Control<QLineEdit>("CallDBEdit"), "ua3abc");
    EXPECT_TRUE(Form->SaveButtonClick());
    EXPECT_EQ(Log.Rows("Call = 'UA3ABC' AND Mode = 'CW' AND BandADIF = '20M'"), 1);
    // Closing with an unsaved change discards it.
    ManualFormType(Control<QLineEdit>("NameDBEdit"), "x");
    Form->close();
    EXPECT_EQ(DS().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Log.Rows("Name = 'X'"), 0);
}

TEST_F(ManualEntryFormFixture, InternetSearchInQueueOrder)
{
    TZrIniFile mainIni;
    mainIni.WriteList(QStringLiteral("CallBook"), QStringLiteral("InetQueue"),
                      {QStringLiteral("eQSL"), QStringLiteral("HamQTH"), QStringLiteral("QRZ.RU"), QStringLiteral("QRZ.COM")});
    ManualEntryHooks().MainIni = &mainIni;
    QStringList asked;
    auto service = [&asked](const char* label, const char* name, const char* qth) {
        return [&asked, label, name, qth](const QString& call, TManualInetResult& r) {
            asked << QLatin1String(label) + u':' + call;
            r.Name = QLatin1String(name);
            r.QTH = QLatin1String(qth);
            r.Info = QStringLiteral("from ") + QLatin1String(label);
            return true;
        };
    };
    ManualEntryHooks().eQSLSearch = service("eQSL", "Otto", "Bonn");
    ManualEntryHooks().HamQTHSearch = service("HamQTH", "Karl", "Koeln");
    ManualEntryHooks().QRZCOMSearch = service("QRZ.COM", "Max", "Mainz");

    // The portable rule: a /P call gets its name and info, no location.
    Form->findChild<QAction*>(QStringLiteral("CheckPortableMenu"))->setChecked(true);
    Form->findChild<QAction*>(QStringLiteral("eQSLMenu"))->setChecked(true);
    Form->findChild<QAction*>(QStringLiteral("QRZCOMMenu"))->setChecked(false);
    QLineEdit* call = Control<QLineEdit>("CallDBEdit");
    call->setText(QStringLiteral("DL1XYZ/P"));  // as pasted: no key translation
    emit call->textEdited(call->text());
    ClearRecordedMessages();
    Form->InternetSearch();
    // eQSL first; HamQTH has no login here: skipped with its message; QRZ.COM unticked.
    EXPECT_EQ(asked, QStringList{"eQSL:DL1XYZ/P"});
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(DS().Value("Name").toString(), "Otto");
    EXPECT_EQ(DS().Value("Info").toString(), "from eQSL");
    EXPECT_TRUE(DS().Value("QTH").toString().isEmpty());
    EXPECT_EQ(Control<QLineEdit>("NameDBEdit")->text(), "Otto");

    // Not portable: the location is filled; a filled name is kept (ReplaceInfo off).
    Form->findChild<QAction*>(QStringLiteral("CheckPortableMenu"))->setChecked(false);
    asked.clear();
    Form->InternetSearch();
    EXPECT_EQ(DS().Value("Name").toString(), "Otto");
    EXPECT_EQ(DS().Value("QTH").toString(), "Bonn");
    DS().Cancel();
    ManualEntryHooks() = TManualEntryHooks();
}
