#pragma once
// The QRZ callbook CD's result window: the values of the last look-up.
// A press on the panel with any button but the right one moves the window
// (the system's move), unless "Lock windows" is checked.
#include <QWidget>

class QLabel;
class QMenu;
class QMouseEvent;
struct TQRZCDDisplay;

class TQRZCallbookForm : public QWidget {
    Q_OBJECT
public:
    explicit TQRZCallbookForm(QWidget* parent = nullptr);
    ~TQRZCallbookForm() override;

    void ShowRecord(const TQRZCDDisplay& display);
    // The destroy handler run with the main window as sender: the window
    // state is saved and the window stays.
    void SaveState();

    QWidget* Panel1 = nullptr;
    QLabel *CallLabel = nullptr, *FNLabel = nullptr, *LNLabel = nullptr, *StreetLabel = nullptr, *CityLabel = nullptr,
           *ZipLabel = nullptr, *ExLabel = nullptr;
    QMenu* PopupMenu = nullptr;
    // True when the last press started the system's move.
    bool MoveStarted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// The program-wide window, null while none is open.
TQRZCallbookForm* QRZCallbookForm();
