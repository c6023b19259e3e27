// The hot-keys help window: made by its class name, it shows the program
// folder's help.zr, which ships with the program and names every command of
// the main hot-key table with its default key.
#include "MainFormTestStart.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "controls/HotKeys.h"
#include "qso/entrytools/ViewListForm.h"
#include "Utils/tests/support/TestSupport.h"
#include <QFile>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

QString shippedHelp()
{
    QFile f(QStringLiteral(KAVRO_PROGRAM_DIR "/help.zr"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One line per command: its default key text (brackets off), a tab, its name.
QStringList expectedLines()
{
    THotKeysList keys;
    for (const TMainHotKeyDef& d : MainHotKeyTable())
        keys.Add(d.Id, d.Key, nullptr, QString::fromLatin1(d.Name), d.Shift);
    QStringList lines;
    for (const TMainHotKeyDef& d : MainHotKeyTable())
        lines << keys.GetKeysStr(d.Id, false) + u'\t' + QString::fromLatin1(d.Name);
    return lines;
}

class HotKeysHelpFixture : public TRunningMainFormFixture {};

}  // namespace

TEST(HotKeysHelpFile, ShippedFileNamesEveryCommandWithItsDefaultKey)
{
    const QString help = shippedHelp();
    ASSERT_FALSE(help.isEmpty()) << "help.zr is not in the program folder";
    for (const QString& line : expectedLines())
        EXPECT_TRUE(help.contains(u'\n' + line + u'\n') || help.startsWith(line + u'\n')) << line.toStdString();
}

TEST_F(HotKeysHelpFixture, WindowMadeByItsClassNameShowsTheProgramFoldersHelp)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(KAVRO_PROGRAM_DIR "/help.zr"), Form->ProgramFolder() + QStringLiteral("help.zr")));
    ASSERT_TRUE(IsFormClassRegistered(QStringLiteral("THotKeysHelpForm")));
    QPointer<QWidget> ref;
    Form->CreateAndShowForm(ref, QStringLiteral("HotKeysHelp"), fcpTranslate, caFree);
    auto* help = dynamic_cast<THotKeysHelpForm*>(ref.data());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->isWindow());
    EXPECT_EQ(help->HelpMemo->toPlainText(), shippedHelp());
}
