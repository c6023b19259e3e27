#pragma once
// The unique calls of the current log: each call once, a column per band
// telling whether it was worked there and whether a QSO is confirmed,
// within chosen bands, modes and dates; a click on a call searches its QSOs
// in the log grid.
#include "StatisticCounts.h"
#include "StatisticToolForm.h"
#include "Utils/station/DatePeriod.h"
#include <QDateTime>
#include <QStringList>

class QAction;
class QMenu;
class QTableView;
class TUniqueCallsModel;

// The UTC window the log grid searches for a call of the window: none for
// an open period; else from the start (or day 0) to the end (or today),
// the whole last day.
void UniqueCallsSearchWindow(const TDatePeriod& period, QDateTime& fromUtc, QDateTime& toUtc);

class TUniqueCallsForm : public TStatisticToolForm {
    Q_OBJECT
public:
    explicit TUniqueCallsForm(QWidget* owner = nullptr);
    ~TUniqueCallsForm() override;

    QTableView* CallsGrid = nullptr;
    TUniqueCallsModel* CallsDataSet = nullptr;
    QAction *SelectBandModeMenu = nullptr, *SelectTimePeriodMenu = nullptr;
    QStringList BandList, ModeList;
    TDatePeriod DatePeriod;
    TStatisticCounts Counts;

    void Refresh();
    // A click on a call (column 0 of a row).
    void CallClicked(int row);

protected:
    void FirstShown() override { Refresh(); }
    bool eventFilter(QObject* watched, QEvent* event) override;
};

TUniqueCallsForm* UniqueCallsForm();
