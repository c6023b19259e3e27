// What the running main window (offscreen) shows in its wait window while
// it works: the steps of a view's close (a backup closes the view), of the
// program's end, of a log switch and of the settings dialog's OK.
#include "BusyTextsSeen.h"
#include "MainFormTestStart.h"
#include "ModalAnswer.h"
#include "app/settings/SetupForm.h"
#include "app/window/MainCommands.h"
#include "app/window/TimersKavro.h"
#include "digital/window/DigitalForm.h"
#include "radio/cw/CWForm.h"
#include "radio/voice/VoiceForm.h"
#include "Utils/media/WavePlayer.h"
#include "Utils/tests/support/TestSoundServer.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class BusyTextsFixture : public TRunningMainFormFixture {
protected:
    static void SetUpTestSuite() { TTestSoundServer::Instance(); }
    static QStringList Only(const QStringList& texts, const QStringList& wanted)
    {
        QStringList out;
        for (const QString& t : texts)
            if (wanted.contains(t))
                out << t;
        return out;
    }
};

// File > Create Backup closes the view under the wait window: the keying
// windows stop in their own steps (the voice window while it plays), the
// digital window goes before the others, the spots and the CAT emulation
// are let go, each under its text and in that order.
TEST_F(BusyTextsFixture, AViewCloseStopsTheKeyingWindowsSpotsAndLogCATUnderTheirTexts)
{
    ASSERT_TRUE(TTestSoundServer::Instance().Started()) << TTestSoundServer::Instance().Error().toStdString();
    MainMenu()->RefreshItemStates();
    for (const char* item : {"CWMenu", "DigitalMenu", "VoiceMenu"})
        ASSERT_TRUE(MainMenu()->RunWindowCommand(QString::fromLatin1(item), true)) << item;
    ASSERT_TRUE(CWForm() && DigitalForm() && VoiceForm());
    TVoiceForm* voice = VoiceForm();
    voice->OutputBox->setCurrentText(QString::fromLatin1(TTestSoundServer::SinkADescription));
    const QString tone = FDir.path() + QStringLiteral("/tone.wav");
    ASSERT_TRUE(TTestSoundServer::WriteTone(tone, 700, 20000, 0.2));
    voice->Player->Play(tone);
    ASSERT_TRUE(voice->Player->Playing());
    QPointer<TDigitalForm> digital = DigitalForm();
    bool digitalGoneBeforeTheWindows = false;
    TBusyTextsSeen seen;
    // The digital window is freed in its own step: gone once the windows close.
    MainFormHooks().Trace = [&](const QString& step) {
        if (step == QLatin1String("SaveMainForm"))
            digitalGoneBeforeTheWindows = digital.isNull();
    };
    MainMenu()->Item(QStringLiteral("CreateBackupMenu"))->trigger();
    const QStringList steps = Only(seen.Texts, {"Close External programs", "Stop LogCAT", "Stop CW", "Stop Voice", "Stop Digital",
                                                "Begin close DigitalForm", "Stop spots", "UnRegisterHotKeys", "Close winwows..."});
    EXPECT_EQ(steps, (QStringList{"Close External programs", "Stop LogCAT", "Stop CW", "Stop Voice", "Stop Digital",
                                  "Begin close DigitalForm", "Stop spots", "UnRegisterHotKeys", "Close winwows..."}))
        << seen.Texts.join(u'|').toStdString();
    EXPECT_TRUE(digitalGoneBeforeTheWindows);
    MainFormHooks().Trace = nullptr;
    // The view came back with its windows; the voice window plays nothing.
    ASSERT_NE(VoiceForm(), nullptr);
    EXPECT_FALSE(VoiceForm()->Player->Playing());
}

// Without the voice window playing there is no "Stop Voice"; without the
// keying windows no "Stop CW" and no "Stop Digital".
TEST_F(BusyTextsFixture, AViewCloseWithoutTheKeyingWindowsShowsNoneOfTheirSteps)
{
    TBusyTextsSeen seen;
    MainMenu()->Item(QStringLiteral("CreateBackupMenu"))->trigger();
    ASSERT_TRUE(seen.Texts.contains(QStringLiteral("Stop spots"))) << seen.Texts.join(u'|').toStdString();
    for (const char* text : {"Stop CW", "Stop Voice", "Stop Digital"})
        EXPECT_FALSE(seen.Texts.contains(QString::fromLatin1(text))) << text;
}

// The program's end shows its steps from the windows' close on, the
// servers' and the transceivers' among them, the look-up queue's too.
TEST_F(BusyTextsFixture, TheProgramsEndShowsItsStepsInTheWaitWindow)
{
    TBusyTextsSeen seen;
    Form.reset();
    const QStringList wanted = {"Close windows", "Free queue internet search", "Stop LogCAT", "Stop spots", "Windows is closed",
                                "Stop Spot Server", "Close TrxData", "TrxData is closed", "Close Norwick", "Norwick is closed",
                                "Stop CW Server", "Save INI files"};
    EXPECT_EQ(Only(seen.Texts, wanted), wanted) << seen.Texts.join(u'|').toStdString();
    EXPECT_EQ(WaitForm(), nullptr);  // closed at the end
}

// A log switch rebuilds the previous-QSO frames and the worked/confirmed
// statistic under their texts when a wait window is up; the settings
// dialog's OK rebuilds the statistic under its own wait window.
TEST_F(BusyTextsFixture, ALogSwitchAndTheSettingsOKShowTheRebuildsOfTheStatisticWindows)
{
    Form->LogDataModule->CreateTable(QStringLiteral("Second"));
    for (const char* item : {"PrevQSOMenu", "WorkedConfirmedMenu"})
        ASSERT_TRUE(MainMenu()->RunWindowCommand(QString::fromLatin1(item), true)) << item;
    {
        TBusyTextsSeen seen;
        ShowWaitForm(QStringLiteral("Please wait!"), false);
        MainCommands()->LogsPopupMenuOnClick(QStringLiteral("Second"));
        CloseWaitForm();
        ASSERT_EQ(Form->LogDataModule->LogName(), QStringLiteral("Second"));
        const QStringList wanted = {"Show statistic Previous QSO...", "Create awards statistic..."};
        EXPECT_EQ(Only(seen.Texts, wanted), wanted) << seen.Texts.join(u'|').toStdString();
    }
    {
        TBusyTextsSeen seen;
        WhenModalDialog<TSetupForm>([](TSetupForm& dialog) { dialog.OKButton()->click(); });
        MainCommands()->SetupMenuClick(nullptr);
        EXPECT_EQ(seen.Between(QStringLiteral("Apply Setup...")).filter(QStringLiteral("Create awards statistic...")).size(), 1)
            << seen.Texts.join(u'|').toStdString();
    }
}

}  // namespace
