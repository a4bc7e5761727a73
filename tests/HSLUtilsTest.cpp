// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/HSLUtils.h"

#include <gtest/gtest.h>

namespace {

struct ScaledCase {
    TColor rgb;
    int h, s, l;
    TColor back;  // the colour the scaled triple converts back to
};

// Primaries, greys and the colours the controls meet. Green and blue do not
// come back exactly because the scaled hue is divided by 239, not 240.
const ScaledCase kScaledCases[] = {
    {0x0000FF, 0, 240, 120, 0x0000FF},
    {0x00FF00, 80, 240, 120, 0x02FF00},
    {0xFF0000, 159, 240, 120, 0xFF0200},
    {0x000000, 0, 0, 0, 0x000000},
    {0xFFFFFF, 0, 0, 240, 0xFFFFFF},
    {0xC0C0C0, 0, 0, 181, 0xC0C0C0},
    {0xE1EAEB, 36, 48, 216, 0xE0EAEB},  // hue and saturation quantised
    {0x000080, 0, 240, 60, 0x000080},
};

TEST(HSLUtils, ScaledRoundTrips)
{
    for (const ScaledCase& c : kScaledCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rgb);
        int h, s, l;
        ColorToHslScaled(c.rgb, h, s, l);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(l, c.l);
        EXPECT_EQ(HslScaledToColor(h, s, l), c.back);
    }
}

TEST(HSLUtils, FractionsAndTheHighByte)
{
    double h, s, l;
    ColorToHsl(0xFF0000, h, s, l);  // blue
    EXPECT_DOUBLE_EQ(h, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(s, 1.0);
    EXPECT_DOUBLE_EQ(l, 0.5);

    ColorToHsl(0x0000FF, h, s, l);  // red: hue wraps to 0, not 1
    EXPECT_EQ(h, 0.0);

    ColorToHsl(0x808080, h, s, l);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(s, 0.0);

    // Only the three low bytes are read.
    int sh, ss, sl;
    ColorToHslScaled(0x8000FF00, sh, ss, sl);
    EXPECT_EQ(sh, 80);
    EXPECT_EQ(ss, 240);
    EXPECT_EQ(sl, 120);
}

TEST(HSLUtils, ScaledHuesOffTheDivisor)
{
    EXPECT_EQ(HslScaledToColor(80, 240, 120), 0x02FF00u);
    EXPECT_EQ(HslScaledToColor(160, 240, 120), 0xFF0004u);
}

TEST(HSLUtils, GreysRoundFromTheExactProduct)
{
    // Saturation 0 ignores the hue.
    EXPECT_EQ(HslToColor(0.7, 0, 0.5), 0x808080u);  // 127.5 exactly: to the even 128
    EXPECT_EQ(HslToColor(0.0, 0, 0.5), 0x808080u);
    // 200/240 as a double lies just above 5/6: 212.5000...1 rounds up.
    EXPECT_EQ(HslScaledToColor(0, 0, 200), 0xD5D5D5u);
    EXPECT_EQ(HslScaledToColor(123, 0, 200), 0xD5D5D5u);
    EXPECT_EQ(HslToColor(0, 0, 1), 0xFFFFFFu);
}

TEST(HSLUtils, LightnessBeyondTheScaleKeepsTheLowByte)
{
    // round(255 × 245/240) = 260, of which the low byte is 4.
    EXPECT_EQ(HslScaledToColor(0, 0, 245), 0x040404u);
}

}  // namespace
