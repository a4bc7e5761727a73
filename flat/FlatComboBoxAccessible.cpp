// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/FlatComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>

FlatComboBoxAccessible::FlatComboBoxAccessible(QComboBox* combo)
    : QAccessibleWidget(combo, QAccessible::ComboBox)
{
    Q_ASSERT(Combo());
}

QComboBox* FlatComboBoxAccessible::Combo() const
{
    return qobject_cast<QComboBox*>(object());
}

QAccessibleInterface* FlatComboBoxAccessible::child(int index) const
{
    if (index == ListChild)
        return QAccessible::queryAccessibleInterface(Combo()->view());
    if (index == EditChild && Combo()->isEditable())
        return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
    return nullptr;
}

int FlatComboBoxAccessible::childCount() const
{
    return Combo()->isEditable() ? EditChild + 1 : ListChild + 1;
}

QAccessibleInterface* FlatComboBoxAccessible::childAt(int x, int y) const
{
    if (!Combo()->isEditable())
        return nullptr;
    QLineEdit* edit = Combo()->lineEdit();
    const QRect shown(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    return shown.contains(x, y) ? child(EditChild) : nullptr;
}

int FlatComboBoxAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    if (child->object() == Combo()->view())
        return ListChild;
    if (Combo()->isEditable() && child->object() == Combo()->lineEdit())
        return EditChild;
    return -1;
}

QAccessibleInterface* FlatComboBoxAccessible::focusChild() const
{
    // The combo box is its edit field's focus proxy: the field itself never
    // has the focus, yet it is what the user types into.
    return Combo()->isEditable() ? child(EditChild) : nullptr;
}

QString FlatComboBoxAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Value:
        return Combo()->isEditable() ? Combo()->lineEdit()->text() : Combo()->currentText();
    case QAccessible::Accelerator:
        // The key that opens the list.
        return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
    default:
        // The name comes from the label, as it does for any other control:
        // a screen reader says what is chosen after what the choice is for.
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State FlatComboBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = isValid() && Combo()->view()->isVisible();
    // The editable styles (the default, a field over its list) take typed
    // text, and a screen reader tells its user so.
    state.editable = Combo()->isEditable();
    return state;
}

bool FlatComboBoxAccessible::IsListAction(const QString& actionName) const
{
    return actionName == showMenuAction() || actionName == pressAction();
}

// A disabled combo box offers nothing to do: its list neither opens nor
// closes, so its choice cannot change.
QStringList FlatComboBoxAccessible::actionNames() const
{
    if (!Combo()->isEnabled())
        return QStringList();
    return {showMenuAction(), pressAction()};
}

QString FlatComboBoxAccessible::localizedActionDescription(const QString& actionName) const
{
    if (IsListAction(actionName))
        return QComboBox::tr("Open the combo box selection popup");
    return QString();
}

void FlatComboBoxAccessible::doAction(const QString& actionName)
{
    if (!Combo()->isEnabled() || !IsListAction(actionName))
        return;
    if (Combo()->view()->isVisible())
        Combo()->hidePopup();
    else
        Combo()->showPopup();
}

QStringList FlatComboBoxAccessible::keyBindingsForAction(const QString&) const
{
    return QStringList();
}
