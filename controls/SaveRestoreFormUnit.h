#pragma once
#include <QList>
#include <QPoint>
#include <QRect>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class TZrIniFile;

// The form state hook every tool window calls: position, size, window
// state, stay-on-top style and chosen component properties kept in the
// window's section (its object name) of the settings file it is given, the
// "Stay on top" item of its pop-up menu, the list of open windows and the
// main window's menu and tool-button mirrors of the window's being open.
// Main thread only; no failure reaches the caller (each step reports in an
// error box and the window opens or closes anyway).

// Modes of SaveRestoreForm; any other value does nothing.
constexpr int srfCreate = 0;
constexpr int srfDestroy = 1;

// Border-style ordinals of a window.
constexpr int bsFormNone = 0;
constexpr int bsFormSingle = 1;
constexpr int bsFormSizeable = 2;
constexpr int bsFormDialog = 3;
constexpr int bsFormToolWindow = 4;
constexpr int bsFormSizeToolWin = 5;

// Form-style ordinals as stored: 0 normal, 3 stay on top (1 and 2 are the
// multi-document styles, restored as normal).
constexpr int fsFormNormal = 0;
constexpr int fsFormStayOnTop = 3;

// The click handler of the "Stay on top" item; the window's own handler
// normally calls SwitchFormOnTop(window, Sender).
using TMenuClickEvent = std::function<void(QAction* Sender)>;

// The border style of a window: its dynamic property "BorderStyle" (an
// ordinal above) when set; else frameless 0, a tool window 4 (5 when it can
// be sized), a dialog of fixed size 3, another window of fixed size 1,
// otherwise 2.
int FormBorderStyle(const QWidget* form);
// The window sizes itself: its dynamic property "AutoSize", or a layout
// that fixes the window's size.
bool FormAutoSize(const QWidget* form);
// Dialog and tool-window borders keep their designed size: no Width/Height.
bool FormKeepsSize(int borderStyle);

// The position a window keeps: on exactly one screen a Left (Top) at or
// beyond the screen width (height) less 20 is pulled back to the screen
// width (height) less the window's, or 0 when that is not positive; with
// two or more screens the position stays as it is.
QPoint PullBackFormPos(const QPoint& pos, const QSize& windowSize, const QSize& screenSize, int screenCount);

// The part of a window name before its first "Form" (empty when it has none).
QString FormMenuPrefix(const QString& formName);
// The names that mirror a window: the main window's item and tool button,
// the QSO entry window's two items.
struct TFormMirrorNames {
    QString MainMenu;
    QString MainButton;
    QString EntryMenu;
    QString EntryMenu2;
};
TFormMirrorNames FormMirrorNames(const QString& formName);

// The windows that hold the mirrors; the main program sets them once at
// start (unset: none, and nothing is mirrored).
using TFormGetter = std::function<QWidget*()>;
// Seam. Empty: nothing is mirrored.
void SetFormMirrorHosts(TFormGetter mainForm, TFormGetter qsoEntryForm);

// The open tool windows in the order they were created; a window is in it
// from the end of its create-mode call to its destroy-mode call. A window
// freed without that call reads as null.
const QList<QPointer<QWidget>>& OpenFormsList();

// Create mode (from the window's create handler): properties, position,
// the "Stay on top" item (only with a handler), listed as open. Destroy
// mode: position and properties saved, unlisted.
void SaveRestoreForm(QWidget* form, TZrIniFile* iniFile, int mode, const TMenuClickEvent& onTopClick = {},
                     const QStringList& propList = {});
// Applies the stored Left/Top (and Width/Height, where the border keeps
// them); what is not stored is left as the window has it, so a window seen
// for the first time keeps its designed size and is not moved.
void RestoreFormPos(QWidget* form, TZrIniFile* iniFile, const TMenuClickEvent& onTopClick);
// True once RestoreFormPos found a stored place (Left or Top) for the window.
bool FormHasStoredPlace(const QWidget* form);

// Where a window opened for the first time goes (frame rectangle): its
// wanted size, never below `least`, fitted to `available` (the screen's
// work area); beside the main window `owner` (below it, else above it),
// never over it; where it covers none of `taken` (the windows already
// open), the free place nearest the main window's left edge; when there is
// none, shifted down and right while its top-left would fall on one of
// theirs, as long as it still fits, unless that place meets one of
// `keptAbove` (those of `taken` kept above the others, which would hide
// it): then the place nearest the main window's side clear of them. A
// window larger than the free room keeps `least`; it never runs off the
// work area where it fits in it.
QRect NewFormPlace(const QSize& wanted, const QSize& least, const QRect& available, const QRect& owner,
                   const QList<QRect>& taken, const QList<QRect>& keptAbove = {});
// Places a window that has no stored place: its designed size (a size its
// constructor gave it), else the size its layout asks for, at NewFormPlace
// on the screen of `owner`.
void PlaceNewForm(QWidget* form, const QWidget* owner);
void SaveFormPos(QWidget* form, TZrIniFile* iniFile);
// From the window's show handler: state, style, stay-on-top ticks, mirrors on.
void RestoreFormStateAndStyle(QWidget* form, TZrIniFile* iniFile);
// Ticks the window's menu items and presses its tool button (or clears them).
void SyncFormMenuState(QWidget* form, bool open);
