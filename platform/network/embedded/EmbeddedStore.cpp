// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/embedded/EmbeddedStore.h"

#include "platform/core/Errors.h"
#include "platform/network/embedded/LocalTree.h"
#include "platform/network/embedded/NetworkDescription.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace embedded {

namespace {

// Holds an exclusive lock on a folder while one process creates the network in it.
class TFolderLock
{
public:
    explicit TFolderLock(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            throw EVelmoraError(QStringLiteral("Ordner für das Netz %1 kann nicht geöffnet werden").arg(folder));
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~TFolderLock() { ::close(m_fd); }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

private:
    int m_fd;
};

void RemoveDatabaseFiles(const QString& file)
{
    const QFileInfo fi(file);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        RemoveMadeEntry(fi.path(), fi.fileName() + QLatin1String(suffix), TEntryKind::File);
}

// Temporaries of a creation whose process has ended (killed or crashed) are removed, when they
// are of the kind that creation makes; a link or anything else under such a name stays.
void RemoveStaleTemporaries(const QString& folder, const QString& prefix, TEntryKind kind)
{
    const QStringList names = QDir(folder).entryList(
        {prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong();
        if (!ProcessAlive(pid))
            RemoveMadeEntry(folder, name, kind);
    }
}
} // namespace

TEmbeddedStore::TEmbeddedStore(const QString& databaseFile, const QString& volumesRoot, const QByteArray& seedJson,
                               std::shared_ptr<IPrincipalDirectory> principals)
    : TEmbeddedDirectoryStore(std::make_shared<TConnectionPool>(databaseFile), std::move(principals))
    , TEmbeddedVolumeStore(m_pool, QDir(volumesRoot).absolutePath(), *this)
{
    if (!QDir().mkpath(QFileInfo(databaseFile).absolutePath()))
        throw EVelmoraError(QStringLiteral("Ordner für das Netz %1 kann nicht angelegt werden").arg(databaseFile));
    if (!QFileInfo::exists(databaseFile)) {
        // Opening would leave an empty database behind, which a later start takes for a network.
        if (seedJson.isEmpty())
            throw EVelmoraError(
                QStringLiteral("Die Netzwerkdatenbank %1 gibt es nicht, und keine Netzbeschreibung ist angegeben")
                    .arg(databaseFile));
        CreateNetwork(QFileInfo(databaseFile).absoluteFilePath(), VolumesRoot(), seedJson, m_directory);
#ifdef __GLIBC__
        // Building a district's network passed hundreds of megabytes through the heap once; what
        // is free again goes back to the system rather than staying the process's for its life.
        malloc_trim(0);
#endif
    }
    if (!QDir().mkpath(VolumesRoot()))
        throw EVelmoraError(QStringLiteral("Der Ordner der Volumes %1 kann nicht angelegt werden").arg(VolumesRoot()));
    auto db = m_pool->Acquire();
    TTransaction tx(*db, TTransaction::Write);
    auto q = db->Prepare("SELECT count(*) FROM sqlite_master WHERE name = 'meta'");
    q.Step();
    if (q.Int(0) == 0)
        throw EVelmoraError(QStringLiteral("Die Netzwerkdatenbank %1 enthält kein Netz").arg(databaseFile));
    Upgrade(*db);
    AdoptFolders(*db);
    tx.Commit();
    m_treeName = TreeName();
}

TEmbeddedStore::TEmbeddedStore(TBuildOnly, const QString& databaseFile, const QString& volumesRoot,
                               const QByteArray& seedJson, std::shared_ptr<IPrincipalDirectory> principals)
    : TEmbeddedDirectoryStore(std::make_shared<TConnectionPool>(databaseFile), std::move(principals))
    , TEmbeddedVolumeStore(m_pool, volumesRoot, *this)
{
    if (!QDir().mkpath(VolumesRoot()))
        throw EVelmoraError(QStringLiteral("Der Ordner der Volumes %1 kann nicht angelegt werden").arg(VolumesRoot()));
    auto db = m_pool->Acquire();
    TTransaction tx(*db, TTransaction::Write);
    CreateSchema(*db);
    Seed(*db, seedJson);
    AdoptFolders(*db);
    tx.Commit();
}

void TEmbeddedStore::CreateNetwork(const QString& databaseFile, const QString& volumesRoot, const QByteArray& seedJson,
                                   const std::shared_ptr<IPrincipalDirectory>& principals)
{
    const QFileInfo dbInfo(databaseFile);
    const QFileInfo volumesInfo(volumesRoot);
    // Two processes starting at once: the second waits here and then opens the first one's network.
    TFolderLock lock(dbInfo.absolutePath());
    if (dbInfo.exists())
        return;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString dbPrefix = QLatin1Char('.') + dbInfo.fileName() + QStringLiteral(".neu-");
    const QString volumesPrefix = QLatin1Char('.') + volumesInfo.fileName() + QStringLiteral(".neu-");
    RemoveStaleTemporaries(dbInfo.absolutePath(), dbPrefix, TEntryKind::File);
    RemoveStaleTemporaries(volumesInfo.absolutePath(), volumesPrefix, TEntryKind::Folder);
    // The temporaries are made here, exclusively and not through a link, so that what the clean-up
    // below removes is only what this process made.
    const QStringList sqliteCompanions {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    const QString tempDb
        = MakeFresh(dbInfo.absolutePath(), dbPrefix + pid, sqliteCompanions, [](const QByteArray& path) {
              const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
              return fd >= 0 && ::close(fd) == 0;
          });
    if (tempDb.isEmpty())
        throw EVelmoraError(QStringLiteral("Die Netzwerkdatenbank %1 kann nicht angelegt werden: %2")
                                .arg(databaseFile, qt_error_string(errno)));
    // Existing volumes are used in place (their folders may hold data); new ones are made aside
    // and renamed, which keeps the inodes their identity rows were recorded with.
    const bool volumesNew = !volumesInfo.exists();
    QString tempVolumes = volumesNew ? QString() : volumesRoot;
    bool volumesPlaced = false;
    try {
        if (volumesNew) {
            if (!QDir().mkpath(volumesInfo.absolutePath()))
                throw EVelmoraError(
                    QStringLiteral("Der Ordner der Volumes %1 kann nicht angelegt werden").arg(volumesRoot));
            tempVolumes = MakeFresh(volumesInfo.absolutePath(), volumesPrefix + pid, {},
                                    [](const QByteArray& path) { return ::mkdir(path.constData(), 0777) == 0; });
            if (tempVolumes.isEmpty())
                throw EVelmoraError(QStringLiteral("Der Ordner der Volumes %1 kann nicht angelegt werden: %2")
                                        .arg(volumesRoot, qt_error_string(errno)));
        }
        {
            TEmbeddedStore built(TBuildOnly {}, tempDb, tempVolumes, seedJson, principals);
        }
        if (volumesNew) {
            if (!RenameNoReplace(tempVolumes, volumesRoot))
                throw EVelmoraError(QStringLiteral("Der Ordner der Volumes %1 kann nicht angelegt werden: %2")
                                        .arg(volumesRoot, qt_error_string(errno)));
            volumesPlaced = true;
        }
        // The database comes last: whoever sees it finds the volumes in place.
        if (!RenameNoReplace(tempDb, databaseFile))
            throw EVelmoraError(QStringLiteral("Die Netzwerkdatenbank %1 kann nicht angelegt werden: %2")
                                    .arg(databaseFile, qt_error_string(errno)));
    } catch (...) {
        RemoveDatabaseFiles(tempDb);
        if (volumesNew && (volumesPlaced || !tempVolumes.isEmpty())) {
            const QFileInfo made(volumesPlaced ? volumesRoot : tempVolumes);
            RemoveMadeEntry(made.path(), made.fileName(), TEntryKind::Folder);
        }
        throw;
    }
}

void TEmbeddedStore::CreateSchema(TConnection& db)
{
    CreateDirectoryTables(db);
    CreateVolumeTables(db);
    Upgrade(db);
}

// Databases of earlier versions get what later ones added; the same statements complete a new one.
void TEmbeddedStore::Upgrade(TConnection& db)
{
    UpgradeVolumeTables(db);
    UpgradeDirectoryTables(db);
}

void TEmbeddedStore::Seed(TConnection& db, const QByteArray& json)
{
    const TJsonText text(json);
    const TJsonText::TObject document = text.Object(text.Root(), {"objects", "servers"});
    const QString tree = document.Small.value(QLatin1String("tree")).toString();
    if (tree.isEmpty() || tree.contains(QLatin1Char('\\')))
        throw EVelmoraError(QStringLiteral("Netzbeschreibung: \"tree\" fehlt oder ist ungültig"));
    CheckDescription(text, document, tree);
    SeedObjects(db, text, tree, text.LargeList(document, "objects"));
    // The file servers and their volumes are objects of the directory too.
    TSeedDirectory directory;
    directory.Principal = [&](const QString& name) { return SeedPrincipal(db, name); };
    directory.AddServer = [&](const TObject& context, const QString& server) { SeedServerObject(db, context, server); };
    directory.AddVolume
        = [&](const TObject& context, const QString& objectName) { return SeedVolumeObject(db, context, objectName); };
    SeedServers(db, text, text.LargeList(document, "servers"), directory);
}

} // namespace embedded
