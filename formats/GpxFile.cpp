// SPDX-License-Identifier: GPL-3.0-or-later
// The public side of GPX: the points read, telling and reading a file (the
// reader itself is in formats/GpxReader.cpp, which says what does what), the
// fields of a point, and writing.
#include "formats/GpxFile.h"

#include "common/Global.h"
#include "formats/GpxReader.h"

#include <QFile>

#include <expat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ios>
#include <new>

namespace {

// Points are copied into blocks of this size.
constexpr qsizetype PointBlockSize = 4 << 20;

// A tab and a double quote are replaced only for an attribute: there an XML parser would read a
// bare tab as a space, and the quote would end the value. A line break is replaced in both, since
// a parser turns a bare carriage return into a line feed even in element content.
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

// The characters of values held a nibble each: all that a number or a time
// is made of. A value with any other is held as it stands.
constexpr char Nibbles[] = "0123456789-.:TZ+";

// Maps a byte to its index in Nibbles, or to -1 when it cannot be held as a nibble. The loop stops
// at 16, before the string's terminating null, so a null byte stays at -1.
constexpr std::array<qint8, 256> NibbleTable()
{
    std::array<qint8, 256> table{};
    for (qint8& nibble : table)
        nibble = -1;
    for (int i = 0; i < 16; ++i)
        table[static_cast<unsigned char>(Nibbles[i])] = static_cast<qint8>(i);
    return table;
}
constexpr std::array<qint8, 256> NibbleOf = NibbleTable();

// Each value is a byte that says how it is held, then the value:
//   0 to 127: that many characters, two a byte, the first in the high half;
//   128 to 254: that many bytes less 128, as they stand;
//   255: its length in four bytes, then its bytes as they stand.
constexpr qsizetype LongestPacked = 127;
// This is 126, not 127, because a head of 255 is taken as the mark of a four-byte length.
constexpr qsizetype LongestShortRaw = 254 - 128;

// An empty value passes, and is then held as the single byte 0.
bool Packable(QByteArrayView value)
{
    if (value.size() > LongestPacked)
        return false;
    for (const char c : value)
        if (NibbleOf[static_cast<unsigned char>(c)] < 0)
            return false;
    return true;
}

// Must give exactly the number of bytes that Hold writes, since AppendValues reserves room by it.
// A packed value of 5 characters takes 1 + (5 + 1) / 2 = 4 bytes, the odd one having a byte to
// itself.
qsizetype HeldSize(QByteArrayView value, bool packable)
{
    if (packable)
        return 1 + (value.size() + 1) / 2;
    return (value.size() <= LongestShortRaw ? 1 : 5) + value.size();
}

// Writes the value at `place` and returns where the next one goes. "47.5" becomes the three bytes
// 04 47 B5: the length, then 4 and 7, then the point (index 11 in Nibbles) and 5.
char* Hold(char* place, QByteArrayView value, bool packable)
{
    if (packable) {
        *place++ = static_cast<char>(value.size());
        for (qsizetype i = 0; i < value.size(); i += 2) {
            const int high = NibbleOf[static_cast<unsigned char>(value[i])];
            // After an odd number of characters the last low half is filled with 0. That would
            // read as the character 0, but the length in the head keeps Unhold from reaching it.
            const int low = i + 1 < value.size() ? NibbleOf[static_cast<unsigned char>(value[i + 1])] : 0;
            *place++ = static_cast<char>(high << 4 | low);
        }
        return place;
    }
    if (value.size() <= LongestShortRaw) {
        *place++ = static_cast<char>(128 + value.size());
    } else {
        *place++ = static_cast<char>(255);
        const auto size = static_cast<quint32>(value.size());
        // Copied rather than assigned through a pointer, because values follow one another without
        // padding and `place` may not be aligned for a quint32.
        std::memcpy(place, &size, sizeof size);
        place += sizeof size;
    }
    std::memcpy(place, value.data(), value.size());
    return place + value.size();
}

// Reads the value held at `from` into `into` (room for LongestPacked) when it
// is packed. Returns the value, and moves `from` past it.
QByteArrayView Unhold(const char*& from, char* into)
{
    const auto head = static_cast<unsigned char>(*from++);
    if (head <= LongestPacked) {
        // The pair is looked up again for both of its halves: even positions take the high half,
        // odd ones the low half, as Hold wrote them.
        for (unsigned i = 0; i < head; ++i) {
            const auto pair = static_cast<unsigned char>(from[i / 2]);
            into[i] = Nibbles[i % 2 == 0 ? pair >> 4 : pair & 15];
        }
        from += (head + 1) / 2;
        return QByteArrayView(into, head);
    }
    // For a head of 255 this gives 127, which the four-byte length below replaces.
    quint32 size = head - 128;
    if (head == 255) {
        std::memcpy(&size, from, sizeof size);
        from += sizeof size;
    }
    // A raw value is not copied: the view points into the held bytes, and `into` is left
    // untouched.
    const QByteArrayView value(from, size);
    from += size;
    return value;
}

// Appends the trkpt of these texts to `text`, in one piece: a million points
// appended a tag at a time cost more than the rest of their part.
void AppendTrkpt(QByteArray& text, QByteArrayView lat, QByteArrayView lon, QByteArrayView ele, QByteArrayView time)
{
    const bool empty = ele.isEmpty() && time.isEmpty();
    // The size must match what the puts below write, byte for byte. The -1 leaves out the null
    // that sizeof counts. For lat 1 and lon 2 alone it is 20 + 2 + 2 = 24, the length of the
    // element closed by a slash.
    qsizetype size = sizeof("<trkpt lat=\"\" lon=\"\"") - 1 + lat.size() + lon.size() +
                     (empty ? 2 : 1 + sizeof("</trkpt>") - 1);
    if (!ele.isEmpty())
        size += sizeof("<ele></ele>") - 1 + ele.size();
    if (!time.isEmpty())
        size += sizeof("<time></time>") - 1 + time.size();
    const qsizetype start = text.size();
    text.resize(start + size);
    // Taken after the resize, which may move the buffer.
    char* place = text.data() + start;
    auto put = [&](QByteArrayView bytes) {
        std::memcpy(place, bytes.data(), bytes.size());
        place += bytes.size();
    };
    put("<trkpt lat=\"");
    put(lat);
    put("\" lon=\"");
    put(lon);
    if (empty) {
        put("\"/>");
        return;
    }
    put("\">");
    if (!ele.isEmpty()) {
        put("<ele>");
        put(ele);
        put("</ele>");
    }
    if (!time.isEmpty()) {
        put("<time>");
        put(time);
        put("</time>");
    }
    put("</trkpt>");
}

}  // namespace

QByteArray GpxPointList::Point(qsizetype index) const
{
    // A point kept as text is its own answer; the other two kinds have to be built into a trkpt.
    if (!fValues && !fUnpack)
        return Stored(index).toByteArray();
    QByteArray text;
    AppendPointTo(index, text);
    return text;
}

void GpxPointList::AppendPointTo(qsizetype index, QByteArray& text) const
{
    const QByteArrayView stored = Stored(index);
    if (fUnpack) {
        Texts texts;
        fUnpack(stored.data(), texts);
        AppendTrkpt(text, texts.Lat, texts.Lon, texts.Ele, texts.Time);
        return;
    }
    if (!fValues) {
        text += stored;
        return;
    }
    // Each value needs room of its own, as all four views are still in use when AppendTrkpt runs.
    // Unhold moves `from` along, so the reads must keep the order in which AppendValues wrote:
    // lat, lon, ele, time.
    char room[4][LongestPacked];
    const char* from = stored.data();
    const QByteArrayView lat = Unhold(from, room[0]);
    const QByteArrayView lon = Unhold(from, room[1]);
    const QByteArrayView ele = Unhold(from, room[2]);
    const QByteArrayView time = Unhold(from, room[3]);
    AppendTrkpt(text, lat, lon, ele, time);
}

// On false, `texts` may already hold some of the values, so it is of use only after true.
bool GpxPointList::Plain(qsizetype index, PlainTexts& texts) const
{
    if (!fValues && !fUnpack)
        return false;
    QByteArrayView* const values[] = {&texts.Lat, &texts.Lon, &texts.Ele, &texts.Time};
    const QByteArrayView stored = Stored(index);
    if (fUnpack) {
        Texts unpacked;
        fUnpack(stored.data(), unpacked);
        const QByteArrayView from[] = {unpacked.Lat, unpacked.Lon, unpacked.Ele, unpacked.Time};
        for (int i = 0; i < 4; ++i) {
            // Packable also refuses a value longer than LongestPacked, so what is copied below
            // fits its Room. The copy is needed because the views may point into `unpacked`, which
            // ends with this block.
            if (from[i].size() > LongestPacked || !Packable(from[i]))
                return false;
            if (!from[i].isEmpty())  // an absent value's text has no bytes, nor a pointer to any
                std::memcpy(texts.Room[i], from[i].data(), from[i].size());
            *values[i] = QByteArrayView(texts.Room[i], from[i].size());
        }
        return true;
    }
    // A value is plain when it is packed: raw, it may be anything.
    const char* from = stored.data();
    for (int i = 0; i < 4; ++i) {
        // The head byte alone tells. AppendValues packs every value that can be packed, so a raw
        // one has some other character or is too long.
        if (static_cast<unsigned char>(*from) > LongestPacked)
            return false;
        *values[i] = Unhold(from, texts.Room[i]);
    }
    return true;
}

// Works in two passes: the first adds up the sizes so that Place can reserve the whole point in
// one block, the second writes the values there.
void GpxPointList::AppendValues(QByteArrayView lat, QByteArrayView lon, QByteArrayView ele, QByteArrayView time)
{
    Q_ASSERT(fValues || Count() == 0);
    fValues = true;
    const QByteArrayView values[] = {lat, lon, ele, time};
    bool packable[4];
    qsizetype size = 0;
    for (int i = 0; i < 4; ++i) {
        packable[i] = Packable(values[i]);
        size += HeldSize(values[i], packable[i]);
    }
    char* place = Place(size);
    for (int i = 0; i < 4; ++i)
        place = Hold(place, values[i], packable[i]);
}

void GpxPointList::AppendPacked(QByteArrayView packed, Unpacker unpack)
{
    Q_ASSERT((!fValues && Count() == 0) || (fUnpack == unpack && fPackedSize == packed.size()));
    // Set before Place is called, since Place and Count both go by fUnpack to choose how points
    // are counted.
    fUnpack = unpack;
    fPackedSize = packed.size();
    std::memcpy(Place(packed.size()), packed.data(), packed.size());
}

// The index must be of a point in the list whose block has not been released. The view points into
// the block, so it ends with ReleaseBefore or Clear.
QByteArrayView GpxPointList::Stored(qsizetype index) const
{
    // Finds the first block that starts after the point; the one before it holds the point. With
    // blocks starting at points 0, 100 and 250, index 100 finds the third and steps back to the
    // second.
    const auto after = std::upper_bound(fBlocks.begin() + fReleased, fBlocks.end(), index,
                                        [](qsizetype i, const Block& block) { return i < block.FirstPoint; });
    const Block& block = *std::prev(after);
    // With points of 20 bytes and a block starting at point 100, point 103 lies at byte 3 * 20 =
    // 60.
    if (fUnpack)
        return QByteArrayView(block.Text.get() + (index - block.FirstPoint) * fPackedSize, fPackedSize);
    const qsizetype start = fStarts[index];
    // A point ends where the next one starts, but only within the same block: starts count from
    // the front of each block, so the last point of a block ends at Used instead.
    const qsizetype end = index + 1 < Count() && (after == fBlocks.end() || index + 1 < after->FirstPoint)
                              ? fStarts[index + 1]
                              : block.Used;
    return QByteArrayView(block.Text.get() + start, end - start);
}

void GpxPointList::Append(QByteArrayView text)
{
    Q_ASSERT(!fValues);
    std::memcpy(Place(text.size()), text.data(), text.size());
}

// A point is never split over two blocks. When the last block lacks room, its remainder stays
// unused and a new one begins. Blocks are not enlarged, so the bytes of earlier points stay where
// they are.
char* GpxPointList::Place(qsizetype size)
{
    if (fBlocks.empty() || fBlocks.back().Size - fBlocks.back().Used < size) {
        Block block;
        // A point larger than PointBlockSize gets a block of exactly its own size.
        block.Size = std::max(PointBlockSize, size);
        block.Text.reset(new char[block.Size]);
        // Read before the new point is counted below, so it is that point's own index.
        block.FirstPoint = Count();
        fBlocks.push_back(std::move(block));
    }
    Block& block = fBlocks.back();
    char* place = block.Text.get() + block.Used;
    // Packed points all have one size: where each starts is known.
    if (fUnpack)
        ++fPackedCount;
    else
        fStarts.push_back(static_cast<quint32>(block.Used));
    block.Used += size;
    return place;
}

void GpxPointList::ReleaseBefore(qsizetype index)
{
    // A block may go once the next one starts at or before `index`. With blocks starting at 0, 100
    // and 250, index 249 frees the first only, and 250 the second too. The last block always
    // stays, so points can still be appended. Freed blocks keep their entries, and thus indexes do
    // not shift.
    while (fReleased + 1 < static_cast<qsizetype>(fBlocks.size()) && fBlocks[fReleased + 1].FirstPoint <= index)
        fBlocks[fReleased++].Text.reset();
}

void GpxPointList::Clear()
{
    fBlocks.clear();
    fStarts.clear();
    fReleased = 0;
    // Forgetting the kind as well lets the emptied list take points of another kind.
    fValues = false;
    fUnpack = nullptr;
    fPackedSize = fPackedCount = 0;
}

const GpxTrack::Track* GpxTrack::TrackAt(qsizetype index) const
{
    // Relies on Tracks being in order of FirstPoint. Of tracks that start at the same point the
    // last is found, so one without points gives way to the track after it: with starts 0, 5 and
    // 5, point 5 belongs to the third.
    const auto after = std::upper_bound(Tracks.begin(), Tracks.end(), index,
                                        [](qsizetype i, const Track& track) { return i < track.FirstPoint; });
    // Null for a point before the first track, or when there are no tracks.
    return after == Tracks.begin() ? nullptr : &*std::prev(after);
}

QString GpxTrack::TrackNameAt(qsizetype index) const
{
    const Track* track = TrackAt(index);
    return track ? track->Name : QString();
}

bool TellTrackFile(const QString& path, const std::function<bool(QFile&)>& tell)
{
    QFile file;
    if (!OpenPlainFile(file, path))
        return false;
    try {
        return tell(file);
    } catch (...) {
        return false;
    }
}

GpxTrack ReadTrackFile(const QString& path, const std::function<GpxTrack(QFile&)>& read)
{
    const QString failure = CannotReadMessage(path);
    QFile file;
    if (!OpenPlainFile(file, path))
        throw RunError(failure);
    // Only these two kinds of failure are turned into a RunError here; others that `read` throws,
    // such as a RunError with its own message, pass through as they are.
    try {
        return read(file);
    } catch (const std::bad_alloc&) {
        throw RunError(TooLargeToReadMessage(path));
    } catch (const std::ios_base::failure&) {
        throw RunError(failure);
    }
}

bool IsGpxFile(const QString& path)
{
    return TellTrackFile(path, [](QFile& file) {
        gpx::GpxReader::Options options;
        options.RootOnly = true;
        gpx::GpxReader reader(file, options);
        reader.Read();
        return reader.IsGpx();
    });
}

GpxTrack LoadGpxTrack(const QString& path, const GpxPointFilter& keep)
{
    return ReadTrackFile(path, [&](QFile& file) {
        gpx::GpxReader::Options options;
        options.Keep = keep;
        gpx::GpxReader reader(file, options);
        reader.Read();
        return reader.Result();
    });
}

GpxPointFieldsReader::GpxPointFieldsReader()
{
    Start();
}

GpxPointFieldsReader::~GpxPointFieldsReader()
{
    XML_ParserFree(fParser);
}

// Without namespaces: a point may use prefixes that its file declared around
// it. The points follow one another inside an element that holds them.
void GpxPointFieldsReader::Start()
{
    // Read calls this again after a point that failed, when the old parser cannot go on.
    if (fParser)
        XML_ParserFree(fParser);
    fParser = XML_ParserCreate("UTF-8");
    if (!fParser)
        throw std::bad_alloc();
    XML_SetUserData(fParser, this);
    XML_SetElementHandler(fParser, &GpxPointFieldsReader::StartElement, &GpxPointFieldsReader::EndElement);
    XML_SetCharacterDataHandler(fParser, &GpxPointFieldsReader::Characters);
    fDepth = 0;
    // The handlers must be set by now: StartElement counts this element, which brings fDepth to 1.
    // It is never closed, so each point is read at depth 2 and its own elements at depth 3.
    XML_Parse(fParser, "<points>", 8, XML_FALSE);
}

GpxPointFields GpxPointFieldsReader::Read(QByteArrayView point)
{
    fFields = GpxPointFields();
    // A point that failed inside its ele or time may have left this set, and text of the next
    // point would then be collected for it.
    fField = nullptr;
    // A point is a whole element, whose end the parser reads at once. One
    // that it cannot read leaves the fields it got and a fresh parser for
    // the next point.
    if (XML_Parse(fParser, point.data(), static_cast<int>(point.size()), XML_FALSE) != XML_STATUS_OK || fDepth != 1)
        Start();
    // Leaves fFields moved from, which is why each Read begins by assigning it anew.
    return std::move(fFields);
}

void GpxPointFieldsReader::StartElement(void* data, const char* name, const char** attributes)
{
    auto* self = static_cast<GpxPointFieldsReader*>(data);
    ++self->fDepth;
    if (self->fDepth == 2) {
        // Expat gives the names and values in turn, ending with a null pointer.
        for (const char** attribute = attributes; *attribute; attribute += 2) {
            if (std::strcmp(attribute[0], "lat") == 0)
                self->fFields.Lat = QString::fromUtf8(attribute[1]).trimmed();
            else if (std::strcmp(attribute[0], "lon") == 0)
                self->fFields.Lon = QString::fromUtf8(attribute[1]).trimmed();
        }
    } else if (self->fDepth == 3) {
        // The point's own elements, whatever prefix they carry.
        QByteArrayView local(name);
        // Without a colon lastIndexOf gives -1, so the slice starts at 0 and keeps the whole name;
        // "gpx:ele" is cut at 4 and gives "ele".
        local = local.sliced(local.lastIndexOf(':') + 1);
        self->fField = local == "ele" ? &self->fFields.Ele : local == "time" ? &self->fFields.Time : nullptr;
        // Resizing to 0 keeps the allocated memory for the next value, where clear() would give it
        // up.
        self->fText.resize(0);
    }
}

void GpxPointFieldsReader::EndElement(void* data, const char*)
{
    auto* self = static_cast<GpxPointFieldsReader*>(data);
    // Compares the depth before the decrement, so only the end of the point's own element stores
    // the text. Of two ele elements in a point, the later one wins.
    if (self->fDepth-- == 3 && self->fField) {
        *self->fField = QString::fromUtf8(self->fText).trimmed();
        self->fField = nullptr;
    }
}

void GpxPointFieldsReader::Characters(void* data, const char* text, int length)
{
    auto* self = static_cast<GpxPointFieldsReader*>(data);
    // Expat may hand over one text in several pieces, hence the append. Text of elements nested
    // inside ele or time is collected too, as fField stays set until depth 3 closes.
    if (self->fField)
        self->fText.append(text, length);
}

void AppendGpxStart(LineList& lines, QStringView creator, bool version10, const std::vector<GpxNamespace>& namespaces)
{
    // All three arguments are put in by one call, so a "%3" within the creator is left as it is;
    // chained calls would replace it.
    QString root = QStringLiteral("<gpx version=\"%1\" creator=\"%2\" xmlns=\"%3\"")
                       .arg(QStringView(version10 ? u"1.0" : u"1.1"), XmlAttribute(creator),
                            version10 ? Gpx10Namespace : Gpx11Namespace);
    for (const GpxNamespace& binding : namespaces)
        root += QStringLiteral(" xmlns:%1=\"%2\"").arg(binding.Prefix, XmlAttribute(binding.Uri));
    lines.Append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // The root's tag is closed only now, after the bindings were added. The element itself stays
    // open, and whoever writes the points must end it.
    lines.Append((root + u'>').toUtf8());
}

QString XmlText(QStringView text)
{
    QString out;
    AppendEscaped(out, text, false);
    return out;
}

// The quotes around the value are not included; the caller writes them, as AppendGpxStart does.
QString XmlAttribute(QStringView text)
{
    QString out;
    AppendEscaped(out, text, true);
    return out;
}
