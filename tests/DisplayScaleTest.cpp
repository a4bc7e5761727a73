// SPDX-License-Identifier: GPL-3.0-or-later
// The flat controls on screens of device pixel ratio 1, 1.25, 1.5, 1.75 and
// 2, side by side on the offscreen platform: what each control shows on each, and a
// window moved from one screen to another.
#include "flat/TFlatButtonUnit.h"
#include "flat/TFlatComboBoxUnit.h"
#include "flat/TFlatMemoUnit.h"
#include "flat/TFlatPanelUnit.h"
#include "divider/Main.h"
#include "waypoints/Main.h"

#include "LogicalPixels.h"
#include "ScreenWaits.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr qreal kRatios[] = {1, 1.25, 1.5, 1.75, 2};

const QColor kFace(0xEC, 0xE9, 0xD8);
const QColor kWindow(0x20, 0x60, 0x20);  // around the controls: any leak shows
const QColor kBorder(0xA0, 0x96, 0x83);  // $008396A0, every control's border
const QColor kKey(Qt::magenta);

QScreen* ScreenOfRatio(qreal ratio)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->devicePixelRatio() == ratio)
            return screen;
    return nullptr;
}

// A 16 x 16 glyph on the magenta key whose pixels all differ from their
// neighbours' in a checkerboard of red, blue and black.
QImage CheckerGlyph()
{
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(kKey);
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x)
            glyph.setPixelColor(x, y, (x + y) % 2 ? QColor(Qt::black)
                                                  : (x % 4 < 2 ? QColor(Qt::red) : QColor(Qt::blue)));
    return glyph;
}

// A window on the screen of one ratio, in the programs' font and colours,
// its controls placed where a control's edge falls between device pixels
// at 1.5.
class ScaledWindow {
public:
    explicit ScaledWindow(qreal ratio)
    {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kWindow);
        palette.setColor(QPalette::Button, kFace);
        palette.setColor(QPalette::Base, kFace);
        palette.setColor(QPalette::Light, Qt::white);            // the emboss's light copy
        palette.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));  // and its shadow
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Text, Qt::black);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(11);
        window.setFont(font);
        window.resize(300, 220);
        MoveTo(ratio);
        window.show();
        WaitUntil("the window to be exposed", [this] {
            return window.windowHandle() && window.windowHandle()->isExposed();
        });
    }

    void MoveTo(qreal ratio)
    {
        QScreen* screen = ScreenOfRatio(ratio);
        ASSERT_NE(screen, nullptr);
        window.move(screen->geometry().topLeft() + QPoint(20, 20));
        WaitUntil("the window to reach the screen of its ratio", [&] {
            return window.screen() == screen && window.devicePixelRatioF() == ratio;
        });
        ASSERT_EQ(window.screen(), screen);
        ASSERT_EQ(window.devicePixelRatioF(), ratio);
    }

    // What the screen shows of the window, once it has painted what is due.
    QImage OnScreen() { return SettledScreenOf(window); }

    QWidget window;
};

// The device pixels of an area that are clearly darker than the face: the
// ink of text, also of the shadow of embossed text.
QImage InkMask(const QImage& image, const QRect& area)
{
    QImage mask(image.size(), QImage::Format_Mono);
    mask.fill(0);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(kFace.rgb()) - qGray(image.pixel(x, y)) > 64)
                mask.setPixel(x, y, 1);
    return mask;
}

QRect BoundingBox(const QImage& mask)
{
    QRect box;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (mask.pixelIndex(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// How much the ink at ratio 2 is the 1x ink enlarged by blocks of 2: the
// device pixels that both have as a share of those that either has (1 for
// a pixel-doubled picture).
double OverlapWithDoubledInk(const QImage& ink1, const QImage& ink2)
{
    int both = 0, either = 0;
    for (int y = 0; y < ink2.height(); ++y)
        for (int x = 0; x < ink2.width(); ++x) {
            const bool doubled = x / 2 < ink1.width() && y / 2 < ink1.height()
                                 && ink1.pixelIndex(x / 2, y / 2);
            const bool drawn = ink2.pixelIndex(x, y);
            both += doubled && drawn;
            either += doubled || drawn;
        }
    return either ? double(both) / either : 1;
}

// --- the controls ------------------------------------------------------------------

enum class Control { Button, DisabledButton, HotButton, DefaultButton, Panel, Memo, ComboBox };

// The button states the tests look at.
TFlatButton* MakeButton(Control control, QWidget* parent)
{
    auto* button = new TFlatButton(parent);
    button->setEnabled(control != Control::DisabledButton);
    button->SetDefault(control == Control::DefaultButton);
    if (control == Control::HotButton)
        button->setFocus();
    return button;
}

// One flat control of each kind the tests look at, in the face colour, at a
// place in the window, with a caption where it has one.
QWidget* MakeControl(Control control, QWidget* parent, const QRect& place, const QString& caption = {})
{
    const TColor face = FromQColor(kFace);
    QWidget* made = nullptr;
    switch (control) {
    case Control::Button:
    case Control::DisabledButton:
    case Control::HotButton:
    case Control::DefaultButton: {
        TFlatButton* button = MakeButton(control, parent);
        button->SetCaption(caption);
        button->SetColor(face);
        made = button;
        break;
    }
    case Control::Panel: {
        auto* panel = new TFlatPanel(parent);
        panel->SetCaption(caption);
        panel->SetColor(face);
        made = panel;
        break;
    }
    case Control::Memo: {
        auto* memo = new TFlatMemo(TFlatMemo::Variant::Partivia, parent);
        memo->SetColorFlat(face);
        made = memo;
        break;
    }
    case Control::ComboBox: {
        auto* combo = new TFlatComboBox(TFlatComboBox::Variant::Partivia, parent);
        combo->SetStyle(csDropDownList);
        combo->SetColorFlat(face);
        combo->AddItem(QStringLiteral("1"));
        combo->SetItemIndex(0);
        made = combo;
        break;
    }
    }
    made->setGeometry(place);
    return made;
}

// Test names from the cases' names, with underscores for spaces.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
}

struct CaptionCase {
    const char* name;
    Control control;
    QRect place;
    const char16_t* text;
    QRect caption;  // the logical area of the caption in the control
};

const CaptionCase kCaptionCases[] = {
    {"button", Control::Button, QRect(10, 10, 89, 29), u"&Salir", QRect(2, 2, 85, 25)},
    {"disabled button", Control::DisabledButton, QRect(10, 10, 89, 29), u"&Generar", QRect(2, 2, 85, 25)},
    {"panel", Control::Panel, QRect(10, 10, 185, 41), u"Fichero del track", QRect(2, 2, 181, 37)},
};

class CaptionAtEachRatio : public testing::TestWithParam<CaptionCase> {};

// Text is drawn by the font engine at the size it is shown: its ink grows
// with the ratio, and at 2 it is not the 1x ink enlarged.
TEST_P(CaptionAtEachRatio, IsDrawnForTheScreen)
{
    constexpr int Ratios = std::size(kRatios);
    QImage ink[Ratios];
    for (int i = 0; i < Ratios; ++i) {
        SCOPED_TRACE(kRatios[i]);
        ScaledWindow w(kRatios[i]);
        const CaptionCase& c = GetParam();
        QWidget* control = MakeControl(c.control, &w.window, c.place, QString::fromUtf16(c.text));
        control->show();
        const QRect& caption = c.caption;
        const QImage image = control->grab().toImage();
        ASSERT_EQ(image.devicePixelRatio(), kRatios[i]);
        const QRect area(QPoint(qRound(caption.left() * kRatios[i]), qRound(caption.top() * kRatios[i])),
                         QPoint(qRound((caption.right() + 1) * kRatios[i]) - 1,
                                qRound((caption.bottom() + 1) * kRatios[i]) - 1));
        ink[i] = InkMask(image.convertToFormat(QImage::Format_RGB32), area);
    }
    const QRect box1 = BoundingBox(ink[0]);
    ASSERT_FALSE(box1.isEmpty());
    for (int i = 1; i < Ratios; ++i) {
        SCOPED_TRACE(kRatios[i]);
        const QRect box = BoundingBox(ink[i]);
        EXPECT_NEAR(box.width(), box1.width() * kRatios[i], 0.12 * box1.width() * kRatios[i]);
        EXPECT_NEAR(box.height(), box1.height() * kRatios[i], 0.2 * box1.height() * kRatios[i]);
    }
    const double doubled = OverlapWithDoubledInk(ink[0], ink[Ratios - 1]);
    EXPECT_LT(doubled, 0.8);
}

INSTANTIATE_TEST_SUITE_P(Controls, CaptionAtEachRatio, testing::ValuesIn(kCaptionCases),
                         CaseName<CaptionCase>);

// --- lines ------------------------------------------------------------------------

const QColor kFocused(0xEB, 0xEA, 0xE1);          // a hot button's face, $00E1EAEB
const QColor kArrowBackground(0xD9, 0xD6, 0xC5);  // $00C5D6D9

struct LineCase {
    const char* name;
    Control control;
    QRect place;
    QList<QColor> line;    // the colours of the outermost lines
    QList<QColor> inside;  // the colours just inside them
    int lines = 1;         // how many lines the frame has
    int separator = -1;    // the logical column of a line inside, if any
};

// Placed at (11, 11): at 1.5 its edges fall between device pixels.
const QRect kPlace(11, 11, 89, 29);

const LineCase kLineCases[] = {
    {"button", Control::Button, kPlace, {kBorder}, {kFace}},
    {"hot button", Control::HotButton, kPlace, {Qt::white, Qt::black}, {kFocused}},
    {"default button", Control::DefaultButton, kPlace, {kBorder}, {kFace}, 2},
    {"panel", Control::Panel, kPlace, {kBorder}, {kFace}},
    {"memo", Control::Memo, kPlace.adjusted(0, 0, 0, 20), {kBorder}, {kFace}},
    {"combo box", Control::ComboBox, QRect(kPlace.topLeft(), QSize(53, 21)), {kBorder},
     {kFace, kArrowBackground, kBorder}, 1, 40},  // the arrow area's left line
};

// How deep a device pixel lies inside an image: its distance from the
// nearest edge.
int Depth(const QImage& image, int x, int y)
{
    return std::min({x, y, image.width() - 1 - x, image.height() - 1 - y});
}

class LineAtEachRatio : public testing::TestWithParam<LineCase> {};

// A one-pixel line of the design is a solid line of round(ratio) device
// pixels in its colours only, with no half-tones beside it, and nothing of
// it lies outside its control.
TEST_P(LineAtEachRatio, IsWholeDevicePixelsInItsColoursOnly)
{
    const LineCase& c = GetParam();
    for (const qreal ratio : kRatios) {
        SCOPED_TRACE(ratio);
        ScaledWindow w(ratio);
        QWidget* control = MakeControl(c.control, &w.window, c.place);
        control->show();
        if (c.line.size() > 1) {
            control->setFocus();
            ASSERT_TRUE(control->hasFocus());
        }
        const int line = qRound(ratio);
        const QImage image = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int depth = Depth(image, x, y);
                if (depth >= (c.lines + 1) * line)
                    continue;
                const QColor colour = image.pixelColor(x, y);
                const QList<QColor>& expected = depth < c.lines * line ? c.line : c.inside;
                if (!expected.contains(colour) && wrong++ < 5)
                    ADD_FAILURE() << "device pixel " << x << "," << y << " is "
                                  << colour.name().toStdString();
            }
        if (c.separator >= 0) {
            // A line inside the control: as thick, between what it separates.
            const int left = qRound(c.separator * ratio);
            const int middle = image.height() / 2;
            EXPECT_NE(image.pixelColor(left - 1, middle), kBorder);
            for (int x = left; x < left + line; ++x)
                EXPECT_EQ(image.pixelColor(x, middle), kBorder) << "column " << x;
            EXPECT_NE(image.pixelColor(left + line, middle), kBorder);
        }

        // On the screen, where the control's edges fall between device pixels
        // at 1.5: every side is its full line along its whole length from the
        // control's edge in, as on the grab, and the window's colour lies
        // right outside it.
        const QRect place = control->geometry();
        const QRect covered(QPoint(qRound(place.left() * ratio), qRound(place.top() * ratio)),
                            QPoint(qRound((place.right() + 1) * ratio) - 1,
                                   qRound((place.bottom() + 1) * ratio) - 1));
        const QImage shown = w.OnScreen().copy(covered.adjusted(-1, -1, 1, 1));
        wrong = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const int depth = Depth(shown, x, y);
                if (depth > c.lines * line)
                    continue;
                const QColor colour = shown.pixelColor(x, y);
                if ((depth == 0 ? colour != kWindow : !c.line.contains(colour)) && wrong++ < 5)
                    ADD_FAILURE() << "on screen, device pixel " << covered.left() - 1 + x << ","
                                  << covered.top() - 1 + y << " is " << colour.name().toStdString();
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, LineAtEachRatio, testing::ValuesIn(kLineCases),
                         CaseName<LineCase>);

// --- glyphs ----------------------------------------------------------------------

// A glyph-only button at each ratio: at 2 each pixel of the glyph is a 2 x 2
// block, the disabled image too; in between the glyph is reduced smoothly
// from its blocks, and its transparent key still lets the face through.
TEST(DisplayScale, GlyphPixelsStayPixelArt)
{
    const QImage glyph = CheckerGlyph();
    const QPoint origin(9, 7);  // centred in 33 x 29
    for (const qreal ratio : kRatios) {
        SCOPED_TRACE(ratio);
        ScaledWindow w(ratio);
        auto* button = new TFlatButton(&w.window);
        button->setGeometry(10, 10, 33, 29);
        button->SetColor(FromQColor(kFace));
        button->SetGlyph(glyph);
        button->show();
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(enabled ? "enabled" : "disabled");
            button->setEnabled(enabled);
            const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QImage expected = enabled ? glyph
                                      : MakeDisabledGlyph(glyph, Qt::black, kFace, Qt::white,
                                                          QColor(0x80, 0x80, 0x80), true);
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    if (expected.pixelColor(x, y) == kKey)
                        expected.setPixelColor(x, y, kFace);

            const QRect place(QPoint(qRound(origin.x() * ratio), qRound(origin.y() * ratio)),
                              QSize(qRound(16 * ratio), qRound(16 * ratio)));
            int wrong = 0;
            for (int y = place.top(); y <= place.bottom(); ++y)
                for (int x = place.left(); x <= place.right(); ++x) {
                    const QColor colour = image.pixelColor(x, y);
                    const QPoint inGlyph((x - place.left()) * 16 / place.width(),
                                         (y - place.top()) * 16 / place.height());
                    // At a whole ratio every pixel is its glyph pixel's colour;
                    // in between, no pixel is near the key.
                    const bool right = ratio == 1 || ratio == 2
                                           ? colour == expected.pixelColor(inGlyph)
                                           : !(colour.red() > 0xC0 && colour.green() < 0x40
                                               && colour.blue() > 0xC0);
                    if (!right && wrong++ < 5)
                        ADD_FAILURE() << "device pixel " << x << "," << y << " is "
                                      << colour.name().toStdString();
                }
            // The key's corners show the face at every ratio.
            EXPECT_EQ(image.pixelColor(place.topLeft()), kFace);
            EXPECT_EQ(image.pixelColor(place.bottomRight()), kFace);
        }
    }
}

// --- moving between screens --------------------------------------------------------

// A window moved to a screen of another ratio paints itself there at that
// ratio: what the screen shows is the controls drawn for it.
TEST(DisplayScale, AWindowMovedToAnotherScreenRepaintsAtItsRatio)
{
    ScaledWindow w(1);
    auto* button = new TFlatButton(&w.window);
    // On whole device pixels at every ratio, where the screen shows exactly
    // what the button draws.
    const QRect place(12, 12, 89, 29);
    button->setGeometry(place);
    button->SetColor(FromQColor(kFace));
    button->SetCaption(QStringLiteral("&Salir"));
    button->SetGlyph(CheckerGlyph());
    button->SetLayout(blGlyphLeft);
    button->SetMargin(5);
    button->show();
    const QImage atOne = w.OnScreen().copy(place);

    for (const qreal ratio : {2.0, 1.25, 1.75, 1.5, 1.0}) {
        SCOPED_TRACE(ratio);
        w.MoveTo(ratio);
        const QImage drawn = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect covered(place.topLeft() * ratio, drawn.size());
        const QImage shown = w.OnScreen().copy(covered);
        EXPECT_EQ(shown, drawn.copy()) << "the screen shows the button as drawn at its ratio";
        const int line = qRound(ratio);
        EXPECT_EQ(shown.pixelColor(0, shown.height() / 2), kBorder);
        EXPECT_EQ(shown.pixelColor(line - 1, shown.height() / 2), kBorder);
        EXPECT_EQ(shown.pixelColor(line, shown.height() / 2), kFace);
    }
    EXPECT_EQ(w.OnScreen().copy(place), atOne);
}

// --- the windows' labels -------------------------------------------------------------

// The device pixels of a label's text, drawn with room to spare below and,
// unless it wraps its lines, to the right: how far its ink reaches from the
// label's top-left corner.
QPoint InkReach(QLabel* label)
{
    const QSize size = label->size();
    label->resize(size + QSize(label->wordWrap() ? 0 : 60, 30));
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    label->resize(size);
    const int ground = qGray(image.pixel(image.width() - 1, image.height() - 1));
    QPoint reach(-1, -1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - ground) > 16)
                reach = QPoint(std::max(reach.x(), x), std::max(reach.y(), y));
    return reach;
}

// The device column or row where a logical coordinate of the panel begins.
int DeviceEdge(int logical, qreal ratio)
{
    return qRound(logical * ratio);
}

struct LabelRoom {
    QLabel* label;
    int rightLimit;   // logical: the next control's left, or the panel's frame
    int bottomLimit;  // logical: what lies below the label
};

// Both windows at every ratio: each label's text fits in the label, and
// leaves room before its neighbour.
TEST(DisplayScale, EveryLabelFitsBesideItsNeighbours)
{
    for (const qreal ratio : kRatios) {
        SCOPED_TRACE(ratio);
        TfrmGenerateWPT hitovia;
        TfrmDivideTrack partivia;
        for (QWidget* window : {static_cast<QWidget*>(&hitovia), static_cast<QWidget*>(&partivia)}) {
            window->move(ScreenOfRatio(ratio)->geometry().topLeft() + QPoint(20, 20));
            window->show();
            ASSERT_TRUE(WaitUntil("the program's window to be exposed", [window] {
                return window->windowHandle() && window->windowHandle()->isExposed();
            }));
            ASSERT_EQ(window->devicePixelRatioF(), ratio);
        }
        const int panelInside = hitovia.FlatPanel2->width() - 1;
        const LabelRoom rooms[] = {
            {hitovia.Label2, panelInside, hitovia.Label4->y()},
            {hitovia.Label4, hitovia.lbKm->x(), hitovia.Label3->y()},
            {hitovia.Label1, panelInside, hitovia.Label3->y()},
            {hitovia.Label3, hitovia.FileName->x(), hitovia.FlatPanel2->height() - 1},
            {partivia.Label2, panelInside, partivia.Label1->y()},
            {partivia.Label1, partivia.lbPuntos->x(), partivia.Label3->y()},
            {partivia.Label3, partivia.FileName->x(), partivia.FlatPanel2->height() - 1},
        };
        for (const LabelRoom& room : rooms) {
            const QLabel* label = room.label;
            SCOPED_TRACE(label->text().toStdString());
            const QPoint reach = InkReach(room.label);
            const QRect place = label->geometry();
            const int left = DeviceEdge(place.left(), ratio);
            const int top = DeviceEdge(place.top(), ratio);
            // Inside the label: nothing is clipped.
            EXPECT_LT(left + reach.x(), DeviceEdge(place.right() + 1, ratio));
            EXPECT_LT(top + reach.y(), DeviceEdge(place.bottom() + 1, ratio));
            // At least a device pixel free before the neighbours.
            EXPECT_LT(left + reach.x() + 1, DeviceEdge(room.rightLimit, ratio));
            EXPECT_LT(top + reach.y() + 1, DeviceEdge(room.bottomLimit, ratio));
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Five screens side by side, one for each ratio.
    // In the working folder and named relative to it: the platform's
    // arguments are separated by colons, which a Windows drive would add.
    QTemporaryDir folder(QStringLiteral("DisplayScaleTest-XXXXXX"));
    const QString config =
        QDir::current().relativeFilePath(folder.filePath(QStringLiteral("screens.json")));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    QStringList screens, factors;
    int left = 0;
    for (const qreal ratio : kRatios) {
        screens << QStringLiteral(R"({"name": "%1", "x": %2, "y": 0, "width": %3, "height": %4})")
                       .arg(screens.size())
                       .arg(left)
                       .arg(qRound(1000 * ratio))
                       .arg(qRound(800 * ratio));
        factors << QString::number(ratio);
        left += qRound(1000 * ratio);
    }
    file.write(QStringLiteral(R"({"screens": [%1]})").arg(screens.join(u',')).toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    qputenv("QT_SCREEN_SCALE_FACTORS", factors.join(u';').toLatin1());
    qunsetenv("QT_SCALE_FACTOR");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
