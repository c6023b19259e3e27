#include "digital/window/DigitalEngine.h"

std::unique_ptr<TDigitalEngine> MakeDigitalEngine(TEngineType type, TDigitalEngineHost& host)
{
    (void)host;
    switch (type) {
    case etMMVari:
    case etMMTTY:
    case etFldigi:
    case etSDC:
    case etNill:
        break;
    }
    return nullptr;
}
