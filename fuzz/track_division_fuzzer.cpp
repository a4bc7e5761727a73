// SPDX-License-Identifier: GPL-3.0-or-later
// Partivia's run on any bytes: the input is written as a track file, loaded,
// checked and divided in a temporary folder, sometimes with a first part name
// that is a link to the track. The parts must hold exactly the track's point
// lines, in order, each under the track's header; the track must stay as it
// was. The one error expected is the refusal to divide beside that link,
// with nothing written; any other error is a finding.
#include "FuzzSupport.h"
#include "divider/TrackDivision.h"

#include <QFileInfo>

#include <cstddef>
#include <cstdint>

namespace {

const char16_t* const PointsPerPart[] = {u"2", u"3", u"5", u"250", u"0", u"2.5"};

// The refusal that a first part name linked to the track must bring, word
// for word as the user reads it.
QString LinkRefusal(const QString& part)
{
    return QStringLiteral("No se ha dividido el track: el fichero de la parte 1, '%1', es un enlace al propio "
                          "track, y guardar la parte destruiría el track. No se ha escrito ninguna parte.")
        .arg(part);
}

// The names in the work folder besides the track and the link to it.
QStringList Written()
{
    QStringList names = WorkFolderEntries();
    names.removeOne(QStringLiteral("track.plt"));
    names.removeOne(QStringLiteral("1 - track.plt"));
    return names;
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
    const QString firstPart = WorkFolder().filePath(QStringLiteral("1 - track.plt"));
    const bool linked = size % 7 == 3;
    if (linked)
        QFile::link(QStringLiteral("track.plt"), firstPart);
    const QString per = QString::fromUtf16(PointsPerPart[size % std::size(PointsPerPart)]);

    bool divided = false;
    try {
        LineList lines = LoadTrackLines(track);
        divided = DivideTrack(lines, per, track, Answers()).Succeeded();
    } catch (const RunError& error) {
        Require(linked, "a part in a writable folder is always saved");
        Require(error.Message() == LinkRefusal(firstPart), "a part name that leads to the track is refused by name");
        Require(Written().isEmpty(), "a refused division writes nothing");
    }
    Require(ReadFile(track) == input, "the track is never written");
    if (!divided)
        return 0;

    const QList<QByteArray> source = NonEmptyLines(input);
    Require(source.size() >= 6, "only a track is divided");
    const QList<QByteArray> header = source.mid(0, 5);
    QList<QByteArray> points;
    for (int number = 1;; ++number) {
        const QString part = WorkFolder().filePath(QString::number(number) + QStringLiteral(" - track.plt"));
        if (!QFileInfo::exists(part))
            break;
        if (linked && number == 1) {
            // The link itself: only a track without points, which needs no
            // part at all, is divided beside it.
            Require(source.size() == 6, "a part name that leads to the track is refused");
            break;
        }
        const QList<QByteArray> lines = CrLfLines(part, "a part ends with a line break", "part lines end with CR LF");
        Require(lines.size() >= 7, "a part holds at least one point");
        Require(lines.mid(0, 5) == header, "a part starts with the track's header");
        Require(lines[5] == QByteArray::number(lines.size() - 6), "a part declares its own point count");
        points += lines.mid(6);
    }
    Require(points == source.mid(6), "the parts hold every point line once, in order");
    return 0;
}
