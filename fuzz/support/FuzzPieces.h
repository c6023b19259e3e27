#pragma once
// A stream read in two pieces, for the readers of what arrives as it comes
// (a socket, a serial port, a file handed over): the input's first byte
// tells where the rest is cut, in 255ths of its length.
#include "fuzz/support/FuzzSupport.h"

struct TFuzzPieces {
    QByteArray Stream;  // without the first byte
    qsizetype Cut = 0;
    QByteArray First() const { return Stream.left(Cut); }
    QByteArray Second() const { return Stream.mid(Cut); }
};

// False for an empty input.
inline bool FuzzPieces(const uint8_t* data, size_t size, TFuzzPieces& pieces)
{
    if (size == 0)
        return false;
    pieces.Stream = FuzzBytes(data + 1, size - 1);
    pieces.Cut = pieces.Stream.size() * data[0] / 255;
    return true;
}
