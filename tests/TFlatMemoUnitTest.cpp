// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/TFlatMemoUnit.h"

#include "LogicalPixels.h"
#include "ScreenWaits.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Draws a TFlatMemo into an image and compares pixels, beside direct reads of its properties.
// MemoWindow gives the focus tests an active window whose line edit holds the focus, so its memo
// starts at rest; focus changes and hand-made enter and leave events then switch it between the
// rest and hot colours. Render takes the picture and ExpectFrame checks its margin. Where a
// parent's colour changes under an existing memo, the test sets the palette first and calls
// NotifyChildrenColorChanged before reading the memo again.
QColor Rgb(TColor c)
{
    return ToQColor(c);
}

void SetWindowColor(QWidget* w, TColor c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Rgb(c));
    w->setPalette(pal);
}

// sendEvent delivers the event before it returns, so a test can read the memo's state on the next
// line; the real pointer does not move.
void MouseEnters(QWidget* w)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &enter);
}

void MouseLeaves(QWidget* w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

// Every pixel of the outer 3-pixel margin: the border line outside, the face
// colour in the two rings inside it.
void ExpectFrame(const LogicalImage& img, const QColor& border, const QColor& face)
{
    const int w = img.width();
    const int h = img.height();
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Distance to the nearest edge, 0 on the outermost line. In a 185 by 89 memo, pixel
            // (2, 50) gives min(2, 50, 182, 38) = 2, a face ring, and (184, 50) gives 0, the
            // border.
            const int depth = std::min({x, y, w - 1 - x, h - 1 - y});
            if (depth >= TFlatMemo::FrameWidth)
                continue;
            const QColor expected = depth == 0 ? border : face;
            // The count goes up only on a mismatch, and the old value is compared, so the first
            // three wrong pixels are reported and a wholly wrong frame does not flood the log.
            if (img.pixelColor(x, y) != expected && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " is "
                              << img.pixelColor(x, y).name().toStdString() << ", expected "
                              << expected.name().toStdString();
        }
    }
}

// grab() also draws a widget that was never shown, which the tests without a visible window rely
// on.
LogicalImage Render(QWidget* w)
{
    return LogicalImage(w->grab());
}

// A memo between two line edits on an active window whose colour the memo
// takes on.
struct MemoWindow {
    // Differs from the 0xE1EAEB of a memo without a parent, so a memo that failed to take the
    // window's colour would be noticed.
    static constexpr TColor WindowColor = 0xC8D0D4;  // red 212, green 208, blue 200
    QWidget window;
    // The window is the parent of both children and deletes them with itself.
    QLineEdit* edit;
    TFlatMemo* memo;

    MemoWindow()
    {
        window.resize(400, 250);
        // Must come before the memo is created, which picks up the colour of its parent at that
        // moment.
        SetWindowColor(&window, WindowColor);
        edit = new QLineEdit(&window);
        memo = new TFlatMemo(TFlatMemo::Variant::Hitovia, &window);
        memo->move(10, 40);
        window.show();
        window.activateWindow();
        // Activation arrives through the event loop, and the focus changes of the tests need an
        // active window. A constructor cannot use ASSERT_TRUE, which returns a value-less exit
        // from the function, so a timeout is recorded and the set-up goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, kWindowWaitLimitMs));
        edit->setFocus();
    }
};

TEST(TFlatMemo, StartsWithItsDocumentedState)
{
    TFlatMemo memo(TFlatMemo::Variant::Hitovia);
    memo.show();
    EXPECT_EQ(memo.size(), QSize(185, 89));
    // 185 - 2 * 3 = 179 and 89 - 2 * 3 = 83; with no scroll bars the text area fills everything
    // inside the frame.
    EXPECT_EQ(memo.viewport()->geometry(), QRect(3, 3, 179, 83)) << "3 pixels of frame all round";
    EXPECT_EQ(memo.ColorFocused(), clWhite);
    EXPECT_EQ(memo.ColorBorder(), 0x8396A0u);
    EXPECT_EQ(memo.ColorFlat(), 0xE1EAEBu);
    // On even without a parent; the memo then keeps its default flat colour.
    EXPECT_TRUE(memo.ParentColor());
    EXPECT_FALSE(memo.UseAdvColors());
    EXPECT_EQ(memo.AdvColorFocused(), 10);
    EXPECT_EQ(memo.AdvColorBorder(), 50);
    EXPECT_TRUE(memo.AutoSelect());
    EXPECT_TRUE(memo.WantReturns());
    EXPECT_FALSE(memo.WantTabs());
    EXPECT_TRUE(memo.WordWrap());
    EXPECT_EQ(memo.ScrollBars(), TFlatMemo::ssNone);
    EXPECT_EQ(memo.DataEntry.DataType, dtNormal);
    EXPECT_EQ(memo.DataEntry.Navigation, AllowCursor | AllowEnter);
    EXPECT_TRUE(memo.OnKeyPress && memo.OnEnter && memo.OnExit);
    EXPECT_FALSE(memo.MouseInControl());
}

TEST(TFlatMemo, FrameAndTextBackgroundAtRestAndHot)
{
    MemoWindow f;
    const QColor border = Rgb(TFlatMemo::DefaultColorBorder);
    const QColor rest = Rgb(MemoWindow::WindowColor);
    const QColor hot = Rgb(clWhite);
    const QPoint inText(170, 75);  // client area, away from any text

    LogicalImage img = Render(f.memo);
    ExpectFrame(img, border, rest);
    EXPECT_EQ(img.pixelColor(inText), rest);

    f.memo->setFocus();
    img = Render(f.memo);
    ExpectFrame(img, border, hot);
    EXPECT_EQ(img.pixelColor(inText), hot);

    // Takes the focus away before the pointer enters, so that the hot look below can come from the
    // pointer alone.
    f.edit->setFocus();
    ExpectFrame(Render(f.memo), border, rest);

    MouseEnters(f.memo);
    EXPECT_TRUE(f.memo->MouseInControl());
    img = Render(f.memo);
    ExpectFrame(img, border, hot);
    EXPECT_EQ(img.pixelColor(inText), hot);

    MouseLeaves(f.memo);
    EXPECT_FALSE(f.memo->MouseInControl());
    ExpectFrame(Render(f.memo), border, rest);
}

TEST(TFlatMemo, PointingAtAMemoWhileAnotherMemoHasTheFocus)
{
    MemoWindow f;
    auto* second = new TFlatMemo(TFlatMemo::Variant::Partivia, &f.window);
    second->move(210, 40);
    // A child added to a window that is already visible stays hidden until it is shown itself.
    second->show();

    f.memo->setFocus();
    MouseEnters(second);
    EXPECT_TRUE(second->MouseInControl());
    // The entry is remembered but does not light the memo while another memo has the focus.
    EXPECT_FALSE(second->IsHot());
    ExpectFrame(Render(second), Rgb(TFlatMemo::DefaultColorBorder), Rgb(MemoWindow::WindowColor));

    // No second enter event is sent: the remembered pointer makes the memo hot as soon as the
    // focus goes to something that is not a memo.
    f.edit->setFocus();
    EXPECT_TRUE(second->IsHot());
    ExpectFrame(Render(second), Rgb(TFlatMemo::DefaultColorBorder), Rgb(clWhite));
}

TEST(TFlatMemo, PointingWhileNoWindowIsActiveDoesNotLightUp)
{
    // The premise of the test: with a window still active, the entry below could count.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* memo = new TFlatMemo(TFlatMemo::Variant::Hitovia, &window);
    memo->move(0, 30);
    MouseEnters(memo);
    EXPECT_FALSE(memo->MouseInControl());
    EXPECT_FALSE(memo->IsHot());

    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowWaitLimitMs));
    // Keeps the focus off the memo, which would otherwise make it hot without the pointer.
    edit->setFocus();
    // The entry made before activation was dropped, not stored for later.
    EXPECT_FALSE(memo->IsHot()) << "only a new entry of the pointer counts";
    MouseEnters(memo);
    EXPECT_TRUE(memo->IsHot());
}

TEST(TFlatMemo, CornerBetweenBothScrollBarsTakesTheFace)
{
    MemoWindow f;
    f.memo->SetScrollBars(TFlatMemo::ssBoth);
    // Lets pending layout events run, so that the viewport geometry read next already leaves room
    // for the bars.
    QApplication::processEvents();
    const QRect text = f.memo->viewport()->geometry();
    const int w = f.memo->width();
    const int h = f.memo->height();
    // The bars lie inside the frame, along the right and bottom of the text.
    EXPECT_EQ(text.topLeft(), QPoint(3, 3));
    // w - 4 is the last column inside the frame, 181 for a width of 185. Text without a vertical
    // bar would end exactly there (3 + 179 - 1), so a smaller value shows that the bar takes
    // space.
    EXPECT_LT(text.right(), w - 4);
    EXPECT_LT(text.bottom(), h - 4);
    // From the pixel diagonally beyond the text to the last one inside the frame; both corner
    // points belong to the rectangle.
    const QRect corner(QPoint(text.right() + 1, text.bottom() + 1), QPoint(w - 4, h - 4));

    // Rest has to come first, as the loop gives the memo the focus and never takes it back.
    for (const bool hot : {false, true}) {
        SCOPED_TRACE(hot ? "hot" : "rest");
        if (hot)
            f.memo->setFocus();
        const QColor face = Rgb(hot ? clWhite : MemoWindow::WindowColor);
        const LogicalImage img = Render(f.memo);
        ExpectFrame(img, Rgb(TFlatMemo::DefaultColorBorder), face);
        EXPECT_EQ(img.pixelColor(corner.topLeft()), face);
        EXPECT_EQ(img.pixelColor(corner.bottomRight()), face);
        EXPECT_EQ(img.pixelColor(corner.center()), face);
    }
}

TEST(TFlatMemo, ColorFlatParentColorAndUseAdvColors)
{
    QWidget parent;
    SetWindowColor(&parent, 0xC0C0C0);
    auto* memo = new TFlatMemo(TFlatMemo::Variant::Hitovia, &parent);
    EXPECT_EQ(memo->ColorFlat(), 0xC0C0C0u) << "created inside a parent";

    // Setting ColorFlat stops following the parent.
    memo->SetColorFlat(0x112233);
    EXPECT_FALSE(memo->ParentColor());
    SetWindowColor(&parent, 0x404040);
    NotifyChildrenColorChanged(&parent);
    EXPECT_EQ(memo->ColorFlat(), 0x112233u);

    // ParentColor on takes the parent's colour at once and follows it; off
    // keeps what is there.
    memo->SetParentColor(true);
    EXPECT_EQ(memo->ColorFlat(), 0x404040u);
    SetWindowColor(&parent, 0xC0C0C0);
    NotifyChildrenColorChanged(&parent);
    EXPECT_EQ(memo->ColorFlat(), 0xC0C0C0u);
    memo->SetParentColor(false);
    EXPECT_EQ(memo->ColorFlat(), 0xC0C0C0u);

    // The percentages do nothing while the advanced colours are off.
    memo->SetAdvColorFocused(30);
    memo->SetAdvColorFocused(10);
    EXPECT_EQ(memo->ColorFocused(), clWhite);

    // UseAdvColors on: ParentColor on as well, the parent's colour taken,
    // the focused and border colours derived from it.
    memo->SetColorFlat(0x112233);
    memo->SetUseAdvColors(true);
    EXPECT_TRUE(memo->ParentColor());
    EXPECT_EQ(memo->ColorFlat(), 0xC0C0C0u);
    EXPECT_EQ(memo->ColorFocused(), 0x6A6A6Au);
    EXPECT_EQ(memo->ColorBorder(), 0x969696u);

    // A new ColorFlat is not derived from by itself ...
    memo->SetColorFlat(0xFFFFFF);
    EXPECT_EQ(memo->ColorBorder(), 0x969696u);
    // ... but a percentage change derives from it ...
    memo->SetAdvColorBorder(50);
    EXPECT_EQ(memo->ColorBorder(), 0xD5D5D5u);
    // ... and a parent colour change brings the parent's colour back even
    // with ParentColor off.
    EXPECT_FALSE(memo->ParentColor());
    SetWindowColor(&parent, 0xEBEAE1);
    NotifyChildrenColorChanged(&parent);
    EXPECT_EQ(memo->ColorFlat(), 0xEBEAE1u);
    EXPECT_EQ(memo->ColorBorder(), DeriveAdvColor(0xEBEAE1, 0, 50, true));

    // Off again: ParentColor off too, the derived colours stay.
    memo->SetUseAdvColors(false);
    EXPECT_FALSE(memo->ParentColor());
    EXPECT_EQ(memo->ColorBorder(), DeriveAdvColor(0xEBEAE1, 0, 50, true));
    EXPECT_EQ(memo->ColorFocused(), DeriveAdvColor(0xEBEAE1, 0, 10, false));
    ExpectFrame(Render(memo), Rgb(memo->ColorBorder()), Rgb(0xEBEAE1));
}

TEST(TFlatMemo, TakesTheColourOfTheParentItIsPlacedIn)
{
    QWidget parent;
    SetWindowColor(&parent, 0x336699);
    TFlatMemo memo(TFlatMemo::Variant::Partivia);
    EXPECT_EQ(memo.ColorFlat(), TFlatMemo::DefaultColorFlat);
    // The colour is taken within setParent, with no separate notification.
    memo.setParent(&parent);
    EXPECT_EQ(memo.ColorFlat(), 0x336699u);
    // A parent deletes its children, and this memo lives on the stack; detaching it keeps the two
    // lifetimes apart.
    memo.setParent(nullptr);
}

TEST(TFlatMemo, ColourSettersRepaintTheFrame)
{
    TFlatMemo memo(TFlatMemo::Variant::Hitovia);
    // TColor keeps red in the lowest byte, so this border is red and the face set next is green.
    memo.SetColorBorder(0x0000FF);
    memo.SetColorFlat(0x00FF00);
    ExpectFrame(Render(&memo), Rgb(0x0000FF), Rgb(0x00FF00));
    EXPECT_EQ(Render(&memo).pixelColor(100, 60), Rgb(0x00FF00));
}

}  // namespace
