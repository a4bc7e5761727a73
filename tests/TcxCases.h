// SPDX-License-Identifier: GPL-3.0-or-later
// TCX files as Garmin's units and web services write them, each beside the
// GPX track that holds the same tracks, segments and points.
#pragma once

#include "KmlCases.h"

#include <QByteArray>
#include <QList>

namespace tcxcases {

using kmlcases::Line;
using kmlcases::Point;

// What a TCX file is expected to become: one trk of the GPX, with one trkseg for each Line.
struct Track {
    // An activity's Id or a course's Name. Gpx writes it unescaped, so it must already be valid
    // XML text.
    QByteArray Name;
    QList<Line> Segments;
};

// A trackpoint with all that a watch gives; `p` names TCX's prefix
// ("tcx:"), or is empty for the default namespace.
inline QByteArray Trackpoint(const Point& point, const QByteArray& p = {})
{
    // The prefix carries its own colon, so "tcx:" gives <tcx:Trackpoint> and an empty one gives
    // <Trackpoint>. The ns3 prefix used further down is declared only by Tcx, so this text has to
    // end up inside its root element.
    QByteArray text = "\n<" + p + "Trackpoint>";
    if (!point.Time.isEmpty())
        text += "<" + p + "Time>" + point.Time + "</" + p + "Time>";
    text += "<" + p + "Position><" + p + "LatitudeDegrees>" + point.Lat + "</" + p + "LatitudeDegrees><" + p +
            "LongitudeDegrees>" + point.Lon + "</" + p + "LongitudeDegrees></" + p + "Position>";
    if (!point.Ele.isEmpty())
        text += "<" + p + "AltitudeMeters>" + point.Ele + "</" + p + "AltitudeMeters>";
    text += "<" + p + "DistanceMeters>12.5</" + p + "DistanceMeters><" + p + "HeartRateBpm><" + p + "Value>121</" +
            p + "Value></" + p + "HeartRateBpm><" + p + "Extensions><ns3:TPX><ns3:Speed>1.2</ns3:Speed></ns3:TPX></" +
            p + "Extensions>";
    return text + "</" + p + "Trackpoint>";
}

// A trackpoint of a pause, or of an indoor lap: a time and a heart rate only.
inline QByteArray Unplaced(const QByteArray& time, const QByteArray& p = {})
{
    return "\n<" + p + "Trackpoint><" + p + "Time>" + time + "</" + p + "Time><" + p + "HeartRateBpm><" + p +
           "Value>98</" + p + "Value></" + p + "HeartRateBpm></" + p + "Trackpoint>";
}

// The text in `inside` goes in as it is after the last point, which is how a pause is put at the
// end of a Track.
inline QByteArray TrackOf(const Line& line, const QByteArray& p = {}, const QByteArray& inside = {})
{
    QByteArray text = "<" + p + "Track>";
    for (const Point& point : line)
        text += Trackpoint(point, p);
    return text + inside + "\n</" + p + "Track>";
}

// The figures and the start time are fixed and do not follow from the points in `tracks`. An empty
// `tracks` gives a lap with totals only, as the course below needs.
inline QByteArray Lap(const QByteArray& tracks, const QByteArray& p = {})
{
    return "\n<" + p + "Lap StartTime=\"2023-03-17T06:10:10Z\"><" + p + "TotalTimeSeconds>1800</" + p +
           "TotalTimeSeconds><" + p + "DistanceMeters>5000</" + p + "DistanceMeters><" + p + "Calories>300</" + p +
           "Calories><" + p + "Intensity>Active</" + p + "Intensity><" + p + "TriggerMethod>Manual</" + p +
           "TriggerMethod>" + tracks + "</" + p + "Lap>";
}

// The Creator has a Name as well, but the tracks expected below are named after the Id: a reader
// that takes the first Name it meets gives the wrong one.
inline QByteArray Activity(const QByteArray& id, const QByteArray& laps, const QByteArray& p = {})
{
    return "\n<" + p + "Activity Sport=\"Running\"><" + p + "Id>" + id + "</" + p + "Id>" + laps + "<" + p +
           "Creator xsi:type=\"Device_t\"><" + p + "Name>Forerunner 255</" + p + "Name></" + p + "Creator></" + p +
           "Activity>";
}

inline QByteArray Tcx(const QByteArray& body, const QByteArray& p = {})
{
    // Turns the element prefix into the end of the xmlns attribute: "tcx:" loses its colon and
    // gives xmlns:tcx, while an empty one gives the plain xmlns. The empty case is kept apart
    // because chopped(1) needs at least one byte.
    const QByteArray prefix = p.isEmpty() ? QByteArray() : ":" + p.chopped(1);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + p + "TrainingCenterDatabase xmlns" + prefix +
           "=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\" "
           "xmlns:ns3=\"http://www.garmin.com/xmlschemas/ActivityExtension/v2\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n" +
           body + "\n<" + p + "Author xsi:type=\"Application_t\"><" + p + "Name>Connect</" + p + "Name></" + p +
           "Author></" + p + "TrainingCenterDatabase>\n";
}

// Writes the tracks and segments in the order of the lists, so that order is part of what a case
// expects.
inline QByteArray Gpx(const QList<Track>& tracks)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"prueba\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (const Track& track : tracks) {
        text += "<trk>";
        // A track without a name gets no name element, rather than an empty one.
        if (!track.Name.isEmpty())
            text += "<name>" + track.Name + "</name>";
        for (const Line& segment : track.Segments) {
            text += "\n<trkseg>";
            for (const Point& point : segment)
                text += "\n" + point.Trkpt();
            text += "\n</trkseg>";
        }
        text += "</trk>\n";
    }
    return text + "</gpx>\n";
}

struct Case {
    const char* Name;
    QByteArray Tcx;
    QList<Track> Tracks;
    // Kept as text, as a user would type it. The rows that spell out "150" do so only to reach the
    // flag after it.
    const char* PointsPerPart = "150";
    // GPSBabel reads it as we do: its reader passes over multisport
    // sessions, and TCX's elements under a prefix.
    bool GpsBabelAgrees = true;
};

inline QList<Case> Cases()
{
    QList<Case> cases;
    const Line a = kmlcases::Walk(180, 40.41, -3.69, true, true), b = kmlcases::Walk(160, 40.6, -3.4, true, true);
    const Line c = kmlcases::Walk(120, 40.9, -3.1, false, true);
    const QByteArray id = "2023-03-17T06:10:10Z";
    // Laps do not split a track: two laps with a Track each give one track of two segments.
    cases.append({"an activity of two laps", Tcx("<Activities>" + Activity(id, Lap(TrackOf(a)) + Lap(TrackOf(b))) + "\n</Activities>"),
                  {{id, {a, b}}}});
    // A course keeps its Track beside the Lap, not inside it, and its Name becomes the track's.
    // The course point at 40.5, -3.5 has a position too, but must not turn up among the track's
    // points.
    cases.append({"a course with course points",
                  Tcx("<Courses><Course><Name>Vuelta al Retiro</Name>" + Lap("") + TrackOf(a) +
                      "<CoursePoint><Name>Fuente</Name><Time>2023-03-17T06:11:00Z</Time><Position><LatitudeDegrees>"
                      "40.5</LatitudeDegrees><LongitudeDegrees>-3.5</LongitudeDegrees></Position>"
                      "<PointType>Water</PointType></CoursePoint></Course></Courses>"),
                  {{"Vuelta al Retiro", {a}}}});
    // A pause leaves trackpoints without a position, and a second Track in
    // the lap; an indoor lap has none at all.
    cases.append({"a pause without position",
                  Tcx("<Activities>" +
                      Activity(id, Lap(TrackOf(a.first(90), {}, Unplaced("2023-03-17T06:40:00Z")) +
                                       TrackOf(a.sliced(90), {}, Unplaced("2023-03-17T06:50:00Z"))) +
                                       Lap("<Track>" + Unplaced("2023-03-17T07:00:00Z") + Unplaced("2023-03-17T07:00:01Z") + "</Track>") +
                                       Lap(TrackOf(c))) +
                      "</Activities>"),
                  {{id, {a.first(90), a.sliced(90), c}}}});
    // Four activities give three tracks: the one of 19 March has only a trackpoint without
    // position, and leaves neither an empty track nor a name behind.
    cases.append({"several activities",
                  Tcx("<Activities>" + Activity(id, Lap(TrackOf(a))) + Activity("2023-03-18T08:00:00Z", Lap(TrackOf(b))) +
                      Activity("2023-03-19T10:00:00Z", Lap("<Track>" + Unplaced("2023-03-19T10:00:00Z") + "</Track>")) +
                      Activity("2023-03-20T09:00:00Z", Lap(TrackOf(c))) + "</Activities>"),
                  {{id, {a}}, {"2023-03-18T08:00:00Z", {b}}, {"2023-03-20T09:00:00Z", {c}}}});
    // The activities nested in the session count as tracks of their own, in the order of the file
    // and under their own Ids; the Transition between them adds nothing.
    cases.append({"a multisport session among activities",
                  Tcx("<Activities>" + Activity(id, Lap(TrackOf(a))) +
                      "<MultiSportSession><Id>2023-03-18T08:00:00Z</Id><FirstSport>" +
                      Activity("2023-03-18T08:00:00Z", Lap(TrackOf(b))) + "</FirstSport><NextSport><Transition>"
                      "<TotalTimeSeconds>60</TotalTimeSeconds></Transition>" +
                      Activity("2023-03-18T09:00:00Z", Lap(TrackOf(c))) + "</NextSport></MultiSportSession>" +
                      "</Activities>"),
                  {{id, {a}}, {"2023-03-18T08:00:00Z", {b}}, {"2023-03-18T09:00:00Z", {c}}}, "150", false});
    // The prefix has to be passed to each builder: with it the root declares no default namespace,
    // so an element written without it would belong to none. The result expected is that of the
    // first case.
    cases.append({"TCX's namespace under a prefix",
                  Tcx("<tcx:Activities>" + Activity(id, Lap(TrackOf(a, "tcx:"), "tcx:") + Lap(TrackOf(b, "tcx:"), "tcx:"), "tcx:") +
                          "</tcx:Activities>",
                      "tcx:"),
                  {{id, {a, b}}}, "150", false});
    return cases;
}

}  // namespace tcxcases
