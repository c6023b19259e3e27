#include "MMVariEngine.h"
#include "digital/window/DigitalEngine.h"

std::unique_ptr<TDigitalEngine> MakeDigitalEngine(TEngineType type, TDigitalEngineHost& host)
{
    switch (type) {
    case etMMVari:
        return std::make_unique<TMMVariEngine>(host);
    case etMMTTY:
    case etFldigi:
    case etSDC:
    case etNill:
        break;
    }
    return nullptr;
}
