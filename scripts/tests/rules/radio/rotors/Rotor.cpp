/*
 * Turn only calls MSG with a fixed text.
 */
#include "Rotor.h"
void Turn() { MSG(QStringLiteral("Rotor lost")); }
