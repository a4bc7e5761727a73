// SPDX-License-Identifier: GPL-3.0-or-later
// The FIT reader, written from the protocol's public description. A FIT file
// is a header, a run of messages and a CRC; each message is a definition,
// which says for one of 16 local types which global message its data
// messages are and the size and type of each field, or a data message of a
// local type defined before it. The file is read a block at a time and each
// message is looked at where it stands in the block: a million records are
// read in the memory of one block and of the points kept.
#include "formats/FitFile.h"

#include "common/Global.h"
#include "formats/PltFile.h"
#include "formats/TrackFormat.h"
#include "formats/TrackBuilder.h"

#include <QFile>

#include <array>
#include <cstring>
#include <functional>
#include <ios>
#include <new>

namespace {

constexpr qsizetype ShortHeader = 12, LongHeader = 14;
constexpr qint64 CrcSize = 2;
// FIT's times are seconds since 1989-12-31 00:00:00 UTC.
constexpr qint64 FitEpoch = 631065600;

// The global messages and fields the reader takes.
enum : quint16 { SportMessage = 12, RecordMessage = 20, EventMessage = 21, CourseMessage = 31 };
enum : quint8 {
    TimestampField = 253,
    LatField = 0,
    LonField = 1,
    AltitudeField = 2,
    EnhancedAltitudeField = 78,
    EventField = 0,
    EventTypeField = 1,
    SportNameField = 3,
    CourseNameField = 5,
};
constexpr quint64 TimerEvent = 0;
// The event types that stop the timer: stop, stop all, stop and disable,
// stop and disable all.
constexpr quint64 TimerStops[] = {1, 4, 8, 9};

// FIT's base types, by their number (the low five bits of the type byte):
// the size of one value, whether it is a signed or unsigned integer, and
// its value meaning "none".
struct BaseType {
    quint8 Size;
    enum Kind : quint8 { Unsigned, Signed, String, Other } Kind;
    quint64 Invalid;
};
constexpr BaseType BaseTypes[] = {
    {1, BaseType::Unsigned, 0xFF},                 // enum
    {1, BaseType::Signed, 0x7F},                   // sint8
    {1, BaseType::Unsigned, 0xFF},                 // uint8
    {2, BaseType::Signed, 0x7FFF},                 // sint16
    {2, BaseType::Unsigned, 0xFFFF},               // uint16
    {4, BaseType::Signed, 0x7FFFFFFF},             // sint32
    {4, BaseType::Unsigned, 0xFFFFFFFF},           // uint32
    {1, BaseType::String, 0},                      // string
    {4, BaseType::Other, 0},                       // float32
    {8, BaseType::Other, 0},                       // float64
    {1, BaseType::Unsigned, 0},                    // uint8z
    {2, BaseType::Unsigned, 0},                    // uint16z
    {4, BaseType::Unsigned, 0},                    // uint32z
    {1, BaseType::Other, 0},                       // byte
    {8, BaseType::Signed, 0x7FFFFFFFFFFFFFFF},     // sint64
    {8, BaseType::Unsigned, 0xFFFFFFFFFFFFFFFF},   // uint64
    {8, BaseType::Unsigned, 0},                    // uint64z
};
constexpr quint8 BaseTypeCount = sizeof BaseTypes / sizeof BaseTypes[0];

// The CRC of the protocol (CRC-16 with polynomial 0xA001), a byte at a time.
constexpr std::array<quint16, 256> CrcTable()
{
    std::array<quint16, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        quint16 crc = static_cast<quint16>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<quint16>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
        table[byte] = crc;
    }
    return table;
}
constexpr std::array<quint16, 256> CrcOfByte = CrcTable();

quint16 Crc(quint16 crc, const uchar* bytes, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        crc = static_cast<quint16>((crc >> 8) ^ CrcOfByte[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

quint32 Little32(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

bool StartsAsFit(const uchar* header, qsizetype size)
{
    return size >= ShortHeader && (header[0] == ShortHeader || header[0] == LongHeader) &&
           std::memcmp(header + 8, ".FIT", 4) == 0;
}

// A field of a local type that the reader takes: where it is in the data
// message, and its base type. Size 0 when the type has no such field.
struct TakenField {
    quint16 Offset = 0;
    quint8 Size = 0;
    quint8 Type = 0;
};

// What the reader knows of a local type from its definition.
struct Definition {
    bool Defined = false;
    bool BigEndian = false;
    quint16 Global = 0;
    qint64 Size = 0;  // of its data messages after their header, developer fields included
    TakenField Timestamp, Lat, Lon, Altitude, EnhancedAltitude, Event, EventType, Name;
};

// The file's bytes, read a block at a time, with the CRC of those passed.
class Input {
public:
    // `blockRead` is called after each block read from the file.
    Input(QFile& file, std::function<void()> blockRead) : fFile(file), fBlockRead(std::move(blockRead)) {}

    // Whether `size` bytes follow, read from the file as needed.
    bool Has(qint64 size)
    {
        if (fEnd - fPos >= size)
            return true;
        Refill(size);
        return fEnd - fPos >= size;
    }
    // The next bytes, which Has made sure of; valid until Has is called again.
    const uchar* Take(qint64 size)
    {
        const uchar* bytes = Bytes() + fPos;
        fPos += size;
        return bytes;
    }
    bool AtEnd() { return !Has(1); }
    qint64 Offset() const { return fBase + fPos; }

    // The CRC of the bytes taken since the last StartCrc.
    void StartCrc()
    {
        fCrcFrom = fPos;
        fCrc = 0;
    }
    quint16 CrcSoFar()
    {
        fCrc = Crc(fCrc, Bytes() + fCrcFrom, fPos - fCrcFrom);
        fCrcFrom = fPos;
        return fCrc;
    }

private:
    const uchar* Bytes() const { return reinterpret_cast<const uchar*>(fBuffer.constData()); }

    // Keeps the bytes not yet taken, at the front, and reads behind them
    // until `size` of them are there or the file ends.
    void Refill(qint64 size)
    {
        CrcSoFar();
        const qint64 kept = fEnd - fPos;
        if (fBuffer.size() < std::max<qint64>(size, TrackReadBlockSize))
            fBuffer.resize(std::max<qint64>(size, TrackReadBlockSize));
        std::memmove(fBuffer.data(), fBuffer.constData() + fPos, kept);
        fBase += fPos;
        fPos = fCrcFrom = 0;
        fEnd = kept;
        while (fEnd < size && !fFileEnded) {
            const qint64 room = std::min<qint64>(fBuffer.size() - fEnd, TrackReadBlockSize);
            const qint64 read = fFile.read(fBuffer.data() + fEnd, room);
            if (read < 0)
                throw std::ios_base::failure("read");
            fFileEnded = read == 0;
            fEnd += read;
            fBlockRead();
        }
    }

    QFile& fFile;
    std::function<void()> fBlockRead;
    QByteArray fBuffer;
    qint64 fBase = 0;  // where the buffer starts in the file
    qint64 fPos = 0, fEnd = 0;
    qint64 fCrcFrom = 0;
    quint16 fCrc = 0;
    bool fFileEnded = false;
};

class FitReader {
public:
    FitReader(QFile& file, const GpxPointFilter& keep) : fInput(file, [this] { fTrack.BlockRead(); }), fTrack(keep) {}

    GpxTrack Read()
    {
        for (bool first = true; first || !fInput.AtEnd(); first = false)
            ReadFile(first);
        return fTrack.Finish(
            QStringLiteral("El fichero indicado no es un track correcto: no tiene puntos con posición."));
    }

private:
    // One FIT file of the chain, from its header to its CRC.
    void ReadFile(bool first)
    {
        const qint64 start = fInput.Offset();
        fInput.StartCrc();
        if (!fInput.Has(ShortHeader) || !StartsAsFit(fInput.Take(0), ShortHeader)) {
            if (first)
                FailAsTrack(QStringLiteral("no es un fichero FIT"));
            FailAsTrack(QStringLiteral("tras el FIT que acaba en el byte %1 hay datos que no son otro FIT").arg(start));
        }
        const qsizetype headerSize = fInput.Take(0)[0];
        if (!fInput.Has(headerSize))
            Truncated(start + headerSize);
        const uchar* header = fInput.Take(headerSize);
        const qint64 dataEnd = start + headerSize + Little32(header + 4);
        // A header CRC of 0 is one that the writer did not compute.
        const quint16 headerCrc = headerSize == LongHeader ? quint16(header[12] | header[13] << 8) : 0;
        if (headerCrc != 0 && Crc(0, header, ShortHeader) != headerCrc)
            FailAsTrack(QStringLiteral("el FIT está dañado: su cabecera, en el byte %1, no da el CRC que lleva").arg(start));

        fDefinitions = {};
        fHasTime = false;
        fFileHasTrack = false;
        fFileName.clear();
        fFileNameRank = 0;
        while (fInput.Offset() < dataEnd)
            Message(dataEnd);
        const quint16 dataCrc = fInput.CrcSoFar();
        if (!fInput.Has(CrcSize))
            Truncated(dataEnd + CrcSize);
        const uchar* crc = fInput.Take(CrcSize);
        if (quint16(crc[0] | crc[1] << 8) != dataCrc)
            FailAsTrack(QStringLiteral("el FIT está dañado: sus datos no dan el CRC que lleva en el byte %1").arg(dataEnd));
    }

    // The file ends before `end`: said where it ends.
    [[noreturn]] void Truncated(qint64 end)
    {
        while (fInput.Has(1))
            fInput.Take(1);
        FailAsTrack(QStringLiteral("el FIT está incompleto: se acaba en el byte %1, y su cabecera dice que llega "
                                   "hasta el %2")
                        .arg(fInput.Offset())
                        .arg(end));
    }

    // Makes sure that the `size` bytes of the message that starts at `start`
    // are there, within the data.
    void Need(qint64 size, qint64 start, qint64 dataEnd)
    {
        if (fInput.Offset() + size > dataEnd)
            FailAsTrack(QStringLiteral("el FIT está dañado: el mensaje del byte %1 pasa del final de sus datos "
                                       "(byte %2)")
                            .arg(start)
                            .arg(dataEnd));
        if (!fInput.Has(size))
            Truncated(dataEnd + CrcSize);
    }

    void Message(qint64 dataEnd)
    {
        const qint64 start = fInput.Offset();
        Need(1, start, dataEnd);
        const uchar header = *fInput.Take(1);
        if (header & 0x80) {
            // A compressed timestamp: five bits of seconds after the last
            // time given, for one of the first four local types.
            Data(header >> 5 & 3, start, dataEnd, header & 0x1F);
        } else if (header & 0x40) {
            Define(header & 0x0F, header & 0x20, start, dataEnd);
        } else {
            Data(header & 0x0F, start, dataEnd, -1);
        }
    }

    void Define(int local, bool developerFields, qint64 start, qint64 dataEnd)
    {
        Need(5, start, dataEnd);
        const uchar* fixed = fInput.Take(5);
        if (fixed[1] > 1)
            FailAsTrack(QStringLiteral("el FIT está dañado: la definición del byte %1 no dice si sus números son "
                                       "little- o big-endian")
                            .arg(start));
        Definition definition;
        definition.Defined = true;
        definition.BigEndian = fixed[1] == 1;
        definition.Global = definition.BigEndian ? quint16(fixed[2] << 8 | fixed[3]) : quint16(fixed[2] | fixed[3] << 8);
        const int fieldCount = fixed[4];
        Need(3 * fieldCount, start, dataEnd);
        const uchar* fields = fInput.Take(3 * fieldCount);
        for (int i = 0; i < fieldCount; ++i) {
            const uchar* field = fields + 3 * i;
            if (TakenField* taken = Taken(definition, field[0])) {
                const quint8 type = field[2] & 0x1F;
                const bool string = taken == &definition.Name;
                // A field of another type than the one the reader knows it
                // by is not the same field: it is passed over.
                if (type < BaseTypeCount && (BaseTypes[type].Kind == BaseType::String) == string &&
                    BaseTypes[type].Kind != BaseType::Other) {
                    if (field[1] == 0 || field[1] % BaseTypes[type].Size != 0)
                        FailAsTrack(QStringLiteral("la definición del byte %1 da al campo %2 del mensaje %3 un tamaño "
                                                   "de %4 bytes, que no cabe en su tipo")
                                        .arg(start)
                                        .arg(field[0])
                                        .arg(definition.Global)
                                        .arg(field[1]));
                    *taken = {static_cast<quint16>(definition.Size), field[1], type};
                }
            }
            definition.Size += field[1];
        }
        if (developerFields) {
            Need(1, start, dataEnd);
            const int developerCount = *fInput.Take(1);
            Need(3 * developerCount, start, dataEnd);
            const uchar* developer = fInput.Take(3 * developerCount);
            for (int i = 0; i < developerCount; ++i)
                definition.Size += developer[3 * i + 1];
        }
        fDefinitions[local] = definition;
    }

    // The field of `definition` that field number `number` is, when the
    // reader takes it.
    static TakenField* Taken(Definition& definition, quint8 number)
    {
        if (number == TimestampField)
            return &definition.Timestamp;
        switch (definition.Global) {
        case RecordMessage:
            switch (number) {
            case LatField: return &definition.Lat;
            case LonField: return &definition.Lon;
            case AltitudeField: return &definition.Altitude;
            case EnhancedAltitudeField: return &definition.EnhancedAltitude;
            default: return nullptr;
            }
        case EventMessage:
            return number == EventField ? &definition.Event : number == EventTypeField ? &definition.EventType : nullptr;
        case SportMessage: return number == SportNameField ? &definition.Name : nullptr;
        case CourseMessage: return number == CourseNameField ? &definition.Name : nullptr;
        default: return nullptr;
        }
    }

    // A data message of local type `local`, with the seconds of its
    // compressed timestamp (-1 for a normal header).
    void Data(int local, qint64 start, qint64 dataEnd, int timeOffset)
    {
        const Definition& definition = fDefinitions[local];
        if (!definition.Defined)
            FailAsTrack(QStringLiteral("el mensaje del byte %1 es del tipo local %2, que no se ha definido antes")
                            .arg(start)
                            .arg(local));
        Need(definition.Size, start, dataEnd);
        const uchar* data = fInput.Take(definition.Size);
        quint64 timestamp = 0;
        bool timed = false;
        if (timeOffset >= 0 && fHasTime) {
            // The offset is of the last time's five low bits, rolled over
            // when it is below them.
            timestamp = (fLastTime & ~quint64(0x1F)) + timeOffset;
            if (timestamp < fLastTime)
                timestamp += 0x20;
            timed = true;
        } else if (Value(definition, data, definition.Timestamp, timestamp)) {
            timed = true;
        }
        // A time past FIT's 32 bits is none.
        timed = timed && timestamp <= 0xFFFFFFFF;
        if (timed) {
            fLastTime = timestamp;
            fHasTime = true;
        }
        switch (definition.Global) {
        case RecordMessage: Record(definition, data, timed ? &timestamp : nullptr); break;
        case EventMessage: Event(definition, data); break;
        case SportMessage: Name(definition, data, 1); break;
        case CourseMessage: Name(definition, data, 2); break;
        default: break;
        }
    }

    // The first value of an integer field, false when it is absent or says
    // none.
    static bool Value(const Definition& definition, const uchar* data, const TakenField& field, quint64& value)
    {
        if (field.Size == 0)
            return false;
        const BaseType& type = BaseTypes[field.Type];
        const uchar* p = data + field.Offset;
        quint64 raw = 0;
        for (int i = 0; i < type.Size; ++i)
            raw |= quint64(p[definition.BigEndian ? type.Size - 1 - i : i]) << (8 * i);
        if (raw == type.Invalid)
            return false;
        if (type.Kind == BaseType::Signed && type.Size < 8 && raw >> (8 * type.Size - 1))
            raw |= ~quint64(0) << (8 * type.Size);  // sign-extended
        value = raw;
        return true;
    }

    void Record(const Definition& definition, const uchar* data, const quint64* timestamp)
    {
        quint64 lat = 0, lon = 0;
        if (!Value(definition, data, definition.Lat, lat) || !Value(definition, data, definition.Lon, lon))
            return;
        const auto latSemicircles = static_cast<qint64>(lat), lonSemicircles = static_cast<qint64>(lon);
        // Semicircles: 2^31 of them make 180 degrees. A latitude beyond the
        // poles, or a value of another size than 32 bits, is no position.
        constexpr qint64 Half = qint64(1) << 31;
        if (latSemicircles < -Half / 2 || latSemicircles > Half / 2 || lonSemicircles < -Half || lonSemicircles >= Half)
            return;
        if (!fFileHasTrack) {
            fTrack.StartTrack(fFileName);
            fFileHasTrack = true;
        }
        Packed point;
        point.Lat = static_cast<qint32>(latSemicircles);
        point.Lon = static_cast<qint32>(lonSemicircles);
        quint64 altitude = 0;
        if ((Value(definition, data, definition.EnhancedAltitude, altitude) ||
             Value(definition, data, definition.Altitude, altitude)) &&
            altitude < NoValue)
            point.Altitude = static_cast<quint32>(altitude);
        if (timestamp)
            point.Time = static_cast<quint32>(*timestamp);
        GpxTrack::Position position;
        position.Lat = DegreesOf(point.Lat);
        position.Lon = DegreesOf(point.Lon);
        fTrack.AddPacked(QByteArrayView(reinterpret_cast<const char*>(&point), sizeof point), &Unpack, position);
    }

    // A point as the track holds it until it is written: the values of its
    // record, 16 bytes where its trkpt takes about 100.
    struct Packed {
        qint32 Lat = 0, Lon = 0;         // semicircles
        quint32 Altitude = NoValue;      // as FIT writes it
        quint32 Time = NoValue;          // FIT seconds
    };
    static constexpr quint32 NoValue = 0xFFFFFFFF;

    static void Unpack(const char* stored, GpxPointList::Texts& texts)
    {
        Packed point;
        std::memcpy(&point, stored, sizeof point);
        char* room = texts.Room;
        double ignored = 0;
        texts.Lat = Degrees(point.Lat, room, ignored);
        room += texts.Lat.size();
        texts.Lon = Degrees(point.Lon, room, ignored);
        room += texts.Lon.size();
        if (point.Altitude != NoValue) {
            texts.Ele = Altitude(point.Altitude, room);
            room += texts.Ele.size();
        }
        if (point.Time != NoValue)
            texts.Time = Time(point.Time, room);
    }

    // The degrees that the text of `semicircles` reads as.
    static double DegreesOf(qint64 semicircles)
    {
        char text[24];
        double degrees = 0;
        Degrees(semicircles, text, degrees);
        return degrees;
    }

    void Event(const Definition& definition, const uchar* data)
    {
        quint64 event = 0, type = 0;
        if (!Value(definition, data, definition.Event, event) || event != TimerEvent ||
            !Value(definition, data, definition.EventType, type))
            return;
        for (const quint64 stop : TimerStops)
            if (type == stop)
                fTrack.StartSegment();
    }

    // A name for the track of this FIT file: a course's name comes before a
    // sport's (`rank`).
    void Name(const Definition& definition, const uchar* data, int rank)
    {
        if (definition.Name.Size == 0 || rank < fFileNameRank)
            return;
        const char* text = reinterpret_cast<const char*>(data + definition.Name.Offset);
        const QString name = QString::fromUtf8(text, qstrnlen(text, definition.Name.Size)).trimmed();
        if (name.isEmpty())
            return;
        fFileName = name;
        fFileNameRank = rank;
        if (fFileHasTrack)
            fTrack.NameTrack(name);
    }

    // Semicircles in degrees, with 9 decimals: enough to give back the
    // semicircles (one is 0.0000000838 degrees), and what GPSBabel writes.
    // The decimals are rounded half up from the exact value (2^31
    // semicircles are 180 degrees: one is 87890625 / 2^20 billionths), and
    // `degrees` is what reading the text gives.
    static QByteArrayView Degrees(qint64 semicircles, char* text, double& degrees)
    {
        const quint64 magnitude = static_cast<quint64>(semicircles < 0 ? -semicircles : semicircles);
        const quint64 billionths = (magnitude * 87890625 + (quint64(1) << 19)) >> 20;
        degrees = static_cast<double>(billionths) / 1e9;
        char* p = text;
        if (semicircles < 0 && billionths != 0) {
            *p++ = '-';
            degrees = -degrees;
        }
        p = Digits(p, billionths / 1000000000, 1);
        *p++ = '.';
        p = Digits(p, billionths % 1000000000, 9);
        return QByteArrayView(text, p - text);
    }

    // A FIT altitude, metres of a fifth plus 500, in metres with the one
    // decimal it has, or none when it is 0.
    static QByteArrayView Altitude(quint64 raw, char* text)
    {
        const qint64 tenths = static_cast<qint64>(raw) * 2 - 5000;
        const quint64 magnitude = static_cast<quint64>(tenths < 0 ? -tenths : tenths);
        char* p = text;
        if (tenths < 0)
            *p++ = '-';
        p = Digits(p, magnitude / 10, 1);
        if (magnitude % 10 != 0) {
            *p++ = '.';
            *p++ = static_cast<char>('0' + magnitude % 10);
        }
        return QByteArrayView(text, p - text);
    }

    // A FIT time as GPX writes it, in UTC: 2024-05-01T10:00:05Z.
    static QByteArrayView Time(quint64 timestamp, char* text)
    {
        const qint64 seconds = FitEpoch + static_cast<qint64>(timestamp);
        const qint64 days = seconds / 86400, inDay = seconds % 86400;
        // Days since 1970-01-01 to a civil date (H. Hinnant's algorithm).
        const qint64 z = days + 719468;
        const qint64 era = z / 146097;
        const qint64 dayOfEra = z - era * 146097;
        const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const qint64 mp = (5 * dayOfYear + 2) / 153;
        const qint64 day = dayOfYear - (153 * mp + 2) / 5 + 1;
        const qint64 month = mp < 10 ? mp + 3 : mp - 9;
        const qint64 year = yearOfEra + era * 400 + (month <= 2);
        char* p = text;
        p = Digits(p, static_cast<quint64>(year), 4);
        *p++ = '-';
        p = Digits(p, static_cast<quint64>(month), 2);
        *p++ = '-';
        p = Digits(p, static_cast<quint64>(day), 2);
        *p++ = 'T';
        p = Digits(p, static_cast<quint64>(inDay / 3600), 2);
        *p++ = ':';
        p = Digits(p, static_cast<quint64>(inDay / 60 % 60), 2);
        *p++ = ':';
        p = Digits(p, static_cast<quint64>(inDay % 60), 2);
        *p++ = 'Z';
        return QByteArrayView(text, p - text);
    }

    // `value` in decimal, with at least `width` digits.
    static char* Digits(char* p, quint64 value, int width)
    {
        char reversed[20];
        int count = 0;
        do {
            reversed[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (; count < width; --width)
            *p++ = '0';
        while (count > 0)
            *p++ = reversed[--count];
        return p;
    }

    Input fInput;
    formats::TrackBuilder fTrack;
    std::array<Definition, 16> fDefinitions;
    quint64 fLastTime = 0;
    bool fHasTime = false;
    bool fFileHasTrack = false;  // the FIT file being read has started a track
    QString fFileName;           // of its track
    int fFileNameRank = 0;
};

}  // namespace

bool IsFitFile(const QString& path)
{
    QFile file;
    if (!OpenPlainFile(file, path))
        return false;
    const QByteArray start = file.read(ShortHeader);
    return StartsAsFit(reinterpret_cast<const uchar*>(start.constData()), start.size());
}

GpxTrack LoadFitTrack(const QString& path, const GpxPointFilter& keep)
{
    return ReadTrackFile(path, [&](QFile& file) {
        FitReader reader(file, keep);
        return reader.Read();
    });
}
