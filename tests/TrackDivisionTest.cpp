#include "divider/TrackDivision.h"
#include "CoreTestSupport.h"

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

TEST_F(Division, WritesMoreThan255Parts)
{
    MessageRecorder messages;
    ASSERT_TRUE(Run(Track("300", Points(0, 300)), QStringLiteral("1")));
    EXPECT_EQ(FilesIn(fDir.path()).size(), 301);
    EXPECT_EQ(ReadBytes(Part(300)), Header + "1\r\n" + Points(299, 1));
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
    try {
        Run(track, QStringLiteral("1"));
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No se ha podido guardar el fichero '%1'.").arg(Part(2)));
    }
    EXPECT_EQ(ReadBytes(Part(1)), Header + "1\r\n" + Points(0, 1));
    EXPECT_EQ(ReadBytes(Part(2)), QByteArray("protected"));
    EXPECT_FALSE(QFile::exists(Part(3)));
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
