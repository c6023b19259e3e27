#pragma once
// The digital-mode window's sound levels: the receive (input) and transmit
// (output) volume of the digital sound devices on two vertical track bars,
// mixers made at the start of engines 0 to 2 with the volumes found saved
// and given back at the stop, the levels kept per view, the level hint and
// the mixer setup dialogs.
#include <QObject>
#include <QString>
#include <functional>

class QSlider;
class QWidget;
class TZrIniFile;
class TZrMixer;

// "RX Level: 37%": 100 minus the bar's position as a rounded percentage
// of 0..65535 (the mixer scale runs from 0 loudest).
QString LevelHintText(bool rx, int position);

class TDigitalLevels : public QObject {
public:
    // The window's two bars (its layout places them): range, hints and the
    // mouse are set up here.
    TDigitalLevels(QObject* owner, QSlider* rxBar, QSlider* txBar);
    ~TDigitalLevels() override;

    // An engine that uses the mixers (MMVARI, MMTTY, fldigi): both mixers
    // made and set; one that does not (SDC): both bars hidden, no mixer.
    // Each failure is reported once and leaves the window working.
    void EngineStarted(bool withMixers);
    // Each mixer's volume is kept in the view file, the saved volume set
    // back, the mixer freed.
    void EngineStopped();
    // "Setup RX/TX volume control" (both), a right release on a bar (that
    // one), "Receive Level" / "Transmit Level" of the volume menu.
    void SetupMixers(bool rx, bool tx);
    void ShowLevelHint(bool rx);

    QSlider* RXLevelTrackBar;
    QSlider* TXLevelTrackBar;
    TZrMixer* RXMixer = nullptr;
    TZrMixer* TXMixer = nullptr;
    int SavedRXVolume = -1;
    int SavedTXVolume = -1;

    // The main settings ([RTTYSetup] SoundCards) and the view file
    // ([DigitalForm] devices and volumes). Empty: StationHooks()'.
    std::function<TZrIniFile*()> MainIni;
    std::function<TZrIniFile*()> ViewIni;
    // A mixer that cannot be made or set. Empty: a box.
    std::function<void(const QString& text)> OnFailure;
    // Runs the mixer dialog modally; true on OK. Empty: exec().
    std::function<bool(QWidget& dialog)> ExecDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TZrIniFile* Main() const;
    TZrIniFile* View() const;
    TZrMixer* CreateMixer(bool rx);
    void Failure(const QString& text) const;
    void StopMixer(bool rx);
    void TakeMixerVolume(QSlider* bar, TZrMixer* mixer);
};
