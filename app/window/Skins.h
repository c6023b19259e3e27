#pragma once
// The look of the program's windows: a skin is a Qt style sheet (*.qss) of
// the program folder's Skins/ (skin mode 1), a visual style a Qt style by
// name (skin mode 2).
#include <QString>
#include <QStringList>

// The skin files of <programFolder>Skins/, by name.
QStringList SkinFileNames(const QString& programFolder);
// The skin of that file name (empty or not shipped: the first skin found)
// applied to every window; false when there is none or it cannot be read.
bool ApplySkin(const QString& programFolder, const QString& skinName);
// The style of that name ("Windows" when empty) applied to every window;
// false for a name the system has no style of.
bool ApplyVisualStyle(const QString& styleName);
