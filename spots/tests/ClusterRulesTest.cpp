// The cluster window's rules without a window: sort texts, the
// scrolled-away test, the frame at the radio frequency, cell marks, band
// filters and captions, telnet line colours, macro lines and the
// right-click address.
#include "spots/window/ClusterTelnet.h"
#include "spots/window/SpotGridRules.h"
#include "Utils/station/Spot.h"
#include "spotserver/SpotLine.h"
#include "log/tests/WorkedTestSupport.h"
#include <QUrl>
#include <gtest/gtest.h>

// Feeds fixed values to the cluster window's rule functions and compares the results, so no window
// has to be built. The tests keep no variables between them and can run in any order. The first
// two functions load the band-mode tables and the country file; they have external linkage, so
// another source of the same test program can declare and call them.
void ClusterTestLoadBandPlan() { LoadShippedBandModeTables(); }
bool ClusterTestLoadCountries() { return LoadSystemCountryFile(); }

TEST(ClusterRules, SortTexts)
{
    const QStringList fields = {"DXCall", "DateTimeSpot", "DateTimeOfGet", "Freq", "SpotterCall", "Info"};
    // An empty or unknown name falls back to DateTimeSpot. DateTimeOfGet does too, although it is
    // in the list, so the two time columns count as one sort field.
    EXPECT_EQ(SpotSortFieldName(fields, ""), "DateTimeSpot");
    EXPECT_EQ(SpotSortFieldName(fields, "DateTimeOfGet"), "DateTimeSpot");
    EXPECT_EQ(SpotSortFieldName(fields, "Nonsense"), "DateTimeSpot");
    EXPECT_EQ(SpotSortFieldName(fields, "Freq"), "Freq");
    // Rows with an equal caller are ordered by time of receipt in the same direction. The time
    // sort needs no second key, and DateTimeSpot is turned into DateTimeOfGet there.
    EXPECT_EQ(SpotSortOrderText("SpotterCall", false), "SpotterCall DESC, DateTimeOfGet DESC");
    EXPECT_EQ(SpotSortOrderText("Freq", true), "Freq ASC, DateTimeOfGet ASC");
    EXPECT_EQ(SpotSortOrderText("DateTimeSpot", true), "DateTimeOfGet ASC");
    EXPECT_EQ(SpotSortOrderText("DateTimeOfGet", false), "DateTimeOfGet DESC");
}

TEST(ClusterRules, ScrolledAwayOverPositionsAndDirections)
{
    struct TCase {
        int Position;     // the scroll bar
        bool Ascending;
        // Picks the end of the grid that counts as home: 0 follows the sort direction, 1 is the
        // top, 2 the bottom. Other values such as 3 or -1 name no end, so the grid is never away.
        int Setting;
        bool Expect;
    };
    // Minimum 0, maximum 100 (with the page), page 20: the bottom is 80.
    const TCase cases[] = {
        {80, true, 0, false}, {79, true, 0, true},  {0, false, 0, false}, {1, false, 0, true},
        {0, true, 1, false},  {5, true, 1, true},   {5, false, 1, true},  {80, false, 2, false},
        {60, false, 2, true}, {60, true, 3, false}, {0, true, -1, false},
    };
    for (const TCase& c : cases) {
        // The order is position, minimum, maximum, page, so the bottom is 100 - 20 = 80. There is
        // no tolerance: ascending at 79 is already away.
        const TSpotScrollBar bar{c.Position, 0, 100, 20};
        EXPECT_EQ(IsSpotGridScrolledAway(bar, false, c.Ascending, c.Setting), c.Expect)
            << c.Position << " " << c.Ascending << " " << c.Setting;
    }
    // All rows fit: never away.
    EXPECT_FALSE(IsSpotGridScrolledAway(TSpotScrollBar{5, 0, 100, 20}, true, false, 0));
    EXPECT_EQ(SpotGridEnd(true, 0), TSpotGridEnd::Bottom);
    EXPECT_EQ(SpotGridEnd(false, 0), TSpotGridEnd::Top);
    EXPECT_EQ(SpotGridEnd(false, 2), TSpotGridEnd::Bottom);
    EXPECT_EQ(SpotGridEnd(true, 1), TSpotGridEnd::Top);
    EXPECT_EQ(SpotGridEnd(true, 7), TSpotGridEnd::None);
}

TEST(ClusterRules, FrameBelowTheDeltaOnly)
{
    TSpotDrawSwitches s;
    s.RxFreq = 14025000;
    // The distance must be strictly smaller than the delta: 99 Hz gives a frame, 100 Hz does not.
    s.FreqSpotDelta = 100;
    TSpotCellInput cell;
    cell.Field = "Freq";
    cell.Freq = 14025000 + 99;
    EXPECT_TRUE(SpotCellStyle(cell, s).Frame.isValid());
    EXPECT_TRUE(SpotCellStyle(cell, s).Font.bold());
    // 14,024,901 Hz: the distance has to be absolute, or spots below the radio would be judged
    // differently from those above.
    cell.Freq = 14025000 - 99;  // below the receive frequency too
    EXPECT_TRUE(SpotCellStyle(cell, s).Frame.isValid());
    cell.Freq = 14025000 + 100;
    EXPECT_FALSE(SpotCellStyle(cell, s).Frame.isValid());
    // The switch wins over the distance, which is zero here.
    s.HighlightSpotsOnFreq = false;
    cell.Freq = 14025000;
    EXPECT_FALSE(SpotCellStyle(cell, s).Frame.isValid());
    // Pure red alone turns the frame blue. One step away, at 254, the frame stays red, and an
    // invalid colour gives red as well.
    EXPECT_EQ(SpotFrameColor(QColor(255, 0, 0)), QColor(Qt::blue));
    EXPECT_EQ(SpotFrameColor(QColor(254, 0, 0)), QColor(Qt::red));
    EXPECT_EQ(SpotFrameColor(QColor()), QColor(Qt::red));
}

TEST(ClusterRules, MarksOfUsersAndStarredIOTA)
{
    TSpotDrawSwitches s;
    // A spot near the radio's frequency is bold too, so the highlight is off and the mark remains
    // the one cause of bold text.
    s.HighlightSpotsOnFreq = false;
    TSpotCellInput cell;
    cell.Field = "IOTA";
    // The star is a mark inside the value: it is cut from the text and shown as bold red instead.
    cell.Value = "*EU005";
    TSpotCellStyle style = SpotCellStyle(cell, s);
    EXPECT_EQ(style.Text, "EU005");
    EXPECT_TRUE(style.Font.bold());
    EXPECT_EQ(style.TextColor, QColor(Qt::red));
    cell.Value = "EU005";
    EXPECT_EQ(SpotCellStyle(cell, s).Text, "EU005");
    EXPECT_FALSE(SpotCellStyle(cell, s).Font.bold());
    // The stored "1" becomes a plus sign and "0" an empty text, so the raw digits never reach the
    // grid.
    cell.Field = "LoTWUser";
    cell.Value = "1";
    style = SpotCellStyle(cell, s);
    EXPECT_EQ(style.Text, "+");
    EXPECT_TRUE(style.Font.bold());
    cell.Value = "0";
    EXPECT_EQ(SpotCellStyle(cell, s).Text, "");
}

TEST(ClusterRules, BandFiltersAndCaptions)
{
    EXPECT_EQ(ClusterBandKeys().size(), ClusterBandButtonCount);
    // Keys and captions are parallel lists: the index of a key finds its caption, so both must
    // keep the same order and length.
    EXPECT_EQ(ClusterBandCaptions()[ClusterBandKeys().indexOf("20M")], "14");
    EXPECT_EQ(BandFilterForKey("20M"), "#20M#");
    EXPECT_EQ(BandFilterForKey("All"), "");
    // Every band stands between its own pair of # signs, so neighbours meet as "##". The list
    // already holds the inner signs and needs just the outer two.
    EXPECT_EQ(BandFilterForKey("VHF"), "#" + VHFBandList() + "#");
    EXPECT_TRUE(BandFilterForKey("VHF").startsWith("##4M##2M#"));
    EXPECT_EQ(BandKeyForFilter("#20M#"), "20M");
    EXPECT_EQ(BandKeyForFilter(""), "All");
    // A filter of two bands has no single key and gives an empty text, which differs from "All",
    // the key of the empty filter.
    EXPECT_EQ(BandKeyForFilter("#20M##40M#"), "");
    EXPECT_EQ(BandFilterCaption("#20M#"), "(20M)");
    EXPECT_EQ(BandFilterCaption(BandFilterForKey("VHF")), "(filter on)");
    EXPECT_EQ(BandFilterCaption(""), "");
    // 70,000,000 Hz is not VHF; one hertz more is.
    EXPECT_EQ(AutoChangeBandKey(70000000, "4M"), "All");
    // Above the limit the frequency decides, whatever the band name. At or below it the name is
    // looked up, and one that is no key, like "4M", gives "All".
    EXPECT_EQ(AutoChangeBandKey(70000001, "4M"), "VHF");
    EXPECT_EQ(AutoChangeBandKey(14025000, "20M"), "20M");
    EXPECT_EQ(AutoChangeBandKey(14025000, ""), "All");
    EXPECT_EQ(AutoChangeBandKey(14025000, "20m"), "All");  // exact comparison
    QString bands, modes;
    // The items come mixed; they are sorted into bands and modes and keep their order within each
    // text.
    FavoriteFiltersFromItems({"20M", "CW", "40M", "FT8"}, bands, modes);
    EXPECT_EQ(bands, "#20M##40M#");
    EXPECT_EQ(modes, "#CW##FT8#");
    // Band and mode must both pass. An empty band fails a filter that is set, while empty filters
    // let even an empty spot through.
    EXPECT_TRUE(FavoritePassesFilter("20M", "CW", bands, modes));
    EXPECT_FALSE(FavoritePassesFilter("", "CW", bands, modes));
    EXPECT_FALSE(FavoritePassesFilter("20M", "SSB", bands, modes));
    EXPECT_TRUE(FavoritePassesFilter("", "", "", ""));
}

TEST(ClusterRules, RightClickAddressEncodesTheCall)
{
    // The placeholder stands in the path and in the query, so the test sees that both are
    // replaced. An unencoded slash would add a path segment, and an "&" would start another
    // parameter.
    const QString tmpl = "https://example.org/db/%call%?x=%call%";
    // What the opener gets as its one argument.
    EXPECT_EQ(RightClickAddressFor(tmpl, "K1ABC/P"), "https://example.org/db/K1ABC%2FP?x=K1ABC%2FP");
    EXPECT_EQ(RightClickAddressFor(tmpl, "X&Y"), "https://example.org/db/X%26Y?x=X%26Y");
    EXPECT_EQ(RightClickAddressFor(tmpl, "A?B#C%D"), "https://example.org/db/A%3FB%23C%25D?x=A%3FB%23C%25D");
    // The encoded call stays inside its path segment.
    EXPECT_EQ(QUrl(RightClickAddressFor(tmpl, "X&Y")).query(QUrl::FullyDecoded), "x=X&Y");
    // Compared in encoded form, because a decoded path would show %2F as a plain slash and hide
    // the difference.
    EXPECT_EQ(QUrl(RightClickAddressFor(tmpl, "K1ABC/P")).path(QUrl::FullyEncoded), "/db/K1ABC%2FP");
    EXPECT_TRUE(DefaultRightClickAddress().contains("%call%"));
}

TEST(ClusterRules, TelnetLineColours)
{
    // One character short of the 40 that a spot line needs to be coloured.
    const QString spot39 = QString("DX de W3LPL:     14025.0  K1ABC    ").leftJustified(39, 'x');
    const QString spot40 = spot39 + "x";
    EXPECT_EQ(TelnetLineColouring(spot39, true).Kind, TTelnetLineColour::None);
    const TTelnetLineColour c = TelnetLineColouring(spot40, true);
    EXPECT_EQ(c.Kind, TTelnetLineColour::DXCall);
    // The call starts at index 26: 12 characters up to the colon, 5 spaces, 7 for the frequency
    // and 2 spaces.
    EXPECT_EQ(c.From, 26);
    EXPECT_EQ(c.To, 38);
    EXPECT_EQ(TelnetLineColouring(spot40, false).Kind, TTelnetLineColour::None);
    EXPECT_EQ(TelnetLineColouring("To ALL de W1AW: QST", true).Kind, TTelnetLineColour::Announce);
    EXPECT_EQ(TelnetLineColouring("WWV de W0MU <18>: SFI=70", true).Kind, TTelnetLineColour::WWV);
    EXPECT_EQ(TelnetLineColouring("K1ABC de W1AW: hello", true).Kind, TTelnetLineColour::Talk);
    // The announcement prefix is case-sensitive but the talk test is not, so this line falls
    // through to talk.
    EXPECT_EQ(TelnetLineColouring("to all de w1aw: lower case is no announce", true).Kind, TTelnetLineColour::Talk);
    EXPECT_EQ(TelnetLineColouring("plain text", true).Kind, TTelnetLineColour::None);
    // Talk needs text before "de" and a colon after it; the next two lines each lack one of these.
    EXPECT_TRUE(IsTalkMessageLine("N0CALL de DL1AAA: test"));
    EXPECT_FALSE(IsTalkMessageLine("N0CALL de DL1AAA test"));
    EXPECT_FALSE(IsTalkMessageLine("DE DL1AAA: no text before"));
}

TEST(ClusterRules, MacroLines)
{
    using S = TMacroStep;
    // True marks a bracketed command, whose name is put in upper case; false marks text to send.
    // Only a closed pair counts: "a[X]b[Y" gives "a", the command X and the text "b[Y". Empty
    // pieces make no step.
    const std::vector<std::pair<QString, std::vector<S>>> cases = {
        {"SH/DX", {{false, "SH/DX"}}},
        {"[CLEAR]DX/20", {{true, "CLEAR"}, {false, "DX/20"}}},
        {"[connect]", {{true, "CONNECT"}}},
        {"a[X]b[Y", {{false, "a"}, {true, "X"}, {false, "b[Y"}}},
        {"[ no close", {{false, "[ no close"}}},
        {"", {}},
    };
    for (const auto& [line, expect] : cases)
        EXPECT_EQ(SplitMacroLine(line), expect) << line.toStdString();
    TMacroWords w;
    w.Call = "K1ABC";
    // 14025.5 kHz goes up to 14026 and 14024.5 down to 14024. Both are needed: rounding halves up
    // would pass the first, cutting off would pass the second.
    w.TxHz = 14025500;  // a half: to the even number
    w.Mode = "CW";
    w.Band = "20M";
    EXPECT_EQ(ReplaceMacroWords("DX [KHZ] [CALL] [MODE] [BAND]", w), "DX 14026 K1ABC CW 20M");
    w.TxHz = 14024500;
    EXPECT_EQ(ReplaceMacroWords("[KHZ]", w), "14024");
    // The first connection's section has no number in its name; the third's does.
    EXPECT_EQ(TelnetMacroSection(1), "TelnetMacros");
    EXPECT_EQ(TelnetMacroSection(3), "Telnet3Macros");
}

TEST(ClusterRules, TelnetSpotLines)
{
    TSpotModes modes;
    TSpot spot;
    QString line = "DX de W3LPL:     14025.0  K1ABC        up 5";
    // The columns are fixed: the time has to start at index 70, so the line is padded before it is
    // added.
    line = line.leftJustified(70) + "1234Z";
    EXPECT_TRUE(ParseTelnetSpotLine(line, spot, modes));
    EXPECT_EQ(spot.GetDXCall(), "K1ABC");
    EXPECT_EQ(spot.Freq, 14025000u);
    // Cut to 69 characters, the line loses its time and is refused.
    EXPECT_FALSE(ParseTelnetSpotLine(line.left(69), spot, modes));
    // An answer line ending ">*" takes nothing.
    const QString answer = QString("  14025.0  K1ABC       9-Jun-2026 1234Z  up 5").leftJustified(69) + ">";
    EXPECT_FALSE(ParseTelnetSpotLine(answer + "*", spot, modes));
    // Long enough, but without the fields of a spot: length alone does not make a line valid.
    EXPECT_FALSE(ParseTelnetSpotLine(QString("XYZ").leftJustified(80, 'x') + ">", spot, modes));
}
