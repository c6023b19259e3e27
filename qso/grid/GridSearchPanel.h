#pragma once
// The log grid's search panel ("SearchPanel"): a call (anywhere, at the
// beginning or exact) and an optional UTC date-and-time window narrow the
// log as the operator types, as additional filters of the log's filter;
// the main filter stays. Typing is coalesced: the newest text is searched.
#include <QDateTime>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QKeyEvent;
class QPushButton;
class QTimeEdit;
class QTimer;
class QLineEdit;
class TLogDataModule;
struct TFilterData;

// The date-and-time window as a filter: DateQSO + TimeQSO between From and
// To (UTC), four float parameters (day numbers and fractions of a day).
TFilterData SearchTimeWindowFilter(const QDateTime& fromUtc, const QDateTime& toUtc);

class TGridSearchPanel : public QWidget {
    Q_OBJECT
public:
    TGridSearchPanel(TLogDataModule& module, QWidget* parent);

    // Shows the panel (the date row only with "Time"), the call text
    // selected and focused; the search runs once a call is typed.
    void ShowPanel();
    // Esc: a call is emptied (the search runs without it), else the panel
    // closes and its filters go.
    void Escape();
    // The key handler of the call edit, also the window's key preview and
    // the main window's Esc; true when the key was used here.
    bool SearchCallEditKeyDown(QKeyEvent* event);
    // Runs the search now: `fromCallEdit` when the call changed.
    void Search(bool fromCallEdit);
    // A search waiting for the event loop runs now (tests).
    void FlushSearch();
    // The filters again after the log changed (no re-open); nothing while
    // hidden or before a search.
    void RebuildFilters();
    // The panel set from outside and searched at once: the exact call and,
    // with valid times, that UTC window ("Time" on); invalid times leave
    // "Time" off.
    void SearchFor(const QString& call, const QDateTime& fromUtc, const QDateTime& toUtc);
    // The log's date edit format on the two date edits.
    void SetDateTimeFormat(const QString& editDateFormat);
    // The date row follows "Time".
    void ApplyTimeRow();
    // The four date and time edits to the current UTC date and time.
    void SetDatesToNow();
    // Set between a search and the panel's close.
    bool Searched() const { return FSearched; }

    QLineEdit* SearchCallEdit = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* NextButton = nullptr;
    QPushButton* PrevButton = nullptr;
    QCheckBox* UseMaskCheckBox = nullptr;     // "Use *Call* mask"
    QCheckBox* CallAtBeginCheckBox = nullptr; // "Call at begin"
    QCheckBox* TimeCheckBox = nullptr;        // "Time"
    QWidget* DateRow = nullptr;
    QDateEdit* FromDateEdit = nullptr;
    QTimeEdit* FromTimeEdit = nullptr;
    QDateEdit* ToDateEdit = nullptr;
    QTimeEdit* ToTimeEdit = nullptr;
    QDateTime FromUtc() const;
    QDateTime ToUtc() const;

signals:
    // After every re-open by the panel; the buttons' Ctrl+Up/Down.
    void LogReopened();
    void FindNextPrior(bool next);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Changed(bool fromCallEdit);
    void BuildFilters();
    void ClosePanel();
    TLogDataModule& FModule;
    QTimer* FCoalesce = nullptr;
    bool FPendingFromCall = false;
    bool FSearched = false;
    bool FSetting = false;
};
