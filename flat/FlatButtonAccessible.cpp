// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/FlatButtonAccessible.h"

#include "flat/TFlatButtonUnit.h"

#include <QKeySequence>
#include <QPointer>
#include <QTimer>

namespace {

// The caption as shown: the accelerator's "&" dropped, "&&" as one "&".
QString ShownCaption(const QString& caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

// The caption's accelerator, the very key the button listens to.
QKeySequence AcceleratorOf(const QString& caption)
{
    return QKeySequence::mnemonic(caption);
}

}  // namespace

FlatButtonAccessible::FlatButtonAccessible(TFlatButton* button)
    : QAccessibleWidget(button, QAccessible::Button)
{
    Q_ASSERT(Button());
}

TFlatButton* FlatButtonAccessible::Button() const
{
    return qobject_cast<TFlatButton*>(object());
}

// A grouped button stays down until another of its group goes down: a radio
// button, or a check box when the group may be all up.
bool FlatButtonAccessible::IsToggle() const
{
    return Button()->GroupIndex() != 0;
}

QAccessible::Role FlatButtonAccessible::role() const
{
    if (!IsToggle())
        return QAccessible::Button;
    return Button()->AllowAllUp() ? QAccessible::CheckBox : QAccessible::RadioButton;
}

QAccessible::State FlatButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (IsToggle()) {
        state.checkable = true;
        state.checked = Button()->Down();
    }
    state.defaultButton = Button()->Default();
    return state;
}

QString FlatButtonAccessible::text(QAccessible::Text t) const
{
    QString str;
    switch (t) {
    case QAccessible::Name:
        str = widget()->accessibleName();
        if (str.isEmpty())
            str = ShownCaption(Button()->Caption());
        if (str.isEmpty())
            str = QAccessibleWidget::text(t);
        // A glyph-only button says what its hint says.
        if (str.isEmpty())
            str = widget()->toolTip();
        return str;
    case QAccessible::Accelerator:
        str = AcceleratorOf(Button()->Caption()).toString(QKeySequence::NativeText);
        break;
    default:
        break;
    }
    return str.isEmpty() ? QAccessibleWidget::text(t) : str;
}

QString FlatButtonAccessible::ClickActionName() const
{
    return IsToggle() ? toggleAction() : pressAction();
}

QStringList FlatButtonAccessible::actionNames() const
{
    QStringList names;
    if (widget()->isEnabled())
        names << ClickActionName();
    return names + QAccessibleWidget::actionNames();
}

void FlatButtonAccessible::doAction(const QString& actionName)
{
    if (!widget()->isEnabled())
        return;
    if (actionName != ClickActionName()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // Clicked once the request has been answered: a click that opens a modal
    // dialog would otherwise keep the screen reader waiting until it closes.
    QPointer<TFlatButton> button = Button();
    const bool toggle = IsToggle();
    QTimer::singleShot(0, button, [button, toggle] {
        if (!button || !button->isEnabled())
            return;
        // As a mouse click does: a grouped button changes sides first.
        if (toggle)
            button->SetDown(!button->Down());
        button->Click();
    });
}

QStringList FlatButtonAccessible::keyBindingsForAction(const QString& actionName) const
{
    if (actionName == ClickActionName()) {
        const QKeySequence accelerator = AcceleratorOf(Button()->Caption());
        return accelerator.isEmpty() ? QStringList() : QStringList{accelerator.toString()};
    }
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
