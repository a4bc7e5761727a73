// SPDX-License-Identifier: GPL-3.0-or-later
// The GPX reader and both GPX runs on any bytes: the input is written as a
// track file, told GPX or not, read, and when it reads, turned into a
// waypoint file and into parts in a temporary folder. Expected outcomes are
// true, false or a RunError; anything else is a finding, and so is a track
// file that is not exactly as it was afterwards, or a GPX file we wrote that
// does not read back with as many points as we put in it.
#include "FuzzSupport.h"
#include "divider/TrackDivision.h"
#include "waypoints/WaypointGeneration.h"

#include <cstddef>
#include <cstdint>

namespace {

// Points in the GPX files that we wrote, which hold routes when the source
// was read as its routes.
qsizetype PointsWritten(const QString& path, bool routes)
{
    try {
        const GpxTrack part = LoadGpxTrack(path);
        Require(part.Routes == routes, "parts of the kind of points read");
        return part.Count();
    } catch (const RunError&) {
        Broken("a GPX file we wrote does not read back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetApplicationTitle(QStringLiteral("Hitovia"));
    InstallAlternatingPresenter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    EmptyWorkFolder();
    const QString track = WorkFolder().filePath(QStringLiteral("track.gpx"));
    WriteFile(track, input);
    if (!IsGpxFile(track))
        return 0;
    try {
        GpxTrack read = LoadGpxTrack(track);
        const qsizetype points = read.Count();
        Require(read.Points.Count() == points, "one text per point");
        const bool routes = read.Routes;
        Require(read.SegmentStarts.empty() == (points == 0), "points start a segment");
        GenerateGpxWaypoints(track, QStringLiteral("0.5"));
        Require(QFile::exists(WorkFolder().filePath(QStringLiteral("track - Waypoints.gpx"))),
                "a waypoint file for a track with points");
        if (DivideTrack(read, QStringLiteral("2"), track)) {
            qsizetype inParts = 0;
            for (qint64 part = 1; part <= (points + 1) / 2; ++part)
                inParts += PointsWritten(GpxPartFilePath(track, part), routes);
            Require(inParts == points, "the parts hold every point");
        }
    } catch (const RunError&) {
        // a file that is not a track: reported to the user
    }
    Require(ReadFile(track) == input, "the track is never written");
    return 0;
}
