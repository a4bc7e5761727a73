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
// derived first: a flat control is recognised by its own class's name.
QAccessibleInterface* FlatControlInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String(TFlatButton::staticMetaObject.className()))
        return new FlatButtonAccessible(static_cast<TFlatButton*>(object));
    if (className == QLatin1String(TFlatPanel::staticMetaObject.className()))
        return new FlatPanelAccessible(static_cast<TFlatPanel*>(object));
    if (className == QLatin1String(TFlatComboBox::staticMetaObject.className()))
        return new FlatComboBoxAccessible(static_cast<TFlatComboBox*>(object));
    return nullptr;
}

}  // namespace

void InstallFlatAccessibility()
{
    // Qt keeps one entry per factory.
    QAccessible::installFactory(FlatControlInterface);
}
