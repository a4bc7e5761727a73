// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/Artwork.h"

#include "flat/TFlatButtonUnit.h"

#include <QPixmap>
#include <gtest/gtest.h>

#include <ostream>

namespace {

// The colour that every glyph keeps as its background: the button leaves
// pixels of exactly this colour undrawn.
const QRgb kKey = qRgb(0xFF, 0x00, 0xFF);
const QRgb kBlack = qRgb(0, 0, 0);

QRgb At(const QImage& image, int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) | 0xFF000000; }

int Count(const QImage& image, const QRect& area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += At(image, x, y) == colour;
    return n;
}

// A colour a few steps off the key would show as a pink speck on the button.
bool NearKey(QRgb c)
{
    return c != kKey && qRed(c) > 0xC0 && qGreen(c) < 0x40 && qBlue(c) > 0xC0;
}

struct GlyphCase {
    const char* name;
    QImage (*load)();
    QSize size;
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }

class GlyphTest : public testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphTest, HasItsSizeAKeyedBackgroundAndBlackInk)
{
    const GlyphCase& c = GetParam();
    const QImage glyph = c.load();
    ASSERT_FALSE(glyph.isNull());
    EXPECT_EQ(glyph.size(), c.size);
    EXPECT_EQ(At(glyph, 0, glyph.height() - 1), kKey);

    // Every image of the glyph: its own bottom-left pixel is the key too, the
    // enabled image has a black outline to emboss, and nothing is near-pink.
    const int images = glyph.width() / glyph.height();
    for (int k = 0; k < images; ++k) {
        const QRect image(k * glyph.height(), 0, glyph.height(), glyph.height());
        EXPECT_EQ(At(glyph, image.left(), image.bottom()), kKey) << "image " << k;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = image.left(); x <= image.right(); ++x)
                EXPECT_FALSE(NearKey(At(glyph, x, y))) << x << "," << y;
    }
    const QRect first(0, 0, glyph.height(), glyph.height());
    EXPECT_GE(Count(glyph, first, kBlack), 30);
    EXPECT_GE(Count(glyph, first, kKey), glyph.height() * glyph.height() / 4);
}

INSTANTIATE_TEST_SUITE_P(Artwork, GlyphTest,
                         testing::Values(GlyphCase{"generate", GenerateGlyph, QSize(16, 16)},
                                         GlyphCase{"exit", ExitGlyph, QSize(16, 16)},
                                         GlyphCase{"chooseTrack", ChooseTrackGlyph, QSize(16, 16)},
                                         GlyphCase{"divide", DivideGlyph, QSize(34, 17)}),
                         [](const testing::TestParamInfo<GlyphCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Artwork, DivideGlyphIsTwoImagesTheSecondInGreys)
{
    TFlatButton button;
    button.SetGlyph(DivideGlyph());
    EXPECT_EQ(button.NumGlyphs(), 2);

    const QImage glyph = DivideGlyph();
    int grey = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 17; x < 34; ++x) {
            const QRgb c = At(glyph, x, y);
            if (c == kKey)
                continue;
            EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << x << "," << y;
            ++grey;
        }
    EXPECT_GE(grey, 30);
}

TEST(Artwork, IconsOfferEverySizeADesktopUses)
{
    const QList<QSize> sizes = {{16, 16}, {22, 22}, {24, 24}, {32, 32},
                                {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    const QIcon icons[] = {HitoviaIcon(), PartiviaIcon()};
    for (const QIcon& icon : icons) {
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes(), sizes);
        for (const QSize& size : sizes) {
            const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(image.size(), size);
            // Drawn for that size on a clear ground, not a blank or a filled square.
            int clear = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    clear += qAlpha(image.pixel(x, y)) == 0;
            EXPECT_GT(clear, 0) << size.width();
            EXPECT_LT(clear, size.width() * size.height() / 2) << size.width();
        }
    }
    EXPECT_NE(HitoviaIcon().pixmap(32).toImage(), PartiviaIcon().pixmap(32).toImage());
}

}  // namespace
