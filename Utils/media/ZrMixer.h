#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QSlider;

// One input or output level of a sound device: the device's own volume on
// the sound server (TPulseVolume), on the inverted scale 0 (loudest, 100 %)
// to 65535 (silent) that suits a vertical track bar; -1 means unreadable.
// A boosted device (above 100 %) reads 0. The device's level is its one
// line: there is no list of mixer lines.
//
// A bound track bar follows the level, also when another program changes
// it; moving the bar sets the level. Without a sound server the mixer stays
// inactive and its bar disabled ("Not found mixers in system!"). Main
// thread only.
class TZrMixer : public QObject {
public:
    // kind: sdOutput or sdInput (SoundDevices.h).
    TZrMixer(QObject* owner, int kind);
    ~TZrMixer() override;

    // Selects device `index` of GetMixerDeviceNames(kind); a bound track bar
    // shows its level. A negative index gives false and changes nothing; any
    // other failure leaves the mixer inactive with id -1.
    bool SetMixerId(int index);
    // True while active: the device's level is its only line.
    bool SetLineControl(int line);
    // The level; enables the bound track bar when readable, else disables it.
    int GetVolume();
    // 0..65535; other values are ignored. The enabled track bar moves to it.
    void SetVolume(int value);
    // No lines: empty, and -1.
    QString LineName(int line) const;
    int LineNumber(const QString& name) const;

    // Binds a track bar (range 0..65535) whose changes set the level; null
    // unbinds. The bar shows the level at once when the mixer is active.
    void SetVolumeTrackBar(QSlider* trackBar);
    QSlider* VolumeTrackBar() const;
    void EnableVolumeTrackBar(bool enabled);

    int InOutType() const { return FInOutType; }
    int MixerId() const { return FMixerId; }
    bool MixerActive() const { return FMixerActive; }
    // The selected device: the sound server's name and the listed name.
    const QByteArray& DeviceId() const { return FDeviceId; }
    const QString& DeviceName() const { return FDeviceName; }

    // The level changed on the server (the mixer's own change excepted):
    // the mixer and the new level.
    std::function<void(TZrMixer*, int)> OnMixerControlChange;
    // Kept for callers; the server reports no error codes here.
    std::function<void(TZrMixer*, int)> OnMixerError;

    // The scale's conversions: a server volume (65536 = 100 %) to the level
    // and back.
    static int LevelFromServerVolume(int64_t volume);
    static uint32_t ServerVolumeFromLevel(int level);

private:
    void Deactivate();
    void ServerVolumeChanged(int kind, uint32_t index);
    void ShowOnTrackBar(int level);

    int FInOutType;
    int FMixerId = -1;
    bool FMixerActive = false;
    QByteArray FDeviceId;
    uint32_t FServerIndex = 0;
    QString FDeviceName;
    QPointer<QSlider> FVolumeTrackBar;
    QMetaObject::Connection FTrackBarConnection;
    int FWatcher = 0;
    int FLastLevel = -1;
};
