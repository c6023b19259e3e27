#pragma once
// What the statistics tool windows share: the form hook's state with the
// properties each keeps, the pop-up menu with its plain and check items,
// keys to the main window, the first show that refreshes, and the band and
// mode choice stored per band or mode name in a section of the view file.
#include "controls/CaptionPanelZr.h"
#include <QStringList>

class QAbstractScrollArea;
class QAction;
class QMenu;
class TStatisticCheckAction;
class TZrIniFile;

class TStatisticToolForm : public TCaptionPanelForm {
    Q_OBJECT
public:
    // The window named and captioned; `kept` the properties the view keeps.
    TStatisticToolForm(QWidget* owner, const QString& name, const QString& caption, const QStringList& kept,
                       Qt::WindowFlags flags = Qt::Tool);
    ~TStatisticToolForm() override;

    QMenu* MainPopupMenu = nullptr;
    QAction* AddMenuItem(const char* name, const char* caption);
    TStatisticCheckAction* AddCheckItem(const char* name, const char* caption, bool checked);
    // The pop-up menu on a grid.
    void AttachPopup(QAbstractScrollArea* view);
    // The view is saved: position and kept properties, the window open.
    void SaveState();

    // The window sized to show the whole table (within the screen), unless
    // the view file holds a size the operator left it at.
    void FitToTable(class QTableView* table);

protected:
    // Ends the derived constructor: the form hook restores the window.
    void Restore();
    // Runs once, queued after the first show.
    virtual void FirstShown() {}
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QStringList FKept;
    bool FShown = false;
};

// The size `window` takes to show `inner` at the size `needed`: what the
// window has around it added, within 9/10 of the window's screen, with room
// for the vertical scroll bar where the height is cut.
QSize WindowSizeFor(const QWidget* window, const QWidget* inner, QSize needed);
// True when the view file holds a width the operator left the window at.
bool WindowWidthKept(const QWidget* window);

// The distinct Mode values of the open log's table, upper case; empty
// without a log.
QStringList ModesInOpenLog();
// The mode list a statistic offers: the mode groups (`groups`) or the log
// modes of the mode table, then each mode of `held` (the log's modes) that
// the table does not list, so that no QSO is left out of the counts (FT4 of
// an older import, a mode typed by hand); with groups only those that
// belong to no group (StatisticModeColumn).
void FillStatisticModeList(QStringList& modes, bool groups, const QStringList& held);
// The column a log mode counts in: the mode itself, or with groups its
// group (GetLogModeGroup), the mode itself when it is in none.
QString StatisticModeColumn(const QString& mode, bool groups);
// The band and mode lists of a choice: every ADIF band, the mode groups
// (`groups`) or the log modes (FillStatisticModeList), each kept by its
// switch in `section` (none switched on keeps the whole list). `held`, when
// given, receives the log's modes the lists were made with.
void ReadStatisticBandModes(const QString& section, bool groups, QStringList& bands, QStringList& modes,
                            QStringList* held = nullptr);
// The mode list to show: the operator's ticks of `section` when there are
// any, else the modes the open log holds (`held`, or their groups), in the
// list's order; the whole list only when the log holds none of them.
void KeepStatisticModes(const TZrIniFile* view, const QString& section, bool groups, QStringList& modes,
                        const QStringList& held = ModesInOpenLog());
// The log modes counted for the mode list (a group by its modes, those of
// `held` the table does not list among them).
QStringList CountedLogModes(const QStringList& modes, bool groups, const QStringList& held = {});
// The check-list dialog on `section`, listing the bands and the groups or
// log modes; true on OK.
bool ChooseStatisticBandModes(QWidget* parent, const QString& section, bool groups);
