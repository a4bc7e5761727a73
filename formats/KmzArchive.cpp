// SPDX-License-Identifier: GPL-3.0-or-later
// The zip's own structures are read here, as the zip format describes them:
// the end of the central directory, the central directory's entries and the
// local header of the one entry read. Only stored and deflated entries of a
// zip of one disk are read, without zip64, which no KMZ of a track needs.
#include "formats/KmzArchive.h"

#include "common/Global.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ios>
#include <new>

namespace kml {

namespace {

constexpr qint64 EndRecordSize = 22;
constexpr qint64 LongestComment = 0xFFFF;
constexpr qint64 EntryHeaderSize = 46;
constexpr qint64 LocalHeaderSize = 30;
// A central directory larger than this is not a KMZ's.
constexpr qint64 LargestDirectory = 64 << 20;
// Compressed bytes are read in blocks of this size.
constexpr qsizetype InputBlockSize = 64 << 10;

quint32 Little16(const char* p)
{
    return static_cast<quint32>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

quint32 Little32(const char* p)
{
    return Little16(p) | Little16(p + 2) << 16;
}

[[noreturn]] void FailAsTrack(const QString& what)
{
    throw RunError(QStringLiteral("El fichero indicado no es un track correcto: %1.").arg(what));
}

[[noreturn]] void NotReadable()
{
    FailAsTrack(QStringLiteral("es un zip dañado o incompleto, no un KMZ que se pueda leer"));
}

QString Size(qint64 bytes)
{
    return bytes >= (qint64(1) << 20) ? QStringLiteral("%1 MB").arg(bytes >> 20)
                                      : QStringLiteral("%1 KB").arg(std::max<qint64>(1, bytes >> 10));
}

}  // namespace

bool StartsAsZip(QByteArrayView start)
{
    return start.startsWith("PK\x03\x04") || start.startsWith("PK\x05\x06");
}

struct KmzArchive::Entry {
    QString Name;
    quint32 Flags = 0, Method = 0, Crc = 0;
    qint64 Compressed = 0, Size = 0, Offset = 0;
};

struct KmzArchive::Inflater {
    z_stream Stream{};
    bool Started = false;
    ~Inflater()
    {
        if (Started)
            inflateEnd(&Stream);
    }
};

KmzArchive::KmzArchive(QFile& file) : fFile(file)
{
    Find();
}

KmzArchive::~KmzArchive() = default;

void KmzArchive::ReadAt(qint64 offset, char* into, qint64 size)
{
    if (!fFile.seek(offset))
        throw std::ios_base::failure("seek");
    const qint64 read = fFile.read(into, size);
    if (read < 0)
        throw std::ios_base::failure("read");
    if (read != size)
        NotReadable();
}

// Finds the end of the central directory, at the end of the file before a
// comment of at most 64 KB, then the main KML among the directory's entries.
void KmzArchive::Find()
{
    const qint64 fileSize = fFile.size();
    if (fileSize < EndRecordSize)
        NotReadable();
    const qint64 tailSize = std::min(fileSize, EndRecordSize + LongestComment);
    QByteArray tail(tailSize, Qt::Uninitialized);
    ReadAt(fileSize - tailSize, tail.data(), tailSize);
    qsizetype end = -1;
    for (qsizetype at = tail.size() - EndRecordSize; at >= 0 && end < 0; --at)
        if (std::memcmp(tail.constData() + at, "PK\x05\x06", 4) == 0 &&
            at + EndRecordSize + Little16(tail.constData() + at + 20) <= tail.size())
            end = at;
    if (end < 0)
        NotReadable();
    const char* record = tail.constData() + end;
    const qint64 endOffset = fileSize - tailSize + end;
    const quint32 entries = Little16(record + 10);
    const qint64 directorySize = Little32(record + 12);
    const qint64 directoryOffset = Little32(record + 16);
    // Zip64 and zips of several disks.
    if (Little16(record + 4) != 0 || Little16(record + 6) != 0 || entries == 0xFFFF ||
        directoryOffset == 0xFFFFFFFF || directorySize > LargestDirectory ||
        directoryOffset + directorySize > endOffset)
        NotReadable();

    QByteArray directory(directorySize, Qt::Uninitialized);
    ReadAt(directoryOffset, directory.data(), directorySize);
    Entry chosen;
    Entry firstAtRoot;
    qint64 at = 0;
    for (quint32 i = 0; i < entries; ++i) {
        if (at + EntryHeaderSize > directorySize)
            NotReadable();
        const char* header = directory.constData() + at;
        if (std::memcmp(header, "PK\x01\x02", 4) != 0)
            NotReadable();
        const qint64 nameSize = Little16(header + 28);
        const qint64 next = at + EntryHeaderSize + nameSize + Little16(header + 30) + Little16(header + 32);
        if (next > directorySize)
            NotReadable();
        Entry entry;
        entry.Name = QString::fromUtf8(header + EntryHeaderSize, nameSize);
        entry.Flags = Little16(header + 8);
        entry.Method = Little16(header + 10);
        entry.Crc = Little32(header + 16);
        entry.Compressed = Little32(header + 20);
        entry.Size = Little32(header + 24);
        entry.Offset = Little32(header + 42);
        at = next;
        const bool atRoot = !entry.Name.contains(u'/') && !entry.Name.contains(u'\\');
        if (!atRoot || !entry.Name.endsWith(QLatin1String(".kml"), Qt::CaseInsensitive))
            continue;
        if (entry.Name.compare(QLatin1String("doc.kml"), Qt::CaseInsensitive) == 0) {
            chosen = entry;
            break;
        }
        if (firstAtRoot.Name.isEmpty())
            firstAtRoot = entry;
    }
    if (chosen.Name.isEmpty())
        chosen = firstAtRoot;
    if (chosen.Name.isEmpty())
        throw GpxWithoutPoints(QStringLiteral("El fichero indicado no es un track correcto: es un zip sin "
                                              "ningún fichero KML."));
    Open(chosen);
}

// Gets ready to inflate the entry, refusing what cannot be read before
// anything is inflated.
void KmzArchive::Open(const Entry& entry)
{
    fName = entry.Name;
    const QString named = ShortenedForMessage(fName, 40);
    if (entry.Compressed == 0xFFFFFFFF || entry.Size == 0xFFFFFFFF)
        NotReadable();
    if (entry.Flags & 1)
        FailAsTrack(QStringLiteral("su KML ('%1') está cifrado").arg(named));
    if (entry.Method != 0 && entry.Method != Z_DEFLATED)
        FailAsTrack(QStringLiteral("su KML ('%1') está comprimido de una forma que no se puede leer (método %2)")
                        .arg(named)
                        .arg(entry.Method));
    fLimit = std::min(MaxInflated, MaxRatio * fFile.size());
    if (entry.Size > fLimit)
        TooLarge(QStringLiteral("ocuparía %1 descomprimido, más").arg(Size(entry.Size)));
    char local[LocalHeaderSize];
    ReadAt(entry.Offset, local, LocalHeaderSize);
    if (std::memcmp(local, "PK\x03\x04", 4) != 0)
        NotReadable();
    fNext = entry.Offset + LocalHeaderSize + Little16(local + 26) + Little16(local + 28);
    fLeft = entry.Compressed;
    if (fNext + fLeft > fFile.size() || (entry.Method == 0 && entry.Compressed != entry.Size))
        NotReadable();
    fCrc = entry.Crc;
    fSize = entry.Size;
    fDeflated = entry.Method == Z_DEFLATED;
    if (fDeflated) {
        fInflater = std::make_unique<Inflater>();
        // Raw deflate data, as a zip holds it.
        const int started = inflateInit2(&fInflater->Stream, -MAX_WBITS);
        if (started == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (started != Z_OK)
            NotReadable();
        fInflater->Started = true;
        fInput.resize(InputBlockSize);
    }
}

qint64 KmzArchive::Read(char* into, qint64 size)
{
    if (fEnded)
        return 0;
    size = std::min<qint64>(size, 1 << 30);
    qint64 produced = 0;
    bool ended = false;
    if (!fDeflated) {
        produced = std::min(size, fLeft);
        ReadAt(fNext, into, produced);
        fNext += produced;
        fLeft -= produced;
        ended = fLeft == 0;
    } else {
        z_stream& stream = fInflater->Stream;
        stream.next_out = reinterpret_cast<Bytef*>(into);
        stream.avail_out = static_cast<uInt>(size);
        while (stream.avail_out > 0 && !ended) {
            if (stream.avail_in == 0 && fLeft > 0) {
                const qint64 block = std::min<qint64>(fLeft, fInput.size());
                ReadAt(fNext, fInput.data(), block);
                fNext += block;
                fLeft -= block;
                stream.next_in = reinterpret_cast<Bytef*>(fInput.data());
                stream.avail_in = static_cast<uInt>(block);
            }
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                ended = true;
            else if (result == Z_MEM_ERROR)
                throw std::bad_alloc();
            else if (result != Z_OK || (stream.avail_in == 0 && fLeft == 0 && stream.avail_out > 0))
                Damaged();  // or cut short
        }
        produced = size - stream.avail_out;
    }
    // What is really inflated counts, whatever the headers say.
    fInflated += produced;
    if (fInflated > fLimit)
        TooLarge(QStringLiteral("ocupa descomprimido más"));
    for (qint64 done = 0; done < produced;) {
        const uInt piece = static_cast<uInt>(std::min<qint64>(produced - done, 1 << 30));
        fInflatedCrc = static_cast<quint32>(crc32(fInflatedCrc, reinterpret_cast<const Bytef*>(into + done), piece));
        done += piece;
    }
    if (ended)
        Finished();
    return produced;
}

// The whole KML is in: it must be what the zip says it is.
void KmzArchive::Finished()
{
    fEnded = true;
    if (fInflated != fSize || fInflatedCrc != fCrc)
        Damaged();
}

// The KML is larger than a KMZ of this size may inflate to: `how` says how
// much larger, before "de lo que puede dar".
void KmzArchive::TooLarge(const QString& how) const
{
    FailAsTrack(QStringLiteral("su KML ('%1') %2 de lo que puede dar un KMZ de este tamaño (%3: 100 veces el KMZ y "
                               "nunca más de 1 GB)")
                    .arg(ShortenedForMessage(fName, 40), how, Size(fLimit)));
}

void KmzArchive::Damaged() const
{
    FailAsTrack(
        QStringLiteral("los datos comprimidos de su KML ('%1') están dañados").arg(ShortenedForMessage(fName, 40)));
}

}  // namespace kml
