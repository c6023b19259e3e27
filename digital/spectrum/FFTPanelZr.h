#pragma once
// TFFTPanelZr: the spectrum and waterfall panel of every spectrum display.
// It is bound to one modem (TModemControl), reads one FFT frame from it on
// every tick of its frame timer and maps the frame to pixels: a scale strip
// on top (20 px) and the signal area below, with markers for the modem's
// carriers, notches and extra channels, frequency notes and a cursor
// read-out. Clicking, dragging and the mouse wheel tune the modem.
//
// Drawing: a new waterfall row goes into the signal image when the frame
// is read, so every frame read is one waterfall row however Qt coalesces
// the repaints; the spectrum view draws only the last frame read, at the
// paint (several panels at speed 7 read faster than the screen shows). The waterfall scrolls by one move of its scan
// lines and writes the new row through the 256-entry palette straight into
// the first scan line. A paint copies the scale strip (drawn again only
// when its frequencies change) and the signal image to the window and
// draws markers, notes and cursor over them.
//
// Main thread only.
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TModemControl;
class QPainter;

enum TViewType { vtFFT, vtWATER, vtWave };
enum TfftViewType { fftLinear, fftLogarifmic, fftMaxSignal };

// The waterfall's running figures; the panel reads Sum, Max, VW, LimitL and LimitH.
struct TFFTData {
    int32_t WMax = 0, Max = 0, Sum = 0, dBSum = 0, dBMax = 0, dBWMax = 0, Timer = 0, VW = 0, LimitL = 0, LimitH = 0,
            Sig = 0, DispSig = 0;
};

struct TNoteFreq {
    uint64_t Freq = 0;  // radio hertz
    QString Note;
};

// One tick of the scale strip (for DrawScale and its tests).
struct TScaleTick {
    int X = 0;
    bool Labelled = false;
    QString Label;
};

class TFFTPanelZr : public QWidget {
    Q_OBJECT
public:
    static constexpr int ScaleHeight = 20;
    static constexpr int FFTArrayLength = 2047;
    static constexpr int MaxNotes = 51;
    static constexpr int MaxWidthFreq = 3000;
    // The least time between two paints of the frame timer (a screen refresh).
    static constexpr qint64 RepaintIntervalMs = 16;

    explicit TFFTPanelZr(QWidget* parent = nullptr);
    ~TFFTPanelZr() override;

    // --- Properties ---------------------------------------------------------
    TViewType ViewType() const { return FViewType; }
    void SetViewType(TViewType value);
    TfftViewType FFTViewType() const { return FfftViewType; }
    void SetFFTViewType(TfftViewType value) { FfftViewType = value; }
    // The bound modem; the frame timer runs exactly while one is bound.
    // The owner keeps the modem alive while it is bound.
    TModemControl* MMVARI() const { return FMMVARI; }
    void SetMMVARI(TModemControl* value);
    // Radio frequency of audio 0; 0: the scale shows audio hertz.
    uint64_t FreqHz() const { return FFreqHz; }
    void SetFreqHz(uint64_t value) { FFreqHz = value; }
    bool LSB() const { return FLSB; }
    void SetLSB(bool value) { FLSB = value; }
    int BaseFreq() const { return FBaseFreq; }
    void SetBaseFreq(int value);
    int WidthFreq() const { return FWidthFreq; }
    void SetWidthFreq(int value);
    int CursorFreq() const { return FCursorFreq; }
    void SetCursorFreq(int value);
    // 1..7; the frame interval is 216 - 30 * speed ms.
    int WaterfallSpeed() const;
    void SetWaterfallSpeed(int value);
    int WaterNoiseL() const { return FWaterNoiseL; }
    void SetWaterNoiseL(int value);
    int WaterNoiseH() const { return FWaterNoiseH; }
    void SetWaterNoiseH(int value);
    uint64_t MouseFreq() const { return FMouseFreq; }
    uint64_t MouseFreqCarrier() const { return FMouseFreqCarrier; }
    bool DrawMainMarker() const { return FDrawMainMarker; }
    void SetDrawMainMarker(bool value);
    uint16_t ShiftFreq() const { return FShiftFreq; }
    void SetShiftFreq(uint16_t value);
    // Levels 1..6 (65535 outside), colours 1..7 (invalid outside); a write
    // does not rebuild the palette (CreateWaterFallColors does).
    uint16_t WaterFallLevels(int index) const;
    void SetWaterFallLevels(int index, uint16_t value);
    QColor WaterFallLevelColors(int index) const;
    void SetWaterFallLevelColors(int index, const QColor& value);

    // --- Methods ------------------------------------------------------------
    void FromXToFreq(int x, uint64_t& outRigFreq, uint64_t& outCarrierFreq) const;
    // An empty note is ignored; a full list drops its oldest note.
    void AddNoteFreq(uint64_t freq, const QString& note);
    void ClearNote(int index);
    // The first note less than 50 Hz away; at most one.
    void ClearNoteOnFreq(uint64_t freq);
    int NotesForFreq() const { return int(FNotes.size()); }
    const TNoteFreq& NoteFreq(int index) const { return FNotes[size_t(index)]; }
    void SetDefaultColors();
    void CreateWaterFallColors();

    // --- Conversions (W: the panel width) -------------------------------------
    int FreqToX(int freq) const;
    int RigFreqToX(uint64_t rigFreq) const;
    int XToFreq(int x) const;
    int FreqToBin(int freq) const;
    // 0 for a level at or below 0.
    static double LevelToSignal(double x);
    void UpdateWaterLimits();
    const TFFTData& WaterSigData() const { return FWaterSigData; }
    // The palette, 256 entries (0xffRRGGBB).
    const std::array<uint32_t, 256>& WaterFallColors() const { return FWaterFallColors; }
    // The ticks of the scale strip at the current settings.
    std::vector<TScaleTick> ScaleTicks() const;
    // y of a signal value in the signal area (spectrum view).
    int SignalToY(int32_t value) const;

    // --- Frames -------------------------------------------------------------
    // The frame timer's tick: reads a frame and draws it into the signal image.
    void ReadFFTTick();
    QTimer& FFTReadTimer() { return FTimer; }
    // The signal area as drawn so far (without markers), with the last
    // frame read drawn into it.
    const QImage& SignalImage();
    // The last frame read.
    const std::vector<int32_t>& FFTArray() const { return FFFTArray; }
    int FCount = 0;  // values the last read filled

    // --- Events -------------------------------------------------------------
    std::function<void(TFFTPanelZr* sender)> OnCursorFreqChange;
    std::function<void()> OnWaterfallSpeedChange;
    // After the panel's own handling (also while LockMouse is set).
    std::function<void(QMouseEvent* event)> OnMouseDown, OnMouseMove, OnMouseUp;

    // --- Fields the owners set ----------------------------------------------
    int MMVARICanel = 0;  // the channel the panel tunes and marks
    uint16_t MouseWheelFreqStep = 1;
    bool HideNotes = true;
    bool LockMouse = false;
    std::array<QColor, 5> MarkerColors;
    QColor FFTColor_Background, FFTColor_Signal, FFTColor_Character, FFTColor_Scale, FFTColor_SignalBackground,
        WaterFallColor_Background, WaterFallColor_Character;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ResizeBitmaps();
    void EnsureBitmaps();
    void RequestRepaint();
    void ClearFreqStrip(TViewType view);
    void ClearSignalArea(TViewType view);
    void ClearBitmaps(TViewType view);
    void DrawFrame();
    void ToStrip(QPainter& p) const;
    void ToArea(QPainter& p) const;
    void DrawScale();
    void DrawChannelTags(QPainter& p);
    void DrawSpectrum();
    void UpdateMaxSignalScale();
    void DrawWaterfallRow();
    void DrawModeMarker(QPainter& p, int freq, const QColor& pen, const QColor& fill, bool rx);
    void DrawNotes(QPainter& p);
    void DrawCursor(QPainter& p);
    void DrawStatus(QPainter& p);
    int32_t BinValue(int bin) const;
    int TagHalfWidth(const QString& text) const;
    int NotchAt(int x) const;
    int ChannelAt(int x) const;

    uint64_t FFreqHz = 0, FMouseFreq = 0, FMouseFreqCarrier = 0;
    int FBaseFreq = 0, FWidthFreq = MaxWidthFreq, FCursorFreq = 0;
    bool FLSB = false;
    QImage FDrawFreqBitMap, FDrawFFTBitMap;  // the scale strip, the signal area
    // What the scale strip was drawn for.
    struct TScaleKey {
        uint64_t FreqHz;
        int Base, Width;
        bool LSB;
        int W;
        uint32_t Background, Character;
        QString Font;
        bool operator==(const TScaleKey&) const = default;
    };
    TScaleKey FScaleKey{};
    bool FScaleValid = false;
    std::vector<int32_t> FFFTArray;
    TViewType FViewType = vtFFT;
    TfftViewType FfftViewType = fftLinear;
    TFFTData FWaterSigData;
    int FWaterNoiseL = 35, FWaterNoiseH = 65;
    TModemControl* FMMVARI = nullptr;
    bool FNewDataFromMMVari = false;
    bool FShownActive = true;  // the last tick found the modem running
    std::array<uint16_t, 6> FWaterFallLevels{};
    std::array<QColor, 7> FWaterFallLevelColors;
    std::vector<TNoteFreq> FNotes;
    bool FDrawMainMarker = true;
    uint16_t FShiftFreq = 170;
    std::array<uint32_t, 256> FWaterFallColors{};
    QTimer FTimer;
    QTimer FRepaintTimer;
    QElapsedTimer FSincePaint;
    QPoint FLastMouse{-1000, -1000};
    bool FMouseInside = false;
    std::vector<int> FColumnBins;  // the bin of each column
    std::array<double, 5> FColumnBinsKey{};  // what they were made for
    struct {
        int32_t Max = 0, Min = 10900, Threshold = 0;
    } FMaxSignal;  // the maximum-signal view's scale of the last frame
};
