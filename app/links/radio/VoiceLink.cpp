/*
 * Fills hook tables and registers two window factories, so that the hot keys, the contest macros
 * and the auto CQ chain reach the voice keyer without holding a pointer to it. The handlers look
 * the window up through VoiceForm() each time they run, so each of them must cope with there being
 * none. The macro file and the view settings are likewise taken from the main form at the moment
 * of the call, and come out null without a main form.
 */
#include "VoiceLink.h"
#include "CWLink.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "contest/ContestMacros.h"
#include "contest/ContestMainForm.h"
#include "qso/call/ActiveCall.h"
#include "radio/window/FreqForm.h"
#include "radio/cw/CWForm.h"
#include "radio/voice/RecorderForm.h"
#include "radio/voice/VoiceForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include <QCoreApplication>
#include <QDir>
#include <QPointer>

void InstallVoiceLink(TMainForm&)
{
    TVoiceFormHooks& h = VoiceFormHooks();
    h.MacrosFile = []() -> TZrIniFile* { return MainFormWindow() ? MainFormWindow()->VoiceMacrosIni.get() : nullptr; };
    h.ContestWindowExists = [] { return TContestMainForm::Instance() != nullptr; };

    RegisterFormClass(QStringLiteral("TVoiceForm"), [](QWidget* owner) -> QWidget* {
        // An existing window is handed back instead of a second one being made, so the owner
        // passed in counts only for a new window.
        if (TVoiceForm* f = VoiceForm())
            return f;
        return new TVoiceForm(owner, MainFormWindow() ? MainFormWindow()->ViewIni.get() : nullptr);
    });
    // Delmique records into the data folder's VoiceMacros/ on the voice
    // keyer's devices.
    RegisterFormClass(QStringLiteral("TRecorderForm"), [](QWidget* owner) -> QWidget* {
        if (TRecorderForm* f = RecorderForm())
            return f;
        TZrIniFile* view = MainFormWindow() ? MainFormWindow()->ViewIni.get() : nullptr;
        // The folder is always passed, while a device option is added only when the view has a
        // name stored for it. An empty setting therefore gives no option at all rather than an
        // option with a blank value.
        QStringList args = {QStringLiteral("--folder"),
                            QDir(MainFormWindow() ? MainFormWindow()->DataFolder() : QString()).filePath(QStringLiteral("VoiceMacros"))};
        if (view) {
            const QString in = view->ReadString(QStringLiteral("VoiceForm"), QStringLiteral("InputBox_Text"), QString());
            const QString out = view->ReadString(QStringLiteral("VoiceForm"), QStringLiteral("OutputBox_Text"), QString());
            if (!in.isEmpty())
                args << QStringLiteral("--input") << in;
            if (!out.isEmpty())
                args << QStringLiteral("--output") << out;
        }
        return new TRecorderForm(owner, QCoreApplication::applicationDirPath(), args, view);
    });

    TKeyWindowSlot& slot = HotKeyWindows().Voice;
    slot.Window = []() -> QWidget* { return VoiceForm(); };
    slot.HotKeys = [](int id) { return VoiceForm() && VoiceForm()->HotKeys(id); };
    slot.KeyDown = [](QObject*, uint16_t& key, TShiftState shift) {
        TVoiceForm* f = VoiceForm();
        if (!f)
            return;
        // These are virtual-key codes: 0x1B is Escape, and 0x70 to 0x7B are F1 to F12, which
        // become buttons 1 to 12 (0x70 - 0x6F = 1, 0x7B - 0x6F = 12). Setting key to 0 tells the
        // caller that it was used; other keys are left unchanged.
        if (key == 0x1B) {
            f->EscClick(KeyModifierBits(shift));
            key = 0;
        } else if (key >= 0x70 && key <= 0x7B) {
            f->ButtonClick(key - 0x6F, KeyModifierBits(shift));
            key = 0;
        }
    };
    ContestMacrosHooks().VoicePlayFileForMacros = [](const QString& text) {
        if (VoiceForm())
            VoiceForm()->PlayFileForMacros(text);
        else
            MSG(QStringLiteral("For play file open Voice window!"), QStringLiteral("Warning!"), MB_OK | MB_ICONWARNING);
    };
    ChainAutoCQWindow(
        TAutoCQWindow::Voice, [] { return VoiceForm() && VoiceForm()->AutoCQ(); },
        [] {
            if (VoiceForm())
                VoiceForm()->SetAutoCQ(false);
        });
}
