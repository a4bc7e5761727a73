// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/XmlNamespaces.h"

#include <algorithm>
#include <cstring>

namespace gpx {

qint64 HeldBytes(XML_Parser parser, qint64 given)
{
    // No event yet, or (counted in 32 bits) one byte in 4 GB: the next
    // block tells.
    const XML_Index at = XML_GetCurrentByteIndex(parser);
    if (at == -1)
        return 0;
    // Counted in their low 32 bits, as expat's own count may be on Windows:
    // what it holds is never 4 GB.
    return static_cast<quint32>(static_cast<quint32>(given) - static_cast<quint32>(at));
}

bool HoldsTooLongToken(XML_Parser parser, qint64 given)
{
    return HeldBytes(parser, given) > LongestXmlToken;
}

qsizetype NextBlockSize(XML_Parser parser, qint64 given, qsizetype blockSize)
{
    const qint64 held = HeldBytes(parser, given);
    qint64 size = std::clamp<qint64>(held, blockSize, std::max<qint64>(blockSize, LongestXmlToken / 4));
    // A block that would take a token past the longest ends one byte past
    // it: a token is then refused exactly when it is longer, wherever the
    // blocks fall, and a file we write from one read is read again.
    if (held <= LongestXmlToken && held + size > LongestXmlToken)
        size = LongestXmlToken + 1 - held;
    return static_cast<qsizetype>(size);
}

QString TooLongTokenMessage(XML_Parser parser)
{
    return QStringLiteral("El fichero indicado no es un track correcto: en la línea %1, columna %2 empieza una "
                          "etiqueta, un comentario o un nombre que sigue sin cerrar después de %3 MB, más de lo "
                          "que lleva ningún track.")
        .arg(static_cast<qint64>(XML_GetCurrentLineNumber(parser)))
        .arg(static_cast<qint64>(XML_GetCurrentColumnNumber(parser)) + 1)
        .arg(std::max<qint64>(1, LongestXmlToken >> 20));
}

void AppendNameText(QByteArray& name, const char* text, int length)
{
    // Four bytes a character at most in UTF-8, and a few to spare.
    constexpr qsizetype LongestKept = 4 * LongestTrackName + 4;
    if (name.isEmpty())
        while (length > 0 && std::strchr(" \t\r\n", *text) && *text) {
            ++text;
            --length;
        }
    const qsizetype room = LongestKept - name.size();
    if (room > 0)
        name.append(text, std::min<qsizetype>(room, length));
}

QString TrackName(const QByteArray& name)
{
    QString text = QString::fromUtf8(name).trimmed();
    if (text.size() > LongestTrackName) {
        qsizetype size = LongestTrackName;
        if (text[size - 1].isHighSurrogate())
            --size;
        text.truncate(size);
        text = text.trimmed();
    }
    return text;
}

// Keeps a stack of the namespace bindings in force and works out what an element's text must
// declare to mean the same under another root. Declare and Undeclare move the stack with the
// parser, and EnterRoot marks how many bindings the root made, which ContextHere relies on to tell
// them from later ones. The context it returns feeds two functions: KeepsItsText tells whether the
// bytes can stand, and Transcribed rewrites them, through WithoutPrefix where a prefix can be
// dropped.
QStringView GpxNamespaceOf(QByteArrayView uri)
{
    // Only one final slash is dropped: a URI ending in two matches neither version below.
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

ExpandedName::ExpandedName(const XML_Char* name)
{
    // Uri and Local are views into the parser's string, so they must not outlive it.
    const QByteArrayView all(name);
    const qsizetype separator = all.indexOf(NamespaceSeparator);
    if (separator < 0) {
        Local = all;
    } else {
        Uri = all.first(separator);
        Local = all.sliced(separator + 1);
    }
}

void NamespaceScope::Declare(const XML_Char* prefix, const XML_Char* uri)
{
    // A null prefix means the default namespace and a null URI means xmlns="", kept as an empty
    // URI.
    fBindings.push_back({prefix ? QByteArray(prefix) : QByteArray(), uri ? QByteArray(uri) : QByteArray(), !prefix});
    // Expat reports an element's declarations before its start, so this counts those of the
    // element about to start until ElementStarted clears it.
    ++fDeclaredHere;
    ++fChanges;
}

void NamespaceScope::Undeclare()
{
    // Takes no prefix: calls must pair with Declare, innermost first, and never come on an empty
    // stack.
    fBindings.pop_back();
    // Counted on removal too, or a stack of the same depth with other bindings would pass for the
    // cached one.
    ++fChanges;
}

std::vector<GpxNamespace> NamespaceScope::EnterRoot(const QByteArray& sourceNamespace,
                                                    const QByteArray& outputNamespace)
{
    fSourceNamespace = sourceNamespace;
    fOutputNamespace = outputNamespace;
    // Must be read before any inner element declares: indexes from here on are bindings our root
    // lacks.
    fRootBindings = fBindings.size();
    std::vector<GpxNamespace> root;
    for (const Binding& binding : fBindings)
        if (!binding.Default)
            root.push_back({QString::fromUtf8(binding.Prefix), QString::fromUtf8(Output(binding.Uri))});
    return root;
}

QByteArrayView NamespaceScope::Output(const QByteArray& uri) const
{
    // When the source has no namespace both sides are empty, so its unqualified names move to the
    // output namespace.
    return uri == fSourceNamespace ? QByteArrayView(fOutputNamespace) : QByteArrayView(uri);
}

std::shared_ptr<const CopyContext> NamespaceScope::ContextHere(bool gpxElement)
{
    // The counter shows that the stack is unchanged since the cached context was made. An element
    // with declarations of its own can hide outer ones, so it gets a fresh context.
    if (fDeclaredHere == 0 && fLastContext && fLastContextChanges == fChanges && fLastContext->GpxElement == gpxElement)
        return fLastContext;
    auto context = std::make_shared<CopyContext>();
    context->GpxElement = gpxElement;
    // The element's own bindings are already in its text, so the loop passes over them except to
    // see what they hide.
    const size_t outside = fBindings.size() - fDeclaredHere;
    bool defaultSeen = false;
    for (size_t i = outside; i-- > 0;) {
        const Binding& binding = fBindings[i];
        auto samePrefix = [&](const Binding& other) {
            return other.Default == binding.Default && other.Prefix == binding.Prefix;
        };
        // An inner binding of the same prefix, or the element's own, wins.
        if (std::any_of(fBindings.begin() + i + 1, fBindings.end(), samePrefix))
            continue;
        if (binding.Default) {
            defaultSeen = true;
            if (Output(binding.Uri) != fOutputNamespace)
                context->DefaultDeclaration = " xmlns=\"" + XmlAttribute(QString::fromUtf8(binding.Uri)).toUtf8() + '"';
        } else if (i >= fRootBindings) {
            // With two root bindings, one at index 2 is declared here, even if it rebinds a prefix
            // of the root.
            context->Declarations += " xmlns:" + binding.Prefix + "=\"" +
                                     XmlAttribute(QString::fromUtf8(Output(binding.Uri))).toUtf8() + '"';
        }
    }
    const bool ownDefault =
        std::any_of(fBindings.begin() + outside, fBindings.end(), [](const Binding& b) { return b.Default; });
    // No default in force: elements without prefix are in no namespace,
    // which the element says only when one of them needs it.
    context->NoDefault = !defaultSeen && !ownDefault && !fSourceNamespace.isEmpty();
    if (fDeclaredHere == 0) {
        fLastContext = context;
        fLastContextChanges = fChanges;
    }
    return context;
}

namespace {

// An element of GPX's namespace written with `prefix`, and its content, with
// that prefix taken from the names of its elements. Those without prefix,
// whose namespace is then no longer the one in force, declare it.
QByteArray WithoutPrefix(QByteArrayView text, QByteArrayView prefix, const QByteArray& defaultDeclaration)
{
    QByteArray out;
    out.reserve(text.size() + 64);
    const QByteArray qualified = prefix.toByteArray() + ':';
    qsizetype i = 0;
    auto copyThrough = [&](QByteArrayView end) {
        // The search includes the end mark in what is copied; without one, the rest of the text is
        // copied and the outer loop ends.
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
        // Comments, CDATA and processing instructions go through whole, since a '<' inside them
        // opens no tag.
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
            // Skipped without being written, in start and end tags alike, so both still match:
            // "gpx:ele" becomes "ele".
            if (prefixed)
                i += qualified.size();
            const qsizetype nameStart = i;
            while (i < text.size() && !std::strchr(" \t\r\n/>", text[i]))
                ++i;
            const QByteArrayView name = text.sliced(nameStart, i - nameStart);
            out += name;
            // The outermost tag, at position 0, is left out. End tags cannot carry a declaration.
            if (!endTag && !prefixed && !name.contains(':') && open > 0)
                out += defaultDeclaration;
            // The rest of the tag, its attribute values read whole.
            char quote = 0;
            // A '>' inside quotes does not end the tag, hence the track of the open quote.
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

}  // namespace

bool KeepsItsText(const CopyContext& context, bool noDefaultUsed, bool prefixed)
{
    if (!context.Declarations.isEmpty() || (context.GpxElement && prefixed))
        return false;
    // NoDefault implies an empty DefaultDeclaration, so in that case only an actual use of no
    // namespace forces a change.
    return context.NoDefault ? !noDefaultUsed : context.DefaultDeclaration.isEmpty();
}

QByteArray Transcribed(QByteArray text, const CopyContext& context, bool noDefaultUsed)
{
    const QByteArray defaultDeclaration = context.NoDefault ? QByteArray(" xmlns=\"\"") : context.DefaultDeclaration;
    QByteArray declarations = context.Declarations;
    // Computed on each call because removing the prefix shortens the name.
    auto nameEnd = [&] {
        return std::find_if(text.begin() + 1, text.end(),
                            [](char c) { return std::strchr(" \t\r\n/>", c) != nullptr; }) - text.begin();
    };
    // The colon must come before the name ends, or it belongs to an attribute or the content. In
    // "<gpx:wpt lat=" it is at 4 and the name ends at 8, giving "gpx".
    const qsizetype colon = text.indexOf(':');
    const QByteArray prefix =
        context.GpxElement && colon > 0 && colon < nameEnd() ? text.mid(1, colon - 1) : QByteArray();
    // Readers of GPX in the wild look for its elements without prefix: give
    // them that where it changes nothing else.
    if (!prefix.isEmpty() && !text.contains("xmlns=") && !text.contains("xmlns:" + prefix + '='))
        text = WithoutPrefix(text, prefix, defaultDeclaration);
    else if (!context.NoDefault || noDefaultUsed)
        declarations += defaultDeclaration;
    // Each declaration starts with a space, so it can follow the element name directly.
    if (!declarations.isEmpty())
        text.insert(nameEnd(), declarations);
    return text;
}

}  // namespace gpx
