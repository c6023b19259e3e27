/*
 * TRotor adds nothing to TBackEnd, and final forbids deriving from it.
 */
#pragma once
#include "radio/drivers/BackEnd.h"
class TRotor final : public TBackEnd {
};
