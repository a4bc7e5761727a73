// SPDX-License-Identifier: GPL-3.0-or-later
// The public side of KML and KMZ: telling and reading a file (the reader
// itself is in formats/KmlReader.cpp, which says what does what).
#include "formats/KmlFile.h"

#include "common/Global.h"
#include "formats/KmlReader.h"
#include "formats/KmzArchive.h"
#include "formats/PltFile.h"

#include <QFile>

#include <ios>
#include <new>

namespace {

// A KML file's bytes as they stand.
class FileSource : public kml::KmlSource {
public:
    explicit FileSource(QFile& file) : fFile(file) {}
    qint64 Read(char* into, qint64 size) override
    {
        const qint64 read = fFile.read(into, size);
        // QFile gives -1 for an error and 0 at the end. The reader takes 0 as the end of the
        // document, so an error has to leave as an exception.
        if (read < 0)
            throw std::ios_base::failure("read");
        return read;
    }

private:
    QFile& fFile;
};

}  // namespace

bool IsKmlFile(const QString& path)
{
    return TellTrackFile(path, [](QFile& file) {
        FileSource source(file);
        kml::KmlReader::Options options;
        options.RootOnly = true;
        kml::KmlReader reader(source, options);
        reader.Read();
        return reader.IsKml();
    });
}

bool IsKmzFile(const QString& path)
{
    QFile file;
    return OpenPlainFile(file, path) && kml::StartsAsZip(file.read(4));
}

GpxTrack LoadKmlTrack(const QString& path, const GpxPointFilter& keep)
{
    return ReadTrackFile(path, [&](QFile& file) {
        kml::KmlReader::Options options;
        options.Keep = keep;
        std::unique_ptr<kml::KmlSource> source;
        if (kml::StartsAsZip(file.peek(4)))
            source = std::make_unique<kml::KmzArchive>(file);
        else
            source = std::make_unique<FileSource>(file);
        kml::KmlReader reader(*source, options);
        reader.Read();
        return reader.Result();
    });
}
