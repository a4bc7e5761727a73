// SPDX-License-Identifier: GPL-3.0-or-later
// The GPX reader and both GPX runs on any bytes: the input is written as a
// track file, told GPX or not, read, and when it reads, turned into a
// waypoint file and into parts in a temporary folder. Expected outcomes are
// true, false or a RunError; anything else is a finding, and so is a track
// file that is not exactly as it was afterwards, a GPX file we wrote that
// does not read back with as many points as we put in it, or a read with a
// filter whose points differ from those of the read without one.
#include "FuzzSupport.h"
#include "formats/TrackFormat.h"
#include "divider/TrackDivision.h"
#include "waypoints/WaypointGeneration.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = InputBytes(data, size);
    const QString track = WriteInput(input, QStringLiteral("track.gpx"));
    // As the doors choose: any XML that is no other track format comes to
    // the GPX reader, which says what it is.
    const TrackFormat format = SniffTrackFormat(track);
    Require(!IsGpxFile(track) || format == TrackFormat::Gpx, "a GPX is read as GPX");
    if (format != TrackFormat::Gpx) {
        // What the GPX reader reads, the doors must send to it.
        try {
            LoadGpxTrack(track);
            Broken("a GPX that the doors do not read as GPX");
        } catch (const RunError&) {
        }
        return 0;
    }
    try {
        GpxTrack read = LoadGpxTrack(track);
        const qsizetype points = read.Count();
        Require(read.Points.Count() == points, "one text per point");
        const bool routes = read.Routes;
        Require(read.SegmentStarts.empty() == (points == 0), "points start a segment");
        // A filter is answered late, on a thread of its own: the points it
        // keeps must be those of the read that keeps every point.
        std::vector<qsizetype> kept;
        qsizetype asked[2] = {};
        const GpxTrack some = LoadGpxTrack(track, [&](bool route, const GpxTrack::Position&) {
            const qsizetype index = asked[route]++;
            if (index % 2 == 0 && route == routes)
                kept.push_back(index);
            return index % 2 == 0;
        });
        Require(some.Routes == routes && some.Count() == static_cast<qsizetype>(kept.size()),
                "a filter keeps the points it chose");
        for (size_t i = 0; i < kept.size(); ++i)
            Require(some.Points.Point(static_cast<qsizetype>(i)) == read.Points.Point(kept[i]),
                    "a point kept by a filter is the point as read without one");
        GenerateGpxWaypoints(track, QStringLiteral("0.5"), Answers());
        Require(QFile::exists(WorkFolder().filePath(QStringLiteral("track - Waypoints.gpx"))),
                "a waypoint file for a track with points");
        if (DivideTrack(read, QStringLiteral("2"), track, Answers()).Succeeded()) {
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
