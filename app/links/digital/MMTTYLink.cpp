/*
 * Sets the main window's MMTTY message hook to pass events to the engine.
 */
#include "MMTTYLink.h"
#include "app/window/MainMessages.h"
#include "digital/engines/MMTTYEngine.h"

void InstallMMTTYLink()
{
    MainMessageHooks().MessageFromMMTTY = [](TZrMessageEvent& message) { return MessageFromMMTTY(message); };
}
