// SPDX-License-Identifier: GPL-3.0-or-later
// The FIT reader and both runs on any bytes given as a .fit (see
// KmlFuzzing.h for what is a finding).
#include "KmlFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetApplicationTitle(QStringLiteral("Hitovia"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzTrackFormat(data, size, QStringLiteral("track.fit"), [](TrackFormat format) { return format == TrackFormat::Fit; }, &LoadFitTrack);
}
