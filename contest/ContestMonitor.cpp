/*
 * Holds one function-local static recursive mutex, constructed on first use.
 */
#include "ContestMonitor.h"

#include <QRecursiveMutex>

QRecursiveMutex& ContestMonitor()
{
    static QRecursiveMutex monitor;
    return monitor;
}
