// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/PltFile.h"

#include "common/Global.h"
#include "common/SystemNames.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The mark of a track's first line, in lower case.
constexpr QByteArrayView TrackMarker = "oziexplorer";

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Whether `text` contains the marker in any letter case, without copying it:
// a first line can be as long as the file.
bool ContainsMarker(QByteArrayView text)
{
    const auto equal = [](char a, char b) { return AsciiLower(a) == b; };
    return std::search(text.begin(), text.end(), TrackMarker.begin(), TrackMarker.end(), equal) != text.end();
}

}  // namespace

// Only a plain file is opened: a FIFO would wait for a writer, a device may
// never end, and a folder has no text. The file is opened without waiting and
// its kind checked on what was opened, so that nothing swapped in between the
// check and the opening gets through.
QString CannotReadMessage(const QString& path)
{
    return QStringLiteral("No se puede leer el fichero '%1'.").arg(path);
}

QString TooLargeToReadMessage(const QString& path)
{
    return QStringLiteral("El fichero '%1' es demasiado grande para leerlo.").arg(path);
}

void FailAsTrack(const QString& what)
{
    throw RunError(QStringLiteral("El fichero indicado no es un track correcto: %1.").arg(what));
}

bool OpenPlainFile(QFile& file, const QString& path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(SystemName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    if (!QFileInfo(path).isFile())
        return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
#endif
}

namespace {

// Reads the file from its start up to the end of the first line that is not
// blank, in small pieces, and tells whether that line carries the marker. A
// NUL byte ends the text as it does when loading. Only the last few bytes of
// the line are kept between pieces, so a first line of any length costs one
// piece of memory.
bool FirstLineHasMarker(QFile& file, const QString& failure)
{
    constexpr qint64 PieceSize = 1 << 20;
    const qsizetype keep = TrackMarker.size() - 1;
    QByteArray piece(PieceSize, Qt::Uninitialized);
    QByteArray window;  // the end of the line read so far, then the new piece
    bool inLine = false;
    for (;;) {
        const qint64 got = file.read(piece.data(), PieceSize);
        if (got < 0)
            throw RunError(failure);
        if (got == 0)
            return false;  // the end of the file ends the line, or there is none
        QByteArrayView text(piece.constData(), got);
        if (!inLine) {
            const auto first = std::find_if(text.begin(), text.end(), [](char c) { return c == '\0' || !IsBlank(c); });
            if (first != text.end() && *first == '\0')
                return false;  // the text ends before any line that is not blank
            if (first == text.end())
                continue;
            text = text.sliced(first - text.begin());
            inLine = true;
        }
        qsizetype end = text.size();
        for (const char stop : {'\r', '\n', '\0'})
            if (const void* found = std::memchr(text.data(), stop, end))
                end = static_cast<const char*>(found) - text.data();
        window.append(text.first(end));
        if (ContainsMarker(window))
            return true;
        if (end < text.size())
            return false;
        window.remove(0, std::max<qsizetype>(0, window.size() - keep));
    }
}

}  // namespace

TrackText ReadTrackText(const QString& path, const std::function<void(const LineList::Block&, qsizetype)>& arrived)
{
    const QString failure = CannotReadMessage(path);
    QFile file;
    if (!OpenPlainFile(file, path))
        throw RunError(failure);
    if (!FirstLineHasMarker(file, failure))
        return TrackText();
    if (!file.seek(0))
        throw RunError(failure);
    try {
        // Read into a block of the file's size plus one byte, which tells
        // whether the file grew meanwhile; a file whose size is not known is
        // read whole. Whoever is told of the parts reads them as they come.
        const qint64 expected = file.size();
        LineList::Block block = LineList::NewBlock(static_cast<size_t>(expected) + 1);
        char* const data = const_cast<char*>(block.get());
        constexpr qint64 PartBytes = 2 << 20;
        qint64 got = 0;
        for (;;) {
            const qint64 part = arrived ? std::min(PartBytes, expected + 1 - got) : expected + 1 - got;
            const qint64 read = file.read(data + got, part);
            if (read < 0 || file.error() != QFileDevice::NoError)
                throw RunError(failure);
            got += read;
            if (read == 0 || got > expected || !arrived)
                break;
            arrived(block, static_cast<qsizetype>(got));
        }
        if (got <= expected)
            return {std::move(block), static_cast<qsizetype>(got)};
        QByteArray text = QByteArray(block.get(), got) + file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw RunError(failure);
        block = LineList::NewBlock(static_cast<size_t>(text.size()) + 1);
        std::memcpy(const_cast<char*>(block.get()), text.constData(), text.size());
        return {std::move(block), text.size()};
    } catch (const std::bad_alloc&) {
        throw RunError(TooLargeToReadMessage(path));
    }
}

LineList LoadTrackLines(const QString& path)
{
    TrackText text = ReadTrackText(path);
    if (!text.Block)
        return LineList();
    try {
        return LineList::FromBlock(std::move(text.Block), text.Size);
    } catch (const std::bad_alloc&) {
        throw RunError(TooLargeToReadMessage(path));
    }
}

bool CheckTrackLines(LineList& lines)
{
    lines.RemoveEmptyLines();
    if (lines.Count() <= 5)
        return false;
    return ContainsMarker(lines.Line(0));
}
