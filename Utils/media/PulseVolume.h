#pragma once
#include <QByteArray>
#include <cstdint>
#include <functional>

// The sound server's volume controls through libpulse (a PulseAudio
// server, or PipeWire's server of the same protocol): the one connection of
// the process, made on first use, with its own loop thread. The server is
// the one Qt Multimedia uses (PULSE_SERVER, else the session's); a server
// is never started. Devices are addressed by the server's names, which are
// the ids of Qt's device lists. Only the main thread calls these.
class TPulseVolume {
public:
    static TPulseVolume& Instance();
    ~TPulseVolume();

    // Connects unless connected; false when no server answers.
    bool Connect();
    bool Connected() const;
    // The loudest channel of the sink (sdOutput) or source (sdInput): 0 to
    // 65536 for 0 to 100 % (more when boosted); -1 when unknown. `index`:
    // the server's index of the device, which its change notices carry.
    int64_t Volume(int kind, const QByteArray& name, uint32_t* index = nullptr);
    // Sets the loudest channel to `volume`, the others in proportion (the
    // balance stays); false when the server refused or is not there.
    bool SetVolume(int kind, const QByteArray& name, uint32_t volume);

    // Called on the main thread when the server reports a change of a sink
    // or source (by its index), whoever made it; notices that arrive while
    // one waits are one. The watcher reads the volume as it is then, so a
    // notice never brings an old value. The id removes it.
    using TWatcher = std::function<void(int kind, uint32_t index)>;
    int AddWatcher(TWatcher watcher);
    void RemoveWatcher(int id);

    struct TImpl;

private:
    TPulseVolume();
    TImpl* FImpl;
};
