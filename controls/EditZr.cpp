/*
 * Joins the text engine TEditZrText to a Qt scroll area. Qt's key, mouse, wheel and focus events
 * are translated into the engine's own calls, and the engine's Invalidate comes back here to
 * refresh the scroll bars and repaint. Painting goes through an off-screen image: paintEvent fills
 * it, RenderText draws the visible characters, and the caret is laid on top. The engine measures
 * characters through MeasureChar, which uses the same sixteen fonts as the drawing, so positions
 * and pixels agree. FSyncingBars keeps the scroll bars and the engine from driving each other in
 * circles.
 */
#include "EditZr.h"
#include "Utils/core/Utils_Messages.h"
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

// Subtracts amount from each colour channel, stops at zero and keeps alpha: with 20, (10, 128,
// 255) becomes (0, 108, 235). Images of other formats are converted first, because the loop reads
// each scan line as 32-bit QRgb values.
void DarkenImage(QImage& img, int amount)
{
    if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32)
        img = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = px[x];
            px[x] = qRgba(std::max(0, qRed(c) - amount), std::max(0, qGreen(c) - amount),
                          std::max(0, qBlue(c) - amount), qAlpha(c));
        }
    }
}

namespace {
// A colour as painted; `fallback` for one that cannot be shown (clNone).
QRgb ToRgb(TColor c, QRgb fallback)
{
    QColor q;
    return TryColorToQColor(c, q) && q.isValid() ? q.rgb() : fallback;
}
} // namespace

TEditZr::TEditZr(QWidget* parent, const QString& name) : QAbstractScrollArea(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // paintEvent covers the whole viewport with its image, so Qt need not clear the background
    // first, which avoids flicker.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    // The timer only toggles the caret flag and asks for a repaint. It runs between focusInEvent
    // and focusOutEvent.
    FCaretTimer = new QTimer(this);
    FCaretTimer->setInterval(350);
    connect(FCaretTimer, &QTimer::timeout, this, [this] {
        FCaretOn = !FCaretOn;
        viewport()->update();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        // Only a move by the user may reach the engine. Values set by UpdateScrollBars come from
        // the engine and are skipped.
        if (!FSyncingBars)
            SetFirstVisibleLine(v);
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!FSyncingBars)
            SetOffsetX(-v);
    });
    FFont = QFont(QStringLiteral("Tahoma"));
    FFont.setPointSize(8);
    ApplyBorder();
    // Builds the font table and gives the engine its first attributes and line height, so it has
    // to follow the assignments to FFont.
    SetFont(FFont);
    resize(185, 89);
}

TEditZr::~TEditZr() = default;

// --- appearance ---------------------------------------------------------------

void TEditZr::RebuildMetrics()
{
    // The position in both tables is the integer value of the style flags, which is why
    // MeasureChar and RenderText can index them with the styles masked by 15. The two vectors must
    // be rebuilt together.
    FFonts.clear();
    FMetrics.clear();
    for (int s = 0; s < 16; ++s) {
        FFonts.push_back(StyledFont(TFontStyles::fromInt(s)));
        FMetrics.push_back(std::make_unique<QFontMetrics>(FFonts.back()));
    }
}

QFont TEditZr::StyledFont(TFontStyles s) const
{
    QFont f = FFont;
    f.setBold(s.testFlag(TFontStyle::fsBold));
    f.setItalic(s.testFlag(TFontStyle::fsItalic));
    f.setUnderline(s.testFlag(TFontStyle::fsUnderline));
    f.setStrikeOut(s.testFlag(TFontStyle::fsStrikeOut));
    return f;
}

QSize TEditZr::MeasureChar(QChar c, TFontStyles styles) const
{
    // Until the first RebuildMetrics there is no table to index, so the engine's own measure
    // answers.
    if (FMetrics.empty())
        return TEditZrText::MeasureChar(c, styles);
    const QFontMetrics& fm = *FMetrics[size_t(styles.toInt() & 15)];
    return QSize(fm.horizontalAdvance(c), fm.height());
}

void TEditZr::SetFont(const QFont& f)
{
    FFont = f;
    // The sixteen styled fonts set the four styles themselves: a font that
    // differs from the last only in them (a call's highlight on and off)
    // keeps the fonts and metrics built.
    const QFont plain = StyledFont({});
    // Entry 0 is the font without any style, so it stands for the whole table. Comparing fonts
    // does not show which properties were set explicitly; the resolve masks do.
    if (FFonts.empty() || plain != FFonts.front() || plain.resolveMask() != FFonts.front().resolveMask())
        RebuildMetrics();
    // The styles removed from the plain font travel separately, as flags for the engine's new
    // text.
    TFontStyles s;
    s.setFlag(TFontStyle::fsBold, f.bold());
    s.setFlag(TFontStyle::fsItalic, f.italic());
    s.setFlag(TFontStyle::fsUnderline, f.underline());
    s.setFlag(TFontStyle::fsStrikeOut, f.strikeOut());
    ResetAttributes(NewFontColor(), s, QFontMetrics(f).height());
}

void TEditZr::SetFontColor(const QColor& c)
{
    SetFontColor(QColorToColor(c));
}

void TEditZr::SetFontColor(TColor c)
{
    // Only the colour changes; the current styles and line height are handed back as they are.
    ResetAttributes(c, NewFontStyles(), LineHeight());
}

void TEditZr::SetColor(const QColor& c)
{
    SetColor(QColorToColor(c));
}

void TEditZr::SetColor(TColor c)
{
    SetBackgroundColor(c);
}

int TEditZr::BorderSize() const
{
    if (FBorderStyle == TZrBorderStyle::bsNone)
        return 0;
    // The 3D frame is fixed at two pixels and ignores FBorderWidth.
    return FCtl3D ? 2 : FBorderWidth;
}

void TEditZr::ApplyBorder()
{
    // The frame only reserves the room (the scroll area lays its children
    // out inside it); PaintBorder draws it.
    const int b = BorderSize();
    if (b == 0) {
        setFrameStyle(QFrame::NoFrame);
    } else {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(b);
    }
    update();
}

void TEditZr::SetBorderStyle(TZrBorderStyle s)
{
    FBorderStyle = s;
    ApplyBorder();
}

void TEditZr::SetBorderWidth(int w)
{
    // A width outside 0 to 5 is ignored and the earlier one stays.
    if (w < 0 || w > 5)
        return;
    FBorderWidth = w;
    ApplyBorder();
}

void TEditZr::SetBorderColor(const QColor& c)
{
    FBorderColor = c;
    update();
}

void TEditZr::SetCtl3D(bool v)
{
    FCtl3D = v;
    ApplyBorder();
}

void TEditZr::SetOverShadowNotActive(bool v)
{
    FOverShadowNotActive = v;
    viewport()->update();
}

void TEditZr::SetScrollBars(TZrScrollStyle s)
{
    FScrollBars = s;
    UpdateScrollBars();
}

void TEditZr::SetShowCaret(bool v)
{
    FShowCaret = v;
    viewport()->update();
}

void TEditZr::SetMargins(const QMargins& m)
{
    FMargins = m;
    // The margins narrow EditorTextRect, so the line breaks have to be worked out again.
    Rewrap();
}

void TEditZr::SetWordWrap(bool v)
{
    TEditZrText::SetWordWrap(v);
    // Wrapped text needs no horizontal bar, so the bars are set up again after the mode has
    // changed.
    UpdateScrollBars();
}

QRect TEditZr::EditorClientRect() const
{
    return viewport()->rect();
}

QRect TEditZr::EditorTextRect() const
{
    return EditorClientRect().marginsRemoved(FMargins);
}

void TEditZr::Invalidate()
{
    UpdateScrollBars();
    viewport()->update();
}

void TEditZr::UpdateScrollBars()
{
    // Setting a range or value emits valueChanged. While this flag is up, the handlers connected
    // in the constructor ignore it.
    FSyncingBars = true;
    const bool v = FScrollBars == TZrScrollStyle::ssVertical || FScrollBars == TZrScrollStyle::ssBoth;
    const bool h =
        (FScrollBars == TZrScrollStyle::ssHorizontal || FScrollBars == TZrScrollStyle::ssBoth) && !WordWrap();
    setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    QScrollBar* vb = verticalScrollBar();
    vb->setEnabled(VScrollEnabled());
    // The range comes before the value, because a scroll bar clamps its value to the range it has
    // at that moment.
    vb->setRange(0, VScrollMax());
    vb->setSingleStep(1);
    vb->setPageStep(VisibleLineCount());
    vb->setValue(FirstVisibleLine());
    QScrollBar* hb = horizontalScrollBar();
    hb->setEnabled(HScrollEnabled());
    hb->setRange(0, HScrollMax());
    hb->setSingleStep(std::max(1, LineHeight() / 2));
    // Reverses the sign again, as the constructor's handler does: an offset of -30 shows as 30.
    hb->setValue(-OffsetX());
    FSyncingBars = false;
}

void TEditZr::scrollContentsBy(int, int)
{
    // The image is rendered anew on each paint, so no pixels are shifted, only a repaint is
    // requested.
    viewport()->update();
}

// --- painting -------------------------------------------------------------

void TEditZr::PaintBorder()
{
    const int b = BorderSize();
    // Without a border no painter is opened at all.
    if (b == 0)
        return;
    QPainter p(this);
    const QRect r = rect();
    if (FCtl3D) {
        // Two-pixel sunken frame: grays 128 and 0 top-left, 208 and 255 bottom-right.
        auto frame = [&](const QRect& fr, QColor topLeft, QColor bottomRight) {
            p.setPen(topLeft);
            p.drawLine(fr.topLeft(), fr.topRight());
            p.drawLine(fr.topLeft(), fr.bottomLeft());
            // The bottom and right lines are drawn second, so the two corners they share with the
            // first pair take their colour.
            p.setPen(bottomRight);
            p.drawLine(fr.bottomLeft(), fr.bottomRight());
            p.drawLine(fr.topRight(), fr.bottomRight());
        };
        frame(r, QColor(128, 128, 128), QColor(255, 255, 255));
        frame(r.adjusted(1, 1, -1, -1), QColor(0, 0, 0), QColor(208, 208, 208));
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(FBorderColor);
    p.drawRect(QRect(0, 0, r.width(), b));
    p.drawRect(QRect(0, r.height() - b, r.width(), b));
    // The side strips leave out the rows already painted at top and bottom: at height 89 and width
    // 3 they run from y = 3 for 83 rows.
    p.drawRect(QRect(0, b, b, r.height() - 2 * b));
    p.drawRect(QRect(r.width() - b, b, b, r.height() - 2 * b));
}

void TEditZr::RenderText(QImage& img)
{
    QPainter p(&img);
    const QRect tr = EditorTextRect();
    const QRgb canvas = ToRgb(BackgroundColor(), qRgb(255, 255, 255));
    const QPalette pal = palette();
    const QRgb highlight = pal.color(QPalette::Highlight).rgb();
    const QRgb highlightText = pal.color(QPalette::HighlightedText).rgb();
    const TCaretCoord selA = SelStartXY(), selB = SelEndXY();
    const bool hasSel = HasSelection();
    const int lh = LineHeight();
    const int first = FirstVisibleLine();
    // Limits the loop to lines that exist when the text ends above the bottom of the view.
    const int count = std::min(VisibleLineCount(), LineCount() - first);
    const int top = BlockTop();
    auto& lines = MutableStrings().FArray;
    // The visible range is rebuilt with each paint. Lines out of view keep -1, and so does a line
    // on which no character fits.
    for (auto& l : lines)
        l.FirstVisibleIndex = l.LastVisibleIndex = -1;

    auto drawChar = [&](const TCharAttr& c, int x, int y, QRgb fg) {
        // A tab has a width and a background but no glyph.
        if (c.C == u'\t')
            return;
        const size_t style = size_t(c.FontStyles.toInt() & 15);
        p.setFont(FFonts[style]);
        p.setPen(QColor::fromRgb(fg));
        const QFontMetrics& fm = *FMetrics[style];
        // drawText expects the baseline, so the ascent is added to the top of the line.
        p.drawText(x, y + fm.ascent(), QString(QChar(c.C)));
    };
    for (int i = 0; i < count; ++i) {
        const int lineIndex = first + i;
        TCharAttrArray& line = lines[size_t(lineIndex)];
        const int y = top + i * lh;
        int x = LineLeft(lineIndex);
        const TCharAttr* prev = nullptr;
        int prevX = 0;
        QRgb prevFg = 0;
        for (int k = 0; k < line.Count(); ++k) {
            const TCharAttr& c = line.FItems[size_t(k)];
            const int cx = x;
            x += c.W;
            // Characters are drawn whole or not at all. One cut by the left edge is skipped, but x
            // has already moved past it, so those after it stay in place.
            if (cx < tr.left())
                continue;
            // QRect::right() is the last pixel inside, so + 1 gives the edge itself. Later
            // characters lie still further right, hence the break.
            if (cx + c.W > tr.right() + 1)
                break;
            if (line.FirstVisibleIndex < 0)
                line.FirstVisibleIndex = k;
            line.LastVisibleIndex = k;
            const TCaretCoord pos{k, lineIndex};
            // The end is excluded: a selection from column 2 to column 5 of a line covers
            // characters 2, 3 and 4.
            const bool selected = hasSel && !(pos < selA) && pos < selB;
            const QRgb bk = selected ? highlight : ToRgb(c.BkColor, canvas);
            const QRgb fg = selected ? highlightText : ToRgb(c.FontColor, qRgb(0, 0, 0));
            // paintEvent has already filled the image with the canvas colour, so only cells that
            // differ are filled.
            if (bk != canvas)
                p.fillRect(QRect(cx, y, c.W, lh), QColor::fromRgb(bk));
            drawChar(c, cx, y, fg);
            // An italic neighbour is drawn again so the cell background does
            // not cut its slant.
            if (prev && prev->FontStyles.testFlag(TFontStyle::fsItalic))
                drawChar(*prev, prevX, y, prevFg);
            prev = &c;
            prevX = cx;
            prevFg = fg;
        }
    }
}

void TEditZr::paintEvent(QPaintEvent*)
{
    // At least one pixel each way, because an empty QImage is null and cannot be painted on.
    QImage img(EditorClientRect().size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.fill(QColor::fromRgb(ToRgb(BackgroundColor(), qRgb(255, 255, 255))));
    RenderText(img);
    // Done after the text is rendered, so text and selection darken along with the background.
    if (FOverShadowNotActive && !hasFocus())
        DarkenImage(img);
    QPainter p(viewport());
    p.drawImage(0, 0, img);
    if (hasFocus() && FShowCaret && FCaretOn) {
        const QPoint c = CursorToMouse(CaretX(), CaretY());
        const QRect tr = EditorTextRect();
        // The caret may be scrolled out of view; it is drawn only when its line is visible and its
        // x lies within the text rectangle.
        const bool visible = CaretY() >= FirstVisibleLine() && CaretY() < FirstVisibleLine() + VisibleLineCount() &&
                             c.x() >= tr.left() && c.x() <= tr.right();
        if (visible) {
            // XOR with white inverts the pixels below, so the caret shows on light and dark
            // backgrounds alike: white turns black.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.fillRect(QRect(c.x(), c.y(), 2, LineHeight()), Qt::white);
        }
    }
}

bool TEditZr::event(QEvent* e)
{
    // A paint event arriving here is for the frame around the viewport. The viewport's own paint
    // comes through viewportEvent and ends in paintEvent. Returning true keeps the base class from
    // drawing its frame over PaintBorder's.
    if (e->type() == QEvent::Paint) {
        PaintBorder();
        return true;
    }
    if (e->type() == TZrMessageEvent::EventType()) {
        auto* m = static_cast<TZrMessageEvent*>(e);
        if (m->Msg == WM_EDITZR_ACTIVATE) {
            // The window is raised and activated before the focus is requested, so the edit
            // becomes the focus widget of an active window.
            if (QWidget* w = window()) {
                w->raise();
                w->activateWindow();
            }
            setFocus(Qt::OtherFocusReason);
            viewport()->update();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void TEditZr::ActivateEdit()
{
    // The work is done in event() when it receives this message.
    PostMessageZr(this, WM_EDITZR_ACTIVATE);
}

// --- input ------------------------------------------------------------------

void TEditZr::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // Line breaks depend on the width, so the text is wrapped first; the first visible line is
    // then set again for the new line count, and the bars follow last.
    Rewrap();
    SetFirstVisibleLine(FirstVisibleLine());
    Invalidate();
}

bool TEditZr::viewportEvent(QEvent* e)
{
    // The viewport also changes size when a scroll bar comes or goes.
    if (e->type() == QEvent::Resize) {
        const bool result = QAbstractScrollArea::viewportEvent(e);
        Rewrap();
        SetFirstVisibleLine(FirstVisibleLine());
        return result;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void TEditZr::keyPressEvent(QKeyEvent* e)
{
    // Commands are tried first, and only a key KeyDown does not take is offered as text. If
    // neither wants it, ignore() passes it on to the parent, so a dialog can still react to it.
    if (KeyDown(e->key(), e->modifiers())) {
        e->accept();
        return;
    }
    // Control characters (Ctrl+letter) are dropped by KeyPress itself.
    if (!e->text().isEmpty() && KeyPress(e->text())) {
        e->accept();
        return;
    }
    e->ignore();
}

void TEditZr::inputMethodEvent(QInputMethodEvent* e)
{
    // Text composed by an input method arrives here instead of as keys.
    if (!e->commitString().isEmpty())
        KeyPress(e->commitString());
    e->accept();
}

void TEditZr::mousePressEvent(QMouseEvent* e)
{
    // The focus is taken before the engine handles the press, so focusInEvent has already switched
    // the caret on.
    setFocus(Qt::MouseFocusReason);
    MouseDown(e->button(), e->position().toPoint().x(), e->position().toPoint().y(), false);
}

void TEditZr::mouseDoubleClickEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    // The last argument marks a double click and is true for the left button only; other buttons
    // count as another plain press.
    MouseDown(e->button(), e->position().toPoint().x(), e->position().toPoint().y(), e->button() == Qt::LeftButton);
}

void TEditZr::mouseMoveEvent(QMouseEvent* e)
{
    MouseMove(e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
}

void TEditZr::mouseReleaseEvent(QMouseEvent* e)
{
    MouseUp(e->button());
}

void TEditZr::wheelEvent(QWheelEvent* e)
{
    // A touch pad's small steps add up to whole notches.
    FWheelDelta += e->angleDelta().y();
    // Division rounds toward zero and the rest is kept with its sign. Three steps of 50 add up to
    // 150, which scrolls one notch and leaves 30; -150 gives -1 and leaves -30.
    const int notches = FWheelDelta / 120;
    FWheelDelta -= notches * 120;
    if (notches != 0)
        MouseWheel(notches);
    e->accept();
}

void TEditZr::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    // The caret appears at once instead of waiting for the first tick of the timer.
    FCaretOn = true;
    FCaretTimer->start();
    viewport()->update();
}

void TEditZr::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    FCaretTimer->stop();
    FCaretOn = false;
    // A pop-up menu opening keeps the selection it is meant to work on.
    if (e->reason() != Qt::PopupFocusReason)
        FocusOut();
    viewport()->update();
}

bool TEditZr::focusNextPrevChild(bool next)
{
    // Returning false tells Qt that the focus did not move, so the Tab key goes on to
    // keyPressEvent as input.
    if (WantTabs())
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}
