#pragma once
#include <QString>
#include <QStringList>

class QAudioDevice;
class TZrIniFile;
class TZrMixer;

// The sound devices of the system, as the sound server lists them (Qt
// Multimedia's device lists, which never hold a monitor source). A list
// index is a device id; ids move when a device comes or goes, so settings
// keep a device by its name and find it again with FindSoundDeviceByName.
//
// Two devices of one description (two cards of one model) would share a
// name that could only ever find the first; the second and later ones get
// " #2", " #3" ... behind their description, in list order.

// Kind of a device or mixer.
constexpr int sdOutput = 1;  // playback
constexpr int sdInput = 2;   // recording

// Adds every playback / recording device's name, in device-id order.
void GetWaveOutDeviceNames(QStringList& list);
void GetWaveInDeviceNames(QStringList& list);
// Device `id`'s name; empty for an id out of range.
QString GetWaveOutDeviceName(int id);
QString GetWaveInDeviceName(int id);
// The names of the devices of a kind (sdOutput, sdInput) whose level a
// mixer controls: the same devices as above.
void GetMixerDeviceNames(QStringList& list, int kind);

// Pure rule of a stored name against a list: the entry equal to `name`,
// else the first that begins with it; -1 when none (or `name` is empty).
int FindSoundDeviceByName(const QStringList& names, const QString& name);
// The given descriptions with the repeated ones numbered (see above).
QStringList UniqueSoundDeviceNames(const QStringList& descriptions);

// The device of a kind by id or by stored name (FindSoundDeviceByName); a
// null device when there is none.
QAudioDevice SoundDeviceById(int kind, int id);
QAudioDevice SoundDeviceByName(int kind, const QString& name);
// The name under which a device is listed; empty for a null device or one
// no longer listed.
QString SoundDeviceName(int kind, const QAudioDevice& device);

// Mixer selection by stored names: the first device of the kind whose name
// is `name` or begins with it; -1 when none.
int FindMixerByName(const QString& name, int kind);
// 0 when the kind has a device, else -1.
int FindFirstMixer(int kind);
// Shows "Not found mixers in system!": no sound server, or no device of a kind.
void ReportNoMixers();
// Selects device `id` of the kind (SetMixerId), its one line, and reads its
// level; the bound track bar is enabled only when all of that worked.
bool SelectMixerById(TZrMixer& mixer, int id);
// Reads the device name from `section`/`deviceKey` of `ini` (default
// `defaultDeviceName`); a found device is selected, else the first device
// of the kind; without any ReportNoMixers. The line key names no line here: the device's own level is
// the mixer's one line. The mixer's bound track bar is enabled only when
// this worked; the result says whether it did.
bool SelectMixerFromIni(TZrMixer& mixer, int kind, const TZrIniFile& ini, const QString& section,
                        const QString& deviceKey, const QString& defaultDeviceName, const QString& lineKey);
