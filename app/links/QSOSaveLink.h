#pragma once
// Kavro3's wiring of saving from the QSO entry window (qso/save): the
// window's save, print-queue, internal-callbook and edit-mode hooks and
// the exchange hooks of the outside-program links, on LogModule().
void InstallQSOSaveLink();
