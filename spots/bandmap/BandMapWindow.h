#pragma once
// What the vertical and the horizontal band map share: the tool window with
// its band buttons, drawing panel and pop-up menu, the settings, the view
// state that follows the radio, zoom, scrolling, the mouse and the keys.
// The maps draw into an off-screen image that the panel copies; the rules
// are in BandMapRules.h. Main thread only.
#include "BandMapRules.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/settings/Utils_Font.h"
#include "controls/CaptionPanelZr.h"
#include <QAction>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>
#include <array>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPainter;
class QSpinBox;
class QToolButton;
class TNorwickForm;
class TPanelZr;
class TTrxData;
class TZrIniFile;
struct TSpot;

// One spot label of a map.
struct TCall {
    QString Callsign;
    uint64_t Freq = 0;
    QString Mode;
    QString SpotterCall;
    TDateTime DateTimeSpot = 0;
    QString Info;
    QString IOTA;
    bool LoTWUser = false, eQSLUser = false, HamlogUser = false;
    TDateTime DateTimeOfGet = 0;
    QRect Rect;
    int Width = 0, Height = 0;
    int LineNr = -1;  // horizontal map: the label row
    QFont Font;
    QColor FontColor;
    // The call sign drawn once in Font and FontColor on a transparent
    // image (shared with the extent cache).
    std::shared_ptr<const QImage> Text;
    bool TransparentFont = false;
    QColor Color;
    uint32_t CountryStatus = 0;
    bool Visible = false;
};

struct TBandMapOptions {
    TZrIniFile* MainIni = nullptr;  // null: StationHooks().MainIni
    TZrIniFile* ViewIni = nullptr;  // null: StationHooks().ViewIni
};

// What differs between the kinds of map, fixed at construction.
struct TBandMapKind {
    QString WindowName;   // "BandMapForm", "HorizontalBandMap2Form", ...
    QString ViewSection;  // "BandMap" or "HorizontalBandMap"
    QString Prefix;       // "BMV" or "BMH"
    uint64_t CreateFirstFreq = 0;
    bool Horizontal = false;
    QStringList StoredProperties;
};

// A menu item whose tick the view file keeps ("<name>.Checked").
class TBandMapAction : public QAction {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    TBandMapAction(const QString& caption, QObject* parent) : QAction(caption, parent) {}
};

// The button panel ("ButtonPanel.Visible": shown unless hidden on purpose,
// also while the window itself is closed).
class TBandMapButtonPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
public:
    explicit TBandMapButtonPanel(QWidget* parent) : QWidget(parent) {}
    bool Visible() const { return !isHidden(); }
};

class TBandMapWindow : public TCaptionPanelForm {
    Q_OBJECT
public:
    TBandMapWindow(TNorwickForm* norwick, int trxIndex, const TBandMapKind& kind, QWidget* owner,
                   TBandMapOptions options);
    ~TBandMapWindow() override;  // FormDestroy

    // --- Components ---
    QWidget* ButtonPanel = nullptr;
    TPanelZr* BandMapFormPanel = nullptr;
    QSpinBox* UserGridStepEdit = nullptr;
    QLabel* StatusBar = nullptr;  // vertical map only
    QMenu* MainPopupMenu = nullptr;
    QMenu* SetFreqButtonPopupMenu = nullptr;
    std::array<QToolButton*, FreqButtonCount> Buttons{};
    QAction* Item(const QString& name) const;
    bool Checked(const QString& name) const;

    // --- State ---
    const int FTrxIndex;
    TBandMapFollow Follow;
    uint64_t LastFreq = 0;
    int BandMapSize = 0;  // height (vertical) or width (horizontal) at the last drawing
    int PosRigFreq = -1;
    int UserGridStep = 1;
    int PositionLineDivision = 60;
    QColor OutBandColor = Qt::white;
    QColor LineColor = QColor(166, 202, 240);
    QImage BitMap;
    TFont FBandMapDefaultFont;
    int SingleFontSize = 8;
    std::array<TFreqButtonData, FreqButtonCount> FreqButton;
    int ActiveFreqButton = -1;  // index 0..17, -1 none
    QString DeleteSpot_Call;
    uint64_t DeleteSpot_Freq = 0;
    TDateTime DeleteSpot_DateTimeSpot = -1.0;
    int PaintCount = 0;  // drawings made

    uint32_t HerzInPoint() const { return FHerzInPoint; }
    // Normalised, stored for the TX band, centres the next drawing.
    void SetHerzInPoint(int64_t value);
    uint64_t FirstFreq() const { return FFirstFreq; }
    void SetFirstFreq(uint64_t value);  // also stored for the TX band
    TBandMapScale Scale() const;
    TTrxData* Radio() const;
    uint64_t RadioRx() const;
    QString TxBand() const;
    TNorwickForm* Norwick() const { return FNorwick; }

    // --- From outside ---
    void GlobalCatProc();
    void BandChangeProc();
    void PaintData();
    void PaintDataToMemory();
    // The map's own changes: one drawing at the next turn of the event loop.
    void RequestRepaint();
    // FormDestroy with the main window as sender: saves only.
    void SaveViewSettings();
    void SetPositionLineDivision(int value);

    // --- Buttons ---
    void SelectActiveFreqButton();
    void UpdateActiveButton();
    void ButtonClick(int number, bool control);
    void SetFreqForButton(int number);
    virtual void SetVisibleButtons() = 0;
    virtual void LayoutButtons() = 0;

    // --- Mouse, wheel, keys (panel coordinates) ---
    void PanelMouseMove(const QPoint& pos, Qt::MouseButtons buttons);
    void PanelMouseDown(const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool doubleClick);
    // True when taken: only while `globalPos` lies inside the window's frame.
    bool WheelTurn(bool down, Qt::KeyboardModifiers modifiers, const QPoint& globalPos);
    void ZoomIn() { SetHerzInPoint(ZoomInValue(FHerzInPoint)); }
    void ZoomOut() { SetHerzInPoint(ZoomOutValue(FHerzInPoint)); }
    // The pop-up menu opening at a panel point: the spot under it.
    void MainPopupMenuPopup(const QPoint& pos);
    void DeleteSpotMenuClick();
    // Label under a panel point (rectangles include left and top), the
    // first of the two label lists searched first.
    bool CheckCallRect(const QPoint& pos, TCall& label) const;

protected:
    virtual void DrawFreq(QPainter& p) = 0;
    virtual void DrawCall(QPainter& p) = 0;
    virtual void ClickOnMap(const QPoint& pos, Qt::KeyboardModifiers modifiers) = 0;
    virtual std::array<const std::vector<TCall>*, 2> LabelLists() const = 0;
    // A drag with the left button: the scale follows the mouse.
    void DragScale(const QPoint& pos);
    // A click on the scale: the RX frequency, the TX one with Control.
    void TuneTo(uint64_t freq, Qt::KeyboardModifiers modifiers);
    virtual bool OverScaleStrip(const QPoint& pos) const = 0;
    virtual void ScaleStatus(const QPoint&) {}
    virtual bool ListWheel(bool) { return false; }
    virtual void ShowLabelStatus(const TCall&) {}
    virtual void ViewChanged() {}
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Labels: status style and measured extent (cached per call and font).
    void FillLabel(TCall& label, const TSpot& spot);
    // The spots in range that pass the map's filter, in one hold of the store.
    std::vector<TSpot> SpotsInRange(uint64_t low, uint64_t high);
    void TakeSpot(const TCall& label);
    void HoverLabel(const TCall& label);
    void DrawLabelBox(QPainter& p, const TCall& label, int x, int top) const;
    void DrawSegments(QPainter& p, const TBandMapScale& scale, const QRect& spotArea, bool horizontal);
    QFont ScaleFont() const;
    TZrIniFile* MainIni() const;
    TZrIniFile* ViewIni() const;
    void FormResize();
    void SaveButtons();
    void SetButtonActive(int index, bool active);
    bool ViewIsKavro() const;
    bool ViewIsClassic() const;
    bool ViewIsList() const;
    QPoint OldPos;
    const TBandMapKind FKind;

private:
    void BuildMenus();
    QAction* AddItem(QMenu* menu, const QString& name, const QString& caption, bool checkable = false,
                     bool checked = false);
    void LoadSettings();
    void ChooseColor(QColor& color, const QString& key);
    void SingleFontSizeClick();
    void SetDefaultFontClick();
    void ConnectSource(int source);

    TNorwickForm* FNorwick;
    TBandMapOptions FOptions;
    uint32_t FHerzInPoint = 100;
    uint64_t FFirstFreq = 0;
    bool FRepaintPending = false;
    bool FShownOnce = false;
    bool FSaved = false;
    int FListener = 0;
    int FMenuButton = 0;
    struct TLabelStyle {
        QFont Font;
        QString FontKey;
        QColor FontColor, Color;
        bool Transparent = true;
    };
    struct TLabelExtent {
        QSize Size;
        std::shared_ptr<const QImage> Text;
    };
    QHash<QString, QAction*> FActions;
    QHash<uint32_t, TLabelStyle> FStyles;  // per drawing, by status word
    QHash<QString, TLabelExtent> FExtentCache;
    bool FTransparentOption = false;
};
