// SPDX-License-Identifier: GPL-3.0-or-later
// Both runs on a track of any format, for the tests that hold what a format
// gives against what the same tracks give as GPX, and what it refuses.
#pragma once

#include "CoreTestSupport.h"

#include "divider/TrackDivision.h"
#include "waypoints/WaypointGeneration.h"

#include <QMap>

#include <functional>

struct RunResults {
    QMap<QString, QByteArray> Files;  // what the runs wrote, by name
    qint64 Waypoints = 0, Parts = 0;
};

// Both runs on the track at `path`, replacing what they find; `eachFile`,
// when given, checks each file they wrote.
inline RunResults RunBoth(const QString& path, const char* perPart,
                          const std::function<void(const QString&)>& eachFile = {})
{
    FixedAnswers yes(true);
    RunResults results;
    const RunOutcome generated = RunWaypointGeneration(path, QStringLiteral("1"), yes, Locale(u'.', QStringLiteral(",")));
    EXPECT_TRUE(generated.Succeeded()) << generated.Message.toStdString();
    const RunOutcome divided = RunTrackDivision(path, QString::fromLatin1(perPart), yes);
    EXPECT_TRUE(divided.Succeeded()) << divided.Message.toStdString();
    results.Waypoints = generated.Count;
    results.Parts = divided.Count;
    const QDir folder = QFileInfo(path).dir();
    for (const QString& name : FilesIn(folder.path()))
        if (name != QFileInfo(path).fileName()) {
            results.Files.insert(name, ReadBytes(folder.filePath(name)));
            if (eachFile)
                eachFile(folder.filePath(name));
        }
    return results;
}

// The runs on a track wrote what they wrote from the same tracks in GPX,
// byte for byte: waypoints and parts enough to tell.
inline void ExpectSameRuns(const RunResults& fromTrack, const RunResults& fromGpx)
{
    EXPECT_GE(fromGpx.Waypoints, 3);
    EXPECT_GE(fromGpx.Parts, 2);
    EXPECT_EQ(fromTrack.Waypoints, fromGpx.Waypoints);
    EXPECT_EQ(fromTrack.Parts, fromGpx.Parts);
    EXPECT_EQ(fromTrack.Files.keys(), fromGpx.Files.keys());
    for (const QString& name : fromGpx.Files.keys())
        EXPECT_EQ(fromTrack.Files.value(name).toStdString(), fromGpx.Files.value(name).toStdString())
            << name.toStdString();
}

// Both runs refuse the track at `path` with `message`: as a file that is no
// track (`notATrack`), or as a failure. Hitovia reads with a filter, on a
// thread of its own; Partivia without: both say the same.
inline void ExpectBothRefuse(const QString& track, const QString& message, bool notATrack)
{
    FixedAnswers yes(true);
    for (const RunOutcome& outcome :
         {RunWaypointGeneration(track, QStringLiteral("1"), yes), RunTrackDivision(track, QStringLiteral("2"), yes)}) {
        EXPECT_EQ(outcome.Message, message);
        EXPECT_EQ(outcome.Ended, notATrack ? RunOutcome::Result::Refused : RunOutcome::Result::Failed);
    }
}
