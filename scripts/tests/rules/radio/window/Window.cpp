/*
 * Click only calls MSG with a fixed text.
 */
#include "radio/drivers/BackEnd.h"
void Click() { MSG(QStringLiteral("A window shows its box")); }
