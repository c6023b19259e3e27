#pragma once
// TChanelForm: the window of one extra receive channel (1..4) of engine 0:
// its received text, a small spectrum on the engine's modem marking that
// channel, and a status bar (0 mode, clicked for the mode menu; 1 S/N;
// 2 carrier). The engine routes the channel's characters into
// ReceivedStr; every 100 ms the window hands them to the digital-mode
// window (AddCharToRXWindow with its channel), which writes them into
// RxWindow. The channel number is the window's Tag.
#include "Utils/core/ThreadsafeString.h"
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class QMenu;
class QTimer;
class TDigitalEngineHost;
class TEditZr;
class TFFTPanelZr;
class TModemControl;
class TXMMVLvl;

// The status bar: six panels of fixed widths, the last to the bar's end.
class TChanelStatusBar : public QWidget {
public:
    static constexpr std::array<int, 6> Widths{50, 80, 100, 80, 50, 50};
    explicit TChanelStatusBar(QWidget* parent);
    QString Text(int panel) const;
    void SetText(int panel, const QString& text);
    // The panel under x (the last reaches to the right end); -1 none.
    int PanelAt(int x) const;
    std::function<void(int panel, const QPoint& globalPos)> OnPanelClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::array<QString, 6> FTexts;
};

class TChanelForm : public QWidget {
public:
    // `carrier`: the audio frequency the channel starts on.
    TChanelForm(QWidget* parent, int channel, TModemControl& modem, TDigitalEngineHost& host);
    ~TChanelForm() override;

    int Tag() const { return FTag; }
    TEditZr* RxWindow = nullptr;
    QWidget* Panel1 = nullptr;
    TFFTPanelZr* FFTPanelZr = nullptr;
    TXMMVLvl* LevelIndicator = nullptr;
    TChanelStatusBar* StatusBar = nullptr;
    QMenu* ModePopupMenu = nullptr;
    QTimer* RXTimer = nullptr;
    TThreadsafeString ReceivedStr;
    bool KeyMouseDown = false;

    // Show: the receive font, the channel on at `carrier`.
    void ShowChannel(int carrier);
    void RXTimerTimer();
    void ModePopupMenuPopup();
    // The form is going (closed or freed with the engine).
    std::function<void(int channel)> OnGone;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int FTag;
    TModemControl& FModem;
    TDigitalEngineHost& FHost;
};
