#include "Utils/station/Station.h"
#include "Utils/db/Layer.h"
