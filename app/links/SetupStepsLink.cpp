/*
 * Carries out the settings dialog's named steps for the log, grid, station data, statistics and
 * spot windows. InstallSetupSteps appends runStep to the handler chain, and runStep picks the work
 * by the step's name. A name it does not know does nothing here, as other links in the chain
 * handle their own.
 */
#include "SetupStepsLink.h"
#include "app/links/spots/ClusterLink.h"
#include "app/links/spots/SpotsLink.h"
#include "app/window/MainBlock.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/StatisticRebuild.h"
#include "qso/grid/GridForm.h"
#include "spots/cluster/ClusterForm.h"
#include "spots/norwick/NorwickForm.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"

namespace {
void runStep(const QString& step)
{
    auto* main = qobject_cast<TMainForm*>(MainWindow());
    if (step == QLatin1String("ReloadBandModeTables")) {
        // The tables are read again only while a log is open, because ReadBandModeTables works on
        // the log module.
        if (main && main->LogDataModule && main->LogDataModule->LogBase.FActive)
            main->LogDataModule->ReadBandModeTables();
    } else if (step == QLatin1String("StationDataWithoutProfile")) {
        // With a named profile in use, the station data stay as they are.
        if (MyData().FProfile.isEmpty())
            MyData().ReadFromProfile(QString());
    } else if (step == QLatin1String("GridDecimalSeparator")) {
        if (TGridForm* grid = GridForm())
            grid->SetDecimalSeparatorForFloatFields();
    } else if (step == QLatin1String("GridSelectedCount")) {
        if (TGridForm* grid = GridForm())
            grid->ShowCountSelectedQSO();
    } else if (step == QLatin1String("RecalcStatistics")) {
        // Both statistics are recalculated between one Before and one After call, so the pair must
        // enclose them both.
        BeforeRecalculateStatistic();
        OnRecalculateStatistic(CountryStatistic());
        OnRecalculateStatistic(DupeQSOStatistic());
        AfterRecalculateStatistic();
    } else if (step == QLatin1String("RecolourSpots")) {
        // The hook may be unset, and then the spots keep their colours.
        if (const auto& recolour = StatisticRebuildHooks().RecalcColorForSpots)
            recolour();
    } else if (step == QLatin1String("RefreshSpotLists")) {
        if (TNorwickForm* norwick = NorwickForm())
            norwick->DoEvent(devRefresh);
    } else if (step == QLatin1String("ClusterSort")) {
        TClusterForm* cluster = ClusterForm();
        if (cluster && main && main->MainIni) {
            // The stored sort position has to be in place before the two grids are sorted again.
            // Each grid keeps its own sort field, and a missing key gives 0.
            cluster->ClusterTablePosition = main->MainIni->ReadInteger(QStringLiteral("ClusterSetup"), QStringLiteral("SortSpot"), 0);
            cluster->SortAndFillSpotGrid(cluster->ClusterGrid, cluster->ClusterSortField, false);
            cluster->SortAndFillSpotGrid(cluster->AlarmSpotsGrid, cluster->AlarmSortField, false);
        }
    }
}
}  // namespace

void InstallSetupSteps()
{
    MainCommandHooks().SetupStep = [previous = MainCommandHooks().SetupStep](const QString& step) {
        if (previous)
            previous(step);
        runStep(step);
    };
}
