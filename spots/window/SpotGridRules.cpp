/*
 * Holds the rules of the spot grids apart from any window: table layout, sorting, scrolling, cell
 * appearance, band filters and the right-click address. For sorting, SpotSortFieldName settles on
 * a usable field and SortSpotTable applies the keys that SpotSortOrderText spells out.
 * SpotCellStyle and SpotRowHeight share rowHighlight, so the font drawn and the height reserved
 * agree. Filters are strings of names, each enclosed in # marks, which the functions here both
 * write and read.
 */
#include "SpotGridRules.h"
#include "Utils/core/Utils_String.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_Font.h"
#include "Utils/station/Utils_TimeZone.h"
#include "tables/VolgaDataset.h"
#include <QFontMetrics>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdlib>

// ResetFromTable looks fields up by these names, so one renamed only here would silently read as
// empty there. ResetRows groups by BandName; without that field each row has band 0 and grouping
// yields a single group.
void DesignClusterSpotTable(Volga::TVolgaTable& table, bool withBandName)
{
    using enum Volga::TFieldType;
    table.FieldDefs = {{"DXCall", ftString, 50},       {"DateTimeSpot", ftDateTime, 0}, {"Freq", ftLargeint, 0},
                       {"SpotterCall", ftString, 20},  {"Info", ftString, 100},         {"LoTWUser", ftBoolean, 0},
                       {"eQSLUser", ftBoolean, 0},     {"HamlogUser", ftBoolean, 0},    {"Mode", ftString, 20},
                       {"IOTA", ftString, 6},          {"Country", ftString, 10},       {"BandADIF", ftString, 20},
                       {"DateTimeOfGet", ftDateTime, 0}, {"CountryStatus", ftLargeint, 0}};
    if (withBandName)
        table.FieldDefs.push_back({"BandName", ftFloat, 0});
}

// --- Sorting ---

QString SpotSortFieldName(const QStringList& fields, const QString& fieldName)
{
    // DateTimeOfGet is not accepted as a field of its own: it becomes DateTimeSpot, which
    // SpotSortOrderText maps back to the DateTimeOfGet key. A name missing from the table ends up
    // there too.
    if (fieldName.isEmpty() || fieldName == QLatin1String("DateTimeOfGet") || !fields.contains(fieldName))
        return QStringLiteral("DateTimeSpot");
    return fieldName;
}

QString SpotSortFieldName(const Volga::TVolgaDataset& table, const QString& fieldName)
{
    QStringList fields;
    for (int i = 0; i < table.FieldCount(); ++i)
        fields << table.Fields(i)->FieldName;
    return SpotSortFieldName(fields, fieldName);
}

QString SpotSortOrderText(const QString& fieldName, bool ascending)
{
    const QString direction = ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    // The time column sorts by DateTimeOfGet. Other fields get it as second key in the same
    // direction: Freq descending gives "Freq DESC, DateTimeOfGet DESC", while DateTimeSpot
    // ascending gives just "DateTimeOfGet ASC".
    const QString field = fieldName == QLatin1String("DateTimeSpot") ? QStringLiteral("DateTimeOfGet") : fieldName;
    if (field == QLatin1String("DateTimeOfGet"))
        return field + direction;
    return field + direction + QStringLiteral(", DateTimeOfGet") + direction;
}

void SortSpotTable(Volga::TVolgaDataset& table, const QString& fieldName, bool ascending)
{
    // The order text's keys without their directions, which are one.
    QStringList keys;
    for (const QString& part : SpotSortOrderText(fieldName, ascending).split(QLatin1Char(',')))
        keys << part.trimmed().section(QLatin1Char(' '), 0, 0);
    Volga::TVolgaSortOptions options = Volga::TVolgaSortOption::vsoInsertInOrder;
    if (!ascending)
        options |= Volga::TVolgaSortOption::vsoDescendSort;
    table.SortOptions = options;  // one sort below, not two
    table.SetIndexFieldNames(keys.join(QLatin1Char(';')));
}

void UnsortSpotTable(Volga::TVolgaDataset& table)
{
    // Without an index a fill appends in store order; the sort comes once after it.
    table.IndexFieldNames.clear();
    table.SortOptions = {};
}

// --- Scrolling ---

bool IsSpotGridScrolledAway(const TSpotScrollBar& bar, bool allRowsFit, bool ascending, int positionSetting)
{
    if (allRowsFit)
        return false;
    // Maximum includes the last page, so with a page of 20 and Maximum 100, position 80 is at the
    // bottom and 79 is away from it. Setting 0 follows the sort direction, 1 watches the top, 2
    // the bottom; other values never count as away.
    switch (positionSetting) {
    case 0:
        return ascending ? bar.Position + bar.PageStep < bar.Maximum : bar.Position > bar.Minimum;
    case 1:
        return bar.Position != bar.Minimum;
    case 2:
        return bar.Position + bar.PageStep < bar.Maximum;
    default:
        return false;
    }
}

bool IsSpotGridScrolledAway(const QTableView& grid, bool ascending, int positionSetting)
{
    const QScrollBar* v = grid.verticalScrollBar();
    if (!grid.model())
        return false;
    // Qt's maximum is the last position; the page lies beyond it.
    const TSpotScrollBar bar{v->value(), v->minimum(), v->maximum() + v->pageStep(), v->pageStep()};
    return IsSpotGridScrolledAway(bar, v->maximum() <= v->minimum(), ascending, positionSetting);
}

TSpotGridEnd SpotGridEnd(bool ascending, int positionSetting)
{
    // The settings must mean the same here as in IsSpotGridScrolledAway, or the grid would scroll
    // to one end and be measured against the other.
    switch (positionSetting) {
    case 0:
        return ascending ? TSpotGridEnd::Bottom : TSpotGridEnd::Top;
    case 1:
        return TSpotGridEnd::Top;
    case 2:
        return TSpotGridEnd::Bottom;
    default:
        return TSpotGridEnd::None;
    }
}

void ScrollSpotGridToEnd(QTableView& grid, bool ascending, int positionSetting, bool grouped)
{
    // Grouped rows are ordered by band first, so neither end stands for the latest spots and the
    // position is left alone.
    if (grouped)
        return;
    // scrollToTop/Bottom lay out a reset model's rows first.
    switch (SpotGridEnd(ascending, positionSetting)) {
    case TSpotGridEnd::Top:
        grid.scrollToTop();
        break;
    case TSpotGridEnd::Bottom:
        grid.scrollToBottom();
        break;
    case TSpotGridEnd::None:
        break;
    }
}

// --- Cells ---

bool IsSpotOnFreq(uint64_t spotHz, uint64_t rxHz, int64_t delta)
{
    // The sign test comes first because a negative delta cast to unsigned would be huge and match
    // nearly everything. The limit is exclusive: with delta 500 a distance of 499 matches and 500
    // does not.
    return delta > 0 && FreqDistance(spotHz, rxHz) < uint64_t(delta);
}

QColor SpotFrameColor(const QColor& background)
{
    return background == QColor(255, 0, 0) ? QColor(Qt::blue) : QColor(Qt::red);
}

namespace {

// The status highlight of a row: font, background and whether it colours.
void rowHighlight(uint32_t status, const QFont& gridFont, const QColor& evenRowColor, QFont& font, QColor& background,
                  bool& coloured, QColor* fontColor = nullptr)
{
    TFont defaultFont;
    defaultFont.AssignQFont(gridFont);
    TFont highlight;
    TColor colour = QColorToColor(evenRowColor);
    bool transparent = true;
    GetStatusHighlight(status, highlight, defaultFont, colour, colour, transparent);
    font = highlight.ToQFontOver(gridFont);
    coloured = !transparent;
    background = coloured ? ColorToQColor(colour) : QColor();
    if (fontColor)
        *fontColor = ColorToQColor(highlight.Color());
}

}  // namespace

TSpotCellStyle SpotCellStyle(const TSpotCellInput& cell, const TSpotDrawSwitches& switches)
{
    TSpotCellStyle style;
    style.Text = cell.Value;
    style.Font = cell.GridFont;
    if (switches.HighlightCallCellOnly && cell.Field != QLatin1String("DXCall")) {
        style.Background = cell.ColumnColor;
    } else {
        QFont font;
        QColor background;
        rowHighlight(cell.CountryStatus, cell.GridFont, cell.EvenRowColor, font, background, style.Coloured,
                     &style.TextColor);
        // Takes only the style flags, so family and size stay those of the grid and rows need no
        // extra height; SpotRowHeight returns 0 in this case.
        if (switches.UseGridFontForSpots) {
            style.Font.setBold(font.bold());
            style.Font.setItalic(font.italic());
            style.Font.setUnderline(font.underline());
            style.Font.setStrikeOut(font.strikeOut());
        } else {
            style.Font = font;
        }
        style.Background = style.Coloured ? background : cell.ColumnColor;
    }
    const bool userColumn = cell.Field == QLatin1String("LoTWUser") || cell.Field == QLatin1String("eQSLUser") ||
                            cell.Field == QLatin1String("HamlogUser");
    // The leading * is a marker and is not shown: "*EU-005" is drawn as a bold "EU-005". Red is
    // used only where no status colour applies, so a highlighted row keeps its own text colour.
    if (cell.Field == QLatin1String("IOTA") && cell.Value.startsWith(QLatin1Char('*'))) {
        style.Text = cell.Value.mid(1);
        style.Font.setBold(true);
        if (!style.Coloured)
            style.TextColor = QColor(Qt::red);
    } else if (userColumn) {
        const bool on = cell.Value == QLatin1String("1") || cell.Value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        style.Text = on ? QStringLiteral("+") : QString();
        if (on) {
            style.Font.setBold(true);
            if (!style.Coloured)
                style.TextColor = QColor(Qt::red);
        }
    }
    // Runs last because the frame colour depends on the final background. Each cell of the row
    // gets a frame, but only the frequency turns bold.
    if (switches.HighlightSpotsOnFreq && IsSpotOnFreq(cell.Freq, switches.RxFreq, switches.FreqSpotDelta)) {
        if (cell.Field == QLatin1String("Freq"))
            style.Font.setBold(true);
        style.Frame = SpotFrameColor(style.Background);
    }
    return style;
}

int SpotRowHeight(uint32_t countryStatus, const QFont& gridFont, int largestColumnFontHeight,
                  const TSpotDrawSwitches& switches)
{
    // Zero means the grid's own font height is enough. If that is 15 and no column font is taller,
    // a highlight font of 18 gives 18 and one of 14 gives 0.
    if (switches.UseGridFontForSpots)
        return 0;
    QFont font;
    QColor background;
    bool coloured = false;
    rowHighlight(countryStatus, gridFont, QColor(), font, background, coloured);
    const int wanted = std::max(largestColumnFontHeight, QFontMetrics(font).height());
    const int own = QFontMetrics(gridFont).height();
    return wanted > own ? wanted : 0;
}

TSpotDrawSwitches& SpotDrawSwitches()
{
    // One shared object handed out by reference: a change affects the next cell painted but
    // repaints nothing by itself.
    static TSpotDrawSwitches switches;
    return switches;
}

// --- Band buttons, filters, caption ---

const QStringList& ClusterBandKeys()
{
    // Parallel to ClusterBandCaptions: index 7 is "20M" here and "14" there, so both lists must
    // change together. AutoChangeBandKey also relies on "All" being first and "VHF" last.
    static const QStringList keys = {"All", "2200M", "160M", "80M", "60M", "40M", "30M",
                                     "20M", "17M",   "15M",  "12M", "10M", "6M",  "VHF"};
    return keys;
}

const QStringList& ClusterBandCaptions()
{
    static const QStringList captions = {"All", "136", "1.8", "3.5",  "5",  "7",  "10.1",
                                         "14",  "18",  "21",  "24.9", "28", "50", "VHF"};
    return captions;
}

QString VHFBandList()
{
    return QStringLiteral("#4M##2M##1.25M##70CM##33CM##23CM##13CM##9CM##6CM##3CM##1.25CM##6MM##4MM##2.5MM##2MM##1MM#");
}

QString BandFilterForKey(const QString& key)
{
    if (key == QLatin1String("All") || key.isEmpty())
        return QString();
    // The list already carries its own marks, so the result starts and ends with ##, and
    // BandFilterCaption still finds a # after cutting one character from each end.
    if (key == QLatin1String("VHF"))
        return QLatin1Char('#') + VHFBandList() + QLatin1Char('#');
    return QLatin1Char('#') + key + QLatin1Char('#');
}

QString BandKeyForFilter(const QString& filter)
{
    if (filter.isEmpty())
        return QStringLiteral("All");
    // Cuts the outer marks: "#20M#" gives "20M". A filter of several bands matches no key and
    // gives an empty string, which is distinct from "All".
    const QString key = filter.mid(1, filter.size() - 2);
    return ClusterBandKeys().contains(key) ? key : QString();
}

QString BandFilterCaption(const QString& filter)
{
    if (filter.isEmpty())
        return QString();
    const QString inner = filter.mid(1, filter.size() - 2);
    if (inner.contains(QLatin1Char('#')))
        return QStringLiteral("(filter on)");
    return QLatin1Char('(') + inner + QLatin1Char(')');
}

QString AutoChangeBandKey(uint64_t txHz, const QString& rxBand)
{
    // Tested before the receive band, so a transmit frequency above 70 MHz selects VHF whatever is
    // received; exactly 70 MHz does not.
    if (txHz > 70000000u)
        return QStringLiteral("VHF");
    if (rxBand.isEmpty())
        return QStringLiteral("All");
    const QStringList& keys = ClusterBandKeys();
    for (int i = 1; i < keys.size() - 1; ++i)
        if (keys[i] == rxBand)
            return keys[i];
    return QStringLiteral("All");
}

bool FavoritePassesFilter(const QString& band, const QString& mode, const QString& bandFilter,
                          const QString& modeFilter)
{
    const auto inFilter = [](const QString& value, const QString& filter) {
        // The marks force whole-name matches: without them "60M" would be found inside "#160M#".
        // An empty band or mode fails a filter that is set.
        return !value.isEmpty() && filter.contains(QLatin1Char('#') + value + QLatin1Char('#'));
    };
    if (!bandFilter.isEmpty() && !inFilter(band, bandFilter))
        return false;
    if (!modeFilter.isEmpty() && !inFilter(mode, modeFilter))
        return false;
    return true;
}

void FavoriteFiltersFromItems(const QStringList& ticked, QString& bandFilter, QString& modeFilter)
{
    bandFilter.clear();
    modeFilter.clear();
    for (const QString& item : ticked) {
        const QString marked = QLatin1Char('#') + item + QLatin1Char('#');
        // The first character decides: "20M", "40M" and "CW" become "#20M##40M#" and "#CW#". The
        // emptiness test must come first, as item[0] needs a character.
        if (!item.isEmpty() && item[0].isDigit())
            bandFilter += marked;
        else
            modeFilter += marked;
    }
}

// --- Right click ---

QString DefaultRightClickAddress()
{
    // RightClickAddressFor replaces the %call% part; a template without it comes back unchanged.
    return QStringLiteral("https://www.qrz.com/db/%call%");
}

QString RightClickAddressFor(const QString& addressTemplate, const QString& call)
{
    // The call is cluster text: encoded, so "/", "&", "?", "#" and "%"
    // cannot change the address around it.
    QString address = addressTemplate;
    return address.replace(QLatin1String("%call%"), EncodeURLParam(call));
}
