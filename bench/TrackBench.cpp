// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the two runs on a large generated track: time of the whole
// request (load, run, saves) and peak memory above the process's baseline.
//
//   ./dev bench                       the two runs, and cp of the track for scale
//   ./dev bench --with-gpsbabel       also GPSBabel's plain read and write of it
#include "divider/TrackDivision.h"
#include "waypoints/WaypointGeneration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr int TrackPoints = 1'000'000;

QString gDataDir;
QString gTrackPath;

// A realistic track: points 5 to 20 m apart on a wandering heading, with
// altitudes in feet, day numbers and the date and time texts.
void WriteBigTrack(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> step(0.005, 0.020), turn(-0.3, 0.3), climb(-1.5, 1.5);
    double lat = 40.416775, lon = -3.703790, heading = 0.7, altitude = 2135.0, date = 45000.25;
    QByteArray text = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\n"
                      "Reserved 3\r\n0,2,255,Ruta larga,0,0,2,8421376\r\n" +
                      QByteArray::number(TrackPoints) + "\r\n";
    text.reserve(66 * TrackPoints);
    char line[128];
    for (int i = 0; i < TrackPoints; ++i) {
        const double km = step(random);
        heading += turn(random);
        lat += km / 111.12 * std::cos(heading);
        lon += km / (111.12 * std::cos(lat * M_PI / 180)) * std::sin(heading);
        altitude += climb(random);
        date += 3.0 / 86400;
        const int seconds = static_cast<int>(std::fmod(date, 1.0) * 86400);
        const int n = std::snprintf(line, sizeof line, "%.6f,%.6f,%d,%.1f,%.7f,17-Mar-23,%02d:%02d:%02d\r\n", lat,
                                    lon, i == 0 ? 1 : 0, altitude, date, seconds / 3600, seconds / 60 % 60,
                                    seconds % 60);
        text.append(line, n);
    }
    file.write(text);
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
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKb("VmRSS");
}

void ReportPeak(benchmark::State& state, long baselineKb)
{
    const double fileMb = QFileInfo(gTrackPath).size() / 1e6;
    const double peakMb = (StatusKb("VmHWM") - baselineKb) * 1024 / 1e6;
    state.counters["peak_MB_over_baseline"] = peakMb;
    state.counters["peak_per_file_size"] = peakMb / fileMb;
}

void LoadGenerateSave(benchmark::State& state)
{
    const long baseline = ResetPeak();
    for (auto _ : state) {
        LineList lines = LoadTrackLines(gTrackPath);
        if (!GenerateWaypoints(lines, QStringLiteral("1"), gTrackPath))
            state.SkipWithError("generation failed");
    }
    ReportPeak(state, baseline);
}

// Parts are written into a folder without them (the usual case) or over the
// parts of an earlier division.
void LoadDivideSave(benchmark::State& state, bool replacing)
{
    const long baseline = ResetPeak();
    for (auto _ : state) {
        if (!replacing) {
            state.PauseTiming();
            for (const QString& part : QDir(gDataDir).entryList({QStringLiteral("* - big.plt")}, QDir::Files))
                QFile::remove(QDir(gDataDir).filePath(part));
            state.ResumeTiming();
        }
        LineList lines = LoadTrackLines(gTrackPath);
        if (!DivideTrack(lines, QStringLiteral("250"), gTrackPath))
            state.SkipWithError("division failed");
    }
    ReportPeak(state, baseline);
}

void Command(benchmark::State& state, const std::string& command)
{
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError(command.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    bool withGpsBabel = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--with-gpsbabel") == 0)
            withGpsBabel = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    gDataDir = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + QStringLiteral("/../bench-data");
    QDir().mkpath(gDataDir);
    gTrackPath = QDir(gDataDir).absoluteFilePath(QStringLiteral("big.plt"));
    if (!QFile::exists(gTrackPath))
        WriteBigTrack(gTrackPath);
    // Every question answers Yes, so that each iteration overwrites its output.
    SetMessagePresenter([](const QString&, const QString&, int flags) { return flags == mbYesNoQuestion ? idYes : idOk; });

    const std::string track = gTrackPath.toStdString();
    const std::string folder = QDir(gDataDir).absolutePath().toStdString();
    benchmark::RegisterBenchmark("load+generate+save", LoadGenerateSave)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("load+divide(250)+saves, new parts", LoadDivideSave, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("load+divide(250)+saves, replacing parts", LoadDivideSave, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("cp big.plt copy.plt", Command, "cp '" + track + "' '" + folder + "/copy.plt'")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (withGpsBabel)
        benchmark::RegisterBenchmark("gpsbabel read+write", Command,
                                     "gpsbabel -t -i ozi -f '" + track + "' -o ozi -F '" + folder + "/gpsbabel.plt'")
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
