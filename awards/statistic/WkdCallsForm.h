#pragma once
// The worked calls of a call list: one row per call of a text file and one
// column per band and mode (or mode group), marked where the call was
// worked within the chosen dates.
#include "StatisticCounts.h"
#include "StatisticToolForm.h"
#include "Utils/station/DatePeriod.h"
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QTableView;
class TStatisticCheckAction;
class TWkdCallsModel;

struct TWkdCallsTable {
    QStringList Calls;    // the list's calls, once each, alphabetical
    QStringList Columns;  // band + "_" + mode or group
    std::vector<std::vector<uint8_t>> Marks;  // per call and column: 1 worked
    std::vector<int> Footer;                  // marked rows per column
    int Total = 0;
};
// The calls of a file's text: one a line, trimmed of blanks and control
// characters, each once without regard to case, alphabetical.
QStringList ReadCallsList(const QString& text);
// `counts` by listed call and band and log mode over `countedModes`.
TWkdCallsTable BuildWkdCallsTable(const TStatisticCounts& counts, const QStringList& bands, const QStringList& countedModes,
                                  const QStringList& modeColumns, bool groups);
// A column title: "_" as a line break, PHONE as PH and DIGITAL as DIG.
QString WkdCallsColumnTitle(const QString& column);

class TWkdCallsForm : public TStatisticToolForm {
    Q_OBJECT
public:
    explicit TWkdCallsForm(QWidget* owner = nullptr);
    ~TWkdCallsForm() override;

    QTableView* AllCallsGrid = nullptr;
    TWkdCallsModel* AllCallsTable = nullptr;
    QAction *LoadCallsMenu = nullptr, *RecalcStatMenu = nullptr, *SelectBandModeMenu = nullptr, *SelectTimePeriodMenu = nullptr;
    TStatisticCheckAction *UseDXCCModesMenu = nullptr, *AutoFitColWidthsMenu = nullptr;
    QStringList CallsList, BandList, ModeList;
    TDatePeriod DatePeriod;
    TWkdCallsTable Table;

    // The open dialog for the call file (tests give their own); empty: cancelled.
    std::function<QString()> OpenDialog;

    // False when no call file was chosen (the window then closes).
    bool Refresh();

protected:
    void FirstShown() override;

private:
    void ApplyColumnLayout();
    QString SetupSection() const;
};

TWkdCallsForm* WkdCallsForm();
