/*
 * Changes colour bytes in place: one routine lowers the three channels of a single pixel, the
 * other works out an image's byte order and blends one colour into a rectangle of it.
 */
#include "Utils_Graph.h"
#include <QImage>
#include <algorithm>
#include <cmath>

void DarkenRGB(uint16_t amount, uint8_t* pixel, int32_t color)
{
    // Testing before subtracting keeps the byte from wrapping: 40 off a channel of 30 gives 0, not
    // 246.
    auto darker = [amount](int value) { return uint8_t(amount < value ? value - amount : 0); };
    pixel[0] = darker(color & 0xFF);
    pixel[1] = darker((color >> 8) & 0xFF);
    pixel[2] = darker((color >> 16) & 0xFF);
}

void BlendRectWithColor(QImage& image, const QRect& rect, TColor color, int percent)
{
    int bytesPerPixel = 0;
    bool rgbOrder = false;  // bytes red, green, blue (else blue, green, red)
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        bytesPerPixel = 4;  // little-endian 0xAARRGGBB: blue first
        break;
    case QImage::Format_BGR888:
        bytesPerPixel = 3;
        break;
    case QImage::Format_RGB888:
        bytesPerPixel = 3;
        rgbOrder = true;
        break;
    default:
        return;
    }
    const int32_t rgb = ColorToRGBValue(color);
    const int red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
    // Clipped to the image, so the loops stay within its rows; an empty overlap runs none.
    const QRect r = rect.normalized() & image.rect();
    // At 75 percent, a colour channel of 200 over a pixel of 100 gives (5000 + 7500) * 0.01 = 125.
    auto mix = [percent](int c, int p) { return uint8_t(std::lround((c * (100 - percent) + p * percent) * 0.01)); };
    for (int y = r.top(); y <= r.bottom(); ++y) {
        uint8_t* line = image.scanLine(y);
        for (int x = r.left(); x <= r.right(); ++x) {
            uint8_t* px = line + x * bytesPerPixel;
            uint8_t* first = rgbOrder ? px + 2 : px;  // blue
            uint8_t* last = rgbOrder ? px : px + 2;   // red
            *first = mix(blue, *first);
            px[1] = mix(green, px[1]);
            *last = mix(red, *last);
        }
    }
}
