// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace embedded {

// The kind of entry a clean-up expects under a name it made.
enum class TEntryKind { File, Folder };

// Removes folder/name, something this program made: a file, or a folder with everything in it
// (with emptyFoldersOnly, only its empty folders, deepest first; files keep the folders that hold
// them). Every step works relative to an open folder and never follows a symbolic link: a link is
// at most unlinked when found inside a folder being removed, its target never touched. An entry of
// another kind under name (a link, a file where a folder was made) is left alone. True when name
// is gone afterwards.
bool RemoveMadeEntry(const QString& folder, const QString& name, TEntryKind kind, bool emptyFoldersOnly = false);

// Whether a process of this id may still run (it exists, or it is another user's).
bool ProcessAlive(qint64 pid);

// Renames without replacing anything already under the new name; false when something is there
// or the rename fails.
bool RenameNoReplace(const QString& from, const QString& to);

// The first free name stem-0, stem-1 ... in folder (with no companion name beside it either),
// made by make, which must fail with EEXIST on any entry there, a link included: what it returns
// is this process's own. Empty when make fails otherwise.
template <typename Make>
QString MakeFresh(const QString& folder, const QString& stem, const QStringList& companions, Make make)
{
    for (int n = 0; n < 1000; ++n) {
        const QString path = folder + QLatin1Char('/') + stem + QLatin1Char('-') + QString::number(n);
        const bool companionThere = std::any_of(companions.begin(), companions.end(), [&](const QString& suffix) {
            struct stat st;
            return ::lstat(QFile::encodeName(path + suffix).constData(), &st) == 0;
        });
        if (companionThere)
            continue;
        if (make(QFile::encodeName(path)))
            return path;
        if (errno != EEXIST)
            break;
    }
    return QString();
}

} // namespace embedded
