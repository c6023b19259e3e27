#pragma once
// The worked/confirmed statistics: the table of the eleven statistics, the
// query of one frame (the QSOs of one value per band and log mode, summed
// into cells) and the text a frame's cell shows.
#include "awards/AwardQuery.h"
#include "awards/AwardsBase.h"
#include "Utils/station/DatePeriod.h"
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <vector>

struct TWkdCfmStatisticDef {
    const char* AwardName;   // "DXCC", "State/Oblast", ...
    const char* FirstField;  // log fields compared
    const char* SecondField;
    const char* ThirdField;
    bool Numeric;  // WAZ, ITU: compared as a number
    bool Left4;    // WWLoc: its first four characters
};
// The eleven statistics in the order of the choice dialog.
const std::vector<TWkdCfmStatisticDef>& WkdCfmStatistics();
const TWkdCfmStatisticDef* FindWkdCfmStatistic(const QString& awardName);
QStringList WkdCfmStatisticNames();
// "StatisticFrame_" + the name reduced to word characters.
QString WkdCfmFrameName(const QString& awardName);

struct TWkdCfmQueryInput {
    QString LogDatabaseFile;
    QStringList SelectedLogs;
    const TWkdCfmStatisticDef* Statistic = nullptr;
    QStringList Values;  // one per field of the statistic
    TDatePeriod DatePeriod;
    QStringList Bands;  // ADIF band names
    QStringList Modes;  // log modes (a group's modes already expanded)
    // The flags read (bit i: flag i of ConfirmationKinds()); those not read
    // count 0 in the cells. WkdCfmReadFlags gives what a frame shows.
    uint32_t SentFlags = 0x3Fu, ReceivedFlags = 0xFFFFu;
    const std::atomic<bool>* Cancel = nullptr;
};

// The flags a frame's cells need: the checked ones per method; for the
// summary the checked ones, all of a side when none of it is checked, and
// no sent flag without "Show Sent QSL".
void WkdCfmReadFlags(bool splitCfmType, bool showSentQSL, uint32_t sentChecked, uint32_t receivedChecked, uint32_t& sent,
                     uint32_t& received);

struct TWkdCfmQueryResult {
    QStringList Bands, Modes;  // as given
    std::vector<TAwardCell> Cells;  // band index * modes + mode index
    bool Any = false;               // at least one QSO
    bool Cancelled = false;
    const TAwardCell& Cell(int band, int mode) const { return Cells[size_t(band) * size_t(Modes.size()) + size_t(mode)]; }
};

// The condition of a statistic for its values, values bound: "Country =
// :StatValue0" and the like; WWLoc as a range on its first four characters (so the
// WWLoc index serves), checked exactly by the scan. Empty when a value the
// statistic needs is empty (or a zone is no positive number).
struct TWkdCfmCondition {
    QString Sql;
    QVariantMap Params;
    QString Left4;  // WWLoc: the four characters a row must start with
    bool Valid = false;
};
// `paramTag` goes into the parameter names ("StatValue" + tag + "0"), so
// that the conditions of several frames can share one statement.
TWkdCfmCondition WkdCfmCondition(const TWkdCfmStatisticDef& statistic, const QStringList& values, const QString& paramTag = {});

// One plain SELECT per chosen log on its own connection (any thread); the
// cancel flag stops it (Cancelled, no cells). Throws EZrException on a
// database error.
TWkdCfmQueryResult RunWkdCfmQuery(const TWkdCfmQueryInput& input);

// The frames of one request read together: each log table's rows that any
// frame wants are read once for all of them. The keys of each frame's value
// come from its index alone; the rows of those keys are then read by one
// statement, through the indexes or, when they are many, by one walk over
// the table's keys, and each row counts in the frames whose value it holds
// and whose period it meets; the rows are counted where SQLite reads them.
// A large table is read in parts of its keys by two threads at once, each on
// its own connection (reading its file ahead), each taking the next part
// left when done with one, the parts smaller toward the end. Keys of any
// range, both ends of the 64-bit one included. Every result is the one
// RunWkdCfmQuery gives for its input alone. `cancel` (the inputs' own are not read) stops
// the whole read: every frame that had something to read Cancelled, no
// cells. Throws EZrException on a database error.
std::vector<TWkdCfmQueryResult> RunWkdCfmQueries(const std::vector<TWkdCfmQueryInput>& inputs,
                                                 const std::atomic<bool>* cancel = nullptr);

// What a frame's cell shows for the sum of its log modes' cells. Summary
// ("Cfm" > "Snt" > "Wkd", sent shown only with `showSentQSL`; no flag
// checked counts all of its side) or, with `splitCfmType`, "C" + the
// received letters of the checked received flags, else "S" + the sent
// letters of the checked sent flags (with `showSentQSL`), else "W".
// Empty for an empty cell. Bit i: flag i of ConfirmationKinds().
QString WkdCfmCellText(const TAwardCell& cell, bool splitCfmType, bool showSentQSL, uint32_t sentChecked,
                       uint32_t receivedChecked);
