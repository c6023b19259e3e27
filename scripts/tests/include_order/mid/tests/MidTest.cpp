#include "mid/Mid.h"
#include "mid/window/Window.h"
#include "high/High.h"
