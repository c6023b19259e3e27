// The radio windows on the real main window, offscreen: the frequency
// window and the radio setup dialogs from the menu, the QSO entry window's
// radio panel, and a TCI radio's frequency reaching the frequency window
// through the radio's own notification.
#include "MainFormTestStart.h"
#include "Utils/station/ProgramServices.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/links/radio/KeyingLink.h"
#include "app/links/radio/RadioLink.h"
#include "app/links/radio/InsertSpot.h"
#include "Utils/station/MyData.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/entry/QSOEntryRadioPanel.h"
#include "radio/window/FreqForm.h"
#include "radio/window/LedLabel.h"
#include "radio/RadioHooks.h"
#include "radio/window/RadioSetupForms.h"
#include "radio/keying/WinKey2SetupForm.h"
#include "radio/macros/CatMacro.h"
#include "radio/drivers/TCI.h"
#include "radio/TrxData.h"
#include "radio/cw/CWForm.h"
#include "radio/cw/MacrosSetupForm.h"
#include "radio/voice/VoiceForm.h"
#include "Utils/media/ZrMixer.h"
#include "Utils/tests/support/TestSoundServer.h"
#include <QComboBox>
#include <QSlider>
#include "app/window/HotKeyCommands.h"
#include "app/links/radio/RadioFanOut.h"
#include "contest/ContestMacros.h"
#include "qso/call/ActiveCall.h"
#include <QSpinBox>
#include <QTextEdit>
#include "radio/tests/RigctldKnob.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/net/Utils_Socket.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/EditZr.h"
#include "controls/ShowMessagesForm.h"
#include "radio/FreqText.h"
#include "spots/window/ClusterHooks.h"
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>
#include <signal.h>

namespace {

// A TCI server on 127.0.0.1 (port 0) that the test speaks for.
struct TRwTciServer {
    TRwTciServer() : Server(QStringLiteral("tci"), QWebSocketServer::NonSecureMode)
    {
        EXPECT_TRUE(Server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QObject::connect(&Server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* s = Server.nextPendingConnection()) {
                Socket = s;
                QObject::connect(s, &QWebSocket::disconnected, [this, s] {
                    if (Socket == s)
                        Socket = nullptr;
                    s->deleteLater();
                });
            }
        });
    }
    ~TRwTciServer() { Server.close(); }
    QWebSocketServer Server;
    QWebSocket* Socket = nullptr;
};

class RadioWindowsFixture : public TMainFormFixture {
protected:
    void BeforeStart() override
    {
        MainCommandHooks() = TMainCommandHooks();
        InstallRadioLink();
    }
    void AfterStart() override
    {
        ASSERT_NE(MainMenu(), nullptr);
        ASSERT_NE(Trx(), nullptr);
        if (ProgramState() != psWorking) {
            SetProgramState(psLoaded);
            SetProgramState(psWorking);
        }
        ClearRecordedMessages();
    }
    void AfterStop() override { MainCommandHooks() = TMainCommandHooks(); }
    // The QSO entry window from its menu item, and its radio panel.
    static void OpenQSOEntry(TQSOEntryForm*& entry, TQSOEntryRadioPanel*& panel)
    {
        MainMenu()->RunWindowCommand(QStringLiteral("QSOEntryMenu"), true);
        entry = QSOEntryForm();
        ASSERT_NE(entry, nullptr);
        panel = nullptr;
        for (QWidget* w : entry->findChildren<QWidget*>())
            if (auto* p = dynamic_cast<TQSOEntryRadioPanel*>(w))
                panel = p;
        ASSERT_NE(panel, nullptr);
    }
    // Radio 1 switched to TCI from the main window, on `server` (the
    // back end's name in its CAT settings when given); its driver once
    // connected, else none.
    TTCI* OpenTCIRadio1(TRwTciServer& server, const QString& name = QString())
    {
        {
            TZrIniFile f(Data + QStringLiteral("INI/CAT/TCI1.ini"));
            f.WriteString(QString(), QStringLiteral("Address"), QStringLiteral("127.0.0.1"));
            f.WriteInteger(QString(), QStringLiteral("Port"), server.Server.serverPort());
            f.WriteInteger(QString(), QStringLiteral("RadioNumber"), 1);
            if (!name.isEmpty())
                f.WriteString(QStringLiteral("CATSetup"), QStringLiteral("TCIName"), name);
            f.SaveAnyWay();
        }
        MainMenu()->Item(QStringLiteral("NoneRadio1Menu"))->setChecked(false);
        MainCommands()->ReInitCAT(1, catTCI);
        if (Trx()->TrxData(1).CATType != catTCI)
            return nullptr;
        auto* tci = dynamic_cast<TTCI*>(Trx()->TrxData(1).Driver());
        return tci && ProcessEventsUntil([&] { return server.Socket && tci->Connected(); }, 5000) ? tci : nullptr;
    }
    static TFreqForm* FreqWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TFreqForm*>(w); f && f->isVisible())
                return f;
        return nullptr;
    }
    // Triggers a menu item and answers the modal dialog it opens.
    template <typename TDialog>
    QString AnswerModal(const QString& item, bool accept)
    {
        QString caption;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<TDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            caption = dialog->windowTitle();
            accept ? dialog->accept() : dialog->reject();
        });
        QAction* a = MainMenu()->Item(item);
        EXPECT_NE(a, nullptr) << item.toStdString();
        if (a)
            a->trigger();
        return caption;
    }

};

}  // namespace

TEST_F(RadioWindowsFixture, FreqMenuOpensAndClosesTheFrequencyWindow)
{
    MainMenu()->RefreshItemStates();
    QAction* item = MainMenu()->Item(QStringLiteral("FreqMenu"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    TFreqForm* freq = FreqWindow();
    ASSERT_NE(freq, nullptr);
    EXPECT_TRUE(freq->isWindow());
    EXPECT_TRUE(item->isChecked());
    // The form hook's "Stay on top" heads the pop-up; the LED items follow.
    QStringList captions;
    for (QAction* a : freq->PopupMenu()->actions())
        captions << a->text();
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_EQ(captions.first(), QStringLiteral("Stay on top"));
    for (const char* c : {"RXFreq: Visible segments color", "RXFreq: Invisible segments color", "RXFreq: Back color",
                          "RXFreq: Show invisible segments", "RXFreq: Number of digits in Freq (8..10)",
                          "TXFreq: Back color", "TXFreq: Number of digits in Freq (8..10)"})
        EXPECT_TRUE(captions.contains(QString::fromLatin1(c))) << c;
    // The menu item again closes (and frees) it.
    QPointer<TFreqForm> guard = freq;
    item->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_FALSE(item->isChecked());
}

TEST_F(RadioWindowsFixture, FrequencyWindowLedItemsStoreInTheViewFile)
{
    MainMenu()->Item(QStringLiteral("FreqMenu"))->trigger();
    TFreqForm* freq = FreqWindow();
    ASSERT_NE(freq, nullptr);
    ASSERT_TRUE(Form->ViewIni);
    TFreqFormHooks& hooks = FreqFormHooks();
    const auto oldInput = ProgramServices().InputNumber;
    hooks.ChooseColour = [](QColor& c) {
        c = QColor(0x10, 0x20, 0x30);
        return true;
    };
    int askedMin = 0, askedMax = 0;
    QString askedCaption;
    ProgramServices().InputNumber = [&](const QString& caption, const QString&, int minValue, int maxValue, int& value) {
        askedCaption = caption;
        askedMin = minValue;
        askedMax = maxValue;
        value = 8;
        return true;
    };
    freq->ShowInvisible[0]->setChecked(true);
    freq->ChooseLedColour(0, 1);  // unlit colour: also hides the unlit segments
    EXPECT_EQ(Form->ViewIni->ReadInteger(QStringLiteral("FreqForm"), QStringLiteral("RXUnvisibleSegColor"), 0, false),
              0x302010);
    EXPECT_FALSE(freq->ShowInvisible[0]->isChecked());
    EXPECT_EQ(freq->RXFreqLabel->InvisibleColor, QColor(0x10, 0x20, 0x30));
    freq->AskDigitCount(1);
    EXPECT_EQ(askedCaption, QStringLiteral("Segment thick"));
    EXPECT_EQ(askedMin, 8);
    EXPECT_EQ(askedMax, 10);
    EXPECT_EQ(Form->ViewIni->ReadInteger(QStringLiteral("FreqForm"), QStringLiteral("TXNumCount"), 0, false), 8);
    // A cancelled choice stores nothing.
    hooks.ChooseColour = [](QColor&) { return false; };
    freq->ChooseLedColour(1, 2);
    EXPECT_EQ(Form->ViewIni->ReadInteger(QStringLiteral("FreqForm"), QStringLiteral("TXBackColor"), -1, false), -1);
    hooks.ChooseColour = nullptr;
    ProgramServices().InputNumber = oldInput;
}

TEST_F(RadioWindowsFixture, RadioSetupItemsOpenTheGeneralDialogOfTheirRadio)
{
    MainMenu()->RefreshItemStates();
    for (int radio = 1; radio <= 2; ++radio) {
        const QString item = QStringLiteral("Radio%1SetupMenu").arg(radio);
        ASSERT_NE(MainMenu()->Item(item), nullptr);
        EXPECT_TRUE(MainMenu()->Item(item)->isEnabled()) << radio;
        EXPECT_EQ(AnswerModal<TGeneralRadioSetupForm>(item, false), QStringLiteral("Radio%1 Setup").arg(radio));
    }
    // OK reopens the radio with the stored back end: none stored, no radio.
    EXPECT_EQ(AnswerModal<TGeneralRadioSetupForm>(QStringLiteral("Radio1SetupMenu"), true), QStringLiteral("Radio1 Setup"));
    EXPECT_EQ(Trx()->TrxData(1).CATType, catNoRadio);
    EXPECT_TRUE(MainMenu()->Item(QStringLiteral("NoneRadio1Menu"))->isChecked());
}

TEST_F(RadioWindowsFixture, QSOEntryWindowHasItsRadioPanelAndItems)
{
    TQSOEntryForm* entry = nullptr;
    TQSOEntryRadioPanel* panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenQSOEntry(entry, panel));
    // In the window's column of panels, on top (not loose at 0,0 over the fields).
    int placedAt = -1;
    for (QLayout* layout : entry->findChildren<QLayout*>())
        if (layout->indexOf(panel) >= 0)
            placedAt = layout->indexOf(panel);
    EXPECT_EQ(placedAt, 0);
    QStringList names;
    for (QAction* a : entry->PopupMenu->actions())
        names << a->objectName();
    EXPECT_TRUE(names.contains(QStringLiteral("SetFreqStepMenu")));
    EXPECT_TRUE(names.contains(QStringLiteral("SetupCWModesMenu")));
    // The call-edit command reaches the radio: 7074 tunes the no-radio radio.
    ASSERT_TRUE(QSOEntryHooks().CallEditCommand);
    EXPECT_TRUE(QSOEntryHooks().CallEditCommand(QStringLiteral("7074")));
    EXPECT_EQ(Trx()->Active().TrxFreqRx(), 7074000u);
    // The radio's change reaches the panel, in the program's frequency
    // format (megahertz with 4 decimals unless the settings say otherwise).
    EXPECT_TRUE(ProcessEventsUntil([&] { return panel->FreqLabel->text() == FromFreqToVisibleStr(7.074); }, 5000))
        << panel->FreqLabel->text().toStdString();
}

// The QSO entry window follows the radio's frequency and mode through the
// fan-out's slot for it; while a contest window is open the fan-out tells
// that window instead, and the entry panel is left alone.
TEST_F(RadioWindowsFixture, QSOEntryFollowsTheRadioUnlessAContestIsOpen)
{
    TQSOEntryForm* entry = nullptr;
    TQSOEntryRadioPanel* panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenQSOEntry(entry, panel));
    ASSERT_TRUE(RadioWindowSlots().QSOEntryCatProc);
    TTrxData& radio = Trx()->Active();
    radio.SetTrxFreqRx(14025000);
    radio.SetModeName(QStringLiteral("CW"), 14025000);
    EXPECT_TRUE(ProcessEventsUntil([&] { return panel->FreqLabel->text() == FromFreqToVisibleStr(14.025); }, 5000))
        << panel->FreqLabel->text().toStdString();
    EXPECT_TRUE(ProcessEventsUntil([&] { return panel->ModeLabel->text() == QStringLiteral("CW"); }, 5000));

    // A contest window (as the fan-out sees one): its slot is called, not the entry's.
    const auto contestOptions = RadioWindowSlots().ContestOptions;
    const auto contestCatProc = RadioWindowSlots().ContestCatProc;
    int contestTold = 0;
    RadioWindowSlots().ContestOptions = [] { return std::optional<TCallFollowOptions>(TCallFollowOptions{}); };
    RadioWindowSlots().ContestCatProc = [&] { ++contestTold; };
    radio.SetTrxFreqRx(7030000);
    EXPECT_TRUE(ProcessEventsUntil([&] { return contestTold > 0; }, 5000));
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_EQ(panel->FreqLabel->text(), FromFreqToVisibleStr(14.025));
    RadioWindowSlots().ContestOptions = contestOptions;
    RadioWindowSlots().ContestCatProc = contestCatProc;

    radio.SetTrxFreqRx(3510000);
    EXPECT_TRUE(ProcessEventsUntil([&] { return panel->FreqLabel->text() == FromFreqToVisibleStr(3.51); }, 5000))
        << panel->FreqLabel->text().toStdString();
}

// The macro words read and drive the running windows: the QSO entry
// window's call, a hot key's CAT macro, its wipe key; "WinKey2 setup" of the
// radio setup opens the WinKeyer dialog of that radio.
TEST_F(RadioWindowsFixture, MacroWordsAndTheWinKeyerDialogReachTheWindows)
{
    const TRadioHooks savedRadioHooks = RadioHooks();
    InstallKeyingLink();  // main()'s step; the fixture makes only the radio link
    MainMenu()->RunWindowCommand(QStringLiteral("QSOEntryMenu"), true);
    TQSOEntryForm* entry = QSOEntryForm();
    ASSERT_NE(entry, nullptr);
    entry->SetQSOEntryCall(QStringLiteral("DL1ABC"));
    QString text = QStringLiteral("[CALL] TU [NOSUCHWORD][TX]");
    ExpandMacroFields(text);
    EXPECT_EQ(text, QStringLiteral("DL1ABC TU [TX]"));

    MainCommands()->DoKeyCommand(QStringLiteral("[SETFREQ:7025]"));
    EXPECT_EQ(Trx()->Active().TrxFreqTx(), 7025000u);
    int pos = 0;
    QString name, args;
    EXPECT_TRUE(ExecuteCatMacroCommand(QStringLiteral("[WIPE] CQ"), pos, name, args));
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(entry->CallEdit->Text(), QString());

    // Radio setup > Radio2 > "WinKey2 setup": the dialog over the setup dialog.
    QString caption;
    Qt::WindowFlags flags;
    QSize size;
    bool overSetup = false;
    QTimer::singleShot(0, [&] {
        auto* setup = dynamic_cast<TGeneralRadioSetupForm*>(QApplication::activeModalWidget());
        if (!setup)
            return;
        QTimer::singleShot(0, [&, setup] {
            if (auto* d = dynamic_cast<TWinKey2SetupForm*>(QApplication::activeModalWidget())) {
                caption = d->windowTitle();
                flags = d->windowFlags();
                size = d->size();
                overSetup = d->parentWidget() == setup;
                d->reject();
            }
        });
        // Its button serves a CW port of kind WinKey2.
        auto* onePort = setup->findChild<QCheckBox*>(QStringLiteral("OnePortCWPTTCheckBox"));
        auto* cwKind = setup->findChild<QComboBox*>(QStringLiteral("CWPortTypeComboBox"));
        auto* button = setup->findChild<QPushButton*>(QStringLiteral("WinKey2SetupButton"));
        if (!onePort || !cwKind || !button)
            return setup->reject();
        onePort->setChecked(false);
        cwKind->setCurrentText(QStringLiteral("WinKey2"));
        if (button->isEnabled())
            button->click();
        setup->reject();
    });
    MainMenu()->Item(QStringLiteral("Radio2SetupMenu"))->trigger();
    EXPECT_EQ(caption, QStringLiteral("WinKey2 setup"));
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(overSetup);
    EXPECT_GE(size.width(), 300);
    EXPECT_GE(size.height(), 200);
    RadioHooks() = savedRadioHooks;
}

TEST_F(RadioWindowsFixture, TciFrequencyReachesTheFrequencyWindow)
{
    TRwTciServer server;
    MainMenu()->Item(QStringLiteral("FreqMenu"))->trigger();
    TFreqForm* freq = FreqWindow();
    ASSERT_NE(freq, nullptr);
    ASSERT_NE(OpenTCIRadio1(server), nullptr);
    // The connection ticks the radio's TCI item (queued to the main thread).
    QAction* tick = MainMenu()->Item(QStringLiteral("TCIRadio1Menu"));
    ASSERT_NE(tick, nullptr);
    EXPECT_TRUE(ProcessEventsUntil([&] { return tick->isChecked(); }, 5000));
    server.Socket->sendTextMessage(QStringLiteral("vfo:0,0,14074000;"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return freq->RXFreqLabel->Text() == QStringLiteral("014 074.000"); }, 5000))
        << freq->RXFreqLabel->Text().toStdString();
    // Another receiver's announcement is not ours; the next of ours is shown.
    server.Socket->sendTextMessage(QStringLiteral("vfo:1,0,3500000;"));
    server.Socket->sendTextMessage(QStringLiteral("vfo:0,0,7074000;"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return freq->RXFreqLabel->Text() == QStringLiteral("007 074.000"); }, 5000))
        << freq->RXFreqLabel->Text().toStdString();
    EXPECT_EQ(Trx()->TrxData(1).TrxFreqRx(), 7074000u);
    MainCommands()->DeinitCAT(1);
}

// The QSO entry window's radio pop-up shows the back end each radio uses
// as the main window's items do: each item of the same name with the same
// caption (a name from the radio's CAT settings) and tick, also once the
// main window switched radio 1 to TCI.
TEST_F(RadioWindowsFixture, QSOEntryRadioItemsTakeTheMainWindowsCaptionsAndTicks)
{
    TRwTciServer server;
    TQSOEntryForm* entry = nullptr;
    TQSOEntryRadioPanel* panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenQSOEntry(entry, panel));
    auto entryItem = [&](const QString& name) { return panel->RadioMenu->findChild<QAction*>(name); };
    // Every back-end item of both radios whose caption or tick differs from the main window's.
    auto differing = [&] {
        QStringList out;
        for (int radio = 1; radio <= 2; ++radio)
            for (const char* backEnd : {"CatZr", "OmniRig", "TCI", "Hamlib", "Flrig", "None"}) {
                const QString name = QString::fromLatin1(backEnd) + QStringLiteral("Radio%1Menu").arg(radio);
                QAction* main = MainMenu()->Item(name);
                QAction* own = entryItem(name);
                if (!main || !own || own->text() != main->text() || own->isChecked() != main->isChecked())
                    out << name + u'=' + (own ? own->text() : QStringLiteral("<none>"));
            }
        return out;
    };
    ASSERT_NE(entryItem(QStringLiteral("NoneRadio1Menu")), nullptr);
    EXPECT_TRUE(entryItem(QStringLiteral("NoneRadio1Menu"))->isChecked());
    EXPECT_EQ(entryItem(QStringLiteral("HamlibRadio2Menu"))->text(), QStringLiteral("Hamlib2"));
    EXPECT_EQ(differing(), QStringList());
    ASSERT_NE(OpenTCIRadio1(server, QStringLiteral("Flex 6600")), nullptr);
    QAction* tciItem = entryItem(QStringLiteral("TCIRadio1Menu"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return tciItem->isChecked(); }, 5000));
    EXPECT_EQ(tciItem->text(), QStringLiteral("Flex 6600"));
    EXPECT_FALSE(entryItem(QStringLiteral("NoneRadio1Menu"))->isChecked());
    EXPECT_EQ(differing(), QStringList());
    MainCommands()->DeinitCAT(1);
}

// A wheel turn over the CW window's transmit pane goes to the QSO entry
// window: one step of its wheel (100 Hz) up or down, the pane not scrolled.
TEST_F(RadioWindowsFixture, AWheelTurnOverTheCWTransmitPaneTunesAsTheQSOEntryWheel)
{
    TQSOEntryForm* entry = nullptr;
    TQSOEntryRadioPanel* panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenQSOEntry(entry, panel));
    ASSERT_TRUE(MainMenu()->RunWindowCommand(QStringLiteral("CWMenu"), true));
    ASSERT_NE(CWForm(), nullptr);
    TTrxData& radio = Trx()->Active();
    radio.SetTrxFreqRx(14025000);
    QWidget* pane = CWForm()->GetCurrentTxWindow()->viewport();
    auto turn = [&](int delta) {
        const QPointF at(10, 10);
        QWheelEvent wheel(at, pane->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane, &wheel);
    };
    turn(120);
    EXPECT_EQ(radio.TrxFreqRx(), 14025100u);
    turn(-120);
    turn(-120);
    EXPECT_EQ(radio.TrxFreqRx(), 14024900u);
    entry->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(QSOEntryForm(), nullptr);
    turn(120);  // without the entry window nothing tunes
    EXPECT_EQ(radio.TrxFreqRx(), 14024900u);
}

// The frequency window's lock mark shows the lock at once: taken by the
// window's own lock, gone the moment a spot click lets go of it, before a
// TCI radio tells its new frequency.
TEST_F(RadioWindowsFixture, TheFrequencyWindowsLockMarkGoesTheMomentTheLockIsLetGo)
{
    TRwTciServer server;
    MainMenu()->Item(QStringLiteral("FreqMenu"))->trigger();
    TFreqForm* freq = FreqWindow();
    ASSERT_NE(freq, nullptr);
    ASSERT_NE(OpenTCIRadio1(server), nullptr);
    server.Socket->sendTextMessage(QStringLiteral("vfo:0,0,14025000;"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Trx()->TrxData(1).TrxFreqRx() == 14025000u; }, 5000));
    freq->ToggleLock();
    ASSERT_TRUE(LockedFreq().Locked);
    EXPECT_FALSE(freq->LLabel->isHidden());
    InsertSpot(QStringLiteral("DL1ABC"), QString(), 14030000, QStringLiteral("CW"), true);
    EXPECT_FALSE(LockedFreq().Locked);
    EXPECT_TRUE(freq->LLabel->isHidden());
    MainCommands()->DeinitCAT(1);
}

// A radio on a real rigctld dummy in the running main window: it starts
// (rigctld told to 14.074 USB) with the mode from the band plan, which sets
// the radio's data mode PKTUSB, never RTTY. Then rigctld stalls past the
// reply time-out (SIGSTOP) and goes on (SIGCONT): the messages window says
// so, the conversation starts afresh and the frequency window follows the
// radio again instead of staying on the old frequency.
class RadioWindowsRigctld : public RadioWindowsFixture {};

TEST_F(RadioWindowsRigctld, StallAndDataModeInTheRunningWindow)
{
    QTcpServer free;
    ASSERT_TRUE(free.listen(QHostAddress::LocalHost, 0));
    const uint16_t port = free.serverPort();
    free.close();
    QProcess rigctld;
    rigctld.start(QStandardPaths::findExecutable(QStringLiteral("rigctld")),
                  {"-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", QString::number(port)});
    ASSERT_TRUE(rigctld.waitForStarted(5000));
    ASSERT_TRUE(WaitForCondition(10000, [port] { return LoopbackPortListening(port); }));
    TRigctldKnob knob(port);  // the operator at the radio
    ASSERT_TRUE(knob.Connected());
    ASSERT_EQ(knob.Ask("F 14074000"), "RPRT 0");
    ASSERT_EQ(knob.Ask("M USB 0"), "RPRT 0");
    {
        TZrIniFile f(Data + QStringLiteral("INI/CAT/Hamlib1.ini"));
        f.WriteInteger(QStringLiteral("RIGSetup"), QStringLiteral("NetworkRadio"), 1);
        f.WriteString(QStringLiteral("RIGSetup"), QStringLiteral("NetAddress"), QStringLiteral("127.0.0.1"));
        f.WriteInteger(QStringLiteral("RIGSetup"), QStringLiteral("NetPort"), port);
        f.WriteInteger(QStringLiteral("RIGSetup"), QStringLiteral("StatusCommandPollInterval"), 100);
        f.WriteInteger(QStringLiteral("RIGSetup"), QStringLiteral("SetCommandPollInterval"), 0);
        f.WriteInteger(QStringLiteral("RIGSetup"), QStringLiteral("Timeout"), 700);
        f.SaveAnyWay();
    }
    {
        // The shipped band plan, as a log holds it: 14,070 to 14,101 kHz is
        // a digital segment on USB.
        TZrConnection bands;
        QString error;
        CreateAccessDatabase(FDir.path() + QStringLiteral("/bands.kvr2"), error);
        ASSERT_TRUE(OpenADOConnection(bands, FDir.path() + QStringLiteral("/bands.kvr2"))) << error.toStdString();
        ASSERT_TRUE(RebuildBandsTableFromBandPlan(FDir.path() + QStringLiteral("/program/"), bands));
        ASSERT_TRUE(RebuildModesTableFromFile(FDir.path() + QStringLiteral("/program/"), bands));
        LoadBandModeTables(bands, nullptr, nullptr);
    }
    MainMenu()->Item(QStringLiteral("FreqMenu"))->trigger();
    TFreqForm* freq = FreqWindow();
    ASSERT_NE(freq, nullptr);
    MainMenu()->Item(QStringLiteral("NoneRadio1Menu"))->setChecked(false);
    Trx()->TrxData(1).SetModeFrom(TModeFrom::mfBandMap);
    MainCommands()->ReInitCAT(1, catHamlib);
    ASSERT_EQ(Trx()->TrxData(1).CATType, catHamlib);
    EXPECT_TRUE(ProcessEventsUntil([&] { return freq->RXFreqLabel->Text() == QStringLiteral("014 074.000"); }, 10000))
        << freq->RXFreqLabel->Text().toStdString();
    EXPECT_TRUE(ProcessEventsUntil([&] { return knob.Ask("m", 2) == "PKTUSB"; }, 10000));

    TShowMessagesForm* messages = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = dynamic_cast<TShowMessagesForm*>(w))
            messages = m;
    ASSERT_NE(messages, nullptr);
    ASSERT_EQ(::kill(pid_t(rigctld.processId()), SIGSTOP), 0);
    const bool told = ProcessEventsUntil([&] { return messages->MessagesEdit->Text().contains("did not answer"); }, 10000);
    ASSERT_EQ(::kill(pid_t(rigctld.processId()), SIGCONT), 0);
    EXPECT_TRUE(told) << messages->MessagesEdit->Text().toStdString();
    EXPECT_TRUE(messages->MessagesEdit->Text().contains("Radio1: rigctld 127.0.0.1:" + QString::number(port)));

    ASSERT_EQ(knob.Ask("F 7040000"), "RPRT 0");
    EXPECT_TRUE(ProcessEventsUntil([&] { return freq->RXFreqLabel->Text() == QStringLiteral("007 040.000"); }, 10000))
        << freq->RXFreqLabel->Text().toStdString();
    EXPECT_EQ(Trx()->TrxData(1).TrxFreqRx(), 7040000u);
    MainCommands()->DeinitCAT(1);
    rigctld.kill();
    rigctld.waitForFinished(5000);
}

TEST_F(RadioWindowsFixture, CWMenuOpensTheCWWindowThatTheOtherWindowsReach)
{
    MainMenu()->RefreshItemStates();
    QAction* item = MainMenu()->Item(QStringLiteral("CWMenu"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    TCWForm* cw = CWForm();
    ASSERT_NE(cw, nullptr);
    EXPECT_TRUE(cw->isWindow());
    EXPECT_TRUE(cw->isVisible());
    EXPECT_EQ(cw->windowTitle(), QStringLiteral("CW"));
    EXPECT_GE(cw->width(), 400);
    EXPECT_GE(cw->height(), 200);
    EXPECT_EQ(HotKeyWindows().CW.Open(), cw);
    EXPECT_EQ(HotKeyWindows().CW.TxWindow(), cw->TxWindow);
    // The main window's text, the contest window's sink and the speed label reach it.
    ASSERT_TRUE(MainCommandHooks().SendCWText);
    MainCommandHooks().SendCWText(QStringLiteral("QRL?"));
    EXPECT_TRUE(cw->TxText().contains(QStringLiteral("QRL?")));
    ASSERT_TRUE(ContestMacrosHooks().CWSendText);
    ASSERT_TRUE(QSOEntryRadioHooks().CWWindowSpeed);
    cw->SpeedEdit->setValue(125);
    EXPECT_EQ(QSOEntryRadioHooks().CWWindowSpeed(), 125);
    // Hot key 1002 raises the speed by 5.
    EXPECT_TRUE(HotKeyWindows().CW.HotKeys(1002));
    EXPECT_EQ(cw->SpeedEdit->value(), 130);
    // Auto CQ is reached by the current call's stop.
    ASSERT_TRUE(ActiveCallHooks().AutoCQRunning);
    cw->SetAutoCQ(true);
    EXPECT_TRUE(ActiveCallHooks().AutoCQRunning(TAutoCQWindow::CW));
    ActiveCallHooks().SwitchAutoCQOff(TAutoCQWindow::CW);
    EXPECT_FALSE(cw->AutoCQ());
    // A right click's editor on a contest button is the macro editor.
    ASSERT_TRUE(ContestMacrosHooks().EditMacro);
    TZrIniFile file(FDir.path() + QStringLiteral("/macros.ini"));
    QString title;
    QTimer::singleShot(0, [&] {
        if (auto* d = dynamic_cast<TMacrosSetupForm*>(QApplication::activeModalWidget())) {
            title = d->windowTitle();
            d->reject();
        }
    });
    EXPECT_FALSE(ContestMacrosHooks().EditMacro(file, QStringLiteral("CWMacros"), QStringLiteral("F2"), QFont(),
                                                QStringLiteral("F2"), QStringLiteral("CW Macros")));
    EXPECT_EQ(title, QStringLiteral("CW Macros"));
    // The cluster window's telnet buttons use the same editor on the main settings.
    ASSERT_TRUE(ClusterHooks().EditMacro);
    QTimer::singleShot(0, [&] {
        if (auto* d = dynamic_cast<TMacrosSetupForm*>(QApplication::activeModalWidget())) {
            d->CaptionEdit->setText(QStringLiteral("Filter"));
            d->MacroMemo->setPlainText(QStringLiteral("SH/FILTER"));
            d->OKButton->click();
        }
    });
    ClusterHooks().EditMacro(nullptr, QStringLiteral("TelnetMacros"), QStringLiteral("F3"), QFont());
    EXPECT_EQ(Form->MainIni->ReadString(QStringLiteral("TelnetMacros"), QStringLiteral("F3Caption"), QString()),
              QStringLiteral("Filter"));
    // "Set Macros file": a file of INI/ becomes the CW macro file.
    {
        TZrIniFile other(Form->DataFolder() + QStringLiteral("INI/ContestCW.ini"));
        other.WriteString(QStringLiteral("CWMacros"), QStringLiteral("F1Caption"), QStringLiteral("CQ TEST"));
        other.SaveAnyWay();
    }
    EXPECT_TRUE(cw->SetMacrosFile(Form->DataFolder() + QStringLiteral("INI/ContestCW.ini")));
    EXPECT_EQ(Form->MainIni->ReadString(QStringLiteral("MacrosFiles"), QStringLiteral("CWMacros"), QString()),
              QStringLiteral("ContestCW.ini"));
    EXPECT_EQ(QFileInfo(Form->CWMacrosIni->FileName()).fileName(), QStringLiteral("ContestCW.ini"));
    EXPECT_EQ(cw->MacroButtons[0]->text(), QStringLiteral("CQ TEST"));
    ClearRecordedMessages();
    EXPECT_FALSE(cw->SetMacrosFile(FDir.path() + QStringLiteral("/elsewhere.ini")));
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(QFileInfo(Form->CWMacrosIni->FileName()).fileName(), QStringLiteral("ContestCW.ini"));
    // The menu item hides the window; it stays for the view.
    item->trigger();
    EXPECT_FALSE(cw->isVisible());
    EXPECT_EQ(CWForm(), cw);
}

namespace {
// The voice keyer's devices and level on the private sound server.
class VoiceWindowFixture : public RadioWindowsFixture {
protected:
    static void SetUpTestSuite() { TTestSoundServer::Instance(); }
};
}  // namespace

TEST_F(VoiceWindowFixture, VoiceMenuOpensTheVoiceKeyerOnTheSoundDevices)
{
    ASSERT_TRUE(TTestSoundServer::Instance().Started()) << TTestSoundServer::Instance().Error().toStdString();
    MainMenu()->RefreshItemStates();
    QAction* item = MainMenu()->Item(QStringLiteral("VoiceMenu"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    TVoiceForm* voice = VoiceForm();
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->isWindow());
    EXPECT_TRUE(voice->isVisible());
    EXPECT_EQ(voice->windowTitle(), QStringLiteral("VoiceZr"));
    EXPECT_GE(voice->width(), 300);
    EXPECT_EQ(HotKeyWindows().Voice.Open(), voice);
    EXPECT_GE(voice->OutputBox->findText(TTestSoundServer::SinkADescription), 0);
    EXPECT_GE(voice->InputBox->findText(TTestSoundServer::MicDescription), 0);
    EXPECT_TRUE(voice->TXMixer && voice->TXMixer->MixerActive());
    EXPECT_TRUE(voice->TXLevelBar->isEnabled());
    // The contest window's F-keys play through it; an empty key plays nothing.
    ASSERT_TRUE(ContestMacrosHooks().VoicePlayFileForMacros);
    ClearRecordedMessages();
    ContestMacrosHooks().VoicePlayFileForMacros(QStringLiteral("nosuchfile"));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("not found!")));
    item->trigger();  // closes (and frees) it
    EXPECT_EQ(VoiceForm(), nullptr);
}
