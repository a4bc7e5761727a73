// SPDX-License-Identifier: GPL-3.0-or-later
// FIT files as units write them, made by a small writer of the protocol
// that only the tests and the benchmarks use, each beside the GPX track that
// holds the same tracks, segments and points. The GPX side is written here
// with Qt's own number and date texts, not with the reader's.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <cstring>
#include <map>
#include <vector>

namespace fitcases {

// FIT's base types that the writer uses.
enum Type : quint8 { Enum = 0x00, UInt8 = 0x02, UInt16 = 0x84, SInt32 = 0x85, UInt32 = 0x86, String = 0x07, Bytes = 0x0D };

struct Field {
    quint8 Number, Size, Type;
};

// A value of a data message's field: an integer, or a string.
struct Value {
    Value(qint64 number) : Number(number) {}
    Value(int number) : Number(number) {}  // 0 is no null text
    Value(const char* text) : Text(text), IsText(true) {}
    qint64 Number = 0;
    QByteArray Text;
    bool IsText = false;
};

// The CRC of the protocol.
inline quint16 Crc(const QByteArray& bytes, quint16 crc = 0)
{
    for (const char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<quint16>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

inline void AppendInteger(QByteArray& out, quint64 value, int size, bool bigEndian)
{
    for (int i = 0; i < size; ++i)
        out += static_cast<char>(value >> (8 * (bigEndian ? size - 1 - i : i)));
}

class Writer {
public:
    // A header of 12 or 14 bytes; the longer one with its CRC, or 0.
    explicit Writer(int headerSize = 14, bool headerCrc = true) : fHeaderSize(headerSize), fHeaderCrc(headerCrc) {}

    void Define(int local, quint16 global, const std::vector<Field>& fields, bool bigEndian = false,
                const std::vector<quint8>& developerSizes = {})
    {
        fData += static_cast<char>(0x40 | (developerSizes.empty() ? 0 : 0x20) | local);
        fData += '\0';
        fData += static_cast<char>(bigEndian);
        AppendInteger(fData, global, 2, bigEndian);
        fData += static_cast<char>(fields.size());
        for (const Field& field : fields)
            for (const quint8 byte : {field.Number, field.Size, field.Type})
                fData += static_cast<char>(byte);
        if (!developerSizes.empty()) {
            fData += static_cast<char>(developerSizes.size());
            for (size_t i = 0; i < developerSizes.size(); ++i)
                for (const quint8 byte : {static_cast<quint8>(i), developerSizes[i], quint8(0)})
                    fData += static_cast<char>(byte);
        }
        fDefinitions[local] = {fields, bigEndian};
    }

    // A data message; `developer` holds the bytes of its developer fields.
    void Data(int local, const std::vector<Value>& values, const QByteArray& developer = {})
    {
        fData += static_cast<char>(local);
        Values(local, values, developer);
    }

    // A data message with a compressed timestamp header (local types 0 to 3).
    void Compressed(int local, int seconds, const std::vector<Value>& values)
    {
        fData += static_cast<char>(0x80 | local << 5 | (seconds & 0x1F));
        Values(local, values, {});
    }

    void Raw(const QByteArray& bytes) { fData += bytes; }
    // Where the next message starts in the file.
    qsizetype Offset() const { return fHeaderSize + fData.size(); }

    QByteArray File() const
    {
        QByteArray file;
        file += static_cast<char>(fHeaderSize);
        file += static_cast<char>(0x20);  // protocol 2.0
        AppendInteger(file, 2132, 2, false);
        AppendInteger(file, static_cast<quint64>(fData.size()), 4, false);
        file += ".FIT";
        if (fHeaderSize == 14)
            AppendInteger(file, fHeaderCrc ? Crc(file) : 0, 2, false);
        file += fData;
        AppendInteger(file, Crc(file), 2, false);
        return file;
    }

private:
    struct Defined {
        std::vector<Field> Fields;
        bool BigEndian = false;
    };

    void Values(int local, const std::vector<Value>& values, const QByteArray& developer)
    {
        const Defined& defined = fDefinitions.at(local);
        for (size_t i = 0; i < defined.Fields.size(); ++i) {
            const Field& field = defined.Fields[i];
            const Value& value = values.at(i);
            if (value.IsText) {
                fData += value.Text.leftJustified(field.Size, '\0', true);
                continue;
            }
            constexpr int TypeSizes[] = {1, 1, 1, 2, 2, 4, 4, 1, 4, 8, 1, 2, 4, 1, 8, 8, 8};
            const int typeSize = TypeSizes[field.Type & 0x1F];
            AppendInteger(fData, static_cast<quint64>(value.Number), typeSize, defined.BigEndian);
            for (int rest = typeSize; rest < field.Size; ++rest)
                fData += '\xFF';
        }
        fData += developer;
    }

    int fHeaderSize;
    bool fHeaderCrc;
    QByteArray fData;
    std::map<int, Defined> fDefinitions;
};

// FIT's messages and fields that the cases use.
enum : quint16 { FileId = 0, Sport = 12, Lap = 19, Record = 20, Event = 21, Course = 31, CoursePoint = 32 };
constexpr qint64 NoPosition = 0x7FFFFFFF;
constexpr qint64 NoAltitude16 = 0xFFFF;
constexpr qint64 NoTime = 0xFFFFFFFF;
constexpr qint64 FitEpoch = 631065600;

// A point as a record gives it: semicircles, an altitude as FIT writes it
// (metres plus 500, in fifths) or -1, and FIT seconds or -1.
struct Point {
    qint64 Lat, Lon;
    qint64 Altitude = -1;
    qint64 Time = -1;

    QByteArray Trkpt() const
    {
        QByteArray text = "<trkpt lat=\"" + Degrees(Lat) + "\" lon=\"" + Degrees(Lon) + "\"";
        if (Altitude < 0 && Time < 0)
            return text + "/>";
        text += ">";
        if (Altitude >= 0)
            text += "<ele>" + QByteArray::number((Altitude * 2 - 5000) / 10.0, 'f', QLocale::FloatingPointShortest) +
                    "</ele>";
        if (Time >= 0)
            text += "<time>" + QDateTime::fromSecsSinceEpoch(Time + FitEpoch, Qt::UTC).toString(Qt::ISODate).toLatin1() +
                    "</time>";
        return text + "</trkpt>";
    }
    static QByteArray Degrees(qint64 semicircles)
    {
        return QByteArray::number(static_cast<double>(semicircles) * (180.0 / 2147483648.0), 'f', 9);
    }
};
using Segment = QList<Point>;

struct Track {
    QByteArray Name;
    QList<Segment> Segments;
};

// `count` points 100 to 250 m apart from (lat, lon) in semicircles, heading
// north-east, every `seconds` from `time`, with altitudes.
inline Segment Walk(int count, qint64 lat, qint64 lon, qint64 time = 1083492000, int seconds = 5)
{
    Segment walk;
    for (int i = 0; i < count; ++i) {
        walk.append({lat, lon, 3250 + (i * 37) % 900, time});
        lat += 9000 + (i * 7919) % 9000;
        lon += 6000 + (i * 104729) % 12000;
        time += seconds;
    }
    return walk;
}

// The GPX 1.1 file of those tracks.
inline QByteArray Gpx(const QList<Track>& tracks)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"prueba\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (const Track& track : tracks) {
        text += "<trk>";
        if (!track.Name.isEmpty())
            text += "<name>" + track.Name + "</name>";
        for (const Segment& segment : track.Segments) {
            text += "\n<trkseg>";
            for (const Point& point : segment)
                text += "\n" + point.Trkpt();
            text += "\n</trkseg>";
        }
        text += "</trk>\n";
    }
    return text + "</gpx>\n";
}

// The usual start of an activity: its file_id, and the sport by its name.
inline void StartActivity(Writer& fit, const char* sportName = "Senderismo", bool bigEndian = false)
{
    fit.Define(0, FileId, {{0, 1, Enum}, {1, 2, UInt16}, {4, 4, UInt32}}, bigEndian);
    fit.Data(0, {4, 1, 1083492000});
    fit.Define(0, Sport, {{0, 1, Enum}, {3, 16, String}}, bigEndian);
    fit.Data(0, {17, sportName});
}

// The fields of a record as most units define them.
inline const std::vector<Field> RecordFields = {{253, 4, UInt32}, {0, 4, SInt32}, {1, 4, SInt32}, {78, 4, UInt32},
                                                {3, 1, UInt8}};

inline std::vector<Value> RecordValues(const Point& point)
{
    return {point.Time < 0 ? NoTime : point.Time, point.Lat, point.Lon, point.Altitude < 0 ? NoTime : point.Altitude,
            120};
}

inline void Records(Writer& fit, int local, const Segment& points)
{
    for (const Point& point : points)
        fit.Data(local, RecordValues(point));
}

inline void TimerEvent(Writer& fit, int local, qint64 time, int type)
{
    fit.Define(local, Event, {{253, 4, UInt32}, {0, 1, Enum}, {1, 1, Enum}});
    fit.Data(local, {time, 0, type});
}

struct Case {
    const char* Name;
    QByteArray Fit;
    QList<Track> Tracks;  // what it holds, as a GPX holds it
    const char* PointsPerPart = "250";
    // GPSBabel reads it as we do: it keeps a latitude beyond the poles,
    // which no GPX reader takes, and reads the first file of a chain only.
    bool GpsBabelAgrees = true;
};

inline QList<Case> Cases()
{
    QList<Case> cases;
    // Madrid's Retiro, in semicircles; the first latitude is one whose
    // degrees end in a 5 at the tenth decimal, which rounds up.
    constexpr qint64 Lat = qint64(963) << 19, Lon = -44150000;
    {
        const Segment walk = Walk(400, Lat, Lon);
        Writer fit;
        StartActivity(fit);
        fit.Define(1, Record, RecordFields);
        Records(fit, 1, walk);
        cases.append({"little-endian, a header of 14 bytes", fit.File(), {{"Senderismo", {walk}}}});
    }
    {
        Segment walk = Walk(300, Lat, Lon);
        Writer fit(12);
        StartActivity(fit, "Ciclismo", true);
        fit.Define(3, Record, {{253, 4, UInt32}, {0, 4, SInt32}, {1, 4, SInt32}, {2, 2, UInt16}}, true);
        for (int i = 0; i < walk.size(); ++i) {
            walk[i].Altitude = i % 7 == 3 ? -1 : 2600 + i;  // some without altitude
            fit.Data(3, {walk[i].Time, walk[i].Lat, walk[i].Lon, walk[i].Altitude < 0 ? NoAltitude16 : walk[i].Altitude});
        }
        cases.append({"big-endian, a header of 12 bytes", fit.File(), {{"Ciclismo", {walk}}}, "100"});
    }
    {
        // A full time, then records of two seconds each whose five bits of
        // seconds roll over; an event between them gives a time too.
        Segment walk = Walk(300, Lat, Lon, 1083492030, 2);
        Writer fit(14, false);
        StartActivity(fit);
        fit.Define(1, Record, RecordFields);
        fit.Data(1, RecordValues(walk[0]));
        fit.Define(2, Record, {{0, 4, SInt32}, {1, 4, SInt32}, {78, 4, UInt32}});
        for (int i = 1; i < walk.size(); ++i) {
            if (i == 150) {
                walk[i].Time += 40;
                fit.Define(3, Event, {{253, 4, UInt32}, {0, 1, Enum}, {1, 1, Enum}});
                fit.Data(3, {walk[i].Time - 1, 3, 3});  // a marker, no timer event
            }
            if (i > 150)
                walk[i].Time += 40;
            fit.Compressed(2, static_cast<int>(walk[i].Time & 0x1F), {walk[i].Lat, walk[i].Lon, walk[i].Altitude});
        }
        cases.append({"compressed timestamps", fit.File(), {{"Senderismo", {walk}}}});
    }
    {
        // Local type 0 is file_id, sport, record, event and record again,
        // the last with its fields in another order and an altitude of 16 bits.
        const Segment walk = Walk(300, Lat, Lon);
        Writer fit;
        StartActivity(fit, "Trail");
        fit.Define(0, Record, RecordFields);
        Records(fit, 0, walk.first(120));
        fit.Define(0, Event, {{253, 4, UInt32}, {0, 1, Enum}, {1, 1, Enum}});
        fit.Data(0, {walk[119].Time, 3, 3});
        fit.Define(0, Record, {{1, 4, SInt32}, {2, 2, UInt16}, {0, 4, SInt32}, {253, 4, UInt32}});
        for (const Point& point : walk.sliced(120))
            fit.Data(0, {point.Lon, point.Altitude, point.Lat, point.Time});
        cases.append({"a local type redefined", fit.File(), {{"Trail", {walk}}}});
    }
    {
        // Developer fields and their descriptions, fields of numbers the
        // reader does not know, and a message of a number it does not know.
        const Segment walk = Walk(300, Lat, Lon);
        Writer fit;
        StartActivity(fit);
        fit.Define(4, 207, {{0, 16, Bytes}, {3, 1, UInt8}});
        fit.Data(4, {0, 0});
        fit.Define(5, 206, {{0, 1, UInt8}, {1, 1, UInt8}, {2, 1, UInt8}, {3, 12, String}});
        fit.Data(5, {0, 0, 2, "potencia"});
        fit.Define(6, 65280, {{0, 200, Bytes}, {7, 3, UInt8}});
        fit.Data(6, {1, 2});
        fit.Define(1, Record,
                   {{253, 4, UInt32}, {200, 7, Bytes}, {0, 4, SInt32}, {1, 4, SInt32}, {78, 4, UInt32}, {251, 3, UInt8}},
                   false, {2, 5, 1});
        for (const Point& point : walk)
            fit.Data(1, {point.Time, 7, point.Lat, point.Lon, point.Altitude, 9}, QByteArray("\x10\x01\x7F\x00\x00\x00\x00\x02", 8));
        cases.append({"developer fields and unknown fields", fit.File(), {{"Senderismo", {walk}}}});
    }
    {
        // The timer stopped and started again twice: three segments. The
        // records while it is stopped have no position.
        const Segment walk = Walk(330, Lat, Lon);
        Writer fit;
        StartActivity(fit);
        fit.Define(1, Record, RecordFields);
        Records(fit, 1, walk.first(100));
        TimerEvent(fit, 2, walk[99].Time + 1, 4);  // stop all
        fit.Data(1, {walk[99].Time + 2, NoPosition, NoPosition, NoTime, 100});
        TimerEvent(fit, 2, walk[100].Time - 1, 0);  // start
        Records(fit, 1, walk.sliced(100, 130));
        TimerEvent(fit, 2, walk[229].Time + 1, 1);  // stop
        TimerEvent(fit, 2, walk[230].Time - 1, 0);
        Records(fit, 1, walk.sliced(230));
        cases.append({"a timer pause", fit.File(), {{"Senderismo", {walk.first(100), walk.sliced(100, 130), walk.sliced(230)}}}});
    }
    {
        // Records without a position (or half of one), or with a latitude
        // beyond the poles, are passed over; some lack a time or an altitude.
        Segment walk = Walk(300, Lat, Lon);
        Writer fit;
        StartActivity(fit);
        fit.Define(1, Record, RecordFields);
        for (int i = 0; i < walk.size(); ++i) {
            if (i % 10 == 4)
                walk[i].Time = -1;
            if (i % 10 == 6)
                walk[i].Altitude = -1;
            fit.Data(1, RecordValues(walk[i]));
            if (i % 25 == 0) {
                fit.Data(1, {walk[i].Time + 1, NoPosition, NoPosition, 3000, 0});
                fit.Data(1, {walk[i].Time + 1, walk[i].Lat, NoPosition, 3000, 0});
                fit.Data(1, {walk[i].Time + 1, (qint64(1) << 30) + 5, walk[i].Lon, 3000, 0});
            }
        }
        cases.append({"invalid positions", fit.File(), {{"Senderismo", {walk}}}, "250", false});
    }
    {
        // A course: its name names it, its laps and course points are not
        // points of the track.
        const Segment walk = Walk(300, Lat, Lon);
        Writer fit;
        fit.Define(0, FileId, {{0, 1, Enum}, {1, 2, UInt16}});
        fit.Data(0, {6, 255});
        fit.Define(1, Course, {{4, 1, Enum}, {5, 24, String}});
        fit.Data(1, {17, "Vuelta al Retiro"});
        fit.Define(2, Lap, {{253, 4, UInt32}, {3, 4, SInt32}, {4, 4, SInt32}, {5, 4, SInt32}, {6, 4, SInt32}});
        fit.Data(2, {walk[0].Time, walk[0].Lat, walk[0].Lon, walk.last().Lat, walk.last().Lon});
        fit.Define(3, Record, {{253, 4, UInt32}, {0, 4, SInt32}, {1, 4, SInt32}, {2, 2, UInt16}});
        fit.Define(4, CoursePoint, {{1, 4, UInt32}, {2, 4, SInt32}, {3, 4, SInt32}, {5, 1, Enum}, {6, 16, String}});
        for (int i = 0; i < walk.size(); ++i) {
            fit.Data(3, {walk[i].Time, walk[i].Lat, walk[i].Lon, walk[i].Altitude});
            if (i % 50 == 10)
                fit.Data(4, {walk[i].Time, walk[i].Lat + 500, walk[i].Lon + 500, 0, "Fuente"});
        }
        cases.append({"a course with course points", fit.File(), {{"Vuelta al Retiro", {walk}}}});
    }
    {
        // Two FIT files, one after the other: two tracks.
        const Segment there = Walk(200, Lat, Lon), back = Walk(150, Lat + 2000000, Lon + 3000000, 1083600000);
        Writer first, second(12);
        StartActivity(first, "Ida");
        first.Define(1, Record, RecordFields);
        Records(first, 1, there);
        StartActivity(second, "Vuelta");
        second.Define(5, Record, RecordFields);
        Records(second, 5, back);
        cases.append({"a chained file", first.File() + second.File(), {{"Ida", {there}}, {"Vuelta", {back}}}, "250", false});
    }
    return cases;
}

// A FIT activity of `count` points, as fast as a writer gives it: for the
// benchmarks.
inline QByteArray LongActivity(int count)
{
    Writer fit;
    StartActivity(fit);
    fit.Define(1, Record, RecordFields);
    Records(fit, 1, Walk(count, qint64(963) << 19, -44150000, 1083492000, 1));
    return fit.File();
}

}  // namespace fitcases
