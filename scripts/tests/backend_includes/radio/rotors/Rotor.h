/*
 * TRotor adds nothing to TBackEnd, whose virtual destructor allows deletion through a base
 * pointer.
 */
#include "radio/drivers/BackEnd.h"
class TRotor : public TBackEnd {
};
