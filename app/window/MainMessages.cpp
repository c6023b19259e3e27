#include "MainMessages.h"
#include "MainCommands.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/SaveRestoreFormUnit.h"
#include <QApplication>
#include <QWidget>

TMainMessageHooks& MainMessageHooks()
{
    static TMainMessageHooks hooks;
    return hooks;
}

uint32_t CwTypeMessage()
{
    static const uint32_t id = RegisterWindowMessageZr(QStringLiteral("CwType_Message"));
    return id;
}

uint32_t AALCWMessage()
{
    static const uint32_t id = RegisterWindowMessageZr(QStringLiteral("AAL_CW"));
    return id;
}

uint32_t MMTTYMessage()
{
    static const uint32_t id = RegisterWindowMessageZr(QStringLiteral("MMTTY"));
    return id;
}

TCwTypeAction CwTypeHookAction(intptr_t wParam)
{
    const int code = int(wParam & 0xFF);
    TCwTypeAction a;
    a.SaveQSO = code == 0x80 || code == 0x81;
    a.ReadData = code == 0x83;
    a.PostAALCW = true;
    a.Handled = true;
    return a;
}

TCwTypeAction CwTypeWindowAction(intptr_t wParam)
{
    const int code = int(wParam & 0xFF);
    TCwTypeAction a;
    if (code < 0x80)
        return a;
    a.ReadData = code >= 0x81 && code <= 0x84;
    a.SaveQSO = code <= 0x82;
    a.PostAALCW = true;
    return a;
}

namespace {
// Runs what a code asks of the DXSoft link, then tells this program's
// own windows (never other programs': they are not addressed here).
void runCwTypeAction(const TCwTypeAction& a, const TZrMessageEvent& message)
{
    const TMainMessageHooks& hooks = MainMessageHooks();
    const bool link = hooks.DXSoftLinkExists && hooks.DXSoftLinkExists();
    if (a.ReadData && link && hooks.GetDataFromDXSoft)
        hooks.GetDataFromDXSoft(message.LParam);
    if (a.SaveQSO && link && hooks.SaveQSOFromDXSoft)
        hooks.SaveQSOFromDXSoft();
    if (a.PostAALCW)
        for (QWidget* w : QApplication::topLevelWidgets())
            PostMessageZr(w, AALCWMessage(), message.WParam, 1);
}
}  // namespace

bool MainAppMessage(QObject* target, TZrMessageEvent& message)
{
    (void)target;
    if (message.Msg == MMTTYMessage()) {
        // Handled stays false: the message goes on to its target.
        if (MainMessageHooks().MessageFromMMTTY)
            MainMessageHooks().MessageFromMMTTY(message);
        return false;
    }
    if (message.Msg == CwTypeMessage()) {
        const TCwTypeAction a = CwTypeHookAction(message.WParam);
        runCwTypeAction(a, message);
        return a.Handled;
    }
    return false;
}

void MainWndProc(TZrMessageEvent& message)
{
    if (message.Msg == CwTypeMessage())
        runCwTypeAction(CwTypeWindowAction(message.WParam), message);
}

TGlobalHotKeyAction GlobalHotKeyAction(const QString& id)
{
    TGlobalHotKeyAction a;
    // The F-key ids first, then the modifier ids, then the six command keys.
    bool number = false;
    const int code = id.toInt(&number);
    if (number && (code == 27 || (code >= 112 && code <= 123))) {
        a.Kind = TGlobalHotKeyAction::akKey;
        a.Key = uint16_t(code);
        return a;
    }
    for (const auto& [prefix, modifier] : {std::pair{"cVK_F", TShiftStateItem::ssCtrl}, std::pair{"aVK_F", TShiftStateItem::ssAlt}}) {
        const QString p = QString::fromLatin1(prefix);
        if (id.startsWith(p)) {
            bool ok = false;
            const int n = id.mid(p.size()).toInt(&ok);
            if (ok && n >= 1 && n <= 12) {
                a.Kind = TGlobalHotKeyAction::akKey;
                a.Key = uint16_t(111 + n);
                a.Shift = modifier;
                return a;
            }
        }
    }
    static const std::pair<int, const char*> commands[] = {{19, "PAUSE"}, {44, "SNAPSHOT"}, {106, "MULTIPLY"},
                                                           {107, "ADD"},  {109, "SUBTRACT"}, {145, "SCROLL"}};
    if (number)
        for (const auto& [c, key] : commands)
            if (c == code)
                a.CommandKey = QString::fromLatin1(key);
    return a;
}

void DispatchGlobalHotKey(const QString& id)
{
    TMainCommands* commands = MainCommands();
    if (!commands)
        return;
    const TGlobalHotKeyAction a = GlobalHotKeyAction(id);
    if (a.Kind == TGlobalHotKeyAction::akKey) {
        if (a.Key == 27 && MainMessageHooks().GridSearchEscape && MainMessageHooks().GridSearchEscape())
            return;
        uint16_t key = a.Key;
        commands->FormKeyDown(nullptr, key, a.Shift);
        return;
    }
    QString text;
    const TZrIniFile* ini = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    if (!a.CommandKey.isEmpty() && ini)
        text = ini->ReadString(QStringLiteral("HotKeys"), a.CommandKey, QString());
    commands->DoKeyCommand(text);
}

int MoveOpenFormsWithMainWindow(QWidget* mainWindow, QPoint oldPos, QSize oldSize, QPoint newPos, QSize newSize,
                                bool ctrlHeld)
{
    if (newSize != oldSize || ProgramState() != psWorking || !ctrlHeld)
        return 0;
    const QPoint delta = newPos - oldPos;
    if (delta.isNull())
        return 0;
    int moved = 0;
    for (const QPointer<QWidget>& w : OpenFormsList())
        if (w && w != mainWindow && w->isVisible()) {
            w->move(w->pos() + delta);
            ++moved;
        }
    return moved;
}
