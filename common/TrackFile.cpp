#include "common/TrackFile.h"

#include "common/Global.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace {

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

bool IsBlankLine(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(), IsBlank);
}

}  // namespace

LineList LineList::FromText(QByteArray text)
{
    LineList list;
    const char* data = text.constData();
    const char* nul = static_cast<const char*>(std::memchr(data, '\0', text.size()));
    const char* end = nul ? nul : data + text.size();
    list.fLines.reserve(static_cast<size_t>((end - data) / 48 + 1));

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
    list.fFileText = text;
    list.fBuffers.push_back(std::move(text));
    return list;
}

QByteArrayView LineList::Store(QByteArrayView line)
{
    fBuffers.emplace_back(line.data(), line.size());
    const QByteArray& stored = fBuffers.back();
    return QByteArrayView(stored.constData(), stored.size());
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

void LineList::Delete(qsizetype index)
{
    if (index == 0)
        ++fFirst;
    else
        fLines.erase(fLines.begin() + fFirst + index);
}

void LineList::DeleteFirst(qsizetype count)
{
    fFirst += std::min(count, Count());
}

void LineList::Clear()
{
    fLines.clear();
    fBuffers.clear();
    fFileText.clear();
    fFirst = 0;
}

qsizetype LineList::MoveFrontTo(LineList& target, qsizetype count)
{
    const qsizetype moved = std::min(count, Count());
    if (moved == 0)
        return 0;
    for (const QByteArray& buffer : fBuffers) {
        const bool shared = std::any_of(target.fBuffers.begin(), target.fBuffers.end(),
                                        [&](const QByteArray& b) { return b.constData() == buffer.constData(); });
        if (!shared)
            target.fBuffers.push_back(buffer);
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
    const char* text = fFileText.constData();
    if (fFileText.isEmpty() || start < text || start > text + fFileText.size())
        return 0;
    qsizetype number = 1;
    for (const char* p = text; p < start; ++p) {
        if (*p == '\n' || (*p == '\r' && !(p + 1 < start && p[1] == '\n')))
            ++number;
    }
    return number;
}

QByteArray LineList::Text() const
{
    qsizetype size = 0;
    for (qsizetype i = 0; i < Count(); ++i)
        size += Line(i).size() + 2;
    QByteArray text;
    text.reserve(size);
    for (qsizetype i = 0; i < Count(); ++i) {
        text.append(Line(i));
        text.append("\r\n", 2);
    }
    return text;
}

bool LineList::SaveToFile(const QString& path, QString* error) const
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // A file the user marked read-only is not replaced, whoever runs us.
    const QFileInfo existing(path);
    if (existing.exists() &&
        (!existing.isWritable() ||
         !(existing.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther))))
        return fail(QStringLiteral("el fichero es de solo lectura"));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());

    constexpr qsizetype ChunkSize = 1 << 20;
    QByteArray chunk;
    chunk.reserve(ChunkSize + 4096);
    for (qsizetype i = 0; i < Count(); ++i) {
        chunk.append(Line(i));
        chunk.append("\r\n", 2);
        if (chunk.size() >= ChunkSize) {
            if (file.write(chunk) != chunk.size())
                return fail(file.errorString());
            chunk.resize(0);
        }
    }
    if (!chunk.isEmpty() && file.write(chunk) != chunk.size())
        return fail(file.errorString());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

LineList LoadTrackLines(const QString& path)
{
    const QString failure = QStringLiteral("No se puede leer el fichero '%1'.").arg(path);
    if (QFileInfo(path).isDir())
        throw RunError(failure);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RunError(failure);
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw RunError(failure);
    return LineList::FromText(std::move(text));
}

bool CheckTrackLines(LineList& lines)
{
    lines.RemoveEmptyLines();
    if (lines.Count() <= 5)
        return false;
    const QByteArray first = lines.Line(0).toByteArray().toLower();
    return first.contains("oziexplorer");
}
