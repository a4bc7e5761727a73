// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: a folder for their files, a message presenter
// that answers questions Yes and No in turn, and a hard stop for a broken
// rule that is not a crash by itself.
#pragma once

#include "common/RunOutcome.h"

#include "common/Global.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
