#pragma once
// A real log with the system's cty.dat loaded, for the country correction
// tests; counts the rebuilds of "CountryStatistic" asked through the hooks.
#include "log/LogFields.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/tests/support/TestSupport.h"

struct TCountryLogFixture : ::testing::Test {
    TWorkedLog Log;
    int Rebuilds = 0;
    void SetUp() override
    {
        if (!LoadSystemCountryFile())
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        InitLogFieldTable();
        Log.Open();
        LogHooks().RecalculateStatistic = [this](const QString& name) { Rebuilds += name == "CountryStatistic"; };
        ClearRecordedMessages();
    }
};
