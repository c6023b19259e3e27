#pragma once
// The score window: the open contest's score table as fixed-pitch text.
#include <QWidget>
#include <functional>

class QMenu;
class TEditZr;

// What the window reaches of the radio and the contest window; each member
// may stay empty (no band marked, nothing tuned, no focus moved).
struct TContestScoreHooks {
    // The active radio's transmit band + " " + its mode name.
    std::function<QString()> ActiveBandMode;
    // Tunes the active radio to the last frequency of a contest band and sets the mode.
    std::function<void(const QString& band, const QString& mode)> TuneToBandMode;
    // The contest window's call field takes the focus (when it is open).
    std::function<void()> FocusContestCall;
};
TContestScoreHooks& ContestScoreHooks();

class TContestScoreForm : public QWidget {
public:
    explicit TContestScoreForm(QWidget* parent = nullptr);
    ~TContestScoreForm() override;

    // Rebuilds the text from ContestDataModule(); nothing without a table.
    void UpdateScoreTable();
    // The caret's line: a band and mode of the contest tunes the radio.
    void ScoreMemoClick();
    // One step up (+1) or down (-1) the list 8 ... 20 and rebuilds.
    void StepFont(int direction);

    TEditZr* ScoreMemo = nullptr;
    QMenu* PopupMenu = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool FStateRestored = false;
};

// The window while it exists, else null.
TContestScoreForm* ContestScoreForm();
