#pragma once
// What the QSO entry tool windows (calls queue, pick lists, profiles,
// view templates, help, about) need of the windows above them; filled at
// start-up by app/ (InstallEntryTools). Any member may stay empty: no view
// is switched.
#include "Utils/core/Utils_Messages.h"
#include <QString>
#include <QStringList>
#include <functional>

class QKeyEvent;
class QLineEdit;

struct TEntryToolsHooks {
    // Put the focus into the contest entry window's call edit; false when
    // it is not visible.
    std::function<bool()> FocusContestCallEdit;
    // After the my-station data was saved: the log grid window (when it
    // exists) becomes the current call's window with action 1.
    // Empty: the grid does not become the current call's window.
    std::function<void()> GridFormToCurrentCall;
    // Views: the outside-program link forgets its view name; the main
    // window switches the view (ChangeView without reopening, stopping the
    // outside programs) and saves the current view (SaveCurrentView).
    // Empty: nothing is forgotten or switched; an empty SaveCurrentView counts as saved.
    std::function<void()> ClearExtProgViewName;
    std::function<void()> ChangeView;
    std::function<bool()> SaveCurrentView;
    // The main window's handle other programs post to.
    // Empty: 0.
    std::function<HWNDZr()> MainWindowHandle;
};
TEntryToolsHooks& EntryToolsHooks();

// Forwards a key press a window does not handle to the main window's key
// handler (ProgramServices().MainKeyDown, when set), with the window that
// has the focus as sender; the event is accepted when the main window took it.
void ForwardKeyToMainForm(QKeyEvent* event);
// The same for a key and its modifiers; true when the main window took it.
bool ForwardKeyToMainForm(int key, Qt::KeyboardModifiers modifiers);
// Upper-cases what is typed into the edit, the cursor kept in place.
void UpperCaseAsTyped(QLineEdit* edit);
