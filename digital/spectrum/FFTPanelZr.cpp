/*
 * Draws a modem's audio spectrum as a curve or a scrolling waterfall under a frequency scale, and
 * lets the mouse move the carrier, channels and notches on it. A timer tick reads a block of bins
 * from the modem into the panel's array and raises a flag. DrawFrame uses up that flag once,
 * turning bins into pixels of the signal image through a table of one bin per column. Painting
 * copies the scale strip and the signal image to the widget and lays the tags, markers, notes and
 * cursor over them, so the overlays never enter the waterfall history. Mouse handlers go the other
 * way, from pixel to frequency to modem setter. The conversions between frequency, pixel and bin
 * all depend on the base frequency and span, so changing either clears the images.
 */
#include "FFTPanelZr.h"
#include "FFTColors.h"
#include "ModemControl.h"
#include "Utils/core/Utils_String.h"
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The drag state shared by all panels: the notch and the channel being
// dragged, -1 when none.
int gDragNotch = -1;
int gDragChannel = -1;

// Rounding to nearest with halves to even (the current rounding mode).
int roundEven(double v)
{
    return int(std::nearbyint(v));
}

// Kind selects the shape in DrawModeMarker: 0 is one triangle on the carrier, 1 two triangles
// around it spaced by FShiftFreq, 2 a second mark 225 Hz below the carrier, 3 a second mark 225 Hz
// above it.
struct TModeMarkerKind {
    const char* Name;
    int Kind;
};
constexpr TModeMarkerKind kModeMarkerKinds[] = {
    {"GMSK", 0}, {"FSK", 0}, {"FSK-W", 1}, {"BPSK", 0}, {"bpsk", 0}, {"qbpsk-L", 0},
    {"qbpsk-U", 0}, {"rtty-L", 1}, {"rtty-U", 1}, {"mfsk-L", 2}, {"mfsk-U", 3},
};

// The comparison is case sensitive, and a name not in the table gets the single triangle of kind
// 0.
int markerKind(const QString& mode)
{
    for (const TModeMarkerKind& k : kModeMarkerKinds)
        if (mode == QLatin1String(k.Name))
            return k.Kind;
    return 0;
}

// Palette indexes in rising order. CreateWaterFallColors skips a ramp whose ends are equal or
// reversed, so the order matters.
constexpr int kDefaultLevels[6] = {10, 60, 134, 192, 220, 240};

}  // namespace

TFFTPanelZr::TFFTPanelZr(QWidget* parent) : QWidget(parent), FFFTArray(size_t(FFTArrayLength), 0)
{
    // paintEvent covers the whole widget with its two images, so Qt need not erase the background
    // first, which would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves must arrive with no button held too: the hover cursor shape and the opening of
    // shortened notes depend on them.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    resize(300, 95);
    FTimer.setTimerType(Qt::PreciseTimer);
    // 186 ms is waterfall speed 1, the slowest step of SetWaterfallSpeed.
    FTimer.setInterval(186);
    connect(&FTimer, &QTimer::timeout, this, [this] { ReadFFTTick(); });
    FRepaintTimer.setSingleShot(true);
    FRepaintTimer.setTimerType(Qt::PreciseTimer);
    connect(&FRepaintTimer, &QTimer::timeout, this, [this] { update(); });
    // The colours come before the bitmaps, because ResizeBitmaps fills the new images with the
    // background colour.
    SetDefaultColors();
    UpdateWaterLimits();
    ResizeBitmaps();
}

TFFTPanelZr::~TFFTPanelZr()
{
    // The registry keeps plain pointers, so the panel must take itself out before it is gone;
    // otherwise the next change of colours or speed would reach freed memory.
    LeaveFFTPanelRegistry(this);
    FTimer.stop();
    FMMVARI = nullptr;
}

// --- Properties ---------------------------------------------------------------------------------

void TFFTPanelZr::SetViewType(TViewType value)
{
    if (value == FViewType)
        return;
    ClearBitmaps(FViewType);
    FViewType = value;
    if (value == vtWATER)
        UpdateWaterLimits();
    // Both views share the same two images, so the old view's picture has to go and the new
    // background has to be in place before the next row or curve is drawn.
    ClearBitmaps(FViewType);
    update();
}

// The timer runs only while a modem is attached. The panel keeps the bare pointer and does not
// delete the modem.
void TFFTPanelZr::SetMMVARI(TModemControl* value)
{
    FMMVARI = value;
    // Set in advance so that the first tick that finds the modem inactive repaints once and brings
    // up the status text.
    FShownActive = true;
    if (FMMVARI)
        FTimer.start();
    else
        FTimer.stop();
    update();
}

// A value outside 0 to 2799 is ignored, not clamped. An accepted one wipes the waterfall, since
// its old rows were drawn for other frequencies per column.
void TFFTPanelZr::SetBaseFreq(int value)
{
    if (value < 0 || value >= 2800)
        return;
    FBaseFreq = value;
    ClearBitmaps(FViewType);
    update();
}

void TFFTPanelZr::SetWidthFreq(int value)
{
    if (value == FWidthFreq)
        return;
    ClearBitmaps(FViewType);
    FWidthFreq = std::clamp(value, 0, MaxWidthFreq);
    const int c = FMMVARI ? FMMVARI->wRxCarrier(MMVARICanel) : 0;
    // Keeps the carrier c in view after a change of span. With base 0, a new span of 1000 and c at
    // 1500, 0.7 * 1000 = 700 lies below c, so the base becomes 1500 - 500 = 1000 and the carrier
    // is centred. When c is already well inside a span counted from zero, the base returns to 0.
    if (1.3 * FBaseFreq > c || 0.7 * (FBaseFreq + FWidthFreq) < c)
        SetBaseFreq(c - roundEven(FWidthFreq / 2.0));
    else if (0.3 * FWidthFreq < c && c < 0.7 * FWidthFreq)
        SetBaseFreq(0);
    update();
}

// Zero hides the cursor, see DrawCursor. The callback is raised on each call, even for an
// unchanged value; the mouse handlers write FCursorFreq directly and do not raise it.
void TFFTPanelZr::SetCursorFreq(int value)
{
    FCursorFreq = std::clamp(value, 0, MaxWidthFreq);
    update();
    if (OnCursorFreqChange)
        OnCursorFreqChange(this);
}

// The speed has no field of its own and is worked out from the timer interval: 96 ms gives (186 -
// 96) / 30 + 1 = 4. It must stay the inverse of the formula in SetWaterfallSpeed.
int TFFTPanelZr::WaterfallSpeed() const
{
    return (186 - FTimer.interval()) / 30 + 1;
}

void TFFTPanelZr::SetWaterfallSpeed(int value)
{
    // Clamping comes before the comparison, so a wheel step beyond either end changes nothing and
    // raises no callback. Speed 1 gives 186 ms and speed 7 gives 6 ms.
    value = std::clamp(value, 1, 7);
    if (value == WaterfallSpeed())
        return;
    FTimer.setInterval(216 - 30 * value);
    if (OnWaterfallSpeedChange)
        OnWaterfallSpeedChange();
}

// The two noise limits may be set in either order. UpdateWaterLimits swaps them when they cross,
// so a low limit set above the high one ends up in FWaterNoiseH.
void TFFTPanelZr::SetWaterNoiseL(int value)
{
    if (value == FWaterNoiseL)
        return;
    FWaterNoiseL = value;
    UpdateWaterLimits();
}

void TFFTPanelZr::SetWaterNoiseH(int value)
{
    if (value == FWaterNoiseH)
        return;
    FWaterNoiseH = value;
    UpdateWaterLimits();
}

void TFFTPanelZr::SetDrawMainMarker(bool value)
{
    FDrawMainMarker = value;
    update();
}

void TFFTPanelZr::SetShiftFreq(uint16_t value)
{
    FShiftFreq = value;
    update();
}

// Indexes run from 1 to 6, as in the view file entries; any other index reads as 65535.
uint16_t TFFTPanelZr::WaterFallLevels(int index) const
{
    return index >= 1 && index <= 6 ? FWaterFallLevels[size_t(index - 1)] : uint16_t(65535);
}

// Only stores the level. The waterfall keeps its old palette until CreateWaterFallColors is
// called, so several levels and colours can be set before one rebuild.
void TFFTPanelZr::SetWaterFallLevels(int index, uint16_t value)
{
    if (index >= 1 && index <= 6)
        FWaterFallLevels[size_t(index - 1)] = value;
}

QColor TFFTPanelZr::WaterFallLevelColors(int index) const
{
    return index >= 1 && index <= 7 ? FWaterFallLevelColors[size_t(index - 1)] : QColor();
}

void TFFTPanelZr::SetWaterFallLevelColors(int index, const QColor& value)
{
    if (index >= 1 && index <= 7)
        FWaterFallLevelColors[size_t(index - 1)] = value;
}

// --- Methods ------------------------------------------------------------------------------------

void TFFTPanelZr::FromXToFreq(int x, uint64_t& outRigFreq, uint64_t& outCarrierFreq) const
{
    // A position left of the panel counts as its left edge, which keeps the carrier from going
    // negative before the cast to unsigned.
    const int64_t carrier = XToFreq(std::max(x, 0));
    outCarrierFreq = uint64_t(carrier);
    // Without a rig frequency the audio frequency stands in for it. On the lower sideband the rig
    // frequency falls as the audio rises: 7100000 Hz with 1500 Hz audio gives 7098500 Hz.
    if (FFreqHz == 0)
        outRigFreq = outCarrierFreq;
    else if (FLSB)
        outRigFreq = FFreqHz - outCarrierFreq;
    else
        outRigFreq = FFreqHz + outCarrierFreq;
}

void TFFTPanelZr::AddNoteFreq(uint64_t freq, const QString& note)
{
    if (note.isEmpty())
        return;
    // Full: the oldest note gives way (not the whole list).
    if (int(FNotes.size()) >= MaxNotes)
        FNotes.erase(FNotes.begin());
    // Notes are neither sorted nor checked for duplicates. Their position in the list is the
    // number DrawNotes shows while HideNotes is on, so it shifts when an earlier note is removed.
    FNotes.push_back({freq, note});
    update();
}

void TFFTPanelZr::ClearNote(int index)
{
    if (index < 0 || index >= int(FNotes.size()))
        return;
    FNotes.erase(FNotes.begin() + index);
    update();
}

// Removes at most one note: the first in list order that lies less than 50 Hz away, which need not
// be the nearest.
void TFFTPanelZr::ClearNoteOnFreq(uint64_t freq)
{
    for (size_t i = 0; i < FNotes.size(); ++i) {
        // Both values are unsigned, so the smaller is taken from the larger; a plain difference
        // would wrap to a huge number.
        const uint64_t d = FNotes[i].Freq > freq ? FNotes[i].Freq - freq : freq - FNotes[i].Freq;
        if (d < 50) {
            ClearNote(int(i));
            return;
        }
    }
}

void TFFTPanelZr::SetDefaultColors()
{
    MarkerColors = {QColor(0, 255, 255), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 0, 0)};
    FFTColor_Background = QColor(0, 0, 0);
    FFTColor_Signal = QColor(0, 255, 0);
    FFTColor_Character = QColor(255, 255, 255);
    FFTColor_Scale = QColor(128, 128, 128);
    FFTColor_SignalBackground = QColor(224, 255, 220);
    WaterFallColor_Background = QColor(0, 0, 0);
    WaterFallColor_Character = QColor(255, 255, 255);
    for (int i = 0; i < 6; ++i)
        FWaterFallLevels[size_t(i)] = uint16_t(kDefaultLevels[i]);
    FWaterFallLevelColors = {QColor(0, 0, 255),   QColor(0, 255, 255), QColor(255, 255, 0), QColor(255, 128, 0),
                             QColor(255, 0, 0), QColor(255, 0, 0),   QColor(255, 0, 0)};
    // Must follow the level and colour assignments it reads. Waterfall rows already drawn keep
    // their old colours, since the image holds finished RGB values.
    CreateWaterFallColors();
}

// Fills the palette with seven ramps: from the background at entry 0 through the six levels to the
// seventh colour at entry 255. DrawWaterfallRow looks up each pixel here, so no colour is mixed
// while drawing.
void TFFTPanelZr::CreateWaterFallColors()
{
    auto ramp = [this](int i1, const QColor& color1, int i2, const QColor& color2) {
        i1 = std::clamp(i1, 0, 255);
        i2 = std::clamp(i2, 0, 255);
        // Equal or reversed levels give no ramp, and the entries between them keep what they held
        // before.
        if (i1 >= i2)
            return;
        const QColor c1 = color1.isValid() ? color1 : QColor(0, 0, 0);
        const QColor c2 = color2.isValid() ? color2 : QColor(0, 0, 0);
        FWaterFallColors[size_t(i1)] = c1.rgb();
        FWaterFallColors[size_t(i2)] = c2.rgb();
        const int n = i2 - i1;
        // A gap of two would make the divisor n - 2 below zero-valued, so it has its own case. A
        // gap of one has no entries between and skips the loop.
        if (n == 2) {
            // One entry between: the middle of the two colours.
            FWaterFallColors[size_t(i1 + 1)] =
                qRgb((c1.red() + c2.red()) / 2, (c1.green() + c2.green()) / 2, (c1.blue() + c2.blue()) / 2);
            return;
        }
        // The first inner entry repeats color1 and the last repeats color2. From black at 0 to
        // blue 255 at 10, n is 10: k = 1 gives 0, k = 5 gives 255 * 4 / 8 = 127.5, rounded to 128,
        // and k = 9 gives 255.
        for (int k = 1; k < n; ++k) {
            auto mix = [&](int a, int b) { return int(std::round(a + double(b - a) * (k - 1) / (n - 2))); };
            FWaterFallColors[size_t(i1 + k)] =
                qRgb(mix(c1.red(), c2.red()), mix(c1.green(), c2.green()), mix(c1.blue(), c2.blue()));
        }
    };
    const std::array<uint16_t, 6>& l = FWaterFallLevels;
    const std::array<QColor, 7>& c = FWaterFallLevelColors;
    ramp(0, WaterFallColor_Background, l[0], c[0]);
    for (int k = 0; k < 5; ++k)
        ramp(l[size_t(k)], c[size_t(k)], l[size_t(k + 1)], c[size_t(k + 1)]);
    ramp(l[5], c[5], 255, c[6]);
}

// --- Conversions --------------------------------------------------------------------------------

int TFFTPanelZr::FreqToX(int freq) const
{
    if (FWidthFreq <= 0)
        return 0;
    // Frequencies outside the span give positions outside the panel, which the callers leave to
    // the painter's clipping. With base 0, span 3000 and a width of 300, 1500 Hz lands on x = 150.
    return roundEven(double(freq - FBaseFreq) / FWidthFreq * width());
}

int TFFTPanelZr::RigFreqToX(uint64_t rigFreq) const
{
    // The unsigned difference may wrap, but the cast to a signed 32-bit value turns it into the
    // right negative offset as long as the distance fits. On the lower sideband a note at 7098500
    // under a dial of 7100000 gives 1500.
    const int32_t a = FLSB ? int32_t(FFreqHz - rigFreq) : int32_t(rigFreq - FFreqHz);
    return FreqToX(a);
}

int TFFTPanelZr::XToFreq(int x) const
{
    const int w = width();
    if (w <= 0)
        return 0;
    return roundEven(double(x) * FWidthFreq / w + FBaseFreq);
}

int TFFTPanelZr::FreqToBin(int freq) const
{
    if (!FMMVARI || FMMVARI->dblFFTSampleFreq() <= 0)
        return 0;
    // Bin spacing is the sample rate divided by the FFT width: with 2048 points at 8000 Hz, 1000
    // Hz falls on bin 256. The result may lie past the bins read, which BinValue answers with 0.
    return roundEven(freq * double(FMMVARI->wFFTWidth()) / FMMVARI->dblFFTSampleFreq());
}

double TFFTPanelZr::LevelToSignal(double x)
{
    // Ten to the power 4.4494132 is about 28145.8, so the curve starts near zero at x = 0. Below
    // that the fourth root would be taken of a negative number and give NaN.
    if (x <= 0)
        return 0.0;
    return 3.7605 * std::pow(std::pow(10.0, x / 1090.0 + 4.4494132) - 28145.8, 0.25);
}

void TFFTPanelZr::UpdateWaterLimits()
{
    if (FWaterNoiseH < FWaterNoiseL)
        std::swap(FWaterNoiseL, FWaterNoiseH);
    // Restarts the tracking that DrawWaterfallRow carries from row to row, so after a change of
    // limits the floor and contrast settle again over the next rows.
    FWaterSigData.Sum = 1000;
    FWaterSigData.Max = 5120;
    FWaterSigData.VW = 5120;
    // The limits bound the values that count as noise. A setting of 5 or less gives 100 * 5 - 500
    // = 0 or below, and so a limit of 0.
    FWaterSigData.LimitL = int32_t(std::trunc(LevelToSignal(100.0 * FWaterNoiseL - 500)));
    FWaterSigData.LimitH = int32_t(std::trunc(LevelToSignal(100.0 * FWaterNoiseH - 500)));
}

int32_t TFFTPanelZr::BinValue(int bin) const
{
    // A bin past what the read filled has no value.
    return bin >= 0 && bin < FCount ? FFFTArray[size_t(bin)] : 0;
}

std::vector<TScaleTick> TFFTPanelZr::ScaleTicks() const
{
    std::vector<TScaleTick> ticks;
    if (FWidthFreq <= 0)
        return ticks;
    int tick, label;
    if (FWidthFreq < 800) {
        tick = 50;
        label = 100;
    } else if (FWidthFreq < 1500) {
        tick = 50;
        label = 200;
    } else {
        tick = 100;
        label = 500;
    }
    const int m = int(FFreqHz % 100);
    // b is the distance in Hz from the left edge to a tick, chosen so that ticks fall on round
    // radio frequencies. With a dial of 14070030, base 0 and a tick of 100, m is 30 and b starts
    // at 70, which is 14070100. The loop then steps up to the first tick inside the panel.
    int b = FLSB ? m - tick - FBaseFreq : tick - m - FBaseFreq;
    while (b < 0)
        b += tick;
    const int w = width();
    const QChar separator = ProgramDecimalSeparator();
    for (; b <= FWidthFreq + FBaseFreq; b += tick) {
        TScaleTick t;
        t.X = roundEven(double(b) * w / FWidthFreq);
        if (FFreqHz == 0) {
            const int audio = b + FBaseFreq;
            if (audio % label == 0) {
                t.Labelled = true;
                t.Label = QString::number(audio);
            }
        } else {
            const int64_t f = int64_t(FFreqHz);
            const int64_t radio = FLSB ? std::llabs(f - FBaseFreq - b) : f + FBaseFreq + b;
            if (radio % label == 0) {
                t.Labelled = true;
                t.Label = QString::number(double(radio) / 1000.0, 'f', 1);
                t.Label.replace(u'.', separator);
            }
        }
        ticks.push_back(t);
    }
    return ticks;
}

// Gives a row counted from the top of the signal image; h is the baseline, and a stronger signal
// has a smaller y. The same scale places the curve and the level line of DrawSpectrum.
int TFFTPanelZr::SignalToY(int32_t v) const
{
    const int h = FDrawFFTBitMap.height();
    switch (FfftViewType) {
    case fftLinear:
        return h - roundEven(v * (double(h) / 10900.0));
    case fftLogarifmic:
        if (v <= 0)
            return h;
        // Two decades fill the height: 10900 gives log10(100) = 2 and y = 0, while 109 gives
        // log10(1) = 0 and y = h. Weaker values fall below the image.
        return h - roundEven(std::log10(v * 100.0 / 10900.0) * (h / 2.0));
    case fftMaxSignal:
        break;
    }
    // Maximum-signal view: the scale follows the strongest signals of the
    // frame (UpdateMaxSignalScale, once per frame).
    const int32_t max = FMaxSignal.Max, min = FMaxSignal.Min, threshold = FMaxSignal.Threshold;
    const double scale = h / 2.0;
    // With a threshold, the range above it is stretched so that the frame's maximum touches the
    // top. UpdateMaxSignalScale sets a threshold only when the maximum is well above it, so the
    // divisor stays positive.
    if (max > 0 && threshold > 0) {
        if (v <= threshold)
            return h;
        return h - roundEven(std::log10((v - threshold) * 100.0 / (max - threshold)) * scale);
    }
    if (max > 0) {
        if (v <= min)
            return h;
        return h - roundEven(std::log10(v * 100.0 / 10900.0) * scale);
    }
    if (v <= 0)
        return h;
    return h - roundEven(std::log10(v * 100.0 / 10900.0) * scale);
}

// --- Bitmaps ------------------------------------------------------------------------------------

void TFFTPanelZr::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ResizeBitmaps();
}

void TFFTPanelZr::EnsureBitmaps()
{
    // A hidden panel gets its resize event only when shown: follow the size now.
    if (FDrawFreqBitMap.width() != std::max(0, width()) || FDrawFFTBitMap.height() != std::max(0, height() - ScaleHeight))
        ResizeBitmaps();
}

void TFFTPanelZr::ResizeBitmaps()
{
    // A panel no taller than the scale strip gets a null signal image, which the drawing methods
    // and paintEvent test for.
    const int w = std::max(0, width()), h = std::max(0, height() - ScaleHeight);
    FDrawFreqBitMap = QImage(w, ScaleHeight, QImage::Format_RGB32);
    // The 32-bit format is required, because DrawWaterfallRow writes palette values straight into
    // the scan line. A new image also means that the waterfall history starts over.
    FDrawFFTBitMap = QImage(w, h, QImage::Format_RGB32);
    FColumnBins.clear();
    ClearBitmaps(FViewType);
}

void TFFTPanelZr::ClearFreqStrip(TViewType view)
{
    // The fill wipes the ticks while the scale key may stay the same, so without this DrawScale
    // would leave the strip empty.
    FScaleValid = false;
    if (!FDrawFreqBitMap.isNull())
        FDrawFreqBitMap.fill(view == vtWATER ? WaterFallColor_Background : FFTColor_Background);
}

void TFFTPanelZr::ClearSignalArea(TViewType view)
{
    if (!FDrawFFTBitMap.isNull())
        FDrawFFTBitMap.fill(view == vtWATER ? WaterFallColor_Background : FFTColor_Background);
}

void TFFTPanelZr::ClearBitmaps(TViewType view)
{
    ClearFreqStrip(view);
    ClearSignalArea(view);
}

// --- Frames -------------------------------------------------------------------------------------

void TFFTPanelZr::ReadFFTTick()
{
    if (!FMMVARI || !FMMVARI->bActive()) {
        // Shown once when the modem stops (the status text), not every tick.
        if (FShownActive) {
            FShownActive = false;
            update();
        }
        return;
    }
    FShownActive = true;
    EnsureBitmaps();
    // A negative result counts as no bins, and BinValue then reads 0 everywhere.
    FCount = std::max(0, FMMVARI->ReadFFT(FFFTArray.data(), FFTArrayLength));
    FNewDataFromMMVari = true;
    // A waterfall row must be drawn for each read, even when several reads fall between two
    // paints. The spectrum shows only the latest frame, so it waits for paintEvent.
    if (FViewType != vtFFT)
        DrawFrame();
    RequestRepaint();
}

// Draws a waiting frame first, so the caller gets the current picture without a paint. The
// reference is to the panel's own image, which later frames change.
const QImage& TFFTPanelZr::SignalImage()
{
    EnsureBitmaps();
    if (FMMVARI)
        DrawFrame();
    return FDrawFFTBitMap;
}

void TFFTPanelZr::RequestRepaint()
{
    // Every frame has its row already; the window is shown again at most
    // once a screen refresh, the last row never waiting longer than that.
    const qint64 since = FSincePaint.isValid() ? FSincePaint.elapsed() : RepaintIntervalMs;
    // Before the first paint the full interval counts as elapsed, so the first request shows at
    // once. A running timer is not restarted, or ticks 6 ms apart would keep pushing the repaint
    // back.
    if (since >= RepaintIntervalMs)
        update();
    else if (!FRepaintTimer.isActive())
        FRepaintTimer.start(int(RepaintIntervalMs - since));
}

void TFFTPanelZr::DrawFrame()
{
    // Paints also come from mouse moves and setters; without this check each of them would add a
    // copy of the last waterfall row.
    if (!FNewDataFromMMVari)
        return;
    FNewDataFromMMVari = false;
    // The bin of each column, again only when the span, the size or the
    // modem's FFT changed.
    const int w = FDrawFFTBitMap.width();
    const std::array<double, 5> key = {double(w), double(FBaseFreq), double(FWidthFreq), double(FMMVARI->wFFTWidth()),
                                       FMMVARI->dblFFTSampleFreq()};
    // The size is compared as well as the key, because ResizeBitmaps empties the table to force a
    // rebuild.
    if (key != FColumnBinsKey || int(FColumnBins.size()) != std::max(0, w)) {
        FColumnBinsKey = key;
        FColumnBins.resize(size_t(std::max(0, w)));
        for (int x = 0; x < w; ++x)
            FColumnBins[size_t(x)] = FreqToBin(XToFreq(x));
    }
    if (FViewType == vtFFT)
        DrawSpectrum();
    else if (FViewType == vtWATER)
        DrawWaterfallRow();
}

void TFFTPanelZr::UpdateMaxSignalScale()
{
    const int w = FDrawFFTBitMap.width();
    int count = 0;
    int64_t sum = 0;
    int32_t max = 0, min = 10900;
    for (int x = 1; x < w; ++x) {
        const int32_t value = BinValue(FColumnBins[size_t(x)]);
        // Only values above 300 count as signal. If there are none, max stays 0 and SignalToY
        // falls back to its fixed logarithmic scale.
        if (value > 300) {
            ++count;
            sum += value;
            max = std::max(max, value);
            min = std::min(min, value);
        }
    }
    int threshold = 0;
    if (count > 0) {
        const int avg = roundEven(double(sum) / count);
        // A threshold is set only when strong peaks stand out. Nine columns of 400 and one of 4000
        // average 760; the midpoint 2200 is 2.9 times that, so the threshold is 988. A flat band
        // keeps 0.
        if (avg > 0 && ((max + min) / 2.0) / avg >= 1.3)
            threshold = roundEven(avg * 1.3);
    }
    FMaxSignal = {max, min, threshold};
}

void TFFTPanelZr::DrawSpectrum()
{
    const int w = FDrawFFTBitMap.width(), h = FDrawFFTBitMap.height();
    if (w < 1 || h < 1 || !FMMVARI || FWidthFreq <= 0)
        return;
    ClearSignalArea(vtFFT);
    if (FfftViewType == fftMaxSignal)
        UpdateMaxSignalScale();
    QPolygon curve;
    curve.reserve(w + 2);
    curve << QPoint(0, h);
    for (int x = 1; x < w; ++x)
        curve << QPoint(x, SignalToY(BinValue(FColumnBins[size_t(x)])));
    // The fill needs a closing corner at the bottom right, while the curve stays open so that its
    // line is not drawn along the baseline.
    QPolygon area = curve;
    area << QPoint(w, h);
    QPainter p(&FDrawFFTBitMap);
    QColor fill = FFTColor_SignalBackground;
    fill.setAlpha(80);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(area);
    p.setPen(FFTColor_Signal);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(curve);
    // Comes after UpdateMaxSignalScale, so the level line follows this frame's scale. A level at
    // or above the top edge is not drawn.
    const int y = SignalToY(FMMVARI->wSQLevel(MMVARICanel));
    if (y >= 1) {
        p.setPen(FFTColor_Scale);
        p.drawLine(0, y, w, y);
    }
}

void TFFTPanelZr::DrawWaterfallRow()
{
    const int w = FDrawFFTBitMap.width(), h = FDrawFFTBitMap.height();
    if (w < 1 || h < 1 || !FMMVARI || FWidthFreq <= 0) {
        ClearSignalArea(FViewType);
        return;
    }
    // Every row one down, in one move; the first scan line is rebuilt.
    const qsizetype line = FDrawFFTBitMap.bytesPerLine();
    uchar* bits = FDrawFFTBitMap.bits();
    // Source and destination overlap, so memmove is needed here, not memcpy. The oldest row drops
    // off the bottom.
    if (h > 1)
        std::memmove(bits + line, bits, size_t(line) * size_t(h - 1));
    auto* row = reinterpret_cast<uint32_t*>(bits);
    TFFTData& d = FWaterSigData;
    int64_t sum = d.LimitL;
    int count = 0;
    int32_t rowMax = 0;
    // Palette steps per unit of signal above the floor. With the starting values Sum 1000 and VW
    // 5120 the step is 0.05, so a value of 3560 gets palette entry 128. This row is coloured with
    // the state left by the row before it.
    const double step = 256.0 / d.VW;
    for (int x = 0; x < w; ++x) {
        const int32_t g = BinValue(FColumnBins[size_t(x)]);
        if (d.LimitL < g && g < d.LimitH) {
            sum += g;
            ++count;
        }
        const int index = std::clamp(roundEven((g - d.Sum) * step), 0, 255);
        row[x] = FWaterFallColors[size_t(index)];
        rowMax = std::max(rowMax, g);
    }
    int floor;
    // While transmitting, the floor does not come from the row's own values but from the limits:
    // their midpoint for the listed mode numbers, the lower limit for the others.
    if (FMMVARI->bTX()) {
        const int mode = FMMVARI->wMode(MMVARICanel);
        const bool fsk = mode == 1 || mode == 2 || (mode >= 5 && mode <= 8);
        floor = fsk ? roundEven((d.LimitL + d.LimitH) / 2.0) : d.LimitL;
    } else {
        // An average over 15 columns or fewer is not used, and the lower limit takes its place.
        floor = count > 15 ? roundEven(double(sum) / count) : d.LimitL;
    }
    // Floor and peak move halfway to the new value with each row, which smooths jumps in
    // brightness: a floor of 2000 after 1000 gives 1500. The floor never rises above LimitH.
    d.Sum = std::min(roundEven((floor + d.Sum) / 2.0), d.LimitH);
    d.Max = roundEven((rowMax + d.Max) / 2.0);
    // The lower bound keeps the divisor of the next row's step above zero and stops a quiet band
    // from being stretched to full colour.
    d.VW = std::clamp(d.Max - d.Sum, 4000, 10000);
}

// --- Paint --------------------------------------------------------------------------------------

int TFFTPanelZr::TagHalfWidth(const QString& text) const
{
    return (fontMetrics().horizontalAdvance(text) + 1) / 2;
}

void TFFTPanelZr::ToStrip(QPainter& p) const
{
    // Replaces the transform and clip instead of adding to them, so ToStrip and ToArea can be
    // called in any order. The clip rectangle is read in the current coordinates, so the transform
    // has to be set first.
    p.setTransform(QTransform());
    p.setClipRect(0, 0, width(), ScaleHeight);
}

void TFFTPanelZr::ToArea(QPainter& p) const
{
    // From here on y = 0 is the top edge of the signal area.
    p.setTransform(QTransform::fromTranslate(0, ScaleHeight));
    p.setClipRect(0, 0, width(), FDrawFFTBitMap.height());
}

void TFFTPanelZr::DrawScale()
{
    // The ticks and labels change only with the frequencies, span, size and
    // colours: drawn again only then.
    const QColor background = FViewType == vtWATER ? WaterFallColor_Background : FFTColor_Background;
    const QColor character = FViewType == vtWATER ? WaterFallColor_Character : FFTColor_Character;
    const TScaleKey key{FFreqHz, FBaseFreq, FWidthFreq, FLSB, FDrawFreqBitMap.width(), background.rgb(), character.rgb(),
                        font().key()};
    if (FScaleValid && key == FScaleKey)
        return;
    FScaleKey = key;
    FScaleValid = true;
    FDrawFreqBitMap.fill(background);
    QPainter strip(&FDrawFreqBitMap);
    strip.setFont(font());
    strip.setPen(character);
    const int w = FDrawFreqBitMap.width();
    const int textHeight = fontMetrics().height();
    for (const TScaleTick& t : ScaleTicks()) {
        if (t.Labelled) {
            const int h = TagHalfWidth(t.Label);
            // A label that would be cut off at either edge is left out, but its tick is still
            // drawn.
            if (t.X + h + 1 < w && t.X - h > 0)
                strip.drawText(QRect(t.X - h, 0, 2 * h, textHeight), Qt::AlignCenter, t.Label);
            strip.drawLine(t.X, 13, t.X, ScaleHeight);
        } else {
            strip.drawLine(t.X, 16, t.X, ScaleHeight);
        }
    }
}

// Needs an attached modem, which paintEvent checks before the call. Tags are placed by carrier
// frequency and clipped to the strip.
void TFFTPanelZr::DrawChannelTags(QPainter& p)
{
    ToStrip(p);
    // NotchAt uses the same half width, so a notch can be grabbed exactly where its tag is drawn.
    const int h = TagHalfWidth(QStringLiteral("N"));
    const int t = fontMetrics().height();
    auto tag = [&](int x, const QColor& fill, const QString& text) {
        const QPolygon shape({QPoint(x - h, 0), QPoint(x - h, t - 2), QPoint(x, t + 1), QPoint(x + h, t - 2), QPoint(x + h, 0)});
        p.setPen(QColor(255, 0, 0));
        p.setBrush(fill);
        p.drawPolygon(shape);
        p.setPen(QColor(0, 0, 0));
        p.drawText(QRect(x - h, 0, 2 * h, t), Qt::AlignCenter, text);
    };
    for (int n = 0; n < FMMVARI->wNumNotches(); ++n)
        tag(FreqToX(FMMVARI->wNotches(n)), QColor(255, 255, 0), QStringLiteral("N"));
    for (int n = 1; n < TModemControl::MaxChannels; ++n)
        if (FMMVARI->bRxEnabled(n))
            tag(FreqToX(FMMVARI->wRxCarrier(n)), QColor(255, 255, 255), QString::number(n));
    p.setBrush(Qt::NoBrush);
}

void TFFTPanelZr::DrawModeMarker(QPainter& p, int freq, const QColor& pen, const QColor& fill, bool rx)
{
    if (!FDrawMainMarker || !FMMVARI || FWidthFreq <= 0)
        return;
    const int kind = markerKind(FMMVARI->strMode(MMVARICanel));
    const int height = FDrawFFTBitMap.height();
    const bool fft = FViewType == vtFFT;
    ToArea(p);
    p.setPen(pen);
    // Receive and transmit triangles share a base line and point in opposite directions, so both
    // stay visible on the same frequency. They sit at the top of the spectrum and, mirrored, at
    // the bottom of the waterfall. Returns the column so that bar can join the marks.
    auto triangle = [&](int f) {
        const int x = FreqToX(f);
        QPolygon shape;
        if (fft)
            shape << QPoint(x - 4, 7) << QPoint(x + 4, 7) << QPoint(x, rx ? 14 : 0);
        else
            shape << QPoint(x - 4, height - 10) << QPoint(x + 4, height - 10) << QPoint(x, rx ? height - 17 : height);
        p.setPen(pen);
        p.setBrush(fill);
        p.drawPolygon(shape);
        p.setBrush(Qt::NoBrush);
        // Only the receive marker gets a dotted line across the rest of the signal area.
        if (rx && x > 0) {
            p.setPen(QPen(pen, 1, Qt::DotLine));
            if (fft)
                p.drawLine(x, 15, x, height);
            else
                p.drawLine(x, height - 18, x, 0);
            p.setPen(pen);
        }
        return x;
    };
    auto tick = [&](int f) {
        const int x = FreqToX(f);
        if (fft)
            p.drawLine(x, rx ? 7 : 2, x, rx ? 12 : 7);
        else
            p.drawLine(x, rx ? height - 10 : height - 5, x, rx ? height - 15 : height - 10);
        return x;
    };
    auto bar = [&](int x1, int x2) {
        const int y = fft ? 7 : height - 10;
        p.drawLine(x1, y, x2, y);
    };
    int pointer;
    switch (kind) {
    case 1: {
        pointer = tick(freq);
        // Half the shift goes to each side: a shift of 170 around 1500 Hz puts the triangles at
        // 1415 and 1585 Hz.
        const int half = FShiftFreq / 2;
        const int a = triangle(freq - half), b = triangle(freq + half);
        bar(a, b);
        break;
    }
    case 2: {
        pointer = tick(freq);
        bar(triangle(freq - 225), pointer);
        break;
    }
    case 3: {
        pointer = tick(freq);
        bar(pointer, triangle(freq + 225));
        break;
    }
    default:
        pointer = triangle(freq);
        break;
    }
    ToStrip(p);
    const int s = ScaleHeight, x = pointer;
    const QPolygon outline({QPoint(x, s - 8), QPoint(x + 4, s - 8), QPoint(x + 4, s - 7), QPoint(x + 8, s - 7),
                            QPoint(x + 8, s - 2), QPoint(x + 4, s - 2), QPoint(x + 4, s - 3), QPoint(x, s - 3)});
    p.setPen(rx ? QColor(0, 128, 0) : QColor(128, 0, 0));
    p.setBrush(rx ? QColor(0, 255, 0) : QColor(255, 0, 0));
    p.drawPolygon(outline);
    p.setBrush(Qt::NoBrush);
    p.drawLine(x + 6, s - 7, x + 6, s - 2);
    p.setPen(pen);
    p.drawLine(x, s, x, s - 9);
}

void TFFTPanelZr::DrawNotes(QPainter& p)
{
    if (FNotes.empty())
        return;
    ToArea(p);
    uint64_t rigAtEnd, carrier;
    FromXToFreq(width(), rigAtEnd, carrier);
    // On the lower sideband the right edge has the lower radio frequency, so the two ends are
    // sorted. A dial of 7100000 and 3000 Hz at the right edge gives the range 7097000 to 7100000,
    // both ends excluded.
    const uint64_t low = std::min(FFreqHz, rigAtEnd), high = std::max(FFreqHz, rigAtEnd);
    const int t = fontMetrics().height();
    const int height = FDrawFFTBitMap.height();
    for (size_t i = 0; i < FNotes.size(); ++i) {
        const TNoteFreq& note = FNotes[i];
        if (!(low < note.Freq && note.Freq < high))
            continue;
        const int x = RigFreqToX(note.Freq);
        const bool near = FMouseInside && std::abs(FLastMouse.x() - x) <= 8 && FLastMouse.y() >= 0 &&
                          FLastMouse.y() < this->height();
        // With HideNotes on, a note shows only its list number until the mouse comes within 8
        // pixels of its column.
        const bool full = !HideNotes || near;
        const QString text = full ? note.Note : QString::number(i);
        const int h = full ? TagHalfWidth(text) : TagHalfWidth(QStringLiteral("X"));
        const QRect box = FViewType == vtFFT ? QRect(QPoint(x - h - 1, 0), QPoint(x + h + 1, t + 1))
                                             : QRect(QPoint(x - h - 1, height - t - 1), QPoint(x + h + 1, height));
        p.setPen(QColor(255, 0, 0));
        p.setBrush(QColor(255, 255, 0));
        p.drawRoundedRect(box, 3, 3);
        p.setPen(QColor(0, 0, 255));
        p.drawText(box, Qt::AlignCenter, text);
    }
    p.setBrush(Qt::NoBrush);
}

void TFFTPanelZr::DrawCursor(QPainter& p)
{
    if (FCursorFreq <= 0)
        return;
    const QString text = QString::number(FCursorFreq) + QStringLiteral("Hz");
    const int x = FreqToX(FCursorFreq);
    const int h = TagHalfWidth(text);
    const int t = fontMetrics().height();
    const QColor yellow(255, 255, 0);
    ToStrip(p);
    p.setPen(yellow);
    p.setBrush(yellow);
    p.drawRoundedRect(QRect(QPoint(x - h - 2, 1), QPoint(x + h + 2, t + 1)), 3, 3);
    p.setPen(QColor(0, 0, 0));
    p.drawText(QRect(QPoint(x - h - 2, 1), QPoint(x + h + 2, t + 1)), Qt::AlignCenter, text);
    p.setBrush(Qt::NoBrush);
    p.setPen(yellow);
    // The cursor line is drawn in two parts, because the strip and the signal area each have their
    // own clip and origin.
    p.drawLine(x, t + 1, x, ScaleHeight);
    ToArea(p);
    p.drawLine(x, 0, x, FDrawFFTBitMap.height());
}

void TFFTPanelZr::DrawStatus(QPainter& p)
{
    // A modem that is not running says why, never a silent black area.
    if (!FMMVARI || FMMVARI->bActive())
        return;
    const QString text = FMMVARI->StatusText();
    if (text.isEmpty())
        return;
    ToArea(p);
    p.setPen(FViewType == vtWATER ? WaterFallColor_Character : FFTColor_Character);
    p.drawText(FDrawFFTBitMap.rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
}

void TFFTPanelZr::paintEvent(QPaintEvent*)
{
    // Whatever caused this paint, it also shows the newest row, so the wait for the next refresh
    // starts again and a pending one is dropped.
    FSincePaint.start();
    FRepaintTimer.stop();
    EnsureBitmaps();
    if (FDrawFreqBitMap.isNull() || FDrawFFTBitMap.isNull())
        return;
    DrawScale();
    // In spectrum view the waiting frame is drawn here; a waterfall row was already drawn by its
    // tick, which leaves nothing to do.
    DrawFrame();
    // Two block copies, then the marks over them.
    QPainter p(this);
    p.setFont(font());
    p.drawImage(0, 0, FDrawFreqBitMap);
    p.drawImage(0, ScaleHeight, FDrawFFTBitMap);
    if (FMMVARI) {
        DrawChannelTags(p);
        // With bNET set, the transmit marker follows the receive carrier. The receive marker is
        // drawn last and lies on top where the two meet.
        const int tx = FMMVARI->bNET() ? FMMVARI->wRxCarrier(MMVARICanel) : FMMVARI->wTxCarrier();
        DrawModeMarker(p, tx, MarkerColors[1], MarkerColors[3], false);
        DrawModeMarker(p, FMMVARI->wRxCarrier(MMVARICanel), MarkerColors[0], MarkerColors[2], true);
    }
    DrawNotes(p);
    DrawCursor(p);
    DrawStatus(p);
}

// --- Mouse --------------------------------------------------------------------------------------

int TFFTPanelZr::NotchAt(int x) const
{
    if (!FMMVARI)
        return -1;
    const int h = TagHalfWidth(QStringLiteral("N"));
    for (int n = 0; n < FMMVARI->wNumNotches(); ++n)
        if (std::abs(x - FreqToX(FMMVARI->wNotches(n))) <= h)
            return n;
    return -1;
}

int TFFTPanelZr::ChannelAt(int x) const
{
    if (!FMMVARI)
        return -1;
    const int h = TagHalfWidth(QStringLiteral("9"));
    for (int n = 1; n < TModemControl::MaxChannels; ++n)
        if (FMMVARI->bRxEnabled(n) && std::abs(x - FreqToX(FMMVARI->wRxCarrier(n))) <= h)
            return n;
    return -1;
}

void TFFTPanelZr::mousePressEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    FLastMouse = event->position().toPoint();
    if (!LockMouse) {
        FromXToFreq(x, FMouseFreq, FMouseFreqCarrier);
        if (event->button() == Qt::LeftButton && FMMVARI) {
            // A notch wins over a channel tag at the same place. When neither is hit, the main
            // carrier jumps to the pressed frequency, and later moves keep dragging it.
            gDragNotch = NotchAt(x);
            gDragChannel = gDragNotch < 0 ? ChannelAt(x) : -1;
            if (gDragNotch < 0 && gDragChannel < 0)
                FMMVARI->SetwRxCarrier(MMVARICanel, XToFreq(x));
            update();
        } else if (event->button() == Qt::RightButton) {
            // A right press shows the frequency cursor, and the release sets it back to zero, so
            // it is there only while the button is held.
            FCursorFreq = int(FMouseFreqCarrier);
            update();
        }
    }
    // The callback is raised with LockMouse set too, but FMouseFreq and FMouseFreqCarrier then
    // keep their earlier values.
    if (OnMouseDown)
        OnMouseDown(event);
}

void TFFTPanelZr::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);  // a double click counts as a second press
}

void TFFTPanelZr::mouseMoveEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    FLastMouse = event->position().toPoint();
    FMouseInside = true;
    if (!LockMouse) {
        // Qt keeps sending moves while a button is held, even outside the widget. Positions left
        // of the panel are dropped before the callback.
        if (x < 0)
            return;
        FromXToFreq(x, FMouseFreq, FMouseFreqCarrier);
        if (FMMVARI && (event->buttons() & Qt::LeftButton)) {
            if (gDragNotch >= 0)
                FMMVARI->SetwNotches(gDragNotch, XToFreq(x));
            else if (gDragChannel >= 0)
                FMMVARI->SetwRxCarrier(gDragChannel, XToFreq(x));
            else
                FMMVARI->SetwRxCarrier(MMVARICanel, XToFreq(x));
            setCursor(gDragNotch >= 0 || gDragChannel >= 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
        } else if (event->buttons() == Qt::NoButton) {
            setCursor(NotchAt(x) >= 0 || ChannelAt(x) >= 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
        }
        // Repaints on plain hovering as well, so that shortened notes open and close as the mouse
        // passes.
        update();
    }
    if (OnMouseMove)
        OnMouseMove(event);
}

void TFFTPanelZr::mouseReleaseEvent(QMouseEvent* event)
{
    if (!LockMouse) {
        FromXToFreq(int(event->position().x()), FMouseFreq, FMouseFreqCarrier);
        // The drag state is shared by all panels, so it has to be reset here or a later move could
        // go on dragging the old notch or channel.
        gDragNotch = -1;
        gDragChannel = -1;
        setCursor(Qt::ArrowCursor);
        FCursorFreq = 0;
    }
    if (OnMouseUp)
        OnMouseUp(event);
}

void TFFTPanelZr::leaveEvent(QEvent* event)
{
    // DrawNotes tests this flag, so the repaint below folds a note opened by hovering back to its
    // number.
    FMouseInside = false;
    QWidget::leaveEvent(event);
    update();
}

void TFFTPanelZr::wheelEvent(QWheelEvent* event)
{
    if (LockMouse)
        return;
    const bool up = event->angleDelta().y() > 0;
    if (event->modifiers() & Qt::ControlModifier) {
        // The speed is not checked here, since SetWaterfallSpeed clamps it to 1 to 7.
        SetWaterfallSpeed(WaterfallSpeed() + (up ? 1 : -1));
    } else if (FMMVARI) {
        // Kept within the panel's audio range (not wrapped at 16 bits).
        const int step = MouseWheelFreqStep;
        const int carrier = FMMVARI->wRxCarrier(MMVARICanel) + (up ? step : -step);
        FMMVARI->SetwRxCarrier(MMVARICanel, std::clamp(carrier, 0, MaxWidthFreq));
        update();
    }
    event->accept();
}
