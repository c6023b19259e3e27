// The manual editor's field couplings and Insert, on a real log's data set
// with the log's own new-record defaults.
#include "qso/manual/ManualEntryRules.h"
#include "log/LogDataModule.h"
#include "log/LogDataSetEvents.h"
#include "log/LogFields.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/tests/support/TestSupport.h"
#include "CountryLogFixture.h"
#include "ManualEntryTestSupport.h"
#include <gtest/gtest.h>

namespace {

struct ManualEntryRulesFixture : TManualEntryLogFixture {};

}  // namespace

TEST_F(ManualEntryRulesFixture, CouplingTable)
{
    struct TCase {
        const char* Name;
        bool Inserting;
        bool AutoRx;
        const char* Field;
        QVariant Value;
        std::vector<std::pair<const char*, QVariant>> Want;
    };
    const TCase cases[] = {
        {"7.1 with Auto RX", true, true, "Freq", 7.1, {{"BandADIF", "40M"}, {"Freq_Rx", 7.1}, {"BandADIF_Rx", "40M"}}},
        {"7.1 without Auto RX", true, false, "Freq", 7.1, {{"BandADIF", "40M"}, {"Freq_Rx", 14.025}, {"BandADIF_Rx", "20M"}}},
        {"band 40M", true, true, "BandADIF", "40M", {{"Freq", 7.0}, {"Freq_Rx", 7.0}, {"BandADIF_Rx", "40M"}}},
        {"unknown band", true, false, "BandADIF", "99M", {{"Freq", 0.0}}},
        {"RX frequency", false, true, "Freq_Rx", 3.5, {{"BandADIF_Rx", "80M"}, {"Freq", 14.025}}},
        {"RX band", false, true, "BandADIF_Rx", "15M", {{"Freq_Rx", 21.0}}},
        {"mode while inserting", true, true, "Mode", "SSB", {{"RSTS", "59"}, {"RSTR", "59"}, {"Freq", GetBandLowFreq("20M", "SSB")}}},
        {"stored QSO's mode", false, true, "Mode", "SSB", {{"RSTS", "579"}, {"RSTR", "559"}, {"Freq", 14.025}}},
        {"date with TimeEnd", false, true, "DateQSO", WorkedDay(2020, 1, 2), {{"DateQSO_Off", WorkedDay(2020, 1, 2)}}},
        {"name", false, true, "Name", "hans", {{"Name", "Hans"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        StoredQSO();
        TManualEntryOptions options;
        options.AutoSetFreqBandRX = c.AutoRx;
        TManualEntryCouplings couplings(options);
        if (c.Inserting) {
            // A new record typed by hand after the stored one: the radio data is that QSO's.
            ManualEntryInsert(DS(), options);
            ASSERT_EQ(DS().State(), TDataSetState::dsInsert);
            DS().SetValue("RSTS", "579");
            DS().SetValue("RSTR", "559");
        } else {
            DS().Edit();
        }
        DS().SetValue(QLatin1String(c.Field), c.Value);
        couplings.FieldChanged(DS(), QLatin1String(c.Field));
        ExpectManualEntryFields(DS(), c.Want);
        DS().Cancel();
    }
    // Nothing couples while the record is only browsed.
    TManualEntryCouplings couplings({});
    const QString band = DS().Value("BandADIF").toString();
    couplings.FieldChanged(DS(), "Freq");
    EXPECT_EQ(DS().Value("BandADIF").toString(), band);
}

TEST_F(ManualEntryRulesFixture, InsertCopiesTheQSOBeforeIt)
{
    StoredQSO();
    DS().Edit();
    DS().SetValue("Name", "Fritz");
    ManualEntryInsert(DS(), {});
    EXPECT_EQ(Log.Rows("Name = 'Fritz'"), 1);  // the edit was posted first
    ASSERT_EQ(DS().State(), TDataSetState::dsInsert);
    EXPECT_DOUBLE_EQ(DS().Value("DateQSO").toDouble(), WorkedDay(2019, 3, 4));
    EXPECT_DOUBLE_EQ(DS().Value("TimeQSO").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(DS().Value("Freq").toDouble(), 14.025);
    EXPECT_EQ(DS().Value("Mode").toString(), "CW");
    EXPECT_EQ(DS().Value("BandADIF").toString(), "20M");
    EXPECT_EQ(DS().Value("BandADIF_Rx").toString(), "20M");
    EXPECT_DOUBLE_EQ(DS().Value("BandType").toDouble(), 14.0);
    EXPECT_EQ(DS().Value("RSTS").toString(), GetDefaultReport("CW"));
    EXPECT_EQ(DS().Value("RSTR").toString(), GetDefaultReport("CW"));
    DS().Cancel();

    // Real time: the new record keeps the log's own defaults.
    TManualEntryOptions realTime;
    realTime.RealTimeInsert = true;
    ManualEntryInsert(DS(), realTime);
    EXPECT_NE(DS().Value("DateQSO").toDouble(), WorkedDay(2019, 3, 4));
    EXPECT_NE(DS().Value("Mode").toString(), "CW");
    DS().Cancel();

    // A post the log refuses appends nothing: the record stays in edit.
    // (A too long text no longer refuses: it is cut to its column.)
    Log.Module->LogConnection().Execute(QStringLiteral("CREATE TRIGGER Refuse BEFORE UPDATE ON Main WHEN NEW.Call = 'REFUSED' "
                                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    DS().Edit();
    DS().SetValue("Call", "REFUSED");
    EXPECT_THROW(ManualEntryInsert(DS(), {}), EZrException);
    EXPECT_EQ(DS().State(), TDataSetState::dsEdit);
    DS().Cancel();
}
