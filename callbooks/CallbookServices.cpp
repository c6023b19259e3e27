/*
 * Registers the five look-up services with one call, so that a program needs just one.
 */
#include "Clublog.h"
#include "HamQTH.h"
#include "QRZcom.h"
#include "QRZru.h"
#include "eQSLSearch.h"

void RegisterCallbookServices()
{
    RegisterQRZcomService();
    RegisterQRZruService();
    RegisterHamQTHService();
    RegistereQSLSearchService();
    RegisterClublogService();
}
