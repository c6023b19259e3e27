#pragma once
// What the log must ask of the program: the radio side of a new row, the
// solar indices, the active radio, a stored QSO as ADIF and which display
// columns are shown. One TLogHost, installed once with SetLogHost by
// Kavro3's links (app/links/log/LogHostLink.cpp); tests install their own.
// Empty (no host installed): the defaults below, as each member says.
// Called on the main thread only.
#include <QString>
#include <cstdint>

// The radio side of a new log row (TLogHost::NewQSORadioData).
struct TNewQSORadioData {
    uint64_t TxHz = 0, RxHz = 0;
    QString Mode, SubMode;
};

// Seam. Empty: the default host, every member its Empty answer.
class TLogHost {
public:
    virtual ~TLogHost() = default;
    // The new row's frequencies and mode: the digital window's mode when it
    // is active on the active radio, else the linked outside program's, else
    // the active radio's mode with no submode. False: the program gives none
    // (0 Hz, no mode). Empty: false.
    virtual bool NewQSORadioData(TNewQSORadioData& data) { (void)data; return false; }
    // The last downloaded solar indices (A, K rounded, SFI); false when none.
    // Empty: false (the fields stay null).
    virtual bool SolarIndices(int& aIndex, int& kIndex, int& sfi) { (void)aIndex; (void)kIndex; (void)sfi; return false; }
    // The number of the active radio, 1 or 2. Empty: 1.
    virtual int ActiveRadioNumber() { return 1; }
    // The ADIF record of the QSO with this KeyField in the active log.
    // Empty: no text, so neither the log network's record nor the ADIF
    // datagram is sent.
    virtual QString GetQSOAsADIF(int64_t keyField) { (void)keyField; return {}; }
    // The log's Country and P150C texts show country names, not codes.
    // Empty: false (codes).
    virtual bool CountryNamesShown() { return false; }
    // A calculated column ("MemberOf", "Clubs") is shown for the named data
    // set ("LogDataSet", "PrevQSODataSet", "QSOForBandModeDataSet"), so its
    // text is worked out. Empty: false (left empty).
    virtual bool CalculatedColumnShown(const QString& dataSetName, const QString& column)
    {
        (void)dataSetName; (void)column;
        return false;
    }
};

// The installed host; the default host (every member its Empty answer)
// when none is.
TLogHost& LogHost();
// Not owned; null restores the default.
void SetLogHost(TLogHost* host);
