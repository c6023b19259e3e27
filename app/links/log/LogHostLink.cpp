/*
 * Answers the log's questions by passing them on to the functions of other links; the host class
 * keeps no state of its own.
 */
#include "LogHostLink.h"
#include "app/links/digital/DigitalLink.h"
#include "qso/grid/GridLogListener.h"
#include "LogEventsLink.h"
#include "app/links/radio/RadioLink.h"
#include "app/links/program/SolarIndexLink.h"
#include "log/LogHost.h"

namespace {

class TKavroLogHost final : public TLogHost {
public:
    bool NewQSORadioData(TNewQSORadioData& data) override
    {
        data = RadioNewQSOData();
        // Must follow the assignment, which would overwrite whatever the digital side sets in
        // data.
        DigitalNewQSOMode(data);
        return true;
    }
    bool SolarIndices(int& aIndex, int& kIndex, int& sfi) override { return NewQSOSolarIndices(aIndex, kIndex, sfi); }
    int ActiveRadioNumber() override { return ActiveRadioNumberOfPair(); }
    QString GetQSOAsADIF(int64_t keyField) override { return StoredQSOAsADIF(keyField); }
    bool CountryNamesShown() override { return GridShowsCountryNames(); }
    bool CalculatedColumnShown(const QString& dataSetName, const QString& column) override
    {
        return GridShowsColumn(dataSetName, column);
    }
};

TKavroLogHost& kavroLogHost()
{
    // Made at the first call and kept until the program ends, so the pointer given to SetLogHost
    // stays valid.
    static TKavroLogHost host;
    return host;
}

}  // namespace

void InstallLogHost() { SetLogHost(&kavroLogHost()); }

void UninstallLogHost() { SetLogHost(nullptr); }
