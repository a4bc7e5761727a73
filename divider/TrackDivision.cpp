// SPDX-License-Identifier: GPL-3.0-or-later
#include "divider/TrackDivision.h"

#include <QFileInfo>
#include <QSet>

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

// Whether every part can be written without reaching the track or another
// part: a part name that is a link to the track would replace it, and one
// that is a link to another part would replace that part. Only names that
// exist can lead anywhere.
bool PartsLeadToDistinctFiles(const QString& trackPath, qint64 parts)
{
    QSet<QString> reached;
    for (qint64 number = 1; number <= parts; ++number) {
        const QString path = PartFilePath(trackPath, number);
        const QFileInfo part(path);
        if (!part.exists())
            continue;
        if (IsSameFile(path, trackPath))
            return false;
        const QString file = part.canonicalFilePath();
        if (reached.contains(file))
            return false;
        reached.insert(file);
    }
    return true;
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
    const qint64 points = lines.Count();
    const qint64 parts = points / per + (points % per != 0 ? 1 : 0);
    if (!PartsLeadToDistinctFiles(trackPath, parts))
        return false;

    ShowMessageBox(QStringLiteral("El track <") + trackPath.toLower() + QStringLiteral("> se dividirá en ") +
                       QString::number(parts) +
                       QStringLiteral(" partes y se guardarán con el mismo nombre que el track "
                                      "original precedido por un número de orden.\n\n"
                                      "Si existe un fichero con el mismo nombre se sobrescribirá."),
                   ApplicationTitle(), mbInformation);

    for (qint64 number = 1; number <= parts; ++number) {
        const QString path = PartFilePath(trackPath, number);
        LineList part = header;
        const qsizetype moved = lines.MoveFrontTo(part, per);
        part.Insert(HeaderLines, QByteArray::number(moved));
        if (!part.SaveToFile(path))
            throw RunError(QStringLiteral("No se ha podido guardar el fichero '%1'.").arg(path));
    }
    lines.Clear();
    return true;
}
