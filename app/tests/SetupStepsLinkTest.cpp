// The settings dialog's after-OK steps in the running program: each one
// takes what changed behind the program's back.
#include "MainFormTestStart.h"
#include "app/window/MainCommands.h"
#include "log/CallStatus.h"
#include "log/Statistic.h"
#include "log/LogDataModule.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <gtest/gtest.h>

namespace {
class SetupStepsLinkFixture : public TRunningMainFormFixture {
protected:
    void Step(const char* name)
    {
        ASSERT_TRUE(MainCommandHooks().SetupStep);
        MainCommandHooks().SetupStep(QString::fromLatin1(name));
    }
    TZrConnection& Log() { return Form->LogDataModule->LogConnection(); }
};

TEST_F(SetupStepsLinkFixture, BandTablesStationDataAndStatisticsFollowTheirSteps)
{
    // A band's colour changed in the database.
    ASSERT_NE(GetBandColorFromFreq(14.025), 4242);
    Log().Execute(QStringLiteral("UPDATE Bands SET Color=4242 WHERE BandADIF='20m'"));
    Step("ReloadBandModeTables");
    EXPECT_EQ(GetBandColorFromFreq(14.025), 4242);

    // The own call changed in the main settings, no profile in use.
    ASSERT_TRUE(MyData().FProfile.isEmpty());
    Form->MainIni->WriteString(QStringLiteral("MainSetup"), QStringLiteral("Call"), QStringLiteral("R9NEW"));
    Step("StationDataWithoutProfile");
    EXPECT_EQ(MyData().GetCallsign(), QStringLiteral("R9NEW"));

    // A QSO written past the statistics is counted after the rebuild.
    ASSERT_NE(CountryStatistic(), nullptr);
    Log().Execute(QStringLiteral("INSERT INTO MyLog (Call, DateQSO, TimeQSO, BandADIF, Mode, Country) "
                                 "VALUES ('DL1ABC', 45352, 0.5, '20m', 'CW', 'DL')"));
    EXPECT_TRUE(CountryStatistic()->IsEmpty());
    Step("RecalcStatistics");
    EXPECT_FALSE(CountryStatistic()->IsEmpty());
}
}  // namespace
