#pragma once
#include "radio/RadioFailure.h"
