#pragma once
// "Telnet window": the raw text of the three telnet connections in a small
// window without a title bar. Its edges size it and a drag anywhere moves
// it (unless "Lock windows" is checked); its panes pause while scrolled
// back, each on its own.
#include "spots/window/ClusterTelnet.h"
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QPushButton;
class QTabWidget;
class TEditZr;
class TNorwickForm;
class TTelnetPanes;
class TZrIniFile;

class TTelnetForm : public QWidget {
    Q_OBJECT
public:
    // Null view: StationHooks().ViewIni.
    explicit TTelnetForm(TNorwickForm& norwick, QWidget* owner = nullptr, TZrIniFile* viewIni = nullptr);
    ~TTelnetForm() override;

    QTabWidget* PageControl = nullptr;
    std::array<TEditZr*, 3> TelnetMemo{};
    std::array<QPushButton*, 3> ScrollTelnetButton{};
    QMenu* MainPopupMenu = nullptr;
    QAction *HightlightDXCallsMenu = nullptr, *ShowHintsMenu = nullptr;
    TTelnetColours TelnetColours;
    // The main window's "Lock windows" is checked. Empty: not locked.
    std::function<bool()> WindowsLocked;

    void RefreshTelnetText(int n);
    void ContinueScroll(int n);
    bool IsPanePaused(int n) const;
    // The part of the frame a point of the window is on (empty inside).
    Qt::Edges EdgesAt(const QPoint& pos) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MouseDown(QMouseEvent* event, TEditZr* pane);
    TEditZr* MenuPane() const;
    TZrIniFile* ViewIni() const;

    TNorwickForm& FNorwick;
    TZrIniFile* FViewIni;
    int FListener = 0;
    std::unique_ptr<TTelnetPanes> FTelnetPanes;
    TEditZr* FMenuPane = nullptr;
};
