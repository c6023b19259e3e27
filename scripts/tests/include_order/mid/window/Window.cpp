#include "Window.h"
#include "high/High.h"
