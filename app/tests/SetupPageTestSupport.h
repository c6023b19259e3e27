#pragma once
// The settings dialog as a page sees it, over real files in a temporary data
// folder (INI/kavro.ini and the default view's INI/Views/kavro_view.ini).
#include "app/settings/SetupForm.h"
#include "app/settings/SetupPage.h"
#include "Utils/settings/ZrIniFile.h"
#include <QString>
#include <QWidget>

class TSetupTestContext : public TSetupContext {
public:
    explicit TSetupTestContext(const QString& folder)
        : FFolder(folder + QStringLiteral("/")), FMain(FFolder + QStringLiteral("INI/kavro.ini")),
          FView(FFolder + QStringLiteral("INI/Views/kavro_view.ini"))
    {
    }
    TZrIniFile& MainIni() override { return FMain; }
    TZrIniFile& ViewIni() override { return FView; }
    QString DataFolder() const override { return FFolder; }
    QString ProgramFolder() const override { return FFolder; }
    QWidget* Dialog() override { return &FDialog; }
    void AddChangeFlags(unsigned flags) override { FFlags |= flags; }
    unsigned ChangeFlags() const override { return FFlags; }
    bool DialogAlive() const override { return true; }

    QString FFolder;
    TZrIniFile FMain;
    TZrIniFile FView;
    QWidget FDialog;
    unsigned FFlags = 0;
};

// The dialog's parameters over a test data folder (`data` ends in "/"),
// the process priority shown as "normal".
inline TSetupFormParams SetupTestParams(TZrIniFile& main, TZrIniFile& view, const QString& data)
{
    TSetupFormParams params;
    params.MainIni = &main;
    params.ViewIni = &view;
    params.DataFolder = data;
    params.ProgramFolder = data;
    params.CurrentPriorityClass = [] { return 3; };
    return params;
}
