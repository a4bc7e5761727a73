// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technology sees of a flat combo box: Qt's own combo box
// (its list as child, the current item as value, an action that opens and
// closes the list), named by the label whose buddy it is on every platform.
#pragma once

#include <QAccessibleWidget>

class QComboBox;

class FlatComboBoxAccessible : public QAccessibleWidget {
public:
    explicit FlatComboBoxAccessible(QComboBox* combo);

    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    QString localizedActionDescription(const QString& actionName) const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QComboBox* Combo() const;
    bool IsListAction(const QString& actionName) const;

    // The list, then the edit field of an editable combo box.
    static constexpr int ListChild = 0;
    static constexpr int EditChild = 1;
};
