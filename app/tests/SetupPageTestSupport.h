#pragma once
// The settings dialog as a page sees it, over real files in a temporary data
// folder (INI/kavro.ini and the default view's INI/Views/kavro_view.ini).
#include "app/settings/SetupForm.h"
#include "app/settings/SetupPage.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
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

// Python's http.server on loopback, on a port the system chooses.
class SetupHttpServer {
public:
    explicit SetupHttpServer(const QString& folder)
    {
        FProcess.setProgram("/usr/bin/python3");
        FProcess.setArguments({"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder});
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start();
    }
    ~SetupHttpServer()
    {
        FProcess.kill();
        FProcess.waitForFinished(3000);
    }
    int Port()
    {
        static const QRegularExpression re("port (\\d+)");
        QByteArray out;
        ProcessEventsUntil([&] {
            out += FProcess.readAll();
            return re.match(QString::fromLatin1(out)).hasMatch() || FProcess.state() == QProcess::NotRunning;
        }, 10000);
        const auto m = re.match(QString::fromLatin1(out));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

private:
    QProcess FProcess;
};

