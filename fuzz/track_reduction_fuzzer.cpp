// SPDX-License-Identifier: GPL-3.0-or-later
// Partivia's reduction on any bytes, through its one door: the input is
// written as a track file (a .plt, or a GPX or KML by its content) and
// reduced in a temporary folder to a few points. The track must stay as it
// was; a reduced track must hold no more points than asked, its first and
// last point the track's own, every point as it stood in the track and in
// its order, under the track's header in a .plt; and a track that is not
// reduced leaves nothing written.
#include "FuzzSupport.h"
#include "divider/TrackReduction.h"
#include "formats/KmlFile.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

const qint64 Counts[] = {2, 3, 5, 17, 1000};

// Whether `kept` is `all` with some left out, the ends kept.
template <typename List>
bool KeepsTheEndsInOrder(const List& kept, const List& all)
{
    if (kept.isEmpty() || all.isEmpty() || kept.front() != all.front() || kept.back() != all.back())
        return false;
    qsizetype at = 0;
    for (const auto& item : kept) {
        while (at < all.size() && all[at] != item)
            ++at;
        if (at++ == all.size())
            return false;
    }
    return true;
}

QList<QByteArray> PointsOf(const GpxTrack& track)
{
    QList<QByteArray> points;
    for (qsizetype i = 0; i < track.Count(); ++i)
        points.append(track.Points.Point(i));
    return points;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetApplicationTitle(QStringLiteral("Partivia"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = InputBytes(data, size);
    const QString track = WriteInput(input, QStringLiteral("track.plt"));
    const qint64 most = Counts[size % std::size(Counts)];
    const RunOutcome outcome = RunTrackReduction(track, most, QString(), Answers());
    Require(ReadFile(track) == input, "the track is never written");
    QStringList written = WorkFolderEntries();
    written.removeOne(QStringLiteral("track.plt"));
    if (!outcome.Succeeded()) {
        Require(!outcome.Message.isEmpty(), "a track not reduced says why");
        Require(written.isEmpty(), "a track not reduced leaves nothing written");
        return 0;
    }
    static const QRegularExpression summary(QStringLiteral(
        "^(de [0-9.]+ a [0-9.]+ puntos, a lo sumo a [0-9.]+ m del original|ya tiene [0-9.]+ puntos, no más de "
        "[0-9.]+: se copia sin cambios)$"));
    Require(summary.match(outcome.Summary).hasMatch(), "the line says what the reduction did");
    Require(written.size() == 1 && outcome.Written.size() == 1, "one reduced track is written");
    const QString reduced = outcome.Written.front();
    Require(QFileInfo(reduced).fileName() == written.front(), "the outcome names the file written");

    if (reduced.endsWith(QStringLiteral(".plt"))) {
        Require(QFileInfo(reduced).fileName() == QStringLiteral("track (%1 puntos).plt").arg(most),
                "a .plt is reduced into a .plt named for its points");
        const QList<QByteArray> source = NonEmptyLines(input);
        const QList<QByteArray> lines =
            CrLfLines(reduced, "a reduced track ends with a line break", "its lines end with CR LF");
        Require(lines.size() >= 7 && source.size() >= 7, "a reduced track holds points");
        Require(lines.mid(0, 5) == source.mid(0, 5), "a reduced track keeps the track's header");
        Require(lines[5] == QByteArray::number(lines.size() - 6), "it declares its own point count");
        Require(lines.size() - 6 <= std::max<qsizetype>(most, 0) || lines.size() == source.size(),
                "no more points than asked");
        Require(KeepsTheEndsInOrder(lines.mid(6), source.mid(6)), "each point line as it stood, the ends kept");
        return 0;
    }
    Require(QFileInfo(reduced).fileName() == QStringLiteral("track (%1 puntos).gpx").arg(most),
            "a GPX or KML is reduced into a GPX named for its points");
    const GpxTrack original = LoaderOf(SniffTrackFormat(track))(track, {});
    const GpxTrack read = LoadGpxTrack(reduced);
    const QList<QByteArray> all = PointsOf(original), kept = PointsOf(read);
    Require(kept.size() <= most || kept.size() == all.size(), "no more points than asked");
    Require(KeepsTheEndsInOrder(kept, all), "each point as it stood, the ends kept");
    Require(read.Routes == original.Routes, "routes stay routes, tracks tracks");
    return 0;
}
