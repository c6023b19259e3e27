#pragma once
// What the band maps reach above spots/. Every member may stay empty; the
// comment says what empty means.
#include <QString>
#include <Qt>
#include <cstdint>
#include <functional>

class QWidget;

struct TBandMapHooks {
    // A spot into QSO entry, the radio tuned when goToFreq (the main
    // window's InsertSpot). Empty: nothing is taken.
    std::function<void(const QString& call, const QString& info, uint64_t freqHz, const QString& mode, bool goToFreq)>
        InsertSpot;
    // The main window's key handler with the map as sender; true when it
    // took the key. Empty: none.
    std::function<bool(QWidget* sender, int key, Qt::KeyboardModifiers modifiers)> MainFormKeyDown;
    // The main window's general settings dialog. Empty: nothing opens.
    std::function<void(QWidget* sender)> ShowSetup;
};
TBandMapHooks& BandMapHooks();
