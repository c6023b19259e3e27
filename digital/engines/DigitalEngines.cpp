/*
 * Maps an engine type to a new engine that the caller owns and that works through the given host.
 * etNill, or a value outside the enumeration, yields null.
 */
#include "FldigiEngine.h"
#include "MMTTYEngine.h"
#include "MMVariEngine.h"
#include "SDCEngine.h"
#include "digital/window/DigitalEngine.h"

std::unique_ptr<TDigitalEngine> MakeDigitalEngine(TEngineType type, TDigitalEngineHost& host)
{
    switch (type) {
    case etMMVari:
        return std::make_unique<TMMVariEngine>(host);
    case etMMTTY:
        return std::make_unique<TMMTTYEngine>(host);
    case etFldigi:
        return std::make_unique<TFldigiEngine>(host);
    case etSDC:
        return std::make_unique<TSDCEngine>(host);
    case etNill:
        break;
    }
    return nullptr;
}
