// SPDX-License-Identifier: GPL-3.0-or-later
// The tests of a file that includes this run with the distances spread as
// HITOVIA_TEST_DISTANCE_WORK says, "THREADS,POINTS": CTest runs them again
// on several threads in blocks of a point or a few, so that every track of
// the tests crosses from block to block and from thread to thread, and must
// give the same files as in one thread.
#pragma once

#include "waypoints/DistanceThreads.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

class DistanceWorkFromEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QList<QByteArray> fields = qgetenv("HITOVIA_TEST_DISTANCE_WORK").split(',');
        if (fields.size() != 2)
            return;
        DistanceWork work;
        work.Threads = fields[0].toInt();
        work.BlockPoints = fields[1].toInt();
        ASSERT_GT(work.Threads, 0);
        ASSERT_GT(work.BlockPoints, 0);
        SetDistanceWork(work);
    }
};

// Once in a program, however many of its files include this.
inline ::testing::Environment* const gDistanceWorkFromEnvironment =
    ::testing::AddGlobalTestEnvironment(new DistanceWorkFromEnvironment);
