// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/SavePaths.h"

#include "saves/SystemFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The most links a chain may have, as the systems' own path lookups allow.
constexpr int LongestChain = 40;

// The path from the root; with `folders`, the working folder is looked up
// once for all the paths asked of it, and kept there under the empty name.
QString AbsolutePath(const QString& path, QHash<QString, QString>* folders)
{
    if (!folders || QDir::isAbsolutePath(path))
        return SystemFiles::AbsolutePath(path);
    auto working = folders->constFind(QString());
    if (working == folders->constEnd())
        working = folders->insert(QString(), SystemFiles::CurrentFolder());
    return QDir::cleanPath(working.value() + u'/' + path);
}

}  // namespace

SaveDestination FindSaveDestination(const QString& path, QHash<QString, QString>* folders)
{
    // One look at each name on the chain: Partivia asks this of thousands
    // of parts.
    QString at = AbsolutePath(path, folders);
    QString target = SystemFiles::LinkTarget(at);
    for (int link = 0; link < LongestChain && !target.isEmpty(); ++link) {
        at = target;
        target = SystemFiles::LinkTarget(at);
    }
    const QFileInfo info(at);
    SaveDestination destination;
    destination.Name = info.fileName();
    destination.TooManyLinks = !target.isEmpty();
    const QString named = info.path();
    if (folders) {
        if (const auto known = folders->constFind(named); known != folders->constEnd()) {
            destination.Folder = known.value();
            return destination;
        }
    }
    destination.Folder = SystemFiles::CanonicalPath(named);
    if (destination.Folder.isEmpty())
        destination.Folder = QDir::cleanPath(named);
    if (folders)
        folders->insert(named, destination.Folder);
    return destination;
}

namespace {

// A folder's identity, or its path where it cannot be looked at (a folder
// that is not there holds no file yet that a save could replace).
QString FolderKey(const QString& folder)
{
    const QString identity = SystemFiles::FolderIdentity(folder);
    return identity.isEmpty() ? QStringLiteral("path:") + folder : identity;
}

}  // namespace

QString SaveDestinations::Key(const QString& path)
{
    const SaveDestination destination = FindSaveDestination(path, &fFolders);
    return Identity(destination.Folder) + u'/' + destination.Name.toCaseFolded();
}

QString SaveDestinations::Folder(const QString& folder)
{
    const QString named = AbsolutePath(folder, &fFolders);
    auto own = fFolders.constFind(named);
    if (own == fFolders.constEnd()) {
        QString canonical = SystemFiles::CanonicalPath(named);
        own = fFolders.insert(named, canonical.isEmpty() ? QDir::cleanPath(named) : canonical);
    }
    return Identity(own.value());
}

const QString& SaveDestinations::Identity(const QString& ownPath)
{
    auto identity = fIdentities.constFind(ownPath);
    if (identity == fIdentities.constEnd())
        identity = fIdentities.insert(ownPath, FolderKey(ownPath));
    return identity.value();
}

QString SaveDestinationKey(const QString& path)
{
    return SaveDestinations().Key(path);
}

bool IsSameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    const SaveDestination destinationA = FindSaveDestination(a);
    const SaveDestination destinationB = FindSaveDestination(b);
    if (destinationA.Name.compare(destinationB.Name, Qt::CaseInsensitive) != 0)
        return false;
    return destinationA.Folder == destinationB.Folder ||
           FolderKey(destinationA.Folder) == FolderKey(destinationB.Folder);
}

bool NameFitsFolder(const QString& path)
{
    return SystemFiles::NameFitsFolder(path);
}
