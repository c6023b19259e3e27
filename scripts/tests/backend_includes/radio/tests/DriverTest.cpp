/*
 * Fake does nothing but call ReportBackEndFailure once.
 */
#include "radio/TrxData.h"
void Fake() { ReportBackEndFailure({}, 0, ""); }
