// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/TFlatPanelUnit.h"

#include "LogicalPixels.h"
#include "ScreenWaits.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Grabs TFlatPanel into images and checks frame, face and caption against colours chosen to be
// told apart, then checks repainting and the passing of colours between nested panels. The
// fixture's window supplies palette and font, which panels created inside it inherit. Look draws a
// panel without needing it on screen, and Ink gives the rectangle in which a colour occurs. Only
// the repaint test shows the window, because it counts real paint events.
const QColor kWindowColour(0xEC, 0xE9, 0xD8);  // the window's button face
// QColor takes red first while TColor has red in its lowest byte, so the bytes appear in reverse
// order.
const QColor kFrame(0xA0, 0x96, 0x83);          // $008396A0
const QColor kHighlight(Qt::red);               // the palette's button highlight
const QColor kShadow(Qt::blue);                 // the palette's button shadow

// A window with known colours and a font without smoothing, so that caption
// pixels come out in exactly the colours they are drawn with.
class PanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kWindowColour);
        palette.setColor(QPalette::Light, kHighlight);
        palette.setColor(QPalette::Dark, kShadow);
        palette.setColor(QPalette::WindowText, Qt::black);
        window.setPalette(palette);
        QFont font = window.font();
        font.setStyleStrategy(QFont::NoAntialias);
        // A size in pixels keeps the caption measures independent of the screen's resolution.
        font.setPixelSize(11);
        window.setFont(font);
        window.resize(300, 200);
    }

    // The panels are locals of the test bodies and go before this member does, so the window never
    // deletes one of them.
    QWidget window;
};

LogicalImage Look(QWidget& w)
{
    return LogicalImage(w.grab());
}

TEST_F(PanelTest, InitialLookIsAUniformFrameOnTheParentsColour)
{
    TFlatPanel panel(&window);
    EXPECT_EQ(panel.geometry(), QRect(0, 0, 185, 41));
    EXPECT_TRUE(panel.ParentColor());
    EXPECT_FALSE(panel.Transparent());
    EXPECT_FALSE(panel.TabStop());
    EXPECT_EQ(panel.Alignment(), taCenter);

    const LogicalImage image = Look(panel);
    // The four corners and a point on each side; the last column is 184 and the last row 40.
    for (const QPoint p : {QPoint(0, 0), QPoint(184, 0), QPoint(0, 40), QPoint(184, 40),
                           QPoint(90, 0), QPoint(0, 20), QPoint(184, 20), QPoint(90, 40)})
        EXPECT_EQ(image.pixelColor(p), kFrame) << p.x() << "," << p.y();
    // One pixel in from the corner the face begins, so the frame is a single pixel wide.
    EXPECT_EQ(image.pixelColor(1, 1), kWindowColour);
    EXPECT_EQ(image.pixelColor(183, 39), kWindowColour);

    TFlatPanel orphan;
    EXPECT_EQ(orphan.Color(), clBtnFace);
}

TEST_F(PanelTest, RaisedFrameHasDarkOppositeCorners)
{
    TFlatPanel panel(&window);
    panel.resize(20, 10);
    panel.SetColorHighLight(clWhite);
    panel.SetColorShadow(clBlack);
    const LogicalImage image = Look(panel);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    // The highlight stops one pixel short of the far corners: in a 20 by 10 panel it reaches
    // column 18 and row 8, and both corner pixels at the ends have the shadow colour.
    EXPECT_EQ(image.pixelColor(18, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(0, 8), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(19, 0), QColor(Qt::black));  // top-right
    EXPECT_EQ(image.pixelColor(0, 9), QColor(Qt::black));   // bottom-left
    EXPECT_EQ(image.pixelColor(19, 9), QColor(Qt::black));
}

TEST_F(PanelTest, TransparentFaceShowsTheParentsPicture)
{
    // Created before the panel, so it lies beneath it in the stacking order.
    QLabel label(&window);
    QPixmap green(20, 20);
    green.fill(Qt::green);
    label.setPixmap(green);
    label.setGeometry(50, 50, 20, 20);

    TFlatPanel panel(&window);
    panel.setGeometry(40, 40, 60, 40);
    // Red, which must stay invisible while the panel is transparent and appear once it is not.
    panel.SetColor(0x0000FF);
    panel.SetTransparent(true);
    const LogicalImage image = Look(panel);
    // The panel starts at (40, 40), so this is window point (55, 55), inside the label. The next
    // check reads (80, 55), beyond the label's last column 69.
    EXPECT_EQ(image.pixelColor(15, 15), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(40, 15), kWindowColour);
    EXPECT_EQ(image.pixelColor(0, 0), kFrame);

    panel.SetTransparent(false);
    EXPECT_EQ(Look(panel).pixelColor(15, 15), QColor(Qt::red));
}

TEST_F(PanelTest, CaptionAlignmentsOnOneLine)
{
    TFlatPanel panel(&window);
    panel.resize(185, 41);
    panel.SetCaption("Ab\ncd");
    // Upper bound for the ink of a single line; two lines would be taller.
    const int lineHeight = QFontMetrics(panel.font()).height();

    struct Case {
        TAlignment alignment;
        std::function<bool(const QRect&)> placed;
    };
    // Each test gets the caption's ink in a panel whose columns run from 0 to 184. Centred ink has
    // left + right near 184: 80 to 106 sums to 186, which is within the tolerance of 3.
    const Case cases[] = {
        {taLeftJustify, [](const QRect& ink) { return ink.left() < 10; }},
        {taRightJustify, [](const QRect& ink) { return ink.right() > 174; }},
        {taCenter, [](const QRect& ink) { return std::abs(ink.left() + ink.right() - 184) <= 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.alignment));
        panel.SetAlignment(c.alignment);
        const QRect ink = Look(panel).Ink(Qt::black);
        // An empty rectangle would pass the height check although nothing was drawn.
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(c.placed(ink)) << ink.left() << ".." << ink.right();
        EXPECT_LE(ink.height(), lineHeight);  // the line break does not start a new line
        // The rows run from 0 to 40, so the top and bottom of vertically centred ink add up to
        // about 40.
        EXPECT_LE(std::abs(ink.top() + ink.bottom() - 40), lineHeight / 2);
    }

    // Wider than the panel: clipped at its edges, not wrapped.
    panel.SetCaption(QString(60, u'W'));
    const QRect ink = Look(panel).Ink(Qt::black);
    EXPECT_LE(ink.height(), lineHeight);
    EXPECT_LE(ink.left(), 1);
    EXPECT_GE(ink.right(), 183);
}

TEST_F(PanelTest, DisabledCaptionIsEmbossed)
{
    TFlatPanel panel(&window);
    panel.SetCaption("Hitovia");
    panel.setEnabled(false);
    const LogicalImage image = Look(panel);
    const QRect shadow = image.Ink(kShadow);
    const QRect highlight = image.Ink(kHighlight);
    ASSERT_FALSE(shadow.isEmpty());
    // The caption is drawn in two colours, the highlight one pixel right of and below the shadow.
    // The right and bottom edges are compared because there the highlight sticks out.
    EXPECT_EQ(highlight.right(), shadow.right() + 1);
    EXPECT_EQ(highlight.bottom(), shadow.bottom() + 1);
    EXPECT_TRUE(image.Ink(Qt::black).isEmpty());

    // Without a caption, disabling changes nothing.
    TFlatPanel plain(&window);
    const LogicalImage enabledLook = Look(plain);
    plain.setEnabled(false);
    EXPECT_EQ(Look(plain), enabledLook);
}

// Counts the panel's paints.
class PaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++Paints;
        // Lets the event go on to the panel, which still paints.
        return false;
    }
};

TEST_F(PanelTest, RepaintsEvenWhenSetToTheSameValue)
{
    TFlatPanel panel(&window);
    window.show();
    // A window that is not exposed gets no regular paint events, and the count would stay at zero.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowWaitLimitMs));
    PaintCounter counter;
    panel.installEventFilter(&counter);

    // The first three write back the value they read; the caption gets a text and the enabled
    // state is flipped.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"Transparent", [&] { panel.SetTransparent(panel.Transparent()); }},
        {"ColorHighLight", [&] { panel.SetColorHighLight(panel.ColorHighLight()); }},
        {"ColorShadow", [&] { panel.SetColorShadow(panel.ColorShadow()); }},
        {"Caption", [&] { panel.SetCaption("Otro"); }},
        {"Enabled", [&] { panel.setEnabled(!panel.isEnabled()); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Works off paints still pending from the previous change, so that they are not counted
        // for this one.
        QApplication::processEvents();
        counter.Paints = 0;
        change();
        // A repaint may arrive later through the event loop and several may merge into one, hence
        // the wait for at least one.
        EXPECT_TRUE(WaitUntil("the panel to repaint", [&] { return counter.Paints >= 1; }));
    }
}

TEST_F(PanelTest, ColourPassesDownToFollowingChildren)
{
    TFlatPanel outer(&window);
    TFlatPanel inner(&outer);
    EXPECT_EQ(outer.Color(), FromQColor(kWindowColour));
    EXPECT_EQ(inner.Color(), FromQColor(kWindowColour));

    outer.SetColor(0x123456);
    EXPECT_FALSE(outer.ParentColor());
    EXPECT_EQ(inner.Color(), 0x123456u);
    // 0x123456 has 0x56 as red, 0x34 as green and 0x12 as blue.
    EXPECT_EQ(Look(inner).pixelColor(5, 5), QColor(0x56, 0x34, 0x12));

    // A colour of its own stops the inner panel from following, so the outer panel's next change
    // passes it by.
    inner.SetColor(0x00FF00);
    outer.SetColor(0x654321);
    EXPECT_EQ(inner.Color(), 0x00FF00u);
    // Following again takes the outer panel's present colour at once, without waiting for its next
    // change.
    inner.SetParentColor(true);
    EXPECT_EQ(inner.Color(), 0x654321u);

    // Placed in a parent later: takes that parent's colour.
    TFlatPanel late;
    late.setParent(&outer);
    EXPECT_EQ(late.Color(), 0x654321u);
}

}  // namespace
