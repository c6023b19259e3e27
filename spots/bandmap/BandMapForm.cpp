/*
 * Paints the vertical band map, either as a frequency scale with call labels beside it or as a
 * plain list, and handles clicks, the wheel and the band button grid. DrawFreq settles the first
 * frequency of the scale, so it has to run before DrawCall, which places labels by that scale.
 * Drawing leaves label rectangles in CallsVisibleUp and CallsVisibleDown; in list view clicks and
 * the wheel work from what was painted last. List view uses CallsVisibleDown alone. The button
 * lines and columns decide which band buttons are visible and how the panel is laid out.
 */
#include "BandMapForm.h"
#include "BandMapDialogs.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Spot.h"
#include "controls/PanelZr.h"
#include "controls/Utils_Draw.h"
#include "radio/FreqText.h"
#include "radio/TrxData.h"
#include "spots/store/SpotSettings.h"
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QToolButton>
#include <cmath>

namespace {

// Rounds halves away from zero: 15 gives 8, where integer division would give 7.
int bmHalf(int value) { return int(std::lround(value / 2.0)); }

int64_t bmFreqSpotDelta()
{
    TGlobalThreadSaveVariable* settings = GlobalThreadSaveVariable();
    // In Hz, like the distances it is compared with; 100 applies while there is no settings
    // object.
    return settings ? settings->FreqSpotDelta() : 100;
}

}  // namespace

QStringList BandMapStoredProperties()
{
    return {"ShowfreqMenu.Checked",        "ShowSpotterMenu.Checked",
            "ShowremarksMenu.Checked",     "DoubleClickMenu.Checked",
            "TransparentFontMenu.Checked", "TuneInfPosMenu.Checked",
            "ShowHintsMenu.Checked",       "KavroViewMenu.Checked",
            "ClassicViewMenu.Checked",     "ClassicViewModifiedMenu.Checked",
            "ListViewMenu.Checked",        "SingleFontSizeForSpotsMenu.Checked",
            "ShowButtonsMenu.Checked",     "ButtonPanel.Visible",
            "ShowOnlyColoredSpotsMenu.Checked", "LowFreqUpMenu.Checked"};
}

// Both maps go through the next constructor and differ there in radio index and name.
TBandMapForm::TBandMapForm(TNorwickForm* norwick, QWidget* owner, TBandMapOptions options)
    : TBandMapForm(norwick, 1, QStringLiteral("BandMapForm"), owner, options)
{
}

TBandMapForm::TBandMapForm(TNorwickForm* norwick, int trxIndex, const QString& name, QWidget* owner,
                           TBandMapOptions options)
    : TBandMapWindow(norwick, trxIndex,
                     TBandMapKind{name, QStringLiteral("BandMap"), QStringLiteral("BMV"), 14000000, false,
                                  BandMapStoredProperties()},
                     owner, options)
{
    if (TZrIniFile* view = ViewIni()) {
        FButtonLines = view->ReadInteger(FKind.ViewSection, QStringLiteral("ButtonLines"), 2);
        FButtonColumns = view->ReadInteger(FKind.ViewSection, QStringLiteral("ButtonColumn"), 6);
    }
    // Stored numbers may be out of range, so each falls back on its own to 2 lines or 6 columns.
    // ApplyButtonVisibility reads both and therefore comes last.
    if (!ValidButtonLines(FButtonLines))
        FButtonLines = 2;
    if (!ValidButtonColumns(FButtonColumns))
        FButtonColumns = 6;
    ApplyButtonVisibility();
}

TBandMap2Form::TBandMap2Form(TNorwickForm* norwick, QWidget* owner, TBandMapOptions options)
    : TBandMapForm(norwick, 2, QStringLiteral("BandMap2Form"), owner, options)
{
}

// --- Scale -------------------------------------------------------------------------------

void TBandMapForm::DrawFreq(QPainter& p)
{
    const int H = BitMap.height(), W = BitMap.width();
    const uint64_t R = RadioRx();
    // Done before the list view returns, so both views get the caption. 14025300 Hz shows as
    // 14025.3.
    SetCaption(QStringLiteral("Radio%1 = %2").arg(FTrxIndex).arg(QString::number(R / 1000.0, 'f', 1)));
    if (ViewIsList())
        return;
    const int pld = PositionLineDivision;
    const QColor face = QApplication::palette().color(QPalette::Button);
    p.fillRect(0, 0, pld, H, face);
    p.fillRect(pld, 0, W - pld, H, OutBandColor);
    BandMapSize = H;
    // The scale is fetched again after this call, because the one passed in was made with the old
    // first frequency.
    SetFirstFreq(ChooseFirstFreq(Scale(), R, ViewIsKavro(), Follow));
    const TBandMapScale sc = Scale();
    LastFreq = sc.LastFreq();
    DrawSegments(p, sc, QRect(pld, 0, W - pld, H), false);

    p.setPen(Qt::black);
    p.setFont(ScaleFont());
    // Major ticks are 20 long and carry the frequency in whole kHz, half ticks are 18 and the rest
    // 12. They grow leftwards from a common right end at pld - 4.
    for (const TTick& t : ScaleTicks(sc.LowEnd(), sc.HighEnd(), VerticalTickSteps(sc.HerzInPoint))) {
        const int y = sc.FreqToPoint(t.Freq);
        int length = 12;
        // The width is kept at 1 or more for a very narrow strip; TextDontClip still lets the
        // number show.
        if (t.Kind == tkMajor) {
            p.drawText(QRect(2, y - 7, std::max(pld - 22, 1), 14), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                       QString::number(t.Freq / 1000));
            length = 20;
        } else if (t.Kind == tkHalf) {
            length = 18;
        }
        p.drawLine(pld - 4, y, pld - length, y);
    }
    p.setPen(LineColor);
    p.drawLine(pld - 2, 0, pld - 2, H);
    PosRigFreq = sc.FreqToPoint(R);
    // A negative point lies off the map and gets no arrow.
    if (PosRigFreq >= 0)
        DrawArrowRight(p, pld - 7, PosRigFreq, Qt::red);
    // The blue transmit arrow needs split to be on and pmFreq in use, and is drawn beside the red
    // receive arrow.
    if (TTrxData* radio = Radio(); radio && radio->SplitOn() && radio->UsedFREQ == pmFreq) {
        const int tx = sc.FreqToPoint(radio->TrxFreqTx());
        if (tx >= 0)
            DrawArrowRight(p, pld - 7, tx, QColor(0, 0, 255));
    }
}

// --- Labels ------------------------------------------------------------------------------

void TBandMapForm::DrawCall(QPainter& p)
{
    // Emptied before any early return, so labels from the previous paint can't be clicked when
    // nothing is drawn now.
    CallsVisibleUp.clear();
    CallsVisibleDown.clear();
    if (!Norwick())
        return;
    if (ViewIsList())
        return DrawCallList(p);
    const TBandMapScale sc = Scale();
    const uint64_t R = RadioRx();
    const bool classic = ViewIsClassic();
    for (const TSpot& spot : SpotsInRange(sc.LowEnd(), sc.HighEnd())) {
        // The classic view puts all labels in the down list; the others split them around the
        // radio's frequency.
        std::vector<TCall>& list = !classic && IsUpperLabel(spot.Freq, R, sc.LowFreqUp) ? CallsVisibleUp : CallsVisibleDown;
        list.emplace_back();
        FillLabel(list.back(), spot);
    }
    const auto places = [&](std::vector<TCall>& list, bool ascending) {
        std::vector<TLabelPlace> place(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            // The natural top centres the label on its frequency: point 100 and height 15 give 100
            // - 8 = 92.
            place[i].Natural = sc.FreqToPoint(list[i].Freq) - bmHalf(list[i].Height);
            place[i].Height = list[i].Height;
        }
        return std::make_pair(std::move(place), ascending);
    };
    // The flags give the order in which labels are placed. With low frequencies at the top, the
    // down list runs ascending, towards the bottom, and the up list descending, towards the top.
    // Turning the scale over swaps both.
    auto [down, downAscending] = places(CallsVisibleDown, sc.LowFreqUp);
    auto [up, upAscending] = places(CallsVisibleUp, !sc.LowFreqUp);
    const auto order = [](std::vector<TLabelPlace>& place, bool ascending) {
        // Holds pointers into place, so the placing functions write their results there while its
        // indexes still match the label list. The vector must not grow or shrink while these are
        // in use.
        std::vector<TLabelPlace*> o;
        for (auto& l : place)
            o.push_back(&l);
        if (!ascending)
            std::reverse(o.begin(), o.end());
        return o;
    };
    // The down labels go first because the result is the limit handed to PlaceUpCalls.
    const int floor = PlaceDownCalls(order(down, downAscending), BitMap.height());
    PlaceUpCalls(order(up, upAscending), floor);
    const auto apply = [](std::vector<TCall>& list, const std::vector<TLabelPlace>& place) {
        for (size_t i = 0; i < list.size(); ++i) {
            list[i].Visible = place[i].Visible;
            // Just the top is known here; DrawCallLabels reads it and then stores the full
            // rectangle.
            list[i].Rect = QRect(0, place[i].Top, 0, 0);
        }
    };
    apply(CallsVisibleDown, down);
    apply(CallsVisibleUp, up);
    DrawCallLabels(p, CallsVisibleDown);
    DrawCallLabels(p, CallsVisibleUp);
}

void TBandMapForm::DrawCallLabels(QPainter& p, std::vector<TCall>& list)
{
    const int pld = PositionLineDivision;
    const int x = pld + 15;
    const TBandMapScale sc = Scale();
    const uint64_t R = RadioRx();
    const int64_t delta = bmFreqSpotDelta();
    int widest = 0;
    for (TCall& c : list) {
        if (!c.Visible)
            continue;
        const int top = c.Rect.top();
        DrawLabelBox(p, c, x, top);
        c.Rect = QRect(x, top, c.Width, c.Height);
        widest = std::max(widest, c.Width);
        p.setPen(QColor(0, 128, 128));
        // Joins the label's middle to its true place on the scale, as placing may have moved the
        // label away from it.
        p.drawLine(x, top + bmHalf(c.Height), pld - 1, sc.FreqToPoint(c.Freq));
        // Strictly less: with a delta of 100, a spot 99 Hz away is marked and one 100 Hz away is
        // not.
        if (int64_t(FreqDistance(c.Freq, R)) < delta) {
            DrawArrowRight(p, x - 1, top + bmHalf(c.Height), Qt::red);
            if (StatusBar)
                StatusBar->setText(c.Callsign + QStringLiteral("  Freq = ") + FreqHzToKHzStr(c.Freq));
        }
    }
    // Needs the widest label, hence the second loop. With x = 75 and a widest label of 50 the
    // texts start at 130, or at 160 with the fixed width of 80. The up and down lists are measured
    // separately, so their columns can differ.
    const int infoX = x + (Checked(QStringLiteral("TuneInfPosMenu")) ? widest : 80) + 5;
    for (const TCall& c : list)
        if (c.Visible)
            DrawFreqInfo(p, c, infoX);
}

void TBandMapForm::DrawFreqInfo(QPainter& p, const TCall& label, int x)
{
    const bool freq = Checked(QStringLiteral("ShowFreqMenu")), spotter = Checked(QStringLiteral("ShowSpotterMenu")),
               remarks = Checked(QStringLiteral("ShowremarksMenu"));
    if (!freq && !spotter && !remarks)
        return;
    const QFont font = FBandMapDefaultFont.ToQFont();
    p.setFont(font);
    const QFontMetrics m(font);
    // Centres a text line taken as 14 high: a label of height 20 moves it down by 3.
    const int y = label.Rect.top() + int(std::lround((label.Height - 14) / 2.0));
    const auto out = [&](const QString& text, const QColor& color) {
        p.setPen(color);
        p.drawText(QPoint(x, y + m.ascent()), text);
        // Moves x past the text just drawn, so the parts that are switched on follow each other
        // without gaps for the others.
        x += m.horizontalAdvance(text) + 5;
    };
    if (freq)
        out(FromFreqToVisibleStr(label.Freq / 1e6), QColor(0, 128, 0));
    if (spotter)
        out(label.SpotterCall, QColor(0, 128, 0));
    if (remarks)
        out(label.Info, Qt::red);
}

void TBandMapForm::DrawCallList(QPainter& p)
{
    const int H = BitMap.height(), W = BitMap.width();
    const QString band = TxBand();
    std::vector<TSpot> spots;
    if (!band.isEmpty()) {
        // An upper edge left at 0 means no usable band, and the list stays empty.
        uint64_t lo = 0, hi = 0;
        GetBandEdgesHz(band, lo, hi);
        if (hi)
            spots = SpotsInRange(lo, hi);
    }
    p.fillRect(0, 0, W, H, OutBandColor);
    if (spots.empty()) {
        // Resets the scroll position, so a list that fills again later starts at its first row.
        TopListViewSpot = 0;
        return;
    }
    // The list is turned round unless low frequencies belong at the top.
    if (!Checked(QStringLiteral("LowFreqUpMenu")))
        std::reverse(spots.begin(), spots.end());
    std::vector<int> heights;
    for (const TSpot& s : spots) {
        CallsVisibleDown.emplace_back();
        FillLabel(CallsVisibleDown.back(), s);
        heights.push_back(CallsVisibleDown.back().Height);
    }
    const std::vector<int> tops = ListViewRowTops(heights, H, TopListViewSpot);
    const uint64_t R = RadioRx();
    const int64_t delta = bmFreqSpotDelta();
    const QFont font = FBandMapDefaultFont.ToQFont();
    const QFontMetrics m(font);
    for (size_t i = 0; i < CallsVisibleDown.size(); ++i) {
        TCall& c = CallsVisibleDown[i];
        if (tops[i] < 0) {
            // Rows outside the view keep their entry, because ListWheel takes the number of spots
            // from this list.
            c.Rect = QRect(0, -1, W, 0);
            continue;
        }
        c.Visible = true;
        c.Rect = QRect(0, tops[i], W, c.Height);
        p.fillRect(c.Rect, ColorToQColor(GetBandColorFromFreq(c.Freq / 1e6)));
        int x = 0;
        if (int64_t(FreqDistance(c.Freq, R)) < delta) {
            DrawArrowRight(p, 12, tops[i] + c.Height / 2, Qt::red);
            // Shifts the row's text right to make room for the arrow.
            x = 13;
        }
        const QString text = FromFreqToVisibleStr(c.Freq / 1e6) + QStringLiteral(" - ");
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPoint(x, tops[i] + m.ascent()), text);
        DrawLabelBox(p, c, x + m.horizontalAdvance(text), tops[i]);
    }
}

// --- Mouse -------------------------------------------------------------------------------

void TBandMapForm::ClickOnMap(const QPoint& pos, Qt::KeyboardModifiers modifiers)
{
    TCall label;
    if (ViewIsList()) {
        // Both ends count as inside, so a shared edge belongs to the earlier row: with rows 16
        // high at 0 and 16, y = 16 takes the first.
        for (const TCall& c : CallsVisibleDown)
            if (c.Visible && c.Rect.top() <= pos.y() && pos.y() <= c.Rect.top() + c.Rect.height()) {
                TakeSpot(c);
                return;
            }
        return;
    }
    // Labels are tested before the scale, so a click on a label takes its spot and does not tune
    // by position.
    if (CheckCallRect(pos, label)) {
        if (StatusBar)
            StatusBar->setText(label.Callsign + QStringLiteral("  Freq = ") + FreqHzToKHzStr(label.Freq));
        TakeSpot(label);
        return;
    }
    // Reaches 6 pixels beyond the strip: with a strip of 60, x from 1 to 66 tunes. Clicks further
    // right that miss a label do nothing.
    if (pos.x() >= 1 && pos.x() <= PositionLineDivision + 6 && pos.y() > 0 && pos.y() < BitMap.height())
        TuneTo(Scale().PointToFreq(pos.y()), modifiers);
}

bool TBandMapForm::OverScaleStrip(const QPoint& pos) const
{
    // Ends at the vertical line DrawFreq paints, so it is narrower than the area ClickOnMap
    // accepts.
    return pos.x() >= 1 && pos.x() <= PositionLineDivision - 2;
}

void TBandMapForm::ScaleStatus(const QPoint& pos)
{
    // The English locale fixes the separators whatever the system uses: 14025300 Hz shows as
    // 14,025.30.
    if (StatusBar)
        StatusBar->setText(QLocale(QLocale::English).toString(Scale().PointToFreq(pos.y()) / 1000.0, 'f', 2));
}

void TBandMapForm::ShowLabelStatus(const TCall& label)
{
    if (StatusBar)
        StatusBar->setText(FreqHzToKHzStr(label.Freq) + QStringLiteral(" Khz ") + label.Info);
}

bool TBandMapForm::ListWheel(bool down)
{
    const int count = int(CallsVisibleDown.size());
    // Stops with the last spot at the top. An empty list gives a limit of -1, so the position
    // can't move down.
    if (down && TopListViewSpot < count - 1)
        ++TopListViewSpot;
    else if (!down && TopListViewSpot > 0)
        --TopListViewSpot;
    RequestRepaint();
    return true;
}

// --- Buttons -----------------------------------------------------------------------------

void TBandMapForm::ApplyButtonVisibility()
{
    for (int n = 1; n <= FreqButtonCount; ++n)
        FreqButton[size_t(n - 1)].Visible = VerticalButtonVisible(n, FButtonLines, FButtonColumns);
}

bool TBandMapForm::SetButtonLines(int value)
{
    // A refused value leaves the old setting and visibility untouched; SetButtonColumns does the
    // same.
    if (!ValidButtonLines(value)) {
        MSG(QStringLiteral("Wrong buttoms lines!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    FButtonLines = value;
    ApplyButtonVisibility();
    return true;
}

bool TBandMapForm::SetButtonColumns(int value)
{
    if (!ValidButtonColumns(value)) {
        MSG(QStringLiteral("Wrong buttoms columns!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    FButtonColumns = value;
    ApplyButtonVisibility();
    return true;
}

void TBandMapForm::SetVisibleButtons()
{
    int lines = FButtonLines, columns = FButtonColumns;
    if (ShowSetVisibleButtonForm(this, lines, columns)) {
        // Refused lines stop the test before the columns are tried, and the settings are written
        // when both were accepted.
        if (SetButtonLines(lines) && SetButtonColumns(columns)) {
            if (TZrIniFile* view = ViewIni()) {
                view->WriteInteger(FKind.ViewSection, QStringLiteral("ButtonLines"), FButtonLines);
                view->WriteInteger(FKind.ViewSection, QStringLiteral("ButtonColumn"), FButtonColumns);
            }
        }
        RequestRepaint();
    }
    // Runs after a cancel too, and places the buttons again with unchanged values.
    LayoutButtons();
}

void TBandMapForm::LayoutButtons()
{
    constexpr int buttonHeight = 20;
    // At least 1, even while the panel is narrower than the number of columns.
    const int width = std::max(1, ButtonPanel->width() / FButtonColumns);
    for (int n = 1; n <= FreqButtonCount; ++n) {
        QToolButton* b = Buttons[size_t(n - 1)];
        // Rows hold 6 buttons whatever FButtonColumns says: button 8 is row 1, column 2, and with
        // a width of 100 sits at x = 100, y = 20. Fewer columns widen the buttons.
        const int row = (n - 1) / 6, column = (n - 1) % 6 + 1;
        b->setVisible(FreqButton[size_t(n - 1)].Visible);
        b->setGeometry((column - 1) * width, row * buttonHeight, width, buttonHeight);
    }
    // One button height per line plus 1 pixel: 2 lines give 41.
    ButtonPanel->setFixedHeight((FButtonLines - 1) * buttonHeight + buttonHeight + 1);
}
