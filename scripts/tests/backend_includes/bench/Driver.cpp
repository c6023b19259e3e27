/*
 * Measure makes a single call to ReportBackEndFailure and nothing else.
 */
#include "radio/RadioHooks.h"
void Measure() { ReportBackEndFailure({}, 0, ""); }
