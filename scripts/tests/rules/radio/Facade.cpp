/*
 * ShowFailure passes the text it gets straight on to MSG.
 */
#include "radio/drivers/BackEnd.h"
void ShowFailure(const QString& text) { MSG(text); }
