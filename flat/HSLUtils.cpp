// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/HSLUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// round(n × v) to the nearest integer, halves to even, judged on the exact
// product of the integer and the stored double. Rounding n × v to a double
// first would turn products that lie just above a half (255 × (200/240) is
// one) into exact halves and round them the wrong way.
long long RoundProduct(int n, double v)
{
    const double product = double(n) * v;
    const double error = std::fma(double(n), v, -product);
    const double floor = std::floor(product);
    const double fraction = product - floor;  // exact
    long long result = (long long)floor;
    if (fraction > 0.5 || (fraction == 0.5 && error > 0))
        return result + 1;
    if (fraction == 0.5 && error == 0 && (result & 1))
        return result + 1;
    return result;
}

quint32 ChannelByte(double v)
{
    // Lightness beyond the scale gives values above 255: keep the low byte.
    return quint32(RoundProduct(255, v)) & 0xFF;
}

double HueToChannel(double m1, double m2, double h)
{
    if (h < 0)
        h = h + 1;
    else if (h > 1)
        h = h - 1;
    if (6 * h < 1)
        return m1 + (m2 - m1) * h * 6;
    if (2 * h < 1)
        return m2;
    if (3 * h < 2)
        return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
    return m1;
}

}  // namespace

void ColorToHsl(TColor rgb, double& h, double& s, double& l)
{
    const double r = double(rgb & 0xFF) / 255;
    const double g = double((rgb >> 8) & 0xFF) / 255;
    const double b = double((rgb >> 16) & 0xFF) / 255;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    l = (max + min) / 2;
    if (max == min) {
        h = 0;
        s = 0;
        return;
    }
    const double delta = max - min;
    s = l < 0.5 ? delta / (max + min) : delta / (2 - max - min);
    if (r == max)
        h = (g - b) / delta;
    else if (g == max)
        h = (b - r) / delta + 2;
    else
        h = (r - g) / delta + 4;
    h = h / 6;
    if (h < 0)
        h = h + 1;
}

void ColorToHslScaled(TColor rgb, int& h, int& s, int& l)
{
    double hf, sf, lf;
    ColorToHsl(rgb, hf, sf, lf);
    h = int(RoundProduct(HslScale - 1, hf));
    s = int(RoundProduct(HslScale, sf));
    l = int(RoundProduct(HslScale, lf));
}

TColor HslToColor(double h, double s, double l)
{
    quint32 red, green, blue;
    if (s == 0) {
        red = green = blue = ChannelByte(l);
    } else {
        const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
        const double m1 = 2 * l - m2;
        red = ChannelByte(HueToChannel(m1, m2, h + 1.0 / 3.0));
        green = ChannelByte(HueToChannel(m1, m2, h));
        blue = ChannelByte(HueToChannel(m1, m2, h - 1.0 / 3.0));
    }
    return red + 256 * green + 65536 * blue;
}

TColor HslScaledToColor(int h, int s, int l)
{
    return HslToColor(double(h) / (HslScale - 1), double(s) / HslScale, double(l) / HslScale);
}
