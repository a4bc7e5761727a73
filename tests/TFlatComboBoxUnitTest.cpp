// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/TFlatComboBoxUnit.h"

#include "LogicalPixels.h"
#include "ScreenWaits.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace {

using Variant = TFlatComboBox::Variant;

// The layout of the drop-down list depends on the style's scroll-bar width;
// the windows were laid out for 17 pixels, so the tests use that.
class ScrollBar17Style : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion style made here. Naming the base style keeps the
    // other metrics and the drawing from following the desktop the tests run on.
    ScrollBar17Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        // Just the scroll-bar extent is pinned; other metrics fall through to Fusion.
        if (metric == PM_ScrollBarExtent)
            return 17;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Handling one batch of events can post more, such as a focus change that asks for a repaint, so
// one pass may leave work pending. Three passes let such follow-up events run before a test looks
// at the control.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A window with a line edit before the combo box and one after it, in tab
// order, the combo box at the windows' size and showing a drop-down list.
struct ComboWindow {
    // The constructor leaves the window active, the focus in the first line edit and item 1
    // selected, so a test starts with a combo box that has no focus. Tab order follows the order
    // in which the children are created, so moving those lines would change where Tab leads.
    explicit ComboWindow(Variant variant, TComboBoxStyle style = csDropDownList)
    {
        // The style belongs to the whole application and outlives this window, so a later window
        // finds it already installed. QApplication takes ownership of the new object, hence no
        // delete here.
        if (!dynamic_cast<ScrollBar17Style*>(QApplication::style()))
            QApplication::setStyle(new ScrollBar17Style);
        window = std::make_unique<QWidget>();
        window->resize(200, 100);
        before = new QLineEdit(window.get());
        before->setGeometry(5, 5, 60, 20);
        combo = new TFlatComboBox(variant, window.get());
        // The pixel positions in the tests below are relative to this 53 x 21 size, with columns 0
        // to 52 and rows 0 to 20.
        combo->setGeometry(10, 40, 53, 21);
        combo->SetStyle(style);
        // A long item shows whether the item text stays left of the band.
        for (const char* text : {"0.5", "WWWWWWWWWWWWWWWW", "2"})
            combo->AddItem(QString::fromLatin1(text));
        // The middle of the three items leaves room to step both ways, to 0 and to 2.
        combo->SetItemIndex(1);
        after = new QLineEdit(window.get());
        after->setGeometry(100, 40, 60, 20);
        window->show();
        window->activateWindow();
        // Keyboard focus needs an active window, so the focus is set after this wait. A
        // constructor cannot use the ASSERT macros, which return from the function, so a failed
        // wait is recorded and the setup goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), kWindowWaitLimitMs));
        before->setFocus();
        Settle();
    }
    // An open list is closed while the combo box still exists; the members, and with them the
    // window and its children, are destroyed after this body has run.
    ~ComboWindow()
    {
        if (combo->view()->isVisible())
            combo->hidePopup();
    }

    // The image comes from grab(), which has the widget paint itself anew. It therefore shows how
    // the control would look now, not whether it asked for a repaint on the screen; PaintRecorder
    // watches the paint events for that.
    LogicalImage Snapshot()
    {
        Settle();
        return LogicalImage(combo->grab());
    }
    // Converts a TColor to the form in which image pixels are read, so both sides of a comparison
    // have the same type.
    QRgb Rgb(TColor colour) const { return ToQColor(colour, combo).rgb(); }

    // Owns the window, which in turn owns the three child widgets below as their parent; the raw
    // pointers must not be deleted.
    std::unique_ptr<QWidget> window;
    QLineEdit* before = nullptr;
    TFlatComboBox* combo = nullptr;
    QLineEdit* after = nullptr;
};

// The event is delivered directly and handled before the call returns. The real mouse pointer is
// not moved, so the result does not depend on where it happens to be.
void SendEnter(QWidget* w)
{
    QEnterEvent enter(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &enter);
}

void SendLeave(QWidget* w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

// --- the 53 x 21 drop-down list, pixel by pixel ---------------------------------

enum class Role { Border, Flat, ArrowBackground, Arrow, Highlight, White, Gray };

// Columns left..right and rows top..bottom, both inclusive.
struct Span {
    // As the ends are inclusive, {0, 0, 52, 0} is one full row of 53 pixels and {46, 11, 46, 11} a
    // single pixel.
    int left, top, right, bottom;
    Role role;
};

enum class ListState { Closed, Open, Disabled, Focused };

// One row of the look test: the state to bring about and the pixels to expect in it. Pixels
// outside the spans are not compared.
struct LookCase {
    const char* name;
    ListState state;
    std::vector<Span> spans;  // later spans override earlier ones
};

// The part of the picture shared by the four states. From left to right: border at column 0, rings
// at 1 and 2, the item area at 3 to 36, background at 37, rings at 38 and 39, the separator at 40,
// the arrow area at 41 to 51 and the border at 52. The item area is left to the cases, as its look
// depends on the state and the text.
std::vector<Span> FrameSpans()
{
    return {
        // Outer outline and the separator, over the whole width and height.
        {0, 0, 52, 0, Role::Border}, {0, 20, 52, 20, Role::Border},
        {0, 0, 0, 20, Role::Border}, {40, 0, 40, 20, Role::Border}, {52, 0, 52, 20, Role::Border},
        // The two inner rings.
        {1, 1, 39, 1, Role::Flat}, {1, 19, 39, 19, Role::Flat},
        {1, 1, 1, 19, Role::Flat}, {39, 1, 39, 19, Role::Flat},
        {2, 2, 38, 2, Role::Flat}, {2, 18, 38, 18, Role::Flat},
        {2, 2, 2, 18, Role::Flat}, {38, 2, 38, 18, Role::Flat},
        // The background between band and rings.
        {37, 3, 37, 17, Role::Flat},
        // The arrow area inside its frame.
        {41, 1, 51, 19, Role::ArrowBackground},
    };
}

// The extra spans go to the end because later ones override earlier ones; that is how an arrow is
// laid over the arrow background. The list is taken by value, so the caller's copy stays as it
// was.
std::vector<Span> With(std::vector<Span> spans, std::initializer_list<Span> more)
{
    spans.insert(spans.end(), more);
    return spans;
}

// GoogleTest finds this overload through the namespace of LookCase and prints the name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const LookCase& c, std::ostream* os)
{
    *os << c.name;
}

class DropDownListLook : public ::testing::TestWithParam<LookCase> {};

// Brings the control into the state of the case, fills a grid with the expected roles and compares
// it with a snapshot, pixel by pixel.
TEST_P(DropDownListLook, MatchesThePixelTable)
{
    const LookCase& c = GetParam();
    ComboWindow w(Variant::Partivia);
    switch (c.state) {
    case ListState::Closed:
        break;
    case ListState::Open:
        // The list is opened with the focus on the control, yet the case expects the flat colour
        // in columns 32 to 36: an open list hides the selection band.
        w.combo->setFocus();
        w.combo->showPopup();
        break;
    case ListState::Disabled:
        w.combo->setEnabled(false);
        break;
    case ListState::Focused:
        w.combo->setFocus();
        break;
    }
    const LogicalImage image = w.Snapshot();
    // The loops below read up to pixel (52, 20), so a wrong size has to end the test here.
    ASSERT_EQ(image.size(), QSize(53, 21));

    // The table names roles rather than colours. They are looked up in the live control at
    // comparison time, so the table holds for whatever colours the variant has.
    const auto rgb = [&](Role role) {
        switch (role) {
        case Role::Border: return w.Rgb(w.combo->ColorBorder());
        case Role::Flat: return w.Rgb(w.combo->ColorFlat());
        case Role::ArrowBackground: return w.Rgb(w.combo->ColorArrowBackground());
        case Role::Arrow: return w.Rgb(w.combo->ColorArrow());
        case Role::Highlight: return w.Rgb(clHighlight);
        case Role::White: return w.Rgb(clWhite);
        case Role::Gray: return w.Rgb(clGray);
        }
        // Follows the seven handled roles so that every path returns a value; the cast matches the
        // type of the other returns, which a lambda with a deduced return type requires.
        return QRgb(0);
    };
    // The value -1 marks a pixel that is not checked, such as those the item text may cover. Roles
    // are stored as their enum numbers, which start at 0.
    std::vector<std::vector<int>> expected(21, std::vector<int>(53, -1));
    for (const Span& s : c.spans)
        for (int y = s.top; y <= s.bottom; ++y)
            for (int x = s.left; x <= s.right; ++x)
                expected[y][x] = int(s.role);
    // Counts every wrong pixel but describes the first ten, so a shifted picture does not flood
    // the output. The increment comes last in the condition and so runs for real mismatches alone.
    int mismatches = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 53; ++x)
            if (expected[y][x] >= 0 && image.pixel(x, y) != rgb(Role(expected[y][x]))
                && ++mismatches <= 10)
                ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") is "
                              << QColor(image.pixel(x, y)).name().toStdString() << ", expected "
                              << QColor(rgb(Role(expected[y][x]))).name().toStdString();
    EXPECT_EQ(mismatches, 0);
}

// Rows of 5, 3 and 1 pixels centred on column 46, the middle of the arrow area at 41 to 51.
const Span DownArrow[] = {{44, 9, 48, 9, Role::Arrow}, {45, 10, 47, 10, Role::Arrow},
                          {46, 11, 46, 11, Role::Arrow}};

// The open case turns the arrow over, with rows of 1, 3 and 5 pixels. The disabled case lists a
// white arrow one pixel right and down, then the gray one over it: in row 10 white covers 45 to 49
// and gray then 45 to 47, which leaves white at 48 and 49. The focused case checks the edges of
// the band and columns 32 to 36, and leaves out the inside where text may be drawn.
INSTANTIATE_TEST_SUITE_P(
    States, DropDownListLook,
    ::testing::Values(
        LookCase{"closed", ListState::Closed,
                 With(FrameSpans(), {DownArrow[0], DownArrow[1], DownArrow[2],
                                     {32, 3, 36, 17, Role::Flat}})},
        LookCase{"open", ListState::Open,
                 With(FrameSpans(), {{46, 9, 46, 9, Role::Arrow}, {45, 10, 47, 10, Role::Arrow},
                                     {44, 11, 48, 11, Role::Arrow}, {32, 3, 36, 17, Role::Flat}})},
        LookCase{"disabled", ListState::Disabled,
                 With(FrameSpans(), {{45, 10, 49, 10, Role::White}, {46, 11, 48, 11, Role::White},
                                     {47, 12, 47, 12, Role::White}, {44, 9, 48, 9, Role::Gray},
                                     {45, 10, 47, 10, Role::Gray}, {46, 11, 46, 11, Role::Gray},
                                     {32, 3, 36, 17, Role::Flat}})},
        LookCase{"focused", ListState::Focused,
                 With(FrameSpans(), {DownArrow[0], DownArrow[1], DownArrow[2],
                                     {32, 3, 36, 17, Role::Highlight},
                                     {3, 3, 36, 3, Role::Highlight}, {3, 17, 36, 17, Role::Highlight},
                                     {3, 3, 3, 17, Role::Highlight}, {36, 3, 36, 17, Role::Highlight}})}),
    [](const auto& info) { return std::string(info.param.name); });

// --- looks driven by the mouse and the focus --------------------------------------

TEST(TFlatComboBox, MouseHighlightsOnlyAControlWithoutTheFocus)
{
    ComboWindow w(Variant::Hitovia);
    TFlatComboBox* combo = w.combo;
    const TColor flat = combo->ColorFlat();
    const TColor focused = combo->ColorFocused();
    // Pixel (1, 10) lies in the outer of the two inner rings, clear of text, band and arrow, so it
    // shows the control's current background.
    const auto ring = [&] { return w.Snapshot().pixel(1, 10); };

    EXPECT_EQ(ring(), w.Rgb(flat));
    SendEnter(combo);
    EXPECT_EQ(combo->Color(), focused);
    EXPECT_EQ(ring(), w.Rgb(focused));
    SendLeave(combo);
    EXPECT_EQ(combo->Color(), flat);
    EXPECT_EQ(ring(), w.Rgb(flat));

    // Tabbing in shows the band, not the focused colour, mouse or no mouse.
    QTest::keyClick(w.before, Qt::Key_Tab);
    // The checks that follow would mean nothing if Tab had not reached the combo box.
    ASSERT_TRUE(combo->hasFocus());
    // Column 34 is right of the item text and inside the band, so the highlight colour is seen
    // there without any letters.
    EXPECT_EQ(w.Snapshot().pixel(34, 10), w.Rgb(clHighlight));
    SendEnter(combo);
    EXPECT_EQ(combo->Color(), flat);
    EXPECT_EQ(ring(), w.Rgb(flat));

    // The application losing activation leaves the list flat, band gone.
    QApplication::setActiveWindow(nullptr);
    Settle();
    EXPECT_EQ(combo->Color(), flat);
    const LogicalImage inactive = w.Snapshot();
    EXPECT_EQ(inactive.pixel(1, 10), w.Rgb(flat));
    EXPECT_EQ(inactive.pixel(34, 10), w.Rgb(flat));

    // Without an active window the mouse does not highlight.
    SendLeave(combo);
    // Takes the focus away from the combo box within the window, so that the missing highlight
    // below is due to the inactive window and not to a focus the control still holds.
    w.after->setFocus();
    SendEnter(combo);
    EXPECT_EQ(combo->Color(), flat);
    EXPECT_EQ(ring(), w.Rgb(flat));
}

TEST(TFlatComboBox, EditableStyleIsHighlightedWhileTypingAndShowsNoBand)
{
    ComboWindow w(Variant::Partivia, csDropDown);
    TFlatComboBox* combo = w.combo;
    // The line edit is dereferenced next, so its absence must stop the test.
    ASSERT_NE(combo->lineEdit(), nullptr);
    // The edit field is 34 x 15 pixels at (3, 3), which is columns 3 to 36 and rows 3 to 17, the
    // same area the band fills in the drop-down list.
    EXPECT_EQ(combo->lineEdit()->geometry(), QRect(3, 3, 53 - 19, 21 - 6));

    combo->setFocus();
    // Emptied so that no letter can cover the sample points inside the edit field.
    combo->lineEdit()->clear();
    const LogicalImage image = w.Snapshot();
    EXPECT_EQ(combo->Color(), combo->ColorFocused());
    // Two points lie in the rings and two in the edit field. Column 34 would show the highlight
    // colour if a band were drawn.
    for (const QPoint p : {QPoint(1, 10), QPoint(38, 10), QPoint(20, 10), QPoint(34, 10)})
        EXPECT_EQ(image.pixel(p), w.Rgb(combo->ColorFocused())) << p.x() << ", " << p.y();

    w.after->setFocus();
    EXPECT_EQ(w.Snapshot().pixel(20, 10), w.Rgb(combo->ColorFlat()));
}

// --- the list opening and closing ----------------------------------------------------

// Records the areas the control repaints.
class PaintRecorder : public QObject {
public:
    // Grows with each paint event until a test resets it, so one check can cover several partial
    // repaints.
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        // Returning false passes the event on; otherwise the control would never paint itself.
        return false;
    }
};

TEST(TFlatComboBox, ArrowPointsUpWhileTheListIsOpen)
{
    ComboWindow w(Variant::Hitovia);
    TFlatComboBox* combo = w.combo;
    // The focus is set and settled before the handlers and the recorder are attached, so that
    // neither the entry itself nor the repaint it causes is counted.
    combo->setFocus();
    Settle();
    // The list's popup does not take the control out of the window's focus.
    int entries = 0, exits = 0;
    combo->OnEnter = [&](QObject*) { ++entries; };
    combo->OnExit = [&](QObject*) { ++exits; };
    PaintRecorder recorder;
    combo->installEventFilter(&recorder);
    // Row 9 holds the widest row of a down arrow, row 11 that of an up arrow.
    const auto arrowEdges = [&] {
        const LogicalImage image = w.Snapshot();
        // For a down arrow the pair is arrow colour, then background; for an up arrow it is the
        // reverse. One pair thus tells both directions apart.
        return std::pair(image.pixel(44, 9), image.pixel(44, 11));
    };
    const QRgb arrow = w.Rgb(combo->ColorArrow());
    const QRgb background = w.Rgb(combo->ColorArrowBackground());

    combo->showPopup();
    Settle();
    ASSERT_TRUE(combo->view()->isVisible());
    // The screen shows the new arrow at once: the arrow area was repainted.
    EXPECT_TRUE(recorder.painted.contains(QRect(40, 0, 13, 21)));
    EXPECT_EQ(arrowEdges(), std::pair(background, arrow));
    // The open list has the control's background.
    EXPECT_EQ(combo->view()->palette().color(QPalette::Base), ToQColor(combo->Color(), combo));

    // The snapshot above also sent paint events through the recorder, so its region must be
    // emptied before the closing is observed.
    recorder.painted = QRegion();
    combo->hidePopup();
    Settle();
    EXPECT_TRUE(recorder.painted.contains(QRect(39, 0, 13, 21)));
    EXPECT_EQ(arrowEdges(), std::pair(arrow, background));
    EXPECT_TRUE(combo->hasFocus());
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(exits, 0);
    combo->removeEventFilter(&recorder);
}

// --- keys -----------------------------------------------------------------------------

enum class Focus { Before, Combo, After };

// One key press, with the widget that should then have the focus and the item that should then be
// selected.
struct KeyCase {
    const char* name;
    Variant variant;
    Qt::Key key;
    Focus focus;
    int index;  // starting from item 1
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ComboKeys : public ::testing::TestWithParam<KeyCase> {};

// The combo box starts focused between two line edits, so a move of the focus in either direction
// has a visible target, and a step in either direction has an item to land on.
TEST_P(ComboKeys, MoveTheFocusOrTheSelection)
{
    const KeyCase& c = GetParam();
    ComboWindow w(c.variant);
    w.combo->setFocus();
    Settle();
    ASSERT_TRUE(w.combo->hasFocus());

    QTest::keyClick(w.combo, c.key);
    Settle();
    // The casts give the branches one common type, as the two widget classes do not convert to
    // each other.
    const QWidget* expected = c.focus == Focus::Before ? static_cast<QWidget*>(w.before)
                              : c.focus == Focus::After ? static_cast<QWidget*>(w.after)
                                                        : static_cast<QWidget*>(w.combo);
    EXPECT_EQ(QApplication::focusWidget(), expected);
    EXPECT_EQ(w.combo->ItemIndex(), c.index);
    EXPECT_FALSE(w.combo->view()->isVisible());
}

// Left and Right step through the items in both variants. In Hitovia's, Up, Down and Return move
// the focus and keep item 1; in Partivia's, Up and Down step as well, and Return changes neither
// focus nor selection.
INSTANTIATE_TEST_SUITE_P(
    BothVariants, ComboKeys,
    ::testing::Values(KeyCase{"HitoviaUp", Variant::Hitovia, Qt::Key_Up, Focus::Before, 1},
                      KeyCase{"HitoviaDown", Variant::Hitovia, Qt::Key_Down, Focus::After, 1},
                      KeyCase{"HitoviaEnter", Variant::Hitovia, Qt::Key_Return, Focus::After, 1},
                      KeyCase{"HitoviaLeft", Variant::Hitovia, Qt::Key_Left, Focus::Combo, 0},
                      KeyCase{"HitoviaRight", Variant::Hitovia, Qt::Key_Right, Focus::Combo, 2},
                      KeyCase{"PartiviaUp", Variant::Partivia, Qt::Key_Up, Focus::Combo, 0},
                      KeyCase{"PartiviaDown", Variant::Partivia, Qt::Key_Down, Focus::Combo, 2},
                      KeyCase{"PartiviaEnter", Variant::Partivia, Qt::Key_Return, Focus::Combo, 1},
                      KeyCase{"PartiviaLeft", Variant::Partivia, Qt::Key_Left, Focus::Combo, 0},
                      KeyCase{"PartiviaRight", Variant::Partivia, Qt::Key_Right, Focus::Combo, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TFlatComboBox, SteppingRepaintsTheSelectionBand)
{
    ComboWindow w(Variant::Partivia);
    w.combo->setFocus();
    Settle();
    // Attached after the focus has settled, so the repaint from gaining the focus is not recorded
    // along with that of the step from item 1 to item 2.
    PaintRecorder recorder;
    w.combo->installEventFilter(&recorder);
    QTest::keyClick(w.combo, Qt::Key_Right);
    Settle();
    EXPECT_TRUE(recorder.painted.contains(QRect(3, 3, 34, 15)));
    w.combo->removeEventFilter(&recorder);
}

// Hitovia's combo box filters typed characters and masks its text when the
// focus leaves; Partivia's takes what is typed and never reformats.
TEST(TFlatComboBox, DataEntryRulesOnlyInHitoviasVariant)
{
    // The text expected right after typing and the text expected once the focus has left.
    struct Case {
        Variant variant;
        const char* typed;
        const char* onExit;
    };
    // For the input 1a2.5, Hitovia's variant drops the letter, giving 12.5, and the format 0.00
    // turns that into 12.50 on leaving. Partivia's keeps 1a2.5 at both points.
    for (const Case& c : {Case{Variant::Hitovia, "12.5", "12.50"},
                          Case{Variant::Partivia, "1a2.5", "1a2.5"}}) {
        ComboWindow w(c.variant, csDropDown);
        TFlatComboBox* combo = w.combo;
        // Both variants get the same type, format and locale, so a difference in the result comes
        // from the variant alone.
        combo->DataEntry.DataType = dtDecimal;
        combo->DataEntry.Format = QStringLiteral("0.00");
        combo->Locale = LocaleSettings();
        // The constructor of Hitovia's variant has already set a key handler; in Partivia's the
        // handler is empty, which converts to false.
        EXPECT_EQ(bool(combo->OnKeyPress), c.variant == Variant::Hitovia);

        combo->setFocus();
        // Removes the text of the selected item, so the field holds nothing but what is typed
        // next.
        combo->lineEdit()->clear();
        QTest::keyClicks(combo, QStringLiteral("1a2.5"));
        EXPECT_EQ(combo->Text(), QString::fromLatin1(c.typed));
        w.after->setFocus();
        Settle();
        EXPECT_EQ(combo->Text(), QString::fromLatin1(c.onExit));
    }
}

// --- selection events --------------------------------------------------------------

TEST(TFlatComboBox, PickingRaisesClickThenChangeWithTheTextSet)
{
    ComboWindow w(Variant::Partivia);
    TFlatComboBox* combo = w.combo;
    QStringList log;
    // The handlers log the text as it is at the moment of the call, which checks the order of the
    // events and also that the new text is in place before the first of them.
    combo->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, combo);
        log << QStringLiteral("click ") + combo->Text();
    };
    combo->OnChange = [&](QObject*) { log << QStringLiteral("change ") + combo->Text(); };

    // Selecting from code changes the text but raises neither event, unlike a pick by mouse or
    // key.
    combo->SetItemIndex(0);
    EXPECT_EQ(combo->Text(), QStringLiteral("0.5"));
    EXPECT_TRUE(log.isEmpty());

    // With the mouse, in the open list.
    combo->showPopup();
    Settle();
    QAbstractItemView* list = combo->view();
    // The rectangle is in the coordinates of the list's viewport, so the click is sent to the
    // viewport and not to the list itself.
    const QPoint item = list->visualRect(list->model()->index(2, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
    Settle();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(log, QStringList({QStringLiteral("click 2"), QStringLiteral("change 2")}));

    // With the keys.
    log.clear();
    combo->setFocus();
    // The mouse left item 2 selected, so one step to the left lands on the long item 1.
    QTest::keyClick(combo, Qt::Key_Left);
    EXPECT_EQ(log, QStringList({QStringLiteral("click WWWWWWWWWWWWWWWW"),
                                QStringLiteral("change WWWWWWWWWWWWWWWW")}));
}

// --- colours --------------------------------------------------------------------------

TEST(TFlatComboBox, AdvancedColoursDeriveFromTheFlatAndTheParentColour)
{
    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    parent.setPalette(palette);
    // Declared after the parent and so destroyed before it. In the other order the parent would
    // delete this child, which lives on the stack.
    TFlatComboBox combo(Variant::Partivia, &parent);
    combo.SetColorFlat(0x000080);

    // Off: the percentages are stored and nothing is derived.
    combo.SetAdvColorFocused(20);
    // White is the focused colour from before any derivation; the stored 20 takes effect once
    // derivation is switched on.
    EXPECT_EQ(combo.ColorFocused(), clWhite);

    // Switching on derives the three shades at once, using the 20 stored above for the focused
    // colour.
    combo.SetUseAdvColors(true);
    EXPECT_EQ(combo.ColorFocused(), 0x0000BFu);          // flat lightened by 20
    EXPECT_EQ(combo.ColorBorder(), 0x969696u);           // parent darkened by 50
    EXPECT_EQ(combo.ColorArrowBackground(), 0xC0C0C0u);  // parent darkened by 10

    // A new focused percentage leaves the arrow background alone; 0 keeps
    // the colour as it is.
    combo.SetAdvColorFocused(10);
    EXPECT_EQ(combo.ColorFocused(), 0x0000AAu);
    EXPECT_EQ(combo.ColorArrowBackground(), 0xC0C0C0u);
    combo.SetAdvColorFocused(0);
    // The shade derived with 10 stays; it does not fall back to the flat colour 0x000080.
    EXPECT_EQ(combo.ColorFocused(), 0x0000AAu);

    // The parent's colour changing re-derives the shades taken from it.
    palette.setColor(QPalette::Window, Qt::white);
    parent.setPalette(palette);
    // The control is told of the new parent colour through this call; the border, taken from the
    // parent, then goes from 0x969696 to 0xD5D5D5.
    NotifyChildrenColorChanged(&parent);
    EXPECT_EQ(combo.ColorBorder(), 0xD5D5D5u);

    // Switching off keeps the derived values.
    combo.SetUseAdvColors(false);
    EXPECT_EQ(combo.ColorBorder(), 0xD5D5D5u);
    // The focused colour does not return to the white it had before derivation was switched on.
    EXPECT_EQ(combo.ColorFocused(), 0x0000AAu);

    // Without a parent only the focused colour is derived.
    TFlatComboBox orphan(Variant::Partivia);
    orphan.SetColorFlat(0xC0C0C0);
    orphan.SetUseAdvColors(true);
    EXPECT_EQ(orphan.ColorFocused(), 0x6A6A6Au);
    // With no parent there is no colour to darken, so the border and the arrow background keep
    // their default values.
    EXPECT_EQ(orphan.ColorBorder(), TFlatComboBox::DefaultColorBorder);
    EXPECT_EQ(orphan.ColorArrowBackground(), TFlatComboBox::DefaultColorArrowBackground);
}

TEST(TFlatComboBox, FontChangeSetsItemHeightBackTo13)
{
    TFlatComboBox combo(Variant::Hitovia);
    EXPECT_EQ(combo.ItemHeight(), 13);
    // A height other than 13 has to be set first, or a reset could not be told from a height that
    // was never touched.
    combo.SetItemHeight(20);
    EXPECT_EQ(combo.ItemHeight(), 20);
    QFont font = combo.font();
    font.setPixelSize(17);
    combo.setFont(font);
    EXPECT_EQ(combo.ItemHeight(), 13);
}

// --- items ----------------------------------------------------------------------------

TEST(TFlatComboBox, SortedListKeepsItemsInTextOrder)
{
    TFlatComboBox combo(Variant::Partivia);
    combo.SetStyle(csDropDownList);
    combo.SetSorted(true);
    for (const char* text : {"500", "750", "250", "1000", "b", "A"})
        combo.AddItem(QString::fromLatin1(text));
    QStringList items;
    for (int i = 0; i < combo.ItemCount(); ++i)
        items << combo.itemText(i);
    // The order is that of text, not of numbers: 1000 comes before 250 because the character 1
    // sorts before 2.
    EXPECT_EQ(items, QStringList({"1000", "250", "500", "750", "A", "b"}));

    TFlatComboBox later(Variant::Partivia);
    later.SetStyle(csDropDownList);
    for (const char* text : {"750", "250", "500"})
        later.AddItem(QString::fromLatin1(text));
    // Selects 750 while it is still first. Sorting then moves 250 to index 0, and the text must
    // stay 750: the selection follows the item, not its position.
    later.SetItemIndex(0);
    later.SetSorted(true);
    EXPECT_EQ(later.itemText(0), QStringLiteral("250"));
    EXPECT_EQ(later.Text(), QStringLiteral("750"));
}

}  // namespace
