// SPDX-License-Identifier: GPL-3.0-or-later
#include "divider/TrackDivision.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype HeaderLines = 5;

// Points per part from the window's text, rounded to the nearest whole
// number (halves to even); 0 when it is not a number.
qint64 PointsPerPart(const QString& text)
{
    const double value = std::nearbyint(StrToNumber(text));
    if (!(value >= 1))
        return 0;
    constexpr double Largest = 1e15;  // more points than any file can hold
    return static_cast<qint64>(std::min(value, Largest));
}

// Makes sure that every part can be written without reaching the track or
// another part: a part name that is a link to the track would replace it,
// and one that is a link to another part would replace that part. Only names
// that exist can lead anywhere. Throws RunError naming the part otherwise.
// `partPath` gives the name of each part from its number.
template <typename PartPath>
void CheckPartsLeadToDistinctFiles(const QString& trackPath, qint64 parts, PartPath partPath)
{
    const QString refused = QStringLiteral("No se ha dividido el track: ");
    const QString nothingWritten = QStringLiteral(" No se ha escrito ninguna parte.");
    QHash<QString, QString> reached;  // the file a part name leads to, and that part's name
    for (qint64 number = 1; number <= parts; ++number) {
        const QString path = partPath(number);
        const QFileInfo part(path);
        if (!part.exists())
            continue;
        if (IsSameFile(path, trackPath))
            throw RunError(refused +
                           QStringLiteral("el fichero de la parte %1, '%2', es un enlace al propio track, "
                                          "y guardar la parte destruiría el track.")
                               .arg(number)
                               .arg(path) +
                           nothingWritten);
        const QString file = part.canonicalFilePath();
        if (const auto earlier = reached.constFind(file); earlier != reached.constEnd())
            throw RunError(refused +
                           QStringLiteral("'%1' y '%2' son el mismo fichero a través de un enlace, "
                                          "y una parte sustituiría a la otra.")
                               .arg(earlier.value(), path) +
                           nothingWritten);
        reached.insert(file, path);
    }
}

// Tells the user into how many parts the track goes, before any is written.
void AnnounceParts(const QString& trackPath, qint64 parts)
{
    ShowMessageBox(QStringLiteral("El track <") + trackPath.toLower() + QStringLiteral("> se dividirá en ") +
                       QString::number(parts) +
                       QStringLiteral(" partes y se guardarán con el mismo nombre que el track "
                                      "original precedido por un número de orden.\n\n"
                                      "Si existe un fichero con el mismo nombre se sobrescribirá."),
                   ApplicationTitle(), mbInformation);
}

// The parts of one division, saved together so that the device is waited
// for once per group of parts rather than once per part. Throws RunError
// naming the part that could not be saved, and why.
class PartSaves {
public:
    void Add(const LineList& part, const QString& path)
    {
        if (!fBatch.Add(part, path))
            Fail();
    }
    void Finish()
    {
        if (!fBatch.Finish())
            Fail();
    }

private:
    [[noreturn]] void Fail() const
    {
        throw RunError(QStringLiteral("No se ha podido guardar el fichero '%1': %2.")
                           .arg(fBatch.FailedPath(), fBatch.Reason()));
    }

    FileBatch fBatch;
};

qint64 PartCount(qint64 points, qint64 per)
{
    return points / per + (points % per != 0 ? 1 : 0);
}

// --- GPX parts -------------------------------------------------------------------

// Part `number` of a GPX track, holding its points from `first` on: for
// each source track (or route) it covers, one trk (or rte) with that track's
// own elements, named as it is with the part number after it, and in a trk
// a new trkseg wherever a segment of the source starts. The text goes into
// the part as one piece, its lines already broken.
LineList GpxPart(GpxTrack& track, qint64 number, qsizetype first, qsizetype count, const QString& fallbackName)
{
    LineList part;
    AppendGpxStart(part, u"Partivia", track.Version10, track.Namespaces);
    const QByteArray container = track.Routes ? "rte" : "trk";
    const QByteArray pointIndent = track.Routes ? "    " : "      ";
    QByteArray text;
    const GpxTrack::Track* open = nullptr;
    auto segment = std::upper_bound(track.SegmentStarts.begin(), track.SegmentStarts.end(), first);
    auto close = [&] {
        if (!track.Routes)
            text += "    </trkseg>\r\n";
        text += "  </" + container + ">\r\n";
    };
    for (qsizetype i = first; i < first + count; ++i) {
        const GpxTrack::Track* current = track.TrackAt(i);
        if (current != open || i == first) {
            if (open)
                close();
            open = current;
            const QString name = current && !current->Name.isEmpty() ? current->Name : fallbackName;
            text += "  <" + container + ">\r\n";
            text += QStringLiteral("    <name>%1 %2</name>\r\n").arg(XmlText(name)).arg(number).toUtf8();
            if (current)
                for (const QByteArray& element : current->Elements)
                    text += "    " + element + "\r\n";
            if (!track.Routes)
                text += "    <trkseg>\r\n";
        } else if (segment != track.SegmentStarts.end() && *segment == i && !track.Routes) {
            text += "    </trkseg>\r\n    <trkseg>\r\n";
        }
        while (segment != track.SegmentStarts.end() && *segment <= i)
            ++segment;
        text += pointIndent;
        text += track.Points.Point(i);
        text += "\r\n";
    }
    close();
    text += "</gpx>";
    part.Append(text);
    return part;
}

}  // namespace

bool DivideTrack(LineList& lines, const QString& perText, const QString& trackPath)
{
    if (!CheckTrackLines(lines))
        return false;
    const qint64 per = PointsPerPart(perText);
    if (per < 1)
        return false;

    LineList header;
    lines.MoveFrontTo(header, HeaderLines);
    // The declared point count is not trusted: readers of the format count the
    // point lines, so the parts hold every point line that is there.
    lines.DeleteFirst(1);
    const qint64 parts = PartCount(lines.Count(), per);
    const auto partPath = [&](qint64 number) { return PartFilePath(trackPath, number); };
    CheckPartsLeadToDistinctFiles(trackPath, parts, partPath);
    AnnounceParts(trackPath, parts);

    PartSaves saves;
    for (qint64 number = 1; number <= parts; ++number) {
        LineList part = header;
        const qsizetype moved = lines.MoveFrontTo(part, per);
        part.Insert(HeaderLines, QByteArray::number(moved));
        saves.Add(part, partPath(number));
    }
    saves.Finish();
    lines.Clear();
    return true;
}

bool DivideTrack(GpxTrack& track, const QString& perText, const QString& trackPath)
{
    const qint64 per = PointsPerPart(perText);
    if (track.Count() == 0 || per < 1)
        return false;
    const qint64 parts = PartCount(track.Count(), per);
    const auto partPath = [&](qint64 number) { return GpxPartFilePath(trackPath, number); };
    CheckPartsLeadToDistinctFiles(trackPath, parts, partPath);
    AnnounceParts(trackPath, parts);

    const QString fileName = QFileInfo(trackPath).completeBaseName();
    PartSaves saves;
    for (qint64 number = 1; number <= parts; ++number) {
        const qsizetype first = (number - 1) * per;
        const qsizetype count = std::min<qint64>(per, track.Count() - first);
        saves.Add(GpxPart(track, number, first, count, fileName), partPath(number));
        track.Points.ReleaseBefore(first + count);
    }
    saves.Finish();
    track.Points.Clear();
    return true;
}
