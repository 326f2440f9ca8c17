// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/embedded/LocalTree.h"

#include "platform/core/FileHandle.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace embedded {

namespace {

// A folder entered without following a link: a name that became a link since it was looked at
// fails here (ELOOP) instead of leading elsewhere.
int OpenFolderAt(int parentFd, const char* name)
{
    // O_DIRECTORY also makes a name that is a plain file fail here, and O_CLOEXEC keeps the
    // descriptor out of any child process started meanwhile.
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

QByteArrayList NamesIn(int folderFd)
{
    QByteArrayList names;
    // The listing runs on a duplicate because closedir also closes the descriptor that fdopendir
    // took over, while the caller still needs folderFd for the fstatat and unlinkat calls that
    // follow. When dup or fdopendir fails the list is empty; ClearFolder then removes nothing, and
    // the later AT_REMOVEDIR of a folder that still holds entries fails.
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return names;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

// Empties the open folder: folders are entered and removed, files and links unlinked (only the
// folders with emptyFoldersOnly). True when nothing is left.
bool ClearFolder(int folderFd, bool emptyFoldersOnly)
{
    bool empty = true;
    for (const QByteArray& name : NamesIn(folderFd)) {
        struct stat st;
        // An entry that vanished between the listing and this stat (ENOENT) counts as removed; any
        // other stat failure leaves the folder not empty.
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            empty = empty && errno == ENOENT;
            continue;
        }
        // AT_SYMLINK_NOFOLLOW reports a link as a link, so only real folders are entered; each is
        // cleared depth first and then removed, and AT_REMOVEDIR fails on a folder that still
        // holds something. A failed entry does not stop the loop: the remaining entries are still
        // tried.
        if (S_ISDIR(st.st_mode)) {
            const TFd sub(OpenFolderAt(folderFd, name.constData()));
            if (sub.get() < 0 || !ClearFolder(sub.get(), emptyFoldersOnly)
                || ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) != 0)
                empty = false;
        } else if (emptyFoldersOnly || ::unlinkat(folderFd, name.constData(), 0) != 0) {
            // With emptyFoldersOnly a file or link stays and marks its folder, and through the
            // return value every folder above it, as not empty, so those folders are kept.
            empty = false;
        }
    }
    return empty;
}

} // namespace

bool RemoveMadeEntry(const QString& folder, const QString& name, TEntryKind kind, bool emptyFoldersOnly)
{
    const TFd parent(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A missing parent folder means the name is already gone, which counts as success.
    if (parent.get() < 0)
        return errno == ENOENT;
    const QByteArray entry = QFile::encodeName(name);
    struct stat st;
    if (::fstatat(parent.get(), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // A file clean-up unlinks only a regular file; a link or folder found under the name is left
    // and reported as not gone.
    if (kind == TEntryKind::File)
        return S_ISREG(st.st_mode) && ::unlinkat(parent.get(), entry.constData(), 0) == 0;
    if (!S_ISDIR(st.st_mode))
        return false;
    const TFd made(OpenFolderAt(parent.get(), entry.constData()));
    return made.get() >= 0 && ClearFolder(made.get(), emptyFoldersOnly)
        && ::unlinkat(parent.get(), entry.constData(), AT_REMOVEDIR) == 0;
}

bool ProcessAlive(qint64 pid)
{
    // Signal 0 sends nothing and only checks the process; EPERM (another user's process) counts as
    // alive, and only ESRCH counts as gone.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH);
}

bool RenameNoReplace(const QString& from, const QString& to)
{
#ifdef RENAME_NOREPLACE
    // RENAME_NOREPLACE lets the kernel refuse an existing target in the same step as the rename.
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       RENAME_NOREPLACE)
        == 0;
#else
    // Here the test for an entry under to comes before a plain rename(), which by itself would
    // replace an existing target.
    return !QFileInfo::exists(to)
        && ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

} // namespace embedded
