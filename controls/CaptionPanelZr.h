#pragma once
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QAction;
class QFontMetrics;
class QMenu;
class QMenuBar;
class QToolBar;
class TCaptionPanelZr;
class TColorButtonZr;

// The window commands of the caption bar's buttons.
enum TWndSysCommand { wscMinimized, wscMaximized, wscMaximizeRestore, wscClose, wscRestore, wscSize, wscCustom };
// A set of window commands.
class TSetOfWndSysCommand {
public:
    TSetOfWndSysCommand() = default;
    TSetOfWndSysCommand(std::initializer_list<TWndSysCommand> members)
    {
        for (TWndSysCommand m : members)
            FBits |= uint8_t(1u << m);
    }
    bool Contains(TWndSysCommand m) const { return FBits & (1u << m); }
    bool operator==(const TSetOfWndSysCommand& o) const { return FBits == o.FBits; }

private:
    uint8_t FBits = 0;
};
enum TWndBtnAlignment { wbaLeft, wbaRight };
enum TWndCapDrawStyle { dsStartColorOnly, dsStartEndGradient, dsStartLightGradient, dsBackground };
enum TWndCapIcon { icoNone, icoOnLeft, icoOnRight };
enum TCaptionTextAlignment { ctaLeft, ctaRight, ctaCenter };

// --- Drawing arithmetic, without a window ------------------------------------------
// Each of red, green and blue raised by n, at most 255.
QColor LightenColor(const QColor& color, int n);
// Entry 0 the start, 255 the end, the others stepped from the start by
// (start - end) / 255 per entry, truncated.
std::array<QRgb, 256> CaptionGradientTable(const QColor& start, const QColor& end);
// The x range [first, last) that each table entry paints on a bar of that width.
struct TGradientStripe {
    int Entry;
    int From;
    int To;
};
std::vector<TGradientStripe> CaptionGradientStripes(int width);
// What the title shows in its rectangle: the text with its blanks, leading
// characters dropped while it is wider than the rectangle, and the
// rectangle and alignment it is drawn with.
struct TCaptionTextPlace {
    QString Text;
    QRect Rect;
    int Flags = 0;
};
TCaptionTextPlace CaptionTextPlace(const QString& windowText, const QFontMetrics& metrics, const QRect& textRect,
                                   int barWidth, TCaptionTextAlignment alignment);
// The left edge of each button, in item order: left-aligned ones from the
// margin rightwards (after a left icon), right-aligned ones from the
// client width less margin and one width leftwards (before a right icon).
std::vector<int> CaptionButtonLefts(const std::vector<TWndBtnAlignment>& alignments, int clientWidth, int margin,
                                    int buttonsWidth, TWndCapIcon icon, int indentIcon);

// --- Items of the bar ------------------------------------------------------------------
// One button of a caption bar; every change is applied to its button at once.
class TColorButtonCollectionItem {
public:
    explicit TColorButtonCollectionItem(TCaptionPanelZr* bar) : FBar(bar) {}
    TWndSysCommand Command() const { return FCommand; }
    void SetCommand(TWndSysCommand c);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    TWndBtnAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TWndBtnAlignment a);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& c);
    QString Hint() const { return FHint; }
    void SetHint(const QString& h);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool v);
    TCaptionPanelZr* Bar() const { return FBar; }

    std::function<void(TColorButtonZr* Sender)> OnClick;

private:
    void Changed();
    // Stores a changed value and applies it to the button; true when it changed.
    template <class T>
    bool Assign(T& field, const T& value)
    {
        if (field == value)
            return false;
        field = value;
        Changed();
        return true;
    }
    TCaptionPanelZr* FBar;
    TWndSysCommand FCommand = wscCustom;
    bool FEnabled = true;
    bool FVisible = true;
    TWndBtnAlignment FAlignment = wbaRight;
    QString FCaption;
    QString FHint;
    bool FShowHint = false;
};

class TColorButtonsCollection {
public:
    explicit TColorButtonsCollection(TCaptionPanelZr* owner) : FOwner(owner) {}
    TColorButtonCollectionItem* Add();
    int Count() const { return int(FItems.size()); }
    TColorButtonCollectionItem* Item(int index) const;
    int IndexOf(const TColorButtonCollectionItem* item) const;
    void Clear() { FItems.clear(); }
    TCaptionPanelZr* Owner() const { return FOwner; }

private:
    TCaptionPanelZr* FOwner;
    std::vector<std::unique_ptr<TColorButtonCollectionItem>> FItems;
};

// --- The caption bar ------------------------------------------------------------------
// A window's own caption bar: a gradient with the title and small system
// buttons (always minimise, maximise/restore and close), dragged to move
// the window, double-clicked to maximise or restore it, right-clicked for
// its menu. While active the system caption is off (a frameless window)
// and a main menu of the window is shown as a tool bar under the bar.
// Moving and resizing a frameless window is left to the window manager:
// the bar asks it to move the window and moves it itself where it refuses.
class TCaptionPanelZr : public QWidget {
    Q_OBJECT
public:
    TCaptionPanelZr(QWidget* window, const TSetOfWndSysCommand& windowSize);
    ~TCaptionPanelZr() override;

    static constexpr int BarHeight = 16;

    bool Active() const { return FActive; }
    void SetActive(bool value);
    bool HideWindowCaption() const { return FHideWindowCaption; }
    void SetHideWindowCaption(bool v) { FHideWindowCaption = v; }
    TColorButtonsCollection& Buttons() { return FButtons; }
    // Replaces the buttons by one per member; refused while active
    // ("Change WinSizeButton only when Active = False!").
    void SetWindowSize(const TSetOfWndSysCommand& windowSize);

    int ButtonsWidth() const { return FButtonsWidth; }
    void SetButtonsWidth(int w);
    bool AutoButtonsWidth() const { return FAutoButtonsWidth; }
    void SetAutoButtonsWidth(bool v);
    int Margin() const { return FMargin; }
    void SetMargin(int m);  // kept between 0 and half the height
    TCaptionTextAlignment CaptionAlignment() const { return FCaptionAlignment; }
    void SetCaptionAlignment(TCaptionTextAlignment a) { FCaptionAlignment = a; update(); }
    TWndCapDrawStyle DrawStyle() const { return FDrawStyle; }
    // dsBackground without an image keeps the previous style.
    void SetDrawStyle(TWndCapDrawStyle s);
    QColor ColorActiveStart, ColorActiveEnd, ColorInactiveStart, ColorInactiveEnd;
    QColor FontColorActive, FontColorInactive;
    TWndCapIcon FormIcon() const { return FFormIcon; }
    void SetFormIcon(TWndCapIcon i);
    int IndentIcon() const { return FIndentIcon; }
    void SetIndentIcon(int v);  // kept in 0..16
    const QPixmap& Background() const { return FBackground; }
    void SetBackground(const QPixmap& p) { FBackground = p; update(); }

    int HeightTotal() const { return HeightMenu() + HeightToolBar(); }
    int HeightMenu() const { return height(); }
    int HeightToolBar() const;

    // The window is the active window (the bar paints the active colours).
    bool WindowActive() const { return FWindowActive; }
    QWidget* Window() const { return FWindow; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    QToolBar* MenuToolBar() const { return FMenuToolBar; }

    void ReInitMainMenu();
    void InvalidateButton(int index);
    void ArangeButtons();
    void WndSysCommand(TWndSysCommand command);
    // Builds the buttons from the items again.
    void BuildButtons();
    void ApplyItem(int index);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PaintBar(QPainter& p);
    void FillPopupMenu(const TSetOfWndSysCommand& windowSize);
    void PlaceInWindow();
    void ShowMenuAsToolBar();
    void HideMenuToolBar();
    void UpdateWindowActive();
    void UpdateGlyphs();
    int ButtonHeight() const;

    QPointer<QWidget> FWindow;
    TColorButtonsCollection FButtons;
    std::vector<TColorButtonZr*> FButtonControls;
    bool FActive = false;
    bool FHideWindowCaption = true;
    int FButtonsWidth = 16;
    bool FAutoButtonsWidth = true;
    int FMargin = 1;
    TCaptionTextAlignment FCaptionAlignment = ctaLeft;
    TWndCapDrawStyle FDrawStyle = dsStartEndGradient;
    TWndCapIcon FFormIcon = icoNone;
    int FIndentIcon = 0;
    QPixmap FBackground;
    QPixmap FBitmap;
    bool FWindowActive = false;
    QMenu* FPopupMenu = nullptr;
    QPointer<QMenuBar> FMainMenu;
    QToolBar* FMenuToolBar = nullptr;
    QMargins FSavedMargins;
    QSize FSavedMinimumSize;
    QPoint FDragOffset;
    bool FDragging = false;
};

// The base form of the tool windows: the caption bar attached to it by its
// creator (none without one) and a Caption that repaints the bar.
class TCaptionPanelForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TCaptionPanelForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

    TCaptionPanelZr* CaptionPanel = nullptr;
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& text);
};
