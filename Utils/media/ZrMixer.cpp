/*
 * Ties one sound device's server volume to a level and an optional slider, where level 0 is the
 * loudest and 65535 is silence. SetMixerId picks the device and must succeed before the volume can
 * be read or set. Slider moves go through SetVolume to the server, while changes made elsewhere
 * come back through the watcher to the slider and OnMixerControlChange. FLastLevel is shared by
 * both directions and tells a real change from the echo of the mixer's own.
 */
#include "ZrMixer.h"
#include "PulseVolume.h"
#include "SoundDevices.h"
#include <QAudioDevice>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>

namespace {
constexpr double kNorm = 65536.0;  // the server's 100 %
constexpr int kMaxLevel = 65535;
}  // namespace

int TZrMixer::LevelFromServerVolume(int64_t volume)
{
    if (volume < 0)
        return -1;
    // Volumes above 100 % show as level 0, the loudest. Half volume, 32768, gives 0.5 * 65535 =
    // 32767.5, rounded to 32768.
    const double scalar = std::min(1.0, double(volume) / kNorm);
    return int(std::lround((1.0 - scalar) * kMaxLevel));
}

uint32_t TZrMixer::ServerVolumeFromLevel(int level)
{
    // Level 0 gives 65536 and level 65535 gives 0. The server's scale is the finer one, so a level
    // turned into a volume and back is the same level.
    return uint32_t(std::lround(double(kMaxLevel - level) / kMaxLevel * kNorm));
}

TZrMixer::TZrMixer(QObject* owner, int kind) : QObject(owner), FInOutType(kind) {}

TZrMixer::~TZrMixer()
{
    if (FWatcher)
        TPulseVolume::Instance().RemoveWatcher(FWatcher);
}

void TZrMixer::Deactivate()
{
    FMixerActive = false;
    FMixerId = -1;
    FDeviceId.clear();
    FDeviceName.clear();
    FLastLevel = -1;
}

bool TZrMixer::SetMixerId(int index)
{
    if (index < 0)
        return false;
    // From here on a failure leaves the mixer inactive, with the earlier device forgotten.
    Deactivate();
    TPulseVolume& server = TPulseVolume::Instance();
    if (!server.Connect()) {
        ReportNoMixers();
        return false;
    }
    const QAudioDevice device = SoundDeviceById(FInOutType, index);
    // Also fetches the server's index of the device, by which ServerVolumeChanged picks out its
    // notices.
    const int64_t volume = device.isNull() ? -1 : server.Volume(FInOutType, device.id(), &FServerIndex);
    if (volume < 0)
        return false;
    FDeviceId = device.id();
    FDeviceName = SoundDeviceName(FInOutType, device);
    FMixerId = index;
    FMixerActive = true;
    FLastLevel = LevelFromServerVolume(volume);
    ShowOnTrackBar(FLastLevel);
    // One watcher serves every later device, as its callback looks at the current fields. It holds
    // this object's pointer, so the destructor removes it.
    if (!FWatcher)
        FWatcher = server.AddWatcher(
            [this](int kind, uint32_t serverIndex) { ServerVolumeChanged(kind, serverIndex); });
    return true;
}

bool TZrMixer::SetLineControl(int line)
{
    Q_UNUSED(line);
    return FMixerActive;
}

int TZrMixer::GetVolume()
{
    const int level = FMixerActive ? LevelFromServerVolume(TPulseVolume::Instance().Volume(FInOutType, FDeviceId)) : -1;
    if (level >= 0)
        FLastLevel = level;
    // The slider is usable only while the volume can be read.
    EnableVolumeTrackBar(level >= 0);
    return level;
}

void TZrMixer::SetVolume(int value)
{
    if (value < 0 || value > kMaxLevel || !FMixerActive)
        return;
    if (!TPulseVolume::Instance().SetVolume(FInOutType, FDeviceId, ServerVolumeFromLevel(value)))
        return;
    FLastLevel = value;
    if (FVolumeTrackBar && FVolumeTrackBar->isEnabled())
        ShowOnTrackBar(value);
}

QString TZrMixer::LineName(int line) const
{
    Q_UNUSED(line);
    return {};
}

int TZrMixer::LineNumber(const QString& name) const
{
    Q_UNUSED(name);
    return -1;
}

void TZrMixer::SetVolumeTrackBar(QSlider* trackBar)
{
    // Without this the former slider would go on setting the volume.
    if (FTrackBarConnection)
        disconnect(FTrackBarConnection);
    FVolumeTrackBar = trackBar;
    if (!trackBar)
        return;
    // Set before connecting, so a value shifted by the new range does not change the device's
    // volume.
    trackBar->setRange(0, kMaxLevel);
    FTrackBarConnection = connect(trackBar, &QSlider::valueChanged, this, [this](int value) { SetVolume(value); });
    if (FMixerActive) {
        const int level = GetVolume();
        if (level >= 0)
            ShowOnTrackBar(level);
    }
}

QSlider* TZrMixer::VolumeTrackBar() const { return FVolumeTrackBar; }

void TZrMixer::EnableVolumeTrackBar(bool enabled)
{
    if (FVolumeTrackBar)
        FVolumeTrackBar->setEnabled(enabled);
}

void TZrMixer::ShowOnTrackBar(int level)
{
    if (!FVolumeTrackBar)
        return;
    // Keeps setValue from coming back through valueChanged into SetVolume.
    const QSignalBlocker block(FVolumeTrackBar);
    FVolumeTrackBar->setValue(level);
}

void TZrMixer::ServerVolumeChanged(int kind, uint32_t serverIndex)
{
    if (!FMixerActive || kind != FInOutType || serverIndex != FServerIndex)
        return;
    // The level as it is now: the mixer's own changes, and any notice
    // overtaken by a later change, read what the mixer already shows.
    const int level = LevelFromServerVolume(TPulseVolume::Instance().Volume(FInOutType, FDeviceId));
    if (level < 0 || level == FLastLevel)
        return;
    // Stored before the handler runs, so a repeated notice of the same level is dropped above.
    FLastLevel = level;
    ShowOnTrackBar(level);
    if (OnMixerControlChange)
        OnMixerControlChange(this, level);
}
