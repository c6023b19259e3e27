/*
 * Paints a band map as a horizontal scale with rows of spot labels above it and answers clicks on
 * both. DrawFreq settles the first and last frequency and paints the strip; DrawCall then collects
 * the spots of that range, so DrawFreq has to run first. Labels are split into a left and a right
 * list, get their rows and are drawn from those lists. The button count only sets visibility
 * flags, which LayoutButtons later turns into widget geometry.
 */
#include "HorizontalBandMapForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Spot.h"
#include "controls/PanelZr.h"
#include "controls/Utils_Draw.h"
#include "qso/dialogs/ValueInput.h"
#include "radio/TrxData.h"
#include "spots/store/SpotSettings.h"
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QToolButton>
#include <cmath>

namespace {

// Rounds halves away from zero: a width of 25 gives 13, where integer division would give 12.
int hbmHalf(int value) { return int(std::lround(value / 2.0)); }

}  // namespace

QStringList HorizontalBandMapStoredProperties()
{
    return {"DoubleClickMenu.Checked",         "TransparentFontMenu.Checked",
            "ShowHintsMenu.Checked",           "KavroViewMenu.Checked",
            "ClassicViewMenu.Checked",         "ClassicViewModifiedMenu.Checked",
            "SingleFontSizeForSpotsMenu.Checked", "ShowButtonsMenu.Checked",
            "ButtonPanel.Visible",             "ShowOnlyColoredSpotsMenu.Checked"};
}

THorizontalBandMapForm::THorizontalBandMapForm(TNorwickForm* norwick, QWidget* owner, TBandMapOptions options)
    : THorizontalBandMapForm(norwick, 1, QStringLiteral("HorizontalBandMapForm"), owner, options)
{
}

THorizontalBandMapForm::THorizontalBandMapForm(TNorwickForm* norwick, int trxIndex, const QString& name,
                                               QWidget* owner, TBandMapOptions options)
    : TBandMapWindow(norwick, trxIndex,
                     TBandMapKind{name, QStringLiteral("HorizontalBandMap"), QStringLiteral("BMH"), 1, true,
                                  HorizontalBandMapStoredProperties()},
                     owner, options)
{
    // Runs after the base part and the member default are set up, so FKind can be read here and 9
    // stays when there is no view file.
    if (TZrIniFile* view = ViewIni())
        FButtonCount = view->ReadInteger(FKind.ViewSection, QStringLiteral("ButtonCount"), 9);
    // A stored count of 0 must not get through, because LayoutButtons divides by it.
    if (!ValidButtonCount(FButtonCount))
        FButtonCount = 9;
    ApplyButtonVisibility();
}

THorizontalBandMap2Form::THorizontalBandMap2Form(TNorwickForm* norwick, QWidget* owner, TBandMapOptions options)
    : THorizontalBandMapForm(norwick, 2, QStringLiteral("HorizontalBandMap2Form"), owner, options)
{
}

int THorizontalBandMapForm::ScaleTop() const { return BitMap.height() - PositionLineDivision; }

void THorizontalBandMapForm::DrawFreq(QPainter& p)
{
    const int H = BitMap.height(), W = BitMap.width();
    const int T = ScaleTop();
    const uint64_t R = RadioRx();
    SetCaption(QStringLiteral("Radio%1 = %2").arg(FTrxIndex).arg(QString::number(R / 1000.0, 'f', 1)));
    p.fillRect(0, 0, W, std::max(T, 0), OutBandColor);
    p.fillRect(0, T, W, H - T, QApplication::palette().color(QPalette::Button));
    BandMapSize = W;
    // The first frequency may move here, so the scale is taken again on the next line; ticks,
    // segments and arrows all use that second copy.
    SetFirstFreq(ChooseFirstFreq(Scale(), R, ViewIsKavro(), Follow));
    const TBandMapScale sc = Scale();
    LastFreq = sc.LastFreq();
    if (T > 0)
        DrawSegments(p, sc, QRect(0, 0, W, T), true);

    p.setPen(Qt::black);
    const QFont font = ScaleFont();
    p.setFont(font);
    const QFontMetrics m(font);
    // Ticks start at T + 4 and end at T + 20 with a label, T + 18 at half steps and T + 12
    // otherwise; the label text begins just below, at T + 22.
    for (const TTick& t : ScaleTicks(sc.FirstFreq, LastFreq, HorizontalTickSteps(sc.HerzInPoint))) {
        const int x = sc.FreqToPoint(t.Freq);
        int length = 12;
        if (t.Kind == tkMajor) {
            const QString text = QString::number(t.Freq / 1000);
            p.drawText(QPoint(x - m.horizontalAdvance(text) / 2, T + 22 + m.ascent()), text);
            length = 20;
        } else if (t.Kind == tkHalf) {
            length = 18;
        }
        p.drawLine(x, T + 4, x, T + length);
    }
    p.setPen(LineColor);
    p.drawLine(0, T + 2, W, T + 2);
    // A negative point means the frequency lies off the scale, and then no arrow is drawn.
    PosRigFreq = sc.FreqToPoint(R);
    if (PosRigFreq >= 0)
        DrawArrowUp(p, PosRigFreq, T + 7, Qt::red);
    if (TTrxData* radio = Radio(); radio && radio->SplitOn() && radio->UsedFREQ == pmFreq) {
        const int tx = sc.FreqToPoint(radio->TrxFreqTx());
        if (tx >= 0)
            DrawArrowUp(p, tx, T + 7, QColor(0, 0, 255));
    }
}

void THorizontalBandMapForm::DrawCall(QPainter& p)
{
    CallsVisibleLeft.clear();
    CallsVisibleRight.clear();
    CallDrawLinesCount = 0;
    if (!Norwick())
        return;
    const TBandMapScale sc = Scale();
    const int W = BitMap.width();
    const uint64_t R = RadioRx();
    const bool classic = ViewIsClassic();
    int height = 0;
    // Labels get a provisional top of 0 here and their row later. The classic view puts them all
    // in the right list; otherwise spots at or above the receive frequency go right and lower ones
    // left.
    for (const TSpot& spot : SpotsInRange(sc.FirstFreq, LastFreq)) {
        TCall c;
        FillLabel(c, spot);
        int x = 0;
        if (!HorizontalLabelX(sc.FreqToPoint(spot.Freq), c.Width, W, x))
            continue;
        c.Rect = QRect(x, 0, c.Width, c.Height);
        height = std::max(height, c.Height);
        (classic || spot.Freq >= R ? CallsVisibleRight : CallsVisibleLeft).push_back(std::move(c));
    }
    if (CallsVisibleLeft.empty() && CallsVisibleRight.empty())
        return;
    CallDrawLinesCount = HorizontalLineCount(BitMap.height(), PositionLineDivision, height);
    if (CallDrawLinesCount <= 0)
        return;
    const auto places = [](const std::vector<TCall>& list) {
        // Places keep the order of the label list, so apply can copy the results back by index.
        std::vector<THLabelPlace> place(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            place[i].X = list[i].Rect.left();
            place[i].Width = list[i].Width;
        }
        return place;
    };
    std::vector<THLabelPlace> right = places(CallsVisibleRight), left = places(CallsVisibleLeft);
    PlaceHorizontalRows(right, left, CallDrawLinesCount, W);
    const auto apply = [](std::vector<TCall>& list, const std::vector<THLabelPlace>& place) {
        for (size_t i = 0; i < list.size(); ++i) {
            list[i].Visible = place[i].Visible;
            list[i].LineNr = place[i].LineNr;
            // The row number times the label height gives the top: row 2 with height 16 starts at
            // 32.
            list[i].Rect = QRect(place[i].X, place[i].LineNr * list[i].Height, list[i].Width, list[i].Height);
        }
    };
    apply(CallsVisibleRight, right);
    apply(CallsVisibleLeft, left);
    DrawCallLabels(p, CallsVisibleLeft);
    DrawCallLabels(p, CallsVisibleRight);
}

void THorizontalBandMapForm::DrawCallLabels(QPainter& p, std::vector<TCall>& list)
{
    const TBandMapScale sc = Scale();
    const int T = ScaleTop();
    TGlobalThreadSaveVariable* settings = GlobalThreadSaveVariable();
    const int64_t delta = settings ? settings->FreqSpotDelta() : 100;
    const uint64_t R = RadioRx();
    p.setPen(QColor(192, 192, 192));
    // Lines are drawn in a pass of their own before the boxes, so that a box covers the lines
    // running behind it.
    for (const TCall& c : list) {
        if (!c.Visible)
            continue;
        const int column = sc.FreqToPoint(c.Freq);
        const int x = c.Rect.left();
        // A label at 100 with width 60 and its column at 130 gets a vertical line from 130; with
        // the column at 200 the line slants from the middle, also 130.
        const int from = x <= column && column <= x + c.Width ? column : x + hbmHalf(c.Width);
        p.drawLine(from, c.Rect.top() + c.Height, column, T);
    }
    for (const TCall& c : list) {
        if (!c.Visible)
            continue;
        DrawLabelBox(p, c, c.Rect.left(), c.Rect.top());
        if (int64_t(FreqDistance(c.Freq, R)) < delta)
            DrawArrowUp(p, c.Rect.left() + hbmHalf(c.Width), c.Rect.top() + c.Height, Qt::red);
    }
}

void THorizontalBandMapForm::ClickOnMap(const QPoint& pos, Qt::KeyboardModifiers modifiers)
{
    TCall label;
    // Labels are tested first, so a click on one takes the spot and does not tune.
    if (CheckCallRect(pos, label)) {
        TakeSpot(label);
        return;
    }
    const int H = BitMap.height();
    // With a height of 200 and a strip of 50 this accepts y from 154 to 199, leaving out the top
    // edge of the strip.
    if (pos.x() > 0 && pos.x() < BitMap.width() && pos.y() < H && pos.y() > H - PositionLineDivision + 3)
        TuneTo(Scale().PointToFreq(pos.x()), modifiers);
}

bool THorizontalBandMapForm::OverScaleStrip(const QPoint& pos) const
{
    // Slightly taller than the area that tunes in ClickOnMap: with the same 200 and 50 it covers y
    // from 149 to 199.
    const int H = BitMap.height();
    return H - PositionLineDivision - 2 < pos.y() && pos.y() < H;
}

void THorizontalBandMapForm::ApplyButtonVisibility()
{
    for (int n = 1; n <= FreqButtonCount; ++n)
        FreqButton[size_t(n - 1)].Visible = n <= FButtonCount;
}

bool THorizontalBandMapForm::SetButtonCount(int value)
{
    // A refused count leaves the old one in force. An accepted one changes flags only;
    // LayoutButtons must follow before the widgets show it.
    if (!ValidButtonCount(value)) {
        MSG(QStringLiteral("Wrong buttom count!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    FButtonCount = value;
    ApplyButtonVisibility();
    return true;
}

void THorizontalBandMapForm::SetVisibleButtons()
{
    double value = FButtonCount;
    // The count is written to the view file only when the dialog was accepted and SetButtonCount
    // took the value.
    if (InputFloatValue(QStringLiteral("Set button count"), QStringLiteral("Set button count"), 0, 1, 18, 1,
                        FButtonCount, FButtonCount, value) == QDialog::Accepted &&
        SetButtonCount(int(std::lround(value)))) {
        if (TZrIniFile* view = ViewIni())
            view->WriteInteger(FKind.ViewSection, QStringLiteral("ButtonCount"), FButtonCount);
    }
    LayoutButtons();
}

void THorizontalBandMapForm::LayoutButtons()
{
    constexpr int buttonHeight = 20;
    // A panel of 500 with 9 buttons gives 55 each and leaves 5 pixels free at the right. The lower
    // limit of 1 covers a panel narrower than the count.
    const int width = std::max(1, ButtonPanel->width() / FButtonCount);
    for (int n = 1; n <= FreqButtonCount; ++n) {
        QToolButton* b = Buttons[size_t(n - 1)];
        b->setVisible(FreqButton[size_t(n - 1)].Visible);
        b->setGeometry((n - 1) * width, 0, width, buttonHeight);
    }
    ButtonPanel->setFixedHeight(buttonHeight + 1);
}
