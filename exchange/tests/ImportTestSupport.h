#pragma once
// The import tests' log: a real log "Main" made by the log data module,
// with the shipped band plan, and import files written beside it.
#include "ExchangeTestSupport.h"
#include "log/LogHooks.h"
#include "log/tests/WorkedTestSupport.h"
#include <QFile>
#include <QTemporaryDir>
#include "Utils/station/FndCall.h"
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

// The system's cty.dat with the ADIF entity numbers of three countries
// (the plain file carries none).
inline bool LoadCountryFileWithCodes()
{
    QFile source(QStringLiteral("/usr/share/hamradio-files/cty.dat"));
    QTemporaryDir dir;
    if (!source.open(QIODevice::ReadOnly) || !source.copy(dir.filePath(QStringLiteral("cty.dat"))))
        return false;
    QFile addon(dir.filePath(QStringLiteral("country_addon_data.dat")));
    if (!addon.open(QIODevice::WriteOnly))
        return false;
    addon.write("K=1:291\r\nDL=2:230\r\nF=3:227\r\n");
    addon.close();
    TCountryLoadMessages messages;
    return LoadCountryFiles(dir.path(), &messages);
}

// An ADIF field and a record of fields (values as UTF-8 bytes).
inline QByteArray Tag(const char* name, const QByteArray& value)
{
    return "<" + QByteArray(name) + ":" + QByteArray::number(value.size()) + ">" + value;
}
inline QByteArray Rec(std::initializer_list<std::pair<const char*, QByteArray>> fields)
{
    QByteArray out;
    for (const auto& [name, value] : fields)
        out += Tag(name, value);
    return out + "<EOR>\n";
}
