#pragma once
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class QAction;
class QFont;
class QFontMetrics;
class QListWidget;
class QMenuBar;
class QPainter;
class QStatusBar;
class QTableView;
class QWidget;

// Small routines on forms, controls and drawing. Windows are this
// program's own widgets: another program's windows are not reachable here.

enum class TFormStyle { fsNormal, fsStayOnTop };

// Sets the stay-on-top style; a shown form is shown again as it was. While
// the style changes the form's property "FormStyleChanging" is true, so that
// its show handling can let the change pass.
void SetFormStyleSilently(QWidget* form, TFormStyle style);
// Toggles the item's tick, puts the form on top (ticked) or back, and gives
// the form's actions named "OntopMenu" and "OntopMenuCaptionPanel" the same
// tick. The form's own style is what is toggled: a checkable item has
// ticked itself already when its handler runs.
void SwitchFormOnTop(QWidget* form, QAction* menuItem);
// Every widget of the program paints again (a display format or colour
// changed): a window's update alone leaves its children as they were.
void RepaintAllWindows();
// In or out of the topmost band, without moving, sizing or activating it.
void SetWindowTopMost(QWidget* form, bool onTop);
int GetMainMenuHeight(QWidget* form, QMenuBar* menu);
// The ticked items joined by ","; with quote each in single quotes, inner
// quotes doubled.
QString GetCheckedItemsText(QListWidget* checkList, bool quote);
// Any of the window-flag bits is set.
bool HasWindowStyle(QWidget* handle, uint32_t style);
// Spreads the client width over the columns: every column but the first
// gets the same whole width, the first the rest.
void FitGridColumnsToWidth(QTableView* grid);
// The control and every control inside it, at every depth.
void SetControlsEnabled(QWidget* control, bool enabled);
// Font and text colour of source into target, as one change.
void AssignFontSilently(QWidget* target, const QWidget* source);
// The index of the panel whose span strictly contains x (panels given by
// their widths, left to right; the last reaches the bar's width); -1 when none.
int GetStatusPanelAtPos(const QList<int>& panelWidths, int barWidth, int x);
// The same over a status bar's widgets, in their order from the left.
int GetStatusPanelAtPos(QStatusBar* statusBar, int x);
// One control of a row laid out by weight.
struct TPosSize {
    QWidget* WinControl = nullptr;
    int Koef = 0;  // its weight
};
// Left edges and widths of a row of controls of the given weights over
// width, with gap before the first, between them and after the last:
// width_i = floor((width - gap * (n + 1)) / S * weight_i), never below 0.
// Empty when there are no items or the weights sum to 0 or less.
std::vector<std::pair<int, int>> ProportionalWidths(int width, const std::vector<int>& weights, int gap);
// Places the controls (top and height kept) by ProportionalWidths.
void SetProportionalWidths(int width, const std::vector<TPosSize>& items, int gap);
// The top-left point at which text is centred in rect.
QPoint GetTextCenterPos(const QRect& rect, const QFontMetrics& metrics, const QString& text);

// One label of a map.
struct TLabelXY {
    QString Caption;
    int X = 0;
    int Y = 0;
    bool Visible = true;
    const QFont* Font = nullptr;  // not owned; none keeps the painter's font
};
// Draws the visible labels in order, each only when its rectangle overlaps
// (edges included) none drawn before; mode 0 centres the rectangle on
// (X, Y), mode 1 puts its corner at (X + 3, Y + 3). Returns the rectangles drawn.
std::vector<QRect> DrawNonOverlappingLabels(QPainter& painter, const std::vector<TLabelXY>& labels, int mode);

// The text of a window: its text property when it has one, else its title;
// empty for none.
QString GetWindowTextByMessage(QWidget* handle);
// Among the children of parent (the top-level windows when none): with only
// a text the first with exactly that text; with only a class the first of
// that class; with both the first of that class whose text matches by mode.
QWidget* FindChildWindowByText(QWidget* parent, const QString& className, const QString& text, int matchMode);
// Depth first over all descendants of parent (the top-level windows when
// none): the first of className (any when empty) whose text matches.
QWidget* FindWindowRecursive(const QString& text, int matchMode, QWidget* parent, const QString& className);
