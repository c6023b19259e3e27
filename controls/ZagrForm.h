#pragma once
#include "WaitForm.h"
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class TEditZr;
class TZrIniFile;

// The start-up window shown while the main window is created: program name,
// version, "Run as Administrator" when the program runs with those rights,
// the list of loading steps and a progress bar whose length is the number
// of steps of the previous start (main settings, ZagrForm /
// TotalCallsInformationForLoading, default 15).
class TZagrForm : public QWidget {
    Q_OBJECT
public:
    // Reads the step count of the last start from `mainSettings` (none:
    // the default) and writes this start's count there when destroyed.
    explicit TZagrForm(TZrIniFile* mainSettings, QWidget* parent = nullptr);
    ~TZagrForm() override;

    void AddStep(const QString& text);
    int StepCount() const { return FCount; }

    QLabel* ProgramNameLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* AdminLabel = nullptr;
    TEditZr* LoadingInfoEdit = nullptr;
    QProgressBar* ProgressBar = nullptr;
    TModalLikeState ModalState;

protected:
    void showEvent(QShowEvent* e) override;

private:
    TZrIniFile* FSettings;
    int FCount = 0;
};

constexpr int DefaultLoadingSteps = 15;

// The start-up window while it is up, else none.
TZagrForm* ZagrForm();
// The text of the last loading step (quoted by error messages after "Last info: ").
QString LastLoadingInfo();

void ShowZagrForm(TZrIniFile* mainSettings);
// One loading step: into the start-up window, else into the wait window
// when one is up.
void AddLoadingInfo(const QString& text);
void CloseZagrForm();
