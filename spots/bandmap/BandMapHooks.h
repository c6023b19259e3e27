#pragma once
// What the band maps reach above spots/. Every member may stay empty; the
// comment says what empty means.
#include <QString>
#include <Qt>
#include <cstdint>
#include <functional>

class QWidget;

struct TBandMapHooks {
    // The main window's general settings dialog. Empty: nothing opens.
    std::function<void(QWidget* sender)> ShowSetup;
};
TBandMapHooks& BandMapHooks();

// The main window's key handler (ProgramServices().MainKeyDown) for a key
// of a spot window (a band map; the cluster windows with the cluster window
// as sender); AltGr counts as Alt. False when the service is empty or the
// main window did not take the key.
bool SpotWindowKeyToMainForm(QWidget* sender, int key, Qt::KeyboardModifiers modifiers);
