// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: a folder for their files, a message presenter
// that answers questions Yes and No in turn, and a hard stop for a broken
// rule that is not a crash by itself.
#pragma once

#include "common/RunOutcome.h"

#include "common/Global.h"
#include "common/LineList.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A finding: the fuzzer records the input that led here.
[[noreturn]] inline void Broken(const char* rule)
{
    std::fprintf(stderr, "broken rule: %s\n", rule);
    std::abort();
}

inline void Require(bool holds, const char* rule)
{
    if (!holds)
        Broken(rule);
}

// A temporary folder for the whole fuzzing run, removed at exit.
inline QDir& WorkFolder()
{
    static QTemporaryDir folder;
    static QDir dir(folder.path());
    if (!folder.isValid())
        Broken("no temporary folder");
    return dir;
}

// The names of every entry of the work folder, links included.
inline QStringList WorkFolderEntries()
{
    return WorkFolder().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

inline void EmptyWorkFolder()
{
    for (const QString& name : WorkFolderEntries())
        WorkFolder().remove(name);
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Broken("cannot write the input file");
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// The fuzzer's input, written as the file `name` in the emptied work folder;
// the file's path.
inline QString WriteInput(const QByteArray& input, const QString& name)
{
    EmptyWorkFolder();
    const QString path = WorkFolder().filePath(name);
    WriteFile(path, input);
    return path;
}

inline QByteArray InputBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The lines of a track as the runs read them: the empty ones left out.
inline QList<QByteArray> NonEmptyLines(const QByteArray& text)
{
    LineList lines = LineList::FromText(text);
    lines.RemoveEmptyLines();
    QList<QByteArray> result;
    for (qsizetype i = 0; i < lines.Count(); ++i)
        result.append(lines.Line(i).toByteArray());
    return result;
}

// The lines of a .plt we wrote, which must each end in CR LF: the rules
// broken otherwise are the caller's.
inline QList<QByteArray> CrLfLines(const QString& path, const char* endsWithBreak, const char* linesEndWithCrLf)
{
    QList<QByteArray> lines = ReadFile(path).split('\n');
    Require(lines.takeLast().isEmpty(), endsWithBreak);
    for (QByteArray& line : lines) {
        Require(line.endsWith('\r'), linesEndWithCrLf);
        line.chop(1);
    }
    return lines;
}

// Questions are answered Yes and No in turn, so that both answers are
// reached; notices pass.
class AlternatingAnswers : public RunQuestions {
public:
    bool MayReplace(const QString&, const QString&) override
    {
        fYes = !fYes;
        return fYes;
    }
    void Notice(const QString&) override {}

private:
    bool fYes = false;
};

inline AlternatingAnswers& Answers()
{
    static AlternatingAnswers answers;
    return answers;
}
