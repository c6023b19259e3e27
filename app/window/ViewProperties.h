#pragma once
// What a view keeps of the main window: the 69 component properties, the
// order in which the tool windows of ticked menu items are opened again,
// and the display values of the grid, the statistics and the cluster.
#include "Utils/settings/Utils_Color.h"
#include "Utils/station/MyData.h"
#include <QString>
#include <QStringList>
#include <utility>

class TZrIniFile;

// "component.property", in the order views store them.
const QStringList& MainFormViewProperties();
// The menu items whose windows a view reopens, in order (the contest
// windows and the items after the search-log re-read are separate lists).
const QStringList& ViewReopenItems();
const QStringList& ViewReopenContestItems();
const QStringList& ViewReopenLateItems();
// The windows a view closes, in the order they are freed (names as
// CreateAndShowForm takes them); the contest windows after them.
const QStringList& ViewCloseOrder();
const QStringList& ViewCloseContestOrder();
// The windows whose settings a view save writes, in order (the contest
// windows last); each stays open.
const QStringList& ViewSaveOrder();
// The outside programs a view may start, in order: menu item and view section.
const QList<std::pair<QString, QString>>& ViewAutoStartPrograms();

// The display values a view keeps for the log grid, the statistics and the
// cluster (sections GridForm, StatisticForm and ClusterForm), read at each
// view load (the statistic colours go on to StatColors()). Colours are the
// settings' colour numbers (blue in the high byte) or identifiers; a text
// that is no colour keeps the default.
struct TViewDisplayValues : TStatColors {
    bool ZebraMenu_Checked = false, QSLColorMenu_Checked = false, QSLPictureMenu_Checked = false;
    TColor RColor = 15780518, SColor = 32768, RSColor = 12639424, SQSLRequestColor = 65280, NColor = 12632256;
    bool OnlyPaperQSLColorMenu_Checked = false, UseColorLoTWMenu_Checked = false, UseColoreQSLMenu_Checked = false,
         UseColorClublogMenu_Checked = false, UseColorHamlogMenu_Checked = false;
    TColor R_LoTW_Color = 16777215, R_eQSL_Color = 16777215, R_Clublog_Color = 16777215, R_Hamlog_Color = 16777215;
    TColor SelectQSOColor = 255;
    bool HighlightCallMenu_Checked = false, HighlightSpotsOnFreqMenu_Checked = true,
         UseGridFontForSpotsMenu_Checked = false;
};
TViewDisplayValues ReadViewDisplayValues(const TZrIniFile& viewIni);
// The values of the view loaded last (program-wide; the defaults before).
TViewDisplayValues& ViewDisplayValues();
