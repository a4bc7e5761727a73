// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/FlatAccessible.h"

#include "flat/FlatButtonAccessible.h"
#include "flat/FlatComboBoxAccessible.h"
#include "flat/FlatPanelAccessible.h"
#include "flat/TFlatButtonUnit.h"
#include "flat/TFlatComboBoxUnit.h"
#include "flat/TFlatPanelUnit.h"

#include <QAccessible>

namespace {

// Qt asks with the class name of each level of the object's class, most
// derived first: a flat control is recognised by its own class's name, and
// only an object that really is one gets its interface.
template <typename Control, typename Interface>
QAccessibleInterface* InterfaceIf(const QString& className, QObject* object)
{
    if (className != QLatin1String(Control::staticMetaObject.className()))
        return nullptr;
    auto* control = qobject_cast<Control*>(object);
    return control ? new Interface(control) : nullptr;
}

QAccessibleInterface* FlatControlInterface(const QString& className, QObject* object)
{
    if (QAccessibleInterface* button = InterfaceIf<TFlatButton, FlatButtonAccessible>(className, object))
        return button;
    if (QAccessibleInterface* panel = InterfaceIf<TFlatPanel, FlatPanelAccessible>(className, object))
        return panel;
    return InterfaceIf<TFlatComboBox, FlatComboBoxAccessible>(className, object);
}

}  // namespace

void InstallFlatAccessibility()
{
    // Qt keeps one entry per factory.
    QAccessible::installFactory(FlatControlInterface);
}
