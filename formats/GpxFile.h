// SPDX-License-Identifier: GPL-3.0-or-later
// GPX tracks: recognised by their content whatever their name, read as a
// stream into the points that the runs need, each point kept as the XML text
// it stood as, so that what it carries can be written again.
#pragma once

#include "common/Global.h"
#include "formats/PltFile.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

inline constexpr QStringView Gpx10Namespace = u"http://www.topografix.com/GPX/1/0";
inline constexpr QStringView Gpx11Namespace = u"http://www.topografix.com/GPX/1/1";

// A prefix bound to a namespace URI.
struct GpxNamespace {
    QString Prefix;
    QString Uri;
    bool operator==(const GpxNamespace&) const = default;
};

// The text of many points, one after the other in large blocks, so that a
// million points cost a few allocations and a few bytes each beside their
// text. Blocks can be let go from the front as the points are written out.
//
// Points read from another format (KML) are held as their values only, about
// half a byte a character, and written out as a trkpt when asked for: such a
// file says a point in a third of the bytes its trkpt takes, and a division
// holds every point before it writes the first part. A binary format (FIT)
// holds each point packed as its reader gives it, all of one size, which its
// reader's unpacker turns into the texts of the trkpt. A list holds points of
// one kind only.
class GpxPointList {
public:
    // The texts of a packed point's trkpt, as an unpacker gives them: each a
    // view into `Room` or into static text (`Ele` and `Time` may be empty).
    struct Texts {
        QByteArrayView Lat, Lon, Ele, Time;
        char Room[128];
    };
    using Unpacker = void (*)(const char* packed, Texts& texts);

    // The texts of a point that need no XML reading: each made only of the
    // characters of numbers and times ("0123456789-.:TZ+"), which a trkpt
    // holds as they stand, with nothing to unescape or trim.
    struct PlainTexts {
        QByteArrayView Lat, Lon, Ele, Time;
        char Room[4][128];
    };

    qsizetype Count() const { return fUnpack ? fPackedCount : static_cast<qsizetype>(fStarts.size()); }
    // The texts of point `index` when it is held as values or packed and its
    // texts are all plain, as GpxPointFieldsReader would read them from its
    // element; false for any other point.
    bool Plain(qsizetype index, PlainTexts& texts) const;
    // The element of point `index`, as it stood or as it is written out.
    QByteArray Point(qsizetype index) const;
    void AppendPointTo(qsizetype index, QByteArray& text) const;
    void Append(QByteArrayView text);  // copies the text
    // Appends a trkpt of these values (`ele` and `time` may be empty), each
    // text as it goes between the quotes or the tags.
    void AppendValues(QByteArrayView lat, QByteArrayView lon, QByteArrayView ele, QByteArrayView time);
    // Appends a packed point: of the same size as the others of the list,
    // and unpacked by the same `unpack`.
    void AppendPacked(QByteArrayView packed, Unpacker unpack);
    // Appends a point of `size` bytes, which `write(char* place)` writes.
    template <typename Write>
    void AppendWritten(qsizetype size, Write write)
    {
        write(Place(size));
    }
    // Lets go of the blocks that hold only points before `index`.
    void ReleaseBefore(qsizetype index);
    void Clear();

private:
    // Room for a point of `size` bytes at the end, counted as appended.
    char* Place(qsizetype size);
    // Where the bytes of point `index` start and end.
    QByteArrayView Stored(qsizetype index) const;

    struct Block {
        std::unique_ptr<char[]> Text;
        qsizetype Size = 0, Used = 0;
        qsizetype FirstPoint = 0;
    };
    std::vector<Block> fBlocks;
    qsizetype fReleased = 0;          // blocks before this one are gone
    std::vector<quint32> fStarts;     // where each point starts in its block; none when packed
    bool fValues = false;             // the points are values, not text
    Unpacker fUnpack = nullptr;       // the points are packed, fPackedSize bytes each
    qsizetype fPackedSize = 0, fPackedCount = 0;
};

// The points of a GPX file: every trkpt of every trkseg of every trk in file
// order, or, in a file without track points, every rtept of its routes.
struct GpxTrack {
    struct Position {
        double Lat = 0;  // degrees, north positive
        double Lon = 0;  // degrees, east positive
    };
    // A trk, or a rte when the routes are the points.
    struct Track {
        qsizetype FirstPoint = 0;  // where its points start
        QString Name;              // blanks at either end left out; empty without one
        // Its own elements but its name and its segments or points (cmt,
        // desc, type, number, extensions...), each as it stood in the source,
        // in UTF-8, and in the order of the source.
        std::vector<QByteArray> Elements;
    };

    // Each point as its element stood in the source (trkpt or rtept), in
    // UTF-8, declaring the prefixes it uses that the root of a file we write
    // would not, so that it can go into such a file as it is; GPX's own
    // elements without the prefix that the source may have given them.
    GpxPointList Points;
    std::vector<qsizetype> SegmentStarts;   // the first point of each trkseg or rte
    std::vector<Track> Tracks;
    bool Routes = false;     // the points are rtept of rte, not trkpt of trk
    // The source is GPX 1.0 (by its namespace, or by its version in a file
    // without namespace), whose points may hold elements that a GPX 1.1 file
    // would not take (course, speed, url...).
    bool Version10 = false;
    // Prefixes that the root of the source declared, which its points and
    // tracks may use, bound as a file we write must bind them.
    std::vector<GpxNamespace> Namespaces;

    qsizetype Count() const { return Points.Count(); }
    // The track that point `index` belongs to.
    const Track* TrackAt(qsizetype index) const;
    QString TrackNameAt(qsizetype index) const;
};

// Whether the plain file at `path` is of a format, as `tell` finds from it;
// a file that cannot be opened, or that `tell` fails on, is not.
bool TellTrackFile(const QString& path, const std::function<bool(QFile&)>& tell);
// Reads a track from the plain file at `path` with `read`. Throws RunError
// when the file cannot be opened or read (std::ios_base::failure from
// `read`), or is too large to be held.
GpxTrack ReadTrackFile(const QString& path, const std::function<GpxTrack(QFile&)>& read);

// Whether the file at `path` is a GPX document: its root element is `gpx`,
// in the namespace of GPX 1.0 or 1.1 (written with https or a final slash
// too) or in none. Only the file's start up to the root element is read, and
// never more than TrackSniffSize bytes of it; a file that cannot be read is
// not GPX. (The runs choose their reader with SniffTrackFormat.)
bool IsGpxFile(const QString& path);

// Reads the GPX file at `path` in one pass. Throws RunError, saying what is
// wrong and on which line and column, when the file cannot be read, is not
// well-formed XML, is not in an encoding that can be read, has a document
// type declaration (a GPX never needs one, and its entities could reach
// outside the file or expand without end), has a tag, comment or name
// longer than LongestXmlToken, has no track or route points, or has a point
// that is used without a usable lat or lon. What goes wrong before the root
// element is said as what goes wrong after it. A track's name is kept to
// LongestTrackName characters.
//
// With `keep`, only the points for which it returns true are kept; it is
// asked about every usable point, track points and route points apart
// (`route`), so that a run that needs a few points of a large file never
// holds the rest. Only its answer comes back: a point is kept as its text,
// and what the filter wants of its position it keeps itself. It is asked on
// a thread of its own, a block of the file behind the parser, while the
// parser reads on: about every point in the order of the file, never from
// two threads at once, and never after LoadGpxTrack has returned or thrown.
// What it throws, LoadGpxTrack throws. Its thread computes in the x87's
// extended precision where there is one, as the main thread does. A filter
// made with OfBatches is handed the points a batch at a time (a block of the
// file's points, in their order) and answers for all of them at once, so
// that it can spread its work on them over threads of its own.
//
// A file without track or route points, and XML whose root is no gpx of
// GPX's namespace, are refused with a GpxWithoutPoints, which the windows
// show as they show any file that is not a track.
struct GpxWithoutPoints : RunError {
    using RunError::RunError;
};
struct GpxPointQuery {
    bool Route = false;
    GpxTrack::Position Position;
};
class GpxPointFilter {
public:
    // Answers `keep[i]` for `points[i]`; `keep` has the batch's size.
    using Batch = std::function<void(const std::vector<GpxPointQuery>& points, std::vector<char>& keep)>;

    GpxPointFilter() = default;
    // A filter asked about one point at a time.
    template <typename Each>
        requires std::is_invocable_r_v<bool, Each&, bool, const GpxTrack::Position&>
    GpxPointFilter(Each each)
        : fBatch([each = std::move(each)](const std::vector<GpxPointQuery>& points, std::vector<char>& keep) mutable {
              for (size_t i = 0; i < points.size(); ++i)
                  keep[i] = each(points[i].Route, points[i].Position) ? 1 : 0;
          })
    {
    }
    static GpxPointFilter OfBatches(Batch batch)
    {
        GpxPointFilter filter;
        filter.fBatch = std::move(batch);
        return filter;
    }

    explicit operator bool() const { return static_cast<bool>(fBatch); }
    void Answer(const std::vector<GpxPointQuery>& points, std::vector<char>& keep) const { fBatch(points, keep); }

private:
    Batch fBatch;
};
GpxTrack LoadGpxTrack(const QString& path, const GpxPointFilter& keep = {});

// What a point of a GpxTrack holds for a waypoint: the text of its lat and
// lon attributes, and of its ele and time elements (empty when absent).
struct GpxPointFields {
    QString Lat, Lon, Ele, Time;
};

// Reads those fields of points one after the other, with one parser for
// them all: making a parser costs more than reading a point with it.
class GpxPointFieldsReader {
public:
    GpxPointFieldsReader();
    ~GpxPointFieldsReader();
    GpxPointFieldsReader(const GpxPointFieldsReader&) = delete;
    GpxPointFieldsReader& operator=(const GpxPointFieldsReader&) = delete;

    GpxPointFields Read(QByteArrayView point);

private:
    void Start();
    static void StartElement(void* data, const char* name, const char** attributes);
    static void EndElement(void* data, const char* name);
    static void Characters(void* data, const char* text, int length);

    struct XML_ParserStruct* fParser = nullptr;
    int fDepth = 0;  // 1 between points
    GpxPointFields fFields;
    QString* fField = nullptr;  // being read
    QByteArray fText;
};

// Starts a GPX file that we write: the XML declaration and the root's start
// tag, GPX 1.1 or 1.0, declaring the given prefixes besides GPX's own.
void AppendGpxStart(LineList& lines, QStringView creator, bool version10 = false,
                    const std::vector<GpxNamespace>& namespaces = {});

// Text made safe for XML element content, or for an attribute value between
// double quotes. Line breaks and tabs become character references, so that
// the text stays on one line and reads back the same.
QString XmlText(QStringView text);
QString XmlAttribute(QStringView text);
