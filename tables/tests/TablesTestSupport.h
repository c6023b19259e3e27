#pragma once
#include "Utils/tests/support/TestSupport.h"
#include "tables/VolgaTypes.h"
#include <QString>
#include <functional>
#include <ostream>

// Readable texts in failure messages.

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
