#pragma once
// Topics: the picture of a QSO (the log field "Photo": the picture's bytes,
// or in link mode a picture file's name), its window TPhotoForm ("Show
// photo"), and the QSL card scanning window TTwainForm ("QSL Scanning
// tool"), which scans through SANE's scanimage.
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QProcess;
class QScrollArea;
class QStatusBar;
class QTemporaryDir;
class QTimer;
class TZrDataSet;

// --- Pictures of a QSO -----------------------------------------------------------

// The picture of a Photo value: the linked file's bytes when the value's
// text names an existing file, else the value's own bytes. `linked` tells
// which it was. Empty for an empty value.
QByteArray PhotoPictureBytes(const QVariant& photo, bool* linked = nullptr);
// The size a picture takes in a panel: as large as fits, its aspect kept.
QSize FitPictureSize(const QSize& picture, const QSize& panel);
// The picture turned by 90 degrees, clockwise or anticlockwise.
QImage RotatePicture(const QImage& picture, bool clockwise);
// The picture as JPEG bytes (quality 90); empty when it cannot be encoded.
QByteArray PictureToJpeg(const QImage& picture);

class TPhotoForm : public QWidget {
    Q_OBJECT
public:
    // Shows the picture of `dataSet`'s current record (the log data set).
    explicit TPhotoForm(TZrDataSet& dataSet, QWidget* parent = nullptr);
    ~TPhotoForm() override;

    QLabel* ImagePanel = nullptr;
    QCheckBox* LinkCheckBox = nullptr;  // "Save to database only the link of the file"
    // File dialogs (empty answer: Cancel). Empty: QFileDialog.
    std::function<QString(const QString& title)> AskOpenFile, AskSaveFile;
    // Opens a file with the system's viewer. Empty: QDesktopServices.
    std::function<bool(const QString& path)> OpenInViewer;

    // The current record's picture (also when the grid moves).
    void ShowPicture();
    bool HasPicture() const { return !FPicture.isNull(); }
    const QImage& Picture() const { return FPicture; }
    void CloseButtonClick();
    void LoadButtonClick();
    void SaveToFileButtonClick();
    void SaveButtonClick();
    void ClearButtonClick();
    // The picture opened in the viewer, from a copy in a folder of its own.
    void OpenPicture();
    // The copy OpenPicture made last (empty: none).
    QString OpenedCopy() const { return FOpenedCopy; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowScaled();
    TZrDataSet& FDataSet;
    QImage FPicture;
    std::unique_ptr<QTemporaryDir> FViewerDir;
    QString FOpenedCopy;
};

// The picture window while it is open, else none.
TPhotoForm* PhotoForm();
// Opens the window on `dataSet` (or raises it); `onClose` runs when it goes.
TPhotoForm* ShowPhotoForm(TZrDataSet& dataSet, QWidget* owner, std::function<void()> onClose = {});

// --- Scanning -----------------------------------------------------------------------

// The scanimage arguments of a scan: device, mode (Black/White "Lineart",
// Grayscale "Gray", Color "Color"), resolution, PNG to standard output.
QStringList ScanImageArguments(const QString& device, const QString& colors, int dpi);
// Devices of "scanimage -f '%d%n'" output, one a line.
QStringList ParseScanDevices(const QByteArray& output);

class TTwainForm : public QWidget {
    Q_OBJECT
public:
    // `dataSet`: the log data set whose current record a scan is saved to;
    // `scanFolder`: ScanFile/ in the data folder.
    TTwainForm(TZrDataSet& dataSet, const QString& scanFolder, QWidget* parent = nullptr);
    ~TTwainForm() override;

    QComboBox* SourceComboBox = nullptr;
    QWidget* AdditionalPanel = nullptr;
    QComboBox* DPIComboBox = nullptr;
    QComboBox* ColorsComboBox = nullptr;
    QCheckBox* ShowUICheckBox = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* Image = nullptr;
    // The scanimage program (empty: "scanimage" on the path).
    QString ScanImageProgram;
    // The save dialog of "Save As..." (empty: Cancel). Empty: QFileDialog.
    std::function<QString()> AskSaveFile;

    // "", "idle", "start", "scan", "done", "error".
    const QString& ScanState() const { return FScanState; }
    const QString& ErrorText() const { return FErrorText; }
    const QImage& Scanned() const { return FImage; }
    QString StatusText(int panel) const;

    void ListSources();
    void ScanClick();
    void SaveToLogClick();
    void SaveAsClick();
    void RotateClick(bool clockwise);
    void AdditionalClick();
    // One step of the state machine (the timer's, every second).
    void TimerStep();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetImage(const QImage& image);
    void SetStatus(int panel, const QString& text);
    TZrDataSet& FDataSet;
    QString FScanFolder;
    QString FScanState, FErrorText;
    QImage FImage;
    QProcess* FProcess = nullptr;
    QTimer* FTimer = nullptr;
    QLabel* FPanels[2] = {nullptr, nullptr};
    QScrollArea* FScroll = nullptr;
    bool FListed = false;
};
