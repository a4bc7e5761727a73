// SPDX-License-Identifier: GPL-3.0-or-later
// Which file a save to a path replaces: through chains of symbolic links, to
// files that need not exist yet, letter case ignored. The saves use it to
// find the file they write, the runs to keep one output from replacing the
// track or another output.
#pragma once

#include <QHash>
#include <QString>

// Where a save to a path puts its file: the end of its chain of symbolic
// links, which need not exist yet, as its folder's own path and its name.
struct SaveDestination {
    QString Folder;
    QString Name;
    // The chain is longer than the systems follow (40 links), or goes round
    // in a circle: it leads to no file.
    bool TooManyLinks = false;

    QString Path() const { return Folder + u'/' + Name; }
};

// Follows the chain of links from `path`, each link read from its own
// folder. `folders`, when given, keeps the folders' own paths found so far:
// the parts of a division share one.
SaveDestination FindSaveDestination(const QString& path, QHash<QString, QString>* folders = nullptr);

// Whether saving to `a` would replace what saving to `b` would: the same
// name in the same folder once symbolic links are followed (to files that
// need not exist yet), letter case ignored, on every disk, since on FAT and
// exFAT names that differ only in case are one file. A hard link is another
// name of the file, which a save replaces without touching the file.
bool IsSameFile(const QString& a, const QString& b);

// A text that is the same for two paths exactly when IsSameFile holds for
// them: the identity of the destination's folder (SystemFiles::FolderIdentity,
// or its path when it is not there) and the name, case-folded.
QString SaveDestinationKey(const QString& path);

// SaveDestinationKey for many paths, each folder looked up once.
class SaveDestinations {
public:
    QString Key(const QString& path);

    // The identity of the folder `folder`, through its links, as the keys
    // above hold it: two names of one folder give one text.
    QString Folder(const QString& folder);

private:
    const QString& Identity(const QString& ownPath);

    QHash<QString, QString> fFolders;     // a folder as named, and its own path
    QHash<QString, QString> fIdentities;  // a folder's own path, and its identity
};

// Whether the file name of `path` is no longer than its folder's disk takes.
bool NameFitsFolder(const QString& path);
