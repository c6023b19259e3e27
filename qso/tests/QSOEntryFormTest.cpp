#include "qso/entry/QSOEntryForm.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/CallsQueueForm.h"
#include "qso/entry/EntryFieldRules.h"
#include "qso/entry/FindDataForCall.h"
#include "qso/entry/SetFieldsForm.h"
#include "qso/call/HintWindow.h"
#include "log/LogFields.h"
#include "log/CallStatus.h"
#include "log/Statistic.h"
#include "radio/drivers/RigParam.h"
#include "radio/TrxData.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Utils_TimeZone.h"
#include "CountryLogFixture.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

struct QSOEntryFormFixture : TCountryLogFixture {
    std::unique_ptr<TZrIniFile> View;
    std::unique_ptr<TTrx> Pair;
    std::unique_ptr<TQSOEntryForm> Form;
    void SetUp() override
    {
        TCountryLogFixture::SetUp();
        if (IsSkipped())
            return;
        LoadShippedBandModeTables();
        CreateStatistics(nullptr);
        CountryStatistic()->Clear();
        DupeQSOStatistic()->Clear();
        // Two highlights: a dupe on this band and mode, a call new on this band.
        TZrIniFile statusIni(Log.Dir.filePath("status.ini"));
        statusIni.WriteBool("ColorOfCountryStatus", "UseHighlightDupeQSOStatus", true);
        statusIni.WriteColor("ColorOfCountryStatus", "DupeQSOStatusColor", QColor(200, 10, 10));
        statusIni.WriteBool("ColorOfCountryStatus", "UseHighlightNewCall2Status", true);
        statusIni.WriteColor("ColorOfCountryStatus", "NewCall2StatusColor", QColor(10, 200, 10));
        ReadAlarmStatusSettings(statusIni);
        View = std::make_unique<TZrIniFile>(Log.Dir.filePath("kavro_view.ini"));
        StationHooks().ViewIni = [this] { return View.get(); };
        Pair = std::make_unique<TTrx>();
        Pair->TrxData(1).OpenRadio(catNoRadio);
        Pair->TrxData(1).SetModeFrom(TModeFrom::mfManual);
        Pair->TrxData(1).SetTrxFreqRx(14025000);
        Pair->TrxData(1).SetTrxFreqTx(14025000);
        Pair->TrxData(1).SetModeName("CW", 14025000);
        SetTrx(Pair.get());
        CreateActiveCall();
        // Earlier QSOs: DL1ABC twice (the newer one names Hans), DL1ABD once.
        Add("DL1ABC", "20M", "CW", "Johann", "Bonn", WorkedDay(2020, 1, 1));
        Add("DL1ABC", "20M", "CW", "Hans", "", WorkedDay(2023, 5, 1));
        Add("DL1ABD", "40M", "CW", "Dora", "Ulm", WorkedDay(2022, 1, 1));
    }
    void TearDown() override
    {
        Form.reset();
        delete CallsQueueForm.data();
        FreeActiveCall();
        SetTrx(nullptr);
        Pair.reset();
        StationHooks().ViewIni = nullptr;
        QSOEntryHooks() = TQSOEntryHooks();
        ReadAlarmStatusSettings(TZrIniFile());
    }
    void Add(const QString& call, const QString& band, const QString& mode, const QString& name, const QString& qth,
             double date)
    {
        Log.C().Execute("INSERT INTO Main (Call, BandADIF, Mode, Name, QTH, DateQSO, TimeQSO) VALUES (:c, :b, :m, :n, :q, :d, 0.5)",
                        {{"c", call}, {"b", band}, {"m", mode}, {"n", name}, {"q", qth}, {"d", date}});
        DupeQSOStatistic()->Add(call, band, mode, false, 0);
    }
    TQSOEntryForm& Make()
    {
        Form = std::make_unique<TQSOEntryForm>();
        Form->resize(420, 360);
        Form->show();
        Form->activateWindow();
        Form->CallEdit->setFocus();
        return *Form;
    }
};

}  // namespace

TEST_F(QSOEntryFormFixture, TypedCallShowsCountryStatusAndLookUp)
{
    TQSOEntryForm& f = Make();
    f.ColorForCountryMenu->setChecked(true);
    f.DropDownCallMenu->setChecked(true);
    ASSERT_EQ(Pair->TrxData(1).TrxBandTx(), "20M");
    QTest::keyClicks(f.CallEdit, "DL1ABC");
    EXPECT_EQ(f.CallEdit->Text(), "DL1ABC");
    f.SetTextForEditForLogField(lfQTH, "Kept", false, false);  // typed before the look-up ends
    EXPECT_EQ(f.CountryInfoLabel->text(), "[EU] DL: Fed. Rep. of Germany");
    EXPECT_TRUE(f.ZoneSunInfoLabel->text().startsWith("WAZ:14/ITU:28/UTC:-1/")) << f.ZoneSunInfoLabel->text().toStdString();
    EXPECT_TRUE(f.ZoneSunInfoLabel->text().contains("Time: "));
    // Germany has a sunrise and a sunset every day of the year.
    EXPECT_TRUE(f.ZoneSunInfoLabel->text().contains(QRegularExpression("/Sun [^/]+-[^/]+/Time: ")))
        << f.ZoneSunInfoLabel->text().toStdString();
    EXPECT_TRUE(f.AzimuthInfoLabel->text().startsWith("SP/LP: ")) << f.AzimuthInfoLabel->text().toStdString();
    EXPECT_TRUE(f.AzimuthInfoLabel->text().contains(" km., "));
    EXPECT_EQ(f.GetTextFromEditForLogField(lfRSTS), "599");
    // The colour follows the status: a dupe on 20M CW.
    EXPECT_EQ(f.CallEdit->Color(), QColor(200, 10, 10));
    // The look-up fills the empty edits from the newest earlier QSO and keeps a filled one.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !f.GetTextFromEditForLogField(lfName).isEmpty(); }));
    EXPECT_EQ(f.GetTextFromEditForLogField(lfName), "Hans");
    EXPECT_EQ(f.GetTextFromEditForLogField(lfQTH), "Kept");
    ASSERT_FALSE(f.CallsListBox->isHidden());
    ASSERT_EQ(f.CallsListBox->count(), 1);
    EXPECT_EQ(f.CallsListBox->item(0)->text(), "DL1ABC");

    // A call worked only on 40M: another status, another colour.
    f.EmptyCallEdit();
    QTest::keyClicks(f.CallEdit, "DL1ABD");
    EXPECT_EQ(f.CallEdit->Color(), QColor(10, 200, 10));
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.GetTextFromEditForLogField(lfName) == "Dora"; }));
    EXPECT_EQ(f.GetTextFromEditForLogField(lfQTH), "Ulm");

    // The current call follows the typed call; the window owns it.
    EXPECT_EQ(ActiveCall()->Call(), "DL1ABD");
    EXPECT_EQ(ActiveCall()->Form(), &f);
    EXPECT_TRUE(ActiveCall()->IsQSOEntryForm());
    EXPECT_EQ(ActiveCall()->QSOEntryCallFreq(), 14025000u);
    // The C key of a Russian layout types "с": the call edit gets the key's Latin C.
    f.EmptyCallEdit();
    QTest::keyClicks(f.CallEdit, "DL1AB");
    QTest::sendKeyEvent(QTest::Click, f.CallEdit, Qt::Key_C, QString(QChar(0x0441)), Qt::NoModifier);
    EXPECT_EQ(f.CallEdit->Text(), "DL1ABC");
    EXPECT_EQ(ActiveCall()->Call(), "DL1ABC");
    EXPECT_EQ(f.CountryInfoLabel->text(), "[EU] DL: Fed. Rep. of Germany");
    // A Cyrillic letter in a filtered line edit (Via) becomes its Latin key as well.
    TEntryEdit* via = f.FindEditForLogField(lfVia);
    ASSERT_NE(via, nullptr);
    via->setFocus();
    QTest::sendKeyEvent(QTest::Click, via, Qt::Key_D, QString(QChar(0x0432)), Qt::NoModifier);
    EXPECT_EQ(via->Text(), "D");
}

TEST_F(QSOEntryFormFixture, FastTypingFillsOnlyTheLastCallAndShortCallsStartNothing)
{
    TQSOEntryForm& f = Make();
    f.DropDownCallMenu->setChecked(true);
    int applied = 0;
    QString lastCall;
    QTest::keyClicks(f.CallEdit, "DL");
    f.SearchInLocalBaseTimerTimer();
    EXPECT_EQ(f.LookupThread(), nullptr);  // two characters start no look-up
    EXPECT_TRUE(f.CallsListBox->isHidden());
    QTest::keyClicks(f.CallEdit, "1");
    f.SearchInLocalBaseTimerTimer();  // a look-up for DL1 starts ...
    ASSERT_NE(f.LookupThread(), nullptr);
    QTest::keyClicks(f.CallEdit, "ABC");  // ... and the call changes before its result arrives
    SetFindDataForCallApplier(1, [&](const TFindDataForCallDataClass& d) {
        if (d.FCall == f.CallEdit->Text())
            ++applied;
        lastCall = d.FCall;
        f.ApplyFindDataForCallResult(d);
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.GetTextFromEditForLogField(lfName) == "Hans"; }));
    EXPECT_EQ(f.CallsListBox->count(), 1);  // DL1's list (DL1ABC, DL1ABD) never shown for DL1ABC
    EXPECT_EQ(lastCall, "DL1ABC");
}

TEST_F(QSOEntryFormFixture, KeyTable)
{
    TQSOEntryForm& f = Make();
    // Enter on an empty call moves to the next field, also with "Enter - save QSO".
    f.EnterSaveQSOMenu->setChecked(true);
    int saves = 0;
    QSOEntryHooks().SaveQSO = [&saves] { return ++saves; };
    QTest::keyClick(f.CallEdit, Qt::Key_Return);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(f.Focused(f.CallEdit));
    EXPECT_TRUE(f.Focused(f.NextCallEdit));
    // Space in the call edit jumps to the next-call edit; there it comes back.
    f.CallEdit->setFocus();
    QTest::keyClicks(f.CallEdit, "DL1ABC");
    QTest::keyClick(f.CallEdit, Qt::Key_Space);
    EXPECT_TRUE(f.Focused(f.NextCallEdit));
    EXPECT_EQ(f.CallEdit->Text(), "DL1ABC");
    QTest::keyClicks(f.NextCallEdit, "OK1XY");
    EXPECT_EQ(f.NextCallEdit->Text(), "OK1XY");
    // Alt+W empties the call and pulls in the next call.
    QTest::keyClick(f.CallEdit, Qt::Key_W, Qt::AltModifier);
    EXPECT_EQ(f.CallEdit->Text(), "OK1XY");
    EXPECT_EQ(f.NextCallEdit->Text(), "");
    // ... else the queue's first, taken out of the calls queue window.
    auto* queue = new TCallsQueueForm;
    CallsQueueForm = queue;
    for (const char* call : {"SP9QQ", "K1AA"}) {
        QTest::keyClicks(queue->CallEdit, call);
        queue->InsertCallButtonClick();
    }
    QTest::keyClick(f.CallEdit, Qt::Key_W, Qt::AltModifier);
    EXPECT_EQ(f.CallEdit->Text(), "SP9QQ");
    EXPECT_EQ(queue->Calls(), QStringList({"K1AA"}));
    // Ctrl+Tab focuses the queue's call edit while the queue is shown.
    queue->show();
    QTest::keyClick(f.CallEdit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(queue->focusWidget(), queue->CallEdit);
    delete queue;
    Form->activateWindow();
    f.CallEdit->setFocus();
    // Enter with a call saves while "Enter - save QSO" is checked.
    f.CallEdit->setFocus();
    QTest::keyClick(f.CallEdit, Qt::Key_Return);
    EXPECT_EQ(saves, 1);
    // Alt+D underlines "Call" and stops the resets; the call still becomes current.
    ActiveCall()->SetForm(nullptr);
    ActiveCall()->SetQSOEntryCallOrigin(0, true);
    f.SetTextForEditForLogField(lfName, "Keep me", false, false);
    QTest::keyClick(f.CallEdit, Qt::Key_D, Qt::AltModifier);
    EXPECT_FALSE(f.AutoInsertData());
    EXPECT_TRUE(f.CallLabel->font().underline());
    QTest::keyClicks(f.CallEdit, "X");
    EXPECT_EQ(f.GetTextFromEditForLogField(lfName), "Keep Me");  // capitalised as typed
    EXPECT_EQ(ActiveCall()->Form(), &f);
    EXPECT_EQ(ActiveCall()->QSOEntryCallFreq(), 14025000u);
    EXPECT_FALSE(ActiveCall()->QSOEntryCallFromSpot());
    QTest::keyClick(f.CallEdit, Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(f.AutoInsertData());
    EXPECT_FALSE(f.CallLabel->font().underline());
    QTest::keyClicks(f.CallEdit, "Y");
    EXPECT_EQ(f.GetTextFromEditForLogField(lfName), "");  // reset again
    // Up and Down in a report edit change the report while the item is checked.
    f.ChangeRSTbyUPDOWNkeysMenu->setChecked(true);
    TEntryEdit* rsts = f.FindEditForLogField(lfRSTS);
    rsts->setFocus();
    rsts->SetText("59");
    QTest::keyClick(rsts, Qt::Key_Up);
    EXPECT_EQ(rsts->Text(), "59+10");
    QTest::keyClick(rsts, Qt::Key_Down);
    EXPECT_EQ(rsts->Text(), "59");
}

TEST_F(QSOEntryFormFixture, FieldLinesBindingsAndStoredLayout)
{
    // An old layout: line 2's first edit bound by "_Tag" 104 (QTH), line 3's second edit hidden.
    View->WriteInteger("QSOEntryForm", "LineEditCount", 4);
    View->WriteInteger("QSOEntryForm", "Dop1Edit_2_Tag", 104);
    View->WriteBool("QSOEntryForm", "Dop2Edit_3_Visible", false);
    TQSOEntryForm& f = Make();
    ASSERT_EQ(f.LineCount(), 4);
    QStringList fields;
    f.GetVisibleLogFields(fields);
    EXPECT_EQ(fields, QStringList({"RSTR", "RSTS", "QTH", "QTH", "Via"}));  // WWLoc hidden
    EXPECT_EQ(View->ReadString("QSOEntryForm", "Dop1Edit_2_Tag", "gone"), "gone");
    EXPECT_EQ(f.FindEditForLogField(lfWWLoc), nullptr);
    EXPECT_EQ(f.GetTextFromEditForLogField(lfWWLoc), "");
    f.SetTextForEditForLogField(lfWWLoc, "JO31", false, false);  // nothing carries it
    EXPECT_EQ(f.FindEditForLogField(lfQTH), f.LineEditFrames()[2]->Dop1Edit);
    // The duplicate binding is warned once.
    ClearRecordedMessages();
    f.hide();
    f.show();
    const auto msgs = RecordedMessages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_TRUE(msgs[0].Text.endsWith("QSO Entry:\r\nField QTH is dupe!")) << msgs[0].Text.toStdString();
    EXPECT_EQ(msgs[0].Caption, "Warning!");
    // OnlyIfEmpty and the cut to the field's size.
    f.SetTextForEditForLogField(lfVia, "DJ0AA", true, false);
    f.SetTextForEditForLogField(lfVia, "DJ0BB", true, false);
    EXPECT_EQ(f.GetTextFromEditForLogField(lfVia), "DJ0AA");
    const int size = GetLogFieldSize("RSTR");
    f.SetTextForEditForLogField(lfRSTR, QString(size + 5, '5'), false, true);
    EXPECT_EQ(f.GetTextFromEditForLogField(lfRSTR).size(), size);
    // Saved, the binding is under "_FieldIdent".
    f.SaveLines();
    EXPECT_EQ(View->ReadInteger("QSOEntryForm", "Dop1Edit_2_FieldIdent", 0), lfQTH);
    // Tab wraps from the last visible edit to the call edit past the hidden one.
    f.LineEditFrames()[3]->Dop1Edit->setFocus();
    QTest::keyClick(f.LineEditFrames()[3]->Dop1Edit, Qt::Key_Tab);
    EXPECT_TRUE(f.Focused(f.CallEdit));
    QTest::keyClick(f.CallEdit, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(f.Focused(f.LineEditFrames()[3]->Dop1Edit));
}

TEST_F(QSOEntryFormFixture, OneLineAndEqualTabOrders)
{
    View->WriteInteger("QSOEntryForm", "LineEditCount", 1);
    TQSOEntryForm& f = Make();
    EXPECT_EQ(f.LineCount(), 1);
    QStringList fields{"x"};
    f.GetVisibleLogFields(fields);
    EXPECT_TRUE(fields.isEmpty());
    Form.reset();
    // Two edits with the same tab order both stay reachable.
    View->WriteInteger("QSOEntryForm", "LineEditCount", 2);
    View->WriteInteger("QSOEntryForm", "Dop1Edit_1_TabOrder", 5);
    View->WriteInteger("QSOEntryForm", "Dop2Edit_1_TabOrder", 5);
    TQSOEntryForm& g = Make();
    g.CallEdit->setFocus();
    QTest::keyClick(g.CallEdit, Qt::Key_Tab);
    QTest::keyClick(g.NextCallEdit, Qt::Key_Tab);
    TEntryEdit* a = g.LineEditFrames()[1]->Dop1Edit;
    TEntryEdit* b = g.LineEditFrames()[1]->Dop2Edit;
    ASSERT_TRUE(g.Focused(a) || g.Focused(b));
    TEntryEdit* other = g.Focused(a) ? b : a;
    QTest::keyClick(g.Focused(a) ? a : b, Qt::Key_Tab);
    EXPECT_TRUE(g.Focused(other));
}

TEST_F(QSOEntryFormFixture, EntryHooksForTheLowerLibraries)
{
    std::function<bool()> exists;
    std::function<void(const QString&)> setCall;
    InstallQSOEntryHooks([&](std::function<bool()> e, std::function<void(const QString&)> s) {
        exists = std::move(e);
        setCall = std::move(s);
    });
    EXPECT_FALSE(exists());
    EXPECT_EQ(StationHooks().QSOEntryFieldText(lfName), "");
    TQSOEntryForm& f = Make();
    EXPECT_TRUE(exists());
    f.SetTextForEditForLogField(lfName, "Hans", false, false);
    EXPECT_EQ(StationHooks().QSOEntryFieldText(lfName), "Hans");
    f.SetAutoInsertData(false);
    setCall("OK1ABC");
    EXPECT_EQ(f.CallEdit->Text(), "OK1ABC");
    EXPECT_TRUE(f.AutoInsertData());
    Form.reset();
    EXPECT_FALSE(exists());
    StationHooks().QSOEntryFieldText = nullptr;
}

namespace {
// Acts on the modal dialog of the entry window once it is up.
// A polling timer: the dialog may open inside a later event (a nested loop).
void QSOEntryWhenDialogUp(const std::function<void(QDialog&)>& act)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(*dialog);
    });
    poll->start();
}
}  // namespace

TEST(SetFieldChoices, TextFieldsFromPositionEightNotCarriedPlusOwnSorted)
{
    InitLogFieldTable();
    const QStringList choices = SetFieldChoices({"Name", "QTH"}, "QTH");
    EXPECT_TRUE(choices.contains("QTH"));
    EXPECT_FALSE(choices.contains("Name"));
    EXPECT_FALSE(choices.contains("Call"));     // before position 8
    EXPECT_FALSE(choices.contains("DateQSO"));  // not a text
    EXPECT_TRUE(choices.contains("Via"));
    QStringList sorted = choices;
    sorted.sort();
    EXPECT_EQ(choices, sorted);
}

TEST_F(QSOEntryFormFixture, PopupCommandsButtonsAndRotorPanel)
{
    TQSOEntryForm& f = Make();
    // The tick items go through the window's save/restore hook.
    f.ColorForCountryMenu->setChecked(true);
    f.ShowButtonPanelMenu->setChecked(true);
    EXPECT_FALSE(f.ButtonPanel->isHidden());
    // "Set count visible edit lines": a new count is stored and built.
    f.SetLineEditCount(3);
    EXPECT_EQ(f.LineCount(), 3);
    EXPECT_EQ(View->ReadInteger("QSOEntryForm", "LineEditCount", 0), 3);
    // "Visible second field in line" hides line 2's second edit and saves it.
    f.ToggleSecondField(f.LineEditFrames()[2]->Dop1Label);
    EXPECT_EQ(f.FindEditForLogField(lfQTH), nullptr);
    EXPECT_FALSE(View->ReadBool("QSOEntryForm", "Dop2Edit_2_Visible", true));
    // "Set field" on a line edit, opened by Ctrl+click: Via instead of Name,
    // kept after a save, the keys written.
    TEntryEdit* nameEdit = f.LineEditFrames()[2]->Dop1Edit;
    ASSERT_EQ(nameEdit->Tag, lfName);
    QSOEntryWhenDialogUp([](QDialog& d) {
        auto* s = dynamic_cast<TSetFieldsForm*>(&d);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->windowTitle(), "Set field");
        EXPECT_EQ(s->FieldComboBox->currentText(), "Name");
        EXPECT_EQ(s->FieldComboBox->findText("RSTR"), -1);  // carried by line 1
        s->FieldComboBox->setCurrentText("Via");
        s->CaptionEdit->setText("Manager");
        s->ClearFieldCheckBox->setChecked(false);
        s->accept();
    });
    QTest::mouseClick(nameEdit->viewport(), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(ProcessEventsUntil([&] { return nameEdit->Tag == lfVia; }));
    EXPECT_EQ(f.LineEditFrames()[2]->Dop1Label->text(), "Manager");
    EXPECT_EQ(nameEdit->ClearField, 1);
    EXPECT_EQ(View->ReadInteger("QSOEntryForm", "Dop1Edit_2_FieldIdent", 0), lfVia);
    EXPECT_EQ(View->ReadString("QSOEntryForm", "Dop1Label_2_Caption", ""), "Manager");
    // The new binding brings its behaviour: Via is upper case.
    nameEdit->setFocus();
    QTest::keyClicks(nameEdit, "dj0aa");
    EXPECT_EQ(nameEdit->Text(), "DJ0AA");

    // Buttons: clear, spot via telnet; the rotor panel's hint and clicks.
    std::vector<int> commands;
    QSOEntryHooks().MainHotKeyCommand = [&commands](int c) { commands.push_back(c); };
    f.CallEdit->SetText("DL1ABC");
    f.ClearQSOButton->click();
    EXPECT_EQ(f.CallEdit->Text(), "");
    f.SpotTelnetButton->click();
    f.StatusPanelClick(Qt::LeftButton);
    f.StatusPanelClick(Qt::RightButton);
    EXPECT_EQ(commands, std::vector<int>({81, 40, 41}));
    bool rotor = false;
    QSOEntryHooks().RotorConnected = [&rotor] { return rotor; };
    f.StatusPanelMouseMove(QPoint(10, 10));
    EXPECT_EQ(HintWindow(), nullptr);
    rotor = true;
    f.StatusPanelMouseMove(QPoint(10, 10));
    EXPECT_EQ(LastHintText(), "Rotor connected!\r\nRight mouse click - Long Path\r\nLeft mouse click - Short Path");
    HideHintWindow();

    Form.reset();
    EXPECT_TRUE(View->ReadBool("QSOEntryForm", "ColorForCountryMenu_checked", false));
    TQSOEntryForm& g = Make();
    EXPECT_TRUE(g.ColorForCountryMenu->isChecked());
    EXPECT_TRUE(g.ShowButtonPanelMenu->isChecked());
    EXPECT_EQ(g.LineCount(), 3);
    EXPECT_EQ(g.LineEditFrames()[2]->Dop1Edit->Tag, lfVia);
}
