// The programs that start with the log, on a real Programs.lst.
#include "app/commands/StartPrograms.h"
#include "tables/VolgaDataset.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace {
void writeProgramsList(const QString& file, const QList<std::pair<QString, QString>>& rows)
{
    using enum Volga::TFieldType;
    Volga::TVolgaTable t;
    t.FieldDefs = {{"ProgramName", ftString, 100}, {"ProgramPath", ftString, 255}, {"ProgramParametrs", ftString, 200}};
    t.Open();
    for (const auto& [path, parameters] : rows) {
        t.Append();
        t.FieldByName("ProgramName")->SetAsString(QStringLiteral("p"));
        t.FieldByName("ProgramPath")->SetAsString(path);
        t.FieldByName("ProgramParametrs")->SetAsString(parameters);
        t.Post();
    }
    t.SaveToFile(file);
}

QString readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
}  // namespace

TEST(StartPrograms, FailingProgramMidListLeavesTheOthersAndArgumentsArriveWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + u'/';
    StationHooks().DataFolder = [d] { return d; };
    CurrentView().SetName(QString());
    QDir().mkpath(d + QStringLiteral("INI"));
    // A program that writes its arguments, one a line, into the file its first argument names.
    const QString script = d + QStringLiteral("echo args.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    writeProgramsList(d + QStringLiteral("INI/Programs.lst"),
                      {{script, u'"' + d + QStringLiteral("first.txt\" \"two words\" plain")},
                       {d + QStringLiteral("missing-program"), QString()},
                       {script, u'"' + d + QStringLiteral("third.txt\" $HOME;rm")}});
    TZrIniFile mainIni(d + QStringLiteral("INI/kavro.ini"));
    ClearRecordedMessages();
    EXPECT_EQ(StartProgramsOnLoad(mainIni), 2);
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(d + "first.txt") && QFile::exists(d + "third.txt"); }, 10000));
    EXPECT_EQ(readAll(d + "first.txt"), QStringLiteral("two words\nplain\n"));
    EXPECT_EQ(readAll(d + "third.txt"), QStringLiteral("$HOME;rm\n"));  // no shell between
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("missing-program")));
    StationHooks().DataFolder = nullptr;
}

TEST(StartPrograms, MissingListStartsAndClosesNothing)
{
    QTemporaryDir dir;
    const QString d = dir.path() + u'/';
    StationHooks().DataFolder = [d] { return d; };
    CurrentView().SetName(QString());
    TZrIniFile mainIni(d + QStringLiteral("INI/kavro.ini"));
    mainIni.WriteBool(QStringLiteral("ExternalProgs"), QStringLiteral("CloseOnExit"), true);
    EXPECT_EQ(StartProgramsOnLoad(mainIni), 0);
    CloseProgramsOnExit(mainIni);
    StationHooks().DataFolder = nullptr;
}
