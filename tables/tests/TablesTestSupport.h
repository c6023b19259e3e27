#pragma once
#include "VolgaTypes.h"
#include <QString>
#include <functional>

// The message of the engine error f raises, or "no error".
inline QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EVolgaError& e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}
