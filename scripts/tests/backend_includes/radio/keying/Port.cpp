/*
 * Open makes one ReportBackEndFailure call, whose text argument contains that function's own name.
 */
#include "Port.h"
#include "radio/RadioHooks.h"
#include "SenderWindow.h"
#include "KeyerPanel.h"
void Open() { ReportBackEndFailure({}, 0, "ReportBackEndFailure(" ); }
