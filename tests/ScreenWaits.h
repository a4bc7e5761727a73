// SPDX-License-Identifier: GPL-3.0-or-later
// Waits on windows that never guess how long the machine takes: each runs
// the event loop until what it waits for is there, within a bound that is
// far beyond what a loaded machine needs, and a wait that runs out fails
// the test with what was awaited. No test reads a screen after a fixed
// sleep: under load (the suite side by side, a sanitized build beside it,
// Wine) a paint can come long after any sleep one would choose.
//
// HITOVIA_PARTIVIA_WAIT_LOG, when set, names a file to which every wait
// appends its name and how long it took, for measuring how close the waits
// come to their bound.
#pragma once

#include <QBackingStore>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <string>

// Far beyond the longest wait ever seen on a loaded machine, and short
// enough that a window that never comes fails within the test's timeout.
constexpr int kWindowWaitLimitMs = 30000;

inline void LogWait(const char* what, qint64 ms)
{
    const QByteArray log = qgetenv("HITOVIA_PARTIVIA_WAIT_LOG");
    if (log.isEmpty())
        return;
    QFile file(QString::fromLocal8Bit(log));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(QByteArray(what) + ' ' + QByteArray::number(ms) + '\n');
}

// Delivers what is due: the posted events (update requests, screen
// changes) first, which an event dispatcher under load may otherwise keep
// for a later turn, then whatever the window system has sent.
inline void DeliverDueEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs the event loop until `done` holds. A failure of the test, naming
// `what`, when it does not hold within the bound.
inline bool WaitUntil(const char* what, const std::function<bool()>& done,
                      int limitMs = kWindowWaitLimitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        DeliverDueEvents();
        if (done()) {
            LogWait(what, waited.elapsed());
            return true;
        }
        if (waited.elapsed() > limitMs) {
            ADD_FAILURE() << "waited " << limitMs << " ms for " << what << ", in vain";
            return false;
        }
        QTest::qWait(5);
    }
}

// What the screen shows of a top-level widget once it has painted
// everything due: its backing store (the screen of the offscreen platform),
// read after the due events have been delivered and until two reads in a
// row, with the event loop run between them, are the same picture.
inline QImage SettledScreenOf(QWidget& window)
{
    const auto read = [&window] {
        QPaintDevice* device = window.backingStore()->paintDevice();
        EXPECT_EQ(device->devType(), int(QInternal::Image));
        return static_cast<QImage*>(device)->convertToFormat(QImage::Format_RGB32);
    };
    QImage last, now;
    WaitUntil("the window's painting to settle", [&] {
        if (!window.isVisible() || !window.windowHandle() || !window.windowHandle()->isExposed())
            return false;
        now = read();
        const bool settled = !last.isNull() && now == last;
        last = now;
        return settled;
    });
    return now;
}
