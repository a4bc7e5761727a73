// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the accessibility tests: a control's interface as a screen
// reader gets it, and the events Qt hands to the platform's bridge,
// recorded while the test runs.
#pragma once

#include "flat/FlatAccessible.h"

#include <QAccessible>
#include <QPointer>
#include <QtGui/private/qguiapplication_p.h>
#include <gtest/gtest.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <vector>

// The interface Qt gives a control; fails the test when there is none.
inline QAccessibleInterface* Accessible(QObject* control)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
    EXPECT_NE(iface, nullptr);
    return iface;
}

inline QString NameOf(QObject* control)
{
    return Accessible(control)->text(QAccessible::Name);
}

// One event as the bridge saw it.
struct SeenEvent {
    QAccessible::Event type;
    QPointer<QObject> object;
    QAccessible::State changed;  // for state changes
};

// Turns accessibility on, as a screen reader does when it starts, and keeps
// every event Qt raises until the recorder goes. Qt passes events on only
// while accessibility is on, which the offscreen platform never turns on by
// itself.
class AccessibilityRecorder {
public:
    AccessibilityRecorder()
    {
        Events().clear();
        fPrevious = QAccessible::installUpdateHandler(Record);
        Platform()->setActive(true);
    }
    ~AccessibilityRecorder()
    {
        Platform()->setActive(false);
        QAccessible::installUpdateHandler(fPrevious);
        Events().clear();
    }
    AccessibilityRecorder(const AccessibilityRecorder&) = delete;
    AccessibilityRecorder& operator=(const AccessibilityRecorder&) = delete;

    static std::vector<SeenEvent>& Events()
    {
        static std::vector<SeenEvent> events;
        return events;
    }

    // The objects of the events of one type, in order.
    static std::vector<QObject*> ObjectsOf(QAccessible::Event type)
    {
        std::vector<QObject*> objects;
        for (const SeenEvent& e : Events())
            if (e.type == type)
                objects.push_back(e.object);
        return objects;
    }

private:
    static QPlatformAccessibility* Platform()
    {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }

    static void Record(QAccessibleEvent* event)
    {
        QAccessible::State changed;
        if (event->type() == QAccessible::StateChanged)
            changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
        Events().push_back({event->type(), event->object(), changed});
    }

    QAccessible::UpdateHandler fPrevious = nullptr;
};
