#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QProcess;

// A private sound server for the tests of one process: pulseaudio with no
// configuration (-n) in a temporary runtime folder of its own, serving a
// unix socket there, with two null sinks ("Kavro Test Out A" and "... B")
// and a microphone ("Kavro Test Mic") that is the monitor of sink A. Qt
// Multimedia lists the two sinks and the microphone, never a monitor.
//
// A null sink renders in blocks of the latency its streams ask for, two
// seconds when none asks less (Qt's sink does not), so a sound played into
// it would start up to two seconds late. Each sink here therefore has a
// listener on its monitor asking for 10 ms, and is warmed up before use.
//
// Instance() starts it on first use and points PULSE_SERVER at it; that
// must come before the process's first Qt Multimedia call (CTest runs each
// suite as a process of its own). The server ends, by its process id, when
// the application object goes, or with the process. Started() and Error()
// say whether it runs; a test fails on Error(), never skips.
class TTestSoundServer {
public:
    static constexpr const char* SinkA = "kavro_out_a";
    static constexpr const char* SinkB = "kavro_out_b";
    static constexpr const char* Mic = "kavro_mic";
    static constexpr const char* SinkADescription = "Kavro Test Out A";
    static constexpr const char* SinkBDescription = "Kavro Test Out B";
    static constexpr const char* MicDescription = "Kavro Test Mic";

    static TTestSoundServer& Instance();

    bool Started() const { return FStarted; }
    // Why it did not start: the reason and the server's own output.
    const QString& Error() const { return FError; }
    QString Address() const;  // "unix:<folder>/native"
    // The environment of a child process that should use this server.
    QProcessEnvironment Environment() const;

    // pactl on this server; its standard output, trimmed. `ok`: exit code 0.
    QString Pactl(const QStringList& arguments, bool* ok = nullptr) const;
    // `pactl get-sink-volume`: the first channel's raw value (65536 =
    // 100 %); -1 when it cannot be read. The same for a source.
    int64_t SinkVolume(const QString& sink) const;
    int64_t SourceVolume(const QString& source) const;
    // One more null sink (to play into: with its listener, warmed up); its
    // module index, -1 on failure.
    int LoadNullSink(const QString& name, const QString& description, bool forPlaying = false);
    bool UnloadModule(int index) const;
    // How many record streams programs have open (the listeners, parec,
    // our recorders).
    int RecordStreamCount() const;

    // Records a sink's monitor with parec into a raw 16-bit mono 44100 Hz
    // file from Start (which waits until the stream records) to Stop.
    class TMonitorRecording {
    public:
        TMonitorRecording();
        ~TMonitorRecording();
        bool Start(const QString& sink, const QString& rawFile);
        void Stop();
        const QString& Error() const { return FError; }

    private:
        std::unique_ptr<QProcess> FProcess;
        QString FError;
    };

    // sox's RMS amplitude (0 to 1) of a raw 16-bit mono 44100 Hz file, or
    // of a WAV file; -1 when sox fails.
    static double SoxRms(const QString& file, bool raw);
    // The samples of a raw 16-bit mono file.
    static std::vector<int16_t> RawSamples(const QString& rawFile);
    // How long the samples stay above `threshold` of full scale, counted in
    // 10 ms blocks at 44100 Hz.
    static int64_t LoudMs(const std::vector<int16_t>& samples, double threshold);
    // Writes a sine tone as a WAV file of the format (PCM 8/16-bit or
    // float; every channel the same); false when it cannot.
    static bool WriteTone(const QString& file, double hertz, int64_t ms, double amplitude, uint16_t formatTag = 1,
                          uint16_t bits = 16, uint32_t rate = 44100, uint16_t channels = 1);

    // Ends the server by its process id (also done at exit).
    void End();

private:
    TTestSoundServer();
    void Start();
    bool Listen(const QStringList& sinks);

    QString FFolder;
    QProcess* FDaemon = nullptr;
    std::vector<QProcess*> FListeners;
    bool FStarted = false;
    QString FError;
};
