/*
 * Maps between list positions, names and Qt audio devices, and uses this to select a mixer's
 * device from settings. Each look-up fetches the current list from Qt and numbers repeated
 * descriptions, so an id fits only the list it came from. Names are built from the whole list,
 * because a device's suffix depends on those before it.
 */
#include "SoundDevices.h"
#include "ZrMixer.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include <QAudioDevice>
#include <QHash>
#include <QMediaDevices>

namespace {

// Any other kind gives an empty list, so look-ups by it find nothing.
QList<QAudioDevice> devicesOf(int kind)
{
    if (kind == sdOutput)
        return QMediaDevices::audioOutputs();
    if (kind == sdInput)
        return QMediaDevices::audioInputs();
    return {};
}

QStringList namesOf(const QList<QAudioDevice>& devices)
{
    QStringList descriptions;
    descriptions.reserve(devices.size());
    for (const QAudioDevice& d : devices)
        descriptions << d.description();
    return UniqueSoundDeviceNames(descriptions);
}

}  // namespace

QStringList UniqueSoundDeviceNames(const QStringList& descriptions)
{
    QStringList names;
    names.reserve(descriptions.size());
    QHash<QString, int> seen;
    for (const QString& d : descriptions) {
        // "A", "B", "A" becomes "A", "B", "A #2".
        const int n = ++seen[d];
        names << (n == 1 ? d : d + QStringLiteral(" #") + QString::number(n));
    }
    return names;
}

int FindSoundDeviceByName(const QStringList& names, const QString& name)
{
    // Each string begins with an empty one, so without this test an empty name would find the
    // first device.
    if (name.isEmpty())
        return -1;
    // The exact match goes first: in "Headset Pro", "Headset" the name "Headset" gives 1, where
    // the prefix search alone would give 0.
    const int exact = int(names.indexOf(name));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].startsWith(name))
            return i;
    return -1;
}

void GetWaveOutDeviceNames(QStringList& list) { list << namesOf(devicesOf(sdOutput)); }
void GetWaveInDeviceNames(QStringList& list) { list << namesOf(devicesOf(sdInput)); }

QString GetWaveOutDeviceName(int id) { return namesOf(devicesOf(sdOutput)).value(id); }
QString GetWaveInDeviceName(int id) { return namesOf(devicesOf(sdInput)).value(id); }

void GetMixerDeviceNames(QStringList& list, int kind) { list << namesOf(devicesOf(kind)); }

QAudioDevice SoundDeviceById(int kind, int id) { return devicesOf(kind).value(id); }

QAudioDevice SoundDeviceByName(int kind, const QString& name)
{
    const QList<QAudioDevice> devices = devicesOf(kind);
    // The names come from the same list that is indexed, so positions agree even if a device comes
    // or goes meanwhile. An index of -1 gives a null device.
    return devices.value(FindSoundDeviceByName(namesOf(devices), name));
}

QString SoundDeviceName(int kind, const QAudioDevice& device)
{
    if (device.isNull())
        return {};
    const QList<QAudioDevice> devices = devicesOf(kind);
    // Compared by id, as two devices may share a description.
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].id() == device.id())
            return namesOf(devices).value(i);
    return {};
}

int FindMixerByName(const QString& name, int kind) { return FindSoundDeviceByName(namesOf(devicesOf(kind)), name); }

void ReportNoMixers() { MSG(QStringLiteral("Not found mixers in system!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR); }

int FindFirstMixer(int kind) { return devicesOf(kind).isEmpty() ? -1 : 0; }

bool SelectMixerFromIni(TZrMixer& mixer, int kind, const TZrIniFile& ini, const QString& section,
                        const QString& deviceKey, const QString& defaultDeviceName, const QString& lineKey)
{
    Q_UNUSED(lineKey);
    int id = FindMixerByName(ini.ReadString(section, deviceKey, defaultDeviceName), kind);
    // A stored device that is no longer there falls back to the first of its kind.
    if (id < 0)
        id = FindFirstMixer(kind);
    if (id < 0) {
        ReportNoMixers();
        mixer.EnableVolumeTrackBar(false);
        return false;
    }
    return SelectMixerById(mixer, id);
}

bool SelectMixerById(TZrMixer& mixer, int id)
{
    // The steps run in this order and stop at the first failure; a negative level counts as one.
    const bool ok = mixer.SetMixerId(id) && mixer.SetLineControl(0) && mixer.GetVolume() >= 0;
    mixer.EnableVolumeTrackBar(ok);
    return ok;
}
