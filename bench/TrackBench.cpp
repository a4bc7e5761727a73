// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the two runs on a large generated track, as .plt and as GPX:
// time of the whole request (load, run, saves) and peak memory above the
// process's baseline.
//
//   ./dev bench                       the two runs; for scale, cp of the track and
//                                     split -l 250 of it followed by sync of the
//                                     files; and the division on a FAT32 image
//                                     mounted through FUSE (root only)
//   ./dev bench --with-gpsbabel       also GPSBabel's plain read and write of it, its
//                                     conversion of the GPX track to a .plt, and its
//                                     simplify,count=500 of the track's first 100,000
//                                     points
//
// The reduction to 500 points is set beside reading the file ("per_read":
// LoadTrackLines of the .plt, LoadGpxTrack of the GPX) and, for the .plt,
// beside reading the file and the latitude and longitude of each line with
// std::from_chars on one thread ("per_numbers_read"). Before the timings, a
// table says how far the reduced tracks stray from the originals
// (bench/ReductionComparison.cpp), GPSBabel's among them where it is
// installed; with --with-gpsbabel, on the first 100,000 points of the big
// track too, where GPSBabel's simplify,count=500 is timed as well: on the
// million points it had not finished after 5 minutes.
//
// The GPX runs are set beside what they cannot beat, measured untimed in the
// same iterations (the machine may be shared, and its speed change from one
// minute to the next): expat's parse of the file with handlers that do
// nothing ("per_plain_parse"); the same parse reading every number of the
// points with std::from_chars, the least any reader must do
// ("per_numbers_parse", for the .plt its lines read so); the distances
// alone, the great-circle distance of each pair of consecutive points in
// extended precision on one thread ("distances_ms"); for the division, that parse plus split -n
// l/4000 of the file and sync of the pieces ("per_parse_split_sync"); and,
// with --with-gpsbabel, GPSBabel's conversion of the file to a .plt
// ("gpsbabel_per_run"). The same track as KML and KMZ, and as FIT and TCX,
// is run beside what each cannot beat (see their sections).
#include "bench/ReductionComparison.h"
#include "divider/TrackDivision.h"
#include "divider/TrackReduction.h"
#include "tests/FitCases.h"
#include "waypoints/WaypointGeneration.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <expat.h>
#include <zlib.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int TrackPoints = 1'000'000;

QString gDataDir;
QString gTrackPath;
QString gGpxTrackPath;
bool gWithGpsBabel = false;

// A realistic track: points 5 to 20 m apart on a wandering heading, with
// altitudes in feet and a point every 3 seconds. Calls `point` with each
// point's latitude, longitude, altitude and day number.
template <typename PointFunction>
void WalkBigTrack(PointFunction point, int points = TrackPoints, unsigned walk = 20261217)
{
    std::mt19937 random(walk);
    std::uniform_real_distribution<double> step(0.005, 0.020), turn(-0.3, 0.3), climb(-1.5, 1.5);
    double lat = 40.416775, lon = -3.703790, heading = 0.7, altitude = 2135.0, date = 45000.25;
    for (int i = 0; i < points; ++i) {
        const double km = step(random);
        heading += turn(random);
        lat += km / 111.12 * std::cos(heading);
        lon += km / (111.12 * std::cos(lat * M_PI / 180)) * std::sin(heading);
        altitude += climb(random);
        date += 3.0 / 86400;
        point(i, lat, lon, altitude, date);
    }
}

void WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        std::abort();
}

// The track as an OziExplorer track file, with the date and time texts; or
// another walk of `points` points, numbered `walk`.
void WriteBigTrack(const QString& path, int points = TrackPoints, unsigned walk = 20261217)
{
    QByteArray text = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\n"
                      "Reserved 3\r\n0,2,255,Ruta larga,0,0,2,8421376\r\n" +
                      QByteArray::number(points) + "\r\n";
    text.reserve(66 * points);
    WalkBigTrack([&](int i, double lat, double lon, double altitude, double date) {
        char line[128];
        const int seconds = static_cast<int>(std::fmod(date, 1.0) * 86400);
        const int n = std::snprintf(line, sizeof line, "%.6f,%.6f,%d,%.1f,%.7f,17-Mar-23,%02d:%02d:%02d\r\n", lat,
                                    lon, i == 0 ? 1 : 0, altitude, date, seconds / 3600, seconds / 60 % 60,
                                    seconds % 60);
        text.append(line, n);
    }, points, walk);
    WriteFile(path, text);
}

// The same track as GPSBabel writes it in GPX: coordinates with nine
// decimals, altitude in metres, UTC times with milliseconds, LF line ends.
void WriteBigGpxTrack(const QString& path)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.0\" creator=\"GPSBabel - https://www.gpsbabel.org\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/0\">\n"
                      "  <time>2026-12-17T12:00:00.000Z</time>\n"
                      "  <trk>\n    <name>Ruta larga</name>\n    <trkseg>\n";
    text.reserve(140 * TrackPoints);
    WalkBigTrack([&](int, double lat, double lon, double altitude, double date) {
        char point[256];
        const qint64 ms = std::llround((date - 25569) * 86400000);  // day 25569 is 1970-01-01
        const QByteArray time = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1();
        const int n = std::snprintf(point, sizeof point,
                                    "      <trkpt lat=\"%.9f\" lon=\"%.9f\">\n        <ele>%.3f</ele>\n"
                                    "        <time>%s</time>\n      </trkpt>\n",
                                    lat, lon, altitude * 0.3048, time.constData());
        text.append(point, n);
    });
    text += "    </trkseg>\n  </trk>\n</gpx>\n";
    WriteFile(path, text);
}

long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atol(line.c_str() + length + 1);
    return 0;
}

// Starts a fresh peak-memory measurement and returns the baseline in kB.
long ResetPeak()
{
#if defined(__GLIBC__)
    // What the benchmarks before freed goes back to the system first: kept by
    // malloc, it would count in the baseline and hide the next one's peak.
    malloc_trim(0);
#endif
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKb("VmRSS");
}

void ReportPeak(benchmark::State& state, long baselineKb, const QString& trackPath)
{
    const double fileMb = QFileInfo(trackPath).size() / 1e6;
    const double peakMb = (StatusKb("VmHWM") - baselineKb) * 1024 / 1e6;
    state.counters["peak_MB_over_baseline"] = peakMb;
    state.counters["peak_per_file_size"] = peakMb / fileMb;
}

// The runs as the windows start them, through their one door: the track's
// kind is told by its content, and every question answers Yes, so that each
// iteration overwrites its output.
bool Generate(const QString& trackPath)
{
    FixedAnswers replace(true);
    return RunWaypointGeneration(trackPath, QStringLiteral("1"), replace).Succeeded();
}

bool Divide(const QString& trackPath)
{
    FixedAnswers replace(true);
    return RunTrackDivision(trackPath, QStringLiteral("250"), replace).Succeeded();
}

void RemoveFiles(const QString& folder, const QString& pattern)
{
    for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files))
        QFile::remove(QDir(folder).filePath(name));
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Parses what `next` hands over in blocks as our readers read them, to the
// end, and frees the parser; whether the whole was parsed.
template <typename Next>
bool ParseAll(XML_Parser parser, Next next)
{
    std::vector<char> block(256 << 10);
    bool parsed = false;
    for (;;) {
        const qint64 size = next(block.data(), static_cast<qint64>(block.size()));
        if (size < 0 || XML_Parse(parser, block.data(), static_cast<int>(size), size == 0) != XML_STATUS_OK)
            break;
        if (size == 0) {
            parsed = true;
            break;
        }
    }
    XML_ParserFree(parser);
    return parsed;
}

// Expat's plain parse, with handlers that do nothing, of what `next` hands
// over in blocks as our readers read them. Seconds, or a negative number
// when it failed.
template <typename Next>
double PlainParseOf(Next next)
{
    const auto start = Clock::now();
    const XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(
        parser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
    const bool parsed = ParseAll(parser, next);
    return parsed ? SecondsSince(start) : -1;
}

// Reads the number at the start of `text` with std::from_chars; false when
// there is none.
bool ReadNumber(const char*& text, const char* end, double& value)
{
    const auto [next, failed] = std::from_chars(text, end, value);
    if (failed != std::errc())
        return false;
    text = next;
    return true;
}

// Expat's parse of a GPX of what `next` hands over that also reads every
// number of the points: the lat and lon attributes of each point, and the
// text of its ele. Seconds, or a negative number when it failed; the
// numbers read in `numbers`.
template <typename Next>
double GpxNumbersParseOf(Next next, qint64& numbers)
{
    struct Reading {
        qint64 Numbers = 0;
        double Sum = 0;  // so that no number goes unread
        bool InEle = false;
        std::string Text;
    } reading;
    const auto start = Clock::now();
    const XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &reading);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto& r = *static_cast<Reading*>(data);
            if (std::strcmp(name, "ele") == 0) {
                r.InEle = true;
                r.Text.clear();
                return;
            }
            if (std::strcmp(name, "trkpt") != 0 && std::strcmp(name, "rtept") != 0)
                return;
            for (const XML_Char** a = attributes; *a; a += 2) {
                if (std::strcmp(a[0], "lat") != 0 && std::strcmp(a[0], "lon") != 0)
                    continue;
                const char* text = a[1];
                double value = 0;
                if (ReadNumber(text, text + std::strlen(text), value)) {
                    r.Sum += value;
                    ++r.Numbers;
                }
            }
        },
        [](void* data, const XML_Char* name) {
            auto& r = *static_cast<Reading*>(data);
            if (!r.InEle || std::strcmp(name, "ele") != 0)
                return;
            r.InEle = false;
            const char* text = r.Text.data();
            double value = 0;
            if (ReadNumber(text, text + r.Text.size(), value)) {
                r.Sum += value;
                ++r.Numbers;
            }
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        auto& r = *static_cast<Reading*>(data);
        if (r.InEle)
            r.Text.append(text, length);
    });
    const bool parsed = ParseAll(parser, next);
    benchmark::DoNotOptimize(reading.Sum);
    numbers = reading.Numbers;
    return parsed ? SecondsSince(start) : -1;
}

// Expat's parse of a KML that also reads every number of its coordinates'
// tuples (longitude, latitude, altitude), as they come in pieces of text.
template <typename Next>
double KmlNumbersParseOf(Next next, qint64& numbers)
{
    struct Reading {
        qint64 Numbers = 0;
        double Sum = 0;
        bool InCoordinates = false;
        std::string Tail;  // a number cut by the end of a piece of text
        void Read(const char* text, const char* end)
        {
            while (text < end) {
                if (*text == ',' || static_cast<unsigned char>(*text) <= ' ') {
                    ++text;
                    continue;
                }
                double value = 0;
                if (!ReadNumber(text, end, value))
                    return;
                Sum += value;
                ++Numbers;
            }
        }
        // Reads the numbers of `text` but the last, which may go on in the next piece.
        void Piece(const char* text, int length)
        {
            const char* end = text + length;
            const char* cut = end;
            while (cut > text && cut[-1] != ',' && static_cast<unsigned char>(cut[-1]) > ' ')
                --cut;
            if (cut == text) {
                Tail.append(text, length);
                return;
            }
            Tail.append(text, cut - text);
            Read(Tail.data(), Tail.data() + Tail.size());
            Tail.assign(cut, end - cut);
        }
    } reading;
    const auto start = Clock::now();
    const XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &reading);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char**) {
            static_cast<Reading*>(data)->InCoordinates = std::strcmp(name, "coordinates") == 0;
        },
        [](void* data, const XML_Char*) {
            auto& r = *static_cast<Reading*>(data);
            if (r.InCoordinates)
                r.Read(r.Tail.data(), r.Tail.data() + r.Tail.size());
            r.Tail.clear();
            r.InCoordinates = false;
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        auto& r = *static_cast<Reading*>(data);
        if (r.InCoordinates)
            r.Piece(text, length);
    });
    const bool parsed = ParseAll(parser, next);
    benchmark::DoNotOptimize(reading.Sum);
    numbers = reading.Numbers;
    return parsed ? SecondsSince(start) : -1;
}

// The .plt read whole and split into lines, with the numbers of each point
// line read (latitude, longitude, altitude and day number): what any reader
// of it must do; with `positionsOnly`, the latitude and longitude alone.
double PltNumbersParse(const QString& path, qint64& numbers, bool positionsOnly = false)
{
    const auto start = Clock::now();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = file.readAll();
    const char* at = text.constData();
    const char* const end = at + text.size();
    double sum = 0;
    numbers = 0;
    for (int line = 0; at < end; ++line) {
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', end - at));
        if (!lineEnd)
            lineEnd = end;
        if (line >= 6) {
            // lat, lon, segment code, altitude, day number
            for (int field = 0; field < (positionsOnly ? 2 : 5) && at < lineEnd; ++field) {
                double value = 0;
                if (field != 2 && ReadNumber(at, lineEnd, value)) {
                    sum += value;
                    ++numbers;
                }
                const char* comma = static_cast<const char*>(std::memchr(at, ',', lineEnd - at));
                at = comma ? comma + 1 : lineEnd;
            }
        }
        at = lineEnd + 1;
    }
    benchmark::DoNotOptimize(sum);
    return SecondsSince(start);
}

// The distances alone: the great-circle distance of each pair of
// consecutive points of the big track, in extended precision, on one
// thread. Seconds.
double DistancesAlone()
{
    static const std::vector<TTrackPoint> points = [] {
        std::vector<TTrackPoint> walked;
        walked.reserve(TrackPoints);
        WalkBigTrack([&](int, double lat, double lon, double, double) {
            TTrackPoint p;
            p.Lat = lat;
            p.Lon = lon;
            p.LatRad = M_PI * lat / 180;
            p.LonRad = M_PI * lon / 180;
            walked.push_back(p);
        });
        return walked;
    }();
    const auto start = Clock::now();
    double sum = 0;
    for (size_t i = 1; i < points.size(); ++i)
        sum += GreatCircleKm(points[i - 1], points[i]);
    benchmark::DoNotOptimize(sum);
    return SecondsSince(start);
}

// The yardsticks of a run of Hitovia, measured untimed beside each of its
// iterations.
struct Yardsticks {
    std::vector<double> Plain, Numbers, Distances;

    void Measure(double plain, double numbers)
    {
        if (plain != 0)
            Plain.push_back(plain);
        Numbers.push_back(numbers);
        Distances.push_back(DistancesAlone());
    }

    void Report(benchmark::State& state, const std::vector<double>& runs, const char* plainName) const
    {
        auto allGood = [](const std::vector<double>& v) {
            return !v.empty() && std::all_of(v.begin(), v.end(), [](double s) { return s > 0; });
        };
        if (allGood(Plain)) {
            state.counters[std::string(plainName) + "_ms"] = Median(Plain) * 1000;
            state.counters[std::string("per_") + plainName] = Median(runs) / Median(Plain);
        }
        if (allGood(Numbers)) {
            state.counters["numbers_parse_ms"] = Median(Numbers) * 1000;
            state.counters["per_numbers_parse"] = Median(runs) / Median(Numbers);
        }
        if (allGood(Distances))
            state.counters["distances_ms"] = Median(Distances) * 1000;
    }
};

// `parseOf` (PlainParseOf, or a parse that reads every number too) of the
// file at `path`, handed over in blocks as our readers read it.
template <typename ParseOf>
double ParseOfFile(const QString& path, ParseOf parseOf)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return parseOf([&](char* into, qint64 size) { return file.read(into, size); });
}

// The same for a parse that reads every number of the big track's points:
// a negative number unless it read three a point.
template <typename ParseOf>
double NumbersParseOfFile(const QString& path, ParseOf parseOf)
{
    qint64 numbers = 0;
    const double seconds = ParseOfFile(path, [&](auto next) { return parseOf(next, numbers); });
    return numbers == 3 * qint64(TrackPoints) ? seconds : -1;
}

// The least a GPX run can cost: expat's parse of the GPX track. Returns the
// seconds it took, or a negative number when it failed.
double PlainParse()
{
    return ParseOfFile(gGpxTrackPath, [](auto next) { return PlainParseOf(next); });
}

double GpxNumbersParse()
{
    return NumbersParseOfFile(gGpxTrackPath, [](auto next, qint64& numbers) { return GpxNumbersParseOf(next, numbers); });
}

// GPSBabel's conversion of the GPX track to a .plt, which a user without
// Hitovia would run first. Seconds, or a negative number when it failed.
double GpsBabelGpxToPlt()
{
    const std::string command = "gpsbabel -i gpx -f '" + gGpxTrackPath.toStdString() + "' -o ozi -F '" +
                                QDir(gDataDir).filePath(QStringLiteral("gpsbabel-from-gpx.plt")).toStdString() + "'";
    const auto start = Clock::now();
    return std::system(command.c_str()) == 0 ? SecondsSince(start) : -1;
}

void LoadGenerateSave(benchmark::State& state, const QString& trackPath)
{
    const bool gpx = trackPath == gGpxTrackPath;
    const double gpsBabel = gpx && gWithGpsBabel ? GpsBabelGpxToPlt() : -1;
    const long baseline = ResetPeak();
    std::vector<double> runs;
    Yardsticks yardsticks;
    for (auto _ : state) {
        state.PauseTiming();
        qint64 numbers = 0;
        if (gpx)
            yardsticks.Measure(PlainParse(), GpxNumbersParse());
        else
            yardsticks.Measure(0, PltNumbersParse(trackPath, numbers) * (numbers == 4 * qint64(TrackPoints) ? 1 : -1));
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!Generate(trackPath))
            state.SkipWithError("generation failed");
        runs.push_back(SecondsSince(start));
    }
    ReportPeak(state, baseline, trackPath);
    yardsticks.Report(state, runs, "plain_parse");
    if (gpsBabel > 0) {
        state.counters["gpsbabel_ms"] = gpsBabel * 1000;
        state.counters["gpsbabel_per_run"] = gpsBabel / Median(runs);
    }
}

// The least a division into parts of 250 points can cost: the same lines cut
// into files by split, then the files forced to the device, as our saves do;
// into a folder without them, or over the files of the run before. Returns
// the seconds it took, or a negative number when it failed.
double SplitAndSync(bool replacing)
{
    const QString folder = QDir(gDataDir).filePath(QStringLiteral("split"));
    QDir().mkpath(folder);
    if (!replacing)
        RemoveFiles(folder, QStringLiteral("x*"));
    const std::string command = "split -l 250 -a 4 '" + gTrackPath.toStdString() + "' '" + folder.toStdString() +
                                "/x' && sync '" + folder.toStdString() + "'/x*";
    const auto start = Clock::now();
    return std::system(command.c_str()) == 0 ? SecondsSince(start) : -1;
}

// What a division into 4,000 parts cannot beat: `parse` seconds, then `track` cut by split (`how`: "-n l/4000", "-n 4000")
// into the folder `name` of the bench's, its pieces named `piece`..., and
// the pieces forced to the device. Seconds, or a negative number.
double ParseThenSplitAndSync(double parse, const QString& track, const char* how, const QString& name,
                             const char* piece, bool replacing)
{
    const QString folder = QDir(gDataDir).filePath(name);
    QDir().mkpath(folder);
    if (!replacing)
        RemoveFiles(folder, QString::fromLatin1(piece) + u'*');
    const std::string command = std::string("split ") + how + " -a 4 '" + track.toStdString() + "' '" +
                                folder.toStdString() + "/" + piece + "' && sync '" + folder.toStdString() + "'/" +
                                piece + "*";
    const auto start = Clock::now();
    if (parse < 0 || std::system(command.c_str()) != 0)
        return -1;
    return parse + SecondsSince(start);
}

// The GPX track's plain parse, split into its 4,000 parts and synced.
double ParseSplitAndSync(bool replacing)
{
    return ParseThenSplitAndSync(PlainParse(), gGpxTrackPath, "-n l/4000", QStringLiteral("split-gpx"), "g", replacing);
}

// Parts are written into a folder without them (the usual case) or over the
// parts of an earlier division. For the big track, each division is
// preceded, untimed, by split and sync in the same case: the disk is shared,
// and what else it does changes the times from one second to the next.
// "per_split_sync" is the median time of the divisions over that of split
// and sync.
void LoadDivideSave(benchmark::State& state, const QString& track, bool replacing)
{
    const QString folder = QFileInfo(track).absolutePath();
    const QString parts = QStringLiteral("* - ") + QFileInfo(track).fileName();
    const bool big = track == gTrackPath;
    const bool gpx = track == gGpxTrackPath;
    const long baseline = ResetPeak();
    std::vector<double> divisions, splits;
    for (auto _ : state) {
        state.PauseTiming();
        if (!replacing)
            RemoveFiles(folder, parts);
        if (big)
            splits.push_back(SplitAndSync(replacing));
        if (gpx)
            splits.push_back(ParseSplitAndSync(replacing));
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!Divide(track))
            state.SkipWithError("division failed");
        divisions.push_back(SecondsSince(start));
    }
    if (big || track == gGpxTrackPath)
        ReportPeak(state, baseline, track);
    if ((big || gpx) && std::all_of(splits.begin(), splits.end(), [](double s) { return s > 0; })) {
        state.counters[big ? "split_sync_ms" : "parse_split_sync_ms"] = Median(splits) * 1000;
        state.counters[big ? "per_split_sync" : "per_parse_split_sync"] = Median(divisions) / Median(splits);
    }
}

// A FAT32 image mounted through FUSE, as a GPS or a card is, holding a track
// of 10 parts. Returns the track's path, or an empty string after saying in
// one line why it cannot be had here.
QString TrackOnFat32()
{
    const QString image = QDir(gDataDir).filePath(QStringLiteral("fat32.img"));
    const QString mount = QDir(gDataDir).filePath(QStringLiteral("fat32"));
    QDir().mkpath(mount);
    const std::string command = "(mountpoint -q '" + mount.toStdString() + "' && fusermount -u '" +
                                mount.toStdString() + "'; rm -f '" + image.toStdString() + "'; truncate -s 64M '" +
                                image.toStdString() + "' && mkfs.vfat -F 32 '" + image.toStdString() +
                                "' && fusefat -o rw+ '" + image.toStdString() + "' '" + mount.toStdString() +
                                "') >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::printf("FAT32 image: skipped, it cannot be made and mounted with fusefat here (root, fusefat, dosfstools)\n");
        return QString();
    }
    QFile big(gTrackPath);
    QFile small(QDir(mount).filePath(QStringLiteral("ruta.plt")));
    if (!big.open(QIODevice::ReadOnly) || !small.open(QIODevice::WriteOnly))
        return QString();
    for (int line = 0; line < 6 + 2500; ++line)
        small.write(big.readLine());
    return small.fileName();
}

void UnmountFat32(const QString& track)
{
    const std::string command = "fusermount -u '" + QFileInfo(track).absolutePath().toStdString() + "'";
    if (std::system(command.c_str()) != 0)
        std::printf("FAT32 image: could not be unmounted\n");
}

// The most points on which GPSBabel's simplify,count=500 is run: on the
// million-point track it had not finished after 5 minutes (a 100,000-point
// one takes it some 15 seconds).
constexpr int MostGpsBabelPoints = 100'000;

// The reduction of a track to 500 points, through its one door, each run
// preceded, untimed, by a plain read of the file (LoadTrackLines for a .plt,
// LoadGpxTrack for a GPX) and, for a .plt, by the read of its positions
// alone; and, once, on a track of `points` no more than MostGpsBabelPoints,
// with --with-gpsbabel, by GPSBabel's simplify,count=500 of the same track.
void LoadReduceSave(benchmark::State& state, const QString& track, int points)
{
    const bool gpx = track.endsWith(QStringLiteral(".gpx"));
    double gpsBabel = -1;
    if (gWithGpsBabel && points <= MostGpsBabelPoints) {
        const std::string command = std::string("gpsbabel ") + (gpx ? "-i gpx" : "-t -i ozi") + " -f '" +
                                    track.toStdString() + "' -x simplify,count=500 -o " + (gpx ? "gpx" : "ozi") +
                                    " -F '" + QDir(gDataDir).filePath(QStringLiteral("gpsbabel-500")).toStdString() +
                                    "'";
        const auto start = Clock::now();
        gpsBabel = std::system(command.c_str()) == 0 ? SecondsSince(start) : -1;
    }
    const long baseline = ResetPeak();
    std::vector<double> runs, reads, positions;
    for (auto _ : state) {
        state.PauseTiming();
        const auto readStart = Clock::now();
        const qsizetype read = gpx ? LoadGpxTrack(track).Count() : LoadTrackLines(track).Count();
        reads.push_back(read > 0 ? SecondsSince(readStart) : -1);
        if (!gpx) {
            qint64 numbers = 0;
            const double positionsRead = PltNumbersParse(track, numbers, true);
            positions.push_back(numbers == 2 * qint64(points) ? positionsRead : -1);
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        FixedAnswers replace(true);
        if (!RunTrackReduction(track, 500, QString(), replace).Succeeded())
            state.SkipWithError("reduction failed");
        runs.push_back(SecondsSince(start));
    }
    ReportPeak(state, baseline, track);
    const auto allGood = [](const std::vector<double>& v) {
        return !v.empty() && std::all_of(v.begin(), v.end(), [](double s) { return s > 0; });
    };
    if (allGood(reads)) {
        state.counters["read_ms"] = Median(reads) * 1000;
        state.counters["per_read"] = Median(runs) / Median(reads);
    }
    if (allGood(positions)) {
        state.counters["numbers_read_ms"] = Median(positions) * 1000;
        state.counters["per_numbers_read"] = Median(runs) / Median(positions);
    }
    if (gpsBabel > 0) {
        state.counters["gpsbabel_ms"] = gpsBabel * 1000;
        state.counters["gpsbabel_per_run"] = gpsBabel / Median(runs);
    }
}

void Command(benchmark::State& state, const std::string& command)
{
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError(command.c_str());
}

// --- KML and KMZ ------------------------------------------------------------------
//
// The same track as a KML of one LineString, its tuples on one line as
// Google Earth writes them (one text node of tens of megabytes), and as a
// KMZ holding it as doc.kml. Hitovia's run on the KML is set beside expat's
// plain parse of it ("per_plain_parse"), on the KMZ beside inflating it with
// zlib into that parse ("per_inflate_parse"), both beside the parse that
// reads every number of the tuples ("per_numbers_parse") and the distances
// alone ("distances_ms"); Partivia's KML division
// beside the parse, split -n 4000 of the file and sync of the pieces
// ("per_parse_split_sync"); peak memory against the KML's size in each.

QString gKmlTrackPath;
QString gKmzTrackPath;

void WriteBigKmlTrack(const QString& path)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n<name>Ruta larga</name>\n"
                      "<Placemark>\n<name>Ruta larga</name>\n<LineString>\n<tessellate>1</tessellate>\n"
                      "<coordinates>\n";
    text.reserve(40 * TrackPoints);
    WalkBigTrack([&](int, double lat, double lon, double altitude, double) {
        char tuple[96];
        const int n = std::snprintf(tuple, sizeof tuple, "%.6f,%.6f,%.1f ", lon, lat, altitude * 0.3048);
        text.append(tuple, n);
    });
    text += "\n</coordinates>\n</LineString>\n</Placemark>\n</Document>\n</kml>\n";
    WriteFile(path, text);
}

// The KML as doc.kml of a KMZ, deflated, as Python's zipfile writes it.
bool WriteBigKmzTrack(const QString& path, const QString& kml)
{
    const std::string command = "/usr/bin/python3 -c \"import sys, zipfile; "
                                "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED); "
                                "z.write(sys.argv[2], 'doc.kml'); z.close()\" '" +
                                path.toStdString() + "' '" + kml.toStdString() + "'";
    return std::system(command.c_str()) == 0;
}

double PlainKmlParse()
{
    return ParseOfFile(gKmlTrackPath, [](auto next) { return PlainParseOf(next); });
}

double KmlNumbersParse()
{
    return NumbersParseOfFile(gKmlTrackPath, [](auto next, qint64& numbers) { return KmlNumbersParseOf(next, numbers); });
}

// The KMZ's one entry read from its local header, inflated by zlib a block
// at a time into the plain parse.
double InflateAndParse()
{
    const auto start = Clock::now();
    QFile file(gKmzTrackPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray header = file.read(30);
    if (header.size() != 30 || !header.startsWith("PK\x03\x04"))
        return -1;
    auto little16 = [&](int at) {
        return static_cast<unsigned char>(header[at]) | static_cast<unsigned char>(header[at + 1]) << 8;
    };
    file.seek(30 + little16(26) + little16(28));
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return -1;
    std::vector<char> input(64 << 10);
    bool ended = false;
    const double parse = PlainParseOf([&](char* into, qint64 size) -> qint64 {
        stream.next_out = reinterpret_cast<Bytef*>(into);
        stream.avail_out = static_cast<uInt>(size);
        while (stream.avail_out > 0 && !ended) {
            if (stream.avail_in == 0) {
                const qint64 read = file.read(input.data(), static_cast<qint64>(input.size()));
                if (read <= 0)
                    return -1;
                stream.next_in = reinterpret_cast<Bytef*>(input.data());
                stream.avail_in = static_cast<uInt>(read);
            }
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                ended = true;
            else if (result != Z_OK)
                return -1;
        }
        return size - stream.avail_out;
    });
    inflateEnd(&stream);
    return parse < 0 ? -1 : SecondsSince(start);
}

double KmlParseSplitAndSync(bool replacing)
{
    return ParseThenSplitAndSync(PlainKmlParse(), gKmlTrackPath, "-n 4000", QStringLiteral("split-kml"), "k",
                                 replacing);
}

void KmlLoadGenerateSave(benchmark::State& state, const QString& trackPath)
{
    const bool kmz = trackPath == gKmzTrackPath;
    const long baseline = ResetPeak();
    std::vector<double> runs;
    Yardsticks yardsticks;
    for (auto _ : state) {
        state.PauseTiming();
        yardsticks.Measure(kmz ? InflateAndParse() : PlainKmlParse(), KmlNumbersParse());
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!Generate(trackPath))
            state.SkipWithError("generation failed");
        runs.push_back(SecondsSince(start));
    }
    ReportPeak(state, baseline, gKmlTrackPath);
    yardsticks.Report(state, runs, kmz ? "inflate_parse" : "plain_parse");
}

void KmlLoadDivideSave(benchmark::State& state, const QString& trackPath, bool replacing)
{
    const QString folder = QFileInfo(trackPath).absolutePath();
    const QString parts = QStringLiteral("* - ") + QFileInfo(trackPath).completeBaseName() + QStringLiteral(".gpx");
    const long baseline = ResetPeak();
    std::vector<double> divisions, least;
    for (auto _ : state) {
        state.PauseTiming();
        if (!replacing)
            RemoveFiles(folder, parts);
        least.push_back(KmlParseSplitAndSync(replacing));
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!Divide(trackPath))
            state.SkipWithError("division failed");
        divisions.push_back(SecondsSince(start));
    }
    ReportPeak(state, baseline, gKmlTrackPath);
    if (std::all_of(least.begin(), least.end(), [](double s) { return s > 0; })) {
        state.counters["parse_split_sync_ms"] = Median(least) * 1000;
        state.counters["per_parse_split_sync"] = Median(divisions) / Median(least);
    }
}

// Makes the KML and KMZ tracks when missing, and registers their runs.
void RegisterKmlBenchmarks()
{
    gKmlTrackPath = QDir(gDataDir).absoluteFilePath(QStringLiteral("big-kml.kml"));
    if (!QFile::exists(gKmlTrackPath))
        WriteBigKmlTrack(gKmlTrackPath);
    gKmzTrackPath = QDir(gDataDir).absoluteFilePath(QStringLiteral("big-kmz.kmz"));
    if (!QFile::exists(gKmzTrackPath) && !WriteBigKmzTrack(gKmzTrackPath, gKmlTrackPath)) {
        std::printf("KMZ: skipped, Python's zipfile could not write it\n");
        gKmzTrackPath.clear();
    }
    benchmark::RegisterBenchmark("kml load+generate+save", KmlLoadGenerateSave, gKmlTrackPath)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    if (!gKmzTrackPath.isEmpty())
        benchmark::RegisterBenchmark("kmz load+generate+save", KmlLoadGenerateSave, gKmzTrackPath)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    benchmark::RegisterBenchmark("kml load+divide(250)+saves, new parts", KmlLoadDivideSave, gKmlTrackPath, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
}

// --- FIT and TCX ----------------------------------------------------------------
//
// The same track as a FIT activity, written here with the tests' writer of
// the protocol (records of time, position, distance, altitude, speed, heart
// rate, cadence and temperature, as a watch writes them), and as a TCX of one lap, as Garmin Connect exports
// one. Hitovia's run on the FIT is set beside its run on the .plt
// ("per_plt_run"), on the TCX beside its run on the GPX ("per_gpx_run"), each
// measured untimed in the same iterations; Partivia's division of the FIT
// beside the plain parse, split and sync of the same track as GPX, whose
// parts it writes ("per_gpx_parse_split_sync"), and of the TCX beside that
// of the TCX itself ("per_parse_split_sync"); peak memory against the file's
// size in each. With --with-gpsbabel, GPSBabel's conversion of each to GPX
// ("gpsbabel_per_run").

QString gFitTrackPath;
QString gTcxTrackPath;

// Each record as a watch writes it: time, position, distance, altitude,
// speed, heart rate, cadence and temperature.
void WriteBigFitTrack(const QString& path)
{
    using namespace fitcases;
    Writer fit;
    StartActivity(fit);
    fit.Define(1, Record,
               {{253, 4, UInt32}, {0, 4, SInt32}, {1, 4, SInt32}, {5, 4, UInt32}, {78, 4, UInt32}, {73, 4, UInt32},
                {3, 1, UInt8}, {4, 1, UInt8}, {13, 1, 0x01}});
    WalkBigTrack([&](int i, double lat, double lon, double altitude, double date) {
        const qint64 seconds = std::llround((date - 25569) * 86400) - FitEpoch;
        fit.Data(1, {seconds, std::llround(lat * (2147483648.0 / 180)), std::llround(lon * (2147483648.0 / 180)),
                     i * 1250, std::llround((altitude * 0.3048 + 500) * 5), 4200, 120 + i % 30, 80, 18});
    });
    WriteFile(path, fit.File());
}

void WriteBigTcxTrack(const QString& path)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<TrainingCenterDatabase xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\">\n"
                      "  <Activities>\n    <Activity Sport=\"Other\">\n      <Id>2023-03-17T06:00:00.000Z</Id>\n"
                      "      <Lap StartTime=\"2023-03-17T06:00:00.000Z\">\n        <Track>\n";
    text.reserve(330 * TrackPoints);
    WalkBigTrack([&](int i, double lat, double lon, double altitude, double date) {
        char point[512];
        const qint64 ms = std::llround((date - 25569) * 86400000);
        const QByteArray time = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1();
        const int n = std::snprintf(point, sizeof point,
                                    "          <Trackpoint>\n            <Time>%s</Time>\n            <Position>\n"
                                    "              <LatitudeDegrees>%.9f</LatitudeDegrees>\n"
                                    "              <LongitudeDegrees>%.9f</LongitudeDegrees>\n"
                                    "            </Position>\n            <AltitudeMeters>%.3f</AltitudeMeters>\n"
                                    "            <DistanceMeters>%d.0</DistanceMeters>\n"
                                    "            <HeartRateBpm>\n              <Value>120</Value>\n"
                                    "            </HeartRateBpm>\n          </Trackpoint>\n",
                                    time.constData(), lat, lon, altitude * 0.3048, i * 12);
        text.append(point, n);
    });
    text += "        </Track>\n      </Lap>\n    </Activity>\n  </Activities>\n</TrainingCenterDatabase>\n";
    WriteFile(path, text);
}

double PlainTcxParse()
{
    return ParseOfFile(gTcxTrackPath, [](auto next) { return PlainParseOf(next); });
}

double TcxParseSplitAndSync(bool replacing)
{
    return ParseThenSplitAndSync(PlainTcxParse(), gTcxTrackPath, "-n l/4000", QStringLiteral("split-tcx"), "t",
                                 replacing);
}

// Seconds of Hitovia's run on another track, or a negative number.
double TimedGeneration(const QString& trackPath)
{
    const auto start = Clock::now();
    return Generate(trackPath) ? SecondsSince(start) : -1;
}

// GPSBabel's conversion of the track to GPX, in `format`.
double GpsBabelToGpx(const QString& trackPath, const char* format)
{
    const std::string command = std::string("gpsbabel -i ") + format + " -f '" + trackPath.toStdString() +
                                "' -o gpx -F '" +
                                QDir(gDataDir).filePath(QStringLiteral("gpsbabel-from-activity.gpx")).toStdString() + "'";
    const auto start = Clock::now();
    return std::system(command.c_str()) == 0 ? SecondsSince(start) : -1;
}

void ActivityLoadGenerateSave(benchmark::State& state, const QString& trackPath)
{
    const bool fit = trackPath == gFitTrackPath;
    const double gpsBabel = gWithGpsBabel ? GpsBabelToGpx(trackPath, fit ? "garmin_fit" : "gtrnctr") : -1;
    long baseline = 0;
    std::vector<double> runs, others;
    for (auto _ : state) {
        // The other run's memory is not this one's: the peak is the last
        // run's alone.
        state.PauseTiming();
        others.push_back(TimedGeneration(fit ? gTrackPath : gGpxTrackPath));
        baseline = ResetPeak();
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!Generate(trackPath))
            state.SkipWithError("generation failed");
        runs.push_back(SecondsSince(start));
    }
    ReportPeak(state, baseline, trackPath);
    if (std::all_of(others.begin(), others.end(), [](double s) { return s > 0; })) {
        state.counters[fit ? "plt_run_ms" : "gpx_run_ms"] = Median(others) * 1000;
        state.counters[fit ? "per_plt_run" : "per_gpx_run"] = Median(runs) / Median(others);
    }
    // A TCX says a point in more bytes than a GPX: its run is set beside
    // expat's parse of it too.
    const double parse = fit ? -1 : PlainTcxParse();
    if (parse > 0) {
        state.counters["plain_parse_ms"] = parse * 1000;
        state.counters["per_plain_parse"] = Median(runs) / parse;
    }
    if (gpsBabel > 0) {
        state.counters["gpsbabel_ms"] = gpsBabel * 1000;
        state.counters["gpsbabel_per_run"] = gpsBabel / Median(runs);
    }
}

void ActivityLoadDivideSave(benchmark::State& state, const QString& trackPath, bool replacing)
{
    const bool fit = trackPath == gFitTrackPath;
    const QString folder = QFileInfo(trackPath).absolutePath();
    const QString parts = QStringLiteral("* - ") + QFileInfo(trackPath).completeBaseName() + QStringLiteral(".gpx");
    const long baseline = ResetPeak();
    std::vector<double> divisions, least;
    for (auto _ : state) {
        state.PauseTiming();
        if (!replacing)
            RemoveFiles(folder, parts);
        least.push_back(fit ? ParseSplitAndSync(replacing) : TcxParseSplitAndSync(replacing));
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!Divide(trackPath))
            state.SkipWithError("division failed");
        divisions.push_back(SecondsSince(start));
    }
    ReportPeak(state, baseline, trackPath);
    if (std::all_of(least.begin(), least.end(), [](double s) { return s > 0; })) {
        const std::string kind = fit ? "gpx_parse_split_sync" : "parse_split_sync";
        state.counters[kind + "_ms"] = Median(least) * 1000;
        state.counters["per_" + kind] = Median(divisions) / Median(least);
    }
}

// Makes the FIT and TCX tracks when missing, and registers their runs.
void RegisterActivityBenchmarks()
{
    gFitTrackPath = QDir(gDataDir).absoluteFilePath(QStringLiteral("big-fit.fit"));
    if (!QFile::exists(gFitTrackPath))
        WriteBigFitTrack(gFitTrackPath);
    gTcxTrackPath = QDir(gDataDir).absoluteFilePath(QStringLiteral("big-tcx.tcx"));
    if (!QFile::exists(gTcxTrackPath))
        WriteBigTcxTrack(gTcxTrackPath);
    for (const QString& path : {gFitTrackPath, gTcxTrackPath}) {
        const std::string kind = path == gFitTrackPath ? "fit " : "tcx ";
        benchmark::RegisterBenchmark((kind + "load+generate+save").c_str(), ActivityLoadGenerateSave, path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark((kind + "load+divide(250)+saves, new parts").c_str(), ActivityLoadDivideSave,
                                     path, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
}

// --- files that are no track -------------------------------------------------

constexpr qint64 WrongFileBytes = 200 << 20;

// A file of one token: "<" and letters, XML to look at, refused by the GPX
// reader where the token passes the longest a track has; or letters with
// no line break, refused by the .plt reader at the end of its first line.
QString WrongFile(bool xml)
{
    const QString path = QDir(gDataDir).absoluteFilePath(xml ? QStringLiteral("one-token.xml")
                                                             : QStringLiteral("one-line.txt"));
    if (QFileInfo(path).size() != WrongFileBytes) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return path;
        const QByteArray block(1 << 20, 'a');
        for (qint64 written = 0; written < WrongFileBytes; written += block.size())
            file.write(written == 0 && xml ? "<" + block.sliced(1) : block);
    }
    return path;
}

// Both runs on the file, each refusing it; read_ms is one plain read of the
// whole file, for scale: a refusal costs at most that.
void WrongFileRefused(benchmark::State& state, bool xml)
{
    const QString path = WrongFile(xml);
    const long baseline = ResetPeak();
    std::vector<double> reads;
    for (auto _ : state) {
        state.PauseTiming();
        const auto read = Clock::now();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray block(1 << 20, Qt::Uninitialized);
            while (file.read(block.data(), block.size()) > 0) {
            }
        }
        reads.push_back(SecondsSince(read));
        state.ResumeTiming();
        FixedAnswers yes(true);
        if (RunWaypointGeneration(path, QStringLiteral("1"), yes).Succeeded() ||
            RunTrackDivision(path, QStringLiteral("250"), yes).Succeeded())
            state.SkipWithError("a file that is no track was read as one");
    }
    ReportPeak(state, baseline, path);
    state.counters["read_ms"] = Median(reads) * 1000;
}

// --- the command line on many tracks -----------------------------------------

constexpr int ManyTracks = 1000;
constexpr int ManyTrackPoints = 2000;

QString gProgramsDir;

// Runs a shell command; its seconds, or a negative number when it failed.
double TimedCommand(const std::string& command)
{
    const auto start = Clock::now();
    return std::system(command.c_str()) == 0 ? SecondsSince(start) : -1;
}

// A path of the bench's own (no quote in it) quoted for the shell.
std::string Quoted(const QString& path)
{
    std::string quoted(1, '\'');
    quoted += path.toStdString();
    quoted += '\'';
    return quoted;
}

// 1,000 tracks of 2,000 points each, t0001.plt to t1000.plt, made once.
QString ManyTracksFolder()
{
    const QString folder = QDir(gDataDir).filePath(QStringLiteral("many"));
    QDir().mkpath(folder);
    for (int i = 1; i <= ManyTracks; ++i) {
        const QString track = QDir(folder).filePath(QStringLiteral("t%1.plt").arg(i, 4, 10, QLatin1Char('0')));
        if (!QFile::exists(track))
            WriteBigTrack(track, ManyTrackPoints, 20261217 + i);
    }
    return folder;
}

// An empty folder of the bench's, made anew.
QString EmptyFolder(const QString& name)
{
    QDir folder(QDir(gDataDir).filePath(name));
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    return folder.path();
}

// Hitovia from the command line on the 1,000 tracks in one run, writing
// their waypoint files into an empty folder; set against what it cannot
// beat, measured untimed in the same iterations: cp of the waypoint files it
// wrote into another empty folder, then sync of each file and of the folder
// ("per_cp_sync"). Once, the same tracks run one process each
// ("per_process_each"). The run is also made into memory (/dev/shm), where
// a save waits for no device: what the run costs beyond that is what its
// saves cost, which "saves_per_cp_sync" sets against cp and sync.
void CommandLineManyTracks(benchmark::State& state)
{
    const QString tracks = ManyTracksFolder();
    const std::string hitovia = Quoted(QDir(gProgramsDir).filePath(QStringLiteral("hitovia")));
    std::vector<double> runs, copies, inMemory, oneThread;
    double oneByOne = -1;
    for (auto _ : state) {
        state.PauseTiming();
        const QString out = EmptyFolder(QStringLiteral("many-out"));
        const std::string run = "cd " + Quoted(tracks) + " && " + hitovia + " --cada 1 --carpeta " + Quoted(out) +
                                " t*.plt >/dev/null";
        state.ResumeTiming();
        const double seconds = TimedCommand(run);
        state.PauseTiming();
        if (seconds < 0)
            state.SkipWithError("the run of many tracks failed");
        runs.push_back(seconds);
        const QString single = EmptyFolder(QStringLiteral("many-one-thread"));
        oneThread.push_back(TimedCommand("cd " + Quoted(tracks) + " && HITOVIA_PARTIVIA_THREADS=1 " + hitovia +
                                         " --cada 1 --carpeta " + Quoted(single) + " t*.plt >/dev/null"));
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
            QDir memory(QStringLiteral("/dev/shm/hitovia-bench"));
            memory.removeRecursively();
            QDir().mkpath(memory.path());
            inMemory.push_back(TimedCommand("cd " + Quoted(tracks) + " && " + hitovia + " --cada 1 --carpeta " +
                                            Quoted(memory.path()) + " t*.plt >/dev/null"));
            memory.removeRecursively();
        }
        const QString copy = EmptyFolder(QStringLiteral("many-copy"));
        copies.push_back(TimedCommand("cp " + Quoted(out) + "/*.wpt " + Quoted(copy) + " && sync " + Quoted(copy) +
                                      "/*.wpt && sync " + Quoted(copy)));
        if (oneByOne < 0) {
            const QString each = EmptyFolder(QStringLiteral("many-each"));
            oneByOne = TimedCommand("cd " + Quoted(tracks) + " && for t in t*.plt; do " + hitovia +
                                    " --cada 1 --carpeta " + Quoted(each) + " \"$t\" >/dev/null || exit 1; done");
        }
        state.ResumeTiming();
    }
    if (std::all_of(copies.begin(), copies.end(), [](double s) { return s > 0; })) {
        state.counters["cp_sync_ms"] = Median(copies) * 1000;
        state.counters["per_cp_sync"] = Median(runs) / Median(copies);
    }
    if (!copies.empty() && !inMemory.empty() &&
        std::all_of(inMemory.begin(), inMemory.end(), [](double s) { return s > 0; })) {
        state.counters["saves_ms"] = (Median(runs) - Median(inMemory)) * 1000;
        state.counters["saves_per_cp_sync"] = (Median(runs) - Median(inMemory)) / Median(copies);
    }
    if (oneByOne > 0) {
        state.counters["process_each_ms"] = oneByOne * 1000;
        state.counters["per_process_each"] = Median(runs) / oneByOne;
    }
    if (std::all_of(oneThread.begin(), oneThread.end(), [](double s) { return s > 0; })) {
        state.counters["one_thread_ms"] = Median(oneThread) * 1000;
        state.counters["per_one_thread"] = Median(runs) / Median(oneThread);
    }
}

// Partivia from the command line on 1,000 and on 4,000 tracks of 30 points,
// each divided into parts of 10 in one folder: the second against the first
// ("per_1000_tracks") says whether a track's run grows with what the tracks
// before it wrote there (4 for a run that does not).
void CommandLineManyDivisions(benchmark::State& state)
{
    const QString tracks = QDir(gDataDir).filePath(QStringLiteral("many-small"));
    QDir().mkpath(tracks);
    for (int i = 1; i <= 4000; ++i) {
        const QString track = QDir(tracks).filePath(QStringLiteral("s%1.plt").arg(i, 4, 10, QLatin1Char('0')));
        if (!QFile::exists(track))
            WriteBigTrack(track, 30, 20270103 + i);
    }
    const std::string partivia = Quoted(QDir(gProgramsDir).filePath(QStringLiteral("partivia")));
    std::vector<double> thousand, fourThousand;
    for (auto _ : state) {
        state.PauseTiming();
        const QString out = EmptyFolder(QStringLiteral("many-small-out"));
        const std::string first = "cd " + Quoted(tracks) + " && " + partivia + " --puntos 10 --carpeta " +
                                  Quoted(out) + " s0*.plt s1000.plt >/dev/null";
        state.ResumeTiming();
        thousand.push_back(TimedCommand(first));
        state.PauseTiming();
        const QString all = EmptyFolder(QStringLiteral("many-small-out"));
        fourThousand.push_back(TimedCommand("cd " + Quoted(tracks) + " && " + partivia + " --puntos 10 --carpeta " +
                                            Quoted(all) + " s*.plt >/dev/null"));
        state.ResumeTiming();
    }
    if (std::all_of(fourThousand.begin(), fourThousand.end(), [](double s) { return s > 0; }) &&
        std::all_of(thousand.begin(), thousand.end(), [](double s) { return s > 0; })) {
        state.counters["tracks_4000_ms"] = Median(fourThousand) * 1000;
        state.counters["per_1000_tracks"] = Median(fourThousand) / Median(thousand);
    }
}

// Partivia from the command line on the million-point track with 10,000
// points a part, set against the window's run of today with its largest
// parts (750 points), measured untimed in the same iterations
// ("per_window_750").
void CommandLineLargeParts(benchmark::State& state)
{
    const std::string partivia = Quoted(QDir(gProgramsDir).filePath(QStringLiteral("partivia")));
    std::vector<double> runs, windows;
    for (auto _ : state) {
        state.PauseTiming();
        const QString out = EmptyFolder(QStringLiteral("parts-out"));
        const std::string run = partivia + " --puntos 10000 --carpeta " + Quoted(out) + " " + Quoted(gTrackPath) +
                                " >/dev/null";
        state.ResumeTiming();
        const double seconds = TimedCommand(run);
        state.PauseTiming();
        if (seconds < 0)
            state.SkipWithError("the division into parts of 10,000 points failed");
        runs.push_back(seconds);
        RemoveFiles(QFileInfo(gTrackPath).absolutePath(), QStringLiteral("* - big.plt"));
        const auto start = Clock::now();
        FixedAnswers replace(true);
        if (RunTrackDivision(gTrackPath, QStringLiteral("750"), replace).Succeeded())
            windows.push_back(SecondsSince(start));
        RemoveFiles(QFileInfo(gTrackPath).absolutePath(), QStringLiteral("* - big.plt"));
        state.ResumeTiming();
    }
    if (!windows.empty()) {
        state.counters["window_750_ms"] = Median(windows) * 1000;
        state.counters["per_window_750"] = Median(runs) / Median(windows);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bool withGpsBabel = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--with-gpsbabel") == 0)
            withGpsBabel = gWithGpsBabel = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    gProgramsDir = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
    gDataDir = gProgramsDir + QStringLiteral("/../bench-data");
    QDir().mkpath(gDataDir);
    gTrackPath = QDir(gDataDir).absoluteFilePath(QStringLiteral("big.plt"));
    if (!QFile::exists(gTrackPath))
        WriteBigTrack(gTrackPath);
    gGpxTrackPath = QDir(gDataDir).absoluteFilePath(QStringLiteral("big.gpx"));
    if (!QFile::exists(gGpxTrackPath))
        WriteBigGpxTrack(gGpxTrackPath);

    const std::string track = gTrackPath.toStdString();
    const std::string folder = QDir(gDataDir).absolutePath().toStdString();
    for (const QString& path : {gTrackPath, gGpxTrackPath}) {
        const std::string kind = path == gGpxTrackPath ? "gpx " : "";
        auto* generation = benchmark::RegisterBenchmark((kind + "load+generate+save").c_str(), LoadGenerateSave, path)
                               ->Unit(benchmark::kMillisecond)
                               ->UseRealTime();
        if (path == gGpxTrackPath)
            generation->Iterations(3);
        benchmark::RegisterBenchmark((kind + "load+divide(250)+saves, new parts").c_str(), LoadDivideSave, path, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark((kind + "load+divide(250)+saves, replacing parts").c_str(), LoadDivideSave, path,
                                     true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    for (const QString& path : {gTrackPath, gGpxTrackPath})
        benchmark::RegisterBenchmark(path == gGpxTrackPath ? "gpx load+reduce(500)+save" : "load+reduce(500)+save",
                                     LoadReduceSave, path, TrackPoints)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
    if (withGpsBabel) {
        // GPSBabel beside the same reduction, on the part of the track it
        // finishes.
        const QString firstPart = QDir(gDataDir).absoluteFilePath(QStringLiteral("big-100000.plt"));
        if (!QFile::exists(firstPart))
            WriteBigTrack(firstPart, MostGpsBabelPoints);
        benchmark::RegisterBenchmark("load+reduce(500)+save, its first 100,000 points", LoadReduceSave, firstPart,
                                     MostGpsBabelPoints)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
    }
    benchmark::RegisterBenchmark("partivia --puntos 10 on 1,000 tracks of 30 points, and on 4,000",
                                 CommandLineManyDivisions)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("hitovia --cada 1 on 1,000 tracks of 2,000 points", CommandLineManyTracks)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("partivia --puntos 10000 on the big track", CommandLineLargeParts)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("cp big.plt copy.plt", Command, "cp '" + track + "' '" + folder + "/copy.plt'")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (withGpsBabel)
        benchmark::RegisterBenchmark("gpsbabel read+write", Command,
                                     "gpsbabel -t -i ozi -f '" + track + "' -o ozi -F '" + folder + "/gpsbabel.plt'")
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);

    RegisterKmlBenchmarks();
    RegisterActivityBenchmarks();

    // How far the reductions stray, on the big track's first 100,000 points
    // only with GPSBabel's long run asked for.
    std::vector<GpxTrack::Position> big;
    if (withGpsBabel) {
        big.reserve(MostGpsBabelPoints);
        WalkBigTrack([&](int, double lat, double lon, double, double) { big.push_back({lat, lon}); },
                     MostGpsBabelPoints);
    }
    CompareReductions(big, gDataDir);

    benchmark::RegisterBenchmark("wrong file: 200 MB of one XML token, both runs", WrongFileRefused, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("wrong file: 200 MB of one line of letters, both runs", WrongFileRefused, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);

    const QString fatTrack = TrackOnFat32();
    if (!fatTrack.isEmpty())
        benchmark::RegisterBenchmark("load+divide(250)+saves, 10 parts on FAT32 (fusefat)", LoadDivideSave, fatTrack,
                                     false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!fatTrack.isEmpty())
        UnmountFat32(fatTrack);
    return 0;
}
