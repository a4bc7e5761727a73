// SPDX-License-Identifier: GPL-3.0-or-later
// Hitovia's run on any bytes: the input is written as a track file, loaded,
// checked and turned into a waypoint file in a temporary folder. Expected
// outcomes are true, false or the RunError of a point line that does not
// read; anything else is a finding, and so is a track file that is not
// exactly as it was afterwards.
#include "FuzzSupport.h"
#include "waypoints/WaypointGeneration.h"

#include <cstddef>
#include <cstdint>

namespace {

const char16_t* const Spacings[] = {u"0.5", u"1", u"2", u"5", u"10", u"100", u"0", u"abc"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetApplicationTitle(QStringLiteral("Hitovia"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = InputBytes(data, size);
    const QString track = WorkFolder().filePath(QStringLiteral("track.plt"));
    WriteFile(track, input);
    // The waypoint file of the previous input stays, so that the question
    // and both of its answers are reached.
    const QString spacing = QString::fromUtf16(Spacings[size % std::size(Spacings)]);
    LocaleSettings locale;
    locale.ThousandsSeparator = size % 3 == 0 ? QStringLiteral(".") : QStringLiteral(",");
    try {
        LineList lines = LoadTrackLines(track);
        GenerateWaypoints(lines, spacing, track, Answers(), locale);
    } catch (const RunError& error) {
        // A point line that does not read is reported to the user; the
        // waypoint file in a writable folder is always saved.
        Require(error.Message().startsWith(QStringLiteral("Error de conversión en la línea ")),
                "the only error is a point line that does not read");
    }
    Require(ReadFile(track) == input, "the track is never written");
    const QByteArray waypoints = ReadFile(WorkFolder().filePath(QStringLiteral("track.wpt")));
    Require(waypoints == "<missing>" || waypoints.startsWith("OziExplorer Waypoint File Version 1.1\r\n"),
            "a waypoint file starts with its header");
    return 0;
}
