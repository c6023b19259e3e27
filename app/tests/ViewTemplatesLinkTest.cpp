// The view templates in the running program: saving one writes the open
// view first and copies it; loading one switches the main window's view.
#include "MainFormTestStart.h"
#include "ModalAnswer.h"
#include "qso/entrytools/ViewListForm.h"
#include <QListWidget>
#include "radio/TrxData.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
class ViewTemplatesLinkFixture : public TRunningMainFormFixture {
protected:
    QStringList steps;  // outlives the window, whose close still traces
};

TEST_F(ViewTemplatesLinkFixture, SaveAndLoadSwitchTheOpenView)
{
    // The lambda reaches the list through the fixture, so it may still run after the test body has
    // returned. A list local to the body would be gone by then.
    MainFormHooks().Trace = [&](const QString& step) { steps << step; };
    const QString before = CurrentView().Fkavro_view;
    ASSERT_TRUE(SaveViewAsTemplate(*Form->MainIni, QStringLiteral("Contest")));
    EXPECT_TRUE(steps.contains(QStringLiteral("SaveCurrentView")));
    EXPECT_TRUE(steps.contains(QStringLiteral("ChangeView")));
    EXPECT_TRUE(QFileInfo::exists(ViewTemplateFileName(QStringLiteral("Contest"))));
    // Canonical paths make two spellings of one file compare equal. Two missing files would also
    // match as empty strings, which the exists check above rules out.
    EXPECT_EQ(QFileInfo(CurrentView().Fkavro_view).canonicalFilePath(),
              QFileInfo(ViewTemplateFileName(QStringLiteral("Contest"))).canonicalFilePath());

    // The save has already recorded ChangeView, so without this the check below would pass even if
    // the load did nothing.
    steps.clear();
    LoadViewTemplate(*Form->MainIni, QStringLiteral("<Default view>"));
    EXPECT_TRUE(steps.contains(QStringLiteral("ChangeView")));
    EXPECT_EQ(CurrentView().Fkavro_view, before);
}
TEST_F(ViewTemplatesLinkFixture, ChooserAtStartUpPicksTheView)
{
    ASSERT_TRUE(SaveViewAsTemplate(*Form->MainIni, QStringLiteral("Contest")));
    Form->MainIni->WriteBool(QStringLiteral("MainSetup"), QStringLiteral("ViewSetupAtStartup"), true);
    Form->MainIni->WriteString(QStringLiteral("MainSetup"), QStringLiteral("ViewSetupFile"), QString());
    // The settings go to disk while the window still exists, because MainIni is reached through
    // Form.
    Form->MainIni->SaveAnyWay();
    // Destroyed first on purpose: assigning a new window straight to Form would build the second
    // one while the first is still alive.
    Form.reset();
    QString offered;
    // Registered before the window is built, because the dialog opens inside the constructor. If
    // it never appeared, offered would stay empty and the title check would fail.
    WhenModalDialog<TEditViewListForm>([&](TEditViewListForm& d) {
        offered = d.windowTitle();
        const auto found = d.ViewsListBox->findItems(QStringLiteral("Contest"), Qt::MatchExactly);
        if (!found.isEmpty())
            d.ViewsListBox->setCurrentItem(found.first());
        d.LoadButtonClick();
    });
    Form = std::make_unique<TMainForm>(MainFormTestOptions(FDir.path()));
    ASSERT_FALSE(Form->Terminated());
    EXPECT_EQ(offered, QStringLiteral("Select view template:"));
    EXPECT_EQ(QFileInfo(CurrentView().Fkavro_view).canonicalFilePath(),
              QFileInfo(ViewTemplateFileName(QStringLiteral("Contest"))).canonicalFilePath());
}

TEST_F(ViewTemplatesLinkFixture, ViewSaveKeepsTheRadiosFrequencyAndMode)
{
    ASSERT_NE(Trx(), nullptr);
    TTrxData& radio = Trx()->TrxData(1);
    radio.OpenRadio(catNoRadio);
    radio.SetTrxFreqRx(7012000);
    radio.SetModeName(QStringLiteral("CW"), 7012000);
    Form->SaveCurrentView();
    // The frequency is compared as text, so this also fixes its stored form: plain digits in
    // hertz, with no separators.
    EXPECT_EQ(Form->ViewIni->ReadString(radio.CATSection(), QStringLiteral("SavedFreq"), QString()), QStringLiteral("7012000"));
    EXPECT_EQ(Form->ViewIni->ReadString(radio.CATSection(), QStringLiteral("SavedModeName"), QString()), QStringLiteral("CW"));
}
}  // namespace
