#include "radio/TrxData.h"
