#pragma once
// Kavro3's end of the QSL services: the log module, the answer pages, the
// download menu items and the log reopen for exchange's QSL hooks; the
// synchronisation registered with the import window and the confirmation
// downloads' hand-over to ImportFromFile; the real-time uploads of a new
// QSO (AutoSend) and their senders waited for at shut-down; the user lists at
// start-up and their window by class name; the upload, download and
// synchronisation items of the main menu.
#include <QString>
#include <cstdint>

class TMainForm;
struct TLogListener;

// Once, from the main window's seams step.
void InstallQSLLink(TMainForm& form);

// The destination bit of a real-time service name ("eQSL", "HRDlog",
// "ClubLog", "QRZCOM"); 0 for any other.
uint64_t RealTimeServiceDestination(const QString& service);

// The real-time uploads of a new QSO, a step of the log's follow-up: to
// eQSL, HRDlog, Club Log and the QRZ logbook, in this order, each whose
// "AutoSend" is set in the QSL-service settings file.
TLogListener RealTimeUploads();
