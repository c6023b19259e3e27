/*
 * Connects the current call to the main window through callbacks. None of them keeps a window
 * pointer: they ask for the main window when they run and do nothing while there is none. A single
 * caption object, made on first use, serves both the profile hook and RefreshMainFormCaption.
 */
#include "ActiveCallLink.h"
#include "Links.h"
#include "app/window/MainForm.h"
#include "app/window/TimersKavro.h"
#include "controls/CaptionPanelZr.h"
#include "controls/VirtualKeys.h"
#include "app/window/MainBlock.h"
#include "exchange/ExchangeHooks.h"
#include "qso/call/ActiveCall.h"
#include "qso/call/CallSignKey.h"
#include "qso/call/MainFormCaption.h"
#include "Utils/station/MyData.h"
#include <QPointer>

namespace {
// Null while there is no main window or it has no timers yet, so callers test the result.
TTimersKavro* linkedTimers()
{
    TMainForm* form = MainFormWindow();
    return form ? form->Timers.get() : nullptr;
}

TMainFormCaption& mainFormCaption()
{
    static TMainFormCaption caption;
    return caption;
}
}  // namespace

void InstallActiveCallLink()
{
    CreateActiveCall();
    TActiveCallHooks& hooks = ActiveCallHooks();
    hooks.DisableLookupTimers = [] {
        if (TTimersKavro* timers = linkedTimers()) {
            timers->SearchInLocalBaseTimer.stop();
            timers->SearchInInternetBaseTimer.stop();
        }
    };
    hooks.EnableLookupTimers = [] {
        if (TTimersKavro* timers = linkedTimers()) {
            timers->SearchInLocalBaseTimer.start();
            timers->SearchInInternetBaseTimer.start();
        }
    };
    // Calls the timer's search handler directly instead of waiting for the timer to expire.
    hooks.RunInternetLookupNow = [] {
        TTimersKavro* timers = linkedTimers();
        if (timers && timers->OnInternetSearch)
            timers->OnInternetSearch();
    };

    TMainFormCaption& caption = mainFormCaption();
    caption.OnSetCaption = [](const QString& text) {
        // An unchanged text ends here, which spares setting the title and repainting the caption
        // panel.
        TMainForm* window = MainFormWindow();
        if (!window || text == window->windowTitle())
            return;
        window->setWindowTitle(text);
        if (window->CaptionPanel)
            window->CaptionPanel->update();
    };
    // The station data announces a new profile; what was there runs too.
    auto previous = StationHooks().ProfileChanged;
    // The earlier handler is held by value, because this assignment replaces it in the hook. It
    // runs first, then the caption gets the new profile. Installing twice would chain this handler
    // onto itself.
    StationHooks().ProfileChanged = [previous] {
        if (previous)
            previous();
        mainFormCaption().SetProfile(MyData().FProfile);
    };

    // The exchange windows' operator calls: the Qt key alone (they get no scan code).
    ExchangeHooks().CallSignKeyTranslation = [](int key, int modifiers, QChar typed) {
        const auto mods = Qt::KeyboardModifiers(modifiers);
        return TranslateTypedCallSignChar(CallSignKeyState(QStringLiteral("TExportForm")), cskCall,
                                          CallSignKeyOfQtKey(key, mods), QtModifiersToShiftState(mods), typed);
    };
}

void RefreshMainFormCaption()
{
    // Only once the link is installed (Kavro3; not the main window's own tests).
    if (!mainFormCaption().OnSetCaption)
        return;
    mainFormCaption().SetCaption();
}
