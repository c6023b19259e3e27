#include "QSOSaveLink.h"
#include "qso/save/QSOEntrySave.h"

void InstallQSOSaveLink(std::function<TLogDataModule*()> module) { InstallQSOEntrySave(std::move(module)); }
