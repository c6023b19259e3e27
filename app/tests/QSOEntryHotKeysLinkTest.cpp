// The QSO entry window's hot keys in the running program: off by default,
// on after "Use hot keys for QSOEntry window" and the settings' OK step.
#include "MainFormTestStart.h"
#include "app/window/MainCommands.h"
#include "qso/entry/QSOEntryForm.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {
class QSOEntryHotKeysLinkFixture : public TRunningMainFormFixture {};

TEST_F(QSOEntryHotKeysLinkFixture, TildeFromAnotherWindowClearsTheEntryCall)
{
    TQSOEntryForm* entry = OpenQSOEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->HotKeysRegistered());  // "UseHotKeysQSOEntry" is off by default

    Form->MainIni->WriteBool(QStringLiteral("HotKeys"), QStringLiteral("UseHotKeysQSOEntry"), true);
    ASSERT_TRUE(MainCommandHooks().SetupStep);
    MainCommandHooks().SetupStep(QStringLiteral("QSOEntryHotKeys"));
    EXPECT_TRUE(entry->HotKeysRegistered());

    entry->SetQSOEntryCall(QStringLiteral("DL1ABC"));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == &other; }, 5000));
    QTest::keyClick(&other, Qt::Key_QuoteLeft);
    EXPECT_TRUE(ProcessEventsUntil([&] { return entry->CallEdit->Text().isEmpty(); }, 2000));

    Form->MainIni->WriteBool(QStringLiteral("HotKeys"), QStringLiteral("UseHotKeysQSOEntry"), false);
    MainCommandHooks().SetupStep(QStringLiteral("QSOEntryHotKeys"));
    EXPECT_FALSE(entry->HotKeysRegistered());
    entry->SetQSOEntryCall(QStringLiteral("DL1ABC"));
    QTest::keyClick(&other, Qt::Key_QuoteLeft);
    QCoreApplication::processEvents();
    EXPECT_EQ(entry->CallEdit->Text(), QStringLiteral("DL1ABC"));
}
}  // namespace
