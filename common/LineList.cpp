// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/LineList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif
#ifdef Q_OS_WIN
#include <malloc.h>
#endif

namespace {

// Keeps text as views in fLines, while fBlocks owns the bytes they point into. A whole text comes
// in through FromBlock, which splits it in place; single lines come in through Store, which copies
// them into small blocks. Deleting from the front only advances fFirst, so every index given to a
// method counts from there, and deleted entries stay in fLines before it.
constexpr size_t HugePage = size_t(2) << 20;
// 8 MiB. AllocateLarge and FreeLarge choose their allocator by comparing with this, so a buffer
// must be freed with the same byte count it was asked for with.
constexpr size_t LargeSize = 4 * HugePage;

// Large buffers start on a huge-page boundary and, on Linux, ask to be backed
// by huge pages. The Windows C runtime has no aligned_alloc: its aligned
// blocks come from _aligned_malloc and must go back through _aligned_free.
void* AllocateLarge(size_t bytes)
{
    if (bytes < LargeSize)
        return ::operator new(bytes);
    // Rounding up a size this near SIZE_MAX would wrap to a tiny one.
    if (bytes > SIZE_MAX - HugePage)
        throw std::bad_alloc();
    // aligned_alloc takes a size that is a multiple of the alignment: 9 MiB becomes 10 MiB.
    const size_t rounded = (bytes + HugePage - 1) & ~(HugePage - 1);
#ifdef Q_OS_WIN
    void* p = _aligned_malloc(rounded, HugePage);
#else
    void* p = std::aligned_alloc(HugePage, rounded);
#endif
    if (!p)
        throw std::bad_alloc();
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    // Only advice: if the kernel refuses it, the memory works with ordinary pages, so the result
    // is not checked.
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

bool IsBlankLine(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(), IsBlank);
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

// The allocator's members are defined in this file only, so the one instance that fLines uses has
// to be made here for other files to link.
template struct LineList::LargeAllocator<QByteArrayView>;

LineList::Block LineList::NewBlock(size_t bytes)
{
    char* p = static_cast<char*>(AllocateLarge(bytes));
    // The deleter remembers the size because FreeLarge needs it to pick the matching release.
    return Block(p, [bytes](const char* q) { FreeLarge(const_cast<char*>(q), bytes); });
}

LineList LineList::FromText(QByteArray text)
{
    Block block = NewBlock(text.size() + 1);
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
        // Splits at the CRs before the next LF. In "a\r\nb\rc" the first pass adds "a" and leaves
        // pos on the LF, so crBeforeLf is set and the LF adds no empty line; the second pass finds
        // no LF, adds "b" here and "c" below.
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
            // A text that ends in a CR or LF gets no extra empty line at its end.
            if (pos < end)
                list.fLines.emplace_back(pos, end - pos);
            pos = end;
        }
    }
    list.fFileText = QByteArrayView(data, end - data);
    // Moving the pointer leaves the bytes where they are, so the views stay valid.
    list.fBlocks.push_back(std::move(text));
    return list;
}

QByteArrayView LineList::Store(QByteArrayView line)
{
    // Each block twice the one before, up to room for a few hundred lines of
    // a file we write: a list of a few lines (a part's header) stays small.
    // A longer line has a block of its own.
    constexpr qsizetype FirstBlock = 256, LargestBlock = 16 << 10;
    if (!fRoom.At || line.size() > fRoom.Left) {
        // The sizes run 256, 512, 1024 and so on to 16384; a line of 20000 bytes gets a block of
        // exactly 20000. What was left of the block before is given up.
        fRoom.Block = std::clamp(fRoom.Block * 2, FirstBlock, LargestBlock);
        const qsizetype size = std::max(fRoom.Block, line.size());
        std::shared_ptr<char[]> block(new char[size]);
        fRoom.At = block.get();
        fRoom.Left = size;
        fBlocks.push_back(std::move(block));
    }
    char* const copy = fRoom.At;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!line.isEmpty())
        std::memcpy(copy, line.data(), line.size());
    fRoom.At += line.size();
    fRoom.Left -= line.size();
    return QByteArrayView(copy, line.size());
}

void LineList::Append(QByteArrayView line)
{
    fLines.push_back(Store(line));
}

void LineList::Insert(qsizetype index, QByteArrayView line)
{
    const QByteArrayView stored = Store(line);
    // After a deletion at the front, the slot just before the first line is reused, so nothing has
    // to shift.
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
    // Room points into the last block, and fFileText into the loaded one; both must be forgotten
    // along with the blocks.
    fRoom = Room();
    fFileText = QByteArrayView();
    fFirst = 0;
}

qsizetype LineList::MoveFrontTo(LineList& target, qsizetype count)
{
    const qsizetype moved = std::min(count, Count());
    if (moved == 0)
        return 0;
    // The target must own every block that a moved view may point into, or its lines would dangle
    // once this list is gone. The search keeps repeated moves from adding a block twice.
    for (const Block& block : fBlocks) {
        if (std::find(target.fBlocks.begin(), target.fBlocks.end(), block) == target.fBlocks.end())
            target.fBlocks.push_back(block);
    }
    const auto from = fLines.begin() + fFirst;
    // The target must be another list, since the insertion may reallocate the vector being read.
    // Its fFileText is untouched, so moved lines outside that text have line number 0 there.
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
    // Lines are recognised by address: one copied by Store lies outside the loaded text.
    if (fFileText.isEmpty() || start < text || start > text + fFileText.size())
        return 0;
    const QByteArrayView before(text, start - text);
    qsizetype number = 1;
    // Counts from the start of the file on each call, so the cost grows with the line's position.
    for (qsizetype i = 0; i < before.size(); ++i)
        number += EndsLine(before, i);
    return number;
}

QString ShortenedForMessage(QStringView text, qsizetype longest)
{
    return text.size() <= longest ? text.toString() : text.first(longest).toString() + QStringLiteral("...");
}
