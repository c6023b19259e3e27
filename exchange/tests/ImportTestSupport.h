#pragma once
// The import tests' log: a real log "Main" made by the log data module,
// with the shipped band plan, and import files written beside it.
#include "ExchangeTestSupport.h"
#include "log/LogHooks.h"
#include "log/tests/WorkedTestSupport.h"
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

struct TImportTestLog : ::testing::Test {
    static void SetUpTestSuite()
    {
        InitBuiltInLogFields();
        LoadShippedBandModeTables();
    }
    void SetUp() override
    {
        Log = std::make_unique<TWorkedLog>();
        Log->Open();
    }
    void TearDown() override
    {
        Log.reset();
        LogHooks() = TLogHooks();
    }
    // The file `name` in the log's folder with `bytes`, replaced each time.
    QString WriteImportFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = Log->Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    std::unique_ptr<TWorkedLog> Log;
};
