#pragma once
// Kavro3's settings pieces of this folder, installed by main(): the secret
// store's opening (MainFormHooks().OpenSecretStore), the service pages of
// the settings dialog, the outside-program setup and "Use Ham CAP" menu
// commands.
void InstallSettingsLink();
