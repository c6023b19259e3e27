// Kavro3's broadcast receiver: started by the start-up from the
// BroadcastData section, storing contacts in the active log through the
// real UDP receiver, and ended by the shut-down.
#include "app/links/program/BroadcastTargets.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "controls/EditZrText.h"
#include "controls/ShowMessagesForm.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "MainFormTestStart.h"
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <memory>

namespace {
// A port no socket holds at the moment.
uint16_t freeUdpPort()
{
    QUdpSocket probe;
    // Port 0 lets the system pick an unused port. The probe closes on return, so the number is
    // free to bind again but not reserved.
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Each test calls Start itself, because the receive keys have to be in the INI file before the
// main form is built. Send then plays the outside program over real UDP on the loopback address,
// and Log() looks at what arrived.
class BroadcastReceiverFixture : public TMainFormFixture {
protected:
    // Only prepares the start and picks the port. No main form exists until the test calls Start.
    void SetUp() override
    {
        PrepareStart();
        Port = freeUdpPort();
    }
    // Returns void because the fatal ASSERT_ macros inside need it. Such a failure leaves Start
    // only, not the calling test.
    void Start(const std::function<void(TZrIniFile&)>& fill)
    {
        QDir().mkpath(Data + QStringLiteral("INI"));
        {
            // The inner block ends this object's life before the main form is built and the same
            // settings are read.
            TZrIniFile ini(Data + QStringLiteral("INI/kavro.ini"));
            ini.WriteInteger("BroadcastData", "Receive_Port", Port);
            // Runs after the port is written and before the save, so the test's keys go to disk
            // together with it.
            fill(ini);
            ini.SaveAnyWay();
        }
        TStartOptions o;
        o.DataFolder = Data;
        o.DataFolderGiven = true;
        o.Base = QStringLiteral("Main.kvr2");
        o.Table = QStringLiteral("Log");
        o.ProgramFolder = FDir.path() + QStringLiteral("/program/");
        Form = std::make_unique<TMainForm>(o);
        ASSERT_FALSE(Form->Terminated());
        // The test program's folder has no band plan: the start-up says so.
        ClearRecordedMessages();
        // With no receive key on there is no receiver and nothing to wait for. Otherwise a
        // non-zero bound port has to be seen first, since UDP does not keep a datagram sent to a
        // port nobody has bound.
        if (BroadcastReceiver()) {
            ASSERT_TRUE(ProcessEventsUntil([] { return BroadcastReceiver()->BoundPort() != 0; }));
        }
    }
    void Send(const QByteArray& datagram) const
    {
        QUdpSocket sender;
        // A full byte count only says the datagram was handed to the system. Nothing reports its
        // arrival, so the tests wait for an effect instead.
        ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress::LocalHost, Port), datagram.size());
    }
    // Goes through Form, so it must not be called once a test has reset Form.
    TZrDataSet& Log() const { return *Form->LogDataModule->LogDataSet; }

    uint16_t Port = 0;
};

QByteArray contact(const QString& call)
{
    return (QStringLiteral("<?xml version=\"1.0\"?><contactinfo><call>") + call +
            QStringLiteral("</call><txfreq>1402500</txfreq><rxfreq>1402500</rxfreq><mode>CW</mode><snt>599</snt>"
                           "<rcv>579</rcv><name>Hans</name></contactinfo>"))
        .toUtf8();
}
}  // namespace

TEST_F(BroadcastReceiverFixture, NoReceiveKeyStartsNoReceiver)
{
    Start([](TZrIniFile&) {});
    EXPECT_EQ(BroadcastReceiver(), nullptr);
    ASSERT_NE(BroadcastTargets(), nullptr);
    // Resetting the form here runs the shut-down inside the test, so that the globals it clears
    // can be checked afterwards.
    Form.reset();
    EXPECT_EQ(BroadcastTargets(), nullptr);
    EXPECT_FALSE(BroadcastReceiverHooks().Start);
}

TEST_F(BroadcastReceiverFixture, ContactOverUdpIsStoredInTheActiveLog)
{
    Start([](TZrIniFile& ini) {
        ini.WriteBool("BroadcastData", "Contact_Receive_N1MM", true);
        ini.WriteBool("BroadcastData", "Radio_Receive_N1MM", true);
    });
    ASSERT_NE(BroadcastReceiver(), nullptr);
    EXPECT_EQ(BroadcastReceiver()->BoundPort(), Port);
    int callChanges = 0;
    // Counts changes of the Call field. Storing a contact must leave the count at 0, while an edit
    // made by hand must raise it.
    Form->LogDataModule->DataSetHandlers.LogDataSetCallChange = [&](TZrDataSet&, int) { ++callChanges; };

    // The radio datagram tunes the radio; the contact is stored with no QSO
    // entry window open.
    int64_t radioHz = 0;
    BroadcastTargets()->OnSetActiveTrxTxFreq = [&](int64_t hz) { radioHz = hz; };
    Send("<RadioInfo><Freq>702500</Freq></RadioInfo>");
    ASSERT_TRUE(ProcessEventsUntil([&] { return radioHz != 0; }));
    // 702500 units of 10 Hz are 7025000 Hz.
    EXPECT_EQ(radioHz, 7025000);
    EXPECT_EQ(Log().RecordCount(), 0);
    Send(contact(QStringLiteral("DL3CCC")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().RecordCount() == 1; }));
    // Value reads the current record, so the cursor is moved to the stored contact first.
    Log().Last();
    EXPECT_EQ(Log().Value("Call").toString(), QStringLiteral("DL3CCC"));
    EXPECT_DOUBLE_EQ(Log().Value("Freq").toDouble(), 14.025);
    EXPECT_EQ(Log().Value("Mode").toString(), QStringLiteral("CW"));
    EXPECT_EQ(Log().Value("RSTR").toString(), QStringLiteral("579"));
    EXPECT_EQ(Log().Value("Name").toString(), QStringLiteral("Hans"));
    // The Call handler was off while the contact was filled in, and is back.
    EXPECT_EQ(callChanges, 0);
    // An edit by hand shows that the handler is attached again. Cancel below drops the changed
    // call, so the record stays as received.
    Log().Edit();
    Log().SetValue("Call", QStringLiteral("DL3CCD"));
    EXPECT_EQ(callChanges, 1);
    Log().Cancel();
    // A box recorded since the start fails the test. ADD_FAILURE does not stop the loop, so each
    // one is listed with its caption and text.
    for (const TRecordedMsg& m : RecordedMessages())
        ADD_FAILURE() << m.Caption.toStdString() << ": " << m.Text.toStdString();

    Form.reset();
    EXPECT_EQ(BroadcastReceiver(), nullptr);
    // The port is free again once the program has shut down.
    QUdpSocket again;
    // This bind would fail if the receiver's socket were still open.
    EXPECT_TRUE(again.bind(QHostAddress::LocalHost, Port));
}

TEST_F(BroadcastReceiverFixture, ContactTheLogRefusesIsReportedAndTheNextIsStored)
{
    Start([](TZrIniFile& ini) { ini.WriteBool("BroadcastData", "Contact_Receive_N1MM", true); });
    ASSERT_NE(BroadcastReceiver(), nullptr);
    int callChanges = 0;
    Form->LogDataModule->DataSetHandlers.LogDataSetCallChange = [&](TZrDataSet&, int) { ++callChanges; };
    // The log refuses this one (its before-post work fails).
    TLogDataSetHandlers& h = Form->LogDataModule->DataSetHandlers;
    // The earlier handler is copied into the capture before the new one replaces it. Calling the
    // member from inside the lambda would call the lambda itself without end.
    h.LogDataSetBeforePost = [before = h.LogDataSetBeforePost](TZrDataSet& ds) {
        if (ds.Value("Call").toString() == QLatin1String("REFUSED"))
            throw EZrDataSetError(QStringLiteral("Disk full"));
        if (before)
            before(ds);
    };
    Send(contact(QStringLiteral("REFUSED")));
    ASSERT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }));
    EXPECT_EQ(RecordedMessages().front().Caption, QStringLiteral("Broadcast Data error!"));
    EXPECT_TRUE(RecordedMessages().front().Text.contains(QStringLiteral("Disk full")));
    // Back in browse state with no record: the failed insert was given up and does not stand in
    // the way of the next contact.
    EXPECT_EQ(Log().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Log().RecordCount(), 0);
    // A call longer than its column is no refusal: stored cut to the column.
    Send(contact(QString(60, u'K')));
    Send(contact(QStringLiteral("OK1XYZ")));
    // Two records are the cut call and OK1XYZ; the refused contact adds none.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().RecordCount() == 2; }));
    // The expected length comes from the field table, so the test follows the column if its size
    // changes.
    EXPECT_EQ(Form->LogDataModule->LogConnection().ExecuteScalar("SELECT length(Call) FROM Log WHERE Call LIKE 'KKK%'").toInt(),
              LogFieldTable()[IndexOfLogField(QStringLiteral("Call"))].Size);
    Log().Edit();
    Log().SetValue("Call", QStringLiteral("OK1XYY"));
    // Exactly 1 means that neither the refused contact nor the two stored ones reached the
    // handler, and that it was put back after the refusal too.
    EXPECT_EQ(callChanges, 1);
    Log().Cancel();
}

// A contest logger's datagrams (fixture files, as the logger writes them)
// with hostile values: a contact whose call holds a blank or a control
// character stores nothing and is told in the messages window, no box; a
// looked-up call holding a blank does not reach the QSO entry; the texts
// of a stored contact lose their control characters.
TEST_F(BroadcastReceiverFixture, ReceivedContactsPassTheReceivedValueRules)
{
    Start([](TZrIniFile& ini) { ini.WriteBool("BroadcastData", "Contact_Receive_N1MM", true); });
    ASSERT_NE(BroadcastReceiver(), nullptr);
    QString looked;
    // Reports a QSO entry as open, so an empty looked at the end cannot come from a missing entry
    // window.
    BroadcastTargets()->OnQSOEntryExists = [] { return true; };
    BroadcastTargets()->OnSetQSOEntryCall = [&](const QString& call) { looked = call; };
    auto fixture = [](const char* name) {
        QFile f(QStringLiteral(KAVRO_TEST_DATA "/broadcast/") + QLatin1String(name));
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a lambda that
        // returns a value.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    // Drops the lines queued during the start, so they do not mix with those checked below.
    MessagesQueue().GetTextAndDelete();
    Send(fixture("contactinfo-call-holding-a-blank.xml"));
    Send(fixture("contactinfo-call-holding-a-control-character.xml"));
    Send(fixture("lookupinfo-call-holding-a-blank.xml"));
    // The one contact that is to be stored goes last, so the wait for one record ends after the
    // three before it had their turn.
    Send(fixture("contactinfo-texts-holding-control-characters.xml"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().RecordCount() == 1; }));
    TZrConnection& c = Form->LogDataModule->LogConnection();
    EXPECT_EQ(c.ExecuteScalar("SELECT Call FROM Log").toString(), QStringLiteral("K1ABD"));
    EXPECT_EQ(c.ExecuteScalar("SELECT RSTR FROM Log").toString(), QStringLiteral("1 QSO: x"));
    EXPECT_EQ(c.ExecuteScalar("SELECT Name FROM Log").toString(), QStringLiteral("Ha ns"));
    EXPECT_EQ(c.ExecuteScalar("SELECT Info FROM Log").toString().left(9), QStringLiteral("tnx QSO: "));
    EXPECT_EQ(looked, QString());
    // The lines the messages window took and those still on their way.
    TShowMessagesForm* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TShowMessagesForm*>(w))
            window = m;
    // A line may already be in the window or still be queued, so both texts are joined. Without a
    // window the queue alone is searched.
    const QString told = (window ? window->MessagesEdit->Text() : QString()) + MessagesQueue().GetText();
    EXPECT_TRUE(told.contains("Received QSO not stored: the call holds a blank")) << told.toStdString();
    EXPECT_TRUE(told.contains("Received QSO not stored: the call holds a control character")) << told.toStdString();
    EXPECT_TRUE(told.contains("Received call not looked up: the call holds a blank")) << told.toStdString();
    for (const TRecordedMsg& m : RecordedMessages())
        ADD_FAILURE() << m.Caption.toStdString() << ": " << m.Text.toStdString();
}

TEST_F(BroadcastReceiverFixture, LookupFromAnAllowedSenderReachesTheQSOEntry)
{
    Start([](TZrIniFile& ini) {
        ini.WriteBool("BroadcastData", "Contact_Receive_N1MM", true);
        ini.WriteString("BroadcastData", "Receive_AllowedHosts", "192.0.2.7,127.0.0.1");
    });
    ASSERT_NE(BroadcastReceiver(), nullptr);
    QString looked;
    BroadcastTargets()->OnQSOEntryExists = [] { return true; };
    BroadcastTargets()->OnSetQSOEntryCall = [&](const QString& call) { looked = call; };
    Send("<lookupinfo><call>DL1AAA</call></lookupinfo>");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !looked.isEmpty(); }));
    EXPECT_EQ(looked, QStringLiteral("DL1AAA"));
    // A look-up only fills in the call; it stores no QSO.
    EXPECT_EQ(Log().RecordCount(), 0);
}

TEST_F(BroadcastReceiverFixture, AdifDatagramIsStoredOnceInTheActiveLog)
{
    Start([](TZrIniFile& ini) { ini.WriteBool("BroadcastData", "Contact_Receive_ADIF", true); });
    ASSERT_NE(BroadcastReceiver(), nullptr);
    const QByteArray name = QStringLiteral("Алексей").toUtf8();
    // The length is that of the UTF-8 bytes, not of the letters: the seven Cyrillic letters take
    // 14 bytes, giving <NAME:14>.
    const QByteArray record = "<CALL:5>UA3AB<QSO_DATE:8>20240305<TIME_ON:4>1200<BAND:3>20M<MODE:2>CW<NAME:" +
                              QByteArray::number(name.size()) + ">" + name + "<EOR>";
    // The parameters length covers the whole record in bytes, up to and including <EOR>.
    const QByteArray datagram = "<command:3>Log<parameters:" + QByteArray::number(record.size()) + ">" + record;
    Send(datagram);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().RecordCount() == 1; }));
    Send(datagram);  // the same QSO again: not stored twice
    // UA3AC is as long as UA3AB, so CALL:5 and the parameters length still fit. The replacement
    // works on a copy because replace changes the array in place. This new QSO also gives the wait
    // below something to end on, as the repeated one adds no record.
    Send("<command:3>Log<parameters:" + QByteArray::number(record.size()) + ">" +
         QByteArray(record).replace("UA3AB", "UA3AC"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().RecordCount() == 2; }));
    EXPECT_EQ(Form->LogDataModule->LogConnection().ExecuteScalar("SELECT Name FROM Log WHERE Call = 'UA3AB'").toString(),
              QStringLiteral("Алексей"));
    // Two records in all could also be UA3AB twice, so its own count is checked.
    EXPECT_EQ(Form->LogDataModule->LogConnection().ExecuteScalar("SELECT count(*) FROM Log WHERE Call = 'UA3AB'").toInt(), 1);
}
