/*
 * Picks a spot's colour from its status word and joins call, mode, frequency, colour and comment
 * with commas. The text parts go through TciSpotField first, so the commas added here are the only
 * ones.
 */
#include "TciSpot.h"

QString TciSpotField(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == u';' || c == u',' || c == u':' || c.category() == QChar::Other_Control)
            continue;
        result.append(c);
    }
    return result;
}

uint32_t TciSpotColour(uint32_t status, const TTciSpotColours& colours)
{
    // 0x10000000 is compared whole: 0x10000800 still gives NewBand.
    if ((status & 0x4000u) != 0 || status == 0x10000000u)
        return 0xC0C0C0u;
    if ((status & 0x2000u) != 0)
        return colours.NewCountry;
    if ((status & 0x800u) != 0)
        return colours.NewBand;
    if ((status & 0x40u) != 0)
        return colours.NotCfmBand;
    return colours.NotNeed;
}

QString TciSpotArgument(const QString& call, const QString& mode, uint64_t hertz, uint32_t colour,
                        const QString& comment)
{
    return TciSpotField(call) + u',' + TciSpotField(mode) + u',' + QString::number(hertz) + u',' +
           QString::number(colour) + u',' + TciSpotField(comment);
}
