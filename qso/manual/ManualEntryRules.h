#pragma once
// The rules of the manual QSO editor on the log data set's current record:
// the field couplings (only while the record is edited or inserted, the
// mode's only while inserting) and the copies "Insert" gives a new record.
#include <QString>

class TZrDataSet;

struct TManualEntryOptions {
    bool AutoSetFreqBandRX = true;  // "Auto set Freq/Band RX"
    bool AutoSetTimeEnd = true;     // "Auto set TimeEnd"
    bool RealTimeInsert = false;    // "Real time insert QSO"
    bool QTHUpperLetter = true;     // Language/QTHUpperLetter
    bool CheckPortable = false;     // "Not insert QTH, State etc. for /P, /M, /MM stations"
};

// Applies the coupling of one changed field. The fields it writes do not
// couple in their turn (their controls' handlers are detached meanwhile).
class TManualEntryCouplings {
public:
    explicit TManualEntryCouplings(const TManualEntryOptions& options) : FOptions(options) {}
    void FieldChanged(TZrDataSet& dataSet, const QString& fieldName);
    TManualEntryOptions& Options() { return FOptions; }
    const TManualEntryOptions& Options() const { return FOptions; }

private:
    TManualEntryOptions FOptions;
    bool FBusy = false;
};

// "Insert": posts a pending edit or insert (a failure is thrown and nothing
// is appended), then appends a record that, unless RealTimeInsert, takes
// the date and time, frequencies and mode of the record before it with
// their bands, band number and default reports.
void ManualEntryInsert(TZrDataSet& dataSet, const TManualEntryOptions& options);
