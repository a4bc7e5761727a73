// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets of the formats answered in GPX (KML, KMZ, FIT, TCX)
// share: the input is written as a track file of the given name, told of
// the format as the doors tell it, read, and when it reads, turned into a
// waypoint file and into parts in a temporary folder.
// Expected outcomes are a track or a RunError; anything else is a finding,
// and so is a track file that is not exactly as it was afterwards, a GPX
// file we wrote that does not read back with as many points as we put in
// it, or a read with a filter whose points differ from those of the read
// without one.
#pragma once

#include "FuzzSupport.h"
#include "formats/TrackFormat.h"
#include "divider/TrackDivision.h"
#include "waypoints/WaypointGeneration.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline qsizetype KmlPartPoints(const QString& path)
{
    try {
        const GpxTrack part = LoadGpxTrack(path);
        Require(!part.Routes, "parts of track points");
        return part.Count();
    } catch (const RunError&) {
        Broken("a GPX file we wrote does not read back");
    }
}

// `isFormat` tells the files of the target's format, which `load` reads.
inline int FuzzTrackFormat(const uint8_t* data, size_t size, const QString& fileName, bool (*isFormat)(TrackFormat),
                           GpxTrackLoader load)
{
    const QByteArray input = InputBytes(data, size);
    const QString track = WriteInput(input, fileName);
    // The doors' choice, from the start of the file; the older tests by the
    // root agree with it wherever they tell a format.
    const TrackFormat format = SniffTrackFormat(track);
    Require(!IsGpxFile(track) || format == TrackFormat::Gpx, "a GPX is read as GPX");
    Require(!IsKmlFile(track) || format == TrackFormat::Kml, "a KML is read as KML");
    Require(!IsKmzFile(track) || format == TrackFormat::Kmz, "a zip is read as KMZ");
    Require(!IsFitFile(track) || format == TrackFormat::Fit, "a FIT is read as FIT");
    Require(!IsTcxFile(track) || format == TrackFormat::Tcx, "a TCX is read as TCX");
    if (!isFormat(format)) {
        // What the target's reader reads, the doors must send to it.
        try {
            load(track, {});
            Broken("a track that the doors do not send to its reader");
        } catch (const RunError&) {
        }
        Require(ReadFile(track) == input, "the track is never written");
        return 0;
    }
    try {
        GpxTrack read = load(track, {});
        const qsizetype points = read.Count();
        Require(points > 0 && !read.Routes, "a track has track points");
        Require(!read.SegmentStarts.empty() && read.SegmentStarts.front() == 0, "points start a segment");
        Require(!read.Tracks.empty() && read.Tracks.front().FirstPoint == 0, "points belong to a track");
        // A filter is answered late, on a thread of its own: the points it
        // keeps must be those of the read that keeps every point.
        std::vector<qsizetype> kept;
        qsizetype asked = 0;
        const GpxTrack some = load(track, [&](bool route, const GpxTrack::Position& position) {
            Require(!route, "no route points but in a GPX");
            Require(position.Lat >= -90 && position.Lat <= 90 && position.Lon >= -180 && position.Lon <= 180,
                    "positions in range");
            const qsizetype index = asked++;
            if (index % 2 == 0)
                kept.push_back(index);
            return index % 2 == 0;
        });
        Require(asked == points && some.Count() == static_cast<qsizetype>(kept.size()),
                "a filter keeps the points it chose");
        for (size_t i = 0; i < kept.size(); ++i)
            Require(some.Points.Point(static_cast<qsizetype>(i)) == read.Points.Point(kept[i]),
                    "a point kept by a filter is the point as read without one");
        GenerateGpxWaypoints(track, QStringLiteral("0.5"), Answers(), LocaleSettings::System(), QString(), nullptr,
                             load);
        Require(QFile::exists(GpxWaypointFilePath(track)), "a waypoint file for a track with points");
        if (DivideTrack(read, QStringLiteral("2"), track, Answers()).Succeeded()) {
            qsizetype inParts = 0;
            for (qint64 part = 1; part <= (points + 1) / 2; ++part)
                inParts += KmlPartPoints(GpxPartFilePath(track, part));
            Require(inParts == points, "the parts hold every point");
        }
    } catch (const RunError&) {
        // a file that is not a track: reported to the user
    }
    Require(ReadFile(track) == input, "the track is never written");
    return 0;
}

inline int FuzzKmlTrack(const uint8_t* data, size_t size, const QString& fileName)
{
    return FuzzTrackFormat(
        data, size, fileName,
        [](TrackFormat format) { return format == TrackFormat::Kml || format == TrackFormat::Kmz; }, &LoadKmlTrack);
}
