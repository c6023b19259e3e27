#include "Mid.h"
#include "Local.h"
#include "low/Low.h"
#include "high/High.h"
#include <vector>
