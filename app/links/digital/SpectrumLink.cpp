/*
 * Registers a factory and a view saver for each of two windows under their class names. A factory
 * makes the window, puts callbacks to it into the shared radio window slots, and empties those
 * slots when the window is destroyed. The waterfall speed hook is set once and depends on neither
 * window.
 */
#include "SpectrumLink.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/settings/ServicePages.h"
#include "app/window/MainForm.h"
#include "digital/spectrum/BeaconsForm.h"
#include "digital/spectrum/FFTColors.h"
#include "digital/spectrum/RadioSpectrumForm.h"
#include <QPointer>

void InstallSpectrumLink(TMainForm& form)
{
    TMainForm* main = &form;
    RegisterFormClass(QStringLiteral("TBeaconsForm"), [main](QWidget* owner) -> QWidget* {
        auto* beacons = new TBeaconsForm(owner, main->MainIni.get(), main->ViewIni.get());
        // The slot keeps a QPointer, not the bare pointer: it turns null when the window is
        // destroyed, so a radio change arriving then does nothing instead of reaching a dead
        // object.
        QPointer<TBeaconsForm> window(beacons);
        RadioWindowSlots().Beacons = [window] {
            if (window)
                window->GlobalCatProc();
        };
        QObject::connect(beacons, &QObject::destroyed, [] { RadioWindowSlots().Beacons = nullptr; });
        return beacons;
    });
    RegisterFormViewSave(QStringLiteral("TBeaconsForm"), [](QWidget* w) {
        // The saver gets a plain QWidget, so the cast decides; a widget of another class is passed
        // over.
        if (auto* beacons = qobject_cast<TBeaconsForm*>(w))
            beacons->SaveViewSettings();
    });
    RegisterFormClass(QStringLiteral("TRadioSpectrumForm"), [main](QWidget* owner) -> QWidget* {
        auto* spectrum = new TRadioSpectrumForm(owner, main->ViewIni.get());
        QPointer<TRadioSpectrumForm> window(spectrum);
        TRadioWindowSlots& windows = RadioWindowSlots();
        windows.Spectrum = [window] {
            if (window)
                window->GlobalCatProc();
        };
        // The new active radio's settings once the switch is done.
        windows.SpectrumActiveChanging = [window](bool before) {
            if (window && !before)
                window->SetupRadioSpectrum();
        };
        QObject::connect(spectrum, &QObject::destroyed, [] {
            RadioWindowSlots().Spectrum = nullptr;
            RadioWindowSlots().SpectrumActiveChanging = nullptr;
        });
        return spectrum;
    });
    RegisterFormViewSave(QStringLiteral("TRadioSpectrumForm"), [](QWidget* w) {
        if (auto* spectrum = qobject_cast<TRadioSpectrumForm*>(w))
            spectrum->SaveViewSettings();
    });
    ServicePagesHooks().WaterfallSpeedChanged = SetWaterfallSpeedOfOpenPanels;
}
