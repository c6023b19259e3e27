/*
 * Hands the whole installation on to InstallQSOEntrySave in qso/save.
 */
#include "QSOSaveLink.h"
#include "qso/save/QSOEntrySave.h"

void InstallQSOSaveLink() { InstallQSOEntrySave(); }
