#pragma once
// The voice keyer ("VoiceZr"): twelve buttons play WAV files on the
// transmit sound card, keying the radio through the macro words of their
// text; recording, the transmit level and automatic CQ.
#include "Utils/core/Utils_String.h"
#include "controls/CaptionPanelZr.h"
#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class TWavePlayer;
class TWaveRecorder;
class TZrIniFile;
class TZrMixer;

// What the voice window reaches above radio/; every member may stay empty.
struct TVoiceFormHooks {
    // The voice macro file (section "VoiceMacros"). Empty or null: none.
    std::function<TZrIniFile*()> MacrosFile;
    // A contest window is open; F1..F12 pressed here go to it
    // (ProgramServices().ContestKeyDown).
    std::function<bool()> ContestWindowExists;
    // The program's text prompt (its number prompt is ProgramServices()'s);
    // false when cancelled. Empty: a plain dialog.
    std::function<bool(const QString& caption, const QString& prompt, QString& value)> InputText;
};
TVoiceFormHooks& VoiceFormHooks();

class TVoiceForm : public TCaptionPanelForm {
public:
    // `viewIni` keeps the devices, the level and the place (may be null).
    TVoiceForm(QWidget* owner, TZrIniFile* viewIni);
    ~TVoiceForm() override;

    // A button's macro (1..12) for the modifiers held; nothing for an empty text.
    void ButtonClick(int n, uint16_t modifiers);
    // Runs `text` as the current macro (auto CQ off first).
    void RunMacro(const QString& text);
    // Plays one file (not while playing); the messages say why not.
    void PlayFileForMacros(const QString& fileName);
    void EscClick(uint16_t modifiers);
    void StartRecordClick();
    void SetButtonCaption(uint16_t modifiers);
    bool AutoCQ() const;
    void SetAutoCQ(bool on);
    void AutoCQTimerTick();  // public: tests drive it
    bool HotKeys(int) { return false; }
    // The text of the macro still to run.
    const QString& CurrentMacrosStr() const { return FCurrentMacros; }
    void StoreTXVolume();

    QComboBox *OutputBox, *InputBox;
    QProgressBar *LevelBar, *PositionBar;
    QLabel* PositionLabel;
    QSlider* TXLevelBar;
    QPushButton* Buttons[12];
    QPushButton *ESCButton, *RecordButton;
    QAction *AutoCreateNameMenu, *StartAutoCQMenu, *StopAutoCQMenu;
    QTimer* AutoCQTimer;
    TWavePlayer* Player;
    TWaveRecorder* Recorder;
    TZrMixer* TXMixer = nullptr;
    int SavedTXVolume = -1;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void NextStep();
    void PlayerStarted();
    void PlayerStopped();
    void EnableButtons(bool on);
    void CreateTXMixer();
    void SetupMixer();
    TZrIniFile* MacrosFile() const;
    QString MacroText(const QString& key, uint16_t modifiers) const;
    int IniInteger(const QString& key, int defaultValue) const;
    void EditMacro(const QString& key);
    void FillDevices();

    TZrIniFile* FViewIni;
    QString FCurrentMacros;
    int FAutoCQTag = 0;
    bool FRestored = false;
    bool FStopping = false;
    uint16_t FCaptionModifiers = 0xFFFF;
};

TVoiceForm* VoiceForm();
