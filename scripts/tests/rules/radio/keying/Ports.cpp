/*
 * OpenPort reports a failure first, then passes the same text to the global MSG.
 */
#include "radio/drivers/BackEnd.h"
void OpenPort()
{
    ReportBackEndFailure(QStringLiteral("Port busy"));
    ::MSG(QStringLiteral("Port busy"));
}
void Other() { ShowMSG(QStringLiteral("not the box")); Box.MSG(1); }
