#pragma once
// The reference-data windows' fixture: a real log (Main, the log module
// set as LogModule()), the reference and user databases of a data folder,
// the view and main settings files.
#include "log/LogDataModule.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

struct TReferenceFixture : ::testing::Test {
    TWorkedLog Log;
    QDir Dir{Log.Dir.path()};
    std::unique_ptr<TZrIniFile> View, Main;
    std::unique_ptr<TDataBaseModule> Reference;
    TDataBaseModule* SavedReference = nullptr;

    void SetUp() override
    {
        InitLogFieldTable();
        Log.Open();
        SetLogModule(Log.Module.get());
        View = std::make_unique<TZrIniFile>(Dir.filePath("kavro_view.ini"));
        Main = std::make_unique<TZrIniFile>(Dir.filePath("kavro.ini"));
        StationHooks().ViewIni = [this] { return View.get(); };
        StationHooks().MainIni = [this] { return Main.get(); };
        SavedReference = DataBaseModule;
        Reference = std::make_unique<TDataBaseModule>(Dir.path());
        DataBaseModule = Reference.get();
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        SetLogModule(nullptr);
        DataBaseModule = SavedReference;
        Reference.reset();
        StationHooks().ViewIni = nullptr;
        StationHooks().MainIni = nullptr;
    }
};
