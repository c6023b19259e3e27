#pragma once
// The clock window: UTC (and local time when asked) drawn with the digit
// pictures of a skin, borderless, dragged with the mouse, with its menu.
#include <QImage>
#include <QWidget>
#include <functional>

class QMenu;
class QAction;
class QTimer;
class TZrIniFile;

// The skin's strip: "0.bmp" ... "9.bmp" side by side, then "R.bmp".
// Raises EZrException naming the picture when one is missing or unreadable.
struct TClockSkin {
    QImage AllDigits;
    int DigitWidth = 0, DotsWidth = 0;
};
TClockSkin LoadClockSkin(const QString& skinFolder);
// Draws "hh:mm:ss" rows (the second only when given) from the strip.
QImage DrawClockDigits(const TClockSkin& skin, const QString& utc, const QString& local = QString());

class TClockForm : public QWidget {
public:
    // skinFolder: the program folder's Skins/<skin>/; viewIni keeps the
    // place (may be null). Throws when the skin cannot be loaded.
    TClockForm(QWidget* owner, const QString& skinFolder, TZrIniFile* viewIni);
    ~TClockForm() override;
    void ClockTimerTimer();
    const QImage& ClockDigits() const { return FClockDigits; }

    QAction *ShowLocalTimeMenu, *SynchronizeTimeMenu, *CloseMenu;
    // "Synchronize time from Inernet"; empty: nothing.
    std::function<void()> OnSynchronize;
    // "Lock windows" of the main window: no moving. Empty: not locked.
    std::function<bool()> WindowsLocked;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TClockSkin FSkin;
    QImage FClockDigits;
    QTimer* FClockTimer;
    QMenu* FMenu;
    TZrIniFile* FViewIni;
    bool FRestored = false;
    QPoint FDragOffset;
    bool FDragging = false;
};

TClockForm* ClockForm();
