// SPDX-License-Identifier: GPL-3.0-or-later
// How far a reduced track strays from the original, on the bench's track
// and on tracks shaped like real ones: Partivia's reduction (Douglas–Peucker
// with the tolerance lowered to the count), Visvalingam–Whyatt by effective
// area, and GPSBabel's simplify,count=N, each measured with the same
// cross-track rule (CrossTrackMetres: from a point left out to the line
// between the kept points around it). Printed as a table before the timed
// benchmarks; GPSBabel's column is left out where it is not installed.
#include "bench/ReductionComparison.h"

#include "divider/TrackReduction.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <random>

namespace {

using Position = GpxTrack::Position;

constexpr double MetresPerDegree = 111120.0;

// A step of `metres` on `heading` (radians from north).
Position Step(const Position& from, double metres, double heading)
{
    Position p;
    p.Lat = from.Lat + metres / MetresPerDegree * std::cos(heading);
    p.Lon = from.Lon + metres / (MetresPerDegree * std::cos(p.Lat * M_PI / 180)) * std::sin(heading);
    if (p.Lon > 180)
        p.Lon -= 360;
    if (p.Lon < -180)
        p.Lon += 360;
    return p;
}

// A GPS's error: a few metres, wandering slowly, as a receiver's does.
class Noise {
public:
    Noise(unsigned walk, double metres) : fRandom(walk), fStep(0, metres * 0.2), fMetres(metres) {}
    Position Apply(const Position& p)
    {
        fNorth = std::clamp(fNorth * 0.95 + fStep(fRandom), -3 * fMetres, 3 * fMetres);
        fEast = std::clamp(fEast * 0.95 + fStep(fRandom), -3 * fMetres, 3 * fMetres);
        return Step(Step(p, fNorth, 0), fEast, M_PI / 2);
    }

private:
    std::mt19937 fRandom;
    std::normal_distribution<double> fStep;
    double fMetres, fNorth = 0, fEast = 0;
};

// A mountain walk: switchbacks of 120 to 200 m up a slope, turned in tight
// hairpins, a point every 5 m.
std::vector<Position> Switchbacks()
{
    std::mt19937 random(41);
    std::uniform_real_distribution<double> leg(120, 200);
    Noise noise(42, 2);
    std::vector<Position> track;
    Position at{42.65, 0.05};
    double heading = 1.2;
    for (int bend = 0; bend < 120; ++bend) {
        const double length = leg(random);
        for (double walked = 0; walked < length; walked += 5) {
            at = Step(at, 5, heading);
            track.push_back(noise.Apply(at));
        }
        const double turn = (bend % 2 ? 1 : -1) * 2.6;  // a hairpin over 6 points
        for (int i = 0; i < 6; ++i) {
            heading += turn / 6;
            at = Step(at, 3, heading);
            track.push_back(noise.Apply(at));
        }
    }
    return track;
}

// A straight road: 60 km of straight stretches and wide bends, a point a
// second at 90 km/h.
std::vector<Position> StraightRoad()
{
    Noise noise(43, 1);
    std::vector<Position> track;
    Position at{41.6, -4.7};
    double heading = 0.9;
    for (int i = 0; i < 2400; ++i) {
        if (i % 600 > 520)
            heading += 0.006;  // a wide bend every 15 km
        at = Step(at, 25, heading);
        track.push_back(noise.Apply(at));
    }
    return track;
}

// A coastline walked or sailed: coves and headlands at many scales.
std::vector<Position> Coastline()
{
    std::vector<Position> track;
    const Position start{43.46, -8.3};
    for (int i = 0; i < 20000; ++i) {
        const double along = i * 4.0;
        double off = 0;
        for (const auto& [wave, height] : {std::pair{9000.0, 1500.0}, {2300.0, 400.0}, {700.0, 120.0},
                                           {190.0, 30.0}, {45.0, 6.0}})
            off += height * std::sin(along / wave * 2 * M_PI + wave);
        track.push_back(Step(Step(start, along, 1.4), off, 1.4 - M_PI / 2));
    }
    return track;
}

// A logger's track with jitter: walks of a few hundred metres between stops
// where it keeps logging a spot, ten metres of scatter around it.
std::vector<Position> JitteryLogger()
{
    std::mt19937 random(44);
    std::normal_distribution<double> scatter(0, 4), turn(0, 0.15);
    Noise noise(45, 3);
    std::vector<Position> track;
    Position at{40.42, -3.7};
    double heading = 0.3;
    for (int stop = 0; stop < 40; ++stop) {
        for (int i = 0; i < 150; ++i) {
            heading += turn(random);
            at = Step(at, 4, heading);
            track.push_back(noise.Apply(at));
        }
        for (int i = 0; i < 200; ++i)
            track.push_back(Step(Step(at, scatter(random), 0), scatter(random), M_PI / 2));
    }
    return track;
}

// A sailing track across the antimeridian, in the Pacific.
std::vector<Position> AcrossTheAntimeridian()
{
    std::mt19937 random(46);
    std::normal_distribution<double> turn(0, 0.05);
    Noise noise(47, 3);
    std::vector<Position> track;
    Position at{-17.5, 179.2};
    double heading = 1.6;
    for (int i = 0; i < 8000; ++i) {
        heading = std::clamp(heading + turn(random), 1.0, 2.2);
        at = Step(at, 20, heading);
        track.push_back(noise.Apply(at));
    }
    return track;
}

// --- Visvalingam–Whyatt ---

// The area of the triangle a, b, c on the unit sphere, for small triangles
// (half the cross product of its chords).
double Area(const Position& a, const Position& b, const Position& c)
{
    const auto unit = [](const Position& p) {
        const double lat = p.Lat * M_PI / 180, lon = p.Lon * M_PI / 180;
        return std::array<double, 3>{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    };
    const auto ua = unit(a), ub = unit(b), uc = unit(c);
    const double u[3] = {ub[0] - ua[0], ub[1] - ua[1], ub[2] - ua[2]};
    const double v[3] = {uc[0] - ua[0], uc[1] - ua[1], uc[2] - ua[2]};
    const double x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2], z = u[0] * v[1] - u[1] * v[0];
    return std::sqrt(x * x + y * y + z * z) / 2;
}

// Drops the point of least effective area, one at a time, until `most`
// are left.
std::vector<qsizetype> VisvalingamWhyatt(const std::vector<Position>& track, qsizetype most)
{
    const qsizetype n = static_cast<qsizetype>(track.size());
    std::vector<qsizetype> previous(n), next(n);
    std::vector<double> area(n, 0);
    std::vector<bool> gone(n, false);
    using Entry = std::pair<double, qsizetype>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> smallest;
    for (qsizetype i = 0; i < n; ++i) {
        previous[i] = i - 1;
        next[i] = i + 1;
        if (i > 0 && i + 1 < n) {
            area[i] = Area(track[i - 1], track[i], track[i + 1]);
            smallest.push({area[i], i});
        }
    }
    qsizetype left = n;
    while (left > most && !smallest.empty()) {
        const auto [a, i] = smallest.top();
        smallest.pop();
        if (gone[i] || a != area[i])
            continue;
        gone[i] = true;
        --left;
        const qsizetype p = previous[i], q = next[i];
        next[p] = q;
        previous[q] = p;
        for (const qsizetype j : {p, q})
            if (j > 0 && j + 1 < n) {
                // An effective area never falls below that of a point
                // dropped before it.
                area[j] = std::max(a, Area(track[previous[j]], track[j], track[next[j]]));
                smallest.push({area[j], j});
            }
    }
    std::vector<qsizetype> kept;
    for (qsizetype i = 0; i < n; ++i)
        if (!gone[i])
            kept.push_back(i);
    return kept;
}

// --- GPSBabel ---

// The points GPSBabel's simplify,count=N keeps, by the names given to them;
// empty when it cannot be run.
std::vector<qsizetype> GpsBabelKept(const std::vector<Position>& track, qsizetype most, const QString& folder)
{
    const QString in = QDir(folder).filePath(QStringLiteral("compare-in.gpx"));
    const QString out = QDir(folder).filePath(QStringLiteral("compare-out.gpx"));
    {
        QFile file(in);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        QByteArray text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                          "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
        for (size_t i = 0; i < track.size(); ++i) {
            char line[160];
            std::snprintf(line, sizeof line, "<trkpt lat=\"%.9f\" lon=\"%.9f\"><name>%zu</name></trkpt>\n",
                          track[i].Lat, track[i].Lon, i);
            text += line;
        }
        text += "</trkseg></trk></gpx>\n";
        file.write(text);
    }
    const std::string command = "gpsbabel -i gpx -f '" + in.toStdString() + "' -x simplify,count=" +
                                std::to_string(most) + " -o gpx -F '" + out.toStdString() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<qsizetype> kept;
    static const QRegularExpression name(QStringLiteral("<trkpt[^>]*>\\s*<name>(\\d+)</name>"));
    const QString text = QString::fromUtf8(file.readAll());
    for (auto match = name.globalMatch(text); match.hasNext();)
        kept.push_back(match.next().captured(1).toLongLong());
    QFile::remove(in);
    QFile::remove(out);
    return kept;
}

}  // namespace

void CompareReductions(const std::vector<GpxTrack::Position>& benchTrack, const QString& folder)
{
    const struct {
        const char* Name;
        std::vector<Position> Track;
    } tracks[] = {
        {"bench track", benchTrack},
        {"mountain switchbacks", Switchbacks()},
        {"straight road", StraightRoad()},
        {"coastline", Coastline()},
        {"jittery logger", JitteryLogger()},
        {"across the antimeridian", AcrossTheAntimeridian()},
    };
    std::printf("Largest cross-track distance of a point left out, in metres\n");
    std::printf("%-32s %9s %6s %12s %12s %12s\n", "track", "points", "N", "Partivia", "Visv.-Whyatt",
                "GPSBabel");
    const bool babel = std::system("gpsbabel -V >/dev/null 2>&1") == 0;
    for (const auto& [name, track] : tracks) {
        if (track.empty())
            continue;
        const bool big = track.size() >= 100000;
        for (const qsizetype most : {250, 500, 1000}) {
            if (big && most != 500)
                continue;
            const std::vector<qsizetype> ours = ReduceTrack(track, {0}, most).Kept;
            const std::vector<qsizetype> areas = VisvalingamWhyatt(track, most);
            const std::vector<qsizetype> gpsBabel = babel ? GpsBabelKept(track, most, folder) : std::vector<qsizetype>();
            const auto largest = [&](const std::vector<qsizetype>& kept) {
                return kept.empty() ? std::nan("") : LargestCrossTrackMetres(track, {0}, kept);
            };
            std::printf("%-32s %9zu %6lld %12.1f %12.1f %12.1f%s\n", name, track.size(),
                        static_cast<long long>(most), largest(ours), largest(areas), largest(gpsBabel),
                        gpsBabel.empty() || static_cast<qsizetype>(gpsBabel.size()) == most ? ""
                                                                                       : " (GPSBabel: another count)");
        }
    }
    std::fflush(stdout);
}
