#pragma once
// One QSO as a writer hands it to the log: values by log field table entry
// (LogFieldIds.h), kept in the order they were given. The log writes them
// into a new row after the row's defaults (TLogDataModule::AppendQSO).
#include "LogFieldIds.h"
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>
#include <vector>

class TQSOValues {
public:
    struct TEntry {
        int Field = 0;
        QVariant Value;
        bool Text = false;  // typed text, read by the field's text entry
    };
    TQSOValues() { FPositions.fill(-1); }

    // The value as the row stores it (text, number, day number, ...). A
    // field given again keeps its place and takes the newer value. Entries
    // outside 1 to 99 are ignored.
    void Set(int field, const QVariant& value) { Put(field, value, false); }
    // Text as the operator typed it: the log's text entry of the field reads
    // it (a frequency in the program's frequency format).
    void SetText(int field, const QString& text) { Put(field, text, true); }

    bool Has(int field) const { return Find(field) != nullptr; }
    // The entry of a field; null when it was not given.
    const TEntry* Find(int field) const
    {
        return field > 0 && field < LogFieldCountConst && FPositions[size_t(field)] >= 0 ? &FEntries[size_t(FPositions[size_t(field)])]
                                                                                        : nullptr;
    }
    const std::vector<TEntry>& Entries() const { return FEntries; }
    bool IsEmpty() const { return FEntries.empty(); }

private:
    void Put(int field, const QVariant& value, bool text)
    {
        if (field <= 0 || field >= LogFieldCountConst)
            return;
        int16_t& at = FPositions[size_t(field)];
        if (at >= 0) {
            FEntries[size_t(at)] = TEntry{field, value, text};
            return;
        }
        at = int16_t(FEntries.size());
        FEntries.push_back(TEntry{field, value, text});
    }
    std::vector<TEntry> FEntries;
    std::array<int16_t, LogFieldCountConst> FPositions;
};

// Mode (and SubMode) of a QSO from an outside program's mode name
// (ProgramModeToLogMode); a name without a log mode is the Mode itself.
// Nothing for an empty name.
void SetQSOModeOfProgram(TQSOValues& values, const QString& programMode);
