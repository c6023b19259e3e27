#pragma once
// The counts under the unique-calls, worked-calls and band/mode windows:
// the QSOs of the current log and how many of them are confirmed, per row
// (a call, or one row for the whole log) and per band or band and mode,
// from one scan of the log (or the Call index once per listed call).
#include "Utils/station/DatePeriod.h"
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <vector>

struct TCountCell {
    int32_t Qsos = 0;       // 0: not worked
    int32_t Confirmed = 0;  // QSOs with one of the counted received flags
};

struct TStatisticCountsInput {
    QString LogDatabaseFile;
    QString LogTable;
    bool RowsByCall = false;   // a row per call, else one row
    QStringList OnlyCalls;     // with RowsByCall: only these calls, as rows in this order
    bool ColumnsByMode = false;  // band and mode columns, else band columns
    QStringList Bands;           // ADIF bands counted, in column order
    QStringList Modes;           // log modes counted (a group by its modes)
    TDatePeriod DatePeriod;
    uint32_t ReceivedFlags = 0;  // bit i: received flag i of ConfirmationKinds()
    const std::atomic<bool>* Cancel = nullptr;
};

struct TStatisticCounts {
    QStringList Rows;  // calls without regard to case, in ascending order (or OnlyCalls' order)
    int ColumnCount = 0;   // bands x (modes or 1)
    int ModesPerBand = 1;
    std::vector<uint32_t> RowStart;  // row r's entries: [RowStart[r], RowStart[r + 1])
    std::vector<std::pair<uint32_t, TCountCell>> Entries;  // (column, cell), columns ascending
    bool Cancelled = false;
    TCountCell Cell(int row, int column) const;
    int Column(int band, int mode) const { return band * ModesPerBand + mode; }
};

// The received flags of the program-wide QSL status (those switched on, all
// when none is) as bits of ConfirmationKinds().
uint32_t ProgramReceivedFlags();

// Any thread, on its own connection. Throws EZrException on a database error.
TStatisticCounts RunStatisticCounts(const TStatisticCountsInput& input);
