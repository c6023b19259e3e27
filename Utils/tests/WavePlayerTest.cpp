// Playing and recording on the private sound server: a tone played on one
// sink comes back from its monitor (and not from the other sink's), every
// format plays, the owner chains files from the stop event, a stop ends at
// once, the microphone is recorded, and a recorder killed mid-way leaves a
// file that plays.
#include "Utils/core/ZrException.h"
#include "Utils/media/WavePlayer.h"
#include "Utils/media/WaveRecorder.h"
#include "support/SoundTestFixture.h"
#include "support/TestSupport.h"
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Collects what a stream reports, for the player and the recorder alike, since both are a
// TSoundStream. The handlers keep this pointer, so the object must stay in place while the stream
// can raise events.
struct TPlayerEvents {
    int Starts = 0;
    int Stops = 0;
    std::vector<int64_t> Positions;
    std::vector<double> Levels;

    // Each event has one handler. A test that sets its own OnStop after Bind replaces this one and
    // has to count the stops itself.
    void Bind(TSoundStream& stream)
    {
        stream.OnStart = [this] { ++Starts; };
        stream.OnStop = [this] { ++Stops; };
        stream.OnLevel = [this](int64_t position, double level) {
            Positions.push_back(position);
            Levels.push_back(level);
        };
    }
};

// The samples of a 16-bit mono WAV file.
std::vector<int16_t> waveSamples(const QString& path)
{
    // Takes offset and size from the reader, so a file whose header needed repair gives its
    // samples as well.
    const TWaveInfo info = ReadWaveInfo(path);
    QFile f(path);
    std::vector<int16_t> samples;
    if (!f.open(QIODevice::ReadOnly) || !f.seek(info.DataOffset))
        return samples;
    const QByteArray bytes = f.read(info.DataSize);
    // Sized by the bytes really read; an odd last byte is dropped.
    samples.resize(size_t(bytes.size() / 2));
    // Copied unchanged, so the values are right on a little-endian machine, the byte order of WAV.
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// An empty result means that Play did not throw.
QString errorOfPlay(TWavePlayer& player, const QString& file)
{
    try {
        player.Play(file);
    } catch (const EZrException& e) {
        return e.Message();
    }
    return QString();
}

}  // namespace

// A fresh fixture is made for each test, so each has an empty folder of its own and file names can
// repeat between tests.
class WavePlayer : public TSoundServerTest {
protected:
    QTemporaryDir Folder;
    QString Path(const char* name) const { return Folder.filePath(name); }
};

TEST_F(WavePlayer, AToneComesBackFromTheMonitorOfItsDeviceOnly)
{
    ASSERT_TRUE(TTestSoundServer::WriteTone(Path("tone.wav"), 1000, 1000, 0.5));
    // Both monitors run before Play, so that the start of the tone is not missed.
    TTestSoundServer::TMonitorRecording onB, onA;
    ASSERT_TRUE(onB.Start(TTestSoundServer::SinkB, Path("b.raw"))) << onB.Error().toStdString();
    ASSERT_TRUE(onA.Start(TTestSoundServer::SinkA, Path("a.raw"))) << onA.Error().toStdString();
    TWavePlayer player;
    ASSERT_TRUE(player.SetDeviceByName(TTestSoundServer::SinkBDescription));
    TPlayerEvents events;
    events.Bind(player);
    QElapsedTimer clock;
    clock.start();
    player.Play(Path("tone.wav"));
    // Already true when Play returns, before any event has been processed.
    EXPECT_TRUE(player.Playing());
    EXPECT_EQ(player.LengthMs(), 1000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return events.Stops == 1; }, 10000));
    const int64_t elapsed = clock.elapsed();
    onB.Stop();
    onA.Stop();

    EXPECT_EQ(events.Starts, 1);
    EXPECT_FALSE(player.Playing());
    // The whole tone, its last samples included, and nowhere else.
    const int64_t loud = TTestSoundServer::LoudMs(TTestSoundServer::RawSamples(Path("b.raw")), 0.25);
    // Counts the time louder than 0.25, half the tone's amplitude. The room around 1000 ms is for
    // the edges of the tone.
    EXPECT_GE(loud, 980);
    EXPECT_LE(loud, 1030);
    // A sine of amplitude 0.5 has an RMS of about 0.35. The recording also holds silence before
    // and after the tone, which lowers it, so the bound is only 0.1.
    EXPECT_GT(TTestSoundServer::SoxRms(Path("b.raw"), true), 0.1);
    EXPECT_LT(TTestSoundServer::SoxRms(Path("a.raw"), true), 0.001);

    // Position and level at most 20 times a second, the position rising.
    ASSERT_FALSE(events.Positions.empty());
    // At 50 ms between reports, 1200 ms of playing would allow 1200 / 50 + 1 = 25, the extra one
    // being a report at the very start.
    EXPECT_LE(int64_t(events.Positions.size()), elapsed / TSoundStream::LevelIntervalMs + 1);
    EXPECT_TRUE(std::is_sorted(events.Positions.begin(), events.Positions.end()));
    // The last report may come some time before the end, but no position may pass the file's 1000
    // ms.
    EXPECT_GE(events.Positions.back(), 700);
    EXPECT_LE(events.Positions.back(), 1000);
    // The level is a peak, not an RMS, so it equals the tone's amplitude.
    EXPECT_NEAR(*std::max_element(events.Levels.begin(), events.Levels.end()), 0.5, 0.02);
}

TEST_F(WavePlayer, EveryFormatPlays)
{
    const struct {
        uint16_t Tag, Bits;
        uint32_t Rate;
        uint16_t Channels;
    } formats[] = {{WAVE_FORMAT_PCM, 8, 22050, 1}, {WAVE_FORMAT_PCM, 16, 48000, 2}, {WAVE_FORMAT_IEEE_FLOAT, 32, 44100, 1}};
    TWavePlayer player;
    ASSERT_TRUE(player.SetDeviceByName(TTestSoundServer::SinkBDescription));
    TPlayerEvents events;
    events.Bind(player);
    for (const auto& f : formats) {
        // The same path is written anew in each round, so the player has to be done with the file
        // once its stop event has come.
        const QString file = Path("format.wav");
        ASSERT_TRUE(TTestSoundServer::WriteTone(file, 600, 400, 0.5, f.Tag, f.Bits, f.Rate, f.Channels));
        TTestSoundServer::TMonitorRecording monitor;
        ASSERT_TRUE(monitor.Start(TTestSoundServer::SinkB, Path("format.raw")));
        // The counter runs on through all formats, so each round waits for one stop more than it
        // found.
        const int stops = events.Stops;
        player.Play(file);
        ASSERT_TRUE(ProcessEventsUntil([&] { return events.Stops == stops + 1; }, 10000)) << f.Bits;
        monitor.Stop();
        const int64_t loud = TTestSoundServer::LoudMs(TTestSoundServer::RawSamples(Path("format.raw")), 0.25);
        EXPECT_GE(loud, 380) << f.Tag << " " << f.Bits;
        EXPECT_LE(loud, 430) << f.Tag << " " << f.Bits;
    }
}

TEST_F(WavePlayer, TheStopEventStartsTheNextFileAndStopEndsAtOnce)
{
    ASSERT_TRUE(TTestSoundServer::WriteTone(Path("a.wav"), 700, 300, 0.5));
    ASSERT_TRUE(TTestSoundServer::WriteTone(Path("b.wav"), 900, 300, 0.5));
    ASSERT_TRUE(TTestSoundServer::WriteTone(Path("long.wav"), 500, 5000, 0.5));
    TTestSoundServer::TMonitorRecording monitor;
    ASSERT_TRUE(monitor.Start(TTestSoundServer::SinkB, Path("chain.raw")));
    TWavePlayer player;
    ASSERT_TRUE(player.SetDeviceByName(TTestSoundServer::SinkBDescription));
    TPlayerEvents events;
    events.Bind(player);
    // As a macro plays its files one after another.
    QStringList next = {Path("b.wav")};
    // Replaces the handler from Bind, hence the count here. Play is called from inside the stop
    // event, so the player must be ready for a new file by the time it raises it.
    player.OnStop = [&] {
        ++events.Stops;
        if (!next.isEmpty())
            player.Play(next.takeFirst());
    };
    player.Play(Path("a.wav"));
    // The stop of a.wav starts b.wav; the stop of b.wav finds the list empty and ends the chain.
    // That makes two stops and two starts.
    ASSERT_TRUE(ProcessEventsUntil([&] { return events.Stops == 2; }, 10000));
    monitor.Stop();
    EXPECT_EQ(events.Starts, 2);
    // Two tones of 300 ms make 600. A silent gap between the files is not loud and does not count.
    EXPECT_GE(TTestSoundServer::LoudMs(TTestSoundServer::RawSamples(Path("chain.raw")), 0.25), 580);

    // Stop (as ESC): the stop event before Stop returns, once.
    player.Play(Path("long.wav"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !events.Positions.empty() && events.Positions.back() > 100; }));
    // The list of next files is empty by now, so this stop starts nothing. No events are processed
    // before the check, so the third stop has to come from within the call.
    player.Stop();
    EXPECT_EQ(events.Stops, 3);
    EXPECT_FALSE(player.Playing());
    // Stopping a player that is idle raises no second event.
    player.Stop();
    EXPECT_EQ(events.Stops, 3);
}

TEST_F(WavePlayer, APauseHoldsThePositionAndResumeGoesOnWithNothingLost)
{
    ASSERT_TRUE(TTestSoundServer::WriteTone(Path("tone.wav"), 1000, 1000, 0.5));
    TTestSoundServer::TMonitorRecording monitor;
    ASSERT_TRUE(monitor.Start(TTestSoundServer::SinkB, Path("pause.raw")));
    TWavePlayer player;
    ASSERT_TRUE(player.SetDeviceByName(TTestSoundServer::SinkBDescription));
    TPlayerEvents events;
    events.Bind(player);
    player.Play(Path("tone.wav"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !events.Positions.empty() && events.Positions.back() > 200; }));
    player.Pause();
    EXPECT_TRUE(player.Paused());
    // Both values are taken after Pause has returned; from here on neither may change.
    const size_t reports = events.Positions.size();
    const int64_t held = player.PositionMs();
    // Half a second of the monitor's time passes while the player holds.
    const qint64 monitorSize = QFileInfo(Path("pause.raw")).size();
    // At 88200 bytes a second, 44100 bytes are half a second. Measuring by the recording instead
    // of a clock makes the wait stretch when the sound server runs slowly.
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFileInfo(Path("pause.raw")).size() > monitorSize + 44100; }));
    EXPECT_EQ(events.Positions.size(), reports);
    EXPECT_EQ(events.Stops, 0);
    EXPECT_EQ(player.PositionMs(), held);
    player.Resume();
    EXPECT_FALSE(player.Paused());
    ASSERT_TRUE(ProcessEventsUntil([&] { return events.Stops == 1; }, 10000));
    monitor.Stop();
    // Reports begin again after Resume.
    EXPECT_GT(events.Positions.size(), reports);
    // The whole tone, in two parts.
    const int64_t loud = TTestSoundServer::LoudMs(TTestSoundServer::RawSamples(Path("pause.raw")), 0.25);
    // A little wider than for a tone played in one go, as the pause adds two more edges.
    EXPECT_GE(loud, 970);
    EXPECT_LE(loud, 1040);
}

TEST_F(WavePlayer, AFileItCannotPlayIsRefused)
{
    TWavePlayer player;
    TPlayerEvents events;
    events.Bind(player);
    EXPECT_TRUE(errorOfPlay(player, Path("missing.wav")).startsWith("Can not open file " + Path("missing.wav")));
    // Begins with RIFF but has no WAVE at byte 8, so it passes the first check of the header and
    // fails the second.
    ASSERT_TRUE(WriteTestFile(Path("text.wav"), "RIFF but not really a WAV file"));
    // Play puts the path before the reader's reason, which by itself does not name the file.
    EXPECT_EQ(errorOfPlay(player, Path("text.wav")), Path("text.wav") + ": not a RIFF WAVE file");
    EXPECT_FALSE(player.Playing());
    // A refused file raises neither event, so an owner that chains files from the stop event is
    // not set going by it.
    EXPECT_EQ(events.Starts + events.Stops, 0);
    // A device that is not found is answered with false, not with an exception as a bad file is.
    EXPECT_FALSE(player.SetDeviceByName("No Such Card"));
    EXPECT_FALSE(player.SetDeviceId(7));
}

// Gives the recorder tests a suite name of their own on the same fixture.
class WaveRecorder : public WavePlayer {};

TEST_F(WaveRecorder, RecordsTheMicrophone)
{
    ASSERT_TRUE(TTestSoundServer::WriteTone(Path("tone.wav"), 1000, 1000, 0.5));
    TWaveRecorder recorder;
    ASSERT_TRUE(recorder.SetDeviceByName(TTestSoundServer::MicDescription));
    TPlayerEvents recorded;
    recorded.Bind(recorder);
    // Compared as a difference, so streams that are already open on the server do not matter.
    const int streams = Server().RecordStreamCount();
    recorder.Record(Path("rec.wav"));
    EXPECT_TRUE(recorder.Recording());
    // The tone must wait until the recorder's stream exists on the server, or its beginning would
    // be lost.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server().RecordStreamCount() == streams + 1; }));
    // The microphone is sink A's monitor.
    TWavePlayer player;
    ASSERT_TRUE(player.SetDeviceByName(TTestSoundServer::SinkADescription));
    bool played = false;
    player.OnStop = [&] { played = true; };
    player.Play(Path("tone.wav"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return played; }, 10000));
    // The file is read right after this call, so Stop has to leave it complete.
    recorder.Stop();
    EXPECT_FALSE(recorder.Recording());
    EXPECT_EQ(recorder.Error(), QString());
    EXPECT_EQ(recorded.Starts, 1);
    EXPECT_EQ(recorded.Stops, 1);

    const TWaveInfo info = ReadWaveInfo(Path("rec.wav"));
    // A default TWaveFormat is what Record writes when no format is chosen.
    EXPECT_EQ(info.Format, TWaveFormat());
    EXPECT_FALSE(info.Repaired);
    // The data reaches exactly to the end of the file: the size in the header matches what was
    // written.
    EXPECT_EQ(info.DataOffset + info.DataSize, QFileInfo(Path("rec.wav")).size());
    // The recording starts before the tone and ends after it, so it is at least as long.
    EXPECT_GE(info.LengthMs(), 1000);
    EXPECT_GE(TTestSoundServer::LoudMs(waveSamples(Path("rec.wav")), 0.25), 950);
    EXPECT_GT(TTestSoundServer::SoxRms(Path("rec.wav"), false), 0.1);
    ASSERT_FALSE(recorded.Levels.empty());
    // More tolerance than for the player's own level, because this signal has passed through a
    // sink and its monitor.
    EXPECT_NEAR(*std::max_element(recorded.Levels.begin(), recorded.Levels.end()), 0.5, 0.05);
    EXPECT_TRUE(std::is_sorted(recorded.Positions.begin(), recorded.Positions.end()));
}

TEST_F(WaveRecorder, ARecordingKilledMidwayStillPlays)
{
    ASSERT_TRUE(TTestSoundServer::WriteTone(Path("tone.wav"), 1000, 3000, 0.5));
    // The recorder runs in a process of its own, so that it can be killed without ending the test.
    QProcess peer;
    // Directs the peer to this test's sound server.
    peer.setProcessEnvironment(Server().Environment());
    peer.start(KAVRO_MEDIA_PEER, {"record", Path("killed.wav"), TTestSoundServer::MicDescription});
    ASSERT_TRUE(peer.waitForReadyRead(20000)) << peer.readAllStandardError().constData();
    // The peer prints this line once it records; playing earlier could lose the start of the tone.
    ASSERT_EQ(peer.readLine().trimmed(), "RECORDING");
    TWavePlayer player;
    ASSERT_TRUE(player.SetDeviceByName(TTestSoundServer::SinkADescription));
    player.Play(Path("tone.wav"));
    // A second of sound in the file, then the recorder dies.
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFileInfo(Path("killed.wav")).size() > 44 + 88200 * 3 / 2; }, 10000));
    // A kill cannot be handled, so the recorder gets no chance to finish its file, and the header
    // is as the last write left it. The file holds more than 44 + 132300 bytes by now, which is
    // 1.5 s of samples.
    peer.kill();
    // After this the file no longer changes, so the checks below read a settled state.
    ASSERT_TRUE(peer.waitForFinished(10000));
    player.Stop();

    const TWaveInfo info = ReadWaveInfo(Path("killed.wav"));
    EXPECT_GE(info.LengthMs(), 1000);
    // Lower than the length, because the recording also holds the silence before the tone began.
    EXPECT_GE(TTestSoundServer::LoudMs(waveSamples(Path("killed.wav")), 0.25), 500);
    TTestSoundServer::TMonitorRecording monitor;
    ASSERT_TRUE(monitor.Start(TTestSoundServer::SinkB, Path("replay.raw")));
    TWavePlayer replay;
    ASSERT_TRUE(replay.SetDeviceByName(TTestSoundServer::SinkBDescription));
    bool replayed = false;
    replay.OnStop = [&] { replayed = true; };
    replay.Play(Path("killed.wav"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return replayed; }, 10000));
    monitor.Stop();
    EXPECT_GE(TTestSoundServer::LoudMs(TTestSoundServer::RawSamples(Path("replay.raw")), 0.25), 500);
}

TEST_F(WaveRecorder, AFullDiskStopsTheRecordingWithItsReasonAndKeepsWhatIsWritten)
{
    // The peer's files may grow to a second of sound, as a disk that fills.
    const qint64 limit = 44 + 88200;
    QProcess peer;
    peer.setProcessEnvironment(Server().Environment());
    // The fourth argument is the limit on file size, 88244 bytes here.
    peer.start(KAVRO_MEDIA_PEER,
               {"record", Path("full.wav"), TTestSoundServer::MicDescription, QString::number(limit)});
    // Nothing stops the peer from outside: it has to end by itself when a write fails.
    ASSERT_TRUE(peer.waitForFinished(20000)) << peer.readAllStandardError().constData();
    const QList<QByteArray> lines = peer.readAllStandardOutput().split('\n');
    // Guards lines[1] below, which would be out of range if the peer had printed nothing after its
    // first line.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "RECORDING");
    // What follows the last colon is the reason, whose wording may differ between systems, so only
    // the part before it is compared.
    EXPECT_TRUE(lines[1].startsWith("STOPPED Can not write file " + Path("full.wav").toLocal8Bit() + ": "))
        << lines[1].constData();
    const TWaveInfo info = ReadWaveInfo(Path("full.wav"));
    // The header agrees with the data although the last write failed, so the reader has nothing to
    // repair.
    EXPECT_FALSE(info.Repaired);
    // Every sample that reached the disk counts.
    EXPECT_EQ(info.DataSize, 88200);
    EXPECT_EQ(QFileInfo(Path("full.wav")).size(), limit);
}

TEST_F(WaveRecorder, AFileThatCannotBeMadeLeavesNothing)
{
    TWaveRecorder recorder;
    TPlayerEvents events;
    events.Bind(recorder);
    const int streams = Server().RecordStreamCount();
    // The folder does not exist, so creating the file fails and Record throws.
    EXPECT_THROW(recorder.Record(Path("no/such/folder/rec.wav")), EZrException);
    EXPECT_FALSE(recorder.Recording());
    EXPECT_EQ(events.Starts + events.Stops, 0);
    EXPECT_FALSE(QFileInfo::exists(Path("no/such/folder/rec.wav")));
    // No stream was left open on the server by the failed call.
    EXPECT_EQ(Server().RecordStreamCount(), streams);
}
