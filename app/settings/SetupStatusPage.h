#pragma once
// The country-status colour and alarm page of the settings dialog and the
// hooks through which the settings pages reach windows above them.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// One rotor of the program's rotor list as the Rotors page shows it.
struct TSetupRotorRow {
    QString Section;  // "Rotor" + number
    QString RotorType;
    QStringList Bands;
    int RadioNumber = 0;  // 0: both
    bool Connected = false;
};

struct TSetupPagesHooks {
    // Recomputes one statistic ("CountryStatistic" or "DupeQSO") with the
    // log data module's before/each/after steps. Empty: nothing.
    std::function<void(const QString& statistic)> RecalcStatistic;
    // The spot machinery recolours the spots of every country (its recolour
    // list set to "*"). Empty: nothing.
    std::function<void()> RecolourAllSpots;
    // The spot windows repaint after the status records were reloaded.
    // Empty: the spot windows keep their look until their own next refresh.
    std::function<void()> RefreshSpotWindows;
    // Closes and reopens whichever of the DX cluster window and the four
    // band maps is open.
    // Empty: nothing is closed or reopened.
    std::function<void()> ReopenSpotWindows;
    // "Select logs for": the log chooser for the statistic's log list; true
    // after OK. Empty: the button does nothing.
    std::function<bool(const QString& statistic)> SelectStatisticLogs;
    // "Select Date period for": the date-period dialog on the statistic's
    // period in the main file; true after OK. Empty: nothing.
    std::function<bool(const QString& statistic)> SelectStatisticDatePeriod;
    // The DX cluster window renews its caption for its active page.
    // Empty: the caption changes at the window's own next refresh.
    std::function<void()> RenewClusterCaption;
    // BandMapSetup/PositionLineDivision changed (52..100): every open,
    // visible band map lays itself out again.
    // Empty: no band map lays itself out again.
    std::function<void(int division)> PositionLineDivisionChanged;
    // "Apply" on the Maps page: every open map redraws.
    // Empty: no map redraws.
    std::function<void()> MapsRedraw;
    // The rotors page: the program's rotor list; the rotor setup dialog for
    // a section (true after OK); the rotors loaded again. Empty: an empty
    // list, no dialog, no reload.
    std::function<std::vector<TSetupRotorRow>()> RotorsList;
    std::function<bool(const QString& section)> EditRotor;
    std::function<void()> LoadRotors;
};
TSetupPagesHooks& SetupPagesHooks();

// ColorOfCountryStatus/Priority as the page shows it: the stored groups when
// there are exactly five, else the five default groups.
QStringList StatusPriorityShown(const QString& stored);
// The list after dragging the entry at `from` onto the entry at `to` (the
// entry is removed and inserted at `to`).
QStringList MovePriorityEntry(QStringList list, int from, int to);
// Where "Add call" inserts: at the selected entry, or at the top when the
// first or no entry is selected.
int SelectedCallInsertRow(int selectedRow);

void RegisterStatusSetupPage();
void RegisterRotorsSetupPage();
