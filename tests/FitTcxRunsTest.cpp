// SPDX-License-Identifier: GPL-3.0-or-later
// Both runs on FIT and TCX tracks, through each program's one door: the
// waypoint file and the parts that the same tracks give as GPX, byte for
// byte, and every bad or hostile file refused with its message.
#include "FitCases.h"
#include "RunsTestSupport.h"
#include "TcxCases.h"

namespace {

// The track as `fileName` and as the same tracks in GPX give the same files.
void ExpectSameAsGpx(const QString& fileName, const QByteArray& track, const QByteArray& gpxTrack, const char* perPart)
{
    QTemporaryDir trackFolder, gpxFolder;
    const QString path = QDir(trackFolder.path()).filePath(fileName);
    const QString gpx = QDir(gpxFolder.path()).filePath("Ida.gpx");
    WriteBytes(path, track);
    WriteBytes(gpx, gpxTrack);
    EXPECT_FALSE(IsGpxFile(path));
    EXPECT_FALSE(IsKmlFile(path));
    const RunResults fromTrack = RunBoth(path, perPart);
    const RunResults fromGpx = RunBoth(gpx, perPart);
    ExpectSameRuns(fromTrack, fromGpx);
    EXPECT_EQ(ReadBytes(path), track);
}

// The tracks and segments read, as names and segment counts.
QStringList Shape(const GpxTrack& track)
{
    QStringList shape;
    for (size_t i = 0; i < track.Tracks.size(); ++i) {
        const qsizetype end = i + 1 < track.Tracks.size() ? track.Tracks[i + 1].FirstPoint : track.Count();
        const auto segments = std::count_if(track.SegmentStarts.begin(), track.SegmentStarts.end(), [&](qsizetype s) {
            return s >= track.Tracks[i].FirstPoint && s < end;
        });
        shape.append(QStringLiteral("%1: %2").arg(track.Tracks[i].Name).arg(segments));
    }
    return shape;
}

template <typename Tracks>
QStringList ExpectedShape(const Tracks& tracks)
{
    QStringList shape;
    for (const auto& track : tracks)
        shape.append(QStringLiteral("%1: %2").arg(QString::fromUtf8(track.Name)).arg(track.Segments.size()));
    return shape;
}

TEST(FitRuns, EachTrackGivesWhatTheSameTrackGivesAsGpx)
{
    for (const fitcases::Case& c : fitcases::Cases()) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir folder;
        const QString fit = QDir(folder.path()).filePath("actividad");  // no extension: told by its content
        WriteBytes(fit, c.Fit);
        EXPECT_TRUE(IsFitFile(fit));
        EXPECT_FALSE(IsTcxFile(fit));
        EXPECT_EQ(Shape(LoadFitTrack(fit)), ExpectedShape(c.Tracks));
        ExpectSameAsGpx(QStringLiteral("Ida.fit"), c.Fit, fitcases::Gpx(c.Tracks), c.PointsPerPart);
    }
}

TEST(TcxRuns, EachTrackGivesWhatTheSameTrackGivesAsGpx)
{
    for (const tcxcases::Case& c : tcxcases::Cases()) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir folder;
        const QString tcx = QDir(folder.path()).filePath("actividad.xml");
        WriteBytes(tcx, c.Tcx);
        EXPECT_TRUE(IsTcxFile(tcx));
        EXPECT_FALSE(IsFitFile(tcx));
        EXPECT_EQ(Shape(LoadTcxTrack(tcx)), ExpectedShape(c.Tracks));
        ExpectSameAsGpx(QStringLiteral("Ida.tcx"), c.Tcx, tcxcases::Gpx(c.Tracks), c.PointsPerPart);
    }
}

// A FIT activity: its file_id and sport, then what `write` writes.
QByteArray Fit(const std::function<void(fitcases::Writer&)>& write)
{
    fitcases::Writer fit;
    fitcases::StartActivity(fit);
    write(fit);
    return fit.File();
}

struct Refusal {
    const char* name;
    QByteArray file;
    QString message;
    bool notATrack = false;  // refused as a file that is not a track, not as a failure
    const char* fileName = "Ida.fit";
};

void ExpectRefused(const Refusal& c)
{
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    const QString track = QDir(folder.path()).filePath(c.fileName);
    WriteBytes(track, c.file);
    ExpectBothRefuse(track, c.message, c.notATrack);
    EXPECT_EQ(FilesIn(folder.path()), QStringList({c.fileName}));
    EXPECT_EQ(ReadBytes(track), c.file);
}

TEST(FitRuns, BadAndHostileFilesAreRefusedWithWhatIsWrongAndWhere)
{
    using namespace fitcases;
    const QString refused = QStringLiteral("El fichero indicado no es un track correcto: ");
    const Segment walk = Walk(50, qint64(963) << 19, -44150000);
    const QByteArray good = Fit([&](Writer& fit) {
        fit.Define(1, Record, RecordFields);
        Records(fit, 1, walk);
    });
    const qsizetype dataEnd = good.size() - 2;
    QByteArray damaged = good;
    damaged[dataEnd - 30] = static_cast<char>(damaged[dataEnd - 30] ^ 0x10);
    QByteArray damagedHeader = good;
    damagedHeader[4] = static_cast<char>(damagedHeader[4] + 1);
    // The header says the data is 10 bytes shorter than it is: the last
    // record (18 bytes with its header) goes past it.
    QByteArray overlong = good;
    overlong[4] = static_cast<char>(overlong[4] - 10);
    overlong[12] = overlong[13] = 0;  // no header CRC to give it away
    const qsizetype lastRecord = dataEnd - 18;
    const QByteArray sleep = Fit([&](Writer& fit) {
        fit.Define(2, 55, {{253, 4, UInt32}, {19, 1, UInt8}});  // monitoring: activity levels, no position
        for (int i = 0; i < 100; ++i)
            fit.Data(2, {1083492000 + 60 * i, i % 4});
        fit.Define(3, Record, {{253, 4, UInt32}, {3, 1, UInt8}});  // heart rate, no position
        fit.Data(3, {1083498000, 54});
    });
    const QByteArray locations = Fit([&](Writer& fit) {
        fit.Define(2, 29, {{0, 16, String}, {1, 4, SInt32}, {2, 4, SInt32}});  // a list of locations
        fit.Data(2, {"Casa", walk[0].Lat, walk[0].Lon});
    });
    qsizetype undefinedAt = 0, definitionAt = 0;
    const QByteArray undefined = Fit([&](Writer& fit) {
        fit.Define(1, Record, RecordFields);
        Records(fit, 1, walk.first(3));
        undefinedAt = fit.Offset();
        fit.Raw("\x07");  // local type 7, never defined
        Records(fit, 1, walk.sliced(3, 3));
    });
    const QByteArray badSize = Fit([&](Writer& fit) {
        definitionAt = fit.Offset();
        fit.Define(1, Record, {{253, 4, UInt32}, {0, 6, SInt32}, {1, 4, SInt32}});
    });
    QByteArray unknownArchitecture = Fit([&](Writer& fit) { fit.Define(1, Record, RecordFields); });
    unknownArchitecture[definitionAt + 2] = 7;
    const Refusal cases[] = {
        {"a damaged byte in the data", damaged,
         refused + QStringLiteral("el FIT está dañado: sus datos no dan el CRC que lleva en el byte %1.").arg(dataEnd)},
        {"a damaged header", damagedHeader,
         refused + "el FIT está dañado: su cabecera, en el byte 0, no da el CRC que lleva."},
        {"a truncated file", good.first(good.size() / 2),
         refused + QStringLiteral("el FIT está incompleto: se acaba en el byte %1, y su cabecera dice que llega "
                                  "hasta el %2.")
                       .arg(good.size() / 2)
                       .arg(good.size())},
        {"a file cut in its header", good.first(13),
         refused + "el FIT está incompleto: se acaba en el byte 13, y su cabecera dice que llega hasta el 14."},
        {"a file cut before its CRC", good.chopped(1),
         refused + QStringLiteral("el FIT está incompleto: se acaba en el byte %1, y su cabecera dice que llega "
                                  "hasta el %2.")
                       .arg(good.size() - 1)
                       .arg(good.size())},
        {"a record past the end of the data", overlong,
         refused + QStringLiteral("el FIT está dañado: el mensaje del byte %1 pasa del final de sus datos (byte %2).")
                       .arg(lastRecord)
                       .arg(dataEnd - 10)},
        {"a message of a local type never defined", undefined,
         refused + QStringLiteral("el mensaje del byte %1 es del tipo local 7, que no se ha definido antes.").arg(undefinedAt)},
        {"a field size that does not fit its type", badSize,
         refused + QStringLiteral("la definición del byte %1 da al campo 0 del mensaje 20 un tamaño de 6 bytes, que no "
                                  "cabe en su tipo.")
                       .arg(definitionAt)},
        {"a definition of unknown architecture", unknownArchitecture,
         refused + QStringLiteral("el FIT está dañado: la definición del byte %1 no dice si sus números son little- o "
                                  "big-endian.")
                       .arg(definitionAt)},
        {"data after the file that is no FIT", good + "basura de relleno",
         refused + QStringLiteral("tras el FIT que acaba en el byte %1 hay datos que no son otro FIT.").arg(good.size())},
        {"a sleep file: no position", sleep, refused + "no tiene puntos con posición.", true},
        {"a list of locations", locations, refused + "no tiene puntos con posición.", true},
        {"a FIT without its signature", QByteArray(good).replace(8, 4, ".FTI"),
         QStringLiteral("El fichero indicado no es un track correcto."), true},
    };
    for (const Refusal& c : cases)
        ExpectRefused(c);
}

TEST(TcxRuns, BadAndHostileFilesAreRefusedWithWhatIsWrongAndWhere)
{
    using namespace tcxcases;
    const QString refused = QStringLiteral("El fichero indicado no es un track correcto: ");
    const auto tcx = [](const QByteArray& trackpoints) {
        return "<TrainingCenterDatabase xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\">"
               "<Activities><Activity><Id>x</Id><Lap><Track>\n" +
               trackpoints + "\n</Track></Lap></Activity></Activities></TrainingCenterDatabase>\n";
    };
    const QByteArray good = "<Trackpoint><Position><LatitudeDegrees>40.1</LatitudeDegrees>"
                            "<LongitudeDegrees>-3.5</LongitudeDegrees></Position></Trackpoint>";
    const auto position = [](const QByteArray& lat, const QByteArray& lon, const QByteArray& ele = {}) {
        return "<Trackpoint><Position><LatitudeDegrees>" + lat + "</LatitudeDegrees><LongitudeDegrees>" + lon +
               "</LongitudeDegrees></Position>" + (ele.isNull() ? QByteArray() : "<AltitudeMeters>" + ele + "</AltitudeMeters>") +
               "</Trackpoint>";
    };
    const Refusal cases[] = {
        {"no positioned point", tcx("<Trackpoint><Time>2023-03-17T06:00:00Z</Time></Trackpoint>"),
         refused + "no tiene puntos con posición.", true, "Ida.tcx"},
        {"no activity at all",
         "<TrainingCenterDatabase xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\"/>",
         refused + "no tiene puntos con posición.", true, "Ida.tcx"},
        {"a latitude out of range", tcx(good + "\n" + position("95", "-3.5")),
         refused + "la latitud del punto de la línea 3, columna 40 no es válida ('95').", false, "Ida.tcx"},
        {"a longitude that is not a number", tcx(position("40", "-3,5")),
         refused + "la longitud del punto de la línea 2, columna 78 no es válida ('-3,5').", false, "Ida.tcx"},
        {"an altitude that is not a number", tcx(position("40", "-3", "alto")),
         refused + "la altitud del punto de la línea 2, columna 126 no es válida ('alto').", false, "Ida.tcx"},
        {"a position without longitude",
         tcx("<Trackpoint><Position><LatitudeDegrees>40</LatitudeDegrees></Position></Trackpoint>"),
         refused + "a la posición de la línea 2, columna 13 le falta la longitud.", false, "Ida.tcx"},
        {"a TCX cut short", tcx(good).first(300),
         refused + "se acaba en la línea 3 sin cerrar el documento TCX.", false, "Ida.tcx"},
        {"a TCX that is not well-formed", tcx(good + "</Lap>"),
         refused + "el XML no está bien formado en la línea 2, columna 129.", false, "Ida.tcx"},
        {"a document type",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE t [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>\n" +
             tcx(good),
         refused + "tiene una declaración de tipo de documento (DOCTYPE), que un TCX no lleva.", false, "Ida.tcx"},
        {"bytes that are not UTF-8", tcx(good + "<Trackpoint><Time>\xff</Time></Trackpoint>"),
         refused + "en la línea 2, columna 145 hay bytes que no son texto UTF-8 válido.", false, "Ida.tcx"},
        {"the root in another namespace",
         "<TrainingCenterDatabase xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v1\">"
         "<Activities/></TrainingCenterDatabase>",
         QStringLiteral("El fichero indicado no es un track correcto: no es un documento TCX: su elemento "
                        "TrainingCenterDatabase es del espacio de nombres "
                        "'http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v1', que no es el de TCX."),
         true, "Ida.tcx"},
    };
    for (const Refusal& c : cases)
        ExpectRefused(c);
}

// The largest messages a definition can give, 255 fields of 255 bytes and
// as many developer fields, are read as any other: each crosses blocks of
// the file.
TEST(FitRuns, TheLargestMessagesAreReadAsAnyOther)
{
    using namespace fitcases;
    std::vector<Field> fields = {{253, 4, UInt32}, {0, 4, SInt32}, {1, 4, SInt32}};
    for (int i = 0; i < 252; ++i)
        fields.push_back({static_cast<quint8>(100 + i % 100), 255, Bytes});
    const Segment walk = Walk(60, qint64(963) << 19, -44150000);
    const QByteArray fit = Fit([&](Writer& writer) {
        writer.Define(1, Record, fields, false, std::vector<quint8>(255, 255));
        for (const Point& point : walk) {
            std::vector<Value> values = {point.Time, point.Lat, point.Lon};
            values.resize(fields.size(), Value(0));
            writer.Data(1, values, QByteArray(255 * 255, 'x'));
        }
    });
    ASSERT_GT(fit.size(), 60 * 2 * 255 * 250);
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("Ida.fit");
    WriteBytes(path, fit);
    const GpxTrack track = LoadFitTrack(path);
    ASSERT_EQ(track.Count(), walk.size());
    const Point last{walk[59].Lat, walk[59].Lon, -1, walk[59].Time};
    EXPECT_EQ(track.Points.Point(59), last.Trkpt());
}

}  // namespace
