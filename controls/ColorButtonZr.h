#pragma once
#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QScrollArea;
class QMouseEvent;

enum TCaptionLayout { ClCenter, ClTop, ClLeft, ClRight, ClBottom };
enum TPictureLayout { PLCenterTop, PLCenterBottom, PLCenterLeft, PLCenterRight, PLCenter };

// Where a picture of `picture` size sits on a button of `button` size when
// it is not stretched (halves rounded toward zero).
QPoint PicturePlace(TPictureLayout layout, const QSize& button, const QSize& picture);

// Draw-state bits given to OnDrawButton.
constexpr int odsSelected = 0x1;
constexpr int odsDisabled = 0x4;
constexpr int odsFocus = 0x10;

// The program's owner-drawn push button: a down state with groups, its own
// face colours (normal, down, under the mouse), a picture and a caption
// place. A double click counts as a second press.
class TColorButtonZr : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(QColor ColorDown READ ColorDown WRITE SetColorDown)
    Q_PROPERTY(QColor OnMouseColor READ OnMouseColor WRITE SetOnMouseColor)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(bool SelectFocused READ SelectFocused WRITE SetSelectFocused)
    Q_PROPERTY(bool Frame3D READ Frame3D WRITE SetFrame3D)
    Q_PROPERTY(bool Framed READ Framed WRITE SetFramed)
    Q_PROPERTY(bool StretchPicture READ StretchPicture WRITE SetStretchPicture)
    Q_PROPERTY(int PictureLayout READ PictureLayoutValue WRITE SetPictureLayoutValue)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(QColor TransparentColor READ TransparentColor WRITE SetTransparentColor)
    Q_PROPERTY(int CaptionLayout READ CaptionLayoutValue WRITE SetCaptionLayoutValue)
    Q_PROPERTY(QString Caption READ text WRITE setText)
public:
    explicit TColorButtonZr(QWidget* parent = nullptr, const QString& name = QString());

    bool Down() const { return FDown; }
    // With a group index, pressing releases the other buttons of the same
    // group among the controls of the same parent.
    void SetDown(bool value);
    uint16_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value) { FGroupIndex = uint16_t(value); }
    QColor ColorDown() const { return FColorDown; }
    void SetColorDown(const QColor& c) { FColorDown = c; update(); }
    QColor OnMouseColor() const { return FOnMouseColor; }
    void SetOnMouseColor(const QColor& c) { FOnMouseColor = c; update(); }
    QColor Color() const { return FColor; }
    void SetColor(const QColor& c) { FColor = c; update(); }
    bool SelectFocused() const { return FSelectFocused; }
    void SetSelectFocused(bool v) { FSelectFocused = v; update(); }
    bool Frame3D() const { return FFrame3D; }
    void SetFrame3D(bool v) { FFrame3D = v; update(); }
    bool Framed() const { return FFramed; }
    void SetFramed(bool v) { FFramed = v; update(); }
    const QPixmap& Picture() const { return FPicture; }
    void SetPicture(const QPixmap& p) { FPicture = p; update(); }
    bool StretchPicture() const { return FStretchPicture; }
    void SetStretchPicture(bool v) { FStretchPicture = v; update(); }
    TPictureLayout PictureLayout() const { return FPictureLayout; }
    void SetPictureLayout(TPictureLayout l) { FPictureLayout = l; update(); }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v) { FTransparent = v; update(); }
    QColor TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(const QColor& c) { FTransparentColor = c; update(); }
    TCaptionLayout CaptionLayout() const { return FCaptionLayout; }
    void SetCaptionLayout(TCaptionLayout l) { FCaptionLayout = l; update(); }
    bool Hovered() const { return FHover; }

    int PictureLayoutValue() const { return int(FPictureLayout); }
    void SetPictureLayoutValue(int v) { SetPictureLayout(TPictureLayout(qBound(0, v, 4))); }
    int CaptionLayoutValue() const { return int(FCaptionLayout); }
    void SetCaptionLayoutValue(int v) { SetCaptionLayout(TCaptionLayout(qBound(0, v, 4))); }

    // Called after the standard drawing with the face rectangle and the draw state.
    std::function<void(TColorButtonZr* Control, const QRect& Rect, int State)> OnDrawButton;
    std::function<void(TColorButtonZr* Sender, QMouseEvent* Event)> OnMouseDown;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool FDown = false;
    uint16_t FGroupIndex = 0;
    QColor FColorDown;
    QColor FOnMouseColor;
    QColor FColor;
    bool FSelectFocused = true;
    bool FFrame3D = true;
    bool FFramed = false;
    QPixmap FPicture;
    bool FStretchPicture = true;
    TPictureLayout FPictureLayout = PLCenterTop;
    bool FTransparent = false;
    QColor FTransparentColor = Qt::white;
    TCaptionLayout FCaptionLayout = ClCenter;
    bool FHover = false;
};

// --- The button matrix ---------------------------------------------------------

// Where the buttons of a matrix go: every row `RowHeight` high (row r at
// r x RowHeight + 1), column c from Lefts[c] with Widths[c].
struct TColorButtonsLayout {
    int RowHeight = 0;
    int GapTotal = 0;
    int ColumnWidth = 0;
    std::vector<int> Lefts;
    std::vector<int> Widths;
};
// The layout of `columns` columns in groups of `groupCount` with
// `visibleRows` rows in a client area of clientWidth x clientHeight.
TColorButtonsLayout ColorButtonsLayout(int clientWidth, int clientHeight, int columns, int visibleRows, int groupCount);

// A rows-by-columns matrix of colour buttons on a panel, laid out in column
// groups, scrolling vertically when fewer rows are visible than exist.
class TColorButtonsZr : public QObject {
    Q_OBJECT
public:
    explicit TColorButtonsZr(QWidget* panel);
    ~TColorButtonsZr() override;

    using TClickEvent = std::function<void(TColorButtonZr* Sender)>;
    void CreateButtons(int columns, int rows, int visibleRow, int groupCount, const TClickEvent& onClick,
                       const std::function<void(TColorButtonZr*, QMouseEvent*)>& onMouseDown);
    TColorButtonZr* GetButton(int column, int row) const;
    // Counted row by row: index = row x columns + column.
    TColorButtonZr* GetButton(int index) const;
    // The first button, row by row, with that object name.
    TColorButtonZr* ButtonByName(const QString& name) const;
    void FreeButtons();
    void Layout();

    int Columns() const { return FColumns; }
    int Rows() const { return FRows; }
    int VisibleRows() const { return FVisibleRows; }
    int GroupCount() const { return FGroupCount; }
    QScrollArea* ScrollBox() const { return FScrollBox; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FPanel;
    QScrollArea* FScrollBox = nullptr;
    QWidget* FScrollContent = nullptr;
    std::vector<std::vector<TColorButtonZr*>> FButtons;  // [row][column]
    int FColumns = 0;
    int FRows = 0;
    int FVisibleRows = 0;
    int FGroupCount = 0;
};
