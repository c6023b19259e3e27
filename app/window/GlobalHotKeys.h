#pragma once
// The program-wide hot keys on X11: the keys of RegisterGlobalHotKeys
// grabbed on the root window, so that they reach Kavro while another
// program (WSJT-X, fldigi) has the keyboard. Elsewhere (Wayland) nothing is
// grabbed and the keys act only while a Kavro window has the focus.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct _XDisplay;

// The X key symbol and modifier mask of a hot-key id ("27" Esc, "112" F1,
// "cVK_F1" Ctrl+F1, "aVK_F1" Alt+F1, "106" numeric-pad *); false for an id
// that names no key.
bool X11KeyOfHotKeyId(const QString& id, unsigned long& keysym, unsigned& modifiers);

class TX11HotKeys {
public:
    ~TX11HotKeys() { Release(); }
    // Grabs each id's key on the root window of the display's default
    // screen (also with Caps Lock and Num Lock on); the grabs that were
    // held before are released first. Returns the number of ids grabbed.
    int Grab(_XDisplay* display, const QStringList& ids);
    void Release();
    bool Active() const { return !FGrabs.empty(); }
    // The id of a key press on the root window with that key code and
    // modifier state; empty when it is none of the grabbed keys.
    QString IdOfKeyPress(unsigned keycode, unsigned state) const;
    // The key symbol of that press (0 for none of ours).
    unsigned long KeySymOfKeyPress(unsigned keycode, unsigned state) const;
    unsigned long GrabWindow() const { return FRoot; }

private:
    struct TGrab {
        unsigned Keycode, Modifiers;
        unsigned long KeySym;
        QString Id;
    };
    const TGrab* GrabOfKeyPress(unsigned keycode, unsigned state) const;
    _XDisplay* FDisplay = nullptr;
    unsigned long FRoot = 0;
    std::vector<TGrab> FGrabs;
};

// The application's grabs, on its own X display (none off X11), and the
// native event filter that hands a grabbed key's id to `dispatch` (made
// once; a later call changes the receiver). While a window of the
// application has the keyboard a grabbed key goes to that window instead,
// as an ordinary key event.
TX11HotKeys& ApplicationX11HotKeys();
void InstallX11HotKeyFilter(std::function<void(const QString& id)> dispatch);
