/*
 * Paints a push button by hand and arranges such buttons in a matrix that can scroll. Changes of
 * state end in update(), and paintEvent then draws frame, face, picture and caption in that order
 * before handing the remaining face rectangle to OnDrawButton. The matrix class builds its buttons
 * in CreateButtons, takes plain numbers from ColorButtonsLayout and applies them in Layout, which
 * runs again through the event filter when the panel is resized. Its buttons are raw pointers that
 * Qt parents own as well, so the order of deletion in FreeButtons matters.
 */
#include "ColorButtonZr.h"
#include "Utils/settings/Utils_Color.h"
#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <cmath>
#include <qdrawutil.h>

namespace {
QColor buttonSystemColor(int index)
{
    return ColorToQColor(clSystemColor | index);
}
QColor buttonFace()
{
    return ColorToQColor(clBtnFace);
}
QColor windowFrame()
{
    return buttonSystemColor(6);
}
QColor buttonShadow()
{
    return buttonSystemColor(16);
}

// ClCenter leaves the switch instead of returning, so it shares the final return with a value
// outside the enum: both are centred.
int captionAlignment(TCaptionLayout layout)
{
    switch (layout) {
    case ClTop:
        return Qt::AlignHCenter | Qt::AlignTop;
    case ClLeft:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case ClRight:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ClBottom:
        return Qt::AlignHCenter | Qt::AlignBottom;
    case ClCenter:
        break;
    }
    return Qt::AlignCenter;
}
}  // namespace

// The two sizes are halved separately, which is not the same as halving their difference: widths
// 74 and 17 give 37 - 8 = 29, while (74 - 17) / 2 would give 28. A picture larger than the button
// gets a negative offset and overhangs on both sides.
QPoint PicturePlace(TPictureLayout layout, const QSize& button, const QSize& picture)
{
    // Integer division rounds toward zero, as the halves do.
    const int cx = button.width() / 2 - picture.width() / 2;
    const int cy = button.height() / 2 - picture.height() / 2;
    switch (layout) {
    case PLCenterTop:
        return {cx, 3};
    case PLCenterBottom:
        // On a button 25 high a picture 16 high starts at 25 - 16 - 2 = 7, which leaves two free
        // rows below it.
        return {cx, button.height() - picture.height() - 2};
    case PLCenterLeft:
        return {3, cy};
    case PLCenterRight:
        return {button.width() - picture.width() - 2, cy};
    case PLCenter:
        break;
    }
    return {cx, cy};
}

TColorButtonZr::TColorButtonZr(QWidget* parent, const QString& name)
    : QPushButton(parent), FColorDown(buttonFace()), FOnMouseColor(buttonFace()), FColor(buttonFace())
{
    if (!name.isEmpty())
        setObjectName(name);
    // With the hover attribute Qt repaints the button when the mouse enters or leaves. The three
    // face colours start out equal, so hovering shows no other colour until one is set.
    setAttribute(Qt::WA_Hover);
}

void TColorButtonZr::SetDown(bool value)
{
    // A sibling that is already up returns here and is not repainted.
    if (value == FDown)
        return;
    // Group index 0 means no group. Only pressing touches the siblings; releasing does not, so a
    // group may have no button down at all.
    if (value && FGroupIndex != 0 && parentWidget()) {
        const auto siblings = parentWidget()->findChildren<TColorButtonZr*>(QString(), Qt::FindDirectChildrenOnly);
        for (TColorButtonZr* other : siblings)
            if (other != this && other->FGroupIndex == FGroupIndex)
                other->SetDown(false);
    }
    // The siblings were released first, so their repaints and this one show the finished change
    // together.
    FDown = value;
    update();
}

void TColorButtonZr::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // r starts as the whole button and shrinks with every frame drawn. What remains is the face
    // that the caption, a stretched picture and OnDrawButton use.
    QRect r = rect();
    // A button held by the mouse looks the same as one latched through SetDown.
    const bool down = FDown || isDown();
    const bool disabled = !isEnabled();
    const bool focus = hasFocus();
    const int state = (down ? odsSelected : 0) | (disabled ? odsDisabled : 0) | (focus ? odsFocus : 0);
    auto shrink = [&r](int n) { r.adjust(n, n, -n, -n); };
    auto outline = [&p](const QRect& rc, const QColor& pen, const QBrush& brush) {
        p.setPen(pen);
        p.setBrush(brush);
        // With a one-pixel pen drawRect covers one column and one row more than the rectangle's
        // size, so the rectangle is cut by one to keep the outline inside rc.
        p.drawRect(rc.adjusted(0, 0, -1, -1));
    };

    // The focus outline takes the outermost pixel, so the whole frame moves inwards by one while
    // the button has the focus.
    if (FSelectFocused && focus) {
        outline(r, FFrame3D ? windowFrame() : QColor(128, 128, 128), Qt::NoBrush);
        shrink(1);
    }
    if (FFrame3D) {
        if (!down) {
            if (FFramed) {
                outline(r, windowFrame(), Qt::NoBrush);
                shrink(1);
            }
            // The bevel is two pixels wide, hence the shrink by 2 below. Without focus or FFramed,
            // a 75 x 25 button keeps a 71 x 21 face at (2, 2).
            qDrawWinButton(&p, r, palette(), false, nullptr);
            shrink(2);
            p.fillRect(r, FHover ? FOnMouseColor : FColor);
        } else {
            outline(r, buttonShadow(), FColor);
            shrink(1);
            qDrawWinButton(&p, r, palette(), true, nullptr);
            shrink(2);
            // The shift by one pixel gives the impression of being pressed. Without the focus, a
            // 75 x 25 button loses 1 + 2 pixels on each side, and its 69 x 19 face then moves from
            // (3, 3) to (4, 4).
            r.translate(1, 1);
            p.fillRect(r, FColorDown);
        }
    } else {
        outline(r, buttonShadow(), down ? FColorDown : (FHover ? FOnMouseColor : FColor));
        shrink(1);
        if (down)
            r.translate(1, 1);
    }

    if (!FPicture.isNull()) {
        QPixmap picture = FPicture;
        // The mask goes on the local copy. FPicture keeps its own pixels, so the transparent
        // colour can change later without the picture being set again.
        if (FTransparent)
            picture.setMask(picture.createMaskFromColor(FTransparentColor));
        // A stretched picture fills r and follows the shift of a pressed button. A placed one is
        // worked out from the full size() and stays where it is.
        if (FStretchPicture)
            p.drawPixmap(r, picture);
        else
            p.drawPixmap(PicturePlace(FPictureLayout, size(), picture.size()), picture);
    }

    if (!text().isEmpty()) {
        p.setBrush(Qt::NoBrush);
        // A disabled caption is centred whatever FCaptionLayout says; captionAlignment serves the
        // enabled branch only.
        if (disabled) {
            // Embossed: a light copy one pixel down-right under the shadow.
            p.setPen(palette().color(QPalette::Light));
            p.drawText(r.translated(1, 1), Qt::AlignCenter | Qt::TextSingleLine, text());
            p.setPen(buttonShadow());
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
        } else {
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(r, captionAlignment(FCaptionLayout) | Qt::TextSingleLine, text());
        }
    }

    // r already carries the shrinking and the pressed shift, so the hook need not work them out
    // again. The state bits count a mouse press as selected too.
    if (OnDrawButton)
        OnDrawButton(this, r, state);

    // Drawn last and measured from rect(), not r, so the focus rectangle does not move with a
    // pressed face.
    if (FSelectFocused && focus) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

void TColorButtonZr::enterEvent(QEnterEvent* e)
{
    FHover = true;
    update();
    QPushButton::enterEvent(e);
}

void TColorButtonZr::leaveEvent(QEvent* e)
{
    FHover = false;
    update();
    QPushButton::leaveEvent(e);
}

void TColorButtonZr::changeEvent(QEvent* e)
{
    // Being enabled decides both the caption's drawing and the odsDisabled bit, so a change needs
    // a repaint.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::EnabledChange)
        update();
    QPushButton::changeEvent(e);
}

void TColorButtonZr::mousePressEvent(QMouseEvent* e)
{
    // The hook runs before the base class handles the press, so it comes ahead of the clicked
    // signal.
    if (OnMouseDown)
        OnMouseDown(this, e);
    QPushButton::mousePressEvent(e);
}

void TColorButtonZr::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second click of a double click is a press of its own.
    if (e->button() == Qt::LeftButton)
        mousePressEvent(e);
    else
        QPushButton::mouseDoubleClickEvent(e);
}

// --- The button matrix ---------------------------------------------------------

TColorButtonsLayout ColorButtonsLayout(int clientWidth, int clientHeight, int columns, int visibleRows, int groupCount)
{
    // For 200 x 100 with 6 columns in groups of 3 and 3 visible rows: rows are 33 high, the gap is
    // 5, columns are (200 - 5 - 1) / 6 = 32 wide, and Lefts becomes 1, 33, 65, 102, 134, 166.
    // Without columns or rows the vectors stay empty and must not be indexed.
    TColorButtonsLayout l;
    if (columns <= 0 || visibleRows <= 0)
        return l;
    // Halves round to even, as the platform's rounding does.
    l.RowHeight = int(std::nearbyint(double(clientHeight) / visibleRows));
    // Rounding up can overshoot: 100 / 6 gives 17, and 6 x 17 = 102 does not fit, so the height
    // drops to 16.
    if (visibleRows * l.RowHeight > clientHeight)
        --l.RowHeight;
    if (groupCount > 0 && groupCount < columns) {
        // Five pixels are reserved per group. When the columns divide evenly, one share is taken
        // back because no gap follows the last group: 6 / 3 x 5 = 10 becomes 5.
        l.GapTotal = int(double(columns) / groupCount * 5);
        if (columns % groupCount == 0)
            l.GapTotal -= 5;
    }
    l.ColumnWidth = int((clientWidth - l.GapTotal - 1) / columns);
    l.Lefts.resize(columns);
    l.Widths.assign(columns, l.ColumnWidth);
    for (int c = 0; c < columns; ++c) {
        if (c == 0) {
            l.Lefts[c] = 1;
        } else {
            l.Lefts[c] = l.Lefts[c - 1] + l.ColumnWidth;
            // GapTotal is tested first. It is above zero only for a positive groupCount, which
            // keeps the remainder from dividing by zero.
            if (l.GapTotal > 0 && c % groupCount == 0 && c != columns - 1)
                l.Lefts[c] += 5;
        }
    }
    // The last column takes what the whole-number division left over and ends two pixels before
    // the client width.
    l.Widths[columns - 1] = columns == 1 ? clientWidth - 2 : clientWidth - 2 - l.Lefts[columns - 1];
    return l;
}

TColorButtonsZr::TColorButtonsZr(QWidget* panel) : FPanel(panel) {}

// The buttons are children of the panel or of the scroll content, not of this object, so it has to
// be destroyed while the panel still exists.
TColorButtonsZr::~TColorButtonsZr()
{
    FreeButtons();
}

void TColorButtonsZr::CreateButtons(int columns, int rows, int visibleRow, int groupCount, const TClickEvent& onClick,
                                    const std::function<void(TColorButtonZr*, QMouseEvent*)>& onMouseDown)
{
    // This must come before the counts are set, since FreeButtons resets them to zero. Button
    // pointers obtained earlier are invalid from here on.
    FreeButtons();
    FColumns = std::max(0, columns);
    FRows = std::max(0, rows);
    FGroupCount = groupCount;
    QWidget* parent = FPanel;
    if (visibleRow < FRows) {
        FVisibleRows = std::max(1, visibleRow);
        FScrollBox = new QScrollArea(FPanel);
        FScrollBox->setObjectName(QStringLiteral("ScrollBox"));
        FScrollBox->setFrameShape(QFrame::NoFrame);
        FScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        FScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FScrollContent = new QWidget;
        // The content is created without a parent because setWidget takes ownership of it.
        FScrollBox->setWidget(FScrollContent);
        FScrollBox->setGeometry(FPanel->contentsRect());
        FScrollBox->show();
        parent = FScrollContent;
    } else {
        FVisibleRows = FRows;
    }
    FButtons.assign(FRows, std::vector<TColorButtonZr*>(FColumns, nullptr));
    for (int r = 0; r < FRows; ++r)
        for (int c = 0; c < FColumns; ++c) {
            auto* button = new TColorButtonZr(parent);
            // The button is also the context object, so the connection ends with it. The lambda
            // holds its own copy of onClick.
            if (onClick)
                connect(button, &QPushButton::clicked, button, [button, onClick] { onClick(button); });
            button->OnMouseDown = onMouseDown;
            button->setToolTipDuration(-1);
            // A child added to a parent that is already visible stays hidden until it is shown.
            button->show();
            FButtons[r][c] = button;
        }
    // Installing the same filter again only moves it to the front, so a rebuild does not lead to
    // two layouts per resize.
    FPanel->installEventFilter(this);
    Layout();
}

TColorButtonZr* TColorButtonsZr::GetButton(int column, int row) const
{
    if (row < 0 || row >= FRows || column < 0 || column >= FColumns)
        return nullptr;
    return FButtons[row][column];
}

TColorButtonZr* TColorButtonsZr::GetButton(int index) const
{
    // Guards the division below. With 6 columns, index 8 is column 2 of row 1.
    if (FColumns <= 0 || index < 0)
        return nullptr;
    return GetButton(index % FColumns, index / FColumns);
}

TColorButtonZr* TColorButtonsZr::ButtonByName(const QString& name) const
{
    for (const auto& row : FButtons)
        for (TColorButtonZr* b : row)
            if (b->objectName() == name)
                return b;
    return nullptr;
}

void TColorButtonsZr::FreeButtons()
{
    // The buttons go before the scroll box. The box deletes its content along with any buttons
    // still on it, and these pointers would then be deleted twice.
    for (auto& row : FButtons)
        for (TColorButtonZr* b : row)
            delete b;
    FButtons.clear();
    FRows = FColumns = 0;
    delete FScrollBox;  // frees its content too
    FScrollBox = nullptr;
    FScrollContent = nullptr;
}

void TColorButtonsZr::Layout()
{
    if (FButtons.empty())
        return;
    QSize client = FPanel->contentsRect().size();
    if (FScrollBox) {
        FScrollBox->setGeometry(FPanel->contentsRect());
        // The box has no frame and always shows its vertical bar; its
        // viewport is only laid out once shown.
        client.rwidth() -= FScrollBox->verticalScrollBar()->sizeHint().width();
    }
    const TColorButtonsLayout l = ColorButtonsLayout(client.width(), client.height(), FColumns, FVisibleRows, FGroupCount);
    // Inside the scroll content the coordinates start at zero; directly on the panel the buttons
    // must clear its margins.
    const QPoint origin = FScrollBox ? QPoint(0, 0) : FPanel->contentsRect().topLeft();
    for (int r = 0; r < FRows; ++r)
        for (int c = 0; c < FColumns; ++c)
            FButtons[r][c]->setGeometry(origin.x() + l.Lefts[c], origin.y() + r * l.RowHeight + 1, l.Widths[c],
                                        l.RowHeight);
    if (FScrollBox) {
        // The extra pixel makes up for the rows starting at y = 1: ten rows of 25 need 251.
        FScrollContent->resize(client.width(), FRows * l.RowHeight + 1);
        FScrollBox->verticalScrollBar()->setSingleStep(std::max(1, l.RowHeight));
    }
}

bool TColorButtonsZr::eventFilter(QObject* watched, QEvent* event)
{
    // The filter only watches. The event goes on to the base class, so the panel still gets its
    // own resize.
    if (watched == FPanel && event->type() == QEvent::Resize)
        Layout();
    return QObject::eventFilter(watched, event);
}
