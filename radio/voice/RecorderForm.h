#pragma once
// The recorder panel: Rec, Play, Stop and Pause of the outside recorder
// program Delmique, over the channel; Play keys the radio, Delmique's end
// of playing unkeys it.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QPushButton;
class TIPCCustomZr;
class TIPCServerZr;
class TZrIniFile;

class TRecorderForm : public QWidget {
public:
    // Starts the program folder's Delmique with `arguments` (its folder and
    // devices); `viewIni` keeps the placement (may be null).
    TRecorderForm(QWidget* owner, const QString& programFolder, const QStringList& arguments, TZrIniFile* viewIni);
    ~TRecorderForm() override;

    void RecClick();
    void PlayClick();  // only while Delmique runs
    void StopClick();
    void PauseClick();
    bool DelmiqueRunning() const;
    // A reply of Delmique.
    void Reply(const QString& text);

    QPushButton *RecButton, *PlayButton, *StopButton, *PauseButton;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Send(const char* command);
    void PlayerDeactivated();
    std::unique_ptr<TIPCServerZr> FChannel;
    QString FProgramPath;
    TZrIniFile* FViewIni;
    QPoint FDragOffset;
    bool FDragging = false;
};

TRecorderForm* RecorderForm();
