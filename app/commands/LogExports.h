#pragma once
// The log menu's file outputs and imports: Cabrillo, EDI, the QSL request
// list, the column text file, the Excel workbook and ADIF, and the import
// window for ADIF, Cabrillo, Excel and text files. Every output is written
// through QSaveFile: Cancel, Break or a write error leaves no file behind,
// and a write error is shown.
#include <QString>
#include <functional>

class TMainForm;
class TLogDataModule;

struct TLogExportHooks {
    // The save dialog (title, filter, default extension, folder); an empty
    // answer is Cancel. Empty: QFileDialog.
    std::function<QString(const QString& title, const QString& filter, const QString& defaultExtension, const QString& folder)>
        SaveFileName;
};
TLogExportHooks& LogExportHooks();

// The commands on the open log of `main` (none open: nothing runs).
void ExportCabrilloMenuClick(TMainForm& main);
void ExportEDIMenuClick(TMainForm& main);
void QSLRequestMenuClick(TMainForm& main);
void ExportTextMenuClick(TMainForm& main);
void ExportExcelMenuClick(TMainForm& main);
void ExportADIFMenuClick(TMainForm& main);

// Registers the menu items above and the four imports.
void InstallLogExports(TMainForm& main);
