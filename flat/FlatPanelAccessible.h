// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technology sees of a flat panel: a grouping of the controls
// it holds, named by its caption when it has one.
#pragma once

#include <QAccessibleWidget>

class TFlatPanel;

class FlatPanelAccessible : public QAccessibleWidget {
public:
    explicit FlatPanelAccessible(TFlatPanel* panel);

    QString text(QAccessible::Text t) const override;

private:
    TFlatPanel* Panel() const;
};
