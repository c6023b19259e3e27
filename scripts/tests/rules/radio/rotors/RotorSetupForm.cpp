/*
 * Save stores nothing and only calls MSG with a fixed text.
 */
#include "Rotor.h"
void Save() { MSG(QStringLiteral("Can not save")); }
