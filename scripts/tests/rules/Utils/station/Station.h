#pragma once
#include "Utils/core/Core.h"
#include "Utils/db/Layer.h"
#include "Utils/net/Net.h"
#include "Utils/media/Media.h"
