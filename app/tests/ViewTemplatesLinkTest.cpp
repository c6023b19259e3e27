// The view templates in the running program: saving one writes the open
// view first and copies it; loading one switches the main window's view.
#include "MainFormTestStart.h"
#include "qso/entrytools/ViewListForm.h"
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
    MainFormHooks().Trace = [&](const QString& step) { steps << step; };
    const QString before = CurrentView().Fkavro_view;
    ASSERT_TRUE(SaveViewAsTemplate(*Form->MainIni, QStringLiteral("Contest")));
    EXPECT_TRUE(steps.contains(QStringLiteral("SaveCurrentView")));
    EXPECT_TRUE(steps.contains(QStringLiteral("ChangeView")));
    EXPECT_TRUE(QFileInfo::exists(ViewTemplateFileName(QStringLiteral("Contest"))));
    EXPECT_EQ(QFileInfo(CurrentView().Fkavro_view).canonicalFilePath(),
              QFileInfo(ViewTemplateFileName(QStringLiteral("Contest"))).canonicalFilePath());

    steps.clear();
    LoadViewTemplate(*Form->MainIni, QStringLiteral("<Default view>"));
    EXPECT_TRUE(steps.contains(QStringLiteral("ChangeView")));
    EXPECT_EQ(CurrentView().Fkavro_view, before);
}
}  // namespace
