#pragma once
// What the DX cluster window reaches above spots/ or in windows still to
// come. Every member may stay empty; the comment says what empty means.
#include "Utils/core/Utils_DateTime.h"
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QPoint;
class QWidget;
class QFont;

struct TClusterHooks {
    // Opens an address (one argument). Empty: OpenURLInDefaultBrowser.
    std::function<void(const QString& url)> OpenURL;
    // The maps: their spot lines emptied, one spotter-to-DX line added,
    // repainted, the who-spotted-me points emptied. Empty: no maps open.
    std::function<void()> ClearSpotsOnMaps;
    std::function<void(const QString& dxCall, const QString& spotter, TDateTime time, uint64_t freqHz)> AddSpotOnMaps;
    std::function<void()> RepaintMaps;
    std::function<void()> ClearWhoSpotMe;
    // The worked/confirmed hint of a call beside a grid cell (its rectangle
    // in screen coordinates, so the hint can go left of or above it), and
    // closing it. Empty: no such hint.
    std::function<void(QWidget* owner, const QString& call, const QRect& screenCellRect)> ShowWkdCfmHint;
    std::function<void()> CloseWkdCfmHint;
    // The band review windows' grids: their font changed (row heights
    // anew). Empty: none open.
    std::function<void()> BandReviewFontChanged;
    // The macro editor for one button, modal: section, ident "F" + k, the
    // button's font. Empty: no editor.
    std::function<void(QWidget* owner, const QString& section, const QString& ident, const QFont& font)> EditMacro;
    // The open contest's modes (narrowing a spot line's mode). Empty: none.
    std::function<QStringList()> ContestModes;
    // The main window's key handler; true when it took the key. Empty: none.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> MainFormKeyDown;
    // The main settings dialog, the spot server settings, the spotter
    // collector. Empty: nothing opens.
    std::function<void()> ShowSetup;
    std::function<void()> ShowNorwickSetup;
    std::function<void()> SpotterCollector;
    // A QSO entry edit of a log field (11 name, 12 QTH, 14 via). Empty: none.
    std::function<void(int logField, const QString& text)> SetQSOEntryLogField;
    // The contest window's note field (the send-spot window's "[INFO]" while
    // the contest window owns the current call). Empty: no contest window.
    std::function<QString()> ContestNote;
    // The log's time format. Empty: "hh:mm".
    std::function<QString()> LogTimeFormat;
};
TClusterHooks& ClusterHooks();
