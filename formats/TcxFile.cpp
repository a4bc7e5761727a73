// SPDX-License-Identifier: GPL-3.0-or-later
// The TCX reader: the document read as a stream, in blocks, by expat, with
// TCX's grammar as far as the tracks go. A Trackpoint's values are gathered
// as their elements end, and the point is checked and handed on when the
// Trackpoint ends.
#include "formats/TcxFile.h"

#include "common/Global.h"
#include "formats/GpxEncodings.h"
#include "formats/PltFile.h"
#include "formats/TrackBuilder.h"
#include "formats/XmlNamespaces.h"
#include "formats/XmlTrackReader.h"

#include <QFile>
#include <QLocale>

#include <expat.h>

#include <cstring>
#include <exception>
#include <ios>
#include <new>

namespace {

// No value the reader takes is longer: a longer one is not gathered further.
constexpr qsizetype LongestValue = 1024;

constexpr QByteArrayView TcxNamespace = "http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2";

// What an element is, by where it stands: the reader's whole grammar of TCX.
enum class Kind : quint8 {
    Prolog,      // before the root
    Root,        // TrainingCenterDatabase
    Activities,
    MultiSport,  // MultiSportSession
    Sport,       // its FirstSport and NextSport
    Owner,       // Activity or Course: a track
    Name,        // an Activity's Id, a Course's Name
    Lap,
    Track,       // of a lap or a course: a segment
    Trackpoint,
    Time,
    Position,
    Lat,
    Lon,
    Altitude,
    Other,       // anything else: read and left alone
};

struct Step {
    Kind Parent;
    QByteArrayView Name;
    Kind Child;
};
constexpr Step Grammar[] = {
    {Kind::Root, "Activities", Kind::Activities},
    {Kind::Root, "Courses", Kind::Activities},
    {Kind::Activities, "Activity", Kind::Owner},
    {Kind::Activities, "Course", Kind::Owner},
    {Kind::Activities, "MultiSportSession", Kind::MultiSport},
    {Kind::MultiSport, "FirstSport", Kind::Sport},
    {Kind::MultiSport, "NextSport", Kind::Sport},
    {Kind::Sport, "Activity", Kind::Owner},
    {Kind::Owner, "Id", Kind::Name},
    {Kind::Owner, "Name", Kind::Name},
    {Kind::Owner, "Lap", Kind::Lap},
    {Kind::Owner, "Track", Kind::Track},
    {Kind::Lap, "Track", Kind::Track},
    {Kind::Track, "Trackpoint", Kind::Trackpoint},
    {Kind::Trackpoint, "Time", Kind::Time},
    {Kind::Trackpoint, "Position", Kind::Position},
    {Kind::Trackpoint, "AltitudeMeters", Kind::Altitude},
    {Kind::Position, "LatitudeDegrees", Kind::Lat},
    {Kind::Position, "LongitudeDegrees", Kind::Lon},
};

QByteArray Escaped(QByteArrayView text)
{
    QByteArray out;
    gpx::AppendEscaped(out, text);
    return out;
}

class TcxReader : public gpx::XmlTrackReader {
public:
    TcxReader(bool rootOnly, const GpxPointFilter& keep)
        : XmlTrackReader("TCX", rootOnly), fTrack(rootOnly ? GpxPointFilter() : keep)
    {
    }

    bool IsTcx() const { return fIsTcx; }

    void Read(QFile& file)
    {
        ReadDocument([&file](char* into, qint64 size) {
            const qint64 read = file.read(into, size);
            if (read < 0)
                throw std::ios_base::failure("read");
            return read;
        });
    }

    GpxTrack Result()
    {
        return fTrack.Finish(QStringLiteral("El fichero indicado no es un track correcto: no tiene puntos con posición."));
    }

private:
    // Where a value starts, for a message.
    struct Where {
        qint64 Line = 0, Column = 0;
    };
    // A value of the trackpoint being read, and where it stands.
    struct Value {
        QByteArray Text;
        Where At;
        bool Given = false;
    };

    template <auto Member, typename... Args>
    static void Callback(void* data, Args... args)
    {
        XmlTrackReader::Callback<TcxReader, Member, Args...>(data, args...);
    }

    void Started() override
    {
        XML_SetElementHandler(fParser, &Callback<&TcxReader::StartElement, const XML_Char*, const XML_Char**>,
                              &Callback<&TcxReader::EndElement, const XML_Char*>);
    }
    bool ElementOpen() const override { return !fKinds.empty(); }
    void BlockRead() override { fTrack.BlockRead(); }

    Kind KindOf(Kind parent, const XML_Char* name) const
    {
        switch (parent) {
        case Kind::Prolog: return Kind::Root;
        case Kind::Other:
        case Kind::Name:
        case Kind::Time:
        case Kind::Lat:
        case Kind::Lon:
        case Kind::Altitude: return Kind::Other;
        default: break;
        }
        for (size_t i = 0; i < fNames.size(); ++i)
            if (Grammar[i].Parent == parent && std::strcmp(name, fNames[i].constData()) == 0)
                return Grammar[i].Child;
        return Kind::Other;
    }

    void StartElement(const XML_Char* name, const XML_Char**)
    {
        const Kind parent = fKinds.empty() ? Kind::Prolog : fKinds.back();
        const Kind kind = KindOf(parent, name);
        fKinds.push_back(kind);
        switch (kind) {
        case Kind::Root: Root(name); break;
        case Kind::Owner:
            fOwnerName.clear();
            fOwnerHasTrack = false;
            break;
        case Kind::Track: fTrack.StartSegment(); break;
        case Kind::Position: fPositionWhere = Here(); break;
        case Kind::Trackpoint:
            for (Value* value : {&fLat, &fLon, &fEle, &fTime})
                *value = Value();
            break;
        case Kind::Name:
        case Kind::Time:
        case Kind::Lat:
        case Kind::Lon:
        case Kind::Altitude:
            fText.resize(0);
            fTextWhere = Here();
            fTextStarting = true;
            XML_SetCharacterDataHandler(fParser, &Callback<&TcxReader::Text, const XML_Char*, int>);
            break;
        default: break;
        }
    }

    void EndElement(const XML_Char*)
    {
        const Kind kind = fKinds.back();
        fKinds.pop_back();
        switch (kind) {
        case Kind::Name:
            XML_SetCharacterDataHandler(fParser, nullptr);
            // An activity's first Id, a course's first Name.
            if (fOwnerName.isEmpty()) {
                fOwnerName = QString::fromUtf8(fText).trimmed();
                if (fOwnerHasTrack)
                    fTrack.NameTrack(fOwnerName);
            }
            break;
        case Kind::Time: Gathered(fTime); break;
        case Kind::Lat: Gathered(fLat); break;
        case Kind::Lon: Gathered(fLon); break;
        case Kind::Altitude: Gathered(fEle); break;
        case Kind::Trackpoint: Trackpoint(); break;
        default: break;
        }
    }

    void Text(const XML_Char* text, int length)
    {
        // A value is said to be where its text starts.
        if (std::exchange(fTextStarting, false))
            fTextWhere = Here();
        // A value longer than any number is refused for what it is; it is
        // not gathered on.
        if (fText.size() <= LongestValue)
            fText.append(text, std::min<qsizetype>(length, LongestValue + 1 - fText.size()));
    }

    void Gathered(Value& value)
    {
        XML_SetCharacterDataHandler(fParser, nullptr);
        value.Text = gpx::TrimmedXml(fText).toByteArray();
        value.At = fTextWhere;
        value.Given = true;
    }

    // The root, which must be TrainingCenterDatabase in TCX's namespace.
    void Root(const XML_Char* rootName)
    {
        const gpx::ExpandedName name(rootName);
        fIsTcx = name.Local == "TrainingCenterDatabase" && name.Uri == TcxNamespace;
        if (fRootOnly) {
            XML_StopParser(fParser, XML_FALSE);
            return;
        }
        // XML that is no TCX is no track: said as such, with what it is.
        if (!fIsTcx)
            throw GpxWithoutPoints(
                QStringLiteral("El fichero indicado no es un track correcto: no es un documento TCX: su elemento "
                               "TrainingCenterDatabase es del espacio de nombres '%1', que no es el de TCX.")
                    .arg(QString::fromUtf8(name.Uri).left(60)));
        for (const Step& step : Grammar)
            fNames.push_back(TcxNamespace.toByteArray() + gpx::NamespaceSeparator + step.Name.toByteArray());
    }

    // A trackpoint has ended: a point when it has a position.
    void Trackpoint()
    {
        if (!fLat.Given && !fLon.Given)
            return;
        if (!fLat.Given || !fLon.Given)
            FailAsTrack(QStringLiteral("a la posición de la línea %1, columna %2 le falta la %3")
                            .arg(fPositionWhere.Line)
                            .arg(fPositionWhere.Column)
                            .arg(fLat.Given ? u"longitud" : u"latitud"));
        GpxTrack::Position position;
        QByteArray plain[3];
        const QByteArrayView lat = Checked(fLat, 90, u"latitud", plain[0], &position.Lat);
        const QByteArrayView lon = Checked(fLon, 180, u"longitud", plain[1], &position.Lon);
        QByteArrayView ele;
        if (fEle.Given && !fEle.Text.isEmpty())
            ele = Checked(fEle, 0, u"altitud", plain[2], nullptr);
        const QByteArray time = Escaped(fTime.Text);
        if (!fOwnerHasTrack) {
            fTrack.StartTrack(fOwnerName);
            fOwnerHasTrack = true;
        }
        fTrack.Add(lat, lon, ele, time, position);
    }

    // The text of a value as a GPX file can take it: as it stands when it is
    // a decimal number, with no exponent, which GPX does not allow; a number
    // with one is written out in `plain`. `limit` bounds its size (0: none).
    QByteArrayView Checked(const Value& value, double limit, const char16_t* what, QByteArray& plain,
                           double* number) const
    {
        const QByteArrayView text = value.Text;
        double parsed = 0;
        bool failed = false;
        if (text.isEmpty() || ParseDecimalPrefix(text, parsed, &failed) != text.size() || failed ||
            (limit > 0 && !(parsed >= -limit && parsed <= limit)))
            FailAsTrack(QStringLiteral("la %1 del punto de la línea %2, columna %3 no es válida ('%4')")
                            .arg(QStringView(what))
                            .arg(value.At.Line)
                            .arg(value.At.Column)
                            .arg(gpx::QuotedValue(text)));
        if (number)
            *number = parsed;
        if (!text.contains('e') && !text.contains('E'))
            return text;
        plain = QByteArray::number(parsed, 'f', QLocale::FloatingPointShortest);
        return plain;
    }

    Where Here() const { return {Line(), Column()}; }

    bool fIsTcx = false;

    std::vector<Kind> fKinds;        // of the elements open, the root first
    std::vector<QByteArray> fNames;  // of the grammar's elements as the parser gives them

    formats::TrackBuilder fTrack;
    QString fOwnerName;           // of the activity or course being read
    bool fOwnerHasTrack = false;  // it has started its track
    QByteArray fText;             // of the value being read
    Where fTextWhere;
    bool fTextStarting = false;  // no text of the value read yet
    Where fPositionWhere;        // of the trackpoint's Position
    Value fLat, fLon, fEle, fTime;  // of the trackpoint being read
};

}  // namespace

bool IsTcxFile(const QString& path)
{
    return TellTrackFile(path, [](QFile& file) {
        TcxReader reader(true, {});
        reader.Read(file);
        return reader.IsTcx();
    });
}

GpxTrack LoadTcxTrack(const QString& path, const GpxPointFilter& keep)
{
    return ReadTrackFile(path, [&](QFile& file) {
        TcxReader reader(false, keep);
        reader.Read(file);
        return reader.Result();
    });
}
