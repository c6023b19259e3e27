#include "mid/window/Window.h"
#include "mid/other/Other.h"
