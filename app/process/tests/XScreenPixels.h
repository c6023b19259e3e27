#pragma once
#include <QByteArray>
#include <QList>
#include <cstdint>

// The screen of an X display as the X server holds it (what the operator
// sees): one 0xRRGGBB value a pixel, row by row. Empty when the display
// cannot be read.
struct TXScreenPixels {
    int Width = 0, Height = 0;
    QList<uint32_t> Pixels;
};
TXScreenPixels GrabXScreen(const QByteArray& display);
