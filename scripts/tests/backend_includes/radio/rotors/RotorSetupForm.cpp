#include "Rotor.h"
#include "radio/TrxData.h"
