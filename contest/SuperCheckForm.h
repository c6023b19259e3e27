#pragma once
// Topics: the super check partial windows (TMasterDatForm, the contest
//         variant TContestMasterDatForm), their one shared search thread
//         (TFindInMasterDatThread), the loading of call lists (file and
//         download) and the hooks the windows need above contest/.
#include "Utils/core/Utils_Thread.h"
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class QAction;
class QTimer;
class TZrIniFile;
class TZrConnection;
class TStatistic;

// One entry shown: the call, its box on the panel (for clicks) and its
// status bits.
struct TCallsArrayEntry {
    QString S;
    QRect R;
    uint32_t CallStatus = 0;
};
using TCallsArray = QVector<TCallsArrayEntry>;

// What the windows reach above contest/. Every member may stay empty.
struct TSuperCheckHooks {
    // The contest window, while it is open: the contest status of a call on
    // the band and mode the window shows. Called on the search thread (the
    // window holds its own monitor). Empty: no contest open, the plain
    // status serves.
    std::function<uint32_t(const QString& call)> ContestCallStatus;
    // The settings file of the download site (INI/kavro.ini). Empty: the
    // default site.
    TZrIniFile* MainIni = nullptr;
    // The worked-calls store of the open log. Empty: DupeQSOStatistic().
    std::function<const TStatistic*()> LogCallsStore;
};
TSuperCheckHooks& SuperCheckHooks();

// MasterDat/SCPSite of INI/kavro.ini: the Super Check Partial site; the
// file is its "/MASTER.SCP".
QString MasterScpSite(const TZrIniFile* mainIni);
constexpr const char* DefaultMasterScpSite = "https://www.supercheckpartial.com";

// The call the windows follow: the contest window's call field while it is
// open, else the QSO entry window's.
QString SuperCheckEntryCall();

// The entries for a call (any thread): "Unique" alone when nothing matches,
// else the sample of the matches with their statuses (`isContest`: the
// contest status when a contest window is open). `band` and `mode` are the
// active radio's transmit band and mode.
TCallsArray SearchMasterDatCalls(const QString& call, bool isContest, const QString& band, const QString& mode,
                                 const std::function<bool()>& terminated = {});

class TMasterDatForm;

class TFindInMasterDatThread : public TZrThread {
public:
    TFindInMasterDatThread(const QString& call, TMasterDatForm* formOwner, bool isContest, const QString& band,
                           const QString& mode);
    const QString FCall;
    TMasterDatForm* FormOwner() const { return FFormOwner.data(); }

protected:
    void Execute() override;

private:
    QPointer<TMasterDatForm> FFormOwner;
    bool FIsContest;
    QString FBand, FMode;
};

// Loads a call list into MasterDat.mdb (DataBaseModule's MasterDatConnection)
// with the wait window ("Add call from ...", Break keeps what was read),
// reloads the calls in memory and shows the line errors in one box. Main
// thread; reports its own failures. The calls added, -1 on failure.
int InsertCallsFromFile(const QString& fileName, bool callShapedOnly = false);
// Fetches <site>/MASTER.SCP, removes the blanks, writes DATA/Master.dat and
// loads it, only call-shaped lines (the others are counted in a message). A
// failed request or an HTML page loads nothing. The calls added, -1 when
// nothing was loaded.
int DownloadMasterScp(const QString& site);
// "DELETE FROM MasterDat" and the calls in memory emptied.
void ClearMasterDatCalls();


// "master.dat": the calls containing the typed text, coloured by status;
// a click puts a call into the entry window's call field.
class TMasterDatForm : public QWidget {
public:
    explicit TMasterDatForm(QWidget* parent = nullptr, bool isContest = false);
    ~TMasterDatForm() override;  // FormDestroy

    const bool IsContest;
    TCallsArray CallsArray;

    QWidget* MasterDatPanel = nullptr;  // paints the calls, takes the clicks
    QMenu* MainPopupMenu = nullptr;
    QAction* InsertCallsMenu = nullptr;
    QAction* InsertCallsInternetMenu = nullptr;
    QAction* ClearCallsMenu = nullptr;
    QTimer* SearchInLogsTimer = nullptr;

    void Clear();
    // The timer off, and on again when `enabled` (its interval restarts).
    void SetSearchTimer(bool enabled);
    void SearchInLogsTimerTimer();
    // The search's result, on the main thread: taken only while the entry
    // call still equals `call`.
    void TakeResult(const QString& call, const TCallsArray& result);
    // The entry at `pos` into the contest window's call field, else the QSO
    // entry window's.
    void MasterDatPanelClick(const QPoint& pos);
    // Boxes of the entries for a panel of `size` (R of every entry laid out;
    // the others get an empty box). Returns how many are laid out.
    int LayoutCalls(const QSize& size);

    // Not a window of its own: the panel's painting and the menu items.
    void PaintPanel(QWidget* panel);
    void InsertCallsMenuClick();
    void InsertCallsInternetMenuClick();
    void ClearCallsMenuClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool FRestored = false;
};

class TContestMasterDatForm : public TMasterDatForm {
public:
    explicit TContestMasterDatForm(QWidget* parent = nullptr);
};

// The open windows (null when not open).
TMasterDatForm* MasterDatForm();
TMasterDatForm* ContestMasterDatForm();
