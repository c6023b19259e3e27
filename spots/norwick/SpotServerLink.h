#pragma once
// Kavro3's end of the link to the spot server Norwick: starting it with its
// channel, the commands to it, its status replies, stopping it.
#include <QString>
#include <cstdint>
#include <functional>

class TIPCCustomZr;
class TIPCServerZr;
class TZrNamedMutex;

// Where Norwick's replies go: filled by the spot server control window and
// the main window. Each member may stay empty; the comment says what
// empty means.
struct TSpotServerLinkHooks {
    // The text after "WWWSpotCount:" for the control window's status bar.
    // Empty: not shown.
    std::function<void(const QString& text)> StatusBarWrite;
    // The control window's skimmer call and frequency (hertz). Empty: not kept.
    std::function<void(const QString& call, int64_t freqHz)> SetSkimmerSpot;
    // The call of the QSO entry window. Empty: no call is typed.
    std::function<QString()> QSOEntryCall;
    // Opens the skimmer pop-up menu at the screen point, with the call as
    // the caption of its copy item. Empty: no menu.
    std::function<void(const QString& call, int x, int y)> ShowSkimmerMenu;
};

TSpotServerLinkHooks& SpotServerLinkHooks();

// One reply of Norwick as Kavro3 reads it.
struct TSpotServerReply {
    enum TKind {
        Other,         // ignored
        StatusText,    // "WWWSpotCount:" + Text
        SkimmerTag,    // "SKIMMER:" tag ":" call ":" hertz
        SkimmerPoint,  // "SKIMMER:" x ":" y ":" call ":" hertz
    };
    TKind Kind = Other;
    QString Text;  // StatusText
    QString Tag;   // SkimmerTag: "1" takes the spot at once, "2" only into an empty QSO entry
    QString Call;
    int64_t FreqHz = 0;
    int X = 0, Y = 0;
};

// Pure: a "SKIMMER:" text of another field count, whose numbers do not
// convert, or whose frequency no radio is on (IsRadioFrequencyHz), is
// Other.
TSpotServerReply ParseSpotServerReply(const QString& text);

// Makes the channel for the program folder's Norwick (its full path), ends
// a stale Norwick of that same path, starts it with the data folder as its
// one argument, binds the channel's read event to NorwickServerReadEvent
// and opens the spot-file mutex (channel name + ".Mutex", not taken). A
// link that is up is taken down first. Gives the error to show ("Unable to
// run " + path), empty when Norwick started; the channel exists either way.
QString LoadSpotServer(const QString& programFolder, const QString& dataFolder);
// Queues the command on Norwick's channel; nothing when there is none.
void SendCommandToSpotServer(const QString& command);
// One reply of Norwick, on the main thread: through SpotServerLinkHooks().
void NorwickServerReadEvent(TIPCCustomZr* sender, const QString& readStr);
// Asks Norwick to close, frees the channel and closes the spot-file mutex.
// A Norwick that has not announced itself on the channel yet is asked to
// end by its full path (SIGTERM, then SIGKILL after 5000 ms).
void DeinitSpotServer();

// The link's state; null or empty while there is no link.
TIPCServerZr* SpotServerChannel();
QString SpotServerChannelName();
// Norwick's full program path of the link.
QString SpotServerProgramPath();
// The spot-file mutex shared with Norwick (the spot reader takes it).
TZrNamedMutex* SpotServerMutex();
