// The voice keyer and the recorder panel on the private sound server: the
// macro items as a table, a keyed macro of two spoken files heard on the
// sink's monitor, a recording from the microphone, auto CQ keyed around
// its file, and the real Delmique driven by the panel.
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/media/WaveFile.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/ProgramServices.h"
#include "Utils/tests/support/SoundTestFixture.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/TrxData.h"
#include "radio/voice/RecorderForm.h"
#include "radio/voice/VoiceForm.h"
#include "radio/voice/VoiceMacroText.h"
#include "Utils/media/WavePlayer.h"
#include "Utils/media/WaveRecorder.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(VoiceMacroItems, SeparatorsWordsAndNames)
{
    struct TCase {
        const char* Text;
        QStringList Items;  // "!word" commands, plain names files
    };
    // A bracket ends a file name even without a semicolon, and inner brackets belong to the outer
    // command, so CATCMD keeps [MYCALL] whole. Empty items and line breaks are skipped. An
    // unclosed bracket swallows the rest, including the b after the semicolon.
    const TCase cases[] = {
        {"[TX];a;b;[RX]", {"!TX", "a", "b", "!RX"}},
        {";\nfirst", {"first"}},
        {"cq[RX]", {"cq", "!RX"}},
        {"[SETFREQ:14200][CATCMD:[MYCALL]] call.wav", {"!SETFREQ:14200", "!CATCMD:[MYCALL]", "call.wav"}},
        {"a;[unclosed;b", {"a"}},
        {"", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        QString rest = QString::fromLatin1(c.Text);
        QStringList got;
        // Each call takes its item off the front of rest. The limit of 20 turns an item that is
        // never taken off into a failed check and not an endless loop.
        for (int guard = 0; guard < 20; ++guard) {
            const TVoiceItem item = TakeVoiceItem(rest);
            if (item.Kind == TVoiceItem::End)
                break;
            got << (item.Kind == TVoiceItem::Command ? u'!' + item.Text : item.Text);
        }
        EXPECT_EQ(got, c.Items);
        EXPECT_TRUE(rest.isEmpty());
    }
    // A bare name gets the VoiceMacros folder and .wav; a full path with its own extension stays
    // as it is.
    EXPECT_EQ(CompleteVoiceFileName("/d/", "cq"), "/d/VoiceMacros/cq.wav");
    EXPECT_EQ(CompleteVoiceFileName("/d/", "/x/cq.mp3"), "/x/cq.mp3");
    // The name is day, month, year, then the time, each padded with zeros: 7 March 2026, 9:05:01
    // gives 07032026_090501.
    EXPECT_EQ(AutoRecordFileName("/d/", QDateTime(QDate(2026, 3, 7), QTime(9, 5, 1))),
              "/d/VoiceMacros/07032026_090501.wav");
}

// Events collects two sources in one list: keying arrives from the radio's notifications, file
// starts from polling the player in RunUntilIdle. Tests compare the whole list, so the order of
// keying and playing is checked too.
struct VoiceKeyer : TSoundServerTest {
    TRadioTestEnv Env;
    TTrx Pair;
    std::unique_ptr<TZrIniFile> Macros;
    std::unique_ptr<TVoiceForm> Form;
    QStringList Events;  // "TX", "RX", "play <file>" in the order they came
    QString Folder;

    void SetUp() override
    {
        TSoundServerTest::SetUp();
        Folder = Env.Dir.path() + "/VoiceMacros/";
        QDir().mkpath(Folder);
        // Has to be on disk before the radio is opened, since OpenCwPtt takes the port type from
        // it.
        Env.WriteCATFile("NoRadio", "[CWPTTSetup]\r\nPortType=PTT via CAT\r\n");
        SetTrx(&Pair);
        Pair.Active().OpenRadio(catNoRadio);
        Pair.Active().OpenCwPtt();
        ASSERT_TRUE(Pair.Active().PTTviaCAT());
        Pair.Active().OnTrxDataChange = [this](TTrxData* trx, uint32_t mask) {
            if (mask & cdTx)
                Events << (trx->TxOn() ? "TX" : "RX");
        };
        Macros = std::make_unique<TZrIniFile>(Env.IniFolder() + "VoiceMacros.ini");
        VoiceFormHooks().MacrosFile = [this] { return Macros.get(); };
        Form = std::make_unique<TVoiceForm>(nullptr, Env.ViewIni.get());
        Form->OutputBox->setCurrentText(TTestSoundServer::SinkADescription);
        Form->InputBox->setCurrentText(TTestSoundServer::MicDescription);
        // A box that does not offer this text silently keeps its old choice, so the selection is
        // checked before anything is played.
        ASSERT_EQ(Form->OutputBox->currentText(), TTestSoundServer::SinkADescription);
    }
    void TearDown() override
    {
        // The form can be missing here: a failed assertion ends SetUp early, yet TearDown still
        // runs.
        if (Form)
            Form->EscClick(0);
        Form.reset();
        Pair.Active().OnTrxDataChange = nullptr;
        Pair.Active().CloseRadio();
        SetTrx(nullptr);
        // The hooks and services hold lambdas that refer to this fixture or to locals of a test,
        // so they go back to their defaults.
        VoiceFormHooks() = TVoiceFormHooks();
        ProgramServices() = TProgramServices();
    }
    // A spoken file of espeak-ng in VoiceMacros/; its length in ms.
    int64_t Speak(const QString& name, const QString& words)
    {
        const QString file = Folder + name + ".wav";
        EXPECT_EQ(QProcess::execute("espeak-ng", {"-w", file, words}), 0);
        return ReadWaveInfo(file).LengthMs();
    }
    // Runs the event loop until the macro is done, noting each file as it starts.
    bool RunUntilIdle(int timeoutMs)
    {
        QString playing;
        return ProcessEventsUntil(
            [&] {
                // A file is noted only when the polled name changes, so the same file played twice
                // without a gap between polls would appear once.
                const QString now = Form->Player->Playing() ? QFileInfo(Form->Player->FileName()).baseName() : QString();
                if (now != playing && !now.isEmpty())
                    Events << "play " + now;
                playing = now;
                // All three conditions are needed: the player can be idle between two files of a
                // macro, and the radio may still be keyed after the last one.
                return !Form->Player->Playing() && Form->CurrentMacrosStr().isEmpty() && !Pair.Active().TxOn();
            },
            timeoutMs);
    }
};

TEST_F(VoiceKeyer, KeyedMacroPlaysBothFilesThenUnkeys)
{
    const int64_t a = Speak("alpha", "CQ contest"), b = Speak("bravo", "delta lima one");
    ASSERT_GT(a, 300);
    ASSERT_GT(b, 300);
    Macros->WriteString("VoiceMacros", "F1", "[TX];alpha;bravo;[RX]");
    // The recording of the sink starts before the button is pressed, so the beginning of the first
    // file is not lost.
    TTestSoundServer::TMonitorRecording monitor;
    const QString raw = Env.Dir.path() + "/monitor.raw";
    ASSERT_TRUE(monitor.Start(TTestSoundServer::SinkA, raw)) << monitor.Error().toStdString();
    Form->ButtonClick(1, 0);
    // Buttons are numbered from 1 in ButtonClick but from 0 in the array, so F1 is Buttons[0].
    EXPECT_FALSE(Form->Buttons[0]->isEnabled());  // disabled while playing
    ASSERT_TRUE(RunUntilIdle(20000));
    monitor.Stop();
    EXPECT_EQ(Events, QStringList({"TX", "play alpha", "play bravo", "RX"}));
    EXPECT_TRUE(Form->Buttons[0]->isEnabled());
    // Both files were heard: the loud time covers most of the two.
    const int64_t loud = TTestSoundServer::LoudMs(TTestSoundServer::RawSamples(raw), 0.02);
    // Speech has quiet gaps, so only half is asked for: files of 1000 and 1200 ms need more than
    // 1100 ms of loud sound.
    EXPECT_GT(loud, (a + b) / 2);
}

TEST_F(VoiceKeyer, EmptyButtonDoesNothing)
{
    ClearRecordedMessages();
    Form->ButtonClick(5, 0);
    EXPECT_FALSE(Form->Player->Playing());
    EXPECT_TRUE(Events.isEmpty());
    EXPECT_TRUE(RecordedMessages().empty());
    // A missing file is told, and keys nothing more.
    Macros->WriteString("VoiceMacros", "F6", "nosuchfile");
    Form->ButtonClick(6, 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("not found!"));
}

// F keys go to an open contest window, else to the window's button while it
// is enabled; other keys go on to the main window's key handler.
TEST_F(VoiceKeyer, KeysGoToTheContestWindowTheButtonsOrTheMainWindow)
{
    // The missing file serves as a probe: its message shows that the button's macro ran, without
    // playing any sound.
    Macros->WriteString("VoiceMacros", "F6", "nosuchfile");
    std::vector<uint16_t> contestKeys, mainKeys;
    VoiceFormHooks().ContestWindowExists = [] { return true; };
    ProgramServices().ContestKeyDown = [&](uint16_t& key, TShiftState) { contestKeys.push_back(key); };
    ProgramServices().MainKeyDown = [&](QObject* sender, uint16_t& key, TShiftState) {
        EXPECT_EQ(sender, Form.get());
        mainKeys.push_back(key);
        return true;
    };
    const auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &event);
    };
    ClearRecordedMessages();
    press(Qt::Key_F6);
    // The handler gets 0x75, the Windows virtual key code of F6, and not Qt's own key value.
    EXPECT_EQ(contestKeys, std::vector<uint16_t>{0x75});
    EXPECT_TRUE(RecordedMessages().empty());
    // Without a contest window the button runs its macro: its file is missing.
    VoiceFormHooks().ContestWindowExists = {};
    press(Qt::Key_F6);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("not found!"));
    Form->Buttons[5]->setEnabled(false);
    press(Qt::Key_F6);
    // Still the one message from before: a disabled button swallows its key and does not run the
    // macro.
    EXPECT_EQ(RecordedMessages().size(), 1u);
    press(Qt::Key_A);
    EXPECT_EQ(mainKeys, std::vector<uint16_t>{0x41});
    EXPECT_EQ(contestKeys.size(), 1u);
}

TEST_F(VoiceKeyer, RecordingFromTheMicrophoneIsNotSilentAndNamedByTheTime)
{
    Speak("words", "recording test one two three");
    Form->AutoCreateNameMenu->setChecked(true);
    // The file name has whole seconds only. Without the second taken off, a recording begun at
    // 9:05:01.700 would parse as 9:05:01.000 and seem older than the test.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Form->StartRecordClick();
    ASSERT_TRUE(Form->Recorder->Recording());
    EXPECT_EQ(Form->RecordButton->text(), "Stop Record");
    // Read while recording, so the checks below do not depend on what the recorder keeps after the
    // stop.
    const QString file = Form->Recorder->FileName();
    // The speech plays into the sink the microphone listens to.
    Form->PlayFileForMacros("words");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Form->Player->Playing(); }, 15000));
    // The same click handler stops a running recording, as the button text shows.
    Form->StartRecordClick();
    EXPECT_FALSE(Form->Recorder->Recording());
    EXPECT_EQ(Form->RecordButton->text(), "Start Record");
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{6}\\.wav$").match(QFileInfo(file).fileName()).hasMatch()) << file.toStdString();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(Folder).absolutePath());
    const QDateTime named = QDateTime::fromString(QFileInfo(file).baseName(), "ddMMyyyy_HHmmss");
    EXPECT_GE(named, before);
    // A file of the right name could still be silent; the level proves that speech from the sink
    // reached the microphone input.
    EXPECT_GT(TTestSoundServer::SoxRms(file, false), 0.01);
}

TEST_F(VoiceKeyer, AutoCQKeysPlaysAndPauses)
{
    Speak("cq", "CQ CQ");
    Macros->WriteString("VoiceMacros", "FileForAutoCQ", "cq");
    Macros->WriteInteger("VoiceMacros", "AutoCQInt", 30);
    Form->SetAutoCQ(true);
    EXPECT_TRUE(Form->AutoCQ());
    // Becomes idle although auto CQ is still on, because the 30 second pause is longer than the
    // wait allowed here.
    ASSERT_TRUE(RunUntilIdle(15000));
    EXPECT_EQ(Events, QStringList({"TX", "play cq", "RX"}));
    // The pause counts from the end of the call.
    EXPECT_TRUE(Form->AutoCQTimer->isActive());
    // The setting is in seconds and the timer in milliseconds, so 30 becomes 30000.
    EXPECT_EQ(Form->AutoCQTimer->interval(), 30000);
    EXPECT_EQ(Form->windowTitle(), "VoiceZr: RX (AutoCQ)");
    Form->SetAutoCQ(false);
    EXPECT_FALSE(Form->AutoCQTimer->isActive());
    EXPECT_EQ(Form->windowTitle(), "VoiceZr");
}

struct DelmiqueProgram : VoiceKeyer {};

TEST_F(DelmiqueProgram, RecordsPlaysAndUnkeysAtTheEnd)
{
    const QString records = Env.Dir.path() + "/records";
    TRecorderForm panel(nullptr, KAVRO_PROGRAM_DIR,
                        {"--folder", records, "--input", TTestSoundServer::MicDescription, "--output",
                         TTestSoundServer::SinkADescription},
                        nullptr);
    // Delmique is a separate process, so each change of its state reaches the panel's buttons only
    // while the event loop runs.
    ASSERT_TRUE(ProcessEventsUntil([&] { return panel.DelmiqueRunning(); }, 10000));
    EXPECT_TRUE(panel.RecButton->isEnabled());
    EXPECT_FALSE(panel.StopButton->isEnabled());
    panel.RecClick();
    ASSERT_TRUE(ProcessEventsUntil([&] { return panel.StopButton->isEnabled(); }, 10000));
    EXPECT_FALSE(panel.RecButton->isEnabled());
    // Something to record: speech into the microphone's sink.
    Speak("rec", "one two three four");
    Form->PlayFileForMacros("rec");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Form->Player->Playing(); }, 15000));
    panel.StopClick();
    ASSERT_TRUE(ProcessEventsUntil([&] { return panel.RecButton->isEnabled(); }, 10000));
    const QFileInfoList files = QDir(records).entryInfoList({"*.wav"}, QDir::Files);
    // Must stop the test on failure, because the next line takes the first file of the list.
    ASSERT_EQ(files.size(), 1);
    EXPECT_GT(ReadWaveInfo(files[0].absoluteFilePath()).LengthMs(), 500);
    // Play keys the radio; Delmique's end of playing unkeys it.
    Events.clear();
    panel.PlayClick();
    // Checked before the event loop runs again: the click itself keys the radio, without waiting
    // for Delmique to start playing.
    EXPECT_TRUE(Pair.Active().TxOn());
    // Waits for playing to begin, so the next wait measures its end.
    ASSERT_TRUE(ProcessEventsUntil([&] { return panel.StopButton->isEnabled(); }, 10000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return panel.PlayButton->isEnabled() && !Pair.Active().TxOn(); }, 20000));
    EXPECT_EQ(Events, QStringList({"TX", "RX"}));
}

TEST_F(DelmiqueProgram, PlayWithoutDelmiqueDoesNothing)
{
    QTemporaryDir empty;  // a program folder without Delmique
    ClearRecordedMessages();
    TRecorderForm panel(nullptr, empty.path(), {}, nullptr);
    EXPECT_FALSE(panel.DelmiqueRunning());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("Unable to run")) << RecordedMessages()[0].Text.toStdString();
    // The start already failed and was told once. Play must then leave the radio unkeyed, because
    // no end of playing would ever come to unkey it.
    panel.PlayClick();
    EXPECT_FALSE(Pair.Active().TxOn());
    EXPECT_TRUE(Events.isEmpty());
}

}  // namespace
