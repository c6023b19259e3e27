/*
 * TKeyerPanel adds nothing and is a QFrame through TPanelBase.
 */
#pragma once
#include "controls/PanelBase.h"
class TKeyerPanel : public TPanelBase {
};
