#include "app/MainForm.h"
#include "app/TermSignal.h"
#include "app/log/MainBlock.h"
#include <QCoreApplication>

int main(int argc, char** argv)
{
    InstallTerminationSignals();
    TMainBlockHooks hooks;
    hooks.CreateMainWindow = []() -> QWidget* {
        WatchTerminationSignals([] { CloseProgramOrdinarily(MainWindow()); });
        auto* form = new TMainForm(TStartOptions::FromArguments(QCoreApplication::arguments()));
        return form;
    };
    return MainBlock(argc, argv, hooks);
}
