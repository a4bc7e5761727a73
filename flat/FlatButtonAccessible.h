// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technology sees of a flat button: a push button named by
// its caption (or its hint when it shows only a glyph), with its accelerator
// and a press action; a grouped button is a sticky toggle that is checked
// while down.
#pragma once

#include <QAccessibleWidget>

class TFlatButton;

class FlatButtonAccessible : public QAccessibleWidget {
public:
    explicit FlatButtonAccessible(TFlatButton* button);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    TFlatButton* Button() const;
    bool IsToggle() const;
    QString ClickActionName() const;
};
