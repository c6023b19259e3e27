#pragma once
#include "mid/window/Window.h"
