// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/LocalFolders.h"

#include "platform/core/Errors.h"
#include "platform/core/FileHandle.h"

#include <QFile>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Large enough that a folder of a few hundred entries is listed in one call.
constexpr std::size_t kListingBuffer = 32 * 1024;

constexpr unsigned kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
constexpr unsigned kStatxMask = STATX_TYPE | STATX_SIZE | STATX_MTIME;

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

qint64 MillisOf(const struct statx_timestamp& t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// statx of name relative to a folder (or the path itself with AT_FDCWD); follow: a link at the
// end leads to what it points to.
std::optional<TFolderItem> ItemAt(int folderFd, const char* name, bool follow = false)
{
    struct statx st;
    if (::statx(folderFd, name, follow ? kStatxFlags & ~AT_SYMLINK_NOFOLLOW : kStatxFlags, kStatxMask, &st) != 0)
        return std::nullopt;
    TFolderItem item;
    item.IsFolder = (st.stx_mask & STATX_TYPE) && S_ISDIR(st.stx_mode);
    item.Size = item.IsFolder ? 0 : static_cast<qint64>(st.stx_size);
    item.ModifiedMs = MillisOf(st.stx_mtime);
    return item;
}

int OpenFolder(const QString& localPath)
{
    return ::open(QFile::encodeName(localPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

ERefusedError NoFolder(const QString& shownAs)
{
    return ERefusedError(QStringLiteral("Der Ordner %1 existiert nicht oder kann nicht gelesen werden").arg(shownAs));
}

// The depth-first walk: one listing buffer per depth, reused, so memory follows the depth and
// not the number of files.
class TWalk
{
public:
    TWalk(const TWalkVisitor& visit, const TWalkStop& stop)
        : m_visit(visit)
        , m_stop(stop)
    {
    }

    bool Folder(int rawFd, int depth)
    {
        const TFd fd(rawFd);
        if (static_cast<std::size_t>(depth) >= m_buffers.size())
            m_buffers.push_back(std::make_unique<char[]>(kListingBuffer));
        char* const buffer = m_buffers[static_cast<std::size_t>(depth)].get();
        TWalkItem item;
        item.Depth = depth;
        for (;;) {
            if (m_stop())
                return false;
            // A read error ends this folder's listing; what was listed before it counts.
            const ssize_t n = ::getdents64(fd.get(), buffer, kListingBuffer);
            if (n <= 0)
                return true;
            for (ssize_t offset = 0; offset < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
                offset += entry->d_reclen;
                const char* name = entry->d_name;
                if (IsDotOrDotDot(name))
                    continue;
                item.Name = std::string_view(name);
                item.IsFolder = entry->d_type == DT_DIR;
                item.Size = 0;
                item.ModifiedMs = 0;
                if (!item.IsFolder) {
                    struct statx st;
                    if (::statx(fd.get(), name, kStatxFlags, kStatxMask, &st) != 0)
                        continue; // vanished or not accessible meanwhile
                    item.IsFolder = (st.stx_mask & STATX_TYPE) && S_ISDIR(st.stx_mode);
                    if (!item.IsFolder) {
                        item.Size = static_cast<qint64>(st.stx_size);
                        item.ModifiedMs = MillisOf(st.stx_mtime);
                    }
                }
                if (!m_visit(item) || !item.IsFolder)
                    continue;
                if (m_stop())
                    return false;
                // O_NOFOLLOW: a folder replaced by a link meanwhile is not entered.
                const int sub = ::openat(fd.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0 && !Folder(sub, depth + 1))
                    return false;
            }
        }
    }

private:
    const TWalkVisitor& m_visit;
    const TWalkStop& m_stop;
    std::vector<std::unique_ptr<char[]>> m_buffers;
};

} // namespace

std::optional<TFolderItem> LocalFolderItem(const QString& localPath)
{
    const QByteArray encoded = QFile::encodeName(localPath);
    // A link whose target is gone still takes the name: as itself.
    std::optional<TFolderItem> item = ItemAt(AT_FDCWD, encoded.constData(), true);
    if (!item)
        item = ItemAt(AT_FDCWD, encoded.constData());
    if (item) {
        const char* slash = std::strrchr(encoded.constData(), '/');
        item->Name = QFile::decodeName(slash && slash[1] ? QByteArray(slash + 1) : encoded);
    }
    return item;
}

QList<TFolderItem> ListLocalFolder(const QString& localPath, const QString& shownAs)
{
    const int fd = OpenFolder(localPath);
    if (fd < 0)
        throw NoFolder(shownAs);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        throw NoFolder(shownAs);
    }
    QList<TFolderItem> items;
    while (const dirent* entry = ::readdir(dir)) {
        if (IsDotOrDotDot(entry->d_name))
            continue;
        std::optional<TFolderItem> item = ItemAt(::dirfd(dir), entry->d_name);
        if (!item)
            continue; // vanished meanwhile
        item->Name = QFile::decodeName(entry->d_name);
        items.append(std::move(*item));
    }
    ::closedir(dir);
    return items;
}

bool WalkLocalTree(const QString& localPath, const QString& shownAs, const TWalkVisitor& visit, const TWalkStop& stop)
{
    const int fd = OpenFolder(localPath);
    if (fd < 0)
        throw NoFolder(shownAs);
    return TWalk(visit, stop).Folder(fd, 0);
}
