// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/GpxFile.h"

#include "common/Global.h"

#include <QFile>
#include <QStringEncoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <new>

namespace {

// XML's own entities are all a GPX uses; an entity that grows past this is
// refused before it can eat the memory.
constexpr int EntityExpansionLimit = 1024;
// Point lines are gathered into blocks of this size before they join the
// track, so that a million points cost a few allocations.
constexpr qsizetype PointBlockSize = 4 << 20;
constexpr QStringView PointIndent = u"      ";
// The longest piece of a bad value quoted in a message.
constexpr qsizetype LongestShown = 40;

bool IsGpxRoot(const QXmlStreamReader& xml)
{
    const QStringView ns = xml.namespaceUri();
    return xml.name() == u"gpx" && (ns.isEmpty() || ns == Gpx10Namespace || ns == Gpx11Namespace);
}

void AppendEscaped(QString& out, QStringView text, bool attribute)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += u"&amp;"; break;
        case '<': out += u"&lt;"; break;
        case '>': out += u"&gt;"; break;
        case '"': out += attribute ? QStringView(u"&quot;") : QStringView(u"\""); break;
        case '\n': out += u"&#10;"; break;
        case '\r': out += u"&#13;"; break;
        case '\t': out += attribute ? QStringView(u"&#9;") : QStringView(u"\t"); break;
        default: out += c;
        }
    }
}

// Whether the text holds a control character that XML does not allow. Qt's
// reader lets some through in names; they would cut our lines short.
bool HasForbiddenControl(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 && c != u'\t'; });
}

QString Shown(QStringView text)
{
    return text.size() <= LongestShown ? text.toString() : text.first(LongestShown).toString() + QStringLiteral("...");
}

[[noreturn]] void FailAsTrack(const QString& what)
{
    throw RunError(QStringLiteral("El fichero indicado no es un track correcto: %1.").arg(what));
}

// Where the points of one kind (track or route points) are gathered.
class PointSink {
public:
    GpxTrack Track;

    void Append(QStringView element, GpxTrack::Position position)
    {
        if (fText.capacity() < PointBlockSize)
            fText.reserve(PointBlockSize + PointBlockSize / 4);
        const qsizetype used = fText.size();
        fText.resize(used + fEncoder.requiredSpace(element.size()) + 1);
        char* end = fEncoder.appendToBuffer(fText.data() + used, element);
        *end++ = '\n';
        fText.resize(end - fText.constData());
        Track.Positions.push_back(position);
        if (fText.size() >= PointBlockSize)
            Flush();
    }

    void Flush()
    {
        LineList lines = LineList::FromText(std::move(fText));
        fText = QByteArray();
        lines.MoveFrontTo(Track.Points, lines.Count());
    }

private:
    QByteArray fText;
    QStringEncoder fEncoder{QStringEncoder::Utf8};
};

// Walks a GPX document, one function per element it knows; what it does not
// know is skipped whole.
class GpxReader {
public:
    explicit GpxReader(QIODevice* file) : fXml(file) { fXml.setEntityExpansionLimit(EntityExpansionLimit); }

    GpxTrack Read()
    {
        Root();
        Gpx();
        while (!fXml.atEnd() && !fXml.hasError())
            fXml.readNext();  // what follows the root must be well-formed too
        if (fXml.hasError())
            FailXml();
        fTracks.Flush();
        fRoutes.Flush();
        GpxTrack track = fTracks.Track.Count() > 0 || fRoutes.Track.Count() == 0 ? std::move(fTracks.Track)
                                                                                  : std::move(fRoutes.Track);
        track.Version10 = fNamespace == Gpx10Namespace;
        track.Namespaces = fNamespaces;
        return track;
    }

private:
    // The prolog, up to the root element, which must be gpx.
    void Root()
    {
        while (!fXml.atEnd()) {
            switch (fXml.readNext()) {
            case QXmlStreamReader::DTD:
                FailAsTrack(QStringLiteral("tiene una declaración de tipo de documento (DOCTYPE), "
                                           "que un GPX no lleva"));
            case QXmlStreamReader::StartElement:
                if (!IsGpxRoot(fXml))
                    FailAsTrack(QStringLiteral("no es un documento GPX"));
                fNamespace = fXml.namespaceUri().toString();
                return;
            case QXmlStreamReader::Invalid: FailXml();
            default: break;
            }
        }
    }

    void Gpx()
    {
        KeepNamespaces();
        while (fXml.readNextStartElement()) {
            if (IsGpx(u"trk"))
                Trk();
            else if (IsGpx(u"rte"))
                Rte();
            else
                fXml.skipCurrentElement();
        }
    }

    void Trk()
    {
        KeepNamespaces();
        fTracks.Track.Tracks.push_back({fTracks.Track.Count(), QString()});
        while (fXml.readNextStartElement()) {
            if (IsGpx(u"name"))
                fTracks.Track.Tracks.back().Name = Text();
            else if (IsGpx(u"trkseg"))
                TrkSeg();
            else
                fXml.skipCurrentElement();
        }
    }

    void TrkSeg()
    {
        KeepNamespaces();
        fNewSegment = true;
        while (fXml.readNextStartElement()) {
            if (IsGpx(u"trkpt"))
                Point(fTracks);
            else
                fXml.skipCurrentElement();
        }
    }

    void Rte()
    {
        KeepNamespaces();
        fRoutes.Track.Tracks.push_back({fRoutes.Track.Count(), QString()});
        fNewSegment = true;
        while (fXml.readNextStartElement()) {
            if (IsGpx(u"name"))
                fRoutes.Track.Tracks.back().Name = Text();
            else if (IsGpx(u"rtept"))
                Point(fRoutes);
            else
                fXml.skipCurrentElement();
        }
    }

    // A trkpt or rtept, kept as a trkpt.
    void Point(PointSink& sink)
    {
        const QXmlStreamAttributes attributes = fXml.attributes();
        const GpxTrack::Position position{Coordinate(attributes, QLatin1StringView("lat"), 90, u"latitud"),
                                          Coordinate(attributes, QLatin1StringView("lon"), 180, u"longitud")};
        if (fNewSegment)
            sink.Track.SegmentStarts.push_back(sink.Track.Count());
        fNewSegment = false;
        fElement.resize(0);
        fElement += PointIndent;
        CopyPoint();
        if (HasForbiddenControl(fElement))
            FailNotWellFormed();
        sink.Append(fElement, position);
    }

    double Coordinate(const QXmlStreamAttributes& attributes, QLatin1StringView name, double limit,
                      const char16_t* what)
    {
        if (!attributes.hasAttribute(name))
            FailAsTrack(QStringLiteral("al punto de la línea %1 le falta la %2").arg(fXml.lineNumber()).arg(what));
        const QStringView text = attributes.value(name).trimmed();
        double value = 0;
        bool failed = false;
        if (text.isEmpty() || ParseDecimalPrefix(text, value, &failed) != text.size() || failed ||
            !(value >= -limit && value <= limit))
            FailAsTrack(QStringLiteral("la %1 del punto de la línea %2 no es válida ('%3')")
                            .arg(what)
                            .arg(fXml.lineNumber())
                            .arg(Shown(attributes.value(name))));
        return value;
    }

    // Appends the point element and all it holds to fElement, leaving the
    // reader on its end tag. Text that is only blanks between elements is
    // layout and is left out, so that the point fits on one line.
    void CopyPoint()
    {
        AppendStartTag(u"trkpt", 0);
        int depth = 0;
        for (;;) {
            switch (fXml.readNext()) {
            case QXmlStreamReader::StartElement:
                AppendText();
                AppendStartTag(OutputName(), ++depth);
                break;
            case QXmlStreamReader::EndElement:
                AppendText();
                if (depth == 0) {
                    fElement += u"</trkpt>";
                    return;
                }
                fElement += u"</";
                fElement += OutputName();
                fElement += u'>';
                if (!fDefaults.empty() && fDefaults.back().Depth == depth)
                    fDefaults.pop_back();
                --depth;
                break;
            case QXmlStreamReader::Characters: fText += fXml.text(); break;
            case QXmlStreamReader::Invalid: FailXml();
            default: break;  // comments and processing instructions
            }
        }
    }

    // The element's name in our output: GPX elements in the default
    // namespace, others as the source wrote them.
    QStringView OutputName() const { return fXml.namespaceUri() == fNamespace ? fXml.name() : fXml.qualifiedName(); }

    void AppendStartTag(QStringView name, int depth)
    {
        fElement += u'<';
        fElement += name;
        // An element without prefix is in the default namespace: declare it
        // where it is not the one in force.
        if (!name.contains(u':')) {
            const QStringView ns = fXml.namespaceUri() == fNamespace ? OutputNamespace() : fXml.namespaceUri();
            const QStringView inForce = fDefaults.empty() ? OutputNamespace() : QStringView(fDefaults.back().Uri);
            if (ns != inForce) {
                fDefaults.push_back({depth, ns.toString()});
                AppendAttribute(u"xmlns", ns);
            }
        }
        for (const QXmlStreamNamespaceDeclaration& declaration : fXml.namespaceDeclarations()) {
            if (!declaration.prefix().isEmpty())
                AppendAttribute(QStringLiteral("xmlns:") + declaration.prefix().toString(), declaration.namespaceUri());
        }
        for (const QXmlStreamAttribute& attribute : fXml.attributes())
            AppendAttribute(attribute.qualifiedName(), attribute.value());
        fElement += u'>';
    }

    void AppendAttribute(QStringView name, QStringView value)
    {
        fElement += u' ';
        fElement += name;
        fElement += u"=\"";
        AppendEscaped(fElement, value, true);
        fElement += u'"';
    }

    // The text gathered since the last tag, unless it is only blanks.
    void AppendText()
    {
        if (!QStringView(fText).trimmed().isEmpty())
            AppendEscaped(fElement, fText, false);
        fText.resize(0);
    }

    QStringView OutputNamespace() const { return fNamespace == Gpx10Namespace ? Gpx10Namespace : Gpx11Namespace; }

    bool IsGpx(QStringView name) const { return fXml.name() == name && fXml.namespaceUri() == fNamespace; }

    QString Text()
    {
        const QString text = fXml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        if (HasForbiddenControl(text))
            FailNotWellFormed();
        return text;
    }

    void KeepNamespaces()
    {
        for (const QXmlStreamNamespaceDeclaration& declaration : fXml.namespaceDeclarations()) {
            const auto samePrefix = [&](const QXmlStreamNamespaceDeclaration& kept) {
                return kept.prefix() == declaration.prefix();
            };
            if (!declaration.prefix().isEmpty() && std::none_of(fNamespaces.begin(), fNamespaces.end(), samePrefix))
                fNamespaces.append(declaration);
        }
    }

    [[noreturn]] void FailXml() const
    {
        if (fXml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            FailAsTrack(QStringLiteral("se acaba en la línea %1 sin cerrar el documento GPX").arg(fXml.lineNumber()));
        FailNotWellFormed();
    }

    [[noreturn]] void FailNotWellFormed() const
    {
        FailAsTrack(QStringLiteral("el XML no está bien formado en la línea %1, columna %2")
                        .arg(fXml.lineNumber())
                        .arg(fXml.columnNumber()));
    }

    struct DefaultNamespace {
        int Depth;
        QString Uri;
    };

    QXmlStreamReader fXml;
    QString fNamespace;  // the source's GPX namespace, empty in a file without one
    QXmlStreamNamespaceDeclarations fNamespaces;
    PointSink fTracks, fRoutes;
    bool fNewSegment = false;
    QString fElement;  // the point being copied
    QString fText;     // text read since the last tag of the point
    std::vector<DefaultNamespace> fDefaults;
};

}  // namespace

QString GpxTrack::TrackNameAt(qsizetype index) const
{
    const auto after = std::upper_bound(Tracks.begin(), Tracks.end(), index,
                                        [](qsizetype i, const Track& track) { return i < track.FirstPoint; });
    return after == Tracks.begin() ? QString() : std::prev(after)->Name;
}

bool IsGpxFile(const QString& path)
{
    QFile file;
    if (!OpenPlainFile(file, path))
        return false;
    QXmlStreamReader xml(&file);
    xml.setEntityExpansionLimit(EntityExpansionLimit);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return IsGpxRoot(xml);
    }
    return false;
}

GpxTrack LoadGpxTrack(const QString& path)
{
    const QString failure = QStringLiteral("No se puede leer el fichero '%1'.").arg(path);
    QFile file;
    if (!OpenPlainFile(file, path))
        throw RunError(failure);
    try {
        GpxReader reader(&file);
        GpxTrack track = reader.Read();
        if (file.error() != QFileDevice::NoError)
            throw RunError(failure);
        return track;
    } catch (const std::bad_alloc&) {
        throw RunError(QStringLiteral("El fichero '%1' es demasiado grande para leerlo.").arg(path));
    }
}

GpxPointFields ReadGpxPointFields(QByteArrayView pointLine)
{
    // The line may use prefixes that the source declared around it.
    QXmlStreamReader xml(pointLine.toByteArray());
    xml.setNamespaceProcessing(false);
    GpxPointFields fields;
    if (!xml.readNextStartElement())
        return fields;
    fields.Lat = xml.attributes().value(QLatin1StringView("lat")).trimmed().toString();
    fields.Lon = xml.attributes().value(QLatin1StringView("lon")).trimmed().toString();
    while (xml.readNextStartElement()) {
        if (xml.name() == u"ele")
            fields.Ele = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (xml.name() == u"time")
            fields.Time = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else
            xml.skipCurrentElement();
    }
    return fields;
}

void AppendGpxStart(LineList& lines, QStringView creator, bool version10,
                    const QXmlStreamNamespaceDeclarations& namespaces)
{
    QString root = QStringLiteral("<gpx version=\"%1\" creator=\"%2\" xmlns=\"%3\"")
                       .arg(QStringView(version10 ? u"1.0" : u"1.1"), XmlAttribute(creator),
                            version10 ? Gpx10Namespace : Gpx11Namespace);
    for (const QXmlStreamNamespaceDeclaration& declaration : namespaces)
        root += QStringLiteral(" xmlns:%1=\"%2\"").arg(declaration.prefix(), XmlAttribute(declaration.namespaceUri()));
    lines.Append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    lines.Append((root + u'>').toUtf8());
}

QString XmlText(QStringView text)
{
    QString out;
    AppendEscaped(out, text, false);
    return out;
}

QString XmlAttribute(QStringView text)
{
    QString out;
    AppendEscaped(out, text, true);
    return out;
}
