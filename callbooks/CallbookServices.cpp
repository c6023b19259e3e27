#include "HamQTH.h"
#include "QRZcom.h"

void RegisterCallbookServices()
{
    RegisterQRZcomService();
    RegisterHamQTHService();
}
