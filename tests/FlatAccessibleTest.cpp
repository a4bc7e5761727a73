// SPDX-License-Identifier: GPL-3.0-or-later
// The flat controls as a screen reader finds them: their kind, name,
// description, value, states and shortcuts, and actions that act.
#include "AccessibilityTestSupport.h"

#include "flat/TFlatButtonUnit.h"
#include "flat/TFlatComboBoxUnit.h"
#include "flat/TFlatMemoUnit.h"
#include "flat/TFlatPanelUnit.h"
#include "ScreenWaits.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <optional>
#include <set>

namespace {

// A shown, active window holding a panel; the flat controls under test go
// on the panel.
class FlatAccessibleTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test and calls this before the body, so the
    // accessibility support is installed before any flat control exists. The panel fills the whole
    // window from its top left corner, so a geometry given to a control on it reads the same in
    // window coordinates.
    void SetUp() override
    {
        InstallFlatAccessibility();
        window.resize(300, 200);
        panel = new TFlatPanel(&window);
        panel->setGeometry(0, 0, 300, 200);
    }

    // Tests add their controls before calling this, because a child created under a parent that is
    // already visible stays hidden until it is shown itself. The wait matters for focus: a widget
    // counts as focused only while its window is active. The ASSERT leaves just this helper, so a
    // window that never becomes active fails the test but does not stop its body.
    void Show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowWaitLimitMs));
    }

    // The panel owns the button, so tests do not delete it. The caption is passed on as written,
    // with "&" marking the shortcut letter.
    TFlatButton* AddButton(const QString& caption)
    {
        auto* button = new TFlatButton(panel);
        button->SetCaption(caption);
        return button;
    }

    // The buddy link is what ties the label to the control: the control itself is given no name,
    // and the tests expect to read the label's text from it without the "&".
    QLabel* AddLabel(const QString& caption, QWidget* buddy)
    {
        auto* label = new QLabel(caption, panel);
        label->setBuddy(buddy);
        return label;
    }

    // This returns a value, so it cannot use ASSERT_NE, which needs a void function. A missing
    // interface is recorded as a failure and the null is still handed to the caller.
    static QAccessibleActionInterface* Actions(QObject* control)
    {
        QAccessibleActionInterface* actions = Accessible(control)->actionInterface();
        EXPECT_NE(actions, nullptr);
        return actions;
    }

    // Held by value, so it goes with the fixture and takes the panel and every control still on it
    // along.
    QWidget window;
    TFlatPanel* panel = nullptr;
};

// --- button ---------------------------------------------------------------------

TEST_F(FlatAccessibleTest, ButtonIsAPushButtonNamedByItsCaptionOrHint)
{
    struct Case {
        const char* caption;
        const char* hint;
        const char* accessibleName;
        const char* name;
        const char* shortcut;
    };
    // The shortcut comes from the letter after the single "&", wherever it stands: "Pulsa
    // &dividir" gives Alt+D, not Alt+P. A doubled "&&" is one literal ampersand and gives no
    // shortcut. In the last row the name no longer comes from the caption, yet Alt+S still does.
    const Case cases[] = {
        {"&Salir", "", "", "Salir", "Alt+S"},
        {"&Generar", "Genera los waypoints", "", "Generar", "Alt+G"},
        {"Pulsa &dividir", "", "", "Pulsa dividir", "Alt+D"},
        {"Ida && vuelta", "", "", "Ida & vuelta", ""},
        {"", "Seleccionar un track", "", "Seleccionar un track", ""},  // a glyph only
        {"&Salir", "Cierra", "Terminar", "Terminar", "Alt+S"},       // the program's own name wins
    };
    // Buttons of earlier rows stay on the panel, so later rows are read with those present, among
    // them a second button with Alt+S.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TFlatButton* button = AddButton(QString::fromUtf8(c.caption));
        button->setToolTip(QString::fromUtf8(c.hint));
        button->setAccessibleName(QString::fromUtf8(c.accessibleName));
        QAccessibleInterface* iface = Accessible(button);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(iface->text(QAccessible::Description), QString::fromUtf8(c.hint));
        EXPECT_EQ(iface->text(QAccessible::Accelerator), QString::fromUtf8(c.shortcut));
        // Joining the bindings checks their number as well as their text: a second binding would
        // add a "|" and fail the comparison.
        const QStringList bindings = Actions(button)->keyBindingsForAction(
            QAccessibleActionInterface::pressAction());
        EXPECT_EQ(bindings.join(u'|'), QString::fromUtf8(c.shortcut));
    }
}

TEST_F(FlatAccessibleTest, ButtonStatesFollowFocusAndEnabling)
{
    TFlatButton* tabStop = AddButton(QStringLiteral("&Generar"));
    tabStop->SetTabStop(true);
    TFlatButton* other = AddButton(QStringLiteral("&Salir"));
    Show();

    // Focus is asked for only after Show, since the focused state needs an active window.
    tabStop->setFocus();
    QAccessible::State state = Accessible(tabStop)->state();
    EXPECT_TRUE(state.focusable);
    EXPECT_TRUE(state.focused);
    EXPECT_FALSE(state.disabled);
    EXPECT_FALSE(state.checkable);
    EXPECT_FALSE(Accessible(other)->state().focused);

    // Qt takes the focus from a widget that is disabled. The state is a snapshot returned by
    // value, so it has to be read again to see both changes.
    tabStop->setEnabled(false);
    state = Accessible(tabStop)->state();
    EXPECT_TRUE(state.disabled);
    EXPECT_FALSE(state.focused);
    // Nothing to press on a disabled button.
    EXPECT_FALSE(Actions(tabStop)->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST_F(FlatAccessibleTest, PressActionClicksOnceTheRequestIsAnswered)
{
    TFlatButton* button = AddButton(QStringLiteral("&Salir"));
    // The result is expected to reach the window's property through the click, which shows that
    // the action runs the button's full click and not just its handler.
    button->SetModalResult(2);
    int clicks = 0;
    button->OnClick = [&clicks] { ++clicks; };
    Show();

    QAccessibleActionInterface* actions = Actions(button);
    ASSERT_EQ(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
    actions->doAction(QAccessibleActionInterface::pressAction());
    // A click may open a modal dialog: the caller must have its answer first.
    EXPECT_EQ(clicks, 0);
    WaitUntil("the press to click the button", [&] { return clicks != 0; });
    // The wait ends at any count other than zero; this check is what rules out a double click.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(window.property(TFlatButton::ModalResultProperty).toInt(), 2);

    button->setEnabled(false);
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The press is delivered later, through the event loop. Without this turn of the loop the
    // count would still be 1 even if a click were waiting in the queue.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
}

// Both buttons share one counter, so the final count of 1 also shows that neither SetDown nor the
// first button coming up runs OnClick. If SetDown did, the wait below would end before the toggle
// had acted.
TEST_F(FlatAccessibleTest, GroupedButtonsAreCheckedWhileDown)
{
    TFlatButton* first = AddButton(QStringLiteral("&Uno"));
    TFlatButton* second = AddButton(QStringLiteral("&Dos"));
    int clicks = 0;
    for (TFlatButton* button : {first, second}) {
        button->SetGroupIndex(1);
        button->OnClick = [&clicks] { ++clicks; };
    }
    first->SetDown(true);
    Show();

    EXPECT_EQ(Accessible(first)->role(), QAccessible::RadioButton);
    EXPECT_TRUE(Accessible(first)->state().checkable);
    EXPECT_TRUE(Accessible(first)->state().checked);
    EXPECT_FALSE(Accessible(second)->state().checked);

    // Toggling, as a mouse click does, moves the group's down button.
    QAccessibleActionInterface* actions = Actions(second);
    ASSERT_EQ(actions->actionNames().value(0), QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(actions->keyBindingsForAction(QAccessibleActionInterface::toggleAction()),
              QStringList{QStringLiteral("Alt+D")});
    actions->doAction(QAccessibleActionInterface::toggleAction());
    WaitUntil("the toggle to click the button", [&] { return clicks != 0; });
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(Accessible(second)->state().checked);
    EXPECT_FALSE(Accessible(first)->state().checked);

    // A group that may be all up holds check boxes.
    second->SetAllowAllUp(true);
    // The role is worked out when asked for: the same button reported as a radio button's kind of
    // choice before the call is a check box after it, with no new control made.
    EXPECT_EQ(Accessible(second)->role(), QAccessible::CheckBox);
}

TEST_F(FlatAccessibleTest, ScreenReadersHearOfRenamingAndOfGroupChanges)
{
    TFlatButton* first = AddButton(QStringLiteral("&Uno"));
    TFlatButton* second = AddButton(QStringLiteral("&Dos"));
    first->SetGroupIndex(1);
    second->SetGroupIndex(1);
    first->SetDown(true);
    Show();
    // Created after the setup calls, so the captions, the group and the first SetDown are not
    // among the changes under test.
    AccessibilityRecorder recorder;

    first->SetCaption(QStringLiteral("&Primero"));
    panel->SetCaption(QStringLiteral("Opciones"));
    // The list is compared in order and in full, so each rename must be announced exactly once,
    // the button's before the panel's.
    EXPECT_EQ(AccessibilityRecorder::ObjectsOf(QAccessible::NameChanged),
              (std::vector<QObject*>{first, panel}));
    EXPECT_EQ(NameOf(first), QStringLiteral("Primero"));

    second->SetDown(true);
    // One call changes two buttons: the second goes down and the first comes up. A set is used
    // because neither the order of the two events nor a repeat matters here.
    std::set<QObject*> checkedChanges;
    for (const SeenEvent& e : AccessibilityRecorder::Events())
        if (e.type == QAccessible::StateChanged && e.changed.checked)
            checkedChanges.insert(e.object);
    EXPECT_EQ(checkedChanges, (std::set<QObject*>{first, second}));
}

// --- panel ----------------------------------------------------------------------

TEST_F(FlatAccessibleTest, PanelIsAGroupingOfItsControls)
{
    TFlatButton* button = AddButton(QStringLiteral("&Salir"));
    auto* memo = new TFlatMemo(TFlatMemo::Variant::Partivia, panel);
    Show();

    // The interface is fetched before the caption is set and asked again afterwards, so the name
    // must be read from the panel at each request. Unlike a button's caption, the panel's keeps
    // its "&" in the name.
    QAccessibleInterface* group = Accessible(panel);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QString());
    panel->SetCaption(QStringLiteral("Datos & más"));  // shown as typed
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Datos & más"));

    // Collected into a set because the order of the children is not part of what is checked.
    std::set<QObject*> held;
    for (int i = 0; i < group->childCount(); ++i)
        held.insert(group->child(i)->object());
    EXPECT_EQ(held, (std::set<QObject*>{button, memo}));
    EXPECT_EQ(Accessible(button)->parent()->object(), panel);
    EXPECT_EQ(Accessible(panel)->parent()->object(), &window);
}

// --- combo box ------------------------------------------------------------------

TEST_F(FlatAccessibleTest, ComboBoxIsNamedByItsLabelWithTheCurrentItemAsValue)
{
    for (auto variant : {TFlatComboBox::Variant::Hitovia, TFlatComboBox::Variant::Partivia}) {
        auto* combo = new TFlatComboBox(variant, panel);
        combo->SetStyle(csDropDownList);
        for (const char* item : {"250", "500", "750"})
            combo->AddItem(QString::fromLatin1(item));
        // Indexes count from zero, so 2 selects "750" and the later 0 selects "250". The same
        // interface must report both, which shows that the value follows the selection.
        combo->SetItemIndex(2);
        AddLabel(QStringLiteral("&Nº de puntos de cada track resultante:"), combo);

        QAccessibleInterface* iface = Accessible(combo);
        EXPECT_EQ(iface->role(), QAccessible::ComboBox);
        EXPECT_EQ(iface->text(QAccessible::Name),
                  QStringLiteral("Nº de puntos de cada track resultante:"));
        EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("750"));
        combo->SetItemIndex(0);
        EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("250"));
        EXPECT_TRUE(iface->state().expandable);
        EXPECT_TRUE(iface->state().focusable);
        // Its list, with the items, as the one child.
        ASSERT_EQ(iface->childCount(), 1);
        EXPECT_EQ(iface->child(0)->object(), combo->view());
        EXPECT_EQ(iface->indexOfChild(iface->child(0)), 0);
        // Deleted so that the next variant is tested without this one on the panel. The interface
        // must not be used past this point.
        delete combo;
    }
}

TEST_F(FlatAccessibleTest, ComboBoxActionOpensAndClosesTheList)
{
    auto* combo = new TFlatComboBox(TFlatComboBox::Variant::Partivia, panel);
    combo->setGeometry(10, 10, 53, 21);
    combo->SetStyle(csDropDownList);
    combo->AddItem(QStringLiteral("250"));
    Show();

    QAccessibleInterface* iface = Accessible(combo);
    EXPECT_EQ(iface->actionInterface()->actionNames(),
              (QStringList{QAccessibleActionInterface::showMenuAction(),
                           QAccessibleActionInterface::pressAction()}));
    // The same action opens the list and, asked for again, closes it. The result is checked at
    // once, without a wait, so this action has to act before it returns, where a button's press
    // has to act afterwards.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_TRUE(iface->state().expanded);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(combo->view()->isVisible());
    EXPECT_FALSE(iface->state().expanded);
}

// The default style takes typed text, as Qt's own editable combo box
// tells; the list styles do not.
TEST_F(FlatAccessibleTest, ComboBoxIsEditableInItsDefaultStyleOnly)
{
    // An empty style means that SetStyle is not called at all, so the first row tests what the
    // constructor leaves, not a style set to the same value.
    const struct {
        const char* name;
        std::optional<TComboBoxStyle> style;
        bool editable;
    } cases[] = {
        {"default", std::nullopt, true},
        {"csDropDown", csDropDown, true},
        {"csSimple", csSimple, true},
        {"csDropDownList", csDropDownList, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* combo = new TFlatComboBox(TFlatComboBox::Variant::Hitovia, panel);
        if (c.style)
            combo->SetStyle(*c.style);
        // Qt keeps the state flags as one-bit integer fields; the cast makes both sides of the
        // comparison bool.
        EXPECT_EQ(bool(Accessible(combo)->state().editable), c.editable);
        delete combo;
    }
}

// A disabled combo box offers no action, and one asked for anyway does not
// open its list, where a choice could be made: as a disabled button is not
// pressed.
TEST_F(FlatAccessibleTest, DisabledComboBoxActionsDoNothing)
{
    auto* combo = new TFlatComboBox(TFlatComboBox::Variant::Partivia, panel);
    combo->setGeometry(10, 10, 53, 21);
    combo->SetStyle(csDropDownList);
    // The list gets an item so that there is something to open, and a hidden list is not just an
    // empty one.
    combo->AddItem(QStringLiteral("250"));
    combo->setEnabled(false);
    Show();

    QAccessibleInterface* iface = Accessible(combo);
    EXPECT_TRUE(iface->state().disabled);
    EXPECT_TRUE(Actions(combo)->actionNames().isEmpty());
    for (const QString& action : {QAccessibleActionInterface::pressAction(),
                                  QAccessibleActionInterface::showMenuAction()}) {
        SCOPED_TRACE(action.toStdString());
        // The action is requested although it is not among the offered names, as a client that
        // kept an earlier list of names could do.
        Actions(combo)->doAction(action);
        EXPECT_FALSE(combo->view()->isVisible());
        EXPECT_FALSE(iface->state().expanded);
        combo->hidePopup();  // each action judged on its own
    }
}

TEST_F(FlatAccessibleTest, EditableComboBoxOffersItsFieldAsSecondChild)
{
    auto* combo = new TFlatComboBox(TFlatComboBox::Variant::Partivia, panel);
    combo->SetStyle(csDropDown);
    combo->AddItem(QStringLiteral("250"));
    // "300" is not among the items, so the value can only come from the typed text. The list
    // remains the first child, which puts the field at index 1. The window is never shown here, so
    // the field is expected as the focus child even without having the focus.
    combo->SetText(QStringLiteral("300"));
    QAccessibleInterface* iface = Accessible(combo);
    ASSERT_EQ(iface->childCount(), 2);
    QObject* field = combo->lineEdit();
    EXPECT_EQ(iface->child(1)->object(), field);
    EXPECT_EQ(iface->focusChild()->object(), field);
    EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("300"));
}

// --- memo -----------------------------------------------------------------------

TEST_F(FlatAccessibleTest, MemoIsAnEditableTextNamedByItsLabel)
{
    for (auto variant : {TFlatMemo::Variant::Hitovia, TFlatMemo::Variant::Partivia}) {
        auto* memo = new TFlatMemo(variant, panel);
        AddLabel(QStringLiteral("&Fichero del track:"), memo);
        memo->setPlainText(QStringLiteral("/tmp/ida.plt"));

        QAccessibleInterface* iface = Accessible(memo);
        EXPECT_EQ(iface->role(), QAccessible::EditableText);
        EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Fichero del track:"));
        EXPECT_TRUE(iface->state().editable);
        // An ASSERT, because the next check goes through this pointer.
        ASSERT_NE(iface->textInterface(), nullptr);
        // The end offset is exclusive, so 0 to characterCount() covers the whole text.
        EXPECT_EQ(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
                  QStringLiteral("/tmp/ida.plt"));
        ASSERT_NE(iface->editableTextInterface(), nullptr);
        delete memo;
    }
}

}  // namespace
