/*
 * Checks the helpers that build a TCI spot command: field text loses control characters, commas,
 * colons and semicolons, so it stays one argument, and a status word picks one colour.
 */
#include "radio/drivers/TciSpot.h"

#include <gtest/gtest.h>

TEST(TciSpot, FieldsCannotCarryASecondCommand)
{
    const QString argument = TciSpotArgument("K1ABC", "CW", 14025300, 0xFF0000, "x;trx:0,true");
    EXPECT_EQ(argument, "K1ABC,CW,14025300,16711680,xtrx0true");
    EXPECT_FALSE(argument.contains(';'));
    EXPECT_EQ(TciSpotField(QString("a\tb\r\nc\x1b" "d;e")), "abcde");
    EXPECT_EQ(TciSpotField(QString::fromUtf8("Ærø 5 NN")), QString::fromUtf8("Ærø 5 NN"));
    EXPECT_EQ(TciSpotArgument("DL1/K1ABC,", "US:B", 7000000, 0, ""), "DL1/K1ABC,USB,7000000,0,");
}

TEST(TciSpot, ColourByStatusWord)
{
    const TTciSpotColours colours{1, 2, 3, 4};
    struct Case { uint32_t status; uint32_t colour; };
    // Order matters: 0x4000 wins over 0x2000, while 0x2000 wins over 0x10000000, and a word
    // without known bits falls to colour 4.
    const Case cases[] = {
        {0x4000 | 0x2000, 0xC0C0C0}, {0x10000000, 0xC0C0C0}, {0x10000000 | 0x2000, 1},
        {0x2000 | 0x800, 1}, {0x800 | 0x40, 2}, {0x40, 3}, {0, 4}, {0x20000000, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TciSpotColour(c.status, colours), c.colour) << std::hex << c.status;
}
