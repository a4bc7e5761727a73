// SPDX-License-Identifier: GPL-3.0-or-later
// The zip's own structures are read here, as the zip format describes them:
// the end of the central directory, the central directory's entries and the
// local header of the one entry read, with their zip64 forms, which Info-ZIP
// writes when asked (zip -fz) or for a large archive. Only stored and
// deflated entries of a zip of one disk are read.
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
constexpr qint64 Zip64LocatorSize = 20;
constexpr qint64 Zip64EndRecordSize = 56;
constexpr quint16 Zip64ExtraId = 0x0001;
// What a field of 16 or 32 bits holds when its zip64 form has the value.
constexpr quint32 Zip64Mark16 = 0xFFFF;
constexpr quint32 Zip64Mark32 = 0xFFFFFFFF;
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

quint64 Little64(const char* p)
{
    return Little32(p) | static_cast<quint64>(Little32(p + 4)) << 32;
}

// A size or offset of zip64 as this reader takes it: a file of more than
// 2^62 bytes is none that it reads.
qint64 Offset64(const char* p)
{
    const quint64 value = Little64(p);
    return value > (quint64(1) << 62) ? -1 : static_cast<qint64>(value);
}

// Files that an archiver adds beside the ones packed: macOS's copies of a
// file's attributes, in __MACOSX/ and as ._name.
bool IsArchiverCopy(const QString& name)
{
    return name.startsWith(QLatin1String("__MACOSX/")) || name.section(u'/', -1).startsWith(QLatin1String("._"));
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
    qint64 endOffset = fileSize - tailSize + end;
    quint64 entries = Little16(record + 10);
    qint64 directorySize = Little32(record + 12);
    qint64 directoryOffset = Little32(record + 16);
    quint32 disk = Little16(record + 4), directoryDisk = Little16(record + 6);
    // A zip64 end record, found by the locator just before the end record,
    // has the values that the end record's marked fields leave out.
    if (end >= Zip64LocatorSize && std::memcmp(record - Zip64LocatorSize, "PK\x06\x07", 4) == 0) {
        const char* locator = record - Zip64LocatorSize;
        const qint64 at = Offset64(locator + 8);
        char zip64[Zip64EndRecordSize];
        if (Little32(locator + 4) != 0 || Little32(locator + 16) > 1 || at < 0 ||
            at + Zip64EndRecordSize > endOffset - Zip64LocatorSize)
            NotReadable();
        ReadAt(at, zip64, Zip64EndRecordSize);
        if (std::memcmp(zip64, "PK\x06\x06", 4) != 0)
            NotReadable();
        if (disk == Zip64Mark16)
            disk = Little32(zip64 + 16);
        if (directoryDisk == Zip64Mark16)
            directoryDisk = Little32(zip64 + 20);
        if (entries == Zip64Mark16)
            entries = Little64(zip64 + 32);
        if (directorySize == Zip64Mark32)
            directorySize = Offset64(zip64 + 40);
        if (directoryOffset == Zip64Mark32)
            directoryOffset = Offset64(zip64 + 48);
        endOffset = at;
    }
    // Zips of several disks, and zip64 fields without their values.
    if (disk != 0 || directoryDisk != 0 || entries == Zip64Mark16 || directoryOffset == Zip64Mark32 ||
        directorySize == Zip64Mark32 || directorySize < 0 || directoryOffset < 0 ||
        directorySize > LargestDirectory || directoryOffset + directorySize > endOffset)
        NotReadable();

    QByteArray directory(directorySize, Qt::Uninitialized);
    ReadAt(directoryOffset, directory.data(), directorySize);
    Entry chosen;
    Entry firstAtRoot;
    Entry firstInFolder;
    int inFolders = 0;
    qint64 at = 0;
    for (quint64 i = 0; i < entries; ++i) {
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
        ReadZip64Extra(entry, QByteArrayView(header + EntryHeaderSize + nameSize, Little16(header + 30)),
                       Little16(header + 34));
        at = next;
        if (!entry.Name.endsWith(QLatin1String(".kml"), Qt::CaseInsensitive) || IsArchiverCopy(entry.Name))
            continue;
        const bool atRoot = !entry.Name.contains(u'/') && !entry.Name.contains(u'\\');
        if (!atRoot) {
            if (inFolders++ == 0)
                firstInFolder = entry;
            continue;
        }
        if (entry.Name.compare(QLatin1String("doc.kml"), Qt::CaseInsensitive) == 0) {
            chosen = entry;
            break;
        }
        if (firstAtRoot.Name.isEmpty())
            firstAtRoot = entry;
    }
    if (chosen.Name.isEmpty())
        chosen = firstAtRoot;
    // A KML in a folder is read when it is the only one: then there is no
    // doubt which it is.
    if (chosen.Name.isEmpty() && inFolders == 1)
        chosen = firstInFolder;
    if (chosen.Name.isEmpty() && inFolders > 1)
        throw GpxWithoutPoints(
            QStringLiteral("El fichero indicado no es un track correcto: es un KMZ sin KML en su raíz, donde se busca "
                           "doc.kml o el primer .kml, y sus %1 KML en carpetas ('%2'...) no dicen cuál es el "
                           "principal.")
                .arg(inFolders)
                .arg(ShortenedForMessage(firstInFolder.Name, 40)));
    if (chosen.Name.isEmpty())
        throw GpxWithoutPoints(QStringLiteral("El fichero indicado no es un track correcto: es un zip sin "
                                              "ningún fichero KML."));
    Open(chosen);
}

// Takes the values of an entry's marked fields from its zip64 extra field,
// which holds those, in this order, that the entry's header marks. Extra
// fields that do not parse (some tools pad them) are passed over: a field
// left marked refuses the entry only if it is the one read.
void KmzArchive::ReadZip64Extra(Entry& entry, QByteArrayView extra, quint32 disk) const
{
    while (extra.size() >= 4) {
        const quint32 id = Little16(extra.data()), size = Little16(extra.data() + 2);
        if (size > extra.size() - 4)
            return;
        QByteArrayView data = extra.sliced(4, size);
        extra = extra.sliced(4 + size);
        if (id != Zip64ExtraId)
            continue;
        for (qint64* field : {&entry.Size, &entry.Compressed, &entry.Offset}) {
            if (*field != Zip64Mark32 || data.size() < 8)
                continue;
            const qint64 value = Offset64(data.data());
            if (value >= 0)
                *field = value;
            data = data.sliced(8);
        }
        if (disk == Zip64Mark16 && data.size() >= 4 && Little32(data.data()) != 0)
            entry.Offset = Zip64Mark32;  // on another disk: not read
        return;
    }
}

// Gets ready to inflate the entry, refusing what cannot be read before
// anything is inflated.
void KmzArchive::Open(const Entry& entry)
{
    fName = entry.Name;
    const QString named = ShortenedForMessage(fName, 40);
    if (entry.Compressed == Zip64Mark32 || entry.Size == Zip64Mark32 || entry.Offset == Zip64Mark32)
        NotReadable();  // a zip64 field without its value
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
