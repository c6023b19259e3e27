#pragma once
// What a view keeps of the main window: the 69 component properties, and
// the order in which the tool windows of ticked menu items are opened again.
#include <QString>
#include <QStringList>
#include <utility>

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
// The outside programs a view may start, in order: menu item and view section.
const QList<std::pair<QString, QString>>& ViewAutoStartPrograms();
