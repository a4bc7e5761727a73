// SPDX-License-Identifier: GPL-3.0-or-later
#include "divider/TrackDivision.h"

#include "saves/FileBatch.h"
#include "saves/SavePaths.h"
#include "saves/SaveReasons.h"
#include "saves/SystemFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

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
// and one that is a link to another part, whether that part exists yet or
// not, would be replaced by it. Names that differ only in letter case count
// as one, as they are on the disks of GPS units. Makes sure too that the
// longest part name fits the disk, before any part is written. Throws
// RunError naming the part otherwise, as it does for a part that an earlier
// run of the same batch wrote (`questions`). `partPath` gives the name of each part
// from its number.
template <typename PartPath>
void CheckPartsCanBeSaved(const QString& trackPath, qint64 parts, PartPath partPath, RunQuestions& questions)
{
    questions.BeforeWriting();
    const QString refused = QStringLiteral("No se ha dividido el track: ");
    const QString nothingWritten = QStringLiteral(" No se ha escrito ninguna parte.");
    if (const QString longest = partPath(parts); !NameFitsFolder(longest))
        throw RunError(refused +
                       QStringLiteral("el nombre de la parte %1, '%2', es demasiado largo para ese disco.")
                           .arg(parts)
                           .arg(longest) +
                       nothingWritten);
    SaveDestinations destinations;
    const QString track = destinations.Key(trackPath);
    QHash<QString, QString> reached;  // where a part is saved, and that part's name
    reached.reserve(parts);
    for (qint64 number = 1; number <= parts; ++number) {
        const QString path = partPath(number);
        const QString file = destinations.Key(path);
        if (file == track)
            throw RunError(refused +
                           QStringLiteral("el fichero de la parte %1, '%2', es un enlace al propio track, "
                                          "y guardar la parte destruiría el track.")
                               .arg(number)
                               .arg(path) +
                           nothingWritten);
        if (const auto earlier = reached.constFind(file); earlier != reached.constEnd())
            throw RunError(refused +
                           QStringLiteral("'%1' y '%2' son el mismo fichero a través de un enlace, "
                                          "y una parte sustituiría a la otra.")
                               .arg(earlier.value(), path) +
                           nothingWritten);
        if (const QString given = questions.GivenTrack(path); !given.isEmpty())
            throw RunError(refused +
                           QStringLiteral("la parte %1, '%2', sustituiría al track '%3', que también se ha "
                                          "indicado en esta orden.")
                               .arg(number)
                               .arg(path, given) +
                           nothingWritten);
        if (questions.WrittenEarlier(path))
            throw RunError(refused +
                           QStringLiteral("'%1' es un fichero que ha escrito otro track de esta misma orden, "
                                          "y la parte %2 lo sustituiría.")
                               .arg(path)
                               .arg(number) +
                           nothingWritten);
        reached.insert(file, path);
    }
}

// Parts of an earlier division that this one did not replace: files named
// as parts from number `from` on. They are never removed (the user did not
// ask for that), only named, so that nobody takes them for this division's.
// Empty when there are none.
template <typename PartPath>
QString LeftoverPartsNote(qint64 from, PartPath partPath, FolderParts& listed)
{
    const QFileInfo first(partPath(1));
    const QString suffix = first.fileName().mid(QStringLiteral("1").size());
    QList<qint64> left;
    for (const qint64 number : listed.Numbers(QFileInfo(SystemFiles::AbsolutePath(first.filePath())).path(), suffix))
        if (number >= from)
            left.append(number);
    if (left.isEmpty())
        return QString();
    std::sort(left.begin(), left.end());
    const auto named = [&](qint64 number) { return QFileInfo(partPath(number)).fileName(); };
    if (left.size() == 1)
        return QStringLiteral("En la carpeta queda un fichero anterior con nombre de parte, que no es de esta "
                              "división: '%1'.")
            .arg(named(left.front()));
    return QStringLiteral("En la carpeta quedan %1 ficheros anteriores con nombre de parte, que no son de esta "
                          "división: de '%2' a '%3'.")
        .arg(left.size())
        .arg(named(left.front()), named(left.back()));
}

// Tells the user into how many parts the track goes, before any is written.
void AnnounceParts(const QString& trackPath, qint64 parts, RunQuestions& questions)
{
    questions.Notice(QStringLiteral("El track <") + trackPath.toLower() + QStringLiteral("> se dividirá en ") +
                     QString::number(parts) +
                     QStringLiteral(" partes y se guardarán con el mismo nombre que el track "
                                    "original precedido por un número de orden.\n\n"
                                    "Si existe un fichero con el mismo nombre se sobrescribirá."));
}

// The parts of one division, saved together so that the device is waited
// for once per group of parts rather than once per part. Throws RunError
// naming the part that could not be saved, and why, followed by the parts of
// an earlier division that are left in the folder.
template <typename PartPath>
class PartSaves {
public:
    PartSaves(qint64 parts, PartPath partPath, FolderParts& listed)
        : fParts(parts), fPartPath(partPath), fListed(listed) {}

    void Add(const LineList& part, qint64 number)
    {
        if (!fBatch.Add(part, fPartPath(number)))
            Fail(number);
    }

    // Saves the last parts, and gives the outcome of the division: the
    // parts written, and the lines to show after the message that says that
    // the track was divided.
    RunOutcome Finish()
    {
        if (!fBatch.Finish())
            Fail(fParts + 1);
        RunOutcome outcome;
        outcome.Message = QStringLiteral("El track ha sido dividido correctamente.");
        if (fBatch.Unconfirmed())
            outcome.Notes.append(UnconfirmedNote());
        if (const QString left = LeftoverPartsNote(fParts + 1, fPartPath, fListed); !left.isEmpty())
            outcome.Notes.append(left);
        for (qint64 number = 1; number <= fParts; ++number)
            outcome.Written.append(fPartPath(number));
        fListed.Saved(outcome.Written);
        outcome.Count = fParts;
        return outcome;
    }

private:
    // `number` is the part being added when the failure was found; the part
    // that failed is the one FailedPath names, at most that one.
    [[noreturn]] void Fail(qint64 number) const
    {
        QString message;
        qint64 unsaved = fParts + 1;
        if (fBatch.FailedPath().isEmpty()) {
            message = QStringLiteral("Las partes se han escrito en la carpeta '%1', pero no se ha podido comprobar "
                                     "que hayan quedado guardadas en el disco: %2.")
                          .arg(fBatch.FailedFolder(), fBatch.Reason());
        } else {
            message = QStringLiteral("No se ha podido guardar el fichero '%1': %2.")
                          .arg(fBatch.FailedPath(), fBatch.Reason());
            for (unsaved = std::min(number, fParts); unsaved > 1; --unsaved)
                if (fPartPath(unsaved) == fBatch.FailedPath())
                    break;
        }
        if (const QString left = LeftoverPartsNote(unsaved, fPartPath, fListed); !left.isEmpty())
            message += u'\n' + left;
        // The parts before the one that failed are saved, and stay.
        QStringList written;
        for (qint64 saved = 1; saved < unsaved; ++saved)
            written.append(fPartPath(saved));
        fListed.Saved(written);
        throw RunError(message, written);
    }

    qint64 fParts;
    PartPath fPartPath;
    FolderParts& fListed;
    FileBatch fBatch;
};

qint64 PartCount(qint64 points, qint64 per)
{
    return points / per + (points % per != 0 ? 1 : 0);
}

}  // namespace

// --- GPX parts -------------------------------------------------------------------

LineList GpxFileOfPoints(const GpxTrack& track, qsizetype first, qsizetype count, qint64 number,
                         const QString& fallbackName)
{
    LineList file;
    AppendGpxStart(file, u"Partivia", track.Version10, track.Namespaces);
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
            if (i > first)
                close();
            open = current;
            text += "  <" + container + ">\r\n";
            if (number > 0) {
                const QString name = current && !current->Name.isEmpty() ? current->Name : fallbackName;
                text += QStringLiteral("    <name>%1 %2</name>\r\n").arg(XmlText(name)).arg(number).toUtf8();
            } else if (current && !current->Name.isEmpty()) {
                text += "    <name>" + XmlText(current->Name).toUtf8() + "</name>\r\n";
            }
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
        track.Points.AppendPointTo(i, text);
        text += "\r\n";
    }
    if (count > 0)
        close();
    text += "</gpx>";
    file.Append(text);
    return file;
}

QList<qint64> FolderParts::Numbers(const QString& folder, const QString& suffix)
{
    const QSet<qint64> numbers = Listed(folder).value(suffix);
    return QList<qint64>(numbers.begin(), numbers.end());
}

void FolderParts::Saved(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QFileInfo file(SystemFiles::AbsolutePath(path));
        if (const auto listed = fFolders.find(file.path()); listed != fFolders.end())
            Add(listed.value(), file.fileName());
    }
}

FolderParts::Suffixes& FolderParts::Listed(const QString& folder)
{
    if (const auto listed = fFolders.find(folder); listed != fFolders.end())
        return listed.value();
    Suffixes& suffixes = fFolders[folder];
    const QStringList names = SystemFiles::FileNames(folder);
    for (const QString& name : names)
        Add(suffixes, name);
    return suffixes;
}

void FolderParts::Add(Suffixes& suffixes, const QString& name)
{
    // A part number: 1 to 18 digits, not starting with 0.
    qsizetype digits = 0;
    while (digits < name.size() && digits < 18 && name.at(digits).isDigit() && name.at(digits).unicode() < 128)
        ++digits;
    if (digits == 0 || name.at(0) == u'0' || (digits < name.size() && name.at(digits).isDigit()))
        return;
    suffixes[name.mid(digits)].insert(name.left(digits).toLongLong());
}

RunOutcome RunTrackDivision(const QString& trackPath, const QString& perText, RunQuestions& questions,
                            const QString& outputFolder, FolderParts* listed)
{
    return CatchRunFailures([&] {
        // GPX, KML, KMZ, FIT and TCX are divided into GPX parts, each read by
        // its own reader.
        const TrackFormat format = SniffTrackFormat(trackPath);
        if (format != TrackFormat::Plt) {
            GpxTrack track;
            try {
                track = LoaderOf(format)(trackPath, {});
            } catch (const GpxWithoutPoints& e) {
                return NotATrackOutcome(e.Message());
            }
            return DivideTrack(track, perText, trackPath, questions, outputFolder, listed);
        }
        // As in Hitovia, a track that cannot be read says why.
        LineList lines = LoadTrackLines(trackPath);
        return DivideTrack(lines, perText, trackPath, questions, outputFolder, listed);
    });
}

RunOutcome DivideTrack(LineList& lines, const QString& perText, const QString& trackPath, RunQuestions& questions,
                       const QString& outputFolder, FolderParts* listed)
{
    if (!CheckTrackLines(lines))
        return NotATrackOutcome();
    const qint64 per = PointsPerPart(perText);
    if (per < 1)
        return NotATrackOutcome();

    LineList header;
    lines.MoveFrontTo(header, HeaderLines);
    // The declared point count is not trusted: readers of the format count the
    // point lines, so the parts hold every point line that is there.
    lines.DeleteFirst(1);
    const qint64 parts = PartCount(lines.Count(), per);
    const auto partPath = [&](qint64 number) { return ResultPath(PartFilePath(trackPath, number), outputFolder); };
    CheckPartsCanBeSaved(trackPath, parts, partPath, questions);
    AnnounceParts(trackPath, parts, questions);

    FolderParts ownListing;
    PartSaves saves(parts, partPath, listed ? *listed : ownListing);
    for (qint64 number = 1; number <= parts; ++number) {
        LineList part = header;
        const qsizetype moved = lines.MoveFrontTo(part, per);
        part.Insert(HeaderLines, QByteArray::number(moved));
        saves.Add(part, number);
    }
    RunOutcome outcome = saves.Finish();
    lines.Clear();
    return outcome;
}

RunOutcome DivideTrack(GpxTrack& track, const QString& perText, const QString& trackPath, RunQuestions& questions,
                       const QString& outputFolder, FolderParts* listed)
{
    const qint64 per = PointsPerPart(perText);
    if (track.Count() == 0 || per < 1)
        return NotATrackOutcome();
    const qint64 parts = PartCount(track.Count(), per);
    const auto partPath = [&](qint64 number) { return ResultPath(GpxPartFilePath(trackPath, number), outputFolder); };
    CheckPartsCanBeSaved(trackPath, parts, partPath, questions);
    AnnounceParts(trackPath, parts, questions);

    const QString fileName = QFileInfo(trackPath).completeBaseName();
    FolderParts ownListing;
    PartSaves saves(parts, partPath, listed ? *listed : ownListing);
    for (qint64 number = 1; number <= parts; ++number) {
        const qsizetype first = (number - 1) * per;
        const qsizetype count = std::min<qint64>(per, track.Count() - first);
        saves.Add(GpxFileOfPoints(track, first, count, number, fileName), number);
        track.Points.ReleaseBefore(first + count);
    }
    RunOutcome outcome = saves.Finish();
    track.Points.Clear();
    return outcome;
}
