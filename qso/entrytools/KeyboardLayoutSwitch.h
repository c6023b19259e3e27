#pragma once
// The keyboard layout switch of the QSO entry window's Name and QTH edits:
// entering them may switch to the Russian layout, leaving them back to the
// English one. The decision is pure; acting on it needs the desktop: under
// X11 the keyboard group of that layout is locked, elsewhere nothing is done.
#include <QString>

enum class TKeyboardLayoutSwitch { NoSwitch, Russian, English };

// Entering Name or QTH: Russian when the call's main prefix is UA, UA2, UA9
// or UR, a Russian layout is installed and Language/SwitchToRussian is set.
TKeyboardLayoutSwitch LayoutSwitchOnEnter(const QString& mainPrefix, bool russianInstalled, bool switchToRussian);
// Leaving them: English when Language/ChangeToEnglish is set.
TKeyboardLayoutSwitch LayoutSwitchOnExit(bool changeToEnglish);

// Pure: the group of a layout code ("ru", "us") in the X keyboard's layout
// list ("us,ru"); -1 when it is not there. Variants ("ru(phonetic)") count.
int KeyboardGroupOfLayout(const QString& layoutList, const QString& code);
// Pure: the layout code of a switch ("ru", "us"; empty for NoSwitch).
QString LayoutCodeOfSwitch(TKeyboardLayoutSwitch s);

// Acts on the decision: under X11 locks the group of the layout; false when
// nothing was switched (other platforms, no such layout, NoSwitch).
bool ApplyKeyboardLayoutSwitch(TKeyboardLayoutSwitch s);
// True when the X keyboard lists a layout of that code (X11 only).
bool IsKeyboardLayoutAvailable(const QString& code);
