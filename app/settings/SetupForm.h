#pragma once
// TSetupForm, "Setup Kavro": the general settings dialog. Pages are
// TSetupPage objects (SetupPage.h): this program's own and those other
// files register. Show loads every page, then attaches the handlers that
// act at once; OK stores every page in one pass in TSetupStoreStep order;
// Cancel stores nothing but the page index (what acts at once has written
// itself).
#include "SetupPage.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QTabWidget;
class QPushButton;

struct TSetupFormParams {
    TZrIniFile* MainIni = nullptr;
    TZrIniFile* ViewIni = nullptr;
    QString DataFolder;     // ends in "/"
    QString ProgramFolder;  // ends in "/"
    // The open log database file (the backup-folder check); empty: none.
    QString DatabasePath;
    // Applied at once by the OK pass. Empty: not applied.
    std::function<void(bool keepAwake)> ApplySleepMode;
    // False when the system refused the class (reported, index still stored).
    std::function<bool(int priorityClass)> ApplyPriorityClass;
    // Current process priority index 0..5 for "Log priority". Empty: 3.
    std::function<int()> CurrentPriorityClass;
    // The mode the program runs with (skins/styles need a restart to switch).
    int RunningSkinMode = 0;  // TSkinMode
    // The main window's zip backup on demand: the archive written, empty
    // when none was. Empty: the Backup page's archive buttons do nothing.
    std::function<QString()> CreateBackup;
};

class TSetupForm : public QDialog, private TSetupContext {
public:
    explicit TSetupForm(const TSetupFormParams& params, QWidget* parent = nullptr);
    ~TSetupForm() override;

    // Opens the page stored in Setup/ActivePageIndex at show and stores the
    // page in force at close; the caller clears it to open a page itself.
    bool RestoreSaveActivePage = true;
    void SetActivePage(const QString& sheetName);
    QTabWidget* PageControl() const { return FPages; }
    QPushButton* OKButton() const { return FOK; }
    QPushButton* CancelButton() const { return FCancel; }
    // The page object of a sheet (null for an empty tab).
    TSetupPage* Page(const QString& sheetName) const;
    unsigned SetupChangeFlags() const { return FFlags; }
    TSetupContext& Context() { return *this; }
    const TSetupFormParams& Params() const { return FParams; }

    void OKButtonClick();
    void CancelButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    // TSetupContext
    TZrIniFile& MainIni() override { return *FParams.MainIni; }
    TZrIniFile& ViewIni() override { return *FParams.ViewIni; }
    QString DataFolder() const override { return FParams.DataFolder; }
    QString ProgramFolder() const override { return FParams.ProgramFolder; }
    QWidget* Dialog() override { return this; }
    void AddChangeFlags(unsigned flags) override { FFlags |= flags; }
    unsigned ChangeFlags() const override { return FFlags; }
    bool DialogAlive() const override { return true; }

    TSetupFormParams FParams;
    QTabWidget* FPages = nullptr;
    QPushButton* FOK = nullptr;
    QPushButton* FCancel = nullptr;
    std::array<std::unique_ptr<TSetupPage>, SetupPageCount> FPageObjects;
    unsigned FFlags = 0;
    bool FShown = false;
    bool FStored = false;
};

// Registers this program's own pages (General, Default, Backup, Time life
// spots, Labels, Language/Skin, Hot keys, Maps, E-mail, Libraries, the
// country-status page and the rotors page).
void RegisterProgramSetupPages();
// The "ADIF setup" page (SetupADIFPage.cpp).
void RegisterADIFSetupPage();
