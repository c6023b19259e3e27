#pragma once
// The rules every spot grid shares, without a window: sort texts, the
// scrolled-away test and the end a grid scrolls to, the frame of a spot at
// the radio's frequency, the marks of the IOTA and user columns, the style
// of a cell by the spot's status, the band buttons' filters and keys, the
// cluster window's caption and the right-click browser address.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <cstdint>

class QTableView;
namespace Volga {
class TVolgaDataset;
class TVolgaTable;
}  // namespace Volga

// The spot table of the cluster window's grids (BandName for the grouping).
void DesignClusterSpotTable(Volga::TVolgaTable& table, bool withBandName);

// --- Sorting ---
// "DateTimeSpot" for DateTimeOfGet, an empty name and a name that is not
// one of `fields`; any other field unchanged.
QString SpotSortFieldName(const QStringList& fields, const QString& fieldName);
QString SpotSortFieldName(const Volga::TVolgaDataset& table, const QString& fieldName);
// "DateTimeOfGet ASC" for the time fields; else "<field> DESC, DateTimeOfGet DESC".
QString SpotSortOrderText(const QString& fieldName, bool ascending);
// Sorts the table by that order text (one direction for both keys).
void SortSpotTable(Volga::TVolgaDataset& table, const QString& fieldName, bool ascending);
// Drops the table's order before a fill, so that rows are not placed one by one.
void UnsortSpotTable(Volga::TVolgaDataset& table);

// --- Scrolling ---
// The vertical scroll bar of a grid.
struct TSpotScrollBar {
    int Position = 0, Minimum = 0, Maximum = 0, PageStep = 0;
};
// The position setting (ClusterSetup/SortSpot): 0 follows the sort order,
// 1 always top, 2 always bottom. `allRowsFit`: no scrolling possible.
bool IsSpotGridScrolledAway(const TSpotScrollBar& bar, bool allRowsFit, bool ascending, int positionSetting);
bool IsSpotGridScrolledAway(const QTableView& grid, bool ascending, int positionSetting);
enum class TSpotGridEnd { None, Top, Bottom };
TSpotGridEnd SpotGridEnd(bool ascending, int positionSetting);
// Nothing while the grid is grouped.
void ScrollSpotGridToEnd(QTableView& grid, bool ascending, int positionSetting, bool grouped);

// --- Cells ---
// A spot closer than `delta` hertz to the receive frequency.
bool IsSpotOnFreq(uint64_t spotHz, uint64_t rxHz, int64_t delta);
// The one-pixel frame of such a row: blue on a pure red background, else red.
QColor SpotFrameColor(const QColor& background);

// What a cell of the spot grids shows and how.
struct TSpotCellStyle {
    QString Text;
    QFont Font;
    QColor Background;  // invalid: the grid's own
    QColor TextColor;   // invalid: the grid's own
    bool Coloured = false;
    QColor Frame;       // invalid: no frame
};
struct TSpotCellInput {
    QString Field;      // the column's field name
    QString Value;      // display text of the value (Booleans "1"/"0")
    uint32_t CountryStatus = 0;
    uint64_t Freq = 0;
    QFont GridFont;
    QColor ColumnColor;  // the column's own background (invalid: the grid's)
    QColor EvenRowColor;
};
struct TSpotDrawSwitches {
    bool HighlightCallCellOnly = false;
    bool HighlightSpotsOnFreq = true;
    bool UseGridFontForSpots = false;
    uint64_t RxFreq = 0;  // the active radio's receive frequency
    int64_t FreqSpotDelta = 100;
};
TSpotCellStyle SpotCellStyle(const TSpotCellInput& cell, const TSpotDrawSwitches& switches);
// The height a row needs for its highlight font (0: the grid's own).
int SpotRowHeight(uint32_t countryStatus, const QFont& gridFont, int largestColumnFontHeight,
                  const TSpotDrawSwitches& switches);
// The drawing switches of the view file (section ClusterForm) as they stand.
TSpotDrawSwitches& SpotDrawSwitches();

// --- Band buttons, filters, caption ---
constexpr int ClusterBandButtonCount = 14;
// "All", "2200M" ... "6M", "VHF" and their captions "All", "136" ... "VHF".
const QStringList& ClusterBandKeys();
const QStringList& ClusterBandCaptions();
// "#4M##2M#...#1MM#" (the VHF button's bands).
QString VHFBandList();
// "#" + key + "#"; for VHF the band list in one more "#" each side; "All" empty.
QString BandFilterForKey(const QString& key);
// The key a stored filter names (the filter without its first and last
// character); empty when no button has it ("All" for an empty filter).
QString BandKeyForFilter(const QString& filter);
// The filter shown in a caption: "(20M)", "(filter on)" or empty.
QString BandFilterCaption(const QString& filter);
// The button the radio's band selects: VHF above 70,000,000 Hz, the key
// equal to the receive band, else "All".
QString AutoChangeBandKey(uint64_t txHz, const QString& rxBand);
// Favourites' filter: the band or mode is set and "#" + it + "#" is in the
// filter (an empty filter passes all).
bool FavoritePassesFilter(const QString& band, const QString& mode, const QString& bandFilter,
                          const QString& modeFilter);
// The ticked items of the band filter dialog split into the band filter
// (items beginning with a digit) and the mode filter.
void FavoriteFiltersFromItems(const QStringList& ticked, QString& bandFilter, QString& modeFilter);

// --- Right click ---
// A public call look-up page.
QString DefaultRightClickAddress();
// Every "%call%" replaced by the URL-encoded call.
QString RightClickAddressFor(const QString& addressTemplate, const QString& call);
