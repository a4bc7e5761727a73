// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/TrackWildcards.h"

#include <QDir>

#include <algorithm>

namespace {

bool HasWildcards(QStringView name)
{
    return name.contains(u'*') || name.contains(u'?');
}

bool SameLetter(QChar a, QChar b)
{
    return a == b || a.toCaseFolded() == b.toCaseFolded();
}

// Whether `name` matches `pattern` whole: the classic walk that, at a
// mismatch, goes back to the last `*` and lets it take one character more.
bool Matches(QStringView pattern, QStringView name)
{
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype star = -1;  // the last `*` met in the pattern
    qsizetype starName = 0;  // where in the name that `*` stopped taking
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || SameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// Names in the order NTFS keeps them, which is the order `dir` and the
// command prompt's own loops give: compared in capitals, then as written.
bool ListedBefore(const QString& a, const QString& b)
{
    const int capitals = a.toUpper().compare(b.toUpper());
    return capitals != 0 ? capitals < 0 : a < b;
}

}  // namespace

QStringList ExpandTrackWildcards(const QString& argument)
{
    qsizetype nameStart = argument.size();
    while (nameStart > 0 && argument[nameStart - 1] != u'\\' && argument[nameStart - 1] != u'/' &&
           argument[nameStart - 1] != u':')
        --nameStart;
    const QStringView pattern = QStringView(argument).mid(nameStart);
    if (!HasWildcards(pattern))
        return {argument};
    const QString folder = argument.left(nameStart);
    QString listed = folder;
    listed.replace(u'\\', u'/');
    const QStringList names =
        QDir(listed.isEmpty() ? QStringLiteral(".") : listed).entryList(QDir::Files, QDir::Unsorted);
    QStringList matching;
    for (const QString& name : names) {
        if (Matches(pattern, name))
            matching.append(name);
    }
    if (matching.isEmpty())
        return {argument};
    std::sort(matching.begin(), matching.end(), ListedBefore);
    for (QString& name : matching)
        name.prepend(folder);
    return matching;
}

TrackExpansion ProgramTrackExpansion()
{
#ifdef Q_OS_WIN
    return ExpandTrackWildcards;
#else
    return nullptr;
#endif
}
