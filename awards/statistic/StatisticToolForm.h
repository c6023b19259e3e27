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

// The band and mode lists of a choice: every ADIF band, the mode groups
// (`groups`) or the log modes, each kept by its switch in `section` (none
// switched on keeps the whole list).
void ReadStatisticBandModes(const QString& section, bool groups, QStringList& bands, QStringList& modes);
// The mode list to show: the operator's ticks of `section` when there are
// any, else the modes the open log holds (or their groups), in the list's
// order; the whole list only when the log holds none of them.
void KeepStatisticModes(const TZrIniFile* view, const QString& section, bool groups, QStringList& modes);
// The distinct Mode values of the open log's table; empty without a log.
QStringList ModesInOpenLog();
// The log modes counted for the mode list (a group by its modes).
QStringList CountedLogModes(const QStringList& modes, bool groups);
// The check-list dialog on `section`, listing the bands and the groups or
// log modes; true on OK.
bool ChooseStatisticBandModes(QWidget* parent, const QString& section, bool groups);
