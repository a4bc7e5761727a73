// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/TFlatButtonUnit.h"

#include "LogicalPixels.h"
#include "ScreenWaits.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Looks at the hover state that all flat buttons share.
class FlatButtonHoverProbe {
public:
    // Hands out the pointer itself, so a test can tell a timer that was kept from one that was
    // made anew. It is null while no button exists.
    static QTimer* Timer() { return TFlatButton::HoverTimer; }
    // Null when no button holds the hover; a button lit by focus alone does not need to be the one
    // held here.
    static TFlatButton* Button() { return TFlatButton::HoverButton; }
    // Goes up with each button constructed and down with each destroyed, whatever window they
    // belong to.
    static int Count() { return TFlatButton::ButtonCount; }
};

namespace {

// The windows' colours.
const QColor kFace(0xEC, 0xE9, 0xD8);         // the window's button face
// The dollar values beside these colours have blue first and red last: $008396A0 is red A0, green
// 96, blue 83, which QColor takes in the opposite order.
const QColor kBorder(0xA0, 0x96, 0x83);       // $008396A0
const QColor kFocused(0xEB, 0xEA, 0xE1);      // $00E1EAEB
const QColor kDown(0xD9, 0xD6, 0xC5);         // $00C5D6D9
const QColor kEmbossLight(Qt::white);         // clBtnHighlight
const QColor kEmbossShadow(0x80, 0x80, 0x80);  // clBtnShadow
// Magenta is absent from all the other colours here, so a key pixel that was painted by mistake
// cannot pass for face, border or ink.
const QColor kGlyphKey(Qt::magenta);
const QColor kGlyphInk(Qt::black);
const QColor kGlyphMark(Qt::red);
const QPoint kAway(-500, -500);  // a cursor position over no window

// A 16 × 16 glyph on a magenta key: black ink at (2..5, 2..5), a red mark at
// (8..11, 8..11).
QImage MarkedGlyph()
{
    // This format carries no alpha, so the button can tell the see-through pixels only by their
    // key colour.
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(kGlyphKey);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x)
            glyph.setPixelColor(x, y, kGlyphInk);
    // The mark is red so that it can be found apart from black captions and black frame edges, and
    // so that a disabled button can be seen to treat it differently from the ink.
    for (int y = 8; y < 12; ++y)
        for (int x = 8; x < 12; ++x)
            glyph.setPixelColor(x, y, kGlyphMark);
    return glyph;
}

// A shown, active window in the windows' colours, with a font drawn without
// smoothing so that caption pixels carry exactly the colours drawn.
class ButtonTest : public testing::Test {
protected:
    // Leaves the window hidden: a test that needs focus or an active application calls Show
    // itself, while one that only reads properties or grabs a picture can do without.
    void SetUp() override
    {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kFace);
        palette.setColor(QPalette::Button, kFace);
        palette.setColor(QPalette::Light, kEmbossLight);
        palette.setColor(QPalette::Dark, kEmbossShadow);
        palette.setColor(QPalette::WindowText, Qt::black);
        window.setPalette(palette);
        QFont font = window.font();
        // Smoothed letters would have edge pixels in blended colours, and searches for exact
        // black, shadow or highlight would miss them.
        font.setStyleStrategy(QFont::NoAntialias);
        font.setPixelSize(11);
        window.setFont(font);
        window.resize(300, 200);
        // The cursor outlives each test, so one left over a button by an earlier test could light
        // a button here before anything has been done to it.
        QCursor::setPos(kAway);
    }

    // Focus and the hot look both depend on the window being active, so this waits for activation
    // and not just for the window to appear. It has to return void because ASSERT_TRUE leaves the
    // function with a plain return.
    void Show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowWaitLimitMs));
    }

    // Grabbing renders the button on demand, even when it is not shown, so a look can be checked
    // right after a change without waiting for a paint. Coordinates in the image are the button's
    // own.
    static LogicalImage Look(TFlatButton& button) { return LogicalImage(button.grab()); }

    // Face at (w/2, 2), a pixel of the top edge and of the bottom edge.
    struct Colours {
        QColor face, top, left, bottom, right;
    };
    // Samples the middle of each edge and one face pixel close to the right side. For a 40 × 25
    // button that is face (37, 12), top (20, 0), left (0, 12), bottom (20, 24) and right (39, 12);
    // the face pixel stays clear of the border even when that is two pixels wide.
    static Colours ColoursOf(TFlatButton& button)
    {
        const LogicalImage image = Look(button);
        const int w = image.width(), h = image.height();
        return {image.pixelColor(w - 3, h / 2), image.pixelColor(w / 2, 0), image.pixelColor(0, h / 2),
                image.pixelColor(w / 2, h - 1), image.pixelColor(w - 1, h / 2)};
    }

    // Each test gets a fresh window. Buttons declared in a test body are destroyed before this
    // member, so they have left the parent by the time it deletes its children; a button that
    // outlived it would be deleted twice.
    QWidget window;
};

// --- properties ---------------------------------------------------------------

TEST_F(ButtonTest, NewButtonDefaults)
{
    TFlatButton button(&window);
    EXPECT_EQ(button.geometry(), QRect(0, 0, 25, 25));
    // Nothing has set this colour: it comes from the palette that SetUp gave the window, through
    // ParentColor.
    EXPECT_EQ(button.Color(), FromQColor(kFace));
    EXPECT_TRUE(button.ParentColor());
    EXPECT_TRUE(button.ParentFont());
    // These are the values of kFocused, kDown and kBorder with blue in the high byte, so 0xE1EAEB
    // is painted as red EB, green EA, blue E1.
    EXPECT_EQ(button.ColorFocused(), 0xE1EAEBu);
    EXPECT_EQ(button.ColorDown(), 0xC5D6D9u);
    EXPECT_EQ(button.ColorBorder(), 0x8396A0u);
    EXPECT_EQ(button.ColorHighLight(), 0xFFFFFFu);
    EXPECT_EQ(button.ColorShadow(), 0x000000u);
    EXPECT_EQ(button.AdvColorFocused(), 10);
    EXPECT_EQ(button.AdvColorDown(), 10);
    EXPECT_EQ(button.AdvColorBorder(), 50);
    EXPECT_FALSE(button.UseAdvColors());
    EXPECT_EQ(button.NumGlyphs(), 1);
    EXPECT_EQ(button.Layout(), blGlyphTop);
    EXPECT_EQ(button.Margin(), -1);
    EXPECT_EQ(button.Spacing(), 4);
    EXPECT_EQ(button.TransparentMode(), tmNone);
    EXPECT_TRUE(button.AllowCursor());
    EXPECT_FALSE(button.TabStop());
    EXPECT_FALSE(button.Default() || button.Cancel() || button.Down() || button.AllowAllUp());
    EXPECT_EQ(button.GroupIndex(), 0);
    EXPECT_EQ(button.ModalResult(), 0);

    // -1 is also the starting value, and a lower number must leave it in place.
    button.SetMargin(-2);
    EXPECT_EQ(button.Margin(), -1);
    button.SetDown(true);  // only a grouped button can be down
    EXPECT_FALSE(button.Down());
}

// The count is width divided by height when that is a whole number from 1 to 4: 34 / 17 gives 2
// and 64 / 16 gives 4. A strip of five, 80 / 16, counts as a single image, and an empty image has
// no height to divide by and leaves the count alone.
TEST_F(ButtonTest, GlyphAssignmentCountsImages)
{
    struct Case {
        QSize size;
        TNumGlyphs numGlyphs;
    };
    const Case cases[] = {
        {{34, 17}, 2}, {{80, 16}, 1}, {{48, 16}, 3}, {{64, 16}, 4}, {{16, 16}, 1},
        {{20, 16}, 2},  // not a whole multiple: the count stays as it was
        {{0, 0}, 2},
    };
    TFlatButton button(&window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        // Starting each turn from 2 makes "unchanged" visible: the 20 × 16 and the empty glyph
        // must still read 2, whatever the case before them left.
        button.SetNumGlyphs(2);
        QImage glyph(c.size, QImage::Format_RGB32);
        glyph.fill(Qt::white);
        button.SetGlyph(glyph);
        EXPECT_EQ(button.NumGlyphs(), c.numGlyphs);
    }
}

TEST_F(ButtonTest, AdvancedColoursFollowTheParent)
{
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    TFlatButton button(&window);
    // A colour of its own first switches ParentColor off, so that the next call can be seen to
    // switch it back on and to drop 0x123456 for the window's white.
    button.SetColor(0x123456);
    EXPECT_FALSE(button.ParentColor());
    button.SetUseAdvColors(true);
    EXPECT_TRUE(button.ParentColor());
    EXPECT_EQ(button.Color(), 0xFFFFFFu);
    EXPECT_EQ(button.ColorFocused(), 0x6A6A6Au);
    // The pressed colour equals the parent's here, and again after the parent turns to 0xC0C0C0,
    // while the focused colour is the same for both parents.
    EXPECT_EQ(button.ColorDown(), 0xFFFFFFu);
    EXPECT_EQ(button.ColorBorder(), 0xD5D5D5u);

    button.SetAdvColorBorder(0);  // keeps the current colour
    EXPECT_EQ(button.ColorBorder(), 0xD5D5D5u);

    // Only the window's palette is changed from here on; the button must notice that by itself and
    // work its advanced colours out again.
    palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    window.setPalette(palette);
    EXPECT_EQ(button.Color(), 0xC0C0C0u);
    EXPECT_EQ(button.ColorDown(), 0xC0C0C0u);
    EXPECT_EQ(button.ColorFocused(), 0x6A6A6Au);
}

// A parent that gives its colour through FlatColorSource instead of its palette. Assigning Colour
// sends no event, so whoever changes it must call NotifyChildrenColorChanged before the children
// follow.
class ColourSource : public QWidget, public FlatColorSource {
public:
    TColor Colour = 0x010203;
    TColor FlatColor() const override { return Colour; }
};

TEST_F(ButtonTest, FollowsAFlatParentsColour)
{
    // Declared before its buttons so that it is destroyed after them; as their parent it would
    // otherwise try to delete objects that live on the stack.
    ColourSource source;
    TFlatButton button(&source);
    EXPECT_EQ(button.Color(), 0x010203u);
    source.Colour = 0x040506;
    NotifyChildrenColorChanged(&source);
    EXPECT_EQ(button.Color(), 0x040506u);
    // Checks the byte order in the painted result too: 0x040506 has red 06 in its low byte and
    // blue 04 in its high one.
    EXPECT_EQ(ColoursOf(button).face, QColor(0x06, 0x05, 0x04));

    // Built without a parent, it must pick up the colour at the moment it is placed, with no
    // notification sent.
    TFlatButton placedLater;
    placedLater.setParent(&source);
    EXPECT_EQ(placedLater.Color(), 0x040506u);

    button.SetColor(0x0000FF);  // a colour of its own ends the inheritance
    NotifyChildrenColorChanged(&source);
    EXPECT_FALSE(button.ParentColor());
    EXPECT_EQ(button.Color(), 0x0000FFu);
}

// --- geometry -----------------------------------------------------------------

TEST_F(ButtonTest, GlyphOnlyButton)
{
    Show();
    TFlatButton button(&window);
    // The size leaves an odd remainder in both directions, which shows the rounding: (33 - 16) / 2
    // is 8.5 and (29 - 16) / 2 is 6.5, and the glyph goes to (9, 7). The mark at (8, 8) in the
    // glyph is therefore expected at (17, 15).
    button.setGeometry(10, 10, 33, 29);
    button.SetGlyph(MarkedGlyph());
    button.show();
    const QRect mark(8, 8, 4, 4);
    EXPECT_EQ(Look(button).Ink(kGlyphMark), mark.translated(9, 7));
    EXPECT_EQ(Look(button).pixelColor(9 + 1, 7 + 1), kFace);  // the key is see-through

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(Look(button).Ink(kGlyphMark), mark.translated(10, 8));
    // The same key pixel now shows the pressed face, one pixel further on, so the background has
    // changed together with the glyph's place.
    EXPECT_EQ(Look(button).pixelColor(10 + 1, 8 + 1), kDown);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(3, 3));
}

TEST_F(ButtonTest, CaptionButtons)
{
    Show();
    const QString caption = "&Generar";
    const QFontMetrics metrics(window.font());
    // Measured with the mnemonic flag so that the ampersand adds no width, just as it is not drawn
    // as a letter.
    const int tw = metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption).width();
    const int th = metrics.height();
    // Centres the line in the 29 pixels of height and rounds up: a font 14 high gives 16 / 2 = 8.
    const int captionY = (29 - th + 1) / 2;

    // Twice as wide as high, so assigning it makes the button count two images without a call to
    // SetNumGlyphs.
    QImage twoImages(34, 17, QImage::Format_RGB32);
    twoImages.fill(kGlyphKey);
    twoImages.setPixelColor(3, 3, kGlyphMark);       // left image: up, hot, pressed
    twoImages.setPixelColor(17 + 3, 3, Qt::blue);   // right image: disabled

    struct Case {
        const char* name;
        QImage glyph;
        QPoint glyphAt;
        int captionX;
        QPoint markInGlyph;
    };
    // The caption starts after margin, glyph width and spacing: 5 + 16 + 4 = 25 and 5 + 17 + 4 =
    // 26. The glyph's height decides its y: 6.5 rounds up to 7 for 16 pixels, and 17 pixels leave
    // exactly 6.
    const Case cases[] = {
        {"generate and exit", MarkedGlyph(), {5, 7}, 25, {8, 8}},
        {"divide", twoImages, {5, 6}, 26, {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFlatButton button(&window);
        button.setGeometry(10, 10, 89, 29);
        button.SetLayout(blGlyphLeft);
        button.SetMargin(5);
        button.SetCaption(caption);
        button.SetGlyph(c.glyph);
        button.show();

        // The caption's ink, looked for right of the glyph and inside the frame.
        const QRect captionArea(23, 2, 64, 25);
        // Black is also the colour of the glyph's ink and of some frame edges, so the search must
        // be bounded. The wider glyph covers x 5 to 21, or 6 to 22 when pressed, which makes 23
        // the first column free of it.
        auto captionInk = [&](const LogicalImage& image) {
            return image.Ink(Qt::black, captionArea);
        };

        LogicalImage image = Look(button);
        EXPECT_EQ(image.Ink(kGlyphMark).topLeft(), c.glyphAt + c.markInGlyph);
        const QRect text = captionInk(image);
        const QRect captionRect(c.captionX, captionY, tw, th);
        // Letters do not fill their rectangle exactly, so the ink may reach one pixel to either
        // side and two below. The check after it sets the other limit, so that a caption drawn too
        // far to the right fails as well.
        EXPECT_TRUE(captionRect.adjusted(-1, 0, 1, 2).contains(text))
            << text.x() << "," << text.y() << " " << text.width() << "x" << text.height();
        EXPECT_LE(text.left(), c.captionX + 2);  // it starts at the rectangle

        // Pressed: glyph and caption one pixel right and down.
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 10));
        image = Look(button);
        EXPECT_EQ(image.Ink(kGlyphMark).topLeft(), c.glyphAt + c.markInGlyph + QPoint(1, 1));
        // The text is compared with its own earlier position and not with a computed one, so the
        // offset must be exact whatever the font.
        EXPECT_EQ(captionInk(image), text.translated(1, 1));
        // Ends the press before the button is disabled; the positions expected below are those
        // without the pressed offset.
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 10));

        // Disabled: the two-image glyph shows its right image.
        button.setEnabled(false);
        image = Look(button);
        // Only the strip of two has an image for the disabled state. A single image is embossed
        // instead, which DisabledCaptionAndGlyphAreEmbossed covers.
        if (c.glyph.width() == 34) {
            EXPECT_TRUE(image.Ink(kGlyphMark).isEmpty());
            EXPECT_EQ(image.Ink(Qt::blue).topLeft(), c.glyphAt + c.markInGlyph);
        }
    }
}

// --- looks --------------------------------------------------------------------

TEST_F(ButtonTest, LooksWithTheWindowsColours)
{
    Show();
    TFlatButton button(&window);
    button.setGeometry(10, 10, 89, 29);
    button.SetCaption("Salir");
    // Exists to take the focus away, since the first button would otherwise keep it after the
    // release.
    TFlatButton other(&window);
    other.setGeometry(10, 100, 89, 29);
    button.show();
    other.show();

    struct Case {
        const char* name;
        std::function<void()> setUp;
        QColor face, topLeft, bottomRight;
    };
    const QColor white(Qt::white), black(Qt::black);
    // The rows are steps of one story and depend on their order: the release ends the press of the
    // row before it, and the last row disables a button that is idle again. Hot and pressed differ
    // in face and also in relief, with the white and black edges changing sides.
    const Case cases[] = {
        {"idle", [] {}, kFace, kBorder, kBorder},
        {"hot by focus", [&] { button.setFocus(); }, kFocused, white, black},
        {"pressed", [&] { QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5)); }, kDown,
         black, white},
        {"released elsewhere", [&] {
             QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(-5, -5));
             other.setFocus();
         }, kFace, kBorder, kBorder},
        {"disabled", [&] { button.setEnabled(false); }, kFace, kBorder, kBorder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs only now, not when the table is built, so each look is read before the next step
        // changes the button.
        c.setUp();
        const Colours colours = ColoursOf(button);
        EXPECT_EQ(colours.face, c.face);
        EXPECT_EQ(colours.top, c.topLeft);
        EXPECT_EQ(colours.left, c.topLeft);
        EXPECT_EQ(colours.bottom, c.bottomRight);
        EXPECT_EQ(colours.right, c.bottomRight);
    }
}

TEST_F(ButtonTest, DisabledCaptionAndGlyphAreEmbossed)
{
    TFlatButton button(&window);
    button.setGeometry(10, 10, 89, 29);
    button.SetLayout(blGlyphLeft);
    button.SetMargin(5);
    button.SetCaption("&Salir");
    button.SetGlyph(MarkedGlyph());
    const QRect captionArea(25, 0, 64, 29);
    // Taken while the button is enabled, as the reference for where the shadow must fall. Only the
    // comparison left out on Windows uses it, hence the attribute.
    [[maybe_unused]] const QRect enabledText = Look(button).Ink(Qt::black, captionArea);
    button.setEnabled(false);
    const LogicalImage image = Look(button);

    // The caption: shadow where the text was, highlight one pixel right and down.
    const QRect shadow = image.Ink(kEmbossShadow, captionArea);
    const QRect light = image.Ink(kEmbossLight, captionArea);
    // Linux only: which edge pixels of the letters come out in the exact ink
    // colour depends on the font renderer's hinting and gamma, and Qt on
    // Windows renders the same font with other settings.
#ifndef Q_OS_WIN
    EXPECT_EQ(shadow, enabledText);
#endif
    // Compared at the bottom right corner because that is where the highlight copy sticks out;
    // elsewhere the shadow lies over parts of it.
    EXPECT_EQ(light.bottomRight(), shadow.bottomRight() + QPoint(1, 1));

    // The glyph: its black ink in shadow over a highlight copy; every other
    // pixel gives way to the face, the red mark included.
    const QPoint origin(5, 7);
    // The ink square at (2..5, 2..5) moves with the glyph's origin (5, 7), so shadow is expected
    // from (7, 9) to (10, 12) and nowhere else in the glyph.
    EXPECT_EQ(image.Ink(kEmbossShadow, QRect(origin, QSize(16, 16))),
              QRect(2, 2, 4, 4).translated(origin));
    // The highlight copy covers (3..6, 3..6). Pixel (6, 6) is the corner that the shadow leaves
    // free, while (6, 2) lies just above the copy and must show the face.
    EXPECT_EQ(image.pixelColor(origin + QPoint(6, 6)), kEmbossLight);
    EXPECT_EQ(image.pixelColor(origin + QPoint(6, 2)), kFace);
    EXPECT_EQ(image.pixelColor(origin + QPoint(9, 9)), kFace);
}

TEST_F(ButtonTest, DefaultWidensOnlyTheIdleBorder)
{
    Show();
    TFlatButton button(&window);
    button.setGeometry(10, 10, 40, 25);
    button.SetDefault(true);
    button.show();
    LogicalImage image = Look(button);
    // Pixel (1, 1) and its opposite (38, 23) belong to the second ring of the 40 × 25 button, so
    // the border is two pixels wide; (2, 2) is already face.
    EXPECT_EQ(image.pixelColor(1, 1), kBorder);
    EXPECT_EQ(image.pixelColor(38, 23), kBorder);
    EXPECT_EQ(image.pixelColor(2, 2), kFace);

    button.setFocus();
    image = Look(button);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    // Once hot, the second ring is face again: the frame has gone back to one pixel although
    // Default is still set.
    EXPECT_EQ(image.pixelColor(1, 1), kFocused);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    image = Look(button);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(1, 1), kDown);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST_F(ButtonTest, TransparentModes)
{
    Show();
    // Created before the buttons, so it lies under them, and its 100 × 40 pixels cover the whole
    // of the first one. A grab renders just the button and its children, so any green in the
    // picture was painted by the button itself.
    QLabel label(&window);
    QPixmap green(100, 40);
    green.fill(Qt::green);
    label.setPixmap(green);
    label.setGeometry(0, 0, 100, 40);
    label.show();
    TFlatButton button(&window);
    button.setGeometry(10, 10, 40, 25);
    button.show();
    TFlatButton other(&window);
    other.setGeometry(10, 100, 40, 25);
    other.show();

    const QColor greenColour(Qt::green);
    struct Case {
        TTransparentMode mode;
        bool hot;
        QColor face;
    };
    // tmNotFocused lets the background through only while the button is not hot, tmAlways in both
    // states. Each mode is tried with and without focus on one and the same button, so a change of
    // mode must show at once.
    const Case cases[] = {
        {tmNone, false, kFace},
        {tmNone, true, kFocused},
        {tmNotFocused, false, greenColour},
        {tmNotFocused, true, kFocused},
        {tmAlways, false, greenColour},
        {tmAlways, true, greenColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.hot);
        button.SetTransparentMode(c.mode);
        if (c.hot)
            button.setFocus();
        else
            other.setFocus();
        const LogicalImage image = Look(button);
        // The middle of a button with neither caption nor glyph, so this pixel can only be face or
        // background.
        EXPECT_EQ(image.pixelColor(20, 12), c.face);
        EXPECT_EQ(image.pixelColor(20, 24), c.hot ? QColor(Qt::black) : kBorder);  // frame on top
    }
}

// --- mouse --------------------------------------------------------------------

TEST_F(ButtonTest, DragOutAndReleaseDoesNotClick)
{
    Show();
    TFlatButton button(&window);
    button.setGeometry(10, 10, 40, 25);
    button.show();
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // Outside the 40 × 25 button while the left button is still held, so the press goes on and can
    // be resumed by moving back.
    QTest::mouseMove(&button, QPoint(60, 40));
    // Outside during the press: lit, raised, not offset.
    Colours colours = ColoursOf(button);
    EXPECT_EQ(colours.face, kFocused);
    EXPECT_EQ(colours.top, QColor(Qt::white));
    EXPECT_EQ(colours.bottom, QColor(Qt::black));

    QTest::mouseMove(&button, QPoint(5, 5));  // back inside: pressed again
    EXPECT_EQ(ColoursOf(button).face, kDown);
    QTest::mouseMove(&button, QPoint(60, 40));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_EQ(clicks, 0);
    // The press gave the button the focus and the release outside does not take it away, so the
    // dark look checked next cannot be explained by lost focus.
    EXPECT_TRUE(button.hasFocus());
    colours = ColoursOf(button);  // dark although focused
    EXPECT_EQ(colours.face, kFace);
    EXPECT_EQ(colours.top, kBorder);
}

TEST_F(ButtonTest, ReleasesAndDoubleClicks)
{
    Show();
    TFlatButton button(&window);
    button.setGeometry(10, 10, 40, 25);
    button.show();
    int clicks = 0, doubleClicks = 0;
    button.OnClick = [&] { ++clicks; };
    button.OnDblClick = [&] { ++doubleClicks; };

    // Another mouse button's release ends a left press, inside: a click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    // The press was already used up by the right button's release, so this late left release must
    // not count again.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    // A right press alone does nothing.
    QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);

    // A double-click on a plain button clicks twice; OnDblClick needs Down.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // The double-click event stands for the second press, and the release after it brings the
    // click. With one click from before and one from the plain click, the total is 3.
    QTest::mouseDClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(doubleClicks, 0);

    // AllowAllUp is on, yet the event under test is the double-click on a button that is already
    // down, which is why Down is asserted before it is sent.
    button.SetGroupIndex(1);
    button.SetAllowAllUp(true);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));  // down
    ASSERT_TRUE(button.Down());
    QTest::mouseDClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(doubleClicks, 1);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
}

// --- groups -------------------------------------------------------------------

TEST_F(ButtonTest, Groups)
{
    Show();
    struct Case {
        bool allowAllUp;
        const char* clicks;    // A or B, in order
        const char* expected;  // which are down afterwards: "A", "B" or ""
        int clicksOnA;
    };
    // Traced for "ABA": A goes down, B goes down and raises A, then A goes down and raises B, so A
    // ends down after two clicks of its own. "AA" ends up or down depending on AllowAllUp, but
    // both clicks are reported either way.
    const Case cases[] = {
        {false, "A", "A", 1},
        {false, "AB", "B", 1},
        {false, "AA", "A", 2},  // stays down but still clicks
        {true, "AA", "", 2},
        {true, "ABA", "A", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks);
        TFlatButton a(&window), b(&window);
        a.setGeometry(10, 10, 40, 25);
        b.setGeometry(60, 10, 40, 25);
        a.show();
        b.show();
        int clicksOnA = 0;
        a.OnClick = [&] { ++clicksOnA; };
        // Both buttons join the group before AllowAllUp is set, because the setting reaches only
        // those that are members at that moment as far as this test checks.
        a.SetGroupIndex(1);
        b.SetGroupIndex(1);
        a.SetAllowAllUp(c.allowAllUp);  // handed to the whole group
        EXPECT_EQ(b.AllowAllUp(), c.allowAllUp);
        for (const char* k = c.clicks; *k; ++k)
            QTest::mouseClick(*k == 'A' ? &a : &b, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(a.Down(), QString(c.expected).contains('A'));
        EXPECT_EQ(b.Down(), QString(c.expected).contains('B'));
        EXPECT_EQ(clicksOnA, c.clicksOnA);
    }

    // Down set by code raises the other; a down button without AllowAllUp
    // cannot be raised by code either.
    TFlatButton a(&window), b(&window), elsewhere;
    // These three are never shown, which also proves that group rules need no visible window.
    a.SetGroupIndex(2);
    b.SetGroupIndex(2);
    elsewhere.SetGroupIndex(2);  // another parent: another group
    a.SetDown(true);
    elsewhere.SetDown(true);
    b.SetDown(true);
    EXPECT_FALSE(a.Down());
    EXPECT_TRUE(b.Down());
    EXPECT_TRUE(elsewhere.Down());
    // AllowAllUp was not set for this group, so b must refuse to go up and leave the group with
    // none down.
    b.SetDown(false);
    EXPECT_TRUE(b.Down());
    EXPECT_EQ(ColoursOf(b).face, kDown);
    // Leaving the group does raise it, since Down has a meaning only for a grouped button.
    b.SetGroupIndex(0);
    EXPECT_FALSE(b.Down());
}

// --- keyboard -----------------------------------------------------------------

TEST_F(ButtonTest, Keys)
{
    Show();
    TFlatButton button(&window);
    button.setGeometry(10, 10, 40, 25);
    button.show();
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    button.setFocus();

    // Space: pressed look while held, the click on release.
    QTest::keyPress(&button, Qt::Key_Space);
    // Holding the key gives the same look as holding the mouse, and no click may have been counted
    // yet.
    EXPECT_EQ(ColoursOf(button).face, kDown);
    EXPECT_EQ(clicks, 0);
    QTest::keyRelease(&button, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ColoursOf(button).face, kFocused);

    struct Case {
        Qt::Key key;
        bool isDefault, isCancel;
        int clicks;
    };
    // Return and Enter need Default, Escape needs Cancel. The last row makes sure that Default
    // alone does not answer to Escape.
    const Case cases[] = {
        {Qt::Key_Return, false, false, 0},
        {Qt::Key_Return, true, false, 1},
        {Qt::Key_Enter, true, false, 1},
        {Qt::Key_Escape, false, false, 0},
        {Qt::Key_Escape, false, true, 1},
        {Qt::Key_Escape, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.isDefault << c.isCancel);
        // Both flags are written in every turn, so none is left over from the row before.
        button.SetDefault(c.isDefault);
        button.SetCancel(c.isCancel);
        clicks = 0;
        QTest::keyPress(&button, c.key);  // clicks at the press
        EXPECT_EQ(clicks, c.clicks);
        QTest::keyRelease(&button, c.key);
        // The count is checked again after the release: unlike Space, these keys must not click
        // then.
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(ButtonTest, ArrowsMoveTheFocusAmongTheParentsControls)
{
    Show();
    // The order in which the children are created below is the order the arrows follow: first,
    // edit, last, with the label and the disabled button passed over.
    QWidget box(&window);
    box.setGeometry(0, 0, 300, 100);
    TFlatButton first(&box);
    QLabel label("&Track", &box);  // takes no focus
    QLineEdit edit(&box);
    TFlatButton disabled(&box);
    disabled.setEnabled(false);
    TFlatButton last(&box);
    QLineEdit outside(&window);  // another parent
    box.show();
    outside.show();
    first.SetAllowCursor(false);  // makes no difference

    struct Case {
        QWidget* from;
        Qt::Key key;
        QWidget* to;
    };
    // Right and Down go forward, Left and Up go back. From last, Left skips the disabled button
    // and lands on edit; outside is never reached because it belongs to the window and not to the
    // box. The buttons have TabStop off by default, and the arrows reach them all the same.
    const Case cases[] = {
        {&first, Qt::Key_Right, &edit},
        {&first, Qt::Key_Down, &edit},
        {&first, Qt::Key_Left, &last},  // wraps round
        {&first, Qt::Key_Up, &last},
        {&last, Qt::Key_Right, &first},
        {&last, Qt::Key_Left, &edit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key);
        c.from->setFocus();
        // Without this a row could pass or fail for the wrong reason, as the arrow would start
        // from some other control.
        ASSERT_TRUE(c.from->hasFocus());
        QTest::keyClick(c.from, c.key);
        EXPECT_TRUE(c.to->hasFocus());
    }
}

TEST_F(ButtonTest, Accelerator)
{
    Show();
    TFlatButton exit(&window);
    exit.SetCaption("&Salir");
    exit.setGeometry(10, 10, 89, 29);
    TFlatButton other(&window);
    // A doubled ampersand is a literal one, so this caption brings no accelerator that could
    // compete for the keys.
    other.SetCaption("Rock && roll");
    other.setGeometry(10, 50, 89, 29);
    QLineEdit edit(&window);
    edit.setGeometry(10, 90, 89, 20);
    exit.show();
    other.show();
    edit.show();
    int clicks = 0;
    exit.OnClick = [&] { ++clicks; };

    struct Case {
        const char* name;
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool enabled, visible;
        int clicks;
    };
    // With Alt the letter works from anywhere in the window. Without it, the letter works only
    // while a button has the focus, because an edit needs it as text. A disabled or hidden button
    // must not answer even to Alt.
    const Case cases[] = {
        {"Alt+s", &edit, Qt::Key_S, Qt::AltModifier, true, true, 1},
        {"Alt+S", &edit, Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier, true, true, 1},
        {"s on a button", &other, Qt::Key_S, Qt::NoModifier, true, true, 1},
        {"S on a button", &other, Qt::Key_S, Qt::ShiftModifier, true, true, 1},
        {"s in an edit", &edit, Qt::Key_S, Qt::NoModifier, true, true, 0},
        {"another letter", &other, Qt::Key_A, Qt::AltModifier, true, true, 0},
        {"disabled", &edit, Qt::Key_S, Qt::AltModifier, false, true, 0},
        {"hidden", &edit, Qt::Key_S, Qt::AltModifier, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exit.setEnabled(c.enabled);
        exit.setVisible(c.visible);
        c.focus->setFocus();
        clicks = 0;
        // The key goes to the focused control and never directly to the exit button, so a click
        // proves that the accelerator was found from there.
        QTest::keyClick(c.focus, c.key, c.modifiers);
        EXPECT_EQ(clicks, c.clicks);
    }

    // A grouped button goes down by its accelerator.
    exit.setEnabled(true);
    // The last row left the button hidden, and a hidden one ignores its accelerator.
    exit.show();
    exit.SetGroupIndex(3);
    QTest::keyClick(&edit, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(exit.Down());
}

TEST_F(ButtonTest, ClickHandsModalResultToTheWindow)
{
    // The dialog is never shown or run: Click, called from code, must pass the result on without a
    // mouse, a key or a modal loop.
    QDialog dialog;
    TFlatButton button(&dialog);
    button.SetModalResult(6);
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    button.Click();
    EXPECT_EQ(dialog.result(), 6);
    EXPECT_EQ(dialog.property(TFlatButton::ModalResultProperty).toInt(), 6);
    EXPECT_EQ(clicks, 1);
    // Zero is handed over like any other value: it replaces the 6 of the first click instead of
    // leaving it there.
    button.SetModalResult(0);
    button.Click();
    EXPECT_EQ(dialog.result(), 0);
}

// --- hover --------------------------------------------------------------------

TEST_F(ButtonTest, SharedHoverTimerLivesWithTheButtons)
{
    // The counter is shared by the whole program, so a button that survived an earlier test would
    // spoil every number below; hence ASSERT.
    ASSERT_EQ(FlatButtonHoverProbe::Count(), 0);
    EXPECT_EQ(FlatButtonHoverProbe::Timer(), nullptr);
    {
        TFlatButton a(&window);
        QTimer* timer = FlatButtonHoverProbe::Timer();
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), 100);
        // Creating a button does not start the timer; it runs only while some button holds the
        // hover.
        EXPECT_FALSE(timer->isActive());
        {
            TFlatButton b(&window);
            EXPECT_EQ(FlatButtonHoverProbe::Count(), 2);
            EXPECT_EQ(FlatButtonHoverProbe::Timer(), timer);
        }
        EXPECT_EQ(FlatButtonHoverProbe::Count(), 1);
        // The same timer goes on after one of two buttons is gone. It must go only with the last
        // one, as the checks after this block show.
        EXPECT_EQ(FlatButtonHoverProbe::Timer(), timer);
    }
    EXPECT_EQ(FlatButtonHoverProbe::Count(), 0);
    EXPECT_EQ(FlatButtonHoverProbe::Timer(), nullptr);
}

TEST_F(ButtonTest, HotLookFollowsTheCursor)
{
    Show();
    TFlatButton a(&window), b(&window);
    a.setGeometry(10, 10, 40, 25);
    b.setGeometry(60, 10, 40, 25);
    a.show();
    b.show();
    int enters = 0, leaves = 0;
    a.OnMouseEnter = [&] { ++enters; };
    a.OnMouseLeave = [&] { ++leaves; };

    QCursor::setPos(a.mapToGlobal(QPoint(5, 5)));
    // Moving the cursor only queues the enter event, so the event loop has to run before the look
    // can change.
    QApplication::processEvents();
    EXPECT_EQ(ColoursOf(a).face, kFocused);
    EXPECT_EQ(FlatButtonHoverProbe::Button(), &a);
    EXPECT_TRUE(FlatButtonHoverProbe::Timer()->isActive());
    EXPECT_EQ(enters, 1);

    // Straight onto the neighbour: it takes the hot look from the first.
    QCursor::setPos(b.mapToGlobal(QPoint(5, 5)));
    QApplication::processEvents();
    EXPECT_EQ(ColoursOf(a).face, kFace);
    EXPECT_EQ(ColoursOf(b).face, kFocused);
    // The first button is told at once that the mouse has left it, without waiting for the timer's
    // next tick.
    EXPECT_EQ(leaves, 1);

    // Away: dark again once the hover timer has ticked.
    QCursor::setPos(kAway);
    // Over no window there is no neighbour to take the hover, so the timer has to find out that
    // the cursor has gone. It ticks every 100 ms, and the wait goes on until the button is let go
    // instead of sleeping for a fixed time.
    WaitUntil("the hover timer to let the button go",
              [] { return FlatButtonHoverProbe::Button() == nullptr; });
    EXPECT_EQ(ColoursOf(b).face, kFace);
    EXPECT_EQ(FlatButtonHoverProbe::Button(), nullptr);
    // With no button left to watch, the timer stops by itself until the next one is entered.
    EXPECT_FALSE(FlatButtonHoverProbe::Timer()->isActive());

    // A focused button the mouse has not visited stays lit beside a hovered one.
    a.setFocus();
    QCursor::setPos(b.mapToGlobal(QPoint(5, 5)));
    QApplication::processEvents();
    EXPECT_EQ(ColoursOf(a).face, kFocused);
    // Focus and hover each light a button on their own, so two can be lit at once; only the
    // hovered one is held in the shared state.
    EXPECT_EQ(ColoursOf(b).face, kFocused);
    // Once the mouse has passed over it and left, it is dark.
    QCursor::setPos(a.mapToGlobal(QPoint(5, 5)));
    QApplication::processEvents();
    QCursor::setPos(kAway);
    WaitUntil("the hover timer to let the button go",
              [] { return FlatButtonHoverProbe::Button() == nullptr; });
    // Checked beside the dark look to show that it was the mouse leaving, and not a loss of focus,
    // that put the light out.
    EXPECT_TRUE(a.hasFocus());
    EXPECT_EQ(ColoursOf(a).face, kFace);
}

TEST_F(ButtonTest, NoHotLookWhileTheApplicationIsInactive)
{
    TFlatButton button(&window);
    button.setGeometry(10, 10, 40, 25);
    window.show();
    // Waits for exposure only: Show would activate the window, which is just what this test must
    // avoid.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowWaitLimitMs));
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QCursor::setPos(button.mapToGlobal(QPoint(5, 5)));
    QApplication::processEvents();
    // The cursor is over an enabled, visible button, which lights up in HotLookFollowsTheCursor;
    // here the inactive application is the only thing that prevents it.
    EXPECT_EQ(ColoursOf(button).face, kFace);
    EXPECT_EQ(FlatButtonHoverProbe::Button(), nullptr);
}

TEST_F(ButtonTest, DisablingAHotButton)
{
    Show();
    TFlatButton button(&window);
    button.setGeometry(10, 10, 40, 25);
    button.show();
    QCursor::setPos(button.mapToGlobal(QPoint(5, 5)));
    QApplication::processEvents();
    ASSERT_EQ(ColoursOf(button).face, kFocused);

    // Both the look and the shared hover must be given up within this call, since no event loop
    // runs and the timer gets no chance to tick before the checks.
    button.setEnabled(false);
    EXPECT_EQ(ColoursOf(button).face, kFace);
    EXPECT_EQ(ColoursOf(button).top, kBorder);
    EXPECT_EQ(FlatButtonHoverProbe::Button(), nullptr);
    button.setEnabled(true);  // the cursor is still over it
    // No mouse event comes in between, so the button has to look up the cursor's position itself
    // when it is enabled again.
    EXPECT_EQ(ColoursOf(button).face, kFocused);
}

}  // namespace
