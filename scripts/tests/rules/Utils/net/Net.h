#pragma once
#include "Utils/core/Core.h"
// #include "Utils/db/Layer.h" is no include
