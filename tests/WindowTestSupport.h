// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the tests of the two windows: a shown, active window, typing
// as a user does, and acting on the modal dialog a handler opens.
#pragma once

#include "CoreTestSupport.h"

#include "desktop/DesktopStartup.h"
#include "ScreenWaits.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

// Shows the window and waits until it has the keyboard.
inline void ShowActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowWaitLimitMs));
}

// Presses a key at the widget that has the focus, as a keyboard does.
inline void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

// Runs `act` on the next modal dialog, once a handler has opened it.
inline void WhenModal(std::function<void(QWidget*)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            act(modal);
        }
    });
    poll->start();
}

// While it lives, the programs' real message boxes are shown, and each one
// is answered as a user does: Enter at its focused button. `Texts` holds
// every box that appeared, in order.
class BoxesAnsweredWithEnter {
public:
    BoxesAnsweredWithEnter()
    {
        InstallMessageBoxPresenter();
        fPoll.setInterval(10);
        QObject::connect(&fPoll, &QTimer::timeout, [this] { AnswerNewBox(); });
        fPoll.start();
    }
    ~BoxesAnsweredWithEnter() { SetMessagePresenter(nullptr); }

    QStringList Texts;

private:
    void AnswerNewBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == fAnswered)
            return;
        fAnswered = box;
        Texts << box->text();
        // The box's focused button, also before the box is the active window.
        QWidget* focused = box->focusWidget();
        QTest::keyClick(focused ? focused : box, Qt::Key_Return);
    }

    QTimer fPoll;
    QPointer<QMessageBox> fAnswered;
};

// A track of `points` points 0.4 km apart along a meridian, with altitudes.
inline QByteArray MeridianTrack(int points)
{
    QByteArray text = TrackHeader + QByteArray::number(points) + "\r\n";
    for (int i = 0; i < points; ++i) {
        const double lat = 40.0 + i * 0.4 / 111.12;
        text += QByteArray::number(lat, 'f', 6) + ",-3.700000,0,2100," +
                QByteArray::number(45000 + i / 1000.0, 'f', 7) + ",17-03-2023,10:00:00\r\n";
    }
    return text;
}

// The same track as GPX 1.1, one track point per line.
inline QByteArray MeridianGpxTrack(int points)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      "<trk><name>Moncayo</name><trkseg>\n";
    for (int i = 0; i < points; ++i)
        text += "<trkpt lat=\"" + QByteArray::number(40.0 + i * 0.4 / 111.12, 'f', 6) +
                "\" lon=\"-3.7\"><ele>640</ele></trkpt>\n";
    return text + "</trkseg></trk>\n</gpx>\n";
}
