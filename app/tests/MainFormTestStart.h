#pragma once
// Start options of a real main window on a temporary folder: the data
// folder <root>/data/ with the log Main.kvr2 / MyLog, and a program folder
// <root>/program/ holding the shipped band plan and modes (so that mode
// groups are known) and the maps' World.dat and picture.
#include "app/window/MainForm.h"
#include "app/links/Links.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "log/LogDataModule.h"
#include "qso/entry/QSOEntryForm.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

inline TStartOptions MainFormTestOptions(const QString& root)
{
    TStartOptions o;
    o.DataFolder = root + QStringLiteral("/data/");
    o.DataFolderGiven = true;
    o.Base = QStringLiteral("Main.kvr2");
    o.Table = QStringLiteral("MyLog");
    o.ProgramFolder = root + QStringLiteral("/program/");
    QDir().mkpath(o.ProgramFolder + QStringLiteral("DATA"));
    for (const char* f : {"BandPlan.txt", "Modes.txt", "SubModes.txt"})
        QFile::copy(QStringLiteral(KAVRO_SOURCE_DIR "/data/DATA/") + QString::fromLatin1(f),
                    o.ProgramFolder + QStringLiteral("DATA/") + QString::fromLatin1(f));
    // The maps' coastlines and the locator map's picture, as the build makes them.
    QDir().mkpath(o.ProgramFolder + QStringLiteral("Maps"));
    for (const char* f : {"World.dat", "Maps/GreenMap.png"})
        QFile::copy(QStringLiteral(KAVRO_PROGRAM_DIR "/") + QString::fromLatin1(f), o.ProgramFolder + QString::fromLatin1(f));
    return o;
}

// The log's band and mode tables made anew from the shipped band plan and
// modes and loaded, so that a radio's mode has a class.
inline void LoadShippedBandsAndModes(TMainForm& form)
{
    TZrConnection& log = form.LogDataModule->LogConnection();
    for (const char* table : {"Bands", "Modes"})
        log.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + QString::fromLatin1(table));
    ASSERT_TRUE(RebuildBandsTableFromBandPlan(QStringLiteral(KAVRO_SOURCE_DIR "/data"), log));
    ASSERT_TRUE(RebuildModesTableFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/data"), log));
    LoadBandModeTables(log, nullptr, nullptr);
}

// A main window on a fresh temporary folder (FDir; Data is its data
// folder), its hooks emptied before it starts and after it goes, the
// program state back at work afterwards. A fixture adds its own set-up
// in BeforeStart (the window's hooks are empty then) and AfterStart, its
// clean-up in BeforeStop (the window still there) and AfterStop.
class TMainFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareStart();
        if (HasFatalFailure())
            return;
        BeforeStart();
        if (HasFatalFailure())
            return;
        Form = std::make_unique<TMainForm>(MainFormTestOptions(FDir.path()));
        ASSERT_FALSE(Form->Terminated());
        AfterStart();
    }
    void TearDown() override
    {
        BeforeStop();
        Form.reset();
        AfterStop();
        MainFormHooks() = TMainFormHooks();
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
    // The folder, no messages recorded, the window's hooks empty: a fixture
    // whose tests start the window themselves calls it as its SetUp.
    void PrepareStart()
    {
        ASSERT_TRUE(FDir.isValid());
        Data = FDir.path() + QStringLiteral("/data/");
        ClearRecordedMessages();
        MainFormHooks() = TMainFormHooks();
    }
    virtual void BeforeStart() {}
    virtual void AfterStart() {}
    virtual void BeforeStop() {}
    virtual void AfterStop() {}

    QTemporaryDir FDir;
    QString Data;
    std::unique_ptr<TMainForm> Form;
};

// The main window with the program's links on a fresh temporary folder,
// shown offscreen, without the first run's settings dialog (it would wait
// for an operator) and the system keyring.
class TRunningMainFormFixture : public TMainFormFixture {
protected:
    void BeforeStart() override
    {
        InstallProcessLinks();
        MainFormHooks().OpenSecretStore = nullptr;  // no system keyring here
        MainFormHooks().SetupMenuClick = nullptr;   // a fresh folder's first-run setup would wait for the operator
    }
    void AfterStart() override
    {
        ASSERT_NE(MainMenu(), nullptr);
        Form->show();
        ASSERT_TRUE(ProcessEventsUntil([&] { return Form->isVisible(); }, 5000));
    }

    // The QSO entry window opened from its menu item.
    TQSOEntryForm* OpenQSOEntry()
    {
        MainMenu()->RunWindowCommand(QStringLiteral("QSOEntryMenu"), true);
        return QSOEntryForm();
    }
};
