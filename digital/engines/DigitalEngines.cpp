#include "MMVariEngine.h"
#include "digital/window/DigitalEngine.h"
#include "MMTTYEngine.h"
#include "SDCEngine.h"

std::unique_ptr<TDigitalEngine> MakeDigitalEngine(TEngineType type, TDigitalEngineHost& host)
{
    switch (type) {
    case etMMVari:
        return std::make_unique<TMMVariEngine>(host);
    case etMMTTY:
        return std::make_unique<TMMTTYEngine>(host);
    case etSDC:
        return std::make_unique<TSDCEngine>(host);
    case etFldigi:
    case etNill:
        break;
    }
    return nullptr;
}
