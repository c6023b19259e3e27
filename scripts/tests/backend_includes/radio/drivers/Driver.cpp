#include "BackEnd.h"
#include "radio/TrxData.h"
// #include "radio/RadioHooks.h"
/*
#include "radio/RadioBackEnds.h"
*/
#include <QTimer>
#include <QMessageBox>
#include "radio/window/Panel.h"
#include "radio/drivers/RigParam.h"
#include "radio/RadioLogCat.h"
