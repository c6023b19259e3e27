#pragma once
// The base of the three map windows (azimuthal, flat, globe): the rendered
// base map, the composition of the overlays over it, the drawing
// primitives the projections share, the night shading step, the mouse
// read-out and the common window behaviour (zoom bar, pop-up menu,
// one-minute timer, settings in the view file).
#include "MapProjections.h"
#include "MapsData.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_Forms.h"
#include "controls/CaptionPanelZr.h"
#include <QAction>
#include <QHash>
#include <QImage>
#include <QPen>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QPainter;
class QScrollBar;
class QTimer;
class TPanelZr;
class TZrIniFile;

// A pop-up item whose tick the view file keeps ("<name>.Checked").
class TMapCheckAction : public QAction {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    TMapCheckAction(const QString& name, const QString& caption, QObject* parent);
};

// The base bitmap a map never draws on below this size (either side).
constexpr int kMinMapBitmapSide = 49;
// The longest side a base bitmap gets; the zoom is lowered to stay below.
constexpr int kMaxMapBitmapSide = 8192;

// A solid one-pixel polyline straight into the painter's picture (32-bit,
// translated at most), for the many paths of the selected QSOs; false
// when the pen or the picture needs the painter itself.
bool DrawThinPolyline(QPainter& p, const TPixelList& line);
// A path's end marker: a circle of radius 3 in pen 255 and brush blue.
void DrawEndMarker(QPainter& p, const QPoint& end);
// The same marker's pixels, as the painter draws them, written straight
// into the picture; false when the picture needs the painter itself.
bool StampEndMarker(QPainter& p, const QPoint& end);

// Fixed overlay colours (red in the low byte).
constexpr TColor kMapPointColor = 255;
constexpr TColor kMapEndBrush = 16711680;
constexpr TColor kMapLabelFill = 15793151;
constexpr TColor kMapSunColor = 65535;
constexpr TColor kMapNearSpotColor = 991653;
constexpr TColor kMapFarSpotColor = 8947967;

// A colour value of the maps as a QColor (invalid when it cannot be shown).
inline QColor MapQColor(TColor color) { return ColorToQColor(color); }

class TVirtualMapForm : public TCaptionPanelForm {
    Q_OBJECT
public:
    // viewIni: the view file the window's settings live in (may be null).
    TVirtualMapForm(QWidget* owner, const QString& formName, TZrIniFile* viewIni, double maxZoom);
    ~TVirtualMapForm() override;

    QImage WorldBitMap;  // the rendered base map, 32 bits per pixel
    double FZoom = 1;
    double Sun_Lat = 0, Sun_Lon = 0;
    int X_Sun = 0, Y_Sun = 0;
    int MinutsPerPixel = 0;

    TPanelZr* FormPanel = nullptr;
    QWidget* StatusBar = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QScrollBar* ZoomScrollBar = nullptr;
    QMenu* MainPopupMenu = nullptr;
    QTimer* Timer = nullptr;
    TMapCheckAction* DrawShadowMenu = nullptr;
    TMapCheckAction* ShowPrefixMenu = nullptr;
    TMapCheckAction* ShowCallsMenu = nullptr;
    TMapCheckAction* ShowAzimuthMenu = nullptr;

    // Renders the base map for the panel's size and zoom; false when the
    // bitmap is too small to draw on (it shows only the outside colour).
    bool RenderBase();
    // The picture of the panel: the base map with the overlays.
    QImage DrawMap(bool showPrefix);
    // The pixel of a coordinate in WorldBitMap; false when it cannot be seen.
    virtual bool Internal_LatLonToXY(double lat, double lon, int& x, int& y) const = 0;
    // The read-out text of a panel pixel; empty where there is no map.
    virtual QString ReadoutAt(const QPoint& panelPos) const = 0;
    // Writes the window's settings to the view file, the window staying open.
    void SaveState();
    void SetZoom(double zoom);
    // The map colours read again and the window shown and rendered again.
    void Redraw();

    // Shared drawing primitives (painter on the composed picture).
    void SetMapPen(QPainter& p, int penWidth, TColor penColor, TColor brushColor, Qt::PenStyle penStyle,
                   Qt::BrushStyle brushStyle) const;
    void DrawPoint(QPainter& p, const TCoordinate& coord) const;
    void DrawCallLabel(QPainter& p, int x, int y, const QString& bearings, const QString& call) const;
    // The path, its end marker and (when asked) the call label; distance and
    // bearing are set only when something was drawn.
    void DrawCallToCallLine(QPainter& p, const TCoordinate& from, const TCallMapData& to, bool showToCallLabel,
                            double& distance, double& azimuth);
    // A built path with its end marker and (when asked) the call label.
    void DrawPath(QPainter& p, const TCallPath& path, const TCallMapData& to, bool showToCallLabel);

    // A new DX target: the panel repainted when the window is shown (the
    // globe may turn to it first).
    virtual void DXTargetChanged(double lat, double lon);

    // The last composed caption ("Az.= ..."), for tests.
    QString LastCaption;

protected:
    // Projection work of the window: the base map without the sun and the
    // shading (true when done), the path, and the offsets at which the base
    // map's pixel (0, 0) lands in the panel.
    virtual bool BuildWorldBitmap() = 0;
    virtual TCallPath BuildCallPath(const TCoordinate& from, const TCoordinate& to) const = 0;
    // The paths (from, to) of the selected QSOs' layer, in their order,
    // worked out together into a plan of what the layer draws of each, on
    // up to threads threads; false (the default) leaves each path to
    // BuildCallPath. Called on the main thread.
    virtual bool PlanSelectedPaths(const std::vector<std::pair<TCoordinate, TCoordinate>>& paths, int threads,
                                   TPathPlan& plan) const;
    // What the pixels of places and the paths depend on besides their ends:
    // the selected QSOs' layer drawn under the same values stays as it is
    // when the base is rendered again (the one-minute shading).
    virtual std::vector<double> PathProjection() const = 0;
    virtual std::vector<QPoint> PasteOffsets() const;
    // Copies the base map into the panel-sized picture.
    virtual void PasteToCanvas(QImage& target) const;
    // The window's own view keys, besides Zoom.
    virtual void ReadOwnSettings(const TZrIniFile&) {}
    virtual void WriteOwnSettings(TZrIniFile&) const {}
    virtual void PanelMouseDown(QMouseEvent*) {}
    virtual void PanelMouseUp(QMouseEvent*) {}
    // True when the move was used (dragging); else the read-out is shown.
    virtual bool PanelMouseMove(QMouseEvent*) { return false; }
    virtual void AfterShow() {}
    // The menu item state names the form hook keeps.
    virtual QStringList KeptProperties() const;

    // Ends construction: settings read, zoom bar placed, form hook called.
    void FinishCreate();
    // The bitmap for the panel's size times the zoom, lowered to the cap;
    // filled with the outside colour. False below the minimum size.
    bool PrepareBitmap();
    // The night shading step: pixels on the white side of the outline
    // (outside it when outsideWhite) darkened by amount, except the outside
    // of the map.
    void ShadeNight(const TPixelList& outline, bool outsideWhite, int amount);
    // The sub-solar point of now (UTC) into Sun_Lat and Sun_Lon.
    void ComputeSun();
    // The sun's star at (X_Sun, Y_Sun).
    void DrawSunStar(QPainter& p) const;
    void DrawStar(QPainter& p, const QPoint& centre, const QPoint& corner, bool outline, int points,
                  int innerPercent) const;
    void ShowReadout(const QString& text);
    QSize PanelSize() const;

    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    TZrIniFile* FViewIni;
    double FMaxZoom;

private:
    void PaintPanel(QPainter& canvas);
    void DrawSpotLines(QPainter& p, bool near);
    void DrawPrefixLabels(QPainter& p);
    const TCallPath& CachedPath(const TCoordinate& from, const TCoordinate& to);
    // The path's lines and its end marker (no label): safe on a worker
    // thread with a painter of its own.
    void DrawPathAndEnd(QPainter& p, const TCallPath& path) const;
    void ZoomScrolled(int position);
    void PlaceZoomBar();

    struct TPathKey {
        double A, B, C, D;
        bool operator==(const TPathKey& o) const { return A == o.A && B == o.B && C == o.C && D == o.D; }
    };
    friend size_t qHash(const TPathKey& k, size_t seed) noexcept { return qHashMulti(seed, k.A, k.B, k.C, k.D); }
    QHash<TPathKey, TCallPath> FPathCache;  // cleared with every base render
    // The selected QSOs drawn once into a transparent picture of the
    // panel's size, kept while the base, the selection and the paste
    // offsets stay as they were.
    const QImage& SelectedLayer(const QSize& panel);
    QImage FSelectedLayer;
    uint64_t FSelectedLayerVersion = 0;
    std::vector<double> FSelectedLayerProjection;
    std::vector<QPoint> FSelectedLayerOffsets;
    std::vector<TLabelXY> FPrefixLabels;
    bool FPrefixLabelsBuilt = false;
    QImage FShadeMask;
    bool FStateRestored = false;
};

// The mouse read-out: bearing/long path/distance, the place and its
// locator ("41° N.  74° W."), then the sun line of the place for today.
QString FormatPointInfo(double azimuth, double distance, double lon, double lat);
// "Sunrise: hh:mm Sunset: hh:mm", "Sun up all day" or "Sun down all day",
// local clock times for the place in whole degrees.
QString SunReadoutLine(double lat, double lon);
QString MapReadoutText(double azimuth, double distance, double lon, double lat);

// The open map windows, in the order they were made.
const std::vector<TVirtualMapForm*>& OpenMapForms();
