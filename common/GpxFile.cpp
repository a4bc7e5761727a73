// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/GpxFile.h"

#include "common/Global.h"

#include <QFile>
#include <QStringDecoder>

#include <expat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <ios>
#include <mutex>
#include <new>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// The file is read in blocks of this size, each handed to the parser as it
// comes: memory stays small whatever the file's size. Fuzzing reads in tiny
// blocks, so that its small inputs cross from block to block as large files do.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr qsizetype ReadBlockSize = 61;
#else
constexpr qsizetype ReadBlockSize = 256 << 10;
#endif
// Enough to reach the root element of any file that is GPX.
constexpr qsizetype SniffBlockSize = 4 << 10;
// Points are copied into blocks of this size.
constexpr qsizetype PointBlockSize = 4 << 20;
// The longest piece of a bad value quoted in a message.
constexpr qsizetype LongestShown = 40;
// Between a namespace URI and a local name in the names the parser gives: a
// character that no XML 1.0 document can hold, not even as a reference.
constexpr char NamespaceSeparator = '\x01';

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

QString Shown(QStringView text)
{
    return text.size() <= LongestShown ? text.toString() : text.first(LongestShown).toString() + QStringLiteral("...");
}

[[noreturn]] void FailAsTrack(const QString& what)
{
    throw RunError(QStringLiteral("El fichero indicado no es un track correcto: %1.").arg(what));
}

// GPX's namespace as readers in the wild accept it: with https, or a final
// slash. Empty for any other namespace.
QStringView GpxNamespaceOf(QByteArrayView uri)
{
    if (uri.endsWith('/'))
        uri.chop(1);
    if (uri.startsWith("https://"))
        uri = uri.sliced(8);
    else if (uri.startsWith("http://"))
        uri = uri.sliced(7);
    else
        return {};
    if (uri == "www.topografix.com/GPX/1/0")
        return Gpx10Namespace;
    if (uri == "www.topografix.com/GPX/1/1")
        return Gpx11Namespace;
    return {};
}

// A name as the parser gives it: namespace URI, separator, local name.
struct ExpandedName {
    QByteArrayView Uri, Local;
    explicit ExpandedName(const XML_Char* name)
    {
        const QByteArrayView all(name);
        const qsizetype separator = all.indexOf(NamespaceSeparator);
        if (separator < 0) {
            Local = all;
        } else {
            Uri = all.first(separator);
            Local = all.sliced(separator + 1);
        }
    }
};

// --- encodings -------------------------------------------------------------------

// The platform's converter for an encoding that the parser does not know
// itself: ICU through Qt on Linux; Windows' own code pages there, since our
// Qt for Windows carries only Unicode and Latin-1.
class CodePage {
public:
    explicit CodePage(const QByteArray& name);
    bool IsValid() const;
    // The text of whole characters; a byte that is no character of the
    // encoding gives U+FFFD.
    QString Decode(QByteArrayView bytes) const;

private:
#ifdef _WIN32
    UINT fCodePage = 0;
#else
    mutable QStringDecoder fDecoder;
#endif
};

#ifdef _WIN32
// Windows knows its code pages by number only: the names that XML files
// declare, and the code page of each.
UINT CodePageNumber(QByteArray name)
{
    name = name.toLower();
    static const struct {
        const char* Name;
        UINT Number;
    } named[] = {
        {"shift_jis", 932}, {"sjis", 932}, {"ms_kanji", 932}, {"windows-31j", 932}, {"euc-jp", 20932},
        {"gbk", 936}, {"gb2312", 936}, {"big5", 950}, {"euc-kr", 949}, {"ks_c_5601-1987", 949},
        {"koi8-r", 20866}, {"koi8-u", 21866}, {"macintosh", 10000}, {"macroman", 10000},
        {"x-mac-roman", 10000}, {"mac", 10000}, {"tis-620", 874},
    };
    for (const auto& entry : named)
        if (name == entry.Name)
            return entry.Number;
    bool ok = false;
    for (const QByteArrayView prefix : {"windows-", "x-cp", "cp", "ibm"}) {
        if (name.startsWith(prefix)) {
            const UINT number = name.sliced(prefix.size()).toUInt(&ok);
            return ok ? number : 0;
        }
    }
    if (name.startsWith("iso-8859-") || name.startsWith("iso8859-") || name.startsWith("iso_8859-")) {
        const UINT part = name.sliced(name.lastIndexOf('-') + 1).toUInt(&ok);
        return ok && part >= 1 && part <= 16 ? 28590 + part : 0;
    }
    return 0;
}

CodePage::CodePage(const QByteArray& name) : fCodePage(CodePageNumber(name))
{
    CPINFO info;
    if (fCodePage != 0 && !GetCPInfo(fCodePage, &info))
        fCodePage = 0;
}

bool CodePage::IsValid() const
{
    return fCodePage != 0;
}

QString CodePage::Decode(QByteArrayView bytes) const
{
    if (bytes.isEmpty())
        return QString();
    // Strictly: without it, a byte that starts a longer character (a lead
    // byte of Shift_JIS) would pass for the code page's default character.
    const int size = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(fCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (needed <= 0)
        return QString(QChar::ReplacementCharacter);
    QString text(needed, Qt::Uninitialized);
    MultiByteToWideChar(fCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()),
                        needed);
    return text;
}
#else
CodePage::CodePage(const QByteArray& name) : fDecoder(name.constData(), QStringConverter::Flag::Stateless) {}

bool CodePage::IsValid() const
{
    return fDecoder.isValid();
}

QString CodePage::Decode(QByteArrayView bytes) const
{
    return fDecoder.decode(bytes);
}
#endif

// The character that `bytes` make in `codePage`, or -1 when they are not
// exactly one character of the parser's range.
int SingleCharacter(const CodePage& codePage, QByteArrayView bytes)
{
    const QString text = codePage.Decode(bytes);
    if (text.size() != 1 || text[0] == QChar::ReplacementCharacter || text[0].isSurrogate())
        return -1;
    return text[0].unicode();
}

// What the parser needs to read an encoding it does not know: for each first
// byte the character, or how many bytes the character takes, asking the
// platform's converter.
class UnknownEncoding {
public:
    explicit UnknownEncoding(const QByteArray& name) : fCodePage(name) {}

    bool Describe(XML_Encoding* info)
    {
        if (!fCodePage.IsValid())
            return false;
        for (int byte = 0; byte < 256; ++byte)
            info->map[byte] = fLength[byte] = Describe(static_cast<char>(byte));
        info->data = this;
        info->convert = &Convert;
        info->release = nullptr;
        return true;
    }

    QString Decode(QByteArrayView bytes) const { return fCodePage.Decode(bytes); }
    bool IsCharacterStart(unsigned char byte) const { return fLength[byte] != -1; }

private:
    // The character of a one-byte sequence, or minus the length of a longer
    // one (found by trying it with the bytes that usually follow), or -1.
    int Describe(char first) const
    {
        const int single = SingleCharacter(fCodePage, QByteArrayView(&first, 1));
        if (single >= 0)
            return single;
        for (int second = 0x40; second <= 0xFE; ++second) {
            const char pair[] = {first, static_cast<char>(second)};
            if (SingleCharacter(fCodePage, QByteArrayView(pair, 2)) >= 0)
                return -2;
        }
        for (int second = 0xA1; second <= 0xFE; ++second) {
            const char three[] = {first, static_cast<char>(second), '\xA1'};
            if (SingleCharacter(fCodePage, QByteArrayView(three, 3)) >= 0)
                return -3;
        }
        return -1;
    }

    static int Convert(void* data, const char* bytes)
    {
        const auto* self = static_cast<const UnknownEncoding*>(data);
        const int length = -self->fLength[static_cast<unsigned char>(bytes[0])];
        return SingleCharacter(self->fCodePage, QByteArrayView(bytes, length));
    }

    CodePage fCodePage;
    int fLength[256] = {};
};

// How the bytes of the source become UTF-8, the encoding of every file we
// write: as they are, or through the encoding the parser reads them with.
class SourceEncoding {
public:
    enum Kind { Utf8, Latin1, Utf16LE, Utf16BE, Other };

    Kind What = Utf8;
    QByteArray Name = "UTF-8";
    std::unique_ptr<UnknownEncoding> Unknown;

    QByteArray ToUtf8(QByteArray bytes) const
    {
        switch (What) {
        case Utf8: return bytes;
        case Latin1: return QString::fromLatin1(bytes).toUtf8();
        case Utf16LE: return QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless)(bytes).operator QString().toUtf8();
        case Utf16BE: return QStringDecoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless)(bytes).operator QString().toUtf8();
        case Other: return Unknown ? Unknown->Decode(bytes).toUtf8() : bytes;
        }
        return bytes;
    }
};

// Whether a valid UTF-8 character starts at `bytes`.
bool StartsWithUtf8Character(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return false;
    const auto first = static_cast<unsigned char>(bytes[0]);
    const int length = first < 0x80 ? 1 : first >= 0xC2 && first < 0xE0 ? 2 : first >= 0xE0 && first < 0xF0 ? 3
                                      : first >= 0xF0 && first < 0xF5 ? 4 : 0;
    if (length == 0 || bytes.size() < length)
        return false;
    const QString decoded = QString::fromUtf8(bytes.first(length));
    return decoded.size() >= 1 && !decoded.contains(QChar::ReplacementCharacter);
}

// --- the reader --------------------------------------------------------------------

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

struct Step {
    Kind Parent;
    QByteArrayView Name;  // in GPX's namespace
    Kind Child;
};
constexpr Step Grammar[] = {
    {Kind::Root, "trk", Kind::Trk},        {Kind::Root, "rte", Kind::Rte},
    {Kind::Trk, "name", Kind::Name},       {Kind::Trk, "trkseg", Kind::TrkSeg},
    {Kind::TrkSeg, "trkpt", Kind::Point},  {Kind::Rte, "name", Kind::Name},
    {Kind::Rte, "rtept", Kind::Point},
};

// Calls a member function of the reader from one of the parser's C
// callbacks. An exception cannot cross the parser's C code: it is kept, the
// parser is stopped, and the exception is thrown again once it has returned.
template <typename Reader, auto Member, typename... Args>
void Callback(void* data, Args... args)
{
    auto* reader = static_cast<Reader*>(data);
    if (reader->fFailure)
        return;
    try {
        (reader->*Member)(args...);
    } catch (...) {
        reader->fFailure = std::current_exception();
        XML_StopParser(reader->fParser, XML_FALSE);
    }
}

// Asks a point filter about points on a thread of its own, a batch at a
// time: what it does for each point (Hitovia measures the track with it) is
// then done while the parser reads on. The filter is asked about every point
// in the order given, one batch after the other, and never from two threads
// at once.
class FilterThread {
public:
    explicit FilterThread(const GpxPointFilter& filter) : fFilter(filter), fThread([this] { Run(); }) {}
    ~FilterThread()
    {
        {
            const std::lock_guard lock(fMutex);
            fStop = true;
        }
        fChanged.notify_all();
        fThread.join();
    }
    FilterThread(const FilterThread&) = delete;
    FilterThread& operator=(const FilterThread&) = delete;

    void Add(bool route, const GpxTrack::Position& position) { fFilling.push_back({route, position}); }

    // Waits for the answers about the points handed over by the call before,
    // and hands over those added since. Throws what the filter threw.
    std::vector<char> Exchange()
    {
        std::unique_lock lock(fMutex);
        fChanged.wait(lock, [this] { return !fBusy; });
        if (fFailure)
            std::rethrow_exception(fFailure);
        std::vector<char> answers;
        answers.swap(fAnswers);
        fQueries.swap(fFilling);
        fFilling.clear();
        if (!fQueries.empty()) {
            fBusy = true;
            fChanged.notify_all();
        }
        return answers;
    }

    // The answers about every point handed over or added so far. The filter
    // is idle afterwards, and may be asked directly until the next Add.
    std::vector<char> Finish()
    {
        std::vector<char> answers = Exchange();
        const std::vector<char> rest = Exchange();
        answers.insert(answers.end(), rest.begin(), rest.end());
        return answers;
    }

private:
    struct Query {
        bool Route;
        GpxTrack::Position Position;
    };

    void Run()
    {
        std::unique_lock lock(fMutex);
        for (;;) {
            fChanged.wait(lock, [this] { return fBusy || fStop; });
            if (fStop)
                return;
            // The queries and answers are this thread's alone while it is busy.
            lock.unlock();
            try {
                fAnswers.resize(fQueries.size());
                for (size_t i = 0; i < fQueries.size(); ++i)
                    fAnswers[i] = fFilter(fQueries[i].Route, fQueries[i].Position);
            } catch (...) {
                fFailure = std::current_exception();
            }
            lock.lock();
            fBusy = false;
            fChanged.notify_all();
        }
    }

    const GpxPointFilter& fFilter;
    std::vector<Query> fFilling;  // added, not yet handed over
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<Query> fQueries;
    std::vector<char> fAnswers;
    bool fBusy = false, fStop = false;
    std::exception_ptr fFailure;
    std::thread fThread;  // last: it starts once the rest is made
};

// What a copied element needs, found at its start, to keep its meaning in a
// file we write, whose root binds GPX's namespace as the default and the
// source root's prefixes.
struct CopyContext {
    QByteArray Declarations;        // of the prefixes bound around it that our root does not bind
    QByteArray DefaultDeclaration;  // of the default namespace, when ours is not the one in force
    bool NoDefault = false;         // no default namespace is in force
    bool GpxElement = false;        // the element is in GPX's namespace
};

class GpxReader {
public:
    // With `rootOnly`, the reader stops at the root element: enough to tell
    // whether the file is GPX.
    GpxReader(QFile& file, bool rootOnly, const GpxPointFilter& keep = {})
        : fFile(file), fRootOnly(rootOnly), fKeep(keep)
    {
        if (fKeep && !fRootOnly)
            fFilterThread = std::make_unique<FilterThread>(fKeep);
    }
    ~GpxReader()
    {
        if (fParser)
            XML_ParserFree(fParser);
    }
    GpxReader(const GpxReader&) = delete;
    GpxReader& operator=(const GpxReader&) = delete;

    bool IsGpx() const { return fIsGpx; }

    // Reads the file to its end, or to its root element.
    void Read()
    {
        for (bool started = false;;) {
            QByteArray block = std::move(fSpareBlock);
            block.resize(fRootOnly ? SniffBlockSize : ReadBlockSize);
            const qint64 size = fFile.read(block.data(), block.size());
            if (size < 0)
                throw std::ios_base::failure("read");
            block.resize(size);
            if (!std::exchange(started, true))
                Start(block);
            const bool last = size == 0;
            fHeld.push_back({std::move(block), fHeldEnd});
            fHeldEnd += size;
            if (XML_Parse(fParser, fHeld.back().Bytes.constData(), static_cast<int>(size), last) != XML_STATUS_OK)
                return Failed();
            if (last) {
                if (fFilterThread)
                    Resolve(fFilterThread->Finish());
                return;
            }
            if (fRootOnly && fKinds.size() > 0)
                return;
            if (fCopying)
                CopyTo(fHeldEnd);
            // The points that this block started wait for their answers
            // until the next block is parsed; those of the block before
            // have theirs now.
            if (fFilterThread)
                Resolve(fFilterThread->Exchange());
            ReleaseBlocks();
        }
    }

    // The track read: its track points, or its route points without them.
    GpxTrack Result()
    {
        const bool routes = fPointsRead[0] == 0;
        GpxTrack& read = routes ? fRoutes : fTracks;
        if (routes && fRouteFailure)
            std::rethrow_exception(fRouteFailure);
        if (fPointsRead[routes] == 0)
            throw GpxWithoutPoints(QStringLiteral("El fichero indicado no es un track correcto: "
                                                  "no tiene puntos de track ni de ruta."));
        read.Routes = &read == &fRoutes;
        read.Version10 = fVersion10;
        read.Namespaces = fRootNamespaces;
        return std::move(read);
    }

    XML_Parser fParser = nullptr;
    std::exception_ptr fFailure;

private:
    // Creates the parser for a file that starts with `start`. A byte order
    // mark tells the encoding whatever the declaration says, as XML wants.
    void Start(QByteArrayView start)
    {
        const char* encoding = nullptr;
        if (start.startsWith("\xEF\xBB\xBF")) {
            encoding = "UTF-8";
        } else if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF")) {
            encoding = "UTF-16";
            fEncoding.What = start.startsWith("\xFF\xFE") ? SourceEncoding::Utf16LE : SourceEncoding::Utf16BE;
            fEncoding.Name = "UTF-16";
        } else if (start.startsWith(QByteArrayView("<\0", 2))) {
            fEncoding.What = SourceEncoding::Utf16LE;
            fEncoding.Name = "UTF-16";
        } else if (start.startsWith(QByteArrayView("\0<", 2))) {
            fEncoding.What = SourceEncoding::Utf16BE;
            fEncoding.Name = "UTF-16";
        }
        fEncodingFixed = encoding != nullptr;
        fParser = XML_ParserCreateNS(encoding, NamespaceSeparator);
        if (!fParser)
            throw std::bad_alloc();
        XML_SetUserData(fParser, this);
        XML_SetParamEntityParsing(fParser, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetElementHandler(fParser, &Callback<GpxReader, &GpxReader::StartElement, const XML_Char*, const XML_Char**>,
                              &Callback<GpxReader, &GpxReader::EndElement, const XML_Char*>);
        XML_SetNamespaceDeclHandler(fParser,
                                    &Callback<GpxReader, &GpxReader::StartNamespace, const XML_Char*, const XML_Char*>,
                                    &Callback<GpxReader, &GpxReader::EndNamespace, const XML_Char*>);
        XML_SetXmlDeclHandler(fParser,
                              &Callback<GpxReader, &GpxReader::Declaration, const XML_Char*, const XML_Char*, int>);
        XML_SetStartDoctypeDeclHandler(
            fParser,
            &Callback<GpxReader, &GpxReader::DocumentType, const XML_Char*, const XML_Char*, const XML_Char*, int>);
        XML_SetUnknownEncodingHandler(fParser, &GpxReader::OnUnknownEncoding, this);
    }

    void Declaration(const XML_Char*, const XML_Char* encoding, int)
    {
        if (fEncodingFixed || !encoding)
            return;
        const QByteArray name = QByteArray(encoding).toUpper();
        fEncoding.Name = encoding;
        if (name == "ISO-8859-1" || name == "LATIN1")
            fEncoding.What = SourceEncoding::Latin1;
        else if (name == "UTF-8" || name == "US-ASCII" || name == "UTF-16")
            ;  // UTF-16 was told by the first bytes
        else
            fEncoding.What = SourceEncoding::Other;
    }

    static int OnUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info)
    {
        auto* self = static_cast<GpxReader*>(data);
        try {
            auto unknown = std::make_unique<UnknownEncoding>(QByteArray(name));
            if (!unknown->Describe(info))
                return XML_STATUS_ERROR;
            self->fEncoding.Unknown = std::move(unknown);
            return XML_STATUS_OK;
        } catch (...) {
            return XML_STATUS_ERROR;
        }
    }

    void DocumentType(const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        if (!fRootOnly)
            FailAsTrack(QStringLiteral("tiene una declaración de tipo de documento (DOCTYPE), que un GPX no lleva"));
    }

    void StartNamespace(const XML_Char* prefix, const XML_Char* uri)
    {
        fBindings.push_back({prefix ? QByteArray(prefix) : QByteArray(), uri ? QByteArray(uri) : QByteArray(), !prefix});
        ++fDeclaredHere;
        ++fBindingsChanges;
    }

    void EndNamespace(const XML_Char*)
    {
        fBindings.pop_back();
        ++fBindingsChanges;
    }

    void StartElement(const XML_Char* name, const XML_Char** attributes)
    {
        const Kind parent = fKinds.empty() ? Kind::Prolog : fKinds.back();
        const Kind kind = KindOf(parent, name);
        fKinds.push_back(kind);
        if (bool* used = NoDefaultWatched(); used && !std::strchr(name, NamespaceSeparator))
            *used = true;
        switch (kind) {
        case Kind::Root: Root(name, attributes); break;
        case Kind::Trk:
            // A track starts after the points before it are answered for.
            Settle();
            fTracks.Tracks.push_back({fTracks.Count(), QString(), {}});
            break;
        case Kind::Rte:
            Settle();
            fRoutes.Tracks.push_back({fRoutes.Count(), QString(), {}});
            fNewSegment = true;
            break;
        case Kind::TrkSeg: fNewSegment = true; break;
        case Kind::Name:
            fText.resize(0);
            XML_SetCharacterDataHandler(fParser, &Callback<GpxReader, &GpxReader::Characters, const XML_Char*, int>);
            break;
        case Kind::Point: StartPoint(name, attributes); break;
        case Kind::TrackElement: StartCopy(name); break;
        default: break;
        }
        fDeclaredHere = 0;
    }

    void EndElement(const XML_Char*)
    {
        const Kind kind = fKinds.back();
        fKinds.pop_back();
        switch (kind) {
        case Kind::Name:
            XML_SetCharacterDataHandler(fParser, nullptr);
            Sink().Tracks.back().Name = QString::fromUtf8(fText).trimmed();
            break;
        case Kind::Point:
            if (fCopying) {
                Sink().Points.Append(EndCopy());
            } else if (fPointOpen) {
                const int count = XML_GetCurrentByteCount(fParser);
                PendingPoint& point = fPending.back();
                // The end of an empty-element tag has no bytes of its own.
                point.End = count > 0 ? ByteIndex() + count : point.TagEnd;
                fPointOpen = false;
            }
            break;
        case Kind::TrackElement: Sink().Tracks.back().Elements.push_back(EndCopy()); break;
        default: break;
        }
    }

    void Characters(const XML_Char* text, int length)
    {
        fText.append(text, length);
    }

    Kind KindOf(Kind parent, const XML_Char* name) const
    {
        switch (parent) {
        case Kind::Point:
        case Kind::Inside: return Kind::Inside;
        case Kind::Name:
        case Kind::TrackElement:
        case Kind::Other: return Kind::Other;
        case Kind::Prolog: return Kind::Root;
        default: break;
        }
        // Most elements are the track's points.
        if (parent == Kind::TrkSeg && std::strcmp(name, fTrackPointName.constData()) == 0)
            return Kind::Point;
        const ExpandedName expanded(name);
        const bool routesDone = fPointsRead[0] > 0;
        if (expanded.Uri == fSourceNamespace) {
            for (const Step& step : Grammar) {
                if (step.Parent == parent && step.Name == expanded.Local)
                    return step.Child == Kind::Rte && routesDone ? Kind::Other : step.Child;
            }
        }
        if (parent == Kind::Trk || parent == Kind::Rte)
            return Kind::TrackElement;
        return Kind::Other;
    }

    // The root, which must be gpx, in GPX's namespace or in none.
    void Root(const XML_Char* rootName, const XML_Char** attributes)
    {
        const ExpandedName name(rootName);
        const QStringView gpx = GpxNamespaceOf(name.Uri);
        fIsGpx = name.Local == "gpx" && (name.Uri.isEmpty() || !gpx.isEmpty());
        if (fRootOnly) {
            XML_StopParser(fParser, XML_FALSE);
            return;
        }
        if (!fIsGpx)
            FailAsTrack(QStringLiteral("no es un documento GPX"));
        fSourceNamespace = name.Uri.toByteArray();
        fTrackPointName = fSourceNamespace.isEmpty() ? QByteArray("trkpt") : fSourceNamespace + NamespaceSeparator + "trkpt";
        QByteArrayView version;
        for (const XML_Char** attribute = attributes; *attribute; attribute += 2)
            if (QByteArrayView(attribute[0]) == "version")
                version = QByteArrayView(attribute[1]).trimmed();
        fVersion10 = gpx == Gpx10Namespace || (gpx.isEmpty() && version == "1.0");
        fOutputNamespace = (fVersion10 ? Gpx10Namespace : Gpx11Namespace).toUtf8();
        fRootBindings = fBindings.size();
        for (const Binding& binding : fBindings)
            if (!binding.Default)
                fRootNamespaces.push_back({QString::fromUtf8(binding.Prefix), QString::fromUtf8(Output(binding.Uri))});
    }

    // The URI that a namespace of the source has in a file we write.
    QByteArrayView Output(const QByteArray& uri) const
    {
        return uri == fSourceNamespace ? QByteArrayView(fOutputNamespace) : QByteArrayView(uri);
    }

    GpxTrack& Sink() { return InRoute() ? fRoutes : fTracks; }
    bool InRoute() const
    {
        for (auto kind = fKinds.rbegin(); kind != fKinds.rend(); ++kind) {
            if (*kind == Kind::Trk)
                return false;
            if (*kind == Kind::Rte)
                return true;
        }
        return false;
    }

    void StartPoint(const XML_Char* name, const XML_Char** attributes)
    {
        const bool route = fKinds[fKinds.size() - 2] == Kind::Rte;
        if (!route && fPointsRead[0] == 0 && fPointsRead[1] > 0) {
            // Track points win: the routes are not used, nor checked.
            fRoutes = GpxTrack();
            fRouteFailure = nullptr;
        }
        const XML_Char* lat = nullptr;
        const XML_Char* lon = nullptr;
        for (const XML_Char** attribute = attributes; *attribute; attribute += 2) {
            if (std::strcmp(attribute[0], "lat") == 0)
                lat = attribute[1];
            else if (std::strcmp(attribute[0], "lon") == 0)
                lon = attribute[1];
        }
        GpxTrack::Position position;
        try {
            position = {Coordinate(lat, "lat", 90, u"latitud"), Coordinate(lon, "lon", 180, u"longitud")};
        } catch (const RunError&) {
            if (!route)
                throw;
            // A route point is only checked when the routes are what is read.
            if (!fRouteFailure)
                fRouteFailure = std::current_exception();
        }
        ++fPointsRead[route];
        if (fKeep && fRouteFailure)
            return;
        const bool newSegment = std::exchange(fNewSegment, false);
        if (fFilterThread) {
            // Asked later: its bytes stay at hand until it is answered for.
            PendingPoint point;
            point.Start = ByteIndex();
            point.TagEnd = point.Start + XML_GetCurrentByteCount(fParser);
            point.Context = ContextHere(!fSourceNamespace.isEmpty());  // a point is GPX's
            point.NoDefaultUsed = point.Context->NoDefault && !std::strchr(name, NamespaceSeparator);
            point.Route = route;
            point.NewSegment = newSegment;
            fPending.push_back(std::move(point));
            fPointOpen = true;
            fFilterThread->Add(route, position);
            return;
        }
        const bool kept = !fKeep || fKeep(route, position);
        Answered(route, newSegment, kept);
        if (kept)
            StartCopy(name);
    }

    // Notes that a point read was answered for, kept or not, in the order of
    // the file: the first point kept after a segment starts starts it among
    // the points kept.
    void Answered(bool route, bool newSegment, bool kept)
    {
        fSegmentStarting[route] = fSegmentStarting[route] || newSegment;
        if (kept && fSegmentStarting[route]) {
            GpxTrack& sink = route ? fRoutes : fTracks;
            sink.SegmentStarts.push_back(sink.Count());
            fSegmentStarting[route] = false;
        }
    }

    // Takes the filter's answers for the first pending points, in order: a
    // kept point that has ended is copied from the blocks at hand, and one
    // still open goes on being copied as any element.
    void Resolve(const std::vector<char>& answers)
    {
        for (const char kept : answers) {
            const PendingPoint point = std::move(fPending.front());
            fPending.pop_front();
            Answered(point.Route, point.NewSegment, kept);
            const bool open = point.End < 0;
            if (open)
                fPointOpen = false;
            if (!kept)
                continue;
            GpxTrack& sink = point.Route ? fRoutes : fTracks;
            if (!open) {
                QByteArray bytes;
                AppendSource(bytes, point.Start, point.End);
                sink.Points.Append(Transcribed(bytes, *point.Context, point.NoDefaultUsed));
                continue;
            }
            fCopied.resize(0);
            fCopyStart = fCopiedTo = point.Start;
            CopyTo(fHeldEnd);
            fContext = point.Context;
            fNoDefaultUsed = point.NoDefaultUsed;
            fCopying = true;
        }
    }

    // Where to note that an element in no namespace starts inside the
    // element being copied, or inside the point waiting for its answer, when
    // no default namespace is in force there; null otherwise.
    bool* NoDefaultWatched()
    {
        if (fCopying)
            return fContext->NoDefault ? &fNoDefaultUsed : nullptr;
        if (fPointOpen)
            return fPending.back().Context->NoDefault ? &fPending.back().NoDefaultUsed : nullptr;
        return nullptr;
    }

    // Answers for every pending point.
    void Settle()
    {
        if (fFilterThread && !fPending.empty())
            Resolve(fFilterThread->Finish());
    }

    double Coordinate(const XML_Char* text, QByteArrayView name, double limit, const char16_t* what) const
    {
        if (!text)
            FailAsTrack(QStringLiteral("al punto de la línea %1 le falta la %2").arg(TagLine()).arg(what));
        const QByteArrayView value = QByteArrayView(text).trimmed();
        double number = 0;
        bool failed = false;
        if (value.isEmpty() || ParseDecimalPrefix(value, number, &failed) != value.size() || failed ||
            !(number >= -limit && number <= limit))
            FailAsTrack(QStringLiteral("la %1 del punto de la línea %2 no es válida ('%3')")
                            .arg(what)
                            .arg(AttributeLine(name))
                            .arg(Shown(QString::fromUtf8(text))));
        return number;
    }

    // The line on which the start tag being read begins. Asked for only when
    // a message needs it: the parser then counts the lines up to the tag.
    qint64 TagLine() const { return static_cast<qint64>(XML_GetCurrentLineNumber(fParser)); }

    // The line of the start tag being copied on which attribute `name` is
    // written.
    qint64 AttributeLine(QByteArrayView name) const
    {
        int offset = 0, size = 0;
        const char* context = XML_GetInputContext(fParser, &offset, &size);
        const int count = XML_GetCurrentByteCount(fParser);
        if (!context || offset + count > size)
            return TagLine();
        const QByteArray tag = fEncoding.ToUtf8(QByteArray(context + offset, count));
        qint64 line = TagLine();
        qsizetype i = 1;
        auto skipBlanks = [&] {
            for (; i < tag.size() && std::strchr(" \t\r\n", tag[i]) && tag[i]; ++i) {
                if (tag[i] == '\n' || (tag[i] == '\r' && (i + 1 == tag.size() || tag[i + 1] != '\n')))
                    ++line;
            }
        };
        auto word = [&](const char* ends) {
            const qsizetype from = i;
            while (i < tag.size() && !std::strchr(ends, tag[i]))
                ++i;
            return QByteArrayView(tag).sliced(from, i - from);
        };
        word(" \t\r\n/>");
        for (;;) {
            skipBlanks();
            if (i >= tag.size() || tag[i] == '/' || tag[i] == '>')
                return TagLine();
            const QByteArrayView attribute = word(" \t\r\n=");
            if (attribute == name)
                return line;
            skipBlanks();
            ++i;  // =
            skipBlanks();
            if (i >= tag.size())
                return TagLine();
            const char quote = tag[i++];
            for (; i < tag.size() && tag[i] != quote; ++i) {
                if (tag[i] == '\n' || (tag[i] == '\r' && (i + 1 == tag.size() || tag[i + 1] != '\n')))
                    ++line;
            }
            ++i;
        }
    }

    // --- copying elements as they stand ---

    // Where in the file the parser's current event starts. Where expat counts
    // in 32 bits (Windows), its count wraps in files beyond 2 GB: the value
    // meant is the one nearest the block being parsed.
    qint64 ByteIndex() const
    {
        const XML_Index index = XML_GetCurrentByteIndex(fParser);
        if constexpr (sizeof(XML_Index) >= sizeof(qint64)) {
            return index;
        } else {
            constexpr qint64 Wrap = qint64(1) << 32;
            qint64 full = (fHeldEnd & ~(Wrap - 1)) | static_cast<quint32>(index);
            if (full > fHeldEnd + Wrap / 2)
                full -= Wrap;
            else if (full < fHeldEnd - Wrap / 2)
                full += Wrap;
            return full;
        }
    }

    void StartCopy(const XML_Char* name)
    {
        int offset = 0, size = 0;
        const char* context = XML_GetInputContext(fParser, &offset, &size);
        const int count = XML_GetCurrentByteCount(fParser);
        if (!context || offset + count > size)
            throw std::ios_base::failure("context");
        fCopied.resize(0);
        fCopied.append(context + offset, count);
        fCopyStart = ByteIndex();
        fCopiedTo = fCopyStart + count;
        fCopying = true;
        fContext = ContextHere(!fSourceNamespace.isEmpty() && ExpandedName(name).Uri == fSourceNamespace);
        fNoDefaultUsed = fContext->NoDefault && !std::strchr(name, NamespaceSeparator);
    }

    // Copies the source's bytes up to `offset` from the blocks at hand.
    void CopyTo(qint64 offset)
    {
        if (offset <= fCopiedTo)
            return;
        AppendSource(fCopied, fCopiedTo, offset);
        fCopiedTo = offset;
    }

    // Appends the source's bytes from `from` to `to` out of the blocks at
    // hand, as many of them as there are.
    qint64 AppendHeld(QByteArray& out, qint64 from, qint64 to) const
    {
        for (const HeldBlock& block : fHeld) {
            const qint64 end = std::min(to, block.Base + block.Bytes.size());
            if (from >= block.Base && from < end) {
                out.append(block.Bytes.constData() + (from - block.Base), end - from);
                from = end;
            }
        }
        return from;
    }

    // The same, all of them.
    void AppendSource(QByteArray& out, qint64 from, qint64 to) const
    {
        if (AppendHeld(out, from, to) < to)
            throw std::ios_base::failure("lost");
    }

    // Lets go of the blocks that hold nothing the reader may still need: the
    // parser's events to come start where it has got to, which after a long
    // token can be well behind what it has been given; and the points
    // waiting for an answer, and the element being copied, need their bytes.
    void ReleaseBlocks()
    {
        if (XML_GetCurrentByteIndex(fParser) < 0)
            return;  // no event yet
        qint64 needed = ByteIndex();
        if (!fPending.empty())
            needed = std::min(needed, fPending.front().Start);
        if (fCopying)
            needed = std::min(needed, fCopiedTo);
        while (fHeld.size() > 1 && fHeld.front().Base + fHeld.front().Bytes.size() <= needed) {
            fSpareBlock = std::move(fHeld.front().Bytes);
            fHeld.pop_front();
        }
    }

    // The element whose end tag the parser is at, in UTF-8, declaring what it
    // needs.
    QByteArray EndCopy()
    {
        const int count = XML_GetCurrentByteCount(fParser);
        // The end of an empty-element tag has no bytes of its own.
        if (count > 0) {
            const qint64 end = ByteIndex() + count;
            if (end <= fCopyStart)
                throw std::ios_base::failure("lost");
            CopyTo(end);
            fCopied.truncate(end - fCopyStart);
        }
        fCopying = false;
        return Transcribed(fCopied, *fContext, fNoDefaultUsed);
    }

    // The bytes of an element as they stood in the source, in UTF-8 and
    // declaring what `context` says it needs; `noDefaultUsed` when an element
    // in it without prefix is in no namespace.
    QByteArray Transcribed(const QByteArray& bytes, const CopyContext& context, bool noDefaultUsed) const
    {
        QByteArray text = fEncoding.ToUtf8(bytes);
        const QByteArray defaultDeclaration =
            context.NoDefault ? QByteArray(" xmlns=\"\"") : context.DefaultDeclaration;
        QByteArray declarations = context.Declarations;
        auto nameEnd = [&] {
            return std::find_if(text.begin() + 1, text.end(),
                                [](char c) { return std::strchr(" \t\r\n/>", c) != nullptr; }) - text.begin();
        };
        const qsizetype colon = text.indexOf(':');
        const QByteArray prefix =
            context.GpxElement && colon > 0 && colon < nameEnd() ? text.mid(1, colon - 1) : QByteArray();
        // Readers of GPX in the wild look for its elements without prefix:
        // give them that where it changes nothing else.
        if (!prefix.isEmpty() && !text.contains("xmlns=") && !text.contains("xmlns:" + prefix + '='))
            text = WithoutPrefix(text, prefix, defaultDeclaration);
        else if (!context.NoDefault || noDefaultUsed)
            declarations += defaultDeclaration;
        if (!declarations.isEmpty())
            text.insert(nameEnd(), declarations);
        return text;
    }

    // An element of GPX's namespace written with `prefix`, and its content,
    // with that prefix taken from the names of its elements. Those without
    // prefix, whose namespace is then no longer the one in force, declare it.
    static QByteArray WithoutPrefix(QByteArrayView text, QByteArrayView prefix, const QByteArray& defaultDeclaration)
    {
        QByteArray out;
        out.reserve(text.size() + 64);
        const QByteArray qualified = prefix.toByteArray() + ':';
        qsizetype i = 0;
        auto copyThrough = [&](QByteArrayView end) {
            const qsizetype found = text.indexOf(end, i);
            const qsizetype stop = found < 0 ? text.size() : found + end.size();
            out += text.sliced(i, stop - i);
            i = stop;
        };
        while (i < text.size()) {
            const qsizetype open = text.indexOf('<', i);
            if (open < 0) {
                out += text.sliced(i);
                break;
            }
            out += text.sliced(i, open - i);
            i = open;
            const QByteArrayView rest = text.sliced(i);
            if (rest.startsWith("<!--")) {
                copyThrough("-->");
            } else if (rest.startsWith("<![CDATA[")) {
                copyThrough("]]>");
            } else if (rest.startsWith("<?")) {
                copyThrough("?>");
            } else {
                const bool endTag = rest.startsWith("</");
                i += endTag ? 2 : 1;
                out += endTag ? "</" : "<";
                const bool prefixed = text.sliced(i).startsWith(qualified);
                if (prefixed)
                    i += qualified.size();
                const qsizetype nameStart = i;
                while (i < text.size() && !std::strchr(" \t\r\n/>", text[i]))
                    ++i;
                const QByteArrayView name = text.sliced(nameStart, i - nameStart);
                out += name;
                if (!endTag && !prefixed && !name.contains(':') && open > 0)
                    out += defaultDeclaration;
                // The rest of the tag, its attribute values read whole.
                char quote = 0;
                for (; i < text.size(); ++i) {
                    const char c = text[i];
                    out += c;
                    if (quote) {
                        if (c == quote)
                            quote = 0;
                    } else if (c == '"' || c == '\'') {
                        quote = c;
                    } else if (c == '>') {
                        ++i;
                        break;
                    }
                }
            }
        }
        return out;
    }

    // What the element starting now needs to keep its meaning in a file we
    // write. Elements one after the other under the same bindings share it.
    std::shared_ptr<const CopyContext> ContextHere(bool gpxElement)
    {
        if (fDeclaredHere == 0 && fLastContext && fLastContextBindings == fBindingsChanges &&
            fLastContext->GpxElement == gpxElement)
            return fLastContext;
        auto context = std::make_shared<CopyContext>();
        context->GpxElement = gpxElement;
        const size_t outside = fBindings.size() - fDeclaredHere;
        bool defaultSeen = false;
        for (size_t i = outside; i-- > 0;) {
            const Binding& binding = fBindings[i];
            auto samePrefix = [&](const Binding& other) { return other.Default == binding.Default && other.Prefix == binding.Prefix; };
            // An inner binding of the same prefix, or the element's own, wins.
            if (std::any_of(fBindings.begin() + i + 1, fBindings.end(), samePrefix))
                continue;
            if (binding.Default) {
                defaultSeen = true;
                if (Output(binding.Uri) != fOutputNamespace)
                    context->DefaultDeclaration =
                        " xmlns=\"" + XmlAttribute(QString::fromUtf8(binding.Uri)).toUtf8() + '"';
            } else if (i >= fRootBindings) {
                context->Declarations += " xmlns:" + binding.Prefix + "=\"" +
                                         XmlAttribute(QString::fromUtf8(Output(binding.Uri))).toUtf8() + '"';
            }
        }
        const bool ownDefault = std::any_of(fBindings.begin() + outside, fBindings.end(),
                                            [](const Binding& b) { return b.Default; });
        // No default in force: elements without prefix are in no namespace,
        // which the element says only when one of them needs it.
        context->NoDefault = !defaultSeen && !ownDefault && !fSourceNamespace.isEmpty();
        if (fDeclaredHere == 0) {
            fLastContext = context;
            fLastContextBindings = fBindingsChanges;
        }
        return context;
    }

    void Failed()
    {
        if (fFailure)
            std::rethrow_exception(fFailure);
        if (fRootOnly)
            return;
        const XML_Error error = XML_GetErrorCode(fParser);
        const qint64 line = XML_GetCurrentLineNumber(fParser);
        const qint64 column = XML_GetCurrentColumnNumber(fParser) + 1;
        switch (error) {
        case XML_ERROR_NO_ELEMENTS:
        case XML_ERROR_UNCLOSED_TOKEN:
        case XML_ERROR_PARTIAL_CHAR:
            if (!fKinds.empty() || error != XML_ERROR_NO_ELEMENTS)
                FailAsTrack(QStringLiteral("se acaba en la línea %1 sin cerrar el documento GPX").arg(line));
            break;
        case XML_ERROR_UNKNOWN_ENCODING:
        case XML_ERROR_INCORRECT_ENCODING:
            FailAsTrack(QStringLiteral("su codificación ('%1') no se puede leer").arg(QString::fromLatin1(fEncoding.Name)));
        case XML_ERROR_INVALID_TOKEN:
            if (!IsCharacterAt(ByteIndex()))
                FailAsTrack(QStringLiteral("en la línea %1, columna %2 hay bytes que no son texto %3 válido")
                                .arg(line)
                                .arg(column)
                                .arg(QString::fromLatin1(fEncoding.Name)));
            break;
        default: break;
        }
        FailAsTrack(QStringLiteral("el XML no está bien formado en la línea %1, columna %2").arg(line).arg(column));
    }

    // Whether the bytes at `offset` of the file are a character of its
    // encoding, as far as the blocks at hand tell.
    bool IsCharacterAt(qint64 offset) const
    {
        QByteArray bytes;
        AppendHeld(bytes, offset, offset + 4);
        if (bytes.isEmpty())
            return true;
        switch (fEncoding.What) {
        case SourceEncoding::Utf8: return StartsWithUtf8Character(bytes);
        case SourceEncoding::Other:
            return !fEncoding.Unknown || fEncoding.Unknown->IsCharacterStart(static_cast<unsigned char>(bytes[0]));
        default: return true;
        }
    }

    struct Binding {
        QByteArray Prefix;
        QByteArray Uri;
        bool Default = false;
    };

    QFile& fFile;
    bool fRootOnly;
    bool fIsGpx = false;
    SourceEncoding fEncoding;
    bool fEncodingFixed = false;  // by a byte order mark

    // The blocks handed to the parser that may still be needed, each with
    // where it starts in the file, and where the last one ends.
    struct HeldBlock {
        QByteArray Bytes;
        qint64 Base = 0;
    };
    std::deque<HeldBlock> fHeld;
    qint64 fHeldEnd = 0;
    QByteArray fSpareBlock;  // one let go of, for the next block to reuse

    std::vector<Kind> fKinds;  // of the elements open, the root first
    std::vector<Binding> fBindings;  // in force, outermost first
    quint64 fBindingsChanges = 0;
    size_t fDeclaredHere = 0;       // the last ones, declared on the element starting
    size_t fRootBindings = 0;       // the first ones, declared on the root
    QByteArray fSourceNamespace;    // GPX's namespace as the source writes it, or empty
    QByteArray fTrackPointName;     // trkpt in it, as the parser gives names
    QByteArray fOutputNamespace;    // as we write it
    bool fVersion10 = false;
    std::vector<GpxNamespace> fRootNamespaces;

    GpxPointFilter fKeep;
    GpxTrack fTracks, fRoutes;
    qint64 fPointsRead[2] = {};  // track points, route points
    std::exception_ptr fRouteFailure;  // the first bad route point
    bool fNewSegment = false;            // a trkseg or rte has started since the last point
    bool fSegmentStarting[2] = {};       // no point kept yet in the latest one (tracks, routes)
    QByteArray fText;  // of the name being read

    // The element being copied: its bytes from fCopyStart to fCopiedTo.
    bool fCopying = false;
    QByteArray fCopied;
    qint64 fCopyStart = 0, fCopiedTo = 0;
    std::shared_ptr<const CopyContext> fContext;
    bool fNoDefaultUsed = false;
    std::shared_ptr<const CopyContext> fLastContext;
    quint64 fLastContextBindings = 0;

    // Points asked about on the filter's thread and not yet answered for,
    // in the order of the file.
    struct PendingPoint {
        qint64 Start = 0, TagEnd = 0;  // of the element and of its start tag, in the file
        qint64 End = -1;               // of the element, or -1 while it is open
        std::shared_ptr<const CopyContext> Context;
        bool NoDefaultUsed = false;
        bool Route = false;
        bool NewSegment = false;
    };
    std::unique_ptr<FilterThread> fFilterThread;
    std::deque<PendingPoint> fPending;
    bool fPointOpen = false;  // the last pending point is open

};

}  // namespace

QByteArrayView GpxPointList::Point(qsizetype index) const
{
    const auto after = std::upper_bound(fBlocks.begin() + fReleased, fBlocks.end(), index,
                                        [](qsizetype i, const Block& block) { return i < block.FirstPoint; });
    const Block& block = *std::prev(after);
    const qsizetype start = fStarts[index];
    const qsizetype end = index + 1 < Count() && (after == fBlocks.end() || index + 1 < after->FirstPoint)
                              ? fStarts[index + 1]
                              : block.Used;
    return QByteArrayView(block.Text.get() + start, end - start);
}

void GpxPointList::Append(QByteArrayView text)
{
    if (fBlocks.empty() || fBlocks.back().Size - fBlocks.back().Used < text.size()) {
        Block block;
        block.Size = std::max(PointBlockSize, text.size());
        block.Text.reset(new char[block.Size]);
        block.FirstPoint = Count();
        fBlocks.push_back(std::move(block));
    }
    Block& block = fBlocks.back();
    std::memcpy(block.Text.get() + block.Used, text.data(), text.size());
    fStarts.push_back(static_cast<quint32>(block.Used));
    block.Used += text.size();
}

void GpxPointList::ReleaseBefore(qsizetype index)
{
    while (fReleased + 1 < static_cast<qsizetype>(fBlocks.size()) && fBlocks[fReleased + 1].FirstPoint <= index)
        fBlocks[fReleased++].Text.reset();
}

void GpxPointList::Clear()
{
    fBlocks.clear();
    fStarts.clear();
    fReleased = 0;
}

const GpxTrack::Track* GpxTrack::TrackAt(qsizetype index) const
{
    const auto after = std::upper_bound(Tracks.begin(), Tracks.end(), index,
                                        [](qsizetype i, const Track& track) { return i < track.FirstPoint; });
    return after == Tracks.begin() ? nullptr : &*std::prev(after);
}

QString GpxTrack::TrackNameAt(qsizetype index) const
{
    const Track* track = TrackAt(index);
    return track ? track->Name : QString();
}

bool IsGpxFile(const QString& path)
{
    QFile file;
    if (!OpenPlainFile(file, path))
        return false;
    try {
        GpxReader reader(file, true);
        reader.Read();
        return reader.IsGpx();
    } catch (...) {
        return false;
    }
}

GpxTrack LoadGpxTrack(const QString& path, const GpxPointFilter& keep)
{
    const QString failure = QStringLiteral("No se puede leer el fichero '%1'.").arg(path);
    QFile file;
    if (!OpenPlainFile(file, path))
        throw RunError(failure);
    try {
        GpxReader reader(file, false, keep);
        reader.Read();
        return reader.Result();
    } catch (const std::bad_alloc&) {
        throw RunError(QStringLiteral("El fichero '%1' es demasiado grande para leerlo.").arg(path));
    } catch (const std::ios_base::failure&) {
        throw RunError(failure);
    }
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
    if (fParser)
        XML_ParserFree(fParser);
    fParser = XML_ParserCreate("UTF-8");
    if (!fParser)
        throw std::bad_alloc();
    XML_SetUserData(fParser, this);
    XML_SetElementHandler(fParser, &GpxPointFieldsReader::StartElement, &GpxPointFieldsReader::EndElement);
    XML_SetCharacterDataHandler(fParser, &GpxPointFieldsReader::Characters);
    fDepth = 0;
    XML_Parse(fParser, "<points>", 8, XML_FALSE);
}

GpxPointFields GpxPointFieldsReader::Read(QByteArrayView point)
{
    fFields = GpxPointFields();
    fField = nullptr;
    // A point is a whole element, whose end the parser reads at once. One
    // that it cannot read leaves the fields it got and a fresh parser for
    // the next point.
    if (XML_Parse(fParser, point.data(), static_cast<int>(point.size()), XML_FALSE) != XML_STATUS_OK || fDepth != 1)
        Start();
    return std::move(fFields);
}

void GpxPointFieldsReader::StartElement(void* data, const char* name, const char** attributes)
{
    auto* self = static_cast<GpxPointFieldsReader*>(data);
    ++self->fDepth;
    if (self->fDepth == 2) {
        for (const char** attribute = attributes; *attribute; attribute += 2) {
            if (std::strcmp(attribute[0], "lat") == 0)
                self->fFields.Lat = QString::fromUtf8(attribute[1]).trimmed();
            else if (std::strcmp(attribute[0], "lon") == 0)
                self->fFields.Lon = QString::fromUtf8(attribute[1]).trimmed();
        }
    } else if (self->fDepth == 3) {
        // The point's own elements, whatever prefix they carry.
        QByteArrayView local(name);
        local = local.sliced(local.lastIndexOf(':') + 1);
        self->fField = local == "ele" ? &self->fFields.Ele : local == "time" ? &self->fFields.Time : nullptr;
        self->fText.resize(0);
    }
}

void GpxPointFieldsReader::EndElement(void* data, const char*)
{
    auto* self = static_cast<GpxPointFieldsReader*>(data);
    if (self->fDepth-- == 3 && self->fField) {
        *self->fField = QString::fromUtf8(self->fText).trimmed();
        self->fField = nullptr;
    }
}

void GpxPointFieldsReader::Characters(void* data, const char* text, int length)
{
    auto* self = static_cast<GpxPointFieldsReader*>(data);
    if (self->fField)
        self->fText.append(text, length);
}

void AppendGpxStart(LineList& lines, QStringView creator, bool version10, const std::vector<GpxNamespace>& namespaces)
{
    QString root = QStringLiteral("<gpx version=\"%1\" creator=\"%2\" xmlns=\"%3\"")
                       .arg(QStringView(version10 ? u"1.0" : u"1.1"), XmlAttribute(creator),
                            version10 ? Gpx10Namespace : Gpx11Namespace);
    for (const GpxNamespace& binding : namespaces)
        root += QStringLiteral(" xmlns:%1=\"%2\"").arg(binding.Prefix, XmlAttribute(binding.Uri));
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
