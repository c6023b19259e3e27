#include "MMVariEngine.h"
#include "digital/window/DigitalEngine.h"
#include "FldigiEngine.h"

std::unique_ptr<TDigitalEngine> MakeDigitalEngine(TEngineType type, TDigitalEngineHost& host)
{
    switch (type) {
    case etFldigi:
        return std::make_unique<TFldigiEngine>(host);
    case etMMVari:
        return std::make_unique<TMMVariEngine>(host);
    case etMMTTY:
    case etSDC:
    case etNill:
        break;
    }
    return nullptr;
}
