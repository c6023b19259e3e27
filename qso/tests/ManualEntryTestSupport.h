#pragma once
// The real log with its follow-up and the stored QSO the manual editor's
// tests start from.
#include "log/LogDataModule.h"
#include "log/LogDataSetEvents.h"
#include "log/dataset/ZrDataSet.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/db/BandModeFunction.h"
#include "CountryLogFixture.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

// A 14.025 CW QSO of 2019 with DL1XYZ, posted; it is the current record.
inline void PostManualEntryTestQSO(TZrDataSet& ds)
{
    ds.Insert();
    ds.SetValue("Call", "DL1XYZ");
    ds.SetValue("DateQSO", WorkedDay(2019, 3, 4));
    ds.SetValue("TimeQSO", 0.5);
    ds.SetValue("Freq", 14.025);
    ds.SetValue("Freq_Rx", 14.025);
    ds.SetValue("BandADIF", "20M");
    ds.SetValue("Mode", "CW");
    ds.SetValue("RSTS", "579");
    ds.SetValue("RSTR", "559");
    ds.Post();
}

// The current record holds these values (numbers compared as doubles).
inline void ExpectManualEntryFields(const TZrDataSet& ds, const std::vector<std::pair<const char*, QVariant>>& want)
{
    for (const auto& [field, value] : want) {
        const QVariant got = ds.Value(QLatin1String(field));
        if (value.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(got.toDouble(), value.toDouble()) << field;
        else
            EXPECT_EQ(got.toString(), value.toString()) << field;
    }
}

struct TManualEntryLogFixture : TCountryLogFixture {
    void SetUp() override
    {
        TCountryLogFixture::SetUp();
        if (IsSkipped())
            return;
        LoadShippedBandModeTables();
        InstallLogDataSetEvents(*Log.Module);
    }
    void TearDown() override
    {
        if (Log.Module)
            UninstallLogDataSetEvents(*Log.Module);
    }
    TZrDataSet& DS() { return *Log.Module->LogDataSet; }
    void StoredQSO() { PostManualEntryTestQSO(DS()); }
};
