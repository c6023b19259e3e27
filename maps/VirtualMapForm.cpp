/*
 * Shows a world map in a window in two stages. RenderBase builds the zoomed base picture
 * WorldBitMap, and each paint then copies the visible part of it and draws labels, spot lines,
 * selected QSOs and the DX path on top in DrawMap. Whatever changes the base (zoom, size, night
 * shading, colours) has to go through RenderBase, which also drops the cached pixel positions; the
 * other options and the DX target need a repaint alone. The selected QSOs are drawn by several
 * threads into a transparent layer that is kept between paints. FinishCreate must follow the
 * constructor to bring in the saved zoom and check marks.
 */
#include "VirtualMapForm.h"
#include "MapShares.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "Utils/station/ProgramServices.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Sun.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/core/Utils_String.h"
#include "Utils_Graph.h"
#include "controls/PanelZr.h"
#include "controls/SaveRestoreFormUnit.h"
#include "qso/call/HintWindow.h"
#include "radio/TrxData.h"
#include "spots/store/SpotSettings.h"
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
// Plain pointers that own nothing: a form adds itself at the end of its constructor and takes
// itself out in its destructor.
std::vector<TVirtualMapForm*>& MapForms()
{
    static std::vector<TVirtualMapForm*> forms;
    return forms;
}
}  // namespace

const std::vector<TVirtualMapForm*>& OpenMapForms() { return MapForms(); }

TMapCheckAction::TMapCheckAction(const QString& name, const QString& caption, QObject* parent)
    : QAction(caption, parent)
{
    // KeptProperties refers to the menu items by this object name, as in "DrawShadowMenu.Checked",
    // so a new name here needs the same change there.
    setObjectName(name);
    setCheckable(true);
}

TVirtualMapForm::TVirtualMapForm(QWidget* owner, const QString& formName, TZrIniFile* viewIni, double maxZoom)
    : TCaptionPanelForm(owner), FViewIni(viewIni), FMaxZoom(maxZoom)
{
    setObjectName(formName);
    // Closing hides the window and leaves the object alive, so it stays in OpenMapForms and can be
    // shown again with its state.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FormPanel = new TPanelZr(this, QStringLiteral("FormPanel"));
    // Without tracking the panel would get moves with a button held down and no others, and the
    // readout under a free pointer would not follow.
    FormPanel->setMouseTracking(true);
    FormPanel->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(FormPanel, 1);
    StatusBar = new QWidget(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFixedHeight(19);
    auto* row = new QHBoxLayout(StatusBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    StatusPanel0 = new QLabel(StatusBar);
    StatusPanel0->setFixedWidth(100);
    StatusPanel1 = new QLabel(StatusBar);
    StatusPanel1->setFixedWidth(50);
    row->addWidget(StatusPanel0);
    row->addWidget(StatusPanel1);
    row->addStretch(1);
    layout->addWidget(StatusBar);
    // A child of the status bar but not part of its row layout; PlaceZoomBar puts it over
    // StatusPanel0 by hand.
    ZoomScrollBar = new QScrollBar(Qt::Horizontal, StatusBar);
    ZoomScrollBar->setObjectName(QStringLiteral("ZoomScrollBar"));
    // The bar counts in tenths of the zoom, since it holds whole numbers: 10 stands for 1.0, and a
    // maxZoom of 8 gives a top value of 80.
    ZoomScrollBar->setRange(10, int(std::lround(maxZoom * 10)));
    connect(ZoomScrollBar, &QScrollBar::valueChanged, this, [this](int v) { ZoomScrolled(v); });
    StatusBar->installEventFilter(this);

    MainPopupMenu = new QMenu(this);
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    DrawShadowMenu = new TMapCheckAction(QStringLiteral("DrawShadowMenu"), QStringLiteral("Draw shadow"), this);
    ShowPrefixMenu = new TMapCheckAction(QStringLiteral("ShowPrefixMenu"), QStringLiteral("Show prefix"), this);
    ShowCallsMenu = new TMapCheckAction(QStringLiteral("ShowCallsMenu"), QStringLiteral("Show calls"), this);
    ShowAzimuthMenu = new TMapCheckAction(QStringLiteral("ShowAzimuthMenu"), QStringLiteral("Show SP/LP"), this);
    for (QAction* a : {static_cast<QAction*>(DrawShadowMenu), static_cast<QAction*>(ShowPrefixMenu),
                       static_cast<QAction*>(ShowCallsMenu), static_cast<QAction*>(ShowAzimuthMenu)})
        MainPopupMenu->addAction(a);
    // triggered comes from a user's choice and not from setChecked, so restoring a saved check
    // mark renders nothing and does not start the timer; showEvent makes up for the timer.
    connect(DrawShadowMenu, &QAction::triggered, this, [this] {
        DrawShadowMenu->isChecked() ? Timer->start() : Timer->stop();
        // The night shading is written into WorldBitMap itself, so switching it needs a new base,
        // not just a repaint.
        if (RenderBase())
            FormPanel->update();
    });
    // These three options are read while painting, so a repaint of the panel is enough.
    for (QAction* a : {static_cast<QAction*>(ShowPrefixMenu), static_cast<QAction*>(ShowCallsMenu),
                       static_cast<QAction*>(ShowAzimuthMenu)})
        connect(a, &QAction::triggered, FormPanel, qOverload<>(&QWidget::update));
    FormPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FormPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { MainPopupMenu->popup(FormPanel->mapToGlobal(pos)); });

    Timer = new QTimer(this);
    // One minute between renders lets the shading follow the sun; the timer is started when the
    // shadow option is on.
    Timer->setInterval(60000);
    connect(Timer, &QTimer::timeout, this, [this] {
        if (RenderBase())
            FormPanel->update();
    });

    FormPanel->OnPaint = [this](QPainter& canvas) { PaintPanel(canvas); };
    // The base is sized from the panel, so a new panel size makes the old bitmap and the positions
    // cached for it useless.
    FormPanel->OnResize = [this] {
        if (RenderBase())
            FormPanel->update();
    };
    FormPanel->installEventFilter(this);
    resize(700, 420);
    MapForms().push_back(this);
}

TVirtualMapForm::~TVirtualMapForm()
{
    HideHintWindow();
    SaveRestoreForm(this, FViewIni, srfDestroy, {}, KeptProperties());
    if (FViewIni) {
        FViewIni->WriteFloat(objectName(), QStringLiteral("Zoom"), FZoom);
        WriteOwnSettings(*FViewIni);
    }
    // Taken out of the list before the object is gone, so that a walk over OpenMapForms does not
    // meet a dead pointer.
    auto& forms = MapForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

// One list serves both loading in FinishCreate and saving in SaveState and the destructor, so the
// two cannot drift apart. ShowCallsMenu is entered under its current object name: a form that
// renames the action keeps the setting under the new name. The other three are fixed texts.
QStringList TVirtualMapForm::KeptProperties() const
{
    return {QStringLiteral("DrawShadowMenu.Checked"), QStringLiteral("ShowPrefixMenu.Checked"),
            ShowCallsMenu->objectName() + QStringLiteral(".Checked"), QStringLiteral("ShowAzimuthMenu.Checked")};
}

void TVirtualMapForm::FinishCreate()
{
    if (FViewIni) {
        // A missing entry gives 1 and a stored value out of range is pulled in: 25 with a maximum
        // of 8 becomes 8. FMaxZoom must be at least 1, or clamp has no valid range.
        FZoom = std::clamp(FViewIni->ReadFloat(objectName(), QStringLiteral("Zoom"), 1), 1.0, FMaxZoom);
        ReadOwnSettings(*FViewIni);
    }
    {
        // With signals on, setValue would call ZoomScrolled, which renders before the form is set
        // up and replaces the stored zoom by the bar's rounded one: 1.26 puts the bar at 13 and
        // would come back as 1.3.
        const QSignalBlocker quiet(ZoomScrollBar);
        ZoomScrollBar->setValue(RoundInt(FZoom * 10));
    }
    ZoomScrollBar->setToolTip(QStringLiteral("Zoom: ") + QString::number(FZoom));
    PlaceZoomBar();
    SaveRestoreForm(this, FViewIni, srfCreate, [this](QAction* item) { SwitchFormOnTop(this, item); }, KeptProperties());
}

// Writes the position, check marks, zoom and the form's own settings while the window lives on.
// Without an ini file nothing is kept.
void TVirtualMapForm::SaveState()
{
    if (!FViewIni)
        return;
    SaveFormPos(this, FViewIni);
    FViewIni->SaveCompProp(this, KeptProperties());
    FViewIni->WriteFloat(objectName(), QStringLiteral("Zoom"), FZoom);
    WriteOwnSettings(*FViewIni);
}

void TVirtualMapForm::PlaceZoomBar()
{
    // Both widgets are children of StatusBar, so the label's geometry is in the right coordinates
    // as it stands.
    ZoomScrollBar->setGeometry(StatusPanel0->geometry());
}

// Looks at the events without using them up: each goes on to the base class, whose answer decides
// whether the watched widget gets it.
bool TVirtualMapForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StatusBar && event->type() == QEvent::Resize)
        PlaceZoomBar();
    if (watched == FormPanel) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            PanelMouseDown(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseButtonRelease:
            PanelMouseUp(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(event);
            // True from PanelMouseMove means the move has been dealt with and no readout is
            // wanted. An empty readout text shows nothing new, but it does not take down a box
            // that is already there.
            if (!PanelMouseMove(m)) {
                const QString text = ReadoutAt(m->position().toPoint());
                if (!text.isEmpty())
                    ShowReadout(text);
            }
            break;
        }
        default:
            break;
        }
    }
    return TCaptionPanelForm::eventFilter(watched, event);
}

void TVirtualMapForm::showEvent(QShowEvent* e)
{
    TCaptionPanelForm::showEvent(e);
    // Window state and style are restored at the first show and not again, so hiding and showing
    // the window later keeps what the user has made of it.
    if (!FStateRestored) {
        FStateRestored = true;
        RestoreFormStateAndStyle(this, FViewIni);
    }
    PlaceZoomBar();
    // A check mark restored from the settings has not sent triggered, so the timer has to be
    // started here.
    if (DrawShadowMenu->isChecked())
        Timer->start();
    AfterShow();
}

// With MainKeyDown set, keys typed over a map go to the main form and the map's own handling is
// skipped.
void TVirtualMapForm::keyPressEvent(QKeyEvent* e)
{
    if (ProgramServices().MainKeyDown) {
        ForwardKeyToMainForm(e);
        return;
    }
    TCaptionPanelForm::keyPressEvent(e);
}

// The two coordinates go unused here because DrawMap reads the target from the shared store at
// each paint. A hidden window needs no update, as showing it paints it anyway.
void TVirtualMapForm::DXTargetChanged(double, double)
{
    if (isVisible())
        FormPanel->update();
}

// The colours are read first, since the base is filled and shaded with them.
void TVirtualMapForm::Redraw()
{
    ReadMapColors();
    AfterShow();
    if (RenderBase())
        FormPanel->update();
}

// Sets the zoom and the scroll bar but renders nothing; the caller does that. PrepareBitmap relies
// on this, as it lowers the zoom while a base is being prepared.
void TVirtualMapForm::SetZoom(double zoom)
{
    zoom = std::clamp(zoom, 1.0, FMaxZoom);
    if (zoom == FZoom)
        return;
    FZoom = zoom;
    // Blocked so that the bar's valueChanged does not come back through ZoomScrolled and start a
    // second render inside the first.
    const QSignalBlocker quiet(ZoomScrollBar);
    ZoomScrollBar->setValue(RoundInt(FZoom * 10));
    ZoomScrollBar->setToolTip(QStringLiteral("Zoom: ") + QString::number(FZoom));
}

void TVirtualMapForm::ZoomScrolled(int position)
{
    // Tenths back to a zoom: position 25 gives 2.5.
    SetZoom(position / 10.0);
    if (RenderBase())
        FormPanel->update();
    ZoomScrollBar->setToolTip(QStringLiteral("Zoom: ") + QString::number(FZoom));
}

QSize TVirtualMapForm::PanelSize() const { return FormPanel->size(); }

// Gives WorldBitMap its size for the panel and zoom and clears it to the outside colour. False
// means the picture is too small for a map, and just the plain colour is there.
bool TVirtualMapForm::PrepareBitmap()
{
    const QSize panel = PanelSize();
    // The base's long side stays within the cap: a larger zoom is lowered.
    const int longest = std::max(panel.width(), panel.height());
    // Were the cap 6000, a panel 1000 wide at zoom 8 would need 8000 pixels, so the zoom would
    // drop to 6. FZoom itself changes and the scroll bar with it; a smaller panel later does not
    // bring the old zoom back. The zoom is not lowered below 1.
    if (longest > 0 && longest * FZoom > kMaxMapBitmapSide)
        SetZoom(std::max(1.0, double(kMaxMapBitmapSide) / longest));
    QSize size(RoundInt(panel.width() * FZoom), RoundInt(panel.height() * FZoom));
    // Still needed after the zoom was lowered: a panel longer than the cap is too large even at
    // zoom 1.
    size = size.boundedTo(QSize(kMaxMapBitmapSide, kMaxMapBitmapSide));
    // The image is reused while the size stays the same. An empty panel gets one pixel, because an
    // image without size would be null.
    if (WorldBitMap.size() != size)
        WorldBitMap = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // Filled at each call, since a reused image still holds the map of the last render.
    WorldBitMap.fill(MapQColor(MapColors().OutmapColor));
    return size.width() > kMinMapBitmapSide && size.height() > kMinMapBitmapSide;
}

// Callers update the panel on true; on false it has been done here, so a repaint follows either
// way.
bool TVirtualMapForm::RenderBase()
{
    // Cached paths and labels hold pixel positions of the old size and projection. They are
    // dropped before the build, so that nothing drawn afterwards can pick up a stale one.
    FPathCache.clear();
    FPrefixLabels.clear();
    FPrefixLabelsBuilt = false;
    const bool ok = BuildWorldBitmap();
    if (!ok)
        FormPanel->update();  // the outside colour only
    return ok;
}

void TVirtualMapForm::ComputeSun()
{
    CalcSubSolarPoint(Sun_Lat, Sun_Lon, UTCNow());
}

// Paints the outline into a grey mask, then darkens the map pixels whose mask is 255. With
// outsideWhite the part outside the outline is shaded, otherwise the part inside; an empty outline
// thus shades the whole map or nothing. The map must already be in WorldBitMap, and a second call
// on the same base would darken it twice.
void TVirtualMapForm::ShadeNight(const TPixelList& outline, bool outsideWhite, int amount)
{
    if (FShadeMask.size() != WorldBitMap.size())
        FShadeMask = QImage(WorldBitMap.size(), QImage::Format_Grayscale8);
    FShadeMask.fill(outsideWhite ? 255 : 0);
    if (!outline.empty()) {
        QPainter p(&FShadeMask);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(outsideWhite ? 0 : 255, outsideWhite ? 0 : 255, outsideWhite ? 0 : 255));
        p.drawPolygon(outline.data(), int(outline.size()));
    }
    const int w = WorldBitMap.width(), h = WorldBitMap.height();
    const QRgb outside = MapQColor(MapColors().OutmapColor).rgb() & 0xFFFFFF;
    for (int y = 0; y < h; ++y) {
        const uchar* mask = FShadeMask.constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(WorldBitMap.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (mask[x] != 255)
                continue;
            // The top byte is cut off so that the comparison with the outside colour looks at red,
            // green and blue alone. Pixels of that colour are left as they are, which keeps the
            // area around the map in the plain background colour.
            const QRgb px = line[x] & 0xFFFFFF;
            if (px == outside)
                continue;
            // Writes the three low bytes and leaves the fourth. With amount 50, 0x6496C8 (100,
            // 150, 200) becomes 0x326496 (50, 100, 150).
            DarkenRGB(uint16_t(amount), reinterpret_cast<uint8_t*>(&line[x]), int32_t(px));
        }
    }
}

void TVirtualMapForm::DrawStar(QPainter& p, const QPoint& centre, const QPoint& corner, bool outline, int points,
                               int innerPercent) const
{
    // The radius is the larger of the two axis offsets, not the distance between the points: a
    // corner 8 right and 8 down gives 8, not 11.
    const int big = std::max(std::abs(corner.x() - centre.x()), std::abs(corner.y() - centre.y()));
    const int small = RoundInt(big / 100.0 * innerPercent);
    // A star has its tips and the notches between them as corners, on two radii in turn. At 100
    // percent both radii are equal, so a plain polygon with one corner per point does.
    const int n = innerPercent == 100 ? points : 2 * points;
    const double a0 = std::atan2(double(centre.y() - corner.y()), double(corner.x() - centre.x()));
    QPolygon star;
    for (int i = 0; i < n; ++i) {
        const double a = a0 + i * 2 * M_PI / n;
        const int rho = i % 2 == 0 ? big : small;
        star << QPoint(centre.x() + int(std::trunc(std::cos(a) * rho)), centre.y() + int(std::trunc(std::sin(a) * rho)));
    }
    p.drawPolygon(star);
    if (outline) {
        // The circle is drawn without filling, or it would cover the star; the caller's brush is
        // put back afterwards.
        const QBrush brush = p.brush();
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, big, big);
        p.setBrush(brush);
    }
}

void TVirtualMapForm::DrawSunStar(QPainter& p) const
{
    p.setPen(MapQColor(kMapSunColor));
    p.setBrush(MapQColor(kMapSunColor));
    // The offset of 8 with 50 percent gives tips at radius 8 and notches at 4, sixteen corners in
    // all. X_Sun and Y_Sun must have been worked out for the current base.
    DrawStar(p, QPoint(X_Sun, Y_Sun), QPoint(X_Sun + 8, Y_Sun + 8), false, 8, 50);
}

void TVirtualMapForm::SetMapPen(QPainter& p, int penWidth, TColor penColor, TColor brushColor, Qt::PenStyle penStyle,
                                Qt::BrushStyle brushStyle) const
{
    QPen pen(MapQColor(penColor));
    // Width 0 is Qt's cosmetic pen, one pixel wide under any transform. It also lets solid lines
    // take the direct pixel route of DrawThinPolyline.
    pen.setWidth(penWidth <= 1 ? 0 : penWidth);
    pen.setStyle(penStyle);
    p.setPen(pen);
    p.setBrush(brushStyle == Qt::NoBrush ? QBrush(Qt::NoBrush) : QBrush(MapQColor(brushColor), brushStyle));
}

// Marks a place with a 7 by 7 dot, from 3 pixels before the centre to 3 after it. The position is
// in base map pixels, so the painter must be moved by the paste offset. A place the projection
// cannot show is left out.
void TVirtualMapForm::DrawPoint(QPainter& p, const TCoordinate& coord) const
{
    int x = 0, y = 0;
    if (Internal_LatLonToXY(coord.Lat, coord.Lon, x, y))
        p.drawEllipse(QRect(x - 3, y - 3, 7, 7));
}

void TVirtualMapForm::DrawCallLabel(QPainter& p, int x, int y, const QString& bearings, const QString& call) const
{
    if (bearings.isEmpty() && call.isEmpty())
        return;
    p.save();
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    const QFontMetrics fm(font);
    const int h = fm.height();
    const int w = std::max(fm.horizontalAdvance(call), fm.horizontalAdvance(bearings));
    const int boxH = !call.isEmpty() && !bearings.isEmpty() ? 2 * h : h;
    // The box goes right of the point unless it would come within 3 pixels of the map's right
    // edge: on a map 700 wide, x 650 and text 60 wide, 697 < 713 puts it at 587. The next line
    // does the same downwards. The edges are those of the whole base map, not of the panel.
    const int bx = WorldBitMap.width() - 3 < x + w + 3 ? x - w - 3 : x + 3;
    const int by = WorldBitMap.height() - 3 < y + boxH + 3 ? y - boxH - 3 : y + 3;
    p.fillRect(QRect(bx, by, w, boxH), MapQColor(kMapLabelFill));
    p.setPen(MapQColor(kMapPointColor));
    int line = by;
    // An empty text takes no line, so bearings without a call move up to the top of the box.
    for (const QString& text : {call, bearings}) {
        if (text.isEmpty())
            continue;
        p.drawText(QRect(bx, line, w, h), Qt::AlignLeft | Qt::AlignTop, text);
        line += h;
    }
    p.restore();
}

namespace {
// A picture the maps write into straight: a 32-bit image under a painter
// that at most translates, with no clip, antialiasing, opacity or
// composition other than source-over (a drawn pixel is then the colour).
struct TDirectPixels {
    QRgb* Bits = nullptr;
    // Counted in pixels, not bytes, because Bits steps in whole pixels. Dx and Dy are the
    // painter's translation, which the callers of Plot add themselves.
    qsizetype Stride = 0;
    int W = 0, H = 0, Dx = 0, Dy = 0;

    void Plot(int x, int y, QRgb colour) const
    {
        // As unsigned numbers negative coordinates become huge, so one comparison per axis covers
        // both edges.
        if (uint(x) < uint(W) && uint(y) < uint(H))
            Bits[y * Stride + x] = colour;
    }
};

// Checks that writing pixels by hand gives what the painter would give, and fills `out` if so. On
// false `out` is untouched and the caller has to draw with the painter. The translation is copied
// here, so `out` must be fetched again after the painter is moved.
bool DirectPixels(QPainter& p, TDirectPixels& out)
{
    auto* image = dynamic_cast<QImage*>(p.device());
    const QTransform& t = p.transform();
    // A fractional translation is refused too, as int(t.dx()) would drop the fraction and shift
    // the line.
    if (!image || (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied) ||
        p.testRenderHint(QPainter::Antialiasing) || t.type() > QTransform::TxTranslate || p.hasClipping() ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1.0 ||
        t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return false;
    out.Bits = reinterpret_cast<QRgb*>(image->bits());
    out.Stride = image->bytesPerLine() / 4;
    out.W = image->width();
    out.H = image->height();
    out.Dx = int(t.dx());
    out.Dy = int(t.dy());
    return true;
}

// The classic integer line from (x0, y0) to (x1, y1), both ends included.
void PlotSegment(const TDirectPixels& d, int x0, int y0, int x1, int y1, QRgb colour)
{
    // The points come in base map pixels; the translation turns them into picture pixels before
    // the tests against its edges.
    x0 += d.Dx;
    y0 += d.Dy;
    x1 += d.Dx;
    y1 += d.Dy;
    // A segment wholly outside the picture on one side is skipped.
    if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= d.W && x1 >= d.W) || (y0 >= d.H && y1 >= d.H))
        return;
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const int ddx = std::abs(x1 - x0), ddy = -std::abs(y1 - y0);
    // The running error decides which axis steps. From (0, 0) to (3, 1) it starts at 3 - 1 = 2 and
    // the line takes (0, 0), (1, 0), (2, 1), (3, 1). Both tests use the same e2, so one turn can
    // step in x and y at once. Points outside the picture are stepped through as well; Plot drops
    // them.
    int err = ddx + ddy;
    while (true) {
        d.Plot(x0, y0, colour);
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * err;
        if (e2 >= ddy) {
            err += ddy;
            x0 += sx;
        }
        if (e2 <= ddx) {
            err += ddx;
            y0 += sy;
        }
    }
}

// The classic integer line through the points, each segment with both ends.
void PlotThinPolyline(const TDirectPixels& d, const TPixelList& line, QRgb colour)
{
    // Written as i + 1 < size because size - 1 would wrap on an empty line. A single point draws
    // nothing.
    for (size_t i = 0; i + 1 < line.size(); ++i)
        PlotSegment(d, line[i].x(), line[i].y(), line[i + 1].x(), line[i + 1].y(), colour);
}

// The end marker's pixels about its centre, as the painter draws it.
struct TMarkerStamp {
    struct TPixel {
        int Dx, Dy;
        QRgb Colour;
    };
    std::vector<TPixel> Pixels;
};

const TMarkerStamp& EndMarkerStamp()
{
    // Built once, at first use. C++ makes the start-up of a local static wait for one thread,
    // which matters because the threads of SelectedLayer ask for the stamp at the same time.
    static const TMarkerStamp stamp = [] {
        // The marker reaches 3 pixels from its centre, so a side of 15 with the centre at 7 leaves
        // a free border all round.
        constexpr int Side = 15, Centre = 7;
        QImage image(Side, Side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            DrawEndMarker(p, QPoint(Centre, Centre));
        }
        TMarkerStamp s;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
                if (const QRgb c = image.pixel(x, y); qAlpha(c))
                    s.Pixels.push_back({x - Centre, y - Centre, c});
        return s;
    }();
    return stamp;
}
}  // namespace

void DrawEndMarker(QPainter& p, const QPoint& end)
{
    p.save();
    p.setPen(MapQColor(kMapPointColor));
    p.setBrush(MapQColor(kMapEndBrush));
    p.drawEllipse(QRect(end.x() - 3, end.y() - 3, 7, 7));
    p.restore();
}

// Draws and returns true, or draws nothing and returns false when the pen is dotted or wide or the
// painter does not allow direct pixels; the caller must then draw the line itself. rgb() gives the
// colour as opaque, so what is written needs no blending.
bool DrawThinPolyline(QPainter& p, const TPixelList& line)
{
    const QPen& pen = p.pen();
    TDirectPixels direct;
    if (pen.style() != Qt::SolidLine || pen.width() > 1 || !DirectPixels(p, direct))
        return false;
    PlotThinPolyline(direct, line, pen.color().rgb());
    return true;
}

namespace {
void StampMarker(const TDirectPixels& direct, const TMarkerStamp& stamp, const QPoint& end)
{
    const QPoint at = end + QPoint(direct.Dx, direct.Dy);
    for (const TMarkerStamp::TPixel& px : stamp.Pixels)
        direct.Plot(at.x() + px.Dx, at.y() + px.Dy, px.Colour);
}
}  // namespace

// Same agreement as DrawThinPolyline: false means nothing was drawn and DrawEndMarker has to do
// it.
bool StampEndMarker(QPainter& p, const QPoint& end)
{
    TDirectPixels direct;
    if (!DirectPixels(p, direct))
        return false;
    StampMarker(direct, EndMarkerStamp(), end);
    return true;
}

// The key is the four exact coordinates, so ends that differ in the last digit are separate paths.
// The returned reference is good until the next call or render, as an insert or a clear can move
// or remove the entry. Nothing here is locked, so this is for the painting thread.
const TCallPath& TVirtualMapForm::CachedPath(const TCoordinate& from, const TCoordinate& to)
{
    const TPathKey key{from.Lat, from.Lon, to.Lat, to.Lon};
    auto it = FPathCache.find(key);
    if (it == FPathCache.end()) {
        // The whole cache goes once it holds more than 50000 paths; those still needed are built
        // again when they are next drawn.
        if (FPathCache.size() > 50000)
            FPathCache.clear();
        it = FPathCache.insert(key, BuildCallPath(from, to));
    }
    return *it;
}

// When the path cannot be drawn, distance and azimuth keep the values the caller put in, so they
// must be set beforehand.
void TVirtualMapForm::DrawCallToCallLine(QPainter& p, const TCoordinate& from, const TCallMapData& to,
                                         bool showToCallLabel, double& distance, double& azimuth)
{
    const TCallPath& path = CachedPath(from, to.Coord);
    if (!path.Drawn)
        return;
    distance = path.Distance;
    azimuth = path.Azimuth;
    DrawPath(p, path, to, showToCallLabel);
}

void TVirtualMapForm::DrawPath(QPainter& p, const TCallPath& path, const TCallMapData& to, bool showToCallLabel)
{
    DrawPathAndEnd(p, path);
    if (!path.EndVisible)
        return;
    const bool calls = ShowCallsMenu->isChecked(), sp = ShowAzimuthMenu->isChecked();
    // The label needs something to say: a call that is not empty with "Show calls", or the
    // bearings with "Show SP/LP". It hangs on the end point, so a path whose end is out of sight
    // has none.
    if (showToCallLabel && ((calls && !to.Call.isEmpty()) || sp)) {
        const QString call = calls ? to.Call : QString();
        const QString bearings = sp ? QString::number(RoundInt(path.Azimuth)) + QStringLiteral("°/") +
                                          QString::number(RoundInt(LongPathAzimuth(path.Azimuth))) + QStringLiteral("°")
                                    : QString();
        DrawCallLabel(p, path.End.x(), path.End.y(), bearings, call);
    }
}

void TVirtualMapForm::DrawPathAndEnd(QPainter& p, const TCallPath& path) const
{
    // The pen of the path: the current one with the path's width and colour.
    const QPen& current = p.pen();
    // A path width of 0 means the current pen's own width, 1 becomes the cosmetic 0, and 3 stays
    // 3.
    const int width = path.PenWidth > 0 ? (path.PenWidth > 1 ? path.PenWidth : 0) : current.width();
    TDirectPixels direct;
    // Thin solid lines are written straight into the picture without touching the painter's state;
    // dotted, wide or transformed ones go the slower way below with a saved and restored pen.
    if (current.style() == Qt::SolidLine && width <= 1 && DirectPixels(p, direct)) {
        const QRgb colour = path.RedPen ? MapQColor(kMapPointColor).rgb() : current.color().rgb();
        for (const TPixelList& line : path.Lines)
            PlotThinPolyline(direct, line, colour);
    } else {
        p.save();
        QPen pen = current;
        if (path.PenWidth > 0)
            pen.setWidth(width);
        if (path.RedPen)
            pen.setColor(MapQColor(kMapPointColor));
        p.setPen(pen);
        for (const TPixelList& line : path.Lines)
            if (line.size() > 1 && !DrawThinPolyline(p, line))
                p.drawPolyline(line.data(), int(line.size()));
        p.restore();
    }
    if (path.EndVisible && !StampEndMarker(p, path.End))
        DrawEndMarker(p, path.End);
}

// By default there is no joint plan, and SelectedLayer then builds the paths one by one. A form
// that returns true must have filled the plan for all the pairs, in their order.
bool TVirtualMapForm::PlanSelectedPaths(const std::vector<std::pair<TCoordinate, TCoordinate>>&, int, TPathPlan&) const
{
    return false;
}

// Where the panel's top-left corner lies on the base map. Here the map is centred: a panel 700
// wide at zoom 2 has a base of 1400 and an offset of 350. It is a list because DrawMap repeats its
// overlays for each entry.
std::vector<QPoint> TVirtualMapForm::PasteOffsets() const
{
    const QSize panel = PanelSize();
    return {QPoint(RoundInt((WorldBitMap.width() - panel.width()) / 2.0),
                   RoundInt((WorldBitMap.height() - panel.height()) / 2.0))};
}

void TVirtualMapForm::PasteToCanvas(QImage& target) const
{
    const QPoint offset = PasteOffsets().front();
    QPainter p(&target);
    p.drawImage(QPoint(0, 0), WorldBitMap, QRect(offset, target.size()));
}

void TVirtualMapForm::DrawPrefixLabels(QPainter& p)
{
    // Positions are worked out once per base and reused until RenderBase clears the flag. The flag
    // is separate from the list because the list may rightly be empty.
    if (!FPrefixLabelsBuilt) {
        FPrefixLabelsBuilt = true;
        QSet<QString> seen;
        const int last = GetLastCountryIndex();
        for (int i = 0; i <= last; ++i) {
            TCountryData data;
            GetCountryDataByIndex(i, data);
            // Of several country entries with the same main prefix the first gives the label's
            // place; the rest are skipped.
            if (data.MainPref.isEmpty() || seen.contains(data.MainPref))
                continue;
            seen.insert(data.MainPref);
            TLabelXY label;
            label.Caption = data.MainPref;
            label.Visible = Internal_LatLonToXY(data.Lat, data.Lon, label.X, label.Y);
            FPrefixLabels.push_back(label);
        }
    }
    p.save();
    QFont font = p.font();
    font.setBold(false);
    p.setFont(font);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    DrawNonOverlappingLabels(p, FPrefixLabels, 0);
    p.restore();
}

// Draws the spots near the receive frequency or the others, one kind per call. DrawMap asks for
// the far ones first, so the near lines lie on top.
void TVirtualMapForm::DrawSpotLines(QPainter& p, bool near)
{
    TThreadsafeArray<TSpotCallsData>& list = ShowCallToCallOnMaps().SpotCalls;
    const uint64_t rx = Trx() ? Trx()->Active().TrxFreqRx() : 0;
    // A negative setting counts as 0, and then no spot is near, since the distance must be smaller
    // than delta.
    const uint64_t delta = GlobalThreadSaveVariable() ? uint64_t(std::max(0, GlobalThreadSaveVariable()->FreqSpotDelta())) : 100;
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        // Count is read again at each step because the list can change between calls; the spot
        // itself is copied, so later changes do not reach the drawing.
        if (i >= list.Count())
            break;  // the list shrank meanwhile
        const TSpotCallsData spot = list.GetValue(i);
        SetMapPen(p, 1, kMapPointColor, kMapPointColor, Qt::SolidLine, Qt::SolidPattern);
        // The spotter's dot comes before the near test, so both passes draw it; the second puts
        // the dots back over the far lines.
        DrawPoint(p, spot.Spotter.Coord);
        const bool isNear = FreqDistance(spot.Freq, rx) < delta;
        if (near != isNear)
            continue;
        if (near)
            SetMapPen(p, 2, kMapNearSpotColor, kMapPointColor, Qt::SolidLine, Qt::SolidPattern);
        else
            SetMapPen(p, 1, kMapFarSpotColor, kMapPointColor, Qt::DotLine, Qt::NoBrush);
        double d = 0, a = 0;
        DrawCallToCallLine(p, spot.Spotter.Coord, spot.DX, false, d, a);
    }
}

// Puts the picture together from the bottom up: base map, prefixes, spot lines, selected QSOs,
// stations that spotted the own call, home and the DX path. Later items cover earlier ones, so the
// order of the steps is the order of importance on screen. The window caption is set on the way
// from the DX path's figures.
QImage TVirtualMapForm::DrawMap(bool showPrefix)
{
    const QSize panel = PanelSize().expandedTo(QSize(1, 1));
    QImage picture(panel, QImage::Format_RGB32);
    picture.fill(MapQColor(MapColors().OutmapColor));
    PasteToCanvas(picture);
    TShowCallToCallOnMaps& store = ShowCallToCallOnMaps();
    const TCoordinate home = MyData().HomeCoordinate;
    double distance = 0, azimuth = 0;
    QPainter p(&picture);
    for (const QPoint& offset : PasteOffsets()) {
        p.save();
        // Overlay positions are in base map pixels; moving the painter back by the offset brings
        // them to the panel.
        p.translate(-offset);
        if (showPrefix)
            DrawPrefixLabels(p);
        DrawSpotLines(p, false);
        DrawSpotLines(p, true);
        p.restore();
    }
    // The layer is already in panel pixels and holds all paste offsets, so it is laid on once,
    // between the two translated rounds.
    if (!store.SelectedPaths().empty())
        p.drawImage(0, 0, SelectedLayer(panel));
    for (const QPoint& offset : PasteOffsets()) {
        p.save();
        p.translate(-offset);
        TThreadsafeArray<TWhoSpotMyData>& who = store.WhoSpotMy;
        SetMapPen(p, 1, MapColors().SelfSpotColor, MapColors().SelfSpotColor, Qt::SolidLine, Qt::SolidPattern);
        const int count = who.Count();
        for (int i = 0; i < count && i < who.Count(); ++i)
            DrawPoint(p, who.GetValue(i).CallData.Coord);
        // Set back for each offset, because DrawCallToCallLine leaves them alone when there is no
        // path; the caption then shows 0 for both.
        distance = azimuth = 0;
        SetMapPen(p, 1, kMapPointColor, kMapPointColor, Qt::SolidLine, Qt::SolidPattern);
        DrawPoint(p, home);
        DrawCallToCallLine(p, home, store.DX, true, distance, azimuth);
        p.restore();
    }
    p.end();
    QString locator;
    CoordinatesToLocator(6, locator, store.DX.Coord.Lat, store.DX.Coord.Lon);
    LastCaption = QStringLiteral("Az.= ") + QString::number(RoundInt(azimuth)) + QStringLiteral(" ° ") +
                  QStringLiteral(" Dist.= ") + QString::number(RoundInt(distance)) + QStringLiteral(" km. ") +
                  QStringLiteral(" WWLoc = ") + locator;
    // Set on a change alone, as this runs at every paint.
    if (LastCaption != Caption())
        SetCaption(LastCaption);
    return picture;
}

// Returns the kept layer while panel size, projection, selection and paste offsets are all as they
// were; a change in one of them draws it anew. Its colours are constants, so they need no part in
// the test.
const QImage& TVirtualMapForm::SelectedLayer(const QSize& panel)
{
    TShowCallToCallOnMaps& store = ShowCallToCallOnMaps();
    const std::vector<QPoint> offsets = PasteOffsets();
    std::vector<double> projection = PathProjection();
    if (FSelectedLayer.size() == panel && FSelectedLayerProjection == projection &&
        FSelectedLayerVersion == store.SelectedCallsVersion() && FSelectedLayerOffsets == offsets)
        return FSelectedLayer;
    FSelectedLayerProjection = std::move(projection);
    FSelectedLayerVersion = store.SelectedCallsVersion();
    FSelectedLayerOffsets = offsets;
    FSelectedLayer = QImage(panel, QImage::Format_ARGB32_Premultiplied);
    FSelectedLayer.fill(Qt::transparent);
    const std::vector<TShowCallToCallOnMaps::TSelectedPath>& paths = store.SelectedPaths();
    const size_t count = paths.size();
    // The paths and their pictures are pure functions of their ends and of
    // the projection, which stays as it is meanwhile: the work is shared
    // among threads in consecutive parts.
    constexpr size_t MinShare = 2048;
    // One thread per 2048 paths, at least one and at most the core count or 8: 10000 paths give 4
    // shares, 1500 give 1.
    const int shares = int(std::clamp<size_t>(count / MinShare, 1, size_t(std::clamp(QThread::idealThreadCount(), 1, 8))));
    // Every drawing of the layer is opaque in one pen, so a pixel shows the
    // last drawing that covers it: of the same drawings (a path of the same
    // ends, a point on the same pixel) only the last is needed where it
    // comes. The store gives each path so, at its last QSO; a start's point
    // is drawn only before the last path from its pixel (the last QSO from
    // there is on that path), and a start that cannot be seen has none.
    std::vector<quint64> starts(count);
    // Bytes rather than vector<bool>, whose packed bits would make threads writing neighbouring
    // entries overwrite each other. Each thread writes just the entries of its own range, so no
    // lock is needed.
    std::vector<uint8_t> newStart(count, 0);
    RunMapShares(shares, [&](int s) {
        const auto [begin, end] = MapShareRange(count, shares, s);
        for (size_t i = begin; i < end; ++i) {
            int x = 0, y = 0;
            newStart[i] = Internal_LatLonToXY(paths[i].From.Lat, paths[i].From.Lon, x, y) ? 1 : 0;
            // Both coordinates go into one 64-bit key, x in the upper half. The casts keep a
            // negative y from spilling its sign into the half of x.
            starts[i] = quint64(uint32_t(x)) << 32 | uint32_t(y);
        }
    });
    {
        QSet<quint64> seen;
        // Going backwards, the first start met on a pixel is the last one drawn there, and it
        // keeps its mark. The test i-- > 0 also reaches index 0 without the unsigned counter
        // wrapping.
        for (size_t i = count; i-- > 0;)
            if (newStart[i] && !seen.contains(starts[i]))
                seen.insert(starts[i]);
            else
                newStart[i] = 0;
    }
    // The paths worked out together where the window can: the layer's
    // pictures take the plan's segments straight, all in the one colour.
    TPathPlan plan;
    bool planned = false;
    {
        // This painter just tests whether direct pixels are possible. It has to end with this
        // block, because an image takes one painter at a time and the first part paints on the
        // layer below.
        QPainter probe(&FSelectedLayer);
        SetMapPen(probe, 1, kMapPointColor, kMapPointColor, Qt::SolidLine, Qt::SolidPattern);
        TDirectPixels direct;
        if (DirectPixels(probe, direct) && probe.pen().color().rgb() == MapQColor(kMapPointColor).rgb()) {
            std::vector<std::pair<TCoordinate, TCoordinate>> ends;
            ends.reserve(count);
            for (const TShowCallToCallOnMaps::TSelectedPath& path : paths)
                ends.emplace_back(path.From, path.To);
            planned = PlanSelectedPaths(ends, shares, plan);
        }
    }
    const QRgb planColour = MapQColor(kMapPointColor).rgb();
    // The paths for each paste offset in turn, in consecutive parts, each
    // part into a picture of its own (the first into the layer). Every pixel
    // drawn is opaque, so laying the pictures over the layer in their order
    // gives each pixel the last drawing that covered it, as one pass does.
    // Twice as many parts as threads: where the cores run at different
    // speeds (a shared machine) the scheduler evens the parts out.
    const size_t total = count * offsets.size();
    // A plan leaves little to draw: one part per thread then.
    const int parts = int(std::clamp<size_t>(total / MinShare, 1, size_t(shares) * (planned ? 1 : 2)));
    // One picture fewer than parts, as part 0 draws into the layer itself.
    std::vector<QImage> pictures(size_t(parts - 1));
    RunMapShares(parts, [&](int s) {
        QImage& target = s == 0 ? FSelectedLayer : pictures[size_t(s - 1)];
        if (s > 0) {
            target = QImage(panel, QImage::Format_ARGB32_Premultiplied);
            target.fill(Qt::transparent);
        }
        QPainter p(&target);
        // Every path's drawing leaves the painter's pen and brush as they were.
        SetMapPen(p, 1, kMapPointColor, kMapPointColor, Qt::SolidLine, Qt::SolidPattern);
        const auto [begin, end] = MapShareRange(total, parts, s);
        const TMarkerStamp& marker = EndMarkerStamp();
        // A value no offset can have, so the first turn of the loop sets the translation.
        size_t offsetIndex = SIZE_MAX;
        TDirectPixels direct;
        bool straight = false;  // the plan's paths go straight into the picture
        for (size_t k = begin; k < end; ++k) {
            // k counts through all paths for the first offset, then for the second: with 1000
            // paths, k = 2500 is path 500 at offset 2. A part may begin in the middle of an
            // offset.
            if (k / count != offsetIndex) {
                offsetIndex = k / count;
                // translate adds to what is there, so the old offset must go first. The direct
                // access is fetched again after it, because it holds a copy of the translation.
                p.resetTransform();
                p.translate(-offsets[offsetIndex]);
                straight = planned && DirectPixels(p, direct);
            }
            const size_t index = k % count;
            const TShowCallToCallOnMaps::TSelectedPath& path = paths[index];
            if (newStart[index])
                DrawPoint(p, path.From);
            if (straight) {
                if (plan.Drawn[index]) {
                    // First holds one entry more than there are paths: the segments of a path run
                    // from its own entry up to, but not including, the next.
                    for (uint32_t g = plan.First[index]; g < plan.First[index + 1]; ++g) {
                        const TPathPlan::TSegment& segment = plan.Segments[g];
                        PlotSegment(direct, segment.X0, segment.Y0, segment.X1, segment.Y1, planColour);
                    }
                    // A path the plan marks as drawn gets its end marker without a further test,
                    // unlike in DrawPathAndEnd, which looks at EndVisible.
                    StampMarker(direct, marker, plan.End[index]);
                }
                continue;
            }
            // Built directly and not through CachedPath, whose cache would be changed by several
            // threads at once.
            const TCallPath line = BuildCallPath(path.From, path.To);
            if (line.Drawn)
                DrawPathAndEnd(p, line);
        }
    });
    const int w = FSelectedLayer.width(), h = FSelectedLayer.height();
    // The pictures are laid on in the order of their parts; a transparent pixel means that part
    // drew nothing there and leaves the earlier one.
    for (const QImage& picture : pictures)
        for (int y = 0; y < h; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(FSelectedLayer.scanLine(y));
            for (int x = 0; x < w; ++x)
                if (qAlpha(from[x]))
                    to[x] = from[x];
        }
    return FSelectedLayer;
}

void TVirtualMapForm::PaintPanel(QPainter& canvas)
{
    // The same limits as in PrepareBitmap: a base too small for a map, or none yet, shows as the
    // plain outside colour.
    if (WorldBitMap.isNull() || WorldBitMap.width() <= kMinMapBitmapSide || WorldBitMap.height() <= kMinMapBitmapSide) {
        canvas.fillRect(FormPanel->rect(), MapQColor(MapColors().OutmapColor));
        return;
    }
    canvas.drawImage(0, 0, DrawMap(ShowPrefixMenu->isChecked()));
}

void TVirtualMapForm::ShowReadout(const QString& text)
{
    // Right of and above the panel's top-left corner; below its bottom-left
    // corner when the box would leave the top of the screen.
    THintWindowZr probe(nullptr, 0);
    const QScreen* screen = FormPanel->screen();
    const int height = probe.CalcHintRect(screen ? screen->geometry().width() : 1920, text).height();
    QPoint anchor = FormPanel->mapToGlobal(QPoint(0, 0));
    int placement = hpRightAbove;
    // The top of this screen need not be 0 when several screens are arranged above each other.
    const int top = screen ? screen->geometry().top() : 0;
    // With the panel's top at 40 and a box 50 high, 40 - 5 - 50 = -15 lies above a screen that
    // starts at 0, so the box goes below the panel.
    if (anchor.y() - 5 - height < top) {
        anchor = FormPanel->mapToGlobal(QPoint(0, FormPanel->height()));
        placement = hpRightBelow;
    }
    ShowHintWindow(FormPanel, anchor, text, HintFollowMode, placement);
}

QString FormatPointInfo(double azimuth, double distance, double lon, double lat)
{
    // The sign turns into a letter and the number loses it: -33.9 gives "34° S.". Zero counts as
    // north or east.
    auto part = [](double v, const char* positive, const char* negative) {
        return QString::number(RoundInt(std::fabs(v))) + QStringLiteral("° ") +
               QLatin1String(v >= 0 ? positive : negative) + u'.';
    };
    QString locator;
    // The locator takes latitude first, while this function gets longitude first; swapping two
    // doubles goes unnoticed by the compiler.
    CoordinatesToLocator(6, locator, lat, lon);
    return QString::number(RoundInt(azimuth)) + QStringLiteral("°/") + QString::number(RoundInt(LongPathAzimuth(azimuth))) +
           QStringLiteral("°/") + QString::number(RoundInt(distance)) + QStringLiteral(" km.") + QStringLiteral("\r\n") +
           part(lat, "N", "S") + QStringLiteral("  ") + part(lon, "E", "W") + QStringLiteral("\r\n") + locator;
}

QString SunReadoutLine(double lat, double lon)
{
    const double offset = GetUTCOffset();
    // The offset is a fraction of a day that is taken away from UTC, so it is negative where local
    // time is ahead: two hours ahead is about -0.083.
    const TDateTime localNow = UTCNow() - offset;
    TSunriseSunsetResult sun;
    // The sun times are asked for whole degrees and for the local day: floor drops the time of day
    // from the date.
    CalcSunriseSunset(RoundInt(lat), RoundInt(lon), int(std::trunc(offset * 24)), std::floor(localNow), sun);
    // Status 0 is the case with both a sunrise and a sunset to show. Values other than 0, 1 and 2
    // read as no sun that day.
    switch (sun.Status) {
    case 0: {
        const QString format = QLocale().timeFormat(QLocale::ShortFormat);
        return QStringLiteral("Sunrise: ") + DateTimeToQDateTime(sun.SunriseTime).time().toString(format) +
               QStringLiteral(" Sunset: ") + DateTimeToQDateTime(sun.SunsetTime).time().toString(format);
    }
    case 1:
    case 2:
        return QStringLiteral("Sun up all day");
    default:
        return QStringLiteral("Sun down all day");
    }
}

QString MapReadoutText(double azimuth, double distance, double lon, double lat)
{
    // Mind the order of the arguments: FormatPointInfo takes longitude first, SunReadoutLine
    // latitude.
    return FormatPointInfo(azimuth, distance, lon, lat) + QStringLiteral("\r\n") + SunReadoutLine(lat, lon);
}
