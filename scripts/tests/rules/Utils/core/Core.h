#pragma once
#include "Utils/settings/Settings.h"
