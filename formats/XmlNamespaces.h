// SPDX-License-Identifier: GPL-3.0-or-later
// The namespaces of a GPX source, followed as the parser declares them, and
// what an element copied from it needs to keep its meaning in a file we
// write, whose root binds GPX's namespace as the default and the source
// root's prefixes.
#pragma once

#include "formats/GpxFile.h"

#include <QByteArray>
#include <QStringView>

#include <expat.h>

#include <memory>
#include <vector>

namespace gpx {

// Between a namespace URI and a local name in the names the parser gives: a
// character that no XML 1.0 document can hold, not even as a reference.
inline constexpr char NamespaceSeparator = '\x01';

// GPX's namespace as readers in the wild accept it: with https, or a final
// slash. Empty for any other namespace.
QStringView GpxNamespaceOf(QByteArrayView uri);

// No tag, comment, declaration or name of a track is this long: a file
// whose parser holds one unfinished past this is refused there. The parser
// reads such a token again from its start with every block it is handed,
// so that one token of the size of the file would cost the square of it.
// Fuzzing reaches the bound with its small inputs.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr qint64 LongestXmlToken = 4 << 10;
#else
inline constexpr qint64 LongestXmlToken = 8 << 20;
#endif
// How many of the `given` bytes handed to the parser so far it holds
// unfinished, once it has returned without an error (0 when it does not
// tell), and whether that is more than LongestXmlToken.
// Makes `parser` parse every block it is given at once. An expat that would
// defer a long token until much more of it has come (2.6 on, and some
// builds of 2.5) loses track of where it stands meanwhile; the readers bound
// a token themselves and hand the parser larger blocks instead.
inline void ParseEveryBlock([[maybe_unused]] XML_Parser parser)
{
#ifdef EXPAT_HAS_REPARSE_DEFERRAL
    XML_SetReparseDeferralEnabled(parser, XML_FALSE);
#endif
}

qint64 HeldBytes(XML_Parser parser, qint64 given);
bool HoldsTooLongToken(XML_Parser parser, qint64 given);
// The size of the next block to hand the parser: at least `blockSize`, and
// as large as what it holds up to a quarter of LongestXmlToken, so that it
// reads a long token again only as often as the token doubles, then a few
// times more, before the token is refused: exactly when it is longer than
// LongestXmlToken and one byte.
qsizetype NextBlockSize(XML_Parser parser, qint64 given, qsizetype blockSize);
// The reader's message for that, where the token starts.
QString TooLongTokenMessage(XML_Parser parser);

// The longest name of a track kept, in characters: a name is copied into
// every part of a division, and a file can give one of any length.
inline constexpr qsizetype LongestTrackName = 1000;
// Appends a piece of a name's text, leaving out the blanks before it and
// what goes past the longest name kept.
void AppendNameText(QByteArray& name, const char* text, int length);
// The name kept: without the blanks at either end, at most LongestTrackName
// characters.
QString TrackName(const QByteArray& name);

// A name as the parser gives it: namespace URI, separator, local name.
struct ExpandedName {
    QByteArrayView Uri, Local;
    explicit ExpandedName(const XML_Char* name);
};

// Whether a name as the parser gives it is in no namespace.
inline bool InNoNamespace(const XML_Char* name)
{
    for (; *name; ++name)
        if (*name == NamespaceSeparator)
            return false;
    return true;
}

// What a copied element needs, found at its start.
struct CopyContext {
    QByteArray Declarations;        // of the prefixes bound around it that our root does not bind
    QByteArray DefaultDeclaration;  // of the default namespace, when ours is not the one in force
    bool NoDefault = false;         // no default namespace is in force
    bool GpxElement = false;        // the element is in GPX's namespace
};

// The bindings in force as the parser goes through the document.
class NamespaceScope {
public:
    void Declare(const XML_Char* prefix, const XML_Char* uri);
    void Undeclare();
    // Called once an element has started: the bindings declared since were its own.
    void ElementStarted() { fDeclaredHere = 0; }

    // The root has started: GPX's namespace as the source writes it (empty
    // for none) and as we write it. Returns the prefixes that the root
    // declared, bound as a file we write must bind them.
    std::vector<GpxNamespace> EnterRoot(const QByteArray& sourceNamespace, const QByteArray& outputNamespace);
    const QByteArray& SourceNamespace() const { return fSourceNamespace; }

    // What the element starting now needs to keep its meaning in a file we
    // write. Elements one after the other under the same bindings share it.
    std::shared_ptr<const CopyContext> ContextHere(bool gpxElement);

private:
    struct Binding {
        QByteArray Prefix;
        QByteArray Uri;
        bool Default = false;
    };
    // The URI that a namespace of the source has in a file we write.
    QByteArrayView Output(const QByteArray& uri) const;

    std::vector<Binding> fBindings;  // in force, outermost first
    quint64 fChanges = 0;
    size_t fDeclaredHere = 0;        // the last ones, declared on the element starting
    size_t fRootBindings = 0;        // the first ones, declared on the root
    QByteArray fSourceNamespace;     // GPX's namespace as the source writes it, or empty
    QByteArray fOutputNamespace;     // as we write it
    std::shared_ptr<const CopyContext> fLastContext;
    quint64 fLastContextChanges = 0;
};

// Whether an element goes into a file we write as its bytes stand: nothing
// to declare, and no prefix to take from GPX's elements. `noDefaultUsed`:
// an element in it without prefix is in no namespace; `prefixed`: the
// element's own name has a prefix.
bool KeepsItsText(const CopyContext& context, bool noDefaultUsed, bool prefixed);

// The UTF-8 text of an element as it stood in the source, declaring what
// `context` says it needs.
QByteArray Transcribed(QByteArray text, const CopyContext& context, bool noDefaultUsed);

}  // namespace gpx
