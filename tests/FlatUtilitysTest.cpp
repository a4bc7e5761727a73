// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/FlatUtilitys.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// --- colours ------------------------------------------------------------------

TEST(FlatUtilitys, SystemColoursResolveThroughThePalette)
{
    // A TColor holds blue in the high byte and red in the low one, so QColor(1, 2, 3) must come
    // back as 0x030201. Each role gets its own three components, so that a mix-up of two roles or
    // of red and blue cannot pass.
    QWidget widget;
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Button, QColor(1, 2, 3));
    palette.setColor(QPalette::Dark, QColor(4, 5, 6));
    palette.setColor(QPalette::Light, QColor(7, 8, 9));
    palette.setColor(QPalette::Highlight, QColor(10, 11, 12));
    palette.setColor(QPalette::Base, QColor(13, 14, 15));
    widget.setPalette(palette);

    EXPECT_EQ(ColorToRGB(clBtnFace, &widget), 0x030201u);
    EXPECT_EQ(ColorToRGB(clBtnShadow, &widget), 0x060504u);
    EXPECT_EQ(ColorToRGB(clBtnHighlight, &widget), 0x090807u);
    EXPECT_EQ(ColorToRGB(clHighlight, &widget), 0x0C0B0Au);
    EXPECT_EQ(ColorToRGB(clWindow, &widget), 0x0F0E0Du);
    // Without a widget the colour comes from the application's palette, so the Button colour set
    // on the widget above must not show here.
    EXPECT_EQ(ColorToRGB(clBtnFace), FromQColor(QApplication::palette().color(QPalette::Button)));
    // A plain colour is not looked up in the palette and comes back unchanged.
    EXPECT_EQ(ColorToRGB(0x123456, &widget), 0x123456u);
    EXPECT_EQ(ToQColor(0x123456), QColor(0x56, 0x34, 0x12));
}

// A parent that names its own colour. ParentColorOf has to prefer FlatColor() to the parent's
// palette, which is left at its default here.
class ColourSource : public QWidget, public FlatColorSource {
public:
    TColor FlatColor() const override { return 0x010203; }
};

// Counts the colour notices it gets; `follows` says whether it accepts them.
class NoticeRecorder : public QWidget {
public:
    // The choice is fixed at construction, so one recorder plays the same part for the whole test.
    NoticeRecorder(QWidget* parent, bool follows) : QWidget(parent), fFollows(follows) {}
    int Notices = 0;

protected:
    // Other events go on to QWidget. The notice stops here, and the accepted flag carries the
    // answer back to the sender: accepted means that this widget takes care of its own children.
    bool event(QEvent* e) override
    {
        if (e->type() == ParentColorChangedEventType()) {
            ++Notices;
            // A QEvent starts out accepted unless its sender clears the flag, so the answer is set
            // explicitly in both directions.
            e->setAccepted(fFollows);
            return true;
        }
        return QWidget::event(e);
    }

private:
    bool fFollows;
};

// Covers where a child's inherited colour comes from (no parent, a parent's palette, a
// FlatColorSource parent) and then how far a colour notice travels down the tree.
TEST(FlatUtilitys, ColourInheritance)
{
    QWidget orphan;
    // Without a parent the result is the system colour itself, not the RGB value it stands for at
    // the moment.
    EXPECT_EQ(ParentColorOf(&orphan), clBtnFace);

    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x11, 0x22, 0x33));
    window.setPalette(palette);
    QWidget child(&window);
    // An ordinary parent gives its Window role: red 0x11, green 0x22 and blue 0x33 pack to
    // 0x332211.
    EXPECT_EQ(ParentColorOf(&child), 0x332211u);

    ColourSource flat;
    QWidget flatChild(&flat);
    EXPECT_EQ(ParentColorOf(&flatChild), 0x010203u);

    // A plain container passes the notice on; a follower passes it on itself.
    QWidget container(&window);
    // Three places in the tree: below a plain container, directly below the window, and below a
    // follower. The notice sent from the window must reach the first two once each.
    NoticeRecorder throughContainer(&container, true);
    NoticeRecorder follower(&window, true);
    NoticeRecorder belowFollower(&follower, true);
    NotifyChildrenColorChanged(&window);
    EXPECT_EQ(throughContainer.Notices, 1);
    EXPECT_EQ(follower.Notices, 1);
    // The follower accepted the notice and this recorder's event() sends nothing on, so the widget
    // below it hears nothing. A count of 1 would mean that real followers' children get the notice
    // twice.
    EXPECT_EQ(belowFollower.Notices, 0);
}

// One base colour with the results expected for it. The number in a field's name is the degree
// passed to DeriveAdvColor, and lighten or darken is its last flag.
struct AdvCase {
    TColor base;
    TColor lighten10, darken10, darken50;
};

// Darkening by 10 gives the base back, except in the first row, where the high byte drops by one.
// Darkening by 50 takes 42 off each channel of the two light greys: 0xC0 (192) becomes 0x96 (150)
// and 0xFF (255) becomes 0xD5 (213). Black stays black instead of wrapping round.
const AdvCase kAdvCases[] = {
    {0xE1EAEB, 0x557B80, 0xE0EAEB, 0xADC6C9},
    {0xC0C0C0, 0x6A6A6A, 0xC0C0C0, 0x969696},
    {0xFFFFFF, 0x6A6A6A, 0xFFFFFF, 0xD5D5D5},
    {0x000080, 0x0000AA, 0x000080, 0x00002A},
    {0x000000, 0x151515, 0x000000, 0x000000},
};

TEST(FlatUtilitys, DeriveAdvColor)
{
    for (const AdvCase& c : kAdvCases) {
        // Names the base colour in hex when a check fails, as five rows share the same lines.
        SCOPED_TRACE(testing::Message() << std::hex << c.base);
        EXPECT_EQ(DeriveAdvColor(c.base, 0x123456, 10, false), c.lighten10);
        EXPECT_EQ(DeriveAdvColor(c.base, 0x123456, 10, true), c.darken10);
        EXPECT_EQ(DeriveAdvColor(c.base, 0x123456, 50, true), c.darken50);
        // Degree 0 switches the derivation off: the second argument comes back untouched, and in
        // the next check even a system colour stays unresolved.
        EXPECT_EQ(DeriveAdvColor(c.base, 0x123456, 0, true), 0x123456u);
        EXPECT_EQ(DeriveAdvColor(c.base, clBtnShadow, 0, false), clBtnShadow);
    }
    // Darkening by less than the lift leaves white's lightness off the scale.
    EXPECT_EQ(DeriveAdvColor(0xFFFFFF, 0, 5, true), 0x040404u);

    // System colours take their current value.
    QWidget widget;
    // With a white Button colour clBtnFace has to give the same 0xD5D5D5 as the 0xFFFFFF row of
    // the table.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Button, Qt::white);
    widget.setPalette(palette);
    EXPECT_EQ(DeriveAdvColor(clBtnFace, 0, 50, true, &widget), 0xD5D5D5u);
}

// --- drawing ------------------------------------------------------------------

// Renders an image as rows of characters: T top-left colour, B bottom-right
// colour, '.' untouched.
QStringList Grid(const QImage& image, QRgb topLeft, QRgb bottomRight)
{
    QStringList rows;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x) {
            // The comparison includes alpha: pixel() on an RGB32 image and QColor::rgb() both give
            // a fully opaque value, so equal colours match.
            const QRgb p = image.pixel(x, y);
            row += p == topLeft ? u'T' : p == bottomRight ? u'B' : u'.';
        }
        rows << row;
    }
    return rows;
}

TEST(FlatUtilitys, DrawBevelFrameRings)
{
    // The rows are the picture expected from Grid, so that a failure prints both frames as text.
    struct Case {
        int width;
        QStringList expected;
    };
    // The image is one pixel larger each way than the 10 by 10 rectangle. The last column and row
    // must stay untouched, which catches a frame drawn one pixel too far.
    const QString empty = "...........";
    // In each ring the bottom-right colour owns the top-right and bottom-left corners. At width 2
    // the second ring lies one pixel further in, so row 8 reads T from the outer ring and then B
    // from the inner one.
    const Case cases[] = {
        {0, QStringList(11, empty)},
        {1,
         {"TTTTTTTTTB.", "T........B.", "T........B.", "T........B.", "T........B.",
          "T........B.", "T........B.", "T........B.", "T........B.", "BBBBBBBBBB.", empty}},
        {2,
         {"TTTTTTTTTB.", "TTTTTTTTBB.", "TT......BB.", "TT......BB.", "TT......BB.",
          "TT......BB.", "TT......BB.", "TT......BB.", "TBBBBBBBBB.", "BBBBBBBBBB.", empty}},
    };
    const QColor topLeft(Qt::red), bottomRight(Qt::blue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QImage image(11, 11, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter canvas(&image);
        // A thick green pen left by the caller must not influence the frame. Afterwards the pen is
        // one pixel wide, even for width 0, where nothing is drawn.
        canvas.setPen(QPen(Qt::green, 5));
        const QRect rect(0, 0, 10, 10);
        DrawBevelFrame(canvas, rect, topLeft, bottomRight, c.width);
        EXPECT_EQ(canvas.pen().width(), 1);
        canvas.end();
        EXPECT_EQ(Grid(image, topLeft.rgb(), bottomRight.rgb()), c.expected);
    }
}

TEST(FlatUtilitys, MakeDisabledGlyph)
{
    const QColor back(Qt::gray), highlight(Qt::white), shadow(Qt::darkGray);
    // Turns the result into characters; '?' stands for a colour that is none of the three, such as
    // glyph ink that was copied through or a blended pixel.
    auto look = [&](const QImage& image) {
        QStringList rows;
        for (int y = 0; y < image.height(); ++y) {
            QString row;
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                row += p == back ? u'-' : p == highlight ? u'H' : p == shadow ? u'S' : u'?';
            }
            rows << row;
        }
        return rows;
    };

    // Ink at the edges: the highlight copies of (3, 1) and (1, 2) fall outside.
    QImage glyph(4, 3, QImage::Format_RGB32);
    // Red is not the mask colour, so these pixels must turn into background. Each black pixel
    // gives a shadow in its own place and a highlight one pixel right and down: (0, 0) puts S at
    // (0, 0) and H at (1, 1).
    glyph.fill(Qt::red);
    glyph.setPixelColor(0, 0, Qt::black);
    glyph.setPixelColor(3, 1, Qt::black);
    glyph.setPixelColor(1, 2, Qt::black);
    // Kept to show that the source glyph is not altered by the call.
    const QImage before = glyph;
    const QImage disabled = MakeDisabledGlyph(glyph, Qt::black, back, highlight, shadow, true);
    EXPECT_EQ(look(disabled), QStringList({"S---", "-H-S", "-S--"}));
    EXPECT_EQ(glyph, before);
    // With the last argument false the highlight is left out, so (1, 1) is background again while
    // the three shadows stay.
    EXPECT_EQ(look(MakeDisabledGlyph(glyph, Qt::black, back, highlight, shadow, false)),
              QStringList({"S---", "---S", "-S--"}));

    // No pixel of the mask colour: nothing but the background.
    EXPECT_EQ(look(MakeDisabledGlyph(glyph, Qt::green, back, highlight, shadow, true)),
              QStringList({"----", "----", "----"}));

    // A two-colour glyph has its ink in black whatever the mask colour.
    QImage mono(3, 2, QImage::Format_Mono);
    // Index 0 is white and index 1 is black. The one ink pixel at (1, 0) gives its shadow there
    // and its highlight at (2, 1), although the mask colour passed is red.
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    mono.setPixel(1, 0, 1);
    EXPECT_EQ(look(MakeDisabledGlyph(mono, Qt::red, back, highlight, shadow, true)),
              QStringList({"-S-", "--H"}));
}

TEST(FlatUtilitys, PaintParentBackground)
{
    QWidget parent;
    parent.resize(100, 60);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::yellow);
    parent.setPalette(palette);

    QLabel label(&parent);  // drawn by the parent's picture
    // The green pixmap fills the label exactly, so its edges can be checked to the pixel.
    QPixmap green(20, 10);
    green.fill(Qt::green);
    label.setPixmap(green);
    label.setGeometry(10, 10, 20, 10);

    QWidget focusable(&parent);  // a window of its own: stays out
    focusable.setFocusPolicy(Qt::StrongFocus);
    // Filled with blue, so that it would be noticed at canvas point (35, 5) if it were painted
    // too.
    focusable.setAutoFillBackground(true);
    QPalette blue = focusable.palette();
    blue.setColor(QPalette::Window, Qt::blue);
    focusable.setPalette(blue);
    focusable.setGeometry(40, 10, 20, 10);

    QWidget control(&parent);
    // The control sits at (5, 5), so canvas point (x, y) shows parent point (x + 5, y + 5). The
    // label at (10, 10), 20 by 10, therefore covers canvas columns 5 to 24 and rows 5 to 14.
    control.setGeometry(5, 5, 60, 20);

    QImage canvasImage(60, 20, QImage::Format_RGB32);
    // Magenta is used by none of the widgets, so a pixel that still has it was not painted.
    canvasImage.fill(Qt::magenta);
    QPainter canvas(&canvasImage);
    PaintParentBackground(&control, canvas);
    canvas.end();
    EXPECT_EQ(canvasImage.pixelColor(0, 0), QColor(Qt::yellow));
    EXPECT_EQ(canvasImage.pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(canvasImage.pixelColor(24, 14), QColor(Qt::green));
    EXPECT_EQ(canvasImage.pixelColor(25, 5), QColor(Qt::yellow));
    EXPECT_EQ(canvasImage.pixelColor(35, 5), QColor(Qt::yellow));
    EXPECT_EQ(canvasImage.pixelColor(59, 19), QColor(Qt::yellow));

    // Partly beyond the parent: only the part over the parent is painted.
    control.setGeometry(80, 50, 40, 20);
    canvasImage.fill(Qt::magenta);
    canvas.begin(&canvasImage);
    PaintParentBackground(&control, canvas);
    canvas.end();
    EXPECT_EQ(canvasImage.pixelColor(19, 9), QColor(Qt::yellow));
    EXPECT_EQ(canvasImage.pixelColor(20, 9), QColor(Qt::magenta));
    EXPECT_EQ(canvasImage.pixelColor(19, 10), QColor(Qt::magenta));

    // No parent: the canvas is left as it was.
    QWidget orphan;
    orphan.resize(60, 20);
    canvasImage.fill(Qt::magenta);
    canvas.begin(&canvasImage);
    PaintParentBackground(&orphan, canvas);
    canvas.end();
    EXPECT_EQ(canvasImage.pixelColor(0, 0), QColor(Qt::magenta));
}

// --- small tests ----------------------------------------------------------------

TEST(FlatUtilitys, LineHeightRoundsHalvesToEven)
{
    // In these four cases the line is two pixels higher than its cell.
    const std::pair<int, int> cases[] = {{12, 14}, {13, 15}, {16, 18}, {20, 22}};
    for (auto [cell, line] : cases)
        EXPECT_EQ(LineHeightForCellHeight(cell), line) << cell;
}

TEST(FlatUtilitys, SmallerWordComparesTheLow16Bits)
{
    // The inputs are 32 bits wide and the result 16, so the high halves have to be dropped before
    // the comparison.
    struct Case {
        quint32 a, b;
        quint16 smaller;
    };
    // The last two cases tell the low halves from the whole values: 0x10005 counts as 5 and wins
    // against 7, and 0x1FFFE counts as 0xFFFE and wins against 0xFFFF. Comparing all 32 bits would
    // pick the other argument.
    const Case cases[] = {
        {5, 5, 5}, {3, 7, 3}, {7, 3, 3}, {0x10005, 7, 5}, {0xFFFF, 0x1FFFE, 0xFFFE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmallerWord(c.a, c.b), c.smaller) << c.a << " " << c.b;
}

TEST(FlatUtilitys, RectsOverlap)
{
    struct Case {
        QRect a, b;
        bool overlap;
    };
    // QRect takes x, y, width and height, so the first rectangle covers pixels 0 to 9. One
    // starting at (9, 9) shares a single pixel with it, and one starting at x = 10 shares none.
    const Case cases[] = {
        {QRect(0, 0, 10, 10), QRect(0, 0, 10, 10), true},
        {QRect(0, 0, 10, 10), QRect(9, 9, 5, 5), true},
        {QRect(0, 0, 10, 10), QRect(10, 0, 5, 10), false},  // shares an edge
        {QRect(0, 0, 10, 10), QRect(0, 10, 10, 5), false},
        {QRect(2, 2, 0, 0), QRect(0, 0, 10, 10), false},    // empty
        {QRect(0, 0, 10, 10), QRect(5, 5, 0, 3), false},
        {QRect(5, 5, -3, -3), QRect(0, 0, 10, 10), false},  // inverted is empty
    };
    for (const Case& c : cases) {
        // Copies taken before the call, to show that the arguments keep their values.
        const QRect a = c.a, b = c.b;
        EXPECT_EQ(RectsOverlap(c.a, c.b), c.overlap) << c.a.x() << "," << c.b.x();
        EXPECT_EQ(c.a, a);
        EXPECT_EQ(c.b, b);
    }
}

// --- glyph and caption placement -------------------------------------------------

TEST(FlatUtilitys, PlaceGlyphAndCaption)
{
    // Text sizes depend on the font of the machine, so the expected positions below are computed
    // from tw and th instead of being written as numbers.
    const QFontMetrics metrics(QApplication::font());
    const QString caption = "&Generar";
    const int tw = metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption).width();
    const int th = metrics.height();
    ASSERT_LT(tw, metrics.horizontalAdvance(caption));  // the "&" takes no room

    struct Case {
        const char* name;
        // The glyph size is that of the whole strip; its width is divided by numGlyphs to get one
        // image.
        QSize client, glyph;
        TNumGlyphs numGlyphs;
        QString caption;
        // A value of -1 leaves the distance to the placement, which then shares out the free room.
        int margin, spacing;
        TButtonLayout layout;
        // Added to x and y of both the glyph and the caption, as for a pressed button.
        int offset;
        QPoint glyphOrigin;
        // The caption's top-left corner, not compared when the caption is empty.
        QPoint captionAt;
    };
    // Centring rounds a half up: a 16 wide glyph in 33 goes to (33 - 16 + 1) / 2 = 9, and in a
    // height of 29 to 7. With margin 5 and spacing 4 the caption starts at 5 + 16 + 4 = 25, and
    // with one 17 wide image of the strip at 26.
    const Case cases[] = {
        // The windows' choose-track button: no caption, so no spacing.
        {"glyph only", {33, 29}, {16, 16}, 1, "", -1, 4, blGlyphTop, 0, {9, 7}, {}},
        {"glyph only pressed", {33, 29}, {16, 16}, 1, "", -1, 4, blGlyphTop, 1, {10, 8}, {}},
        // The generate and exit buttons.
        {"left", {89, 29}, {16, 16}, 1, caption, 5, 4, blGlyphLeft, 0, {5, 7}, {25, (29 - th + 1) / 2}},
        {"left pressed", {89, 29}, {16, 16}, 1, caption, 5, 4, blGlyphLeft, 1, {6, 8}, {26, (29 - th + 1) / 2 + 1}},
        // The divide button: two 17 × 17 images.
        {"two images", {89, 29}, {34, 17}, 2, caption, 5, 4, blGlyphLeft, 0, {5, 6}, {26, (29 - th + 1) / 2}},
        // Free room split in thirds; the rest lies beyond the caption.
        {"spread", {89, 29}, {16, 16}, 1, caption, -1, -1, blGlyphLeft, 0,
         {(89 - 16 - tw) / 3, 7}, {2 * ((89 - 16 - tw) / 3) + 16, (29 - th + 1) / 2}},
        {"centred", {89, 29}, {16, 16}, 1, caption, -1, 4, blGlyphLeft, 0,
         {(89 - 16 - 4 - tw + 1) / 2, 7}, {(89 - 16 - 4 - tw + 1) / 2 + 20, (29 - th + 1) / 2}},
        {"right", {89, 29}, {16, 16}, 1, caption, 5, 4, blGlyphRight, 0,
         {89 - 5 - 16, 7}, {89 - 5 - 16 - 4 - tw, (29 - th + 1) / 2}},
        {"margin, spread spacing", {89, 29}, {16, 16}, 1, caption, 5, -1, blGlyphLeft, 0,
         {5, 7}, {5 + 16 + (89 - 5 - 16 - tw) / 2, (29 - th + 1) / 2}},
        {"bottom", {40, 60}, {16, 16}, 1, caption, 3, 2, blGlyphBottom, 0,
         {12, 60 - 3 - 16}, {(40 - tw + 1) / 2, 60 - 3 - 16 - 2 - th}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GlyphAndCaptionPlace place =
            PlaceGlyphAndCaption(QRect(QPoint(0, 0), c.client), c.offset, c.caption, metrics,
                                 c.glyph, c.numGlyphs, c.margin, c.spacing, c.layout);
        EXPECT_EQ(place.GlyphOrigin, c.glyphOrigin);
        // Without a caption only the size of its rectangle is fixed; its position is left open.
        if (c.caption.isEmpty()) {
            EXPECT_EQ(place.CaptionRect.size(), QSize(0, 0));
        } else {
            EXPECT_EQ(place.CaptionRect.topLeft(), c.captionAt);
            EXPECT_EQ(place.CaptionRect.size(), QSize(tw, th));
        }
    }

    // The client rectangle's origin moves everything.
    const GlyphAndCaptionPlace moved = PlaceGlyphAndCaption(
        QRect(10, 20, 33, 29), 0, "", metrics, {16, 16}, 1, -1, 4, blGlyphTop);
    // The same button as "glyph only", whose glyph lies at (9, 7), moved by the rectangle's origin
    // (10, 20).
    EXPECT_EQ(moved.GlyphOrigin, QPoint(19, 27));
}

}  // namespace
