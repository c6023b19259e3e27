#pragma once
// Norwick's one window, "Spot Collector": the four spot filter files of
// the current filter folder, one page per source, and the spotters each
// source has seen.
#include <QWidget>
#include <array>
#include <memory>

class QPushButton;
class QTabWidget;
class QTimer;
class TSetupSpotTelnetFrame;
class TSpotServer;
class TZrIniFile;

class TSpotterCollectorForm : public QWidget {
public:
    explicit TSpotterCollectorForm(TSpotServer& server, QWidget* parent = nullptr);
    ~TSpotterCollectorForm() override;

    // Saves the four frames, then reloads the server's filters; false when
    // a file could not be written.
    bool ApplyButtonClick();
    // Apply, and close when everything was saved (a failed save keeps the
    // window and its edits).
    void OKButtonClick();
    // Refills each source's "Active spotter" list that has no focus when its
    // spotters changed; `always`: whether changed or not.
    void ActiveSpotterTimerTimer(bool always = false);

    TSetupSpotTelnetFrame* Frame(int source) const { return FFrames.at(size_t(source - 1)); }
    TZrIniFile* SetupFile(int source) const { return FFiles.at(size_t(source - 1)).get(); }

    QTabWidget* PageControl;
    QPushButton* ApplyButton;
    QPushButton* OKButton;
    QPushButton* CloseButton;
    QTimer* ActiveSpotterTimer;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();

    TSpotServer& FServer;
    std::array<std::unique_ptr<TZrIniFile>, 4> FFiles;
    std::array<TSetupSpotTelnetFrame*, 4> FFrames{};
    bool FShownOnce = false;
};

// "SETUP" and the tray's Setup: shows the one window, or brings the open
// one to the front. Returns it.
TSpotterCollectorForm* ShowSpotterCollectorForm(TSpotServer& server);
// The open window, or null.
TSpotterCollectorForm* SpotterCollectorForm();
