// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/FlatPanelAccessible.h"

#include "flat/TFlatPanelUnit.h"

FlatPanelAccessible::FlatPanelAccessible(TFlatPanel* panel)
    : QAccessibleWidget(panel, QAccessible::Grouping)
{
    Q_ASSERT(Panel());
}

TFlatPanel* FlatPanelAccessible::Panel() const
{
    // The base class keeps the panel as a plain QObject, so its type is recovered on each call.
    return qobject_cast<TFlatPanel*>(object());
}

QString FlatPanelAccessible::text(QAccessible::Text t) const
{
    const QString str = QAccessibleWidget::text(t);
    // A name the base class finds, such as the widget's accessibleName, wins over the caption;
    // other text kinds stay empty.
    if (t != QAccessible::Name || !str.isEmpty())
        return str;
    // The caption is drawn as plain text, "&" and all.
    return Panel()->Caption();
}
