#include "High.h"
#include "mid/Mid.h"
#include "mid/window/Window.h"
#include "low/Low.h"
