#pragma once
// Topics: the spectrum colours and waterfall levels of the view file, the
// registry of the open windows' panels they are applied to, and the
// "Color FFT" window that edits them.
//
// View file entries: [FFTColors] FFTColors1..5 (background, signal,
// character, scale line, signal inside), [WaterColors] WaterColors0
// (background), WaterColors1..7 (level colours), WaterColors8 (character),
// [WaterLevels] WaterLevel1..6 (palette indexes 0-255). Defaults: a new
// panel's values.
#include <QColor>
#include <QDialog>
#include <QList>
#include <QPoint>
#include <array>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class TColorButtonZr;
class TFFTPanelZr;
class TZrIniFile;

// Loads the set into a panel (each entry defaulting to the panel's current
// value) and rebuilds its palette. Without a file nothing changes.
void ApplyFFTColors(TFFTPanelZr* panel, const TZrIniFile* viewIni);
// The same from the current view file (StationHooks().ViewIni).
void ApplyFFTColors(TFFTPanelZr* panel);

// The panels of the open spectrum windows (the digital window, the beacon
// monitor, the receiver spectrum window): a window's panel joins when the
// window shows and leaves when it goes (a panel also leaves when freed).
void JoinFFTPanelRegistry(TFFTPanelZr* panel);
void LeaveFFTPanelRegistry(TFFTPanelZr* panel);
const QList<TFFTPanelZr*>& FFTPanelRegistry();
// ApplyFFTColors for every registered panel.
void ApplyFFTColorsToOpenPanels();
// The waterfall speed of every registered panel (the settings dialog).
void SetWaterfallSpeedOfOpenPanels(int speed);

// "Color FFT": edits the set; every change is written at once and applied
// to the registered panels.
class TColorFFTForm : public QDialog {
    Q_OBJECT
public:
    explicit TColorFFTForm(QWidget* parent = nullptr, TZrIniFile* viewIni = nullptr);

    // The colour dialog (the system's by default); an invalid colour: cancelled.
    std::function<QColor(const QColor& current)> ChooseColor;

    std::array<TColorButtonZr*, 5> FFTButtons{};          // Button1..Button5
    TColorButtonZr* WaterBackgroundButton = nullptr;       // Button6
    std::array<TColorButtonZr*, 7> LevelColorButtons{};   // ButtonLevelColor1..7
    TColorButtonZr* WaterCharacterButton = nullptr;        // Button14
    QFrame* LevelPanel = nullptr;
    std::array<QFrame*, 6> Shapes{};                       // Shape1..Shape6
    QLabel* LevelsLabel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* DefaultButton = nullptr;

    // The level a marker shows: round(left * 256 / panel width).
    int MarkerLevel(int shape) const;
    // Writes the buttons and markers and applies them to the open panels.
    void SaveFFTColors();
    // The buttons and markers take a new panel's values (not saved).
    void SetDefaultValues();
    // Marker k (0-based) to a left edge, kept between its neighbours.
    void MoveMarker(int k, int left);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadValues();
    void ShowPanelValues(const TFFTPanelZr& panel);
    void RefreshMarkerFills();
    void PickColor(TColorButtonZr* button);
    void ShowLevelText(int k);

    TZrIniFile* FViewIni;
    int FDragShape = -1;
    int FDragStartX = 0;
};
