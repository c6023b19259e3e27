#include "radio/keying/KeyerPanel.h"
#include "radio/TrxData.h"
// The facade shows what its back ends report.
const char* Name() { return "ReportBackEndFailure("; }
