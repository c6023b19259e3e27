#pragma once
// Kavro3's wiring of the MMTTY engine: the application's message hook hands
// every "MMTTY" message to the running MMTTY engine.
void InstallMMTTYLink();
