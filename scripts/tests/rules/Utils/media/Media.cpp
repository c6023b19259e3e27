#include "Utils/settings/Settings.h"
#include "Utils/media/Media.h"
