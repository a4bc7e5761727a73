// SPDX-License-Identifier: GPL-3.0-or-later
// A disk that fills up, for the tests of the saves.
#pragma once

#include <QtGlobal>

// Makes saves fail as on a disk that fills up: once `room` more bytes have
// been written, the next write fails as on a full disk. A negative room
// lifts the limit. For tests.
void SetSaveRoomForTests(qint64 room);
