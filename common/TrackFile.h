// SPDX-License-Identifier: GPL-3.0-or-later
// Track files (.plt) as the programs see them: a list of 8-bit text lines,
// loaded and saved by fixed rules, and the test that accepts a track.
#pragma once

#include "common/DurableSave.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <vector>

class QFile;

// An ordered list of 8-bit text lines.
//
// Lines are views into byte buffers that the list keeps alive, so loading a
// large file costs one buffer and one view per line instead of one allocation
// per line, and lines can move between lists without being copied.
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

    // Writes every line followed by CR LF, the last one too, through a
    // temporary file renamed over the target: a failed save leaves the old
    // file as it was and no temporary file, and a successful one is on the
    // device when it returns. Returns false on failure, with the reason in
    // *error in the words of SaveFailureReason.
    bool SaveToFile(const QString& path, QString* error = nullptr) const;

private:
    friend LineList LoadTrackLines(const QString& path);
    static LineList FromBlock(Block text, qsizetype size);
    QByteArrayView Store(QByteArrayView line);

    std::vector<Block> fBlocks;        // keep the text of the views alive
    std::vector<QByteArrayView, LargeAllocator<QByteArrayView>> fLines;
    qsizetype fFirst = 0;              // lines before this index are deleted
    QByteArrayView fFileText;          // the loaded file, for line numbers
};

// Opens the file at `path` for reading when it is a plain file, without
// waiting on anything else (a folder, a FIFO, a device). False otherwise.
bool OpenPlainFile(QFile& file, const QString& path);

// Reads the whole file at `path` into a line list. Throws RunError when the
// file cannot be opened or read, or is not a plain file (a folder, a FIFO, a
// device): such a path is refused at once, without waiting on it.
//
// The first line that is not blank is read first, in small pieces: when it
// does not name OziExplorer the file cannot be a track, and it loads as an
// empty list without the rest being read.
LineList LoadTrackLines(const QString& path);

// Removes the empty lines and tells whether what remains is a track: at least
// six lines, the first one containing "oziexplorer" in any letter case.
bool CheckTrackLines(LineList& lines);
