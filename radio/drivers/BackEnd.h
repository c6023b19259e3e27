#pragma once
// Topics: a failure a back end met (TBackEndFailure: what failed and how)
//         and the failure event every back end has at its base (TBackEnd):
//         radio drivers, the serial port, the rotor, the GPS receiver, the
//         WinKeyer, the CAT emulation port and the PTT watch. Back-end code
//         shows nothing itself: it reports here, and its owner decides how
//         the operator sees the failure (radio/RadioFailure.h).
#include <QString>
#include <functional>

// How a back end failed.
enum class TFailureKind {
    NotSetUp,      // a setting it needs is missing: no model, no port name
    NotInstalled,  // a program or server it needs is not on this system
    CannotStart,   // it could not be started: its program did not run, the engine did not come up
    CannotOpen,    // its port, device or connection could not be opened
    AlreadyOpen,   // its port was open already
    BadSetup,      // a setting or description it was given cannot be used
    Refused,       // a command or hand-over was refused: nothing was sent
    TimeOut,       // the peer did not answer in time
    BadReply,      // the peer answered out of step or past a reply's limits
    Lost,          // a connection or port that worked went away
    Overrun,       // the peer does not keep up: calls were dropped
    LineFault,     // a keying line cannot be set
    PeerReport,    // the peer reported a failure of its own
    Internal,      // an error inside the back end's own code
};
// "NotSetUp", "CannotOpen", ...: the enumerator's name.
QString FailureKindName(TFailureKind kind);

// What failed (Text, as the operator reads it) and how (Kind).
struct TBackEndFailure {
    TFailureKind Kind = TFailureKind::Internal;
    QString Text;
};

// Called on the thread that met the failure (a back end's own thread too).
using TBackEndFailureEvent = std::function<void(const TBackEndFailure&)>;

// Hands the failure to `event`. Empty: no owner listens, and the failure
// goes to the debug output only.
void ReportBackEndFailure(const TBackEndFailureEvent& event, TFailureKind kind, const QString& text);

class TBackEnd {
public:
    // A back end that reports while it is made, or from a thread of its
    // own, takes its owner's handler here: it is in place before either.
    explicit TBackEnd(TBackEndFailureEvent onFailure = {}) : OnFailure(std::move(onFailure)) {}
    virtual ~TBackEnd() = default;
    // Set by the owner. Empty: as ReportBackEndFailure's.
    TBackEndFailureEvent OnFailure;

protected:
    void ReportFailure(TFailureKind kind, const QString& text) const;
    // A failure of a part the back end owns (its serial port), as its own.
    void ReportFailure(const TBackEndFailure& failure) const;
    // The handler a part the back end owns reports through.
    TBackEndFailureEvent ReportingHere() const;
};
