// SPDX-License-Identifier: GPL-3.0-or-later
// The GPX reader: the file read as a stream, in blocks, by expat, into the
// points and tracks of a GpxTrack, with GPX's grammar as the reader knows it
// and the messages that say what is wrong with a file.
#pragma once

#include "formats/FilterThread.h"
#include "formats/GpxEncodings.h"
#include "formats/GpxFile.h"
#include "formats/HeldInput.h"
#include "formats/XmlNamespaces.h"

#include <QFile>

#include <expat.h>

#include <deque>
#include <exception>
#include <memory>
#include <vector>

namespace gpx {

// What an element is, by where it stands: the reader's whole grammar of GPX.
enum class Kind : quint8 {
    Prolog,        // before the root
    Root,          // gpx
    Trk,
    Rte,
    TrkSeg,
    Name,          // of a trk or rte
    TrackElement,  // any other child of a trk or rte: kept as it stands
    Point,         // trkpt of a trkseg, rtept of a rte: kept as it stands
    Inside,        // anything inside a point
    Other,         // anything else: read and left alone
};

class GpxReader {
public:
    struct Options {
        // Stop at the root element: enough to tell whether the file is GPX.
        bool RootOnly = false;
        GpxPointFilter Keep;
        // Where the file read starts among the bytes that the parser counts:
        // 0 but in tests, which set it near 2^31 or 2^32 to see through the
        // reader of a small file what it sees in a file of gigabytes.
        qint64 Origin = 0;
    };

    GpxReader(QFile& file, Options options);
    ~GpxReader();
    GpxReader(const GpxReader&) = delete;
    GpxReader& operator=(const GpxReader&) = delete;

    bool IsGpx() const { return fIsGpx; }

    // Reads the file to its end, or to its root element.
    void Read();

    // The track read: its track points, or its route points without them.
    GpxTrack Result();

    const HeldInput& Held() const { return fHeld; }

private:
    // An element whose bytes are copied once it has ended: a point, or
    // another child of a track.
    struct HeldElement {
        qint64 Start = -1;   // of the element in the file; -1 for none
        qint64 TagEnd = 0;   // of its start tag
        qint64 End = -1;     // of the element, or -1 while it is open
        std::shared_ptr<const CopyContext> Context;
        bool NoDefaultUsed = false;  // an element in no namespace is inside it
        bool Prefixed = false;       // its name has a prefix, as far as it matters
    };
    // A point, kept once it has ended and the filter has kept it.
    struct PendingPoint : HeldElement {
        bool Route = false;
        bool NewSegment = false;  // a trkseg or rte has started since the point before
        signed char Kept = -1;    // the filter's answer, or -1 until it is in
    };

    template <auto Member, typename... Args>
    static void Callback(void* data, Args... args);

    void Start(QByteArrayView start);
    void Declaration(const XML_Char*, const XML_Char* encoding, int);
    static int OnUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info);
    void DocumentType(const XML_Char*, const XML_Char*, const XML_Char*, int);
    void StartNamespace(const XML_Char* prefix, const XML_Char* uri);
    void EndNamespace(const XML_Char*);
    void StartElement(const XML_Char* name, const XML_Char** attributes);
    void EndElement(const XML_Char*);
    void Characters(const XML_Char* text, int length);
    Kind KindOf(Kind parent, const XML_Char* name) const;
    void Root(const XML_Char* rootName, const XML_Char** attributes);
    [[noreturn]] void NotGpx(const ExpandedName& root) const;
    GpxTrack& Sink();
    bool InRoute() const;

    void StartPoint(const XML_Char* name, const XML_Char** attributes);
    void Answer(const std::vector<char>& answers);
    void Settle();
    void Flush();
    void Answered(bool route, bool newSegment, bool kept);

    void Open(HeldElement& element, const XML_Char* name, bool gpxElement);
    void Close(HeldElement& element);
    void AppendPoint(GpxPointList& points, const HeldElement& element);
    QByteArray Copied(const HeldElement& element) const;
    void Release();

    qint64 ByteIndex() const;
    double Coordinate(const XML_Char* text, QByteArrayView name, double limit, const char16_t* what) const;
    qint64 TagLine() const;
    qint64 AttributeLine(QByteArrayView name) const;
    void Failed();

    QFile& fFile;
    const bool fRootOnly;
    const qint64 fOrigin;
    XML_Parser fParser = nullptr;
    std::exception_ptr fFailure;  // thrown in a callback, thrown again once the parser has returned
    bool fIsGpx = false;
    SourceEncoding fEncoding;
    bool fEncodingFixed = false;  // by a byte order mark
    HeldInput fHeld;

    std::vector<Kind> fKinds;  // of the elements open, the root first
    NamespaceScope fNamespaces;
    QByteArray fTrackPointName;  // trkpt in GPX's namespace, as the parser gives names
    bool fVersion10 = false;
    std::vector<GpxNamespace> fRootNamespaces;

    GpxTrack fTracks, fRoutes;
    qint64 fPointsRead[2] = {};        // track points, route points
    std::exception_ptr fRouteFailure;  // the first bad route point
    bool fNewSegment = false;          // a trkseg or rte has started since the last point
    bool fSegmentStarting[2] = {};     // no point kept yet in the latest one (tracks, routes)
    QByteArray fText;                  // of the name being read

    std::unique_ptr<FilterThread> fFilterThread;  // with a filter
    // Points read and not yet kept or dropped, in the order of the file; the
    // first fAnswered of them have their answers.
    std::deque<PendingPoint> fPending;
    size_t fAnswered = 0;
    HeldElement fTrackElement;       // the child of a track being read, when Start >= 0
    HeldElement* fOpen = nullptr;    // the point or child of a track being read
};

}  // namespace gpx
