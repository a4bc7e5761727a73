// SPDX-License-Identifier: GPL-3.0-or-later
#include "CoreTestSupport.h"
#include "RunsAsBoxes.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

const QByteArray& Header = TrackHeader;

QByteArray PointLine(int i)
{
    return "  40." + QByteArray::number(100000 + i) + ",-3.5,0,100," + QByteArray::number(45000 + i) + ",x, y ";
}

// `count` point lines numbered from `first`, each followed by CR LF.
QByteArray Points(int first, int count)
{
    QByteArray text;
    for (int i = first; i < first + count; ++i)
        text += PointLine(i) + "\r\n";
    return text;
}

// Lowers the number of files this process may have open, for as long as it
// lives; Windows has no such limit.
class OpenFileLimit {
public:
    explicit OpenFileLimit(unsigned files)
    {
#ifdef Q_OS_UNIX
        getrlimit(RLIMIT_NOFILE, &fOld);
        rlimit low = fOld;
        low.rlim_cur = std::min<rlim_t>(files, fOld.rlim_cur);
        setrlimit(RLIMIT_NOFILE, &low);
#else
        Q_UNUSED(files);
#endif
    }
    ~OpenFileLimit()
    {
#ifdef Q_OS_UNIX
        setrlimit(RLIMIT_NOFILE, &fOld);
#endif
    }

private:
#ifdef Q_OS_UNIX
    rlimit fOld{};
#endif
};

class Division : public ::testing::Test {
protected:
    Division() { SetApplicationTitle(QStringLiteral("Partivia")); }

    QString Track(const QByteArray& declared, const QByteArray& points, const QString& name = QStringLiteral("Ida.plt"))
    {
        const QString path = fDir.filePath(name);
        WriteBytes(path, Header + declared + "\r\n" + points);
        return path;
    }

    bool Run(const QString& path, const QString& per = QStringLiteral("250"))
    {
        LineList lines = LoadTrackLines(path);
        return DivideTrack(lines, per, path);
    }

    QString Part(int n) const { return fDir.filePath(QString::number(n) + QStringLiteral(" - Ida.plt")); }

    // The message of the error a run stops with; empty when it does not.
    QString ErrorOfRun(const QString& path, const QString& per = QStringLiteral("250"))
    {
        try {
            Run(path, per);
        } catch (const RunError& e) {
            return e.Message();
        }
        return QString();
    }

    QTemporaryDir fDir;
};

TEST_F(Division, WritesCompleteTracksOfTheChosenSize)
{
    const struct {
        int points;
        QList<int> sizes;
    } cases[] = {{500, {250, 250}}, {501, {250, 250, 1}}, {250, {250}}, {3, {3}}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString track = dir.filePath("Ida.plt");
        WriteBytes(track, Header + QByteArray::number(c.points) + "\r\n" + Points(0, c.points));
        MessageRecorder messages;
        LineList lines = LoadTrackLines(track);
        ASSERT_TRUE(DivideTrack(lines, QStringLiteral("250"), track));
        QStringList expectedFiles{"Ida.plt"};
        int first = 0;
        for (int n = 1; n <= c.sizes.size(); ++n) {
            const QString name = QString::number(n) + QStringLiteral(" - Ida.plt");
            expectedFiles.append(name);
            const int size = c.sizes[n - 1];
            EXPECT_EQ(ReadBytes(dir.filePath(name)), Header + QByteArray::number(size) + "\r\n" + Points(first, size))
                << c.points << " points, part " << n;
            first += size;
        }
        expectedFiles.sort();
        EXPECT_EQ(FilesIn(dir.path()), expectedFiles);
    }
}

TEST_F(Division, AnnouncesThePartsWithThePathInLowerCase)
{
    MessageRecorder messages;
    const QString track = Track("501", Points(0, 501));
    ASSERT_TRUE(Run(track));
    const ShownMessage announcement{QStringLiteral("El track <") + track.toLower() +
                                        QStringLiteral("> se dividirá en 3 partes y se guardarán con el mismo nombre "
                                                       "que el track original precedido por un número de orden.\n\n"
                                                       "Si existe un fichero con el mismo nombre se sobrescribirá."),
                                    QStringLiteral("Partivia"), mbInformation};
    EXPECT_EQ(messages.Shown, QList<ShownMessage>{announcement});
    EXPECT_TRUE(QFile::exists(Part(3)));  // written with the path's own letter case
}

// The point lines present decide, whatever the header declares.
TEST_F(Division, DividesThePointsThatAreThere)
{
    const struct {
        QByteArray declared;
        int points;
        int parts;
    } cases[] = {{"10", 600, 3}, {"900", 300, 2}, {"abc", 251, 2}, {"", 0, 0}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString track = dir.filePath("Ida.plt");
        WriteBytes(track, Header + (c.declared.isEmpty() ? "0" : c.declared) + "\r\n" + Points(0, c.points));
        MessageRecorder messages;
        LineList lines = LoadTrackLines(track);
        ASSERT_TRUE(DivideTrack(lines, QStringLiteral("250"), track));
        EXPECT_EQ(FilesIn(dir.path()).size(), c.parts + 1) << c.declared.toStdString();
        EXPECT_TRUE(messages.Shown[0].Text.contains(QStringLiteral(" %1 partes").arg(c.parts)));
        QByteArray allPoints;
        for (int n = 1; n <= c.parts; ++n)
            allPoints += ReadBytes(dir.filePath(QString::number(n) + " - Ida.plt")).mid(Header.size()).split('\n').mid(1).join('\n');
        EXPECT_EQ(allPoints, Points(0, c.points));
    }
}

// Many parts are saved a few at a time: they do not need a file open each.
TEST_F(Division, WritesMoreThan255PartsWithFewFilesOpen)
{
    MessageRecorder messages;
    const QString track = Track("400", Points(0, 400));
    {
        const OpenFileLimit limit(300);
        ASSERT_TRUE(Run(track, QStringLiteral("1")));
    }
    EXPECT_EQ(FilesIn(fDir.path()).size(), 401);
    EXPECT_EQ(ReadBytes(Part(400)), Header + "1\r\n" + Points(399, 1));
}

// The last part's name, "10 - " and the track's, is at the file system's
// limit of 255 bytes, in a folder whose path is longer than Windows' 260
// characters.
TEST_F(Division, PartNamesAtTheLengthLimit)
{
    MessageRecorder messages;
    const QString folder = fDir.filePath(QString(120, u'c') + u'/' + QString(120, u'd'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = QString(246, u'n') + QStringLiteral(".plt");
    const QString track = folder + u'/' + name;
    WriteBytes(track, Header + "10\r\n" + Points(0, 10));
    for (int run = 0; run < 2; ++run) {  // new parts, then over them
        ASSERT_TRUE(Run(track, QStringLiteral("1")));
        EXPECT_EQ(ReadBytes(folder + QStringLiteral("/10 - ") + name), Header + "1\r\n" + Points(9, 1));
    }
    EXPECT_EQ(FilesIn(folder).size(), 11);
}

TEST_F(Division, EmptyLinesAreNeitherCopiedNorCounted)
{
    MessageRecorder messages;
    const QByteArray source = "\r\n" + Header + "  \r\n3\r\n\r\n" + PointLine(0) + "\n\n\t\n" + PointLine(1) + "\r" +
                              PointLine(2);
    WriteBytes(fDir.filePath("Ida.plt"), source);
    ASSERT_TRUE(Run(fDir.filePath("Ida.plt"), QStringLiteral("2")));
    EXPECT_EQ(ReadBytes(Part(1)), Header + "2\r\n" + Points(0, 2));
    EXPECT_EQ(ReadBytes(Part(2)), Header + "1\r\n" + Points(2, 1));
}

TEST_F(Division, OverwritesExistingPartsWithoutAsking)
{
    MessageRecorder messages(idNo);
    const QString track = Track("2", Points(0, 2));
    WriteBytes(Part(1), "old");
    ASSERT_TRUE(Run(track));
    EXPECT_EQ(ReadBytes(Part(1)), Header + "2\r\n" + Points(0, 2));
    EXPECT_EQ(messages.Shown.size(), 1);
}

TEST_F(Division, RefusesPointsPerPartBelowOne)
{
    for (const QString& per : {QStringLiteral("abc"), QStringLiteral("0"), QStringLiteral("-250"), QStringLiteral("0.4")}) {
        MessageRecorder messages;
        EXPECT_FALSE(Run(Track("2", Points(0, 2)), per)) << per.toStdString();
        EXPECT_TRUE(messages.Shown.isEmpty());
        EXPECT_EQ(FilesIn(fDir.path()), QStringList{"Ida.plt"});
    }
}

TEST_F(Division, RoundsPointsPerPartHalfToEven)
{
    MessageRecorder messages;
    ASSERT_TRUE(Run(Track("5", Points(0, 5)), QStringLiteral("2.5")));  // 2
    EXPECT_EQ(FilesIn(fDir.path()).size(), 4);
}

TEST_F(Division, AFailedPartStopsTheRunAndKeepsTheEarlierParts)
{
    MessageRecorder messages;
    const QString track = Track("3", Points(0, 3));
    WriteBytes(Part(2), "protected");
    MakeReadOnly(Part(2));
    // The old part 2 stays, and the message says that it is not of this run.
    EXPECT_EQ(ErrorOfRun(track, QStringLiteral("1")),
              QStringLiteral("No se ha podido guardar el fichero '%1': el fichero es de solo lectura.\n"
                             "En la carpeta queda un fichero anterior con nombre de parte, que no es de esta "
                             "división: '2 - Ida.plt'.")
                  .arg(Part(2)));
    EXPECT_EQ(ReadBytes(Part(1)), Header + "1\r\n" + Points(0, 1));
    EXPECT_EQ(ReadBytes(Part(2)), QByteArray("protected"));
    EXPECT_FALSE(QFile::exists(Part(3)));
}

#ifdef Q_OS_UNIX
// A part name that leads back to the track through a symbolic link would
// replace the track with a part; one that leads to another part, written
// yet or not, would replace that part or be replaced by it. The run stops
// before writing anything.
TEST_F(Division, APartNameThatLeadsToTheTrackOrAnotherPartIsNamedAndNothingWritten)
{
    const QString track = fDir.filePath("x.plt");
    const QByteArray source = Header + "120\r\n" + Points(0, 120);  // 126 lines, three parts of 50
    const QString toTrack = QStringLiteral("No se ha dividido el track: el fichero de la parte %1, '%2', es un "
                                           "enlace al propio track, y guardar la parte destruiría el track. No se "
                                           "ha escrito ninguna parte.");
    const QString toPart = QStringLiteral("No se ha dividido el track: '%1' y '%2' son el mismo fichero a través "
                                          "de un enlace, y una parte sustituiría a la otra. No se ha escrito "
                                          "ninguna parte.");
    const QString part1 = fDir.filePath("1 - x.plt");
    const QString part2 = fDir.filePath("2 - x.plt");
    const struct {
        const char* name;
        int part;
        const char* target;
        bool targetExists;
        QString message;
    } cases[] = {
        {"symbolic link to the track", 1, "x.plt", true, toTrack.arg(1).arg(part1)},
        {"symbolic link to part 1", 2, "1 - x.plt", true, toPart.arg(part1, part2)},
        {"symbolic link to part 3, not there yet", 2, "3 - x.plt", false, toPart.arg(part2, fDir.filePath("3 - x.plt"))},
        {"symbolic link to part 3 in capitals", 2, "3 - X.PLT", false, toPart.arg(part2, fDir.filePath("3 - x.plt"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(fDir.path()).entryList(QDir::Files | QDir::System))  // links that lead nowhere too
            QFile::remove(fDir.filePath(name));
        WriteBytes(track, source);
        if (QByteArrayView(c.target) != "x.plt" && c.targetExists)
            WriteBytes(fDir.filePath(c.target), "part 1 of an earlier run");
        const QString link = fDir.filePath(QString::number(c.part) + " - x.plt");
        ASSERT_TRUE(QFile::link(QString::fromUtf8(c.target), link));
        const QStringList before = FilesIn(fDir.path());

        MessageRecorder messages;
        EXPECT_EQ(ErrorOfRun(track, QStringLiteral("50")), c.message);
        EXPECT_EQ(ReadBytes(track), source);
        EXPECT_EQ(FilesIn(fDir.path()), before);
        if (QByteArrayView(c.target) != "x.plt" && c.targetExists) {
            EXPECT_EQ(ReadBytes(fDir.filePath(c.target)), QByteArray("part 1 of an earlier run"));
        }
        EXPECT_TRUE(messages.Shown.isEmpty());
    }
}

// A part name that is a link elsewhere is written through, as any save is:
// the file it leads to is replaced and the link stays.
// A hard link is a name of its own: the part replaces that name, and the
// track stays as it was.
TEST_F(Division, APartNameThatIsAHardLinkToTheTrackIsReplacedAsAName)
{
    MessageRecorder messages;
    const QString track = Track("2", Points(0, 2));
    const QByteArray source = ReadBytes(track);
    ASSERT_EQ(::link(QFile::encodeName(track).constData(), QFile::encodeName(Part(1)).constData()), 0);
    ASSERT_TRUE(Run(track));
    EXPECT_EQ(ReadBytes(track), source);
    EXPECT_EQ(ReadBytes(Part(1)), Header + "2\r\n" + Points(0, 2));
}

TEST_F(Division, APartNameLinkedElsewhereReplacesItsTarget)
{
    MessageRecorder messages;
    QDir(fDir.path()).mkdir("otra");
    WriteBytes(fDir.filePath("otra/parte.plt"), "old");
    ASSERT_TRUE(QFile::link("otra/parte.plt", Part(1)));
    ASSERT_TRUE(Run(Track("2", Points(0, 2))));
    EXPECT_EQ(ReadBytes(fDir.filePath("otra/parte.plt")), Header + "2\r\n" + Points(0, 2));
    EXPECT_TRUE(QFileInfo(Part(1)).isSymLink());
}
#endif

// Parts of an earlier division beyond this one's are left as they are, and
// named after the box's own text, so that nobody takes them for this run's.
TEST_F(Division, PartsLeftFromAnEarlierDivisionAreNamedNotRemoved)
{
    const QString track = Track("3", Points(0, 3));
    for (const char* name : {"4 - Ida.plt", "5 - Ida.plt", "12 - Ida.plt", "6 - Otra.plt", "07 - Ida.plt"})
        WriteBytes(fDir.filePath(name), "earlier");
    MessageRecorder messages;
    QString note;
    LineList lines = LoadTrackLines(track);
    ASSERT_TRUE(DivideTrack(lines, QStringLiteral("1"), track, &note));
    EXPECT_EQ(note, QStringLiteral("En la carpeta quedan 3 ficheros anteriores con nombre de parte, que no son de "
                                   "esta división: de '4 - Ida.plt' a '12 - Ida.plt'."));
    EXPECT_EQ(ReadBytes(fDir.filePath("12 - Ida.plt")), QByteArray("earlier"));

    for (const char* name : {"5 - Ida.plt", "12 - Ida.plt"})
        QFile::remove(fDir.filePath(name));
    lines = LoadTrackLines(track);
    ASSERT_TRUE(DivideTrack(lines, QStringLiteral("1"), track, &note));
    EXPECT_EQ(note, QStringLiteral("En la carpeta queda un fichero anterior con nombre de parte, que no es de esta "
                                   "división: '4 - Ida.plt'."));
    lines = LoadTrackLines(track);
    ASSERT_TRUE(DivideTrack(lines, QStringLiteral("2"), track, &note));
    EXPECT_EQ(note, QStringLiteral("En la carpeta quedan 2 ficheros anteriores con nombre de parte, que no son de "
                                   "esta división: de '3 - Ida.plt' a '4 - Ida.plt'."));
}

// The longest part name is checked against the disk before any part is
// written, not found too long at part 10 with nine parts saved.
TEST_F(Division, APartNameTooLongForTheDiskIsFoundBeforeAnyPartIsWritten)
{
    MessageRecorder messages;
    const QString name = QString(247, u'a') + QStringLiteral(".plt");  // "9 - " fits 255 bytes, "10 - " does not
    const QString track = Track("10", Points(0, 10), name);
    EXPECT_EQ(ErrorOfRun(track, QStringLiteral("1")),
              QStringLiteral("No se ha dividido el track: el nombre de la parte 10, '%1', es demasiado largo para "
                             "ese disco. No se ha escrito ninguna parte.")
                  .arg(fDir.filePath("10 - " + name)));
    EXPECT_EQ(FilesIn(fDir.path()), QStringList{name});
}

// Parts are saved in groups: wherever the disk fills up, the parts before
// the one that did not fit are saved, in whichever group they were, and the
// rest are not, with no temporary file left.
TEST_F(Division, AFullDiskKeepsEveryPartBeforeTheOneThatDidNotFit)
{
    MessageRecorder messages;
    const QString track = Track("260", Points(0, 260));
    const qint64 partSize = (Header + "1\r\n" + Points(0, 1)).size();  // every part has this size
    for (const int fitting : {0, 1, 255, 256, 257}) {
        for (const QString& name : FilesIn(fDir.path()))
            if (name != QStringLiteral("Ida.plt"))
                QFile::remove(fDir.filePath(name));
        {
            FullDisk full(fitting * partSize + 10);
            EXPECT_EQ(ErrorOfRun(track, QStringLiteral("1")),
                      QStringLiteral("No se ha podido guardar el fichero '%1': no queda espacio en el disco.")
                          .arg(Part(fitting + 1)));
        }
        EXPECT_EQ(FilesIn(fDir.path()).size(), fitting + 1) << fitting;
        if (fitting > 0) {
            EXPECT_EQ(ReadBytes(Part(fitting)), Header + "1\r\n" + Points(fitting - 1, 1)) << fitting;
        }
        EXPECT_FALSE(QFile::exists(Part(fitting + 1))) << fitting;
    }
}

TEST_F(Division, AFullDiskStopsTheRunAndLeavesNoBrokenFile)
{
    MessageRecorder messages;
    const QString track = Track("3", Points(0, 3));
    WriteBytes(Part(2), "an earlier part 2");
    const qint64 firstPart = (Header + "1\r\n" + Points(0, 1)).size();
    {
        FullDisk full(firstPart + 10);  // part 1 fits, part 2 does not
        EXPECT_EQ(ErrorOfRun(track, QStringLiteral("1")),
                  QStringLiteral("No se ha podido guardar el fichero '%1': no queda espacio en el disco.\n"
                                 "En la carpeta queda un fichero anterior con nombre de parte, que no es de "
                                 "esta división: '2 - Ida.plt'.")
                      .arg(Part(2)));
    }
    EXPECT_EQ(ReadBytes(Part(1)), Header + "1\r\n" + Points(0, 1));
    EXPECT_EQ(ReadBytes(Part(2)), QByteArray("an earlier part 2"));
    EXPECT_EQ(FilesIn(fDir.path()), (QStringList{"1 - Ida.plt", "2 - Ida.plt", "Ida.plt"}));
}

TEST_F(Division, TrackPathsWithSpacesAccentsAndEnye)
{
    MessageRecorder messages;
    const QString folder = fDir.filePath(QStringLiteral("Rutas de España"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString track = folder + QStringLiteral("/Ñandú y vuelta á pie.plt");
    WriteBytes(track, Header + "3\r\n" + Points(0, 3));
    LineList lines = LoadTrackLines(track);
    ASSERT_TRUE(DivideTrack(lines, QStringLiteral("2"), track));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/1 - Ñandú y vuelta á pie.plt")), Header + "2\r\n" + Points(0, 2));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/2 - Ñandú y vuelta á pie.plt")), Header + "1\r\n" + Points(2, 1));
}

// Point lines are moved byte for byte, however long.
TEST_F(Division, APointLineOf50MegabytesIsCopiedWhole)
{
    MessageRecorder messages;
    const QByteArray line = "40.1,-3.5,0,100,45000.1," + QByteArray(50 << 20, 'x');
    ASSERT_TRUE(Run(Track("1", line + "\r\n")));
    EXPECT_EQ(ReadBytes(Part(1)), Header + "1\r\n" + line + "\r\n");
}

TEST_F(Division, ThreeMillionPoints)
{
    MessageRecorder messages;
    const QString track = fDir.filePath("Ida.plt");
    WriteLongTrack(track, 3'000'000);
    ASSERT_TRUE(Run(track, QStringLiteral("750")));
    EXPECT_EQ(FilesIn(fDir.path()).size(), 4001);
    EXPECT_TRUE(messages.Shown[0].Text.contains(u" 4000 partes"));
    const QList<QByteArray> last = ReadBytes(Part(4000)).split('\n');
    EXPECT_EQ(last.size(), 6 + 750 + 1);
    EXPECT_EQ(last[5], "750\r");
}

TEST_F(Division, NotATrackWritesNothing)
{
    MessageRecorder messages;
    const QString path = fDir.filePath("x.plt");
    WriteBytes(path, "OziExplorer\r\n\r\n1\r\n2\r\n3\r\n4\r\n");
    EXPECT_FALSE(Run(path));
    EXPECT_EQ(FilesIn(fDir.path()), QStringList{"x.plt"});
    EXPECT_TRUE(messages.Shown.isEmpty());
}

}  // namespace

// --- the one door --------------------------------------------------------------

// Every way a division through the door ends, as an outcome: the parts
// written in order and how many, the notice before them, a file that is
// not a track or a count below 1, a failure; no box is shown.
TEST_F(Division, TheDoorGivesEveryEndingAsAnOutcomeAndShowsNoBox)
{
    class Recorded : public RunQuestions {
    public:
        bool MayReplace(const QString&, const QString&) override { return true; }
        void Notice(const QString& text) override { Notices.append(text); }
        QStringList Notices;
    };
    MessageRecorder messages;
    const QString track = Track("3", "40,-3,1,0,0,\r\n40.1,-3,0,0,0,\r\n40.2,-3,0,0,0,\r\n");
    const QString notATrack = fDir.filePath(QStringLiteral("nota.plt"));
    WriteBytes(notATrack, "no es un track\r\n");
    using R = RunOutcome::Result;
    using K = RunOutcome::Kind;
    struct Case {
        const char* Name;
        QString Track;
        QString Per;
        R Ended;
        K Severity;
        QString Message;
        QStringList Written;
        int Notices;
    } cases[] = {
        {"divided", track, QStringLiteral("2"), R::Done, K::Information,
         QStringLiteral("El track ha sido dividido correctamente."), {Part(1), Part(2)}, 1},
        {"not a track", notATrack, QStringLiteral("2"), R::Refused, K::Warning,
         QStringLiteral("El fichero indicado no es un track correcto."), {}, 0},
        {"no points per part", track, QStringLiteral("0"), R::Refused, K::Warning,
         QStringLiteral("El fichero indicado no es un track correcto."), {}, 0},
        {"missing", fDir.filePath(QStringLiteral("no.plt")), QStringLiteral("2"), R::Failed, K::Error,
         QStringLiteral("No se puede leer el fichero '%1'.").arg(fDir.filePath(QStringLiteral("no.plt"))), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Recorded questions;
        const RunOutcome outcome = RunTrackDivision(c.Track, c.Per, questions);
        EXPECT_EQ(outcome.Ended, c.Ended);
        EXPECT_EQ(outcome.Severity, c.Severity);
        EXPECT_EQ(outcome.Message, c.Message);
        EXPECT_EQ(outcome.Written, c.Written);
        EXPECT_EQ(outcome.Count, c.Written.size());
        EXPECT_EQ(questions.Notices.size(), c.Notices);
    }
    EXPECT_TRUE(messages.Shown.isEmpty());
}
