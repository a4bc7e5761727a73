// SPDX-License-Identifier: GPL-3.0-or-later
// Both windows as a screen reader finds them: every control's kind and name,
// the focus spoken as it moves, and "Salir" pressed through its action.
#include "AccessibilityTestSupport.h"
#include "WindowTestSupport.h"

#include "divider/Main.h"
#include "waypoints/Main.h"
#include "ScreenWaits.h"

#include <map>
#include <memory>

namespace {

// Shows each window for real and checks what Qt's accessibility interfaces report about it. The
// fixture installs the accessibility support once per suite and opens a new, active window for
// each test. The two table tests pass rows of Expected to ExpectControls, which matches them
// against the objects ControlsOf collects, so a missing control and an unlisted one both fail. The
// other tests drive a window with keys or through an accessible action, then look at the focus,
// the recorded events or the window's visibility.
struct Expected {
    QObject* control;
    QAccessible::Role role;
    QString name;
};

// Every object a screen reader finds in the window, by way of the window
// and its panel: the controls, whose own insides (the memo's scroll bars,
// the list's items) are Qt's.
std::map<QObject*, QAccessibleInterface*> ControlsOf(QWidget& window)
{
    std::map<QObject*, QAccessibleInterface*> found;
    // The window starts the walk but is not put in the result, so the tables need no row for it;
    // ExpectWindowNamedByItsTitle covers it.
    std::vector<QAccessibleInterface*> containers = {Accessible(&window)};
    while (!containers.empty()) {
        QAccessibleInterface* container = containers.back();
        containers.pop_back();
        for (int i = 0; i < container->childCount(); ++i) {
            QAccessibleInterface* child = container->child(i);
            found[child->object()] = child;
            // A grouping is recorded like the rest and then walked into, so a panel needs a row of
            // its own. Whatever lies inside a child of another role is not visited.
            if (child->role() == QAccessible::Grouping)
                containers.push_back(child);
        }
    }
    return found;
}

// Each row takes its control out of the map, so what remains at the end has no row. The order of
// the rows does not matter, but a control listed twice fails at its second row.
void ExpectControls(QWidget& window, const std::vector<Expected>& table)
{
    std::map<QObject*, QAccessibleInterface*> found = ControlsOf(window);
    for (const Expected& e : table) {
        SCOPED_TRACE(e.name.toStdString());
        const auto it = found.find(e.control);
        // Ends this function at the first missing control, since going on would dereference end().
        // The later rows and the check for leftovers are then not reached.
        ASSERT_NE(it, found.end());
        EXPECT_EQ(it->second->role(), e.role);
        EXPECT_EQ(it->second->text(QAccessible::Name), e.name);
        found.erase(it);
    }
    for (const auto& [object, iface] : found)
        ADD_FAILURE() << "not in the table: " << object->metaObject()->className() << " "
                      << iface->text(QAccessible::Name).toStdString();
}

// The window itself: a window named by its title, active once shown, and
// the parent of what it holds; not a nameless filler.
void ExpectWindowNamedByItsTitle(QWidget& window, const QString& title)
{
    QAccessibleInterface* iface = Accessible(&window);
    EXPECT_EQ(iface->role(), QAccessible::Window);
    EXPECT_EQ(iface->text(QAccessible::Name), title);
    // Relies on SetUp having waited for the window to become active.
    EXPECT_TRUE(iface->state().active);
    ASSERT_GT(iface->childCount(), 0);
    EXPECT_EQ(iface->child(0)->parent()->object(), &window);
}

template <class Window>
class WindowAccessibilityTest : public ::testing::Test {
protected:
    // googletest calls this before the suite's first fixture object exists, and so before its
    // first window is built. Each alias below is a suite of its own, so the installers can run
    // twice in one process.
    static void SetUpTestSuite()
    {
        InstallFlatAccessibility();
        InstallTrackWindowAccessibility();
    }

    // If the window does not become active in time, the ASSERT in ShowActive fails here and
    // googletest skips the test body.
    void SetUp() override { ShowActive(window); }

    Window window;
};

using GeneratorAccessibilityTest = WindowAccessibilityTest<TfrmGenerateWPT>;
using DividerAccessibilityTest = WindowAccessibilityTest<TfrmDivideTrack>;

TEST_F(GeneratorAccessibilityTest, EveryControlHasItsKindAndName)
{
    ExpectWindowNamedByItsTitle(window, QStringLiteral("Generación de Waypoints"));
    // lbKm is handed to both Label4 and Label1 when they are made, yet its name has to be Label4's
    // text, without the "&". Label2 is compared with its own text, so its wording is not fixed
    // here.
    ExpectControls(window, {
        {window.FlatPanel2, QAccessible::Grouping, QString()},
        {window.Label2, QAccessible::StaticText, window.Label2->text()},
        {window.Label4, QAccessible::StaticText, QStringLiteral("Insertar un Waypoint cada")},
        {window.lbKm, QAccessible::ComboBox, QStringLiteral("Insertar un Waypoint cada")},
        {window.Label1, QAccessible::StaticText, QStringLiteral("Kilómetros")},
        {window.Label3, QAccessible::StaticText, QStringLiteral("Fichero del track:")},
        {window.FileName, QAccessible::EditableText, QStringLiteral("Fichero del track:")},
        {window.selTrack, QAccessible::Button, QStringLiteral("Seleccionar un track")},
        {window.btnGenerate, QAccessible::Button, QStringLiteral("Generar")},
        {window.btnExit, QAccessible::Button, QStringLiteral("Salir")},
    });
    EXPECT_EQ(Accessible(window.lbKm)->text(QAccessible::Value), QStringLiteral("1"));
    EXPECT_EQ(Accessible(window.btnGenerate)->text(QAccessible::Accelerator), QStringLiteral("Alt+G"));
    EXPECT_EQ(Accessible(window.btnExit)->text(QAccessible::Accelerator), QStringLiteral("Alt+S"));
    EXPECT_EQ(Accessible(window.selTrack)->text(QAccessible::Description),
              QStringLiteral("Seleccionar un track"));
    // Generar waits for a track.
    EXPECT_TRUE(Accessible(window.btnGenerate)->state().disabled);
}

TEST_F(DividerAccessibilityTest, EveryControlHasItsKindAndName)
{
    ExpectWindowNamedByItsTitle(window, QStringLiteral("División de Tracks"));
    ExpectControls(window, {
        {window.FlatPanel2, QAccessible::Grouping, QString()},
        {window.Label2, QAccessible::StaticText, window.Label2->text()},
        {window.Label1, QAccessible::StaticText,
         QStringLiteral("Nº de puntos de cada track resultante:")},
        {window.lbPuntos, QAccessible::ComboBox,
         QStringLiteral("Nº de puntos de cada track resultante:")},
        {window.Label3, QAccessible::StaticText, QStringLiteral("Fichero del track:")},
        {window.FileName, QAccessible::EditableText, QStringLiteral("Fichero del track:")},
        {window.selTrack, QAccessible::Button, QStringLiteral("Seleccionar un track")},
        {window.btnDivide, QAccessible::Button, QStringLiteral("Dividir")},
        {window.btnExit, QAccessible::Button, QStringLiteral("Salir")},
    });
    EXPECT_EQ(Accessible(window.lbPuntos)->text(QAccessible::Value), QStringLiteral("750"));
    EXPECT_EQ(Accessible(window.btnDivide)->text(QAccessible::Accelerator), QStringLiteral("Alt+D"));
    EXPECT_EQ(Accessible(window.btnExit)->text(QAccessible::Accelerator), QStringLiteral("Alt+S"));
}

// Each move of the focus, by Tab or by the arrow keys on a button, reaches
// the screen reader as a focus event for the control that has it now.
TEST_F(GeneratorAccessibilityTest, MovingTheFocusIsSpoken)
{
    ASSERT_EQ(QApplication::focusWidget(), window.FlatPanel2);
    AccessibilityRecorder recorder;
    // Each move starts where the one before ended, so the rows cannot be reordered.
    const std::vector<std::pair<int, QWidget*>> moves = {
        {Qt::Key_Tab, window.lbKm},        {Qt::Key_Tab, window.FileName},
        {Qt::Key_Tab, window.selTrack},    {Qt::Key_Tab, window.btnExit},  // Generar is disabled
        {Qt::Key_Left, window.FlatPanel2},
    };
    for (const auto& [key, next] : moves) {
        SCOPED_TRACE(NameOf(next).toStdString());
        Press(key);
        ASSERT_EQ(QApplication::focusWidget(), next);
        const std::vector<QObject*> focused = AccessibilityRecorder::ObjectsOf(QAccessible::Focus);
        ASSERT_FALSE(focused.empty());
        // Only the last focus event has to match; earlier ones from the same key press are
        // allowed.
        EXPECT_EQ(focused.back(), next);
        EXPECT_TRUE(Accessible(next)->state().focused);
        // Without this, an event left over from this move could satisfy the next move's check that
        // there is one.
        AccessibilityRecorder::Events().clear();
    }
}

TEST_F(DividerAccessibilityTest, SalirPressedThroughItsActionClosesTheWindow)
{
    QAccessibleActionInterface* actions = Accessible(window.btnExit)->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
    // Waits instead of checking at once, so the window may still be visible when doAction returns.
    EXPECT_TRUE(WaitUntil("the window to close", [&] { return !window.isVisible(); }));
}

}  // namespace
