// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/GpxReader.h"
#include "CoreTestSupport.h"

namespace {

// Points of about 120 bytes each, in several segments and with a prefix of
// their own here and there, so that what a read keeps can be told apart.
QByteArray ManyPoints(int points)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                      "<trk><name>Larga</name><trkseg>\n";
    for (int i = 0; i < points; ++i) {
        if (i % 10'000 == 9'999)
            text += "</trkseg><trkseg xmlns:p=\"urn:p\">\n";
        text += "<trkpt lat=\"" + QByteArray::number(40 + i / 1e6, 'f', 9) + "\" lon=\"" +
                QByteArray::number(-3 - i / 1e6, 'f', 9) + "\"><ele>" + QByteArray::number(i % 900) +
                "</ele><time>2023-03-17T06:00:00Z</time>" + (i % 3 == 0 ? "<p:n xmlns:p=\"urn:q\">1</p:n>" : "") +
                "</trkpt>\n";
    }
    return text + "</trkseg></trk>\n</gpx>\n";
}

struct Read {
    GpxTrack Track;
    qint64 PeakHeldBytes = 0;
};

Read ReadFrom(const QString& path, qint64 origin, const GpxPointFilter& keep)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    gpx::GpxReader::Options options;
    options.Keep = keep;
    options.Origin = origin;
    gpx::GpxReader reader(file, options);
    reader.Read();
    return {reader.Result(), reader.Held().PeakHeldBytes()};
}

// expat on Windows counts the bytes it has been given in a 32-bit long,
// which is negative from 2 GB on and wraps at 4 GB. The reader must still
// find every point where it stands, and let go of the blocks it no longer
// needs: a file of gigabytes is never held whole. The reader is made to
// count as if the small file read started near those sizes.
TEST(GpxReader, LetsGoOfTheBlocksItReadInFilesOfGigabytes)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("larga.gpx"));
    const QByteArray text = ManyPoints(40'000);
    WriteBytes(path, text);
    const Read all = ReadFrom(path, 0, {});
    ASSERT_EQ(all.Track.Count(), 40'000);

    const qint64 gb2 = qint64(1) << 31, gb4 = qint64(1) << 32;
    const struct {
        const char* name;
        qint64 origin;
    } origins[] = {
        {"from the start", 0},
        {"past 2 GB", gb2 - 100'000},
        {"past 4 GB", gb4 - text.size() / 2},
        {"past 6 GB", gb4 + gb2 - 100'000},
    };
    for (const auto& o : origins) {
        for (const bool filtered : {false, true}) {
            const std::string what = std::string(o.name) + (filtered ? ", one point in three" : ", every point");
            qsizetype asked = 0;
            const Read read = ReadFrom(path, o.origin, filtered ? GpxPointFilter([&](bool, const GpxTrack::Position&) {
                return asked++ % 3 == 0;
            }) : GpxPointFilter());
            ASSERT_EQ(read.Track.Count(), filtered ? (40'000 + 2) / 3 : 40'000) << what;
            const qsizetype step = filtered ? 3 : 1;
            for (qsizetype i = 0; i < read.Track.Count(); ++i)
                ASSERT_EQ(read.Track.Points.Point(i), all.Track.Points.Point(i * step)) << what << ", point " << i;
            // A few blocks of 256 KiB at most: the parser's, the one before
            // while the filter answers for its points, and one being let go of.
            EXPECT_LE(read.PeakHeldBytes, 1 << 20) << what << ", of a file of " << text.size() << " bytes";
        }
    }
}

}  // namespace
