/*
 * Adds the digital window's automatic CQ to the shared chain with two callbacks, one that reports
 * whether it runs and one that switches it off, both harmless without an instance.
 */
#include "DigitalHelpersLink.h"
#include "app/links/radio/CWLink.h"
#include "digital/macros/DigitalAutoCQ.h"
#include "qso/call/ActiveCall.h"

void InstallDigitalHelpersLink()
{
    ChainAutoCQWindow(
        TAutoCQWindow::Digital,
        [] {
            const TDigitalAutoCQ* autoCQ = TDigitalAutoCQ::Instance();
            return autoCQ && autoCQ->AutoCQ();
        },
        [] {
            if (TDigitalAutoCQ* autoCQ = TDigitalAutoCQ::Instance())
                autoCQ->SetAutoCQ(false);
        });
}
