#pragma once
#include "Utils/core/Core.h"
