#pragma once
// The band/mode statistic: the QSOs of the current log per band and mode
// (or mode group) with how many are confirmed, a total per band and per
// mode, within chosen bands, modes and dates.
#include "StatisticCounts.h"
#include "StatisticToolForm.h"
#include "Utils/station/DatePeriod.h"
#include <QStringList>

class QAction;
class QMenu;
class QTableWidget;
class TStatisticCheckAction;

// What a cell shows: 0 "w/c", 1 worked only, 2 confirmed only.
struct TBandModeTable {
    QStringList Header;             // "Band", the modes or groups, "Total"
    std::vector<QStringList> Rows;  // per band with QSOs, by megahertz descending
    QStringList Footer;             // "", the column sums, the grand total
};
// `modeColumns` the log modes or (with `groups`) "CW", "PHONE", "DIGITAL";
// `counts` by band and log mode over `countedModes`.
TBandModeTable BuildBandModeTable(const TStatisticCounts& counts, const QStringList& bands, const QStringList& countedModes,
                                  const QStringList& modeColumns, bool groups, int show);

class TBandModeStatisticForm : public TStatisticToolForm {
    Q_OBJECT
public:
    explicit TBandModeStatisticForm(QWidget* owner = nullptr);
    ~TBandModeStatisticForm() override;

    QTableWidget* BandModeStatisticGrid = nullptr;
    QAction *RecalculateStatisticMenu = nullptr, *SelectBandModeMenu = nullptr, *SelectTimePeriodMenu = nullptr;
    TStatisticCheckAction *UseDXCCModesMenu = nullptr, *WkdCfmMenu = nullptr, *WkdMenu = nullptr, *CfmMenu = nullptr,
                          *AutoFitColWidthsMenu = nullptr;
    QStringList BandList, ModeList;
    TDatePeriod DatePeriod;

    void Refresh();

protected:
    void FirstShown() override { Refresh(); }

private:
    void ApplyColumnLayout();
    QString SetupSection() const;
};

TBandModeStatisticForm* BandModeStatisticForm();
