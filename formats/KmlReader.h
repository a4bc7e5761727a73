// SPDX-License-Identifier: GPL-3.0-or-later
// The KML reader: a KML document read as a stream, in blocks, by expat, into
// the points and tracks of a GpxTrack, with KML's grammar as the reader
// knows it and the messages that say what is wrong with a file. Each point
// is written as the text of a GPX trkpt as soon as it is kept.
#pragma once

#include "formats/GpxFile.h"
#include "formats/TrackBuilder.h"
#include "formats/XmlTrackReader.h"

#include <expat.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace kml {

// Where the bytes of a KML document come from: a file, or the main KML of a
// KMZ as it is inflated.
class KmlSource {
public:
    virtual ~KmlSource() = default;
    // Reads at most `size` bytes into `into`; 0 at the end. Throws RunError
    // for a source that cannot go on, std::ios_base::failure when the file
    // under it cannot be read.
    virtual qint64 Read(char* into, qint64 size) = 0;
};

// What an element is, by where it stands: the reader's whole grammar of KML.
enum class Kind : quint8 {
    Prolog,       // before the root
    Root,         // kml
    Container,    // Document, Folder
    Placemark,
    Name,         // of a placemark
    Lines,        // MultiGeometry, gx:MultiTrack: lines of one placemark
    LineString,
    Coordinates,  // of a LineString
    Track,        // gx:Track
    When,         // of a gx:Track
    Coord,        // gx:coord of a gx:Track
    Other,        // anything else: read and left alone
};

class KmlReader : public gpx::XmlTrackReader {
public:
    struct Options {
        // Stop at the root element: enough to tell whether the file is KML.
        bool RootOnly = false;
        GpxPointFilter Keep;
    };

    KmlReader(KmlSource& source, Options options);

    bool IsKml() const { return fIsKml; }

    // Reads the document to its end, or to its root element.
    void Read();

    // The tracks read.
    GpxTrack Result();

private:
    // Where a coordinate starts, for a message: known, or to be counted
    // from the start of the piece of text being read.
    struct Where {
        qint64 Line = 0, Column = 0;  // column from 1
        const char* Piece = nullptr;  // while not known: the piece's start,
        const char* At = nullptr;     // and the coordinate's in it
    };
    // The texts of a point, as a GPX trkpt writes them.
    struct PointText {
        QByteArrayView Lat, Lon, Ele, Time;
    };

    template <auto Member, typename... Args>
    static void Callback(void* data, Args... args);

    void Started() override;
    bool ElementOpen() const override;
    void BlockRead() override;
    void StartElement(const XML_Char* name, const XML_Char** attributes);
    void EndElement(const XML_Char*);
    void Text(const XML_Char* text, int length);
    void CoordinatesText(const char* text, int length);
    const char* PlainTuple(const char* p, const char* end);
    Kind KindOf(Kind parent, const XML_Char* name) const;
    void Root(const XML_Char* rootName);

    void StartLine();
    void EndTrack();
    void TrackPoint(QByteArrayView coord, const Where& where, QByteArrayView time);
    void Tuple(QByteArrayView tuple, const Where& where, bool spaced, QByteArrayView time = {});
    void ClearTrackQueues();
    void PairTrackPoints();
    QByteArrayView Checked(QByteArrayView text, double limit, const char16_t* what, const Where& where,
                           QByteArray& plain, double* value) const;
    void Point(const PointText& text, const GpxTrack::Position& position);

    Where Here() const;
    Where Located(Where where) const;
    QString Place(const Where& where) const;

    KmlSource& fSource;
    bool fIsKml = false;

    std::vector<Kind> fKinds;  // of the elements open, the root first
    // The names of KML's elements as the parser gives them, once the root
    // has told KML's namespace.
    struct Named {
        Kind Parent;
        QByteArray Name;
        Kind Child;
    };
    std::vector<Named> fNames;  // each step of the grammar by each name it has

    formats::TrackBuilder fTrack;
    bool fPlacemarkHasTrack = false;
    QString fPlacemarkName;
    QByteArray fText;               // of the name, time or gx:coord being read
    Kind fTextKind = Kind::Other;   // which of them
    QByteArray fTime;               // a time as GPX writes it
    Where fTextWhere;               // where a gx:coord starts

    // The coordinate of a LineString that the last piece of text ended in.
    std::string fTuple;
    Where fTupleWhere;
    // The piece of a LineString's coordinates being read, as far as it has
    // been: its line breaks, where the last of them ends, and the bytes since
    // then that go on a UTF-8 character, which only a tuple that is not
    // plain may hold. Where a coordinate starts in it is then known without
    // counting the piece again.
    struct PieceLines {
        const char* Piece = nullptr;
        const char* LineStart = nullptr;
        qint64 Lines = 0;
        qint64 Continuations = 0;
        void CountContinuations(const char* from, const char* to)
        {
            for (; from < to; ++from)
                Continuations += (static_cast<unsigned char>(*from) & 0xC0) == 0x80;
        }
    };
    PieceLines fPiece;

    // A gx:Track's times and coordinates, each waiting for the other: a
    // track gives its times first, then its coordinates, or the other way.
    std::string fWhens;
    std::vector<qsizetype> fWhenEnds;
    size_t fWhensUsed = 0;
    std::string fCoords;
    std::vector<std::pair<qsizetype, Where>> fCoordEnds;
    size_t fCoordsUsed = 0;
};

}  // namespace kml
