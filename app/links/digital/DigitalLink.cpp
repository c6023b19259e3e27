/*
 * Connects the digital-mode window to the radio, the hot keys, the settings steps, the contest
 * macros and the current call. The installer registers the window's class and view save, then four
 * helpers fill the hook tables of those parts. The hooks ask DigitalForm() at the moment of the
 * call, so they can be installed before the window exists and stay valid after it closes.
 * DigitalNewQSOMode is called from outside instead and reads the radio's digital mode while the
 * window is active.
 */
#include "DigitalLink.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "contest/ContestMacros.h"
#include "contest/ContestMainForm.h"
#include "controls/Language.h"
#include "controls/VirtualKeys.h"
#include "digital/window/DigitalForm.h"
#include "log/LogHost.h"
#include "qso/call/ActiveCall.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include <QAction>
#include <QPointer>

namespace {
// The window was active when the radio switch began.
bool gDigitalWasActive = false;

// A closed window counts as not active, so callers need no null test of their own.
bool digitalActive() { return DigitalForm() && DigitalForm()->ActiveDigital(); }

void fillFormHooks()
{
    TDigitalFormHooks& h = DigitalFormHooks();
    h.OpenClockWindow = [] {
        if (MainMenu())
            MainMenu()->RunWindowCommand(QStringLiteral("ClockMenu"), true);
    };
}

void fillRadioSide()
{
    RadioHooks().IsDigWinActive = digitalActive;
    TRadioWindowSlots& windows = RadioWindowSlots();
    windows.DigitalRxFreqChange = [] {
        if (DigitalForm())
            DigitalForm()->RxFreqChangeProc();
    };
    windows.DigitalMode = [] {
        if (DigitalForm())
            DigitalForm()->ModeChangeProc();
    };
    // The engine stops before the active radio changes and starts after it.
    windows.DigitalActiveChanging = [](bool before) {
        TDigitalForm* f = DigitalForm();
        if (!f)
            return;
        if (before) {
            // The state is remembered here because the stop below wipes it. With an active engine,
            // the call with true stores true and stops it, and the call with false clears the flag
            // and starts it again. If it was off before, the second call does nothing.
            gDigitalWasActive = f->ActiveDigital();
            if (gDigitalWasActive)
                f->SetActiveDigital(false);
        } else if (gDigitalWasActive) {
            gDigitalWasActive = false;
            f->SetActiveDigital(true);
        }
    };
}

void fillCommands()
{
    TKeyWindowSlot& slot = HotKeyWindows().Digital;
    slot.Window = []() -> QWidget* { return DigitalForm(); };
    slot.HotKeys = [](int id) { return DigitalForm() && DigitalForm()->HotKeys(id); };
    slot.KeyDown = [](QObject*, uint16_t& key, TShiftState shift) {
        TDigitalForm* f = DigitalForm();
        if (!f)
            return;
        // The router works with virtual key codes and the window with Qt keys, hence the
        // conversion. Setting the key to 0 reports it as used up, so the caller must look at the
        // changed value.
        const QKeyCombination qt = VirtualKeyToQtKey(key);
        if (f->PreviewKey(qt.key(), ShiftStateToQtModifiers(shift)))
            key = 0;
    };
    TMainCommandHooks& main = MainCommandHooks();
    main.AppendDigitalText = [](const QString& text) {
        if (DigitalForm())
            DigitalForm()->AddTextToTxWindow(text, false);
    };
    main.RestartDigitalEngine = [] {
        if (TDigitalForm* f = DigitalForm()) {
            f->SetActiveDigital(false);
            f->SetActiveDigital(true);
        }
    };
    // The earlier hook is copied into the capture before it is replaced, so the steps chain and
    // those installed first run first.
    main.SetupStep = [previous = main.SetupStep](const QString& step) {
        if (previous)
            previous(step);
        if (step == QLatin1String("DigitalEngineRestart") && MainCommandHooks().RestartDigitalEngine) {
            MainCommandHooks().RestartDigitalEngine();
        } else if (step == QLatin1String("DigitalOffset") && Trx()) {
            TZrIniFile* view = MainFormWindow() ? MainFormWindow()->ViewIni.get() : nullptr;
            // Without a view file, or without the entry in it, the offset is 0, which is still
            // written to both radios and so replaces an older value.
            const int offset =
                view ? view->ReadInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalOffset"), 0) : 0;
            for (int r = 1; r <= 2; ++r)
                Trx()->TrxData(r).SetDigitalFreqOffset(offset);
        }
    };
    TContestMacrosHooks& contest = ContestMacrosHooks();
    contest.DigitalAddTextToTxWindow = [](const QString& text, bool clear) {
        // With the window closed the text is dropped after the message; it is not kept for a later
        // opening.
        if (DigitalForm())
            DigitalForm()->AddTextToTxWindow(text, clear);
        else
            MSG(QStringLiteral("For send open Digital window!"), QStringLiteral("Warning!"), MB_OK | MB_ICONWARNING);
    };
    contest.DigitalWindowActive = digitalActive;
}

void fillCallSide()
{
    ActiveCallHooks().SetDigitalWindowCall = [](const QString& call, const QString& defaultReport) {
        if (DigitalForm())
            DigitalForm()->SetCallBoxText(call, defaultReport);
    };
    ContestWindowHooks().SetDigitalWindowCall = [](const QString& call) {
        if (DigitalForm())
            DigitalForm()->SetCallBoxText(call);
    };
}
}  // namespace

void DigitalNewQSOMode(TNewQSORadioData& data)
{
    // Mode and submode are taken from the same active radio in one go, so the pair stays
    // consistent.
    if (digitalActive() && Trx()) {
        const TTrxData& active = Trx()->Active();
        data.Mode = active.ModeNameDigitalWindow;
        data.SubMode = active.SubModeNameDigitalWindow;
    }
}

void InstallDigitalLink(TMainForm&)
{
    RegisterFormClass(QStringLiteral("TDigitalForm"), [](QWidget* owner) -> QWidget* {
        // A second request gets the present window and skips the translation, which a new window
        // goes through once. An empty language path leaves the built-in texts.
        if (TDigitalForm* f = DigitalForm())
            return f;
        auto* f = new TDigitalForm(owner, MainFormWindow() ? MainFormWindow()->ViewIni.get() : nullptr);
        const QString file = LanguageFilePath();
        if (!file.isEmpty())
            TranslateComponent(f, file, true);
        return f;
    });
    RegisterFormViewSave(QStringLiteral("TDigitalForm"), [](QWidget* w) {
        if (auto* form = dynamic_cast<TDigitalForm*>(w))
            form->SaveToView();
    });
    fillFormHooks();
    fillRadioSide();
    fillCommands();
    fillCallSide();
}
