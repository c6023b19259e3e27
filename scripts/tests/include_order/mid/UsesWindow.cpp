#include "mid/window/Window.h"
