// The manual QSO editor offscreen on a real log: typed keys reach the
// record through the binders, the couplings run through the window, and
// Insert after a stored 14.025 CW QSO.
#include "qso/manual/ManualEntryForm.h"
#include "log/LogDataModule.h"
#include "log/LogDataSetEvents.h"
#include "log/LogFields.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/tests/support/TestSupport.h"
#include "CountryLogFixture.h"
#include "ManualEntryTestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "qso/dialogs/ValueInput.h"
#include "qso/entrytools/PickListForms.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Sends one key press per character straight to the widget, whether or not it has the focus. Qt's
// key codes for letters are those of the capitals, so "g" goes out as Key_G with the text "g"; any
// change of case seen afterwards comes from the form.
void ManualFormType(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// For keys that act by their code and carry no text, such as Backspace, Enter or Alt shortcuts.
// sendEvent returns after the handlers have run, so the result can be checked at once.
void ManualFormKey(QWidget* w, int key, Qt::KeyboardModifiers mods)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
}

void ManualFormDoubleClick(QWidget* w)
{
    // The line edit covers the text area of an editable combo box and gets the mouse events there,
    // so the click has to go to it.
    if (auto* combo = qobject_cast<QComboBox*>(w))
        w = combo->lineEdit();
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &click);
}

// Answers the modal dialog that `action` opens; the number of dialogs seen.
int ManualFormAnswerModal(const std::function<void()>& action, const std::function<void(QDialog&)>& answer)
{
    int seen = 0;
    QTimer timer;
    timer.setInterval(10);
    // A modal dialog runs its own event loop inside action(), which does not return until the
    // dialog closes. The timer fires within that loop and is the only place from which the dialog
    // can be answered.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Counts timer ticks that find a modal dialog, so the answer has to close it: a dialog
            // left open would be counted again 10 ms later, and action() would not return.
            ++seen;
            answer(*d);
        }
    });
    timer.start();
    action();
    // If no dialog opened and action() ran no event loop, the timer has not fired and the result
    // is 0.
    timer.stop();
    return seen;
}

// A reference database with two states of DL, one county of NW, an IOTA
// description and the submodes of SSB.
struct TManualAreaDataBase {
    explicit TManualAreaDataBase(const QString& folder)
    {
        Module = std::make_unique<TDataBaseModule>(folder);
        // The global pointer is what the code under test reads, so it is redirected here and put
        // back by the destructor.
        DataBaseModule = Module.get();
        TZrConnection& c = Module->DataBaseConnection;
        c.Execute("INSERT INTO PrimaryArea (Country, Code, Description) VALUES ('DL', 'BY', 'Bayern')");
        c.Execute("INSERT INTO PrimaryArea (Country, Code, Description) VALUES ('DL', 'NW', 'Nordrhein-Westfalen')");
        // K01 hangs on both DL and NW, so the county can be offered only once the state is NW.
        c.Execute("INSERT INTO SecondaryArea (DXCC, PrimaryAdminCode, SecondaryAdminCode, SecondaryAdminDescription) "
                  "VALUES ('DL', 'NW', 'K01', 'Koeln')");
        c.Execute("INSERT INTO IOTA (IOTA, Description) VALUES ('EU-042', 'Helgoland')");
        // Removes whatever submodes the new user database starts with, so that exactly the two
        // below are listed.
        Module->UserDataBaseConnection.Execute("DELETE FROM SubModes");
        Module->UserDataBaseConnection.Execute("INSERT INTO SubModes (SubMode, Mode) VALUES ('USB', 'SSB')");
        Module->UserDataBaseConnection.Execute("INSERT INTO SubModes (SubMode, Mode) VALUES ('LSB', 'SSB')");
    }
    // The destructor body runs before the members are destroyed, so the global pointer has left
    // this module before the module goes.
    ~TManualAreaDataBase() { DataBaseModule = Saved; }
    // This initializer runs before the constructor body and so catches the previous pointer before
    // it is overwritten.
    TDataBaseModule* Saved = DataBaseModule;
    std::unique_ptr<TDataBaseModule> Module;
};

// Opens the form on a log that already holds one QSO, so each test starts with a current record in
// browse state. The form works on the log's module and therefore has to be destroyed before the
// base fixture takes the log down.
struct ManualEntryFormFixture : TManualEntryLogFixture {
    std::unique_ptr<TQSOManuallyEntryForm> Form;
    void SetUp() override
    {
        TManualEntryLogFixture::SetUp();
        // A skip in the base SetUp() leaves only that function; without this check the code below
        // would run on a log that was not set up.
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
    // Finds a control by object name and type, and gives null if either differs. With QWidget as T
    // it finds a control whatever its kind.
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
    // Selected text is replaced by the first key; without this the new call would be typed into
    // DL1XYZ.
    call->selectAll();
    ManualFormType(call, "g4abc");
    // The first key typed takes the record from browse to edit; the test itself does not call
    // Edit().
    EXPECT_EQ(DS().State(), TDataSetState::dsEdit);
    EXPECT_EQ(call->text(), "G4ABC");
    ManualFormType(name, "hans");
    EXPECT_EQ(name->text(), "Hans");  // the Name coupling, shown back
    // Alt+Enter posts the record from within a field.
    ManualFormKey(name, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(DS().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Log.Rows("Call = 'G4ABC' AND Name = 'Hans'"), 1);
    // The log's own call handler ran: the country follows the new call.
    EXPECT_EQ(DS().Value("Country").toString(), "G");
    // The post changed the stored row and did not add a second one.
    EXPECT_EQ(Log.Rows("Call = 'DL1XYZ'"), 0);

    // An empty call stores nothing and keeps the record in edit.
    call->selectAll();
    // Backspace deletes the selection, which leaves the call empty.
    ManualFormKey(call, Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(DS().State(), TDataSetState::dsEdit);
    EXPECT_FALSE(Form->SaveButtonClick());
    EXPECT_EQ(Log.Rows("Call = 'G4ABC'"), 1);
    // Cancel is the way out of the refused save: it drops the emptied call and G4ABC is still
    // stored.
    Form->CancelButtonClick();
    EXPECT_EQ(DS().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Log.Rows("Call = 'G4ABC'"), 1);
}

// Types each value into its control and checks the fields that must follow. Every case starts from
// the stored 14.025 CW QSO, because the previous one was cancelled.
TEST_F(ManualEntryFormFixture, CouplingsThroughTheWindow)
{
    struct TCase {
        const char* Name;
        bool Inserting;
        const char* Control;
        const char* Typed;
        std::vector<std::pair<const char*, QVariant>> Want;
    };
    // The two mode cases differ only in the state of the record. On a stored QSO the reports 579
    // and 559 and the frequency are facts and stay; while inserting, SSB sets both reports to 59
    // and moves the frequency to the low SSB end of 20M.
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
        // The control may be a plain edit or a combo box; for a combo box the keys have to go to
        // its inner line edit.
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
        // Cancel undoes the case, and also drops the inserted record. Follow() then makes the
        // controls show the current record again, so the next case does not start from leftover
        // text.
        DS().Cancel();
        Form->Follow();
    }
}

TEST_F(ManualEntryFormFixture, InsertAfterA14025CWQSO)
{
    QLineEdit* name = Control<QLineEdit>("NameDBEdit");
    ManualFormType(name, "fritz");
    // Alt+A is Insert. It first posts the pending edit, which is why the name is already stored
    // when the new record opens.
    ManualFormKey(name, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(Log.Rows("Name = 'Fritz'"), 1);
    ASSERT_EQ(DS().State(), TDataSetState::dsInsert);
    EXPECT_DOUBLE_EQ(DS().Value("Freq").toDouble(), 14.025);
    EXPECT_EQ(DS().Value("Mode").toString(), "CW");
    EXPECT_EQ(DS().Value("BandADIF").toString(), "20M");
    // BandType holds the band as a number, 14.0, beside the text 20M in BandADIF; Insert has to
    // bring both.
    EXPECT_DOUBLE_EQ(DS().Value("BandType").toDouble(), 14.0);
    EXPECT_DOUBLE_EQ(DS().Value("DateQSO").toDouble(), WorkedDay(2019, 3, 4));
    // The report is the default for the mode, not the 579 of the QSO before.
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
    // The name coupling turns a typed x into X, so that is the value a wrongly stored change would
    // have.
    EXPECT_EQ(Log.Rows("Name = 'X'"), 0);
}

TEST_F(ManualEntryFormFixture, InternetSearchInQueueOrder)
{
    TZrIniFile mainIni;
    // The order of this list is the order in which the services are asked.
    mainIni.WriteList(QStringLiteral("CallBook"), QStringLiteral("InetQueue"),
                      {QStringLiteral("eQSL"), QStringLiteral("HamQTH"), QStringLiteral("QRZ.RU"), QStringLiteral("QRZ.COM")});
    // The hooks are global while mainIni, and the list captured below, are locals of this test.
    // That is why the hooks are reset at its end.
    ManualEntryHooks().MainIni = &mainIni;
    QStringList asked;
    auto service = [&asked](const char* label, const char* name, const char* qth) {
        return [&asked, label, name, qth](const QString& call, const QString&, const QString&, TManualInetResult& r) {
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
    // setText() does not emit textEdited, the signal for changes made by the user, so it is sent
    // by hand to bring the call into the record.
    emit call->textEdited(call->text());
    // Empties the record of messages, so that the count below covers this search alone.
    ClearRecordedMessages();
    Form->InternetSearch();
    // eQSL first; HamQTH has no login here: skipped with its message; QRZ.COM unticked.
    EXPECT_EQ(asked, QStringList{"eQSL:DL1XYZ/P"});
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(DS().Value("Name").toString(), "Otto");
    EXPECT_EQ(DS().Value("Info").toString(), "from eQSL");
    // The service did answer with Bonn, so the empty field shows the portable rule at work.
    EXPECT_TRUE(DS().Value("QTH").toString().isEmpty());
    EXPECT_EQ(Control<QLineEdit>("NameDBEdit")->text(), "Otto");

    // Not portable: the location is filled; a filled name is kept (ReplaceInfo off).
    Form->findChild<QAction*>(QStringLiteral("CheckPortableMenu"))->setChecked(false);
    asked.clear();
    Form->InternetSearch();
    EXPECT_EQ(DS().Value("Name").toString(), "Otto");
    // The call is still DL1XYZ/P. With the rule unticked, the suffix no longer keeps the location
    // out.
    EXPECT_EQ(DS().Value("QTH").toString(), "Bonn");
    DS().Cancel();
    ManualEntryHooks() = TManualEntryHooks();
}

TEST_F(ManualEntryFormFixture, DoubleClicksOpenTheirLists)
{
    QTemporaryDir dir;
    // Declared after the directory and so destroyed before it: the databases are closed before
    // their folder is deleted.
    TManualAreaDataBase areas(dir.path());
    // The lists of states and counties depend on the country, and the areas above exist for DL
    // only.
    ASSERT_EQ(DS().Value("Country").toString(), "DL");
    const QString contestFile = ContestIDFileName();
    // The file lies at the program's own path and may already exist. It is written only when
    // absent, and the flag lets the end of the test remove just what was made here.
    const bool madeContestFile = !QFile::exists(contestFile);
    if (madeContestFile) {
        ASSERT_TRUE(WriteTestFile(contestFile, "CQ-WW-CW\r\nIARU-HF\r\n"));
    }
    QStringList contests;
    ASSERT_TRUE(ReadContestIDs(contestFile, contests));
    Form->hide();
    Form->show();  // the contest list is read at show
    // The cases below use contests[1]. Expected values are taken from the file as read, since an
    // existing file may hold other contests than the two written here.
    ASSERT_GE(contests.size(), 2);

    // Makes an answer that picks a zero-based row in whichever of the two list dialogs has opened.
    // A dialog of another kind is rejected, so that its event loop ends and the test can go on.
    auto pickRow = [](int row) {
        return [row](QDialog& d) {
            if (auto* list = dynamic_cast<TStateCountyListForm*>(&d)) {
                list->DBGrid1->selectRow(row);
                list->accept();
            } else if (auto* ids = dynamic_cast<TContestIDForm*>(&d)) {
                ids->ContestIDGrid->setCurrentRow(row);
                ids->ChooseCurrent();
            } else {
                d.reject();
            }
        };
    };
    struct TCase {
        const char* Control;
        int Row;          // the row chosen; -1 cancels
        int Dialogs;      // dialogs expected
        const char* Field;
        QString Want;     // the field afterwards
    };
    // The order matters, as the record stays in edit from one case to the next. The first case
    // sets the state to NW, the second shows that cancelling keeps it, and the county list of the
    // third needs it to offer K01.
    const TCase cases[] = {
        {"StateDBEdit", 1, 1, "State", "NW"},
        {"StateDBEdit", -1, 1, "State", "NW"},  // cancelled: kept
        {"CountyDBEdit", 0, 1, "County", "K01"},
        {"ContestNameDBEdit", 1, 1, "ContestName", contests[1]},
    };
    for (const TCase& c : cases) {
        QWidget* w = Control<QWidget>(c.Control);
        ASSERT_TRUE(w) << c.Control;
        // The double click does not return until the dialog is closed, so it runs inside the
        // helper that answers it.
        const int seen = ManualFormAnswerModal([w] { ManualFormDoubleClick(w); },
                                               c.Row < 0 ? std::function<void(QDialog&)>([](QDialog& d) { d.reject(); })
                                                         : pickRow(c.Row));
        EXPECT_EQ(seen, c.Dialogs) << c.Control;
        EXPECT_EQ(DS().Value(QLatin1String(c.Field)).toString(), c.Want) << c.Control;
        EXPECT_EQ(DS().State(), TDataSetState::dsEdit) << c.Control;
    }
    EXPECT_EQ(Control<QLineEdit>("StateDBEdit")->text(), "NW");  // shown as typed
    // The contest list of the combo is the file's, loaded at show.
    EXPECT_EQ(Control<QComboBox>("ContestNameDBEdit")->count(), contests.size());

    // County without a state: no list.
    Control<QLineEdit>("StateDBEdit")->clear();
    // clear() does not emit textEdited either; without the signal the record would keep NW and the
    // county list would still open.
    emit Control<QLineEdit>("StateDBEdit")->textEdited(QString());
    EXPECT_EQ(ManualFormAnswerModal([this] { ManualFormDoubleClick(Control<QWidget>("CountyDBEdit")); }, pickRow(0)), 0);

    // E-mail and photo: their windows through the hooks; without them the
    // operator is told.
    DS().SetValue("EMail", "dl1xyz@example.org");
    Form->Follow();
    ClearRecordedMessages();
    ManualFormDoubleClick(Control<QWidget>("EMailDBEdit"));
    Form->PhotoButtonClick();
    // Stops the test here if a message is absent, because the next lines index both.
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("\nThe e-mail window is not available in this version."));
    EXPECT_TRUE(RecordedMessages()[1].Text.endsWith("\nThe picture window is not available in this version."));
    EXPECT_EQ(RecordedMessages()[0].Caption, "Warning!");
    QStringList asked;
    // Once set, the hooks replace the messages: one receives the address, the other the call, and
    // the message count stays at 2.
    ManualEntryHooks().SendEMail = [&asked](const QString& address) { asked << address; };
    ManualEntryHooks().ShowPhoto = [&asked](const QString& call) { asked << call; };
    ManualFormDoubleClick(Control<QWidget>("EMailDBEdit"));
    Form->PhotoButtonClick();
    EXPECT_EQ(asked, (QStringList{"dl1xyz@example.org", "DL1XYZ"}));
    EXPECT_EQ(RecordedMessages().size(), 2u);
    // The hooks hold a reference to the local list and must not outlive it.
    ManualEntryHooks() = TManualEntryHooks();
    DS().Cancel();
    if (madeContestFile)
        QFile::remove(contestFile);
}

TEST_F(ManualEntryFormFixture, IOTAAndSubModeListsAndTheIOTAHint)
{
    QTemporaryDir dir;
    TManualAreaDataBase areas(dir.path());
    TCountryData dl;  // the key is the country's ADIF code, as the loaded country file gives it
    GetCountryDataForCall(QStringLiteral("DL1XYZ"), TodayDayNumber(), dl);
    // The key is padded with zeros to three digits: a code of 7 would give 007.
    const QByteArray key = QStringLiteral("%1").arg(dl.ADIFCode, 3, 10, QLatin1Char('0')).toLatin1();
    // The 999 line belongs to another key and must not be offered. In the country's own line the
    // dashes are dropped and the blank before EU-047 is trimmed, which leaves two references. The
    // file has to be complete before the ini object below opens it.
    ASSERT_TRUE(WriteTestFile(dir.filePath("DxccIota.txt"), "999=OC-001\r\n" + key + "=------,EU-042, EU-047\r\n"));
    TZrIniFile iota(dir.filePath("DxccIota.txt"));
    StationHooks().DxccIotaIni = [&iota] { return &iota; };
    EXPECT_EQ(Form->IOTAList(), (QStringList{"EU-042", "EU-047"}));
    auto* combo = Control<QComboBox>("IOTADBEdit");
    ASSERT_TRUE(combo);
    combo->showPopup();  // refilled on opening; the record enters edit
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(DS().State(), TDataSetState::dsEdit);
    combo->hidePopup();

    struct THint {
        const char* Typed;
        const char* Hint;
    };
    // EU-042 has a description in the IOTA table. EU-04 is a reference half typed and must clear
    // the hint just shown. EU-047 is in the country's list but has no row in the table, so it has
    // no hint.
    for (const THint& h : {THint{"EU-042", "Helgoland"}, THint{"EU-04", ""}, THint{"EU-047", ""}}) {
        combo->lineEdit()->setText(QLatin1String(h.Typed));
        emit combo->lineEdit()->textEdited(combo->lineEdit()->text());
        EXPECT_EQ(DS().Value("IOTA").toString(), QString::fromLatin1(h.Typed));
        EXPECT_EQ(combo->toolTip(), QLatin1String(h.Hint)) << h.Typed;
    }

    // Submodes follow the mode's text.
    EXPECT_TRUE(Form->SubModeList().isEmpty());  // CW has none here
    DS().SetValue("Mode", "SSB");
    // USB comes before LSB, as inserted and not by alphabet.
    EXPECT_EQ(Form->SubModeList(), (QStringList{"USB", "LSB"}));
    auto* sub = Control<QComboBox>("SubModeDBEdit");
    sub->showPopup();
    EXPECT_EQ(sub->count(), 2);
    sub->hidePopup();
    DS().Cancel();
    // The hook refers to the local ini object, so it is cleared before that object goes.
    StationHooks().DxccIotaIni = nullptr;
}

TEST_F(ManualEntryFormFixture, AddressDateFormatAndFrequencyPickList)
{
    // The address: several lines, stored as the field's bytes.
    auto* address = Control<QPlainTextEdit>("AddressDBEdit");
    ASSERT_TRUE(address);
    address->setPlainText(QStringLiteral("Hauptstr. 1\n50667 Köln"));
    // In an edit of several lines Alt+Enter must still post the record and not add a line to the
    // address.
    ManualFormKey(address, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(DS().State(), TDataSetState::dsBrowse);
    // Reads the column past the data set to see the stored bytes, which are UTF-8. There is no
    // WHERE clause, so this relies on the stored QSO being the only row.
    EXPECT_EQ(QString::fromUtf8(Log.C().ExecuteScalar("SELECT Address FROM Main").toByteArray()),
              QStringLiteral("Hauptstr. 1\n50667 Köln"));
    // Reading the row again and following it proves the way back from bytes to text, not just what
    // the control still held.
    DS().Refresh();
    Form->Follow();
    EXPECT_EQ(address->toPlainText(), QStringLiteral("Hauptstr. 1\n50667 Köln"));

    // The log's edit date format on the four date edits.
    Log.Module->LogEditDateFormat = QStringLiteral("yyyy-MM-dd");
    // Changing the module's format does not reach the open form by itself here; this call passes
    // it on to the edits.
    Form->SetDateTimeFormat();
    for (const char* name : {"DateDBEdit", "DateOffDBEdit", "QSLSDateDBEdit", "QSLRDateDBEdit"})
        EXPECT_EQ(Control<QDateEdit>(name)->displayFormat(), "yyyy-MM-dd") << name;
    EXPECT_EQ(Control<QDateEdit>("DateDBEdit")->text(), "2019-03-04");

    // Ctrl in the TX frequency edit: the band list, on the edit's band.
    Form->findChild<QAction*>(QStringLiteral("AutoSetFreqBandRXMenu"))->setChecked(true);
    QLineEdit* freq = Control<QLineEdit>("FreqDBEdit");
    ManualFormKey(freq, Qt::Key_Control, Qt::ControlModifier);
    QListWidget* list = Form->FreqList();
    ASSERT_TRUE(list->isVisible());
    ASSERT_TRUE(list->currentItem());
    // The list opens on the band of the current frequency: 14.025 selects the entry 14.
    EXPECT_EQ(list->currentItem()->text(), "14");
    EXPECT_EQ(list->width(), freq->width());
    // Escape hides it and changes nothing.
    ManualFormKey(list, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(list->isVisible());
    EXPECT_DOUBLE_EQ(DS().Value("Freq").toDouble(), 14.025);
    EXPECT_EQ(Form->focusWidget(), freq);
    // The RX list's Escape goes back to the RX edit (enabled while the RX
    // frequency does not follow), not the TX one.
    QAction* rxFollows = Form->findChild<QAction*>(QStringLiteral("AutoSetFreqBandRXMenu"));
    rxFollows->setChecked(false);
    QLineEdit* freqRx = Control<QLineEdit>("FreqRXDBEdit");
    ASSERT_TRUE(freqRx && freqRx->isEnabled());
    ManualFormKey(freqRx, Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(list->isVisible());
    ManualFormKey(list, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(list->isVisible());
    // Both edits share one list, so the form has to remember which of them opened it.
    EXPECT_EQ(Form->focusWidget(), freqRx);
    // Ticked again because the last part expects the RX frequency and band to follow the TX ones.
    rxFollows->setChecked(true);
    // Enter takes the chosen band as the frequency, with its couplings.
    ManualFormKey(freq, Qt::Key_Control, Qt::ControlModifier);
    // An exact match is needed, since a looser one could also find other entries with a 7 in them.
    const QList<QListWidgetItem*> seven = list->findItems(QStringLiteral("7"), Qt::MatchExactly);
    ASSERT_EQ(seven.size(), 1);
    list->setCurrentItem(seven[0]);
    ManualFormKey(list, Qt::Key_Return, Qt::NoModifier);
    EXPECT_FALSE(list->isVisible());
    ExpectManualEntryFields(DS(), {{"Freq", 7.0}, {"BandADIF", "40M"}, {"Freq_Rx", 7.0}, {"BandADIF_Rx", "40M"}});
    // The whole text is left selected, so the operator can type an exact frequency over the band's
    // value.
    EXPECT_EQ(freq->selectedText(), freq->text());
    DS().Cancel();
}

TEST_F(ManualEntryFormFixture, SetCaptionOverLabelsAndCheckBoxesIsKept)
{
    QTemporaryDir dir;
    TZrIniFile view(dir.filePath(QStringLiteral("kavro_view.ini")));
    StationHooks().ViewIni = [&view] { return &view; };
    // Replaces the form from SetUp(), which was built before the hook was set.
    Form = std::make_unique<TQSOManuallyEntryForm>(*Log.Module);  // the view file from the start
    Form->show();
    QLabel* nameLabel = Control<QLabel>("NameLabel");
    QCheckBox* user11 = Control<QCheckBox>("User11DBCheckBox");
    ASSERT_TRUE(nameLabel && user11);
    // The item is offered only over a label or a check box.
    struct TPlace {
        QWidget* Over;
        bool Offered;
    };
    for (const TPlace& p : {TPlace{nameLabel, true}, TPlace{user11, true}, TPlace{Control<QLineEdit>("NameDBEdit"), false}}) {
        // The fields scroll: the one pointed at is brought into sight first, as the operator would.
        Form->findChild<QScrollArea*>()->ensureWidgetVisible(p.Over);
        // Lets the scrolling take effect before the position is computed, as mapTo() uses the
        // present geometry.
        QCoreApplication::processEvents();
        // The point is given in the form's coordinates, just inside the control's upper left
        // corner.
        Form->PreparePopupMenu(p.Over->mapTo(Form.get(), QPoint(2, 2)));
        EXPECT_EQ(Form->findChild<QAction*>(QStringLiteral("SetCaptionMenu"))->isVisible(), p.Offered)
            << p.Over->objectName().toStdString();
    }
    QStringList titles;
    // Notes the dialog's title, enters the text and accepts. The titles are compared later, in the
    // order in which the dialogs opened.
    auto answer = [&titles](const char* text) {
        return [&titles, text](QDialog& d) {
            titles << d.windowTitle();
            if (TValueInputForm* f = ValueInputForm()) {
                f->StringEdit->setEditText(QLatin1String(text));
                f->accept();
            }
        };
    };
    EXPECT_EQ(ManualFormAnswerModal([&] { Form->SetCaptionOf(nameLabel); }, answer("Op name")), 1);
    EXPECT_EQ(ManualFormAnswerModal([&] { Form->SetCaptionOf(user11); }, answer("Award")), 1);
    EXPECT_EQ(titles, (QStringList{"Set caption for Name", "Set caption for User11"}));
    EXPECT_EQ(nameLabel->text(), "Op name");
    // Called without the answering helper, because no dialog may open over an edit; one that did
    // would wait here without end.
    EXPECT_FALSE(Form->SetCaptionOf(Control<QLineEdit>("NameDBEdit")));

    // The form hook keeps both for the next window.
    Form.reset();
    // The old window was destroyed first, so the captions can reach this one only through the view
    // file.
    Form = std::make_unique<TQSOManuallyEntryForm>(*Log.Module);
    EXPECT_EQ(Control<QLabel>("NameLabel")->text(), "Op name");
    EXPECT_EQ(Control<QCheckBox>("User11DBCheckBox")->text(), "Award");
    // Destroyed here and not left to TearDown(), which runs after the local view object is gone.
    // The hook is cleared next for the same reason.
    Form.reset();
    StationHooks().ViewIni = nullptr;
}
