#pragma once
// The log grid window offscreen on a small real log with the real worked
// stores and the log data set's handlers installed, for the grid's QSL,
// delete, group edit and search tests.
#include "log/CallStatus.h"
#include "log/LogDataSetEvents.h"
#include "log/LogFields.h"
#include "log/QSORecordOps.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "log/tests/WorkedTestSupport.h"
#include "qso/grid/GridForm.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <memory>

struct TGridOpsFixture : ::testing::Test {
    std::unique_ptr<TWorkedLog> Log;
    std::unique_ptr<TGridForm> Form;
    double Day = WorkedDay(2024, 3, 5);

    void SetUp() override
    {
        if (!LoadSystemCountryFile())
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        InitLogFieldTable();
        LoadShippedBandModeTables();
        ResetWorkedStores();
        Log = std::make_unique<TWorkedLog>();
        SetLogModule(Log->Module.get());
        InstallWorkedStatisticHooks(Log->Module.get());
        Fill();
        Log->Open();
        InstallLogDataSetEvents(*Log->Module);
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        Form.reset();
        GridFormHooks() = TGridFormHooks();
        if (Log)
            UninstallLogDataSetEvents(*Log->Module);
        InstallWorkedStatisticHooks(nullptr);
        SetLogModule(nullptr);
        Log.reset();
    }
    // The log before it opens; by default ten QSOs, keys 1..10.
    virtual void Fill()
    {
        struct Q {
            const char* call;
            const char* country;
            const char* band;
            const char* mode;
        } const rows[] = {{"DL1ABC", "DL", "20M", "CW"},  {"DL1ABC", "DL", "40M", "SSB"}, {"F5XYZ", "F", "20M", "CW"},
                          {"G4AAA", "G", "20M", "FT8"},   {"JA1ZZZ", "JA", "15M", "CW"},  {"W1AW", "K", "20M", "SSB"},
                          {"OH2BH", "OH", "20M", "CW"},   {"OK1XX", "OK", "40M", "CW"},   {"SP5ZZ", "SP", "20M", "FT8"},
                          {"F5XYZ", "F", "40M", "SSB"}};
        int i = 0;
        for (const Q& q : rows)
            Log->Qso(QLatin1String(q.call), QLatin1String(q.country), QLatin1String(q.band), QLatin1String(q.mode), Day + i++);
    }
    // Makes the window (after the hooks a test set) and rebuilds the stores from the log.
    void OpenGrid()
    {
        BeforeRecalculateStatistic();
        OnRecalculateStatistic(CountryStatistic());
        OnRecalculateStatistic(DupeQSOStatistic());
        AfterRecalculateStatistic();
        Form = std::make_unique<TGridForm>(*Log->Module);
        Form->IsActive = [] { return true; };
        Form->resize(1000, 500);
        Form->show();
        QApplication::processEvents();
        ClearRecordedMessages();
    }
    TZrDataSet& DS() { return *Log->Module->LogDataSet; }
    TZrConnection& C() { return Log->C(); }
    QAction* Item(const char* name)
    {
        QAction* a = Form->Action(QLatin1String(name));
        EXPECT_TRUE(a) << name;
        return a;
    }
    // One column of the row with this key, read on a connection of its own.
    QVariant Field(int64_t key, const QString& field)
    {
        TZrConnection c;
        c.Open(Log->Path);
        return c.ExecuteScalar(QStringLiteral("SELECT ") + field + QStringLiteral(" FROM Main WHERE KeyField = :k"), {{"k", qlonglong(key)}});
    }
    void Select(std::initializer_list<int> keys)
    {
        for (int k : keys)
            C().Execute(QStringLiteral("UPDATE Main SET SelectField = True WHERE KeyField = :k"), {{"k", k}});
    }
    // A main filter that shows only the QSOs up to this key.
    void FilterUpToKey(int key)
    {
        TFilterData& f = Log->Module->Filter.MainFilter;
        f.FilterStr = QStringLiteral("KeyField <= :UpTo");
        f.Params = {TFilterParamData(QStringLiteral("UpTo"), TFieldType::ftInteger, key)};
        Log->Module->LogDataSetOpenAndSort(false);
    }
};
