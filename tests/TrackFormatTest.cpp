// SPDX-License-Identifier: GPL-3.0-or-later
#include "CoreTestSupport.h"

#include "formats/TrackFormat.h"

namespace {

// Every row is checked in two steps: its bytes in memory against the format written beside it,
// then the same bytes on disk, where IsAnsweredInGpx has to agree with SniffTrackFormat. The
// second step compares the two answers with each other, not with the row's format.
TEST(TrackFormat, IsToldFromTheStartOfTheFile)
{
    const QByteArray kml22 = "<kml xmlns=\"http://www.opengis.net/kml/2.2\"/>";
    const struct {
        const char* name;
        // A QByteArray made from a bare literal ends at its first NUL, so rows that need their
        // zero bytes give the length: 14 is two bytes of order mark plus six UTF-16 characters of
        // two bytes.
        QByteArray start;
        TrackFormat format;
    } cases[] = {
        {"GPX 1.1", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"/>",
         TrackFormat::Gpx},
        {"GPX in UTF-16", QByteArray("\xFF\xFE<\0g\0p\0x\0/\0>\0", 14), TrackFormat::Gpx},
        {"GPX in UTF-16 without a byte order mark", QByteArray("<\0g\0p\0x\0/\0>\0", 12), TrackFormat::Gpx},
        {"GPX with a byte order mark, blanks and a comment", "\xEF\xBB\xBF \r\n<!-- x --><gpx/>", TrackFormat::Gpx},
        {"KML 2.2", kml22, TrackFormat::Kml},
        {"KML 2.3", "<kml xmlns=\"http://www.opengis.net/kml/2.3\"><Document/></kml>", TrackFormat::Kml},
        {"KML with a prefix", "<k:kml xmlns:k=\"http://www.opengis.net/kml/2.2\"/>", TrackFormat::Kml},
        {"KML with a document type", "<!DOCTYPE kml [<!ENTITY a \"b\">]>\n" + kml22, TrackFormat::Kml},
        {"KML whose root is further than the start", "<!--" + QByteArray(TrackSniffSize, 'c') + "-->" + kml22,
         TrackFormat::Gpx},
        {"a zip", "PK\x03\x04\x14\0\0\0", TrackFormat::Kmz},
        {"an empty zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, 0), TrackFormat::Kmz},
        {"a .plt", "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\n", TrackFormat::Plt},
        {"text", "no soy un track\r\n", TrackFormat::Plt},
        {"letters without end", QByteArray(1 << 20, 'a'), TrackFormat::Plt},
        {"empty", "", TrackFormat::Plt},
        {"blanks", " \r\n\t", TrackFormat::Plt},
        // XML that goes wrong before its root, or is no track: to the
        // reader of the format it names, else to the GPX reader, which says
        // what is wrong.
        {"KML with a bad comment first", "<!-- a -- b -->" + kml22, TrackFormat::Kml},
        {"KML in an encoding that cannot be read", "<?xml version=\"1.0\" encoding=\"x-nada\"?>" + kml22,
         TrackFormat::Kml},
        {"GPX with a byte that is not UTF-8 first", "<!-- \xff --><gpx/>", TrackFormat::Gpx},
        {"another root", "<html><body/></html>", TrackFormat::Gpx},
        {"one long name", "<" + QByteArray(1 << 20, 'a'), TrackFormat::Gpx},
    };
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("track"));
    for (const auto& c : cases) {
        EXPECT_EQ(TrackFormatOf(c.start), c.format) << c.name;
        // The short look at many tracks answers as the whole look does,
        // blanks past its first bytes included.
        for (const QByteArray& start : {c.start, QByteArray(600, ' ') + c.start}) {
            WriteBytes(file, start);
            // The short look tells only two groups apart: Gpx, Kml and Kmz are all answered in
            // GPX, and Plt is not.
            EXPECT_EQ(IsAnsweredInGpx(file), SniffTrackFormat(file) != TrackFormat::Plt) << c.name;
        }
    }
}

TEST(TrackFormat, OfAFileIsOfItsStart)
{
    QTemporaryDir folder;
    const QString kml = QDir(folder.path()).filePath(QStringLiteral("ruta.gpx"));
    // The name says .gpx and the content is KML, so a sniff that trusted the extension would fail.
    // The megabyte of blanks after the root must not change the answer either.
    WriteBytes(kml, "<kml xmlns=\"http://www.opengis.net/kml/2.2\"/>" + QByteArray(1 << 20, ' '));
    EXPECT_EQ(SniffTrackFormat(kml), TrackFormat::Kml);
    // What cannot be read goes to the reader that says why.
    EXPECT_EQ(SniffTrackFormat(folder.path()), TrackFormat::Plt);
    // A missing file gives Plt whatever its extension, just as the folder does above: the sniff
    // reports no error of its own.
    EXPECT_EQ(SniffTrackFormat(QDir(folder.path()).filePath(QStringLiteral("no.kml"))), TrackFormat::Plt);
}

}  // namespace
