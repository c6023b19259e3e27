#pragma once
// Pixel routines of the maps: the night shading's darkening and the
// worked-locator map's tint of a rectangle.
#include "Utils/settings/Utils_Color.h"
#include <QRect>
#include <cstdint>

class QImage;

// Each of red, green and blue of `color` (red * 65536 + green * 256 + blue)
// less amount, 0 when amount is not smaller than it; written to `pixel` as
// blue, green, red (the byte order of a 24-bit or 32-bit pixel).
void DarkenRGB(uint16_t amount, uint8_t* pixel, int32_t color);
// Each channel of the pixels of rect becomes (colour * (100 - percent) +
// pixel * percent) / 100 to the nearest integer: percent is the share of
// the picture that remains. Only 24-bit and 32-bit images are changed.
void BlendRectWithColor(QImage& image, const QRect& rect, TColor color, int percent);
