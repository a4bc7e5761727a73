// SPDX-License-Identifier: GPL-3.0-or-later
// The line list every run works on: a file's 8-bit text lines, split by
// fixed rules. Loading a track (formats/PltFile.h) and saving lines
// (saves/FileBatch.h) are done elsewhere.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <memory>
#include <utility>
#include <vector>

// An ordered list of 8-bit text lines.
//
// Lines are views into byte buffers that the list keeps alive, so loading a
// large file costs one buffer and one view per line instead of one allocation
// per line, and lines can move between lists without being copied.
// Whether the byte at `i` of `text` ends a line: every LF, and every CR that
// no LF follows within the text (a CR LF ends its line at the LF). The one
// rule by which a message counts the lines of a file.
inline bool EndsLine(QByteArrayView text, qsizetype i)
{
    return text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
}

// The blanks around the values of a line: the space and every control
// character.
inline bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// `text` without the bytes at either end that `blank` holds for.
inline QByteArrayView Trimmed(QByteArrayView text, bool (*blank)(char) = IsBlank)
{
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

// Shortens a text quoted in a message to its first `longest` characters and
// "...", so that a line of megabytes does not fill the box.
QString ShortenedForMessage(QStringView text, qsizetype longest);

class LineList {
public:
    // Allocates large arrays in huge pages where the system offers them:
    // touching tens of megabytes page by page can cost more than reading them.
    template <typename T>
    struct LargeAllocator {
        using value_type = T;
        LargeAllocator() = default;
        template <typename U>
        LargeAllocator(const LargeAllocator<U>&) {}
        T* allocate(size_t count);
        void deallocate(T* p, size_t count);
        bool operator==(const LargeAllocator&) const = default;
    };
    using Block = std::shared_ptr<const char[]>;

    LineList() = default;

    // Splits text at every CR, LF and CR LF; a NUL byte ends the text; a final
    // line without a line break counts as a line.
    static LineList FromText(QByteArray text);

    qsizetype Count() const { return static_cast<qsizetype>(fLines.size()) - fFirst; }
    QByteArrayView Line(qsizetype index) const { return fLines[fFirst + index]; }

    void Append(QByteArrayView line);                     // copies the text
    void Insert(qsizetype index, QByteArrayView line);    // copies the text
    void DeleteFirst(qsizetype count);
    void Clear();

    // Moves up to `count` lines from the front of this list to the end of
    // `target`, sharing their text. Returns the number moved.
    qsizetype MoveFrontTo(LineList& target, qsizetype count);

    // Deletes every line that is empty once the characters of code 0 to 32 at
    // either end are ignored; other lines stay as they are.
    void RemoveEmptyLines();

    // The 1-based line number in the loaded file of line `index`, counting the
    // file's own line breaks (empty lines included); 0 for a line that did not
    // come from a file.
    qsizetype LineNumberInFile(qsizetype index) const;

    // A buffer of `bytes` bytes for text that FromBlock then splits, so that
    // a file is read straight into the memory its lines stay in.
    static Block NewBlock(size_t bytes);

    // FromText on the first `size` bytes of `text`, which the list keeps
    // instead of copying; the block must have one byte more.
    static LineList FromBlock(Block text, qsizetype size);

private:
    QByteArrayView Store(QByteArrayView line);

    // Where Store puts the next line: the free end of the latest block it
    // made, so that lines appended one by one cost an allocation a block,
    // not one each. A copy of the list, which shares that block, makes
    // blocks of its own.
    struct Room {
        char* At = nullptr;
        qsizetype Left = 0;
        qsizetype Block = 0;  // the size of the latest block
        Room() = default;
        Room(const Room&) {}
        Room& operator=(const Room&)
        {
            *this = Room();
            return *this;
        }
        Room(Room&& other) noexcept { *this = std::move(other); }
        Room& operator=(Room&& other) noexcept
        {
            At = std::exchange(other.At, nullptr);
            Left = std::exchange(other.Left, 0);
            Block = std::exchange(other.Block, 0);
            return *this;
        }
    };

    std::vector<Block> fBlocks;        // keep the text of the views alive
    Room fRoom;
    std::vector<QByteArrayView, LargeAllocator<QByteArrayView>> fLines;
    qsizetype fFirst = 0;              // lines before this index are deleted
    QByteArrayView fFileText;          // the loaded file, for line numbers
};
