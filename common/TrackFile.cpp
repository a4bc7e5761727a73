// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TrackFile.h"

#include "common/Global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <malloc.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

constexpr size_t HugePage = size_t(2) << 20;
constexpr size_t LargeSize = 4 * HugePage;

// Large buffers start on a huge-page boundary and, on Linux, ask to be backed
// by huge pages. The Windows C runtime has no aligned_alloc: its aligned
// blocks come from _aligned_malloc and must go back through _aligned_free.
void* AllocateLarge(size_t bytes)
{
    if (bytes < LargeSize)
        return ::operator new(bytes);
    if (bytes > SIZE_MAX - HugePage)
        throw std::bad_alloc();
    const size_t rounded = (bytes + HugePage - 1) & ~(HugePage - 1);
#ifdef Q_OS_WIN
    void* p = _aligned_malloc(rounded, HugePage);
#else
    void* p = std::aligned_alloc(HugePage, rounded);
#endif
    if (!p)
        throw std::bad_alloc();
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
}

void FreeLarge(void* p, size_t bytes)
{
    if (bytes < LargeSize)
        ::operator delete(p);
    else
#ifdef Q_OS_WIN
        _aligned_free(p);
#else
        std::free(p);
#endif
}

LineList::Block AllocateBlock(size_t bytes)
{
    char* p = static_cast<char*>(AllocateLarge(bytes));
    return LineList::Block(p, [bytes](const char* q) { FreeLarge(const_cast<char*>(q), bytes); });
}

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

bool IsBlankLine(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(), IsBlank);
}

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
bool OpenPlainFile(QFile& file, const QString& path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

template <typename T>
T* LineList::LargeAllocator<T>::allocate(size_t count)
{
    return static_cast<T*>(AllocateLarge(count * sizeof(T)));
}

template <typename T>
void LineList::LargeAllocator<T>::deallocate(T* p, size_t count)
{
    FreeLarge(p, count * sizeof(T));
}

template struct LineList::LargeAllocator<QByteArrayView>;

LineList LineList::FromText(QByteArray text)
{
    Block block = AllocateBlock(text.size() + 1);
    std::memcpy(const_cast<char*>(block.get()), text.constData(), text.size());
    return FromBlock(std::move(block), text.size());
}

LineList LineList::FromBlock(Block text, qsizetype size)
{
    LineList list;
    const char* data = text.get();
    const char* nul = static_cast<const char*>(std::memchr(data, '\0', size));
    const char* end = nul ? nul : data + size;
    // Track lines run to some sixty bytes; the list grows if they are shorter.
    list.fLines.reserve((end - data) / 32 + 16);

    const char* pos = data;
    while (pos < end) {
        const char* lf = static_cast<const char*>(std::memchr(pos, '\n', end - pos));
        const char* stop = lf ? lf : end;
        // A CR ends a line too; a CR right before the LF makes one break with it.
        bool crBeforeLf = false;
        for (;;) {
            const char* cr = static_cast<const char*>(std::memchr(pos, '\r', stop - pos));
            if (!cr)
                break;
            list.fLines.emplace_back(pos, cr - pos);
            pos = cr + 1;
            crBeforeLf = pos == stop;
        }
        if (lf) {
            if (!crBeforeLf)
                list.fLines.emplace_back(pos, lf - pos);
            pos = lf + 1;
        } else {
            if (pos < end)
                list.fLines.emplace_back(pos, end - pos);
            pos = end;
        }
    }
    list.fFileText = QByteArrayView(data, end - data);
    list.fBlocks.push_back(std::move(text));
    return list;
}

QByteArrayView LineList::Store(QByteArrayView line)
{
    std::shared_ptr<char[]> copy(new char[line.size() + 1]);
    std::memcpy(copy.get(), line.data(), line.size());
    fBlocks.push_back(copy);
    return QByteArrayView(copy.get(), line.size());
}

void LineList::Append(QByteArrayView line)
{
    fLines.push_back(Store(line));
}

void LineList::Insert(qsizetype index, QByteArrayView line)
{
    const QByteArrayView stored = Store(line);
    if (index == 0 && fFirst > 0)
        fLines[--fFirst] = stored;
    else
        fLines.insert(fLines.begin() + fFirst + index, stored);
}

void LineList::DeleteFirst(qsizetype count)
{
    fFirst += std::min(count, Count());
}

void LineList::Clear()
{
    fLines.clear();
    fBlocks.clear();
    fFileText = QByteArrayView();
    fFirst = 0;
}

qsizetype LineList::MoveFrontTo(LineList& target, qsizetype count)
{
    const qsizetype moved = std::min(count, Count());
    if (moved == 0)
        return 0;
    for (const Block& block : fBlocks) {
        if (std::find(target.fBlocks.begin(), target.fBlocks.end(), block) == target.fBlocks.end())
            target.fBlocks.push_back(block);
    }
    const auto from = fLines.begin() + fFirst;
    target.fLines.insert(target.fLines.end(), from, from + moved);
    fFirst += moved;
    return moved;
}

void LineList::RemoveEmptyLines()
{
    const auto kept = std::remove_if(fLines.begin() + fFirst, fLines.end(), IsBlankLine);
    fLines.erase(kept, fLines.end());
}

qsizetype LineList::LineNumberInFile(qsizetype index) const
{
    const char* start = Line(index).data();
    const char* text = fFileText.data();
    if (fFileText.isEmpty() || start < text || start > text + fFileText.size())
        return 0;
    qsizetype number = 1;
    for (const char* p = text; p < start; ++p) {
        if (*p == '\n' || (*p == '\r' && !(p + 1 < start && p[1] == '\n')))
            ++number;
    }
    return number;
}

bool LineList::SaveToFile(const QString& path, QString* error) const
{
    FileBatch batch;
    if (batch.Add(*this, path) && batch.Finish())
        return true;
    if (error)
        *error = batch.Reason();
    return false;
}

LineList LoadTrackLines(const QString& path)
{
    const QString failure = QStringLiteral("No se puede leer el fichero '%1'.").arg(path);
    QFile file;
    if (!OpenPlainFile(file, path))
        throw RunError(failure);
    if (!FirstLineHasMarker(file, failure))
        return LineList();
    if (!file.seek(0))
        throw RunError(failure);
    try {
        // Read into a block of the file's size plus one byte, which tells
        // whether the file grew meanwhile; a file whose size is not known is
        // read whole.
        const qint64 expected = file.size();
        LineList::Block block = AllocateBlock(static_cast<size_t>(expected) + 1);
        const qint64 got = file.read(const_cast<char*>(block.get()), expected + 1);
        if (got < 0 || file.error() != QFileDevice::NoError)
            throw RunError(failure);
        if (got <= expected)
            return LineList::FromBlock(std::move(block), got);
        QByteArray text = QByteArray(block.get(), got) + file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw RunError(failure);
        return LineList::FromText(std::move(text));
    } catch (const std::bad_alloc&) {
        throw RunError(QStringLiteral("El fichero '%1' es demasiado grande para leerlo.").arg(path));
    }
}

bool CheckTrackLines(LineList& lines)
{
    lines.RemoveEmptyLines();
    if (lines.Count() <= 5)
        return false;
    return ContainsMarker(lines.Line(0));
}
