// SPDX-License-Identifier: GPL-3.0-or-later
// The KMZ reader (the zip's directory, inflating its main KML, the limit on
// what it inflates to), the KML reader and both runs on any bytes given as a
// .kmz (see KmlFuzzing.h for what is a finding).
#include "KmlFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetApplicationTitle(QStringLiteral("Partivia"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzKmlTrack(data, size, QStringLiteral("track.kmz"));
}
