#pragma once
#include <QByteArray>
#include <QtEndian>
#include <cstdint>
#include <cstring>

// Little-endian values at a byte position of a binary record, read and
// written one field at a time (never by copying a struct with its padding).
template <class T>
T GetLE(const char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return qFromLittleEndian(value);
}

template <class T>
void PutLE(char* p, T value)
{
    value = qToLittleEndian(value);
    std::memcpy(p, &value, sizeof value);
}

// Appends a little-endian value to a record being built.
template <class T>
void AppendLE(QByteArray& out, T value)
{
    char b[sizeof value];
    PutLE<T>(b, value);
    out.append(b, sizeof value);
}

inline double GetDoubleLE(const char* p)
{
    const uint64_t bits = GetLE<uint64_t>(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void PutDoubleLE(char* p, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutLE<uint64_t>(p, bits);
}
