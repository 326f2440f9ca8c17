// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/embedded/EmbeddedStore.h"

#include "platform/core/Errors.h"
#include "platform/network/controls/DottedNames.h"
#include "platform/network/controls/NWClient.h"
#include "platform/network/embedded/LocalTree.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <tuple>
#include <unistd.h>

namespace embedded {

namespace {

const QString kTree = QStringLiteral("Tree");
const QString kOrganization = QStringLiteral("Organization");
const QString kUnit = QStringLiteral("Organizational Unit");
const QString kUser = QStringLiteral("User");
const QString kGroup = QStringLiteral("Group");
const QString kServer = QStringLiteral("NCP Server");
const QString kVolume = QStringLiteral("Volume");

constexpr quint16 kAllRights = NWRightRead | NWRightWrite | NWRightCreate | NWRightErase | NWRightAccessControl
    | NWRightFileScan | NWRightModify | NWRightSupervisor;

// The attributes each class may hold; the first spelling is the directory's own.
QStringList AttributesOf(const QString& className)
{
    if (className == kUser)
        return {QStringLiteral("Surname"),
                QStringLiteral("Given Name"),
                QStringLiteral("Full Name"),
                QStringLiteral("Description"),
                QStringLiteral("Title"),
                QStringLiteral("Telephone Number"),
                QStringLiteral("Internet EMail Address")};
    if (className == kGroup)
        return {QStringLiteral("Owner"), QStringLiteral("Description"), QStringLiteral("Full Name")};
    if (className == kOrganization || className == kUnit)
        return {QStringLiteral("Description"), QStringLiteral("L"), QStringLiteral("Telephone Number")};
    if (className == kServer || className == kVolume)
        return {QStringLiteral("Description")};
    return {};
}

// Attributes whose values name directory objects: stored in the named object's own spelling.
bool IsNameAttribute(const QString& attribute)
{
    return attribute == QLatin1String("Owner");
}

QString KeyOf(const QString& fullName)
{
    QString key = fullName.toUpper();
    if (key.endsWith(QLatin1String("\\[ROOT]")))
        key.chop(7);
    while (key.endsWith(QLatin1Char('\\')) && !key.endsWith(QLatin1String(":\\\\")))
        key.chop(1);
    return key;
}

QString ClassSpelling(const QString& className)
{
    for (const QString& known : {kTree, kOrganization, kUnit, kUser, kGroup, kServer, kVolume})
        if (known.compare(className, Qt::CaseInsensitive) == 0)
            return known;
    throw EVelmoraError(QStringLiteral("Unbekannte Objektklasse \"%1\"").arg(className));
}

TObject ReadObject(TStatement& q)
{
    return TObject {q.Int(0), q.Text(1), q.Text(2), q.Text(3)};
}

std::optional<TObject> FindIn(TConnection& db, const QString& fullName)
{
    auto q = db.Prepare("SELECT id, full_name, name, class FROM objects WHERE key = ?");
    q.Bind(1, KeyOf(fullName));
    if (!q.Step())
        return std::nullopt;
    return ReadObject(q);
}

TObject GetIn(TConnection& db, const QString& fullName)
{
    auto found = FindIn(db, fullName);
    if (!found)
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht").arg(fullName));
    return *found;
}

TObject InsertObject(TConnection& db, const TObject& parent, const QString& name, const QString& className)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('\\')))
        throw ERefusedError(QStringLiteral("Ungültiger Objektname \"%1\"").arg(name));
    if (!TEmbeddedStore::IsContainerClass(parent.ClassName))
        throw ERefusedError(QStringLiteral("%1 ist kein Container").arg(parent.FullName));
    const QString fullName = parent.FullName + QLatin1Char('\\') + name;
    if (FindIn(db, fullName))
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert bereits").arg(fullName));
    auto q = db.Prepare("INSERT INTO objects(parent, name, class, full_name, key) VALUES(?, ?, ?, ?, ?)");
    q.Bind(1, parent.Id).Bind(2, name).Bind(3, className).Bind(4, fullName).Bind(5, KeyOf(fullName));
    q.Run();
    return TObject {db.LastInsertId(), fullName, name, className};
}

// The row of a directory's object as the volume side names it (a principal), made on first use;
// spelling and class as the directory gives them.
TObject RecordPrincipal(TConnection& db, const QString& spelling, const QString& className)
{
    if (auto known = FindIn(db, spelling)) {
        // A name used again for an object of another class is another principal.
        if (known->ClassName == className)
            return *known;
        db.Prepare("DELETE FROM objects WHERE id = ?").Bind(1, known->Id).Run();
    }
    auto q = db.Prepare("INSERT INTO objects(parent, name, class, full_name, key) VALUES(NULL, ?, ?, ?, ?)");
    const QString shortName = spelling.mid(spelling.lastIndexOf(QLatin1Char('\\')) + 1);
    q.Bind(1, shortName).Bind(2, className).Bind(3, spelling).Bind(4, KeyOf(spelling)).Run();
    return TObject {db.LastInsertId(), spelling, shortName, className};
}

QList<TObject> ObjectsOf(TStatement& q)
{
    QList<TObject> result;
    while (q.Step())
        result.append(ReadObject(q));
    return result;
}

QString CanonicalAttribute(const TObject& object, const QString& attribute)
{
    for (const QString& known : AttributesOf(object.ClassName))
        if (known.compare(attribute, Qt::CaseInsensitive) == 0)
            return known;
    throw EVelmoraError(QStringLiteral("Die Klasse %1 von %2 hat kein Attribut \"%3\"")
                            .arg(object.ClassName, object.FullName, attribute));
}

QString JoinKey(const QStringList& parts)
{
    return parts.join(QLatin1Char('\\')).toUpper();
}

TVolume ReadVolume(TStatement& q, const QString& volumesRoot)
{
    TVolume v;
    v.Id = q.Int(0);
    v.Server = q.Text(1);
    v.Name = q.Text(2);
    v.ObjectName = q.Text(3);
    v.LocalRoot = QDir(volumesRoot).absoluteFilePath(v.ObjectName);
    return v;
}

constexpr const char* kVolumeSelect = "SELECT v.object, v.server, v.name, o.name FROM volumes v "
                                      "JOIN objects o ON o.id = v.object ";

// A date of the description: ISO date or date-time.
TDateTime SeedDate(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return ToTDateTime(QDateTime::currentDateTime());
    const QString text = value.toString();
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(8, 0));
    if (!dt.isValid())
        throw EVelmoraError(QStringLiteral("Netzbeschreibung: ungültiges Datum \"%1\"").arg(text));
    return ToTDateTime(dt);
}

QJsonObject ObjectOf(const QJsonValue& value, const QString& where)
{
    if (!value.isObject())
        throw EVelmoraError(QStringLiteral("Netzbeschreibung: %1 muss ein JSON-Objekt sein").arg(where));
    return value.toObject();
}

// What tells a folder from a later one of the same name: device, inode and (where the file
// system records it) birth time, since a freed inode number is soon given out again. Empty when
// there is no folder.
QString FolderIdentity(const QString& localPath)
{
    const QByteArray name = QFile::encodeName(localPath);
#ifdef STATX_BTIME
    struct statx sx;
    if (::statx(AT_FDCWD, name.constData(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0 || !S_ISDIR(sx.stx_mode))
        return {};
    QString id = QStringLiteral("%1:%2:%3").arg(sx.stx_dev_major).arg(sx.stx_dev_minor).arg(sx.stx_ino);
    if (sx.stx_mask & STATX_BTIME)
        id += QStringLiteral(":%1.%2").arg(sx.stx_btime.tv_sec).arg(sx.stx_btime.tv_nsec);
    return id;
#else
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino);
#endif
}

// A directory name as people read it: "bauer.Lehrer.SCHULE".
QString Dotted(const QString& fullName)
{
    QStringList parts = fullName.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() > 2 && parts.first().endsWith(QLatin1Char(':')))
        parts = parts.mid(2);
    std::reverse(parts.begin(), parts.end());
    return parts.join(QLatin1Char('.'));
}

QString Shown(const TLocation& where)
{
    return where.Path.isEmpty() ? where.Volume.Prefix() : where.Volume.Prefix() + QLatin1Char('\\') + where.Path;
}

[[noreturn]] void Refuse(const TObject& caller, const QString& right, const QString& target)
{
    throw ERefusedError(
        QStringLiteral("Zugriff verweigert: %1 fehlt das Recht %2 auf %3").arg(Dotted(caller.FullName), right, target));
}

// The folder that holds a place (the place itself for a volume's root).
TLocation ParentPlace(const TLocation& where)
{
    TLocation parent = where;
    QStringList path = PathParts(where.Path);
    if (path.isEmpty())
        return parent;
    path.removeLast();
    parent.Path = path.join(QLatin1Char('\\'));
    parent.Key = parent.Path.toUpper();
    parent.LocalPath = where.LocalPath.left(where.LocalPath.lastIndexOf(QLatin1Char('/')));
    return parent;
}

// New folders are made below such a name first; the process id tells a leftover of a killed
// process from a folder another process is making right now.
const QString kNewFolderPrefix = QStringLiteral(".velmora-neu-");

bool ProcessAlive(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH);
}

// Removes the empty folders of a tree this program made, deepest first; files are never touched,
// and a link in its place or inside it is never followed.
void RemoveEmptyTree(const QString& path)
{
    const QFileInfo fi(path);
    RemoveMadeEntry(fi.path(), fi.fileName(), TEntryKind::Folder, true);
}

void RemoveLeftovers(const QString& folder)
{
    const QStringList names = QDir(folder).entryList({kNewFolderPrefix + QLatin1Char('*')},
                                                     QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const qint64 pid = name.mid(kNewFolderPrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong();
        if (!ProcessAlive(pid))
            RemoveMadeEntry(folder, name, TEntryKind::Folder, true);
    }
}

bool RenameNoReplace(const QString& from, const QString& to)
{
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       RENAME_NOREPLACE)
        == 0;
#else
    return !QFileInfo::exists(to)
        && ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

quint16 EntryRightsOf(const QString& letters)
{
    quint16 bits = 0;
    const std::pair<char, quint16> map[]
        = {{'S', EntryRightSupervisor}, {'C', EntryRightCreate}, {'D', EntryRightDelete}, {'W', EntryRightWrite}};
    for (const auto& [letter, bit] : map)
        if (letters.contains(QLatin1Char(letter), Qt::CaseInsensitive))
            bits |= bit;
    return bits;
}

quint16 FolderRightsOf(const QString& letters)
{
    quint16 bits = 0;
    const std::pair<char, quint16> map[]
        = {{'S', NWRightSupervisor}, {'R', NWRightRead},   {'W', NWRightWrite},    {'C', NWRightCreate},
           {'E', NWRightErase},      {'M', NWRightModify}, {'F', NWRightFileScan}, {'A', NWRightAccessControl}};
    for (const auto& [letter, bit] : map)
        if (letters.contains(QLatin1Char(letter), Qt::CaseInsensitive))
            bits |= bit;
    return bits;
}

} // namespace

QString TextPosition(const QByteArray& text, qsizetype offset)
{
    const QByteArray before = text.left(std::clamp<qsizetype>(offset, 0, text.size()));
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    return QStringLiteral("Zeile %1, Spalte %2")
        .arg(before.count('\n') + 1)
        .arg(QString::fromUtf8(before.mid(lineStart)).size() + 1);
}

QStringList PathParts(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

namespace {

// The names of one folder by their case-folded spelling, for look-ups that miss the exact name.
// It is valid while the folder's device, inode, modification and change times stay as they were
// when it was read; a listing taken while those times were still within reach of the clock (a
// change in the same tick, or a file system that keeps whole seconds) is used once, not kept.
struct TFolderNames
{
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Modified {};
    timespec Changed {};
    QHash<QString, QStringList> Names; // case-folded -> the spellings present, sorted
};

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A folder's times count as settled once they lie this far before the listing began.
constexpr time_t kSettledSeconds = 2;
constexpr int kMaxIndexedFolders = 4096;

QMutex g_folderNamesMutex;
QHash<QString, TFolderNames> g_folderNames;

TFolderNames ReadFolderNames(const QString& folder, const struct stat& st)
{
    TFolderNames index;
    index.Device = st.st_dev;
    index.Inode = st.st_ino;
    index.Modified = st.st_mtim;
    index.Changed = st.st_ctim;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted))
        index.Names[name.toCaseFolded()].append(name);
    for (QStringList& spellings : index.Names)
        spellings.sort();
    return index;
}

// The spelling of name in folder, letter case ignored (the exact spelling first, else the first
// of the others); name itself when the folder holds none.
QString MatchName(const QString& folder, const QString& name)
{
    timespec began {};
    clock_gettime(CLOCK_REALTIME_COARSE, &began);
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return name;
    const auto pick = [&](const TFolderNames& index) {
        const auto it = index.Names.constFind(name.toCaseFolded());
        if (it == index.Names.constEnd() || it->contains(name))
            return name;
        return it->first();
    };
    QMutexLocker lock(&g_folderNamesMutex);
    const auto known = g_folderNames.constFind(folder);
    if (known != g_folderNames.constEnd() && known->Device == st.st_dev && known->Inode == st.st_ino
        && SameTime(known->Modified, st.st_mtim) && SameTime(known->Changed, st.st_ctim))
        return pick(*known);
    TFolderNames index = ReadFolderNames(folder, st);
    const QString match = pick(index);
    if (std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec) + kSettledSeconds < began.tv_sec) {
        if (g_folderNames.size() >= kMaxIndexedFolders)
            g_folderNames.clear();
        g_folderNames.insert(folder, std::move(index));
    } else {
        g_folderNames.remove(folder);
    }
    return match;
}

} // namespace

QString ResolveLocal(const QString& root, const QStringList& parts)
{
    QString current = root;
    bool exists = QFileInfo(root).isDir();
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            throw EVelmoraError(QStringLiteral("Ungültiger Pfadbestandteil \"%1\"").arg(part));
        if (exists) {
            // The exact spelling is the common case and costs one stat; only a miss consults the
            // folder's names.
            const QString exact = current + QLatin1Char('/') + part;
            struct stat st;
            if (::stat(QFile::encodeName(exact).constData(), &st) == 0) {
                current = exact;
                exists = S_ISDIR(st.st_mode);
                continue;
            }
            current += QLatin1Char('/') + MatchName(current, part);
            exists = QFileInfo(current).isDir();
        } else {
            current += QLatin1Char('/') + part;
        }
    }
    return current;
}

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

} // namespace

TEmbeddedStore::TEmbeddedStore(const QString& databaseFile, const QString& volumesRoot, const QByteArray& seedJson,
                               std::shared_ptr<IPrincipalDirectory> principals)
    : m_volumesRoot(QDir(volumesRoot).absolutePath())
    , m_pool(databaseFile)
    , m_directory(std::move(principals))
{
    if (!QDir().mkpath(QFileInfo(databaseFile).absolutePath()))
        throw EVelmoraError(QStringLiteral("Ordner für das Netz %1 kann nicht angelegt werden").arg(databaseFile));
    if (!QFileInfo::exists(databaseFile)) {
        // Opening would leave an empty database behind, which a later start takes for a network.
        if (seedJson.isEmpty())
            throw EVelmoraError(
                QStringLiteral("Die Netzwerkdatenbank %1 gibt es nicht, und keine Netzbeschreibung ist angegeben")
                    .arg(databaseFile));
        CreateNetwork(QFileInfo(databaseFile).absoluteFilePath(), m_volumesRoot, seedJson, m_directory);
#ifdef __GLIBC__
        // Building a district's network passed hundreds of megabytes through the heap once; what
        // is free again goes back to the system rather than staying the process's for its life.
        malloc_trim(0);
#endif
    }
    if (!QDir().mkpath(m_volumesRoot))
        throw EVelmoraError(QStringLiteral("Der Ordner der Volumes %1 kann nicht angelegt werden").arg(m_volumesRoot));
    auto db = m_pool.Acquire();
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
    : m_volumesRoot(volumesRoot)
    , m_pool(databaseFile)
    , m_directory(std::move(principals))
{
    if (!QDir().mkpath(m_volumesRoot))
        throw EVelmoraError(QStringLiteral("Der Ordner der Volumes %1 kann nicht angelegt werden").arg(m_volumesRoot));
    auto db = m_pool.Acquire();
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
    db.Exec(R"(
        CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
        CREATE TABLE objects(id INTEGER PRIMARY KEY, parent INTEGER REFERENCES objects(id),
            name TEXT NOT NULL, class TEXT NOT NULL, full_name TEXT NOT NULL, key TEXT NOT NULL UNIQUE);
        CREATE INDEX objects_parent ON objects(parent);
        CREATE TABLE attributes(object INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
            name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY(object, name));
        -- One row per membership: the group's "Member" and the user's "Group Membership" at once.
        CREATE TABLE members(grp INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
            usr INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE, PRIMARY KEY(grp, usr));
        CREATE INDEX members_usr ON members(usr);
        CREATE TABLE volumes(object INTEGER PRIMARY KEY REFERENCES objects(id) ON DELETE CASCADE,
            server TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE, UNIQUE(server, name));
        CREATE TABLE folders(volume INTEGER NOT NULL REFERENCES volumes(object) ON DELETE CASCADE,
            path TEXT NOT NULL, owner INTEGER REFERENCES objects(id) ON DELETE SET NULL,
            created REAL NOT NULL, delete_inhibit INTEGER NOT NULL DEFAULT 0,
            rename_inhibit INTEGER NOT NULL DEFAULT 0, space_limit INTEGER NOT NULL DEFAULT 0,
            identity TEXT, PRIMARY KEY(volume, path));
        CREATE TABLE trustees(volume INTEGER NOT NULL REFERENCES volumes(object) ON DELETE CASCADE,
            path TEXT NOT NULL, trustee INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
            rights INTEGER NOT NULL, PRIMARY KEY(volume, path, trustee));
    )");
    Upgrade(db);
}

// Databases of earlier versions get what later ones added; the same statements complete a new one.
void TEmbeddedStore::Upgrade(TConnection& db)
{
    const auto hasColumn = [&](const char* table, const char* column) {
        auto q = db.Prepare((QByteArray("PRAGMA table_info(") + table + ")").constData());
        while (q.Step())
            if (q.Text(1) == QLatin1String(column))
                return true;
        return false;
    };
    if (!hasColumn("folders", "identity"))
        db.Exec("ALTER TABLE folders ADD COLUMN identity TEXT");
    if (!hasColumn("objects", "creator"))
        db.Exec("ALTER TABLE objects ADD COLUMN creator INTEGER REFERENCES objects(id) ON DELETE SET NULL");
    if (!hasColumn("folders", "creator"))
        db.Exec("ALTER TABLE folders ADD COLUMN creator INTEGER REFERENCES objects(id) ON DELETE SET NULL");
    // 0 while a new folder has the owner it was made with, before anyone chose one.
    if (!hasColumn("folders", "owner_chosen"))
        db.Exec("ALTER TABLE folders ADD COLUMN owner_chosen INTEGER NOT NULL DEFAULT 1");
    // The rights of an assignment that hold on its own folder only and do not reach the folders below.
    if (!hasColumn("trustees", "here_only"))
        db.Exec("ALTER TABLE trustees ADD COLUMN here_only INTEGER NOT NULL DEFAULT 0");
    db.Exec(R"(
        CREATE TABLE IF NOT EXISTS entry_trustees(object INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
            trustee INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE, rights INTEGER NOT NULL,
            PRIMARY KEY(object, trustee));
    )");
}

// Folder rows without an identity (from the description, or from before identities were kept)
// take the folder that is there now; rows of folders that are gone go.
void TEmbeddedStore::AdoptFolders(TConnection& db)
{
    QList<std::tuple<qint64, QString, QString>> rows;
    {
        QList<TVolume> volumes;
        auto q = db.Prepare(kVolumeSelect);
        while (q.Step())
            volumes.append(ReadVolume(q, m_volumesRoot));
        auto path = db.Prepare("SELECT path FROM folders WHERE volume = ? AND identity IS NULL");
        for (const TVolume& volume : volumes) {
            path.Reset();
            path.Bind(1, volume.Id);
            while (path.Step()) {
                // The key is upper case, which need not resolve back ("STRASSE" for "Straße"):
                // each part is matched by its own upper case.
                const QString key = path.Text(0);
                QString local = volume.LocalRoot;
                for (const QString& part : PathParts(key)) {
                    const QStringList names = QDir(local).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
                    const auto it = std::find_if(names.begin(), names.end(),
                                                 [&](const QString& n) { return n.toUpper() == part; });
                    local += QLatin1Char('/') + (it == names.end() ? part : *it);
                }
                rows.append({volume.Id, key, FolderIdentity(local)});
            }
        }
    }
    for (const auto& [volume, key, identity] : rows) {
        if (identity.isEmpty()) {
            for (const char* sql : {"DELETE FROM folders WHERE volume = ? AND path = ?",
                                    "DELETE FROM trustees WHERE volume = ? AND path = ?"})
                db.Prepare(sql).Bind(1, volume).Bind(2, key).Run();
        } else {
            db.Prepare("UPDATE folders SET identity = ? WHERE volume = ? AND path = ?")
                .Bind(1, identity)
                .Bind(2, volume)
                .Bind(3, key)
                .Run();
        }
    }
}

namespace {

[[noreturn]] void DescriptionFault(const QString& entry, const QString& field, const QString& problem)
{
    throw EVelmoraError(QStringLiteral("Netzbeschreibung: %1, Feld \"%2\": %3").arg(entry, field, problem));
}

// A step of building the network from its description, its fault told with the entry and the field
// it comes from.
template <typename TStep> auto Within(const QString& entry, const QString& field, const TStep& step)
{
    try {
        return step();
    } catch (const EVelmoraError& e) {
        DescriptionFault(entry, field, e.message());
    }
}

// A name that says nothing: read as a dotted name it would be the tree's root.
bool IsEmptyName(const QString& name)
{
    return name.trimmed().isEmpty()
        || (!name.contains(QLatin1Char('\\')) && name.split(QLatin1Char('.'), Qt::SkipEmptyParts).isEmpty());
}

// The description as its text, each value parsed only when it is needed: a district's description
// is tens of megabytes, and parsed whole it takes several times that. The large lists (a
// container's children, a volume's folders) are walked element by element, and what is parsed is
// let go again. Every byte is still parsed before anything is written (the check walks it all); a
// text that is not JSON is reported as a parse of the whole text reports it.
class TJsonText
{
public:
    // A value of the text as the range of its bytes.
    struct TSlice
    {
        qsizetype Begin = 0;
        qsizetype End = 0;
    };
    // An object with the members named as large left as slices.
    struct TObject
    {
        QJsonObject Small;
        QHash<QString, TSlice> Large;
        bool IsObject = false;
    };

    explicit TJsonText(const QByteArray& text)
        : m_text(text)
    {
        const qsizetype begin = SkipSpace(0);
        if (begin >= m_text.size() || (m_text.at(begin) != '{' && m_text.at(begin) != '['))
            Malformed();
        const qsizetype end = SkipValue(begin);
        if (SkipSpace(end) != m_text.size())
            Malformed();
        m_root = TSlice {begin, end};
    }

    TSlice Root() const { return m_root; }
    bool IsArray(TSlice value) const { return m_text.at(value.Begin) == '['; }

    QJsonValue Parse(TSlice value) const
    {
        QByteArray wrapped;
        wrapped.reserve(value.End - value.Begin + 2);
        wrapped.append('[').append(m_text.constData() + value.Begin, value.End - value.Begin).append(']');
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
        if (error.error != QJsonParseError::NoError)
            Malformed();
        return doc.array().at(0);
    }

    // An object's members, those named in large as slices; a value that is no object has none.
    TObject Object(TSlice value, std::initializer_list<const char*> large) const
    {
        TObject o;
        if (m_text.at(value.Begin) != '{')
            return o;
        o.IsObject = true;
        QList<std::pair<QString, TSlice>> members;
        bool anyLarge = false;
        qsizetype at = SkipSpace(value.Begin + 1);
        while (m_text.at(at) != '}') {
            if (m_text.at(at) != '"')
                Malformed();
            const qsizetype keyEnd = SkipValue(at);
            const QString key = Parse(TSlice {at, keyEnd}).toString();
            at = SkipSpace(keyEnd);
            if (m_text.at(at) != ':')
                Malformed();
            const qsizetype begin = SkipSpace(at + 1);
            const qsizetype end = SkipValue(begin);
            members.append({key, TSlice {begin, end}});
            for (const char* name : large)
                anyLarge = anyLarge || key == QLatin1String(name);
            at = Separator(end, '}');
        }
        if (!anyLarge) {
            o.Small = Parse(value).toObject();
            return o;
        }
        for (const auto& member : members) {
            const QString& key = member.first;
            const bool isLarge
                = std::any_of(large.begin(), large.end(), [&](const char* name) { return key == QLatin1String(name); });
            if (isLarge)
                o.Large.insert(key, member.second);
            else
                o.Small.insert(key, Parse(member.second));
        }
        return o;
    }

    // The elements of an array; none for a value that is no array.
    QList<TSlice> Elements(TSlice value) const
    {
        QList<TSlice> elements;
        if (!IsArray(value))
            return elements;
        qsizetype at = SkipSpace(value.Begin + 1);
        while (m_text.at(at) != ']') {
            const qsizetype end = SkipValue(at);
            elements.append(TSlice {at, end});
            at = Separator(end, ']');
        }
        return elements;
    }

private:
    [[noreturn]] void Malformed() const
    {
        QJsonParseError error;
        QJsonDocument::fromJson(m_text, &error);
        if (error.error != QJsonParseError::NoError)
            throw EVelmoraError(QStringLiteral("Die Netzbeschreibung ist fehlerhaft (%1): %2")
                                    .arg(TextPosition(m_text, error.offset), error.errorString()));
        throw EVelmoraError(QStringLiteral("Die Netzbeschreibung ist fehlerhaft"));
    }

    qsizetype SkipSpace(qsizetype at) const
    {
        while (at < m_text.size()
               && (m_text.at(at) == ' ' || m_text.at(at) == '\t' || m_text.at(at) == '\n' || m_text.at(at) == '\r'))
            ++at;
        return at;
    }

    // After a member or element: the next one's start, or the closing bracket's place.
    qsizetype Separator(qsizetype end, char close) const
    {
        qsizetype at = SkipSpace(end);
        if (at < m_text.size() && m_text.at(at) == ',') {
            at = SkipSpace(at + 1);
            if (at >= m_text.size() || m_text.at(at) == close)
                Malformed();
            return at;
        }
        if (at >= m_text.size() || m_text.at(at) != close)
            Malformed();
        return at;
    }

    // The end of the value starting at `at`: strings and brackets are followed, the rest is left
    // to the parser of the value.
    qsizetype SkipValue(qsizetype at) const
    {
        if (at >= m_text.size())
            Malformed();
        int depth = 0;
        for (qsizetype i = at; i < m_text.size(); ++i) {
            const char c = m_text.at(i);
            if (c == '"') {
                for (++i; i < m_text.size() && m_text.at(i) != '"'; ++i)
                    if (m_text.at(i) == '\\')
                        ++i;
                if (i >= m_text.size())
                    Malformed();
                if (depth == 0)
                    return i + 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0) {
                    if (i == at)
                        Malformed();
                    return i;
                }
                if (--depth == 0)
                    return i + 1;
            } else if (depth == 0 && (c == ',' || c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
                if (i == at)
                    Malformed();
                return i;
            }
        }
        if (depth != 0)
            Malformed();
        return m_text.size();
    }

    const QByteArray& m_text;
    TSlice m_root;
};

// The description is checked whole before anything is written: a fault leaves no half-made
// network, and no name from it can place a file outside the volumes root.
class TDescriptionCheck
{
public:
    TDescriptionCheck(const TJsonText& text, const QString& tree)
        : m_text(text)
        , m_tree(QStringLiteral("NDS:\\\\") + tree)
    {
    }

    void Document(const TJsonText::TObject& root)
    {
        const QString entry = QStringLiteral("das Dokument");
        const QList<TJsonText::TSlice> objects = LargeArrayOf(root, "objects", entry);
        for (qsizetype i = 0; i < objects.size(); ++i)
            Object(objects.at(i), m_tree, i);
        const QList<TJsonText::TSlice> servers = LargeArrayOf(root, "servers", entry);
        for (qsizetype i = 0; i < servers.size(); ++i)
            Server(servers.at(i), i);
    }

private:
    [[noreturn]] static void Fault(const QString& entry, const QString& field, const QString& problem)
    {
        DescriptionFault(entry, field, problem);
    }

    static void Name(const QString& name, const QString& entry, const QString& field)
    {
        if (IsEmptyName(name))
            Fault(entry, field, QStringLiteral("ein leerer Name \"%1\" ist nicht erlaubt").arg(name));
    }

    // A text naming a directory object, when present.
    static void NameOf(const QJsonObject& o, const char* field, const QString& entry)
    {
        if (o.contains(QLatin1String(field)))
            Name(TextOf(o, field, entry), entry, QLatin1String(field));
    }

    [[noreturn]] static void NotAnObject(const QString& entry)
    {
        throw EVelmoraError(QStringLiteral("Netzbeschreibung: %1 muss ein JSON-Objekt sein").arg(entry));
    }

    static QString JsonText(const QJsonValue& value)
    {
        const QByteArray json = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
        const QString text = QString::fromUtf8(json.mid(1, json.size() - 2));
        return text.size() > 60 ? text.left(57) + QStringLiteral("...") : text;
    }

    static QString Expected(const char* what, const QJsonValue& value)
    {
        return QStringLiteral("muss %1 sein, nicht %2").arg(QLatin1String(what), JsonText(value));
    }

    static QJsonArray ArrayOf(const QJsonObject& o, const char* field, const QString& entry)
    {
        const QJsonValue value = o.value(QLatin1String(field));
        if (value.isUndefined())
            return {};
        if (!value.isArray())
            Fault(entry, QLatin1String(field), Expected("eine Liste", value));
        return value.toArray();
    }

    // The elements of a list left unparsed, as ArrayOf.
    QList<TJsonText::TSlice> LargeArrayOf(const TJsonText::TObject& o, const char* field, const QString& entry) const
    {
        const auto slice = o.Large.constFind(QLatin1String(field));
        if (slice == o.Large.cend())
            return {};
        if (!m_text.IsArray(*slice))
            Fault(entry, QLatin1String(field), Expected("eine Liste", m_text.Parse(*slice)));
        return m_text.Elements(*slice);
    }

    static QJsonObject MapOf(const QJsonObject& o, const char* field, const QString& entry)
    {
        const QJsonValue value = o.value(QLatin1String(field));
        if (value.isUndefined())
            return {};
        if (!value.isObject())
            Fault(entry, QLatin1String(field), Expected("ein JSON-Objekt", value));
        return value.toObject();
    }

    static QString TextOf(const QJsonObject& o, const char* field, const QString& entry)
    {
        const QJsonValue value = o.value(QLatin1String(field));
        if (value.isUndefined())
            return {};
        if (!value.isString())
            Fault(entry, QLatin1String(field), Expected("ein Text", value));
        return value.toString();
    }

    // Each key a name, each value a selection of the letters.
    static void Rights(const QJsonObject& o, const char* field, const QString& entry, const QString& letters)
    {
        const QJsonObject rights = MapOf(o, field, entry);
        for (auto it = rights.begin(); it != rights.end(); ++it) {
            if (!it.value().isString())
                Fault(entry, QLatin1String(field),
                      QStringLiteral("die Rechte von %1 %2").arg(it.key(), Expected("ein Text", it.value())));
            for (const QChar c : it.value().toString())
                if (!letters.contains(c.toUpper()))
                    Fault(
                        entry, QLatin1String(field),
                        QStringLiteral("unbekanntes Recht \"%1\" für %2 (erlaubt: %3)").arg(c).arg(it.key(), letters));
            Name(it.key(), entry, QLatin1String(field));
        }
    }

    // A server or volume name becomes part of a folder name below the volumes root.
    static QString FolderNameFault(const QString& name)
    {
        if (name.trimmed().isEmpty())
            return QStringLiteral("der Name ist leer");
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            return QStringLiteral("der Name \"%1\" ist nicht erlaubt").arg(name);
        for (const QChar c : {QChar(u'\\'), QChar(u'/'), QChar(u':'), QChar(0)})
            if (name.contains(c))
                return QStringLiteral("der Name \"%1\" enthält \"%2\"")
                    .arg(name, c.isNull() ? QStringLiteral("\\0") : QString(c));
        return {};
    }

    // A path inside a volume; file: it must name a file.
    static QString PathFault(const QString& path, bool file)
    {
        if (path.contains(QChar(0)))
            return QStringLiteral("der Pfad \"%1\" enthält ein Nullzeichen").arg(path);
        static const QRegularExpression absolute(QStringLiteral("^([/\\\\]|[A-Za-z]:)"));
        if (absolute.match(path).hasMatch())
            return QStringLiteral("der Pfad \"%1\" ist absolut").arg(path);
        const QStringList parts = PathParts(path);
        for (const QString& part : parts)
            if (part == QLatin1String(".") || part == QLatin1String(".."))
                return QStringLiteral("der Pfad \"%1\" enthält \"%2\"").arg(path, part);
        if (file && (parts.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
            return QStringLiteral("der Pfad \"%1\" nennt keine Datei").arg(path);
        return {};
    }

    void Object(TJsonText::TSlice value, const QString& parent, qsizetype index)
    {
        const QString place = QStringLiteral("Eintrag %1 unter %2").arg(index + 1).arg(parent);
        const TJsonText::TObject lazy = m_text.Object(value, {"children"});
        if (!lazy.IsObject)
            NotAnObject(place);
        const QJsonObject& o = lazy.Small;
        if (!o.value(QLatin1String("name")).isString())
            Fault(place, QStringLiteral("name"), Expected("ein Text", o.value(QLatin1String("name"))));
        if (o.value(QLatin1String("name")).toString().trimmed().isEmpty())
            Fault(place, QStringLiteral("name"), QStringLiteral("der Name ist leer"));
        const QString entry = parent + QLatin1Char('\\') + o.value(QLatin1String("name")).toString();
        if (!o.value(QLatin1String("class")).isString())
            Fault(entry, QStringLiteral("class"), Expected("ein Text", o.value(QLatin1String("class"))));
        const QJsonObject attributes = MapOf(o, "attributes", entry);
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            if (!it.value().isString())
                Fault(entry, it.key(), Expected("ein Text", it.value()));
            if (it.key().compare(QLatin1String("Owner"), Qt::CaseInsensitive) == 0)
                Name(it.value().toString(), entry, it.key());
        }
        for (const QJsonValue& member : ArrayOf(o, "members", entry)) {
            if (!member.isString())
                Fault(entry, QStringLiteral("members"), Expected("ein Name", member));
            Name(member.toString(), entry, QStringLiteral("members"));
        }
        Rights(o, "entryTrustees", entry, QStringLiteral("SCDW"));
        const QList<TJsonText::TSlice> children = LargeArrayOf(lazy, "children", entry);
        for (qsizetype i = 0; i < children.size(); ++i)
            Object(children.at(i), entry, i);
    }

    void Server(TJsonText::TSlice value, qsizetype index)
    {
        const QString place = QStringLiteral("Server %1").arg(index + 1);
        const TJsonText::TObject lazy = m_text.Object(value, {"volumes"});
        if (!lazy.IsObject)
            NotAnObject(place);
        const QJsonObject& s = lazy.Small;
        if (!s.value(QLatin1String("name")).isString())
            Fault(place, QStringLiteral("name"), Expected("ein Text", s.value(QLatin1String("name"))));
        const QString name = s.value(QLatin1String("name")).toString();
        if (const QString fault = FolderNameFault(name); !fault.isEmpty())
            Fault(place, QStringLiteral("name"), fault);
        const QString entry = QStringLiteral("Server ") + name;
        NameOf(s, "context", entry);
        const QList<TJsonText::TSlice> volumes = LargeArrayOf(lazy, "volumes", entry);
        for (qsizetype i = 0; i < volumes.size(); ++i)
            Volume(volumes.at(i), name, i);
    }

    void Volume(TJsonText::TSlice value, const QString& server, qsizetype index)
    {
        const QString place = QStringLiteral("Volume %1 auf Server %2").arg(index + 1).arg(server);
        const TJsonText::TObject lazy = m_text.Object(value, {"folders"});
        if (!lazy.IsObject)
            NotAnObject(place);
        const QJsonObject& v = lazy.Small;
        if (!v.value(QLatin1String("name")).isString())
            Fault(place, QStringLiteral("name"), Expected("ein Text", v.value(QLatin1String("name"))));
        const QString name = v.value(QLatin1String("name")).toString();
        if (const QString fault = FolderNameFault(name); !fault.isEmpty())
            Fault(place, QStringLiteral("name"), fault);
        const QString prefix = QStringLiteral("\\\\") + server + QLatin1Char('\\') + name;
        const QList<TJsonText::TSlice> folders = LargeArrayOf(lazy, "folders", QStringLiteral("Volume ") + prefix);
        for (qsizetype i = 0; i < folders.size(); ++i)
            Folder(m_text.Parse(folders.at(i)), prefix, i);
    }

    void Folder(const QJsonValue& value, const QString& prefix, qsizetype index)
    {
        const QString place = QStringLiteral("Ordner %1 auf %2").arg(index + 1).arg(prefix);
        if (!value.isObject())
            NotAnObject(place);
        const QJsonObject f = value.toObject();
        const QString path = TextOf(f, "path", place);
        if (const QString fault = PathFault(path, false); !fault.isEmpty())
            Fault(place, QStringLiteral("path"), fault);
        QString entry = QStringLiteral("Ordner ") + prefix;
        if (!path.isEmpty())
            entry += QLatin1Char('\\') + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
        NameOf(f, "owner", entry);
        const QJsonValue created = f.value(QLatin1String("created"));
        if (!created.isUndefined() && !created.isNull()) {
            if (!created.isString())
                Fault(entry, QStringLiteral("created"), Expected("ein Datum als Text", created));
            if (!QDateTime::fromString(created.toString(), Qt::ISODate).isValid()
                && !QDate::fromString(created.toString(), Qt::ISODate).isValid())
                Fault(entry, QStringLiteral("created"), QStringLiteral("ungültiges Datum %1").arg(JsonText(created)));
        }
        QString flags = TextOf(f, "flags", entry).toUpper();
        for (const char* marker : {"+DI", "-DI", "+RI", "-RI"})
            flags.remove(QLatin1String(marker));
        flags.remove(QLatin1Char(','));
        if (!flags.trimmed().isEmpty())
            Fault(entry, QStringLiteral("flags"),
                  QStringLiteral("unbekannte Angabe %1 (erlaubt: +DI -DI +RI -RI)")
                      .arg(JsonText(f.value(QLatin1String("flags")))));
        const QJsonValue limit = f.value(QLatin1String("spaceLimit"));
        if (!limit.isUndefined()) {
            const double kilobytes = limit.toDouble(-1);
            if (!limit.isDouble() || kilobytes < 0 || kilobytes > std::numeric_limits<int>::max()
                || kilobytes != std::floor(kilobytes))
                Fault(entry, QStringLiteral("spaceLimit"),
                      Expected("eine ganze Zahl von Kilobyte von 0 bis 2147483647", limit));
        }
        Rights(f, "trustees", entry, QStringLiteral("SRWCEMFA"));
        Rights(f, "thisFolderOnly", entry, QStringLiteral("SRWCEMFA"));
        const QJsonObject files = MapOf(f, "files", entry);
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (const QString fault = PathFault(it.key(), true); !fault.isEmpty())
                Fault(entry, QStringLiteral("files"), fault);
            if (!it.value().isString())
                Fault(entry, QStringLiteral("files"),
                      QStringLiteral("der Inhalt von %1 %2").arg(it.key(), Expected("ein Text", it.value())));
        }
    }

    const TJsonText& m_text;
    QString m_tree;
};

} // namespace

void TEmbeddedStore::Seed(TConnection& db, const QByteArray& json)
{
    const TJsonText text(json);
    const TJsonText::TObject document = text.Object(text.Root(), {"objects", "servers"});
    const QJsonObject& root = document.Small;
    const QString tree = root.value(QLatin1String("tree")).toString();
    if (tree.isEmpty() || tree.contains(QLatin1Char('\\')))
        throw EVelmoraError(QStringLiteral("Netzbeschreibung: \"tree\" fehlt oder ist ungültig"));
    TDescriptionCheck(text, tree).Document(document);
    const auto largeList = [&](const TJsonText::TObject& o, const char* field) {
        const auto slice = o.Large.constFind(QLatin1String(field));
        return slice == o.Large.cend() ? QList<TJsonText::TSlice>() : text.Elements(*slice);
    };
    const QList<TJsonText::TSlice> objects = largeList(document, "objects");
    const QString rootName = QStringLiteral("NDS:\\\\") + tree;
    // Owners and trustees name principals by full name: the description and the directory must
    // speak of the same tree. Without a directory the description is the whole directory.
    if (m_directory && !m_directory->Lookup(rootName))
        DescriptionFault(QStringLiteral("das Dokument"), QStringLiteral("tree"),
                         QStringLiteral("der Baum %1 ist nicht der Baum des Verzeichnisservers").arg(tree));
    if (!m_directory && objects.isEmpty())
        DescriptionFault(QStringLiteral("das Dokument"), QStringLiteral("objects"),
                         QStringLiteral("fehlt: ohne Verzeichnisserver (\"directory\": \"ldap\") nennt die "
                                        "Netzbeschreibung selbst die Benutzer, Gruppen und Container, die ihre "
                                        "Ordner verwenden"));
    db.Prepare("INSERT INTO meta(key, value) VALUES('tree', ?)").Bind(1, tree).Run();
    db.Prepare("INSERT INTO objects(parent, name, class, full_name, key) VALUES(NULL, ?, ?, ?, ?)")
        .Bind(1, tree)
        .Bind(2, kTree)
        .Bind(3, rootName)
        .Bind(4, KeyOf(rootName))
        .Run();
    const TObject treeObject {db.LastInsertId(), rootName, tree, kTree};
    m_treeName = tree;

    // Names may point forward: members and name attributes are written after all objects exist.
    // Each object's entry is read again then rather than kept.
    QList<std::pair<TObject, TJsonText::TSlice>> deferred;
    std::function<void(const TObject&, const QList<TJsonText::TSlice>&)> addChildren
        = [&](const TObject& parent, const QList<TJsonText::TSlice>& children) {
              for (const TJsonText::TSlice& value : children) {
                  const TJsonText::TObject lazy = text.Object(value, {"children"});
                  const QJsonObject& o = lazy.Small;
                  const QString name = o.value(QLatin1String("name")).toString();
                  const QString entry = parent.FullName + QLatin1Char('\\') + name;
                  const QString className = Within(entry, QStringLiteral("class"), [&] {
                      return ClassSpelling(o.value(QLatin1String("class")).toString());
                  });
                  const TObject child = Within(entry, QStringLiteral("name"),
                                               [&] { return InsertObject(db, parent, name, className); });
                  deferred.append({child, value});
                  addChildren(child, largeList(lazy, "children"));
              }
          };
    addChildren(treeObject, objects);

    // A name the description does not list is the directory's, when there is one.
    auto resolve = [&](const QString& name) {
        const QString full = name.contains(QLatin1Char('\\')) ? name : [&] {
            QString dotted = rootName;
            const QStringList parts = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                dotted += QLatin1Char('\\') + *it;
            return dotted;
        }();
        if (const auto listed = FindIn(db, full))
            return *listed;
        if (!m_directory)
            return GetIn(db, full); // refuses the unknown name
        const auto found = m_directory->Lookup(full);
        if (!found)
            throw ERefusedError(
                QStringLiteral("Das Objekt %1 existiert weder in der Netzbeschreibung noch im Verzeichnis").arg(full));
        return RecordPrincipal(db, found->first, found->second);
    };

    for (const auto& entry : deferred) {
        // Named, not bound: lambdas below capture it, which clang 14 does not allow for a binding.
        const TObject& object = entry.first;
        const QJsonObject o = text.Object(entry.second, {"children"}).Small;
        const QJsonObject attributes = o.value(QLatin1String("attributes")).toObject();
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            const QString name
                = Within(object.FullName, it.key(), [&] { return CanonicalAttribute(object, it.key()); });
            const QString value = IsNameAttribute(name)
                ? Within(object.FullName, it.key(), [&] { return resolve(it.value().toString()).FullName; })
                : it.value().toString();
            db.Prepare("INSERT INTO attributes(object, name, value) VALUES(?, ?, ?)")
                .Bind(1, object.Id)
                .Bind(2, name)
                .Bind(3, value)
                .Run();
        }
        for (const QJsonValue& member : o.value(QLatin1String("members")).toArray()) {
            const TObject user = Within(object.FullName, QStringLiteral("members"), [&] {
                const TObject found = resolve(member.toString());
                if (object.ClassName != kGroup || found.ClassName != kUser)
                    throw EVelmoraError(
                        QStringLiteral("%1 kann nicht Mitglied von %2 sein").arg(found.FullName, object.FullName));
                return found;
            });
            db.Prepare("INSERT OR IGNORE INTO members(grp, usr) VALUES(?, ?)")
                .Bind(1, object.Id)
                .Bind(2, user.Id)
                .Run();
        }
        const QJsonObject entryTrustees = o.value(QLatin1String("entryTrustees")).toObject();
        for (auto it = entryTrustees.begin(); it != entryTrustees.end(); ++it)
            db.Prepare("INSERT OR REPLACE INTO entry_trustees(object, trustee, rights) VALUES(?, ?, ?)")
                .Bind(1, object.Id)
                .Bind(2, Within(object.FullName, QStringLiteral("entryTrustees"), [&] { return resolve(it.key()).Id; }))
                .Bind(3, static_cast<qint64>(EntryRightsOf(it.value().toString())))
                .Run();
    }

    for (const TJsonText::TSlice& serverValue : largeList(document, "servers")) {
        const TJsonText::TObject server = text.Object(serverValue, {"volumes"});
        const QJsonObject& s = server.Small;
        const QString serverName = s.value(QLatin1String("name")).toString();
        const QString serverEntry = QStringLiteral("Server ") + serverName;
        const TObject context = Within(serverEntry, QStringLiteral("context"),
                                       [&] { return resolve(s.value(QLatin1String("context")).toString()); });
        Within(serverEntry, QStringLiteral("name"), [&] { InsertObject(db, context, serverName, kServer); });
        for (const TJsonText::TSlice& volumeValue : largeList(server, "volumes")) {
            const TJsonText::TObject volumeEntry = text.Object(volumeValue, {"folders"});
            const QJsonObject& v = volumeEntry.Small;
            TVolume volume;
            volume.Server = serverName;
            volume.Name = v.value(QLatin1String("name")).toString();
            if (volume.Name.isEmpty() || volume.Name.contains(QLatin1Char('\\')))
                throw EVelmoraError(QStringLiteral("Netzbeschreibung: ungültiger Volume-Name auf %1").arg(serverName));
            volume.ObjectName = serverName + QLatin1Char('_') + volume.Name;
            Within(QStringLiteral("Volume \\\\%1\\%2").arg(serverName, volume.Name), QStringLiteral("name"), [&] {
                volume.Id = InsertObject(db, context, volume.ObjectName, kVolume).Id;
                db.Prepare("INSERT INTO volumes(object, server, name) VALUES(?, ?, ?)")
                    .Bind(1, volume.Id)
                    .Bind(2, volume.Server)
                    .Bind(3, volume.Name)
                    .Run();
            });
            volume.LocalRoot = QDir(m_volumesRoot).absoluteFilePath(volume.ObjectName);
            const bool rootIsNew = !QFileInfo::exists(volume.LocalRoot);
            if (!QDir().mkpath(volume.LocalRoot))
                throw EVelmoraError(QStringLiteral("Ordner %1 kann nicht angelegt werden").arg(volume.LocalRoot));
            // Folders are placed part by part, each resolved once: a folder this description
            // made holds only names it put there, so its new children need no look at the disk
            // (which would read the growing projects folder again for every project).
            QHash<QString, QString> placed {{QString(), volume.LocalRoot}}; // case-folded path -> local
            QSet<QString> madeHere;
            if (rootIsNew)
                madeHere.insert(volume.LocalRoot);
            const auto placeFolder = [&](const QStringList& parts) {
                QString local = volume.LocalRoot;
                QString folded;
                for (const QString& part : parts) {
                    folded += QLatin1Char('\\') + part.toCaseFolded();
                    const auto known = placed.constFind(folded);
                    if (known != placed.constEnd()) {
                        local = *known;
                        continue;
                    }
                    const bool parentMadeHere = madeHere.contains(local);
                    local = parentMadeHere ? local + QLatin1Char('/') + part : ResolveLocal(local, {part});
                    if (parentMadeHere || !QFileInfo(local).isDir()) {
                        if (!QDir().mkdir(local) && !QFileInfo(local).isDir())
                            throw EVelmoraError(QStringLiteral("Ordner %1 kann nicht angelegt werden").arg(local));
                        madeHere.insert(local);
                    }
                    placed.insert(folded, local);
                }
                return local;
            };
            for (const TJsonText::TSlice& folderValue : largeList(volumeEntry, "folders")) {
                const QJsonObject f = ObjectOf(text.Parse(folderValue), QStringLiteral("ein Ordner"));
                const QStringList parts = PathParts(f.value(QLatin1String("path")).toString());
                for (const QString& part : parts)
                    if (part == QLatin1String(".") || part == QLatin1String(".."))
                        throw EVelmoraError(QStringLiteral("Ungültiger Pfadbestandteil \"%1\"").arg(part));
                const TLocation where {volume, JoinKey(parts), parts.join(QLatin1Char('\\')), placeFolder(parts)};
                const QString folderEntry = QStringLiteral("Ordner ") + Shown(where);
                const QString flags = f.value(QLatin1String("flags")).toString().toUpper();
                const QString owner = f.value(QLatin1String("owner")).toString();
                auto q = db.Prepare("INSERT OR REPLACE INTO folders(volume, path, owner, created, delete_inhibit, "
                                    "rename_inhibit, space_limit, identity) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
                q.Bind(1, volume.Id).Bind(2, where.Key);
                if (owner.isEmpty())
                    q.BindNull(3);
                else
                    q.Bind(3, Within(folderEntry, QStringLiteral("owner"), [&] { return resolve(owner).Id; }));
                q.Bind(4, SeedDate(f.value(QLatin1String("created"))))
                    .Bind(5, flags.contains(QLatin1String("+DI")) ? 1 : 0)
                    .Bind(6, flags.contains(QLatin1String("+RI")) ? 1 : 0)
                    .Bind(7, f.value(QLatin1String("spaceLimit")).toInt(0))
                    .Bind(8, FolderIdentity(where.LocalPath))
                    .Run();
                // Rights named in both lists reach the folders below.
                QHash<qint64, std::pair<quint16, quint16>> assigned; // trustee -> rights, here only
                const QJsonObject hereOnly = f.value(QLatin1String("thisFolderOnly")).toObject();
                for (auto it = hereOnly.begin(); it != hereOnly.end(); ++it) {
                    const quint16 bits = FolderRightsOf(it.value().toString());
                    auto& [rights, here] = assigned[Within(folderEntry, QStringLiteral("thisFolderOnly"),
                                                           [&] { return resolve(it.key()).Id; })];
                    rights |= bits;
                    here |= bits;
                }
                const QJsonObject trustees = f.value(QLatin1String("trustees")).toObject();
                for (auto it = trustees.begin(); it != trustees.end(); ++it) {
                    const quint16 bits = FolderRightsOf(it.value().toString());
                    auto& [rights, here] = assigned[Within(folderEntry, QStringLiteral("trustees"),
                                                           [&] { return resolve(it.key()).Id; })];
                    rights |= bits;
                    here &= ~bits;
                }
                for (auto it = assigned.cbegin(); it != assigned.cend(); ++it)
                    db.Prepare("INSERT OR REPLACE INTO trustees(volume, path, trustee, rights, here_only) "
                               "VALUES(?, ?, ?, ?, ?)")
                        .Bind(1, volume.Id)
                        .Bind(2, where.Key)
                        .Bind(3, it.key())
                        .Bind(4, static_cast<qint64>(it->first))
                        .Bind(5, static_cast<qint64>(it->second))
                        .Run();
                const QJsonObject files = f.value(QLatin1String("files")).toObject();
                // Plain writes: a network is whole once its database commits, and a crash before
                // that leaves nothing to keep.
                if (!files.isEmpty())
                    madeHere.remove(where.LocalPath);
                for (auto it = files.begin(); it != files.end(); ++it) {
                    const QString file = where.LocalPath + QLatin1Char('/') + it.key();
                    const QString folder = QFileInfo(file).absolutePath();
                    QDir().mkpath(folder);
                    madeHere.remove(folder);
                    // Volumes used in place may hold a link under the name: it is not written through.
                    QFile out;
                    const int fd = ::open(QFile::encodeName(file).constData(),
                                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
                    const QByteArray data = it.value().toString().toUtf8();
                    if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
                        || out.write(data) != data.size())
                        throw EVelmoraError(QStringLiteral("Datei %1 kann nicht geschrieben werden").arg(file));
                }
            }
        }
    }
}

QString TEmbeddedStore::TreeName()
{
    if (!m_treeName.isEmpty())
        return m_treeName;
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT value FROM meta WHERE key = 'tree'");
    if (!q.Step())
        throw EVelmoraError(QStringLiteral("Die Netzwerkdatenbank %1 nennt keinen Baum").arg(m_pool.FileName()));
    return q.Text(0);
}

TObject TEmbeddedStore::Resolve(const QString& name)
{
    return Get(FullNameOfDotted(TreeRoot(), name));
}

void TEmbeddedStore::SetPrincipalDirectory(std::shared_ptr<IPrincipalDirectory> directory)
{
    m_directory = std::move(directory);
}

TObject TEmbeddedStore::Principal(const QString& name)
{
    if (!m_directory)
        return Resolve(name);
    const QString full = FullNameOfDotted(TreeRoot(), name);
    // Asked before the transaction: no write lock is held over a question to the server.
    const auto found = m_directory->Lookup(full);
    if (!found)
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht").arg(full));
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    const TObject made = RecordPrincipal(*db, found->first, found->second);
    tx.Commit();
    return made;
}

std::optional<TObject> TEmbeddedStore::Find(const QString& fullName)
{
    auto db = m_pool.Acquire();
    return FindIn(*db, fullName);
}

TObject TEmbeddedStore::Get(const QString& fullName)
{
    auto db = m_pool.Acquire();
    return GetIn(*db, fullName);
}

bool TEmbeddedStore::IsContainerClass(const QString& className)
{
    return className == kTree || className == kOrganization || className == kUnit;
}

QList<TObject> TEmbeddedStore::Children(const TObject& container, const QStringList& classes)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT id, full_name, name, class FROM objects WHERE parent = ? ORDER BY key");
    q.Bind(1, container.Id);
    QList<TObject> result;
    for (const TObject& o : ObjectsOf(q)) {
        const bool passes = classes.isEmpty() || std::any_of(classes.begin(), classes.end(), [&](const QString& c) {
                                return c.trimmed().compare(o.ClassName, Qt::CaseInsensitive) == 0;
                            });
        if (passes)
            result.append(o);
    }
    return result;
}

void TEmbeddedStore::Validate(TConnection& db, const TObject& object)
{
    auto q = db.Prepare("SELECT 1 FROM objects WHERE id = ?");
    q.Bind(1, object.Id);
    if (!q.Step())
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht mehr").arg(object.FullName));
}

std::optional<QString> TEmbeddedStore::Attribute(const TObject& object, const QString& attribute)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Read);
    Validate(*db, object);
    // Attributes the directory derives from the object itself.
    if (attribute.compare(QLatin1String("CN"), Qt::CaseInsensitive) == 0)
        return object.ShortName;
    if (attribute.compare(QLatin1String("Object Class"), Qt::CaseInsensitive) == 0)
        return object.ClassName;
    if (attribute.compare(QLatin1String("Member"), Qt::CaseInsensitive) == 0
        || attribute.compare(QLatin1String("Group Membership"), Qt::CaseInsensitive) == 0) {
        const QList<TObject> related = object.ClassName == kGroup ? Members(object)
            : object.ClassName == kUser                           ? GroupsOf(object)
                                                                  : QList<TObject>();
        if (related.isEmpty())
            return std::nullopt;
        return related.first().FullName;
    }
    auto q = db->Prepare("SELECT value FROM attributes WHERE object = ? AND name = ? COLLATE NOCASE");
    q.Bind(1, object.Id).Bind(2, attribute);
    if (!q.Step())
        return std::nullopt;
    return q.Text(0);
}

QHash<QString, QString> TEmbeddedStore::ChildAttributes(const TObject& container, const QString& className,
                                                        const QString& attribute)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT o.full_name, a.value FROM objects o JOIN attributes a ON a.object = o.id "
                         "WHERE o.parent = ? AND o.class = ? AND a.name = ? COLLATE NOCASE");
    q.Bind(1, container.Id).Bind(2, className).Bind(3, attribute);
    QHash<QString, QString> values;
    while (q.Step())
        values.insert(q.Text(0), q.Text(1));
    return values;
}

void TEmbeddedStore::SetAttributes(const TObject& caller, const TObject& object,
                                   const QList<std::pair<QString, QString>>& values)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    Validate(*db, object);
    RequireEntryWrite(*db, caller, object);
    for (const auto& [attribute, value] : values) {
        const QString name = CanonicalAttribute(object, attribute);
        QString stored = value;
        if (IsNameAttribute(name) && !value.isEmpty())
            stored = GetIn(*db, value).FullName;
        if (name == QLatin1String("Owner")) {
            // Handing an owned group over ends its creator's say; the first "Owner" does not.
            auto was = db->Prepare("SELECT value FROM attributes WHERE object = ? AND name = 'Owner'");
            was.Bind(1, object.Id);
            if (was.Step() && KeyOf(was.Text(0)) != KeyOf(stored))
                db->Prepare("UPDATE objects SET creator = NULL WHERE id = ?").Bind(1, object.Id).Run();
        }
        if (stored.isEmpty()) {
            db->Prepare("DELETE FROM attributes WHERE object = ? AND name = ?").Bind(1, object.Id).Bind(2, name).Run();
            continue;
        }
        db->Prepare("INSERT OR REPLACE INTO attributes(object, name, value) VALUES(?, ?, ?)")
            .Bind(1, object.Id)
            .Bind(2, name)
            .Bind(3, stored)
            .Run();
    }
    tx.Commit();
}

TObject TEmbeddedStore::RemovableChild(TConnection& db, const TObject& caller, const TObject& parent,
                                       const QString& shortName)
{
    const auto child = FindIn(db, parent.FullName + QLatin1Char('\\') + shortName);
    if (!child)
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht in %2").arg(shortName, parent.FullName));
    // A group's owner and its creator may delete it without the right on its container.
    if (!Manages(db, caller, *child)
        && !(EntryRightsIn(db, caller, parent.Id) & (EntryRightSupervisor | EntryRightDelete)))
        Refuse(caller, QStringLiteral("D"), Dotted(child->FullName));
    auto q = db.Prepare("SELECT count(*) FROM objects WHERE parent = ?");
    q.Bind(1, child->Id);
    q.Step();
    if (q.Int(0) > 0)
        throw ERefusedError(
            QStringLiteral("Das Objekt %1 enthält noch Objekte und kann nicht gelöscht werden").arg(child->FullName));
    auto v = db.Prepare("SELECT 1 FROM volumes WHERE object = ?");
    v.Bind(1, child->Id);
    if (v.Step())
        throw ERefusedError(QStringLiteral("Das Volume %1 kann nicht gelöscht werden").arg(child->FullName));
    return *child;
}

void TEmbeddedStore::CheckRemoveChild(const TObject& caller, const TObject& parent, const QString& shortName)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Read);
    RemovableChild(*db, caller, parent, shortName);
}

void TEmbeddedStore::RemoveChild(const TObject& caller, const TObject& parent, const QString& shortName)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    const TObject child = RemovableChild(*db, caller, parent, shortName);
    // Values that name the object go with it, as the directory's reference check does.
    db->Prepare("DELETE FROM attributes WHERE name = 'Owner' AND value = ?").Bind(1, child.FullName).Run();
    db->Prepare("DELETE FROM objects WHERE id = ?").Bind(1, child.Id).Run();
    tx.Commit();
}

TObject TEmbeddedStore::CreateGroup(const TObject& caller, const QString& fullName)
{
    const int cut = fullName.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0)
        throw ERefusedError(QStringLiteral("Ungültiger Gruppenname %1").arg(fullName));
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    Validate(*db, caller);
    const TObject parent = GetIn(*db, fullName.left(cut));
    if (!(EntryRightsIn(*db, caller, parent.Id) & (EntryRightSupervisor | EntryRightCreate)))
        Refuse(caller, QStringLiteral("C"), Dotted(parent.FullName));
    const TObject group = InsertObject(*db, parent, fullName.mid(cut + 1), kGroup);
    db->Prepare("UPDATE objects SET creator = ? WHERE id = ?").Bind(1, caller.Id).Bind(2, group.Id).Run();
    tx.Commit();
    return group;
}

quint16 TEmbeddedStore::EntryRights(const TObject& user, const TObject& container)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Read);
    return EntryRightsIn(*db, user, container.Id);
}

// The trustees a user is counted as: itself, its groups and every container above it.
QList<qint64> TEmbeddedStore::TrusteesOf(TConnection& db, const TObject& user)
{
    if (m_directory) {
        // Only principals already recorded can hold assignments; the others add nothing.
        QList<qint64> ids;
        auto q = db.Prepare("SELECT id FROM objects WHERE key = ?");
        for (const QString& name : m_directory->SecurityEquivalents(user.FullName)) {
            q.Reset();
            q.Bind(1, KeyOf(name));
            if (q.Step())
                ids.append(q.Int(0));
        }
        return ids;
    }
    QList<qint64> trustees {user.Id};
    auto q = db.Prepare("SELECT grp FROM members WHERE usr = ?");
    q.Bind(1, user.Id);
    while (q.Step())
        trustees.append(q.Int(0));
    auto p = db.Prepare("SELECT parent FROM objects WHERE id = ?");
    qint64 id = user.Id;
    for (;;) {
        p.Reset();
        p.Bind(1, id);
        if (!p.Step() || p.IsNull(0))
            break;
        id = p.Int(0);
        trustees.append(id);
    }
    return trustees;
}

// The union of the assignments on the container and on every container above it.
quint16 TEmbeddedStore::EntryRightsIn(TConnection& db, const TObject& user, qint64 container)
{
    const QList<qint64> trustees = TrusteesOf(db, user);
    auto parent = db.Prepare("SELECT parent FROM objects WHERE id = ?");
    auto assigned = db.Prepare("SELECT trustee, rights FROM entry_trustees WHERE object = ?");
    quint16 rights = 0;
    for (qint64 id = container; id != 0;) {
        assigned.Reset();
        assigned.Bind(1, id);
        while (assigned.Step())
            if (trustees.contains(assigned.Int(0)))
                rights |= static_cast<quint16>(assigned.Int(1));
        parent.Reset();
        parent.Bind(1, id);
        id = parent.Step() && !parent.IsNull(0) ? parent.Int(0) : 0;
    }
    if (rights & EntryRightSupervisor)
        rights = EntryRightSupervisor | EntryRightCreate | EntryRightDelete | EntryRightWrite;
    return rights;
}

// The entry's "Owner" manages it, and so does its creator until the group is handed over: a project
// made for someone else is set up after its first "Owner" names that person (description, members,
// and taking it back on failure).
bool TEmbeddedStore::Manages(TConnection& db, const TObject& caller, const TObject& object)
{
    auto q = db.Prepare("SELECT o.creator, a.value FROM objects o "
                        "LEFT JOIN attributes a ON a.object = o.id AND a.name = 'Owner' WHERE o.id = ?");
    q.Bind(1, object.Id);
    if (!q.Step())
        return false;
    return (!q.IsNull(0) && q.Int(0) == caller.Id) || (!q.IsNull(1) && KeyOf(q.Text(1)) == KeyOf(caller.FullName));
}

// Attributes and members: the right W, or managing the entry.
std::optional<bool> TEmbeddedStore::MayWriteIn(TConnection& db, const TObject& caller, const TObject& object)
{
    auto q = db.Prepare("SELECT parent FROM objects WHERE id = ?");
    q.Bind(1, object.Id);
    if (!q.Step())
        return std::nullopt;
    if (Manages(db, caller, object))
        return true;
    return !q.IsNull(0) && (EntryRightsIn(db, caller, q.Int(0)) & (EntryRightSupervisor | EntryRightWrite));
}

void TEmbeddedStore::RequireEntryWrite(TConnection& db, const TObject& caller, const TObject& object)
{
    const std::optional<bool> may = MayWriteIn(db, caller, object);
    if (!may)
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht mehr").arg(object.FullName));
    if (!*may)
        Refuse(caller, QStringLiteral("W"), Dotted(object.FullName));
}

std::optional<bool> TEmbeddedStore::MayWriteEntry(const TObject& user, const TObject& object)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Read);
    return MayWriteIn(*db, user, object);
}

QList<TObject> TEmbeddedStore::Members(const TObject& group)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT o.id, o.full_name, o.name, o.class FROM members m JOIN objects o ON o.id = m.usr "
                         "WHERE m.grp = ? ORDER BY o.key");
    q.Bind(1, group.Id);
    return ObjectsOf(q);
}

int TEmbeddedStore::MemberCount(const TObject& group)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT count(*) FROM members WHERE grp = ?");
    q.Bind(1, group.Id);
    q.Step();
    return static_cast<int>(q.Int(0));
}

QHash<QString, int> TEmbeddedStore::MemberCounts(const TObject& container)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT o.full_name, (SELECT count(*) FROM members m WHERE m.grp = o.id) FROM objects o "
                         "WHERE o.parent = ? AND o.class = ?");
    q.Bind(1, container.Id).Bind(2, kGroup);
    QHash<QString, int> counts;
    while (q.Step())
        counts.insert(q.Text(0), static_cast<int>(q.Int(1)));
    return counts;
}

QList<TObject> TEmbeddedStore::GroupsOf(const TObject& user)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT o.id, o.full_name, o.name, o.class FROM members m JOIN objects o ON o.id = m.grp "
                         "WHERE m.usr = ? ORDER BY o.key");
    q.Bind(1, user.Id);
    return ObjectsOf(q);
}

void TEmbeddedStore::AddMember(const TObject& caller, const TObject& group, const TObject& user)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    Validate(*db, group);
    Validate(*db, user);
    if (group.ClassName != kGroup)
        throw ERefusedError(QStringLiteral("%1 ist keine Gruppe").arg(group.FullName));
    RequireEntryWrite(*db, caller, group);
    auto q = db->Prepare("INSERT OR IGNORE INTO members(grp, usr) VALUES(?, ?)");
    q.Bind(1, group.Id).Bind(2, user.Id).Run();
    if (db->Changes() == 0)
        throw ERefusedError(QStringLiteral("%1 ist bereits Mitglied der Gruppe %2").arg(user.FullName, group.FullName));
    tx.Commit();
}

void TEmbeddedStore::RemoveMember(const TObject& caller, const TObject& group, const TObject& user)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    Validate(*db, group);
    RequireEntryWrite(*db, caller, group);
    db->Prepare("DELETE FROM members WHERE grp = ? AND usr = ?").Bind(1, group.Id).Bind(2, user.Id).Run();
    if (db->Changes() == 0)
        throw ERefusedError(QStringLiteral("%1 ist kein Mitglied der Gruppe %2").arg(user.FullName, group.FullName));
    tx.Commit();
}

QList<TVolume> TEmbeddedStore::Volumes()
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare((QByteArray(kVolumeSelect) + "ORDER BY v.object").constData());
    QList<TVolume> result;
    while (q.Step())
        result.append(ReadVolume(q, m_volumesRoot));
    return result;
}

std::optional<TVolume> TEmbeddedStore::FindVolume(const QString& server, const QString& volume)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare((QByteArray(kVolumeSelect) + "WHERE v.server = ? AND v.name = ?").constData());
    q.Bind(1, server).Bind(2, volume);
    if (!q.Step())
        return std::nullopt;
    return ReadVolume(q, m_volumesRoot);
}

std::optional<TVolume> TEmbeddedStore::FindVolumeObject(const QString& objectName)
{
    for (const TVolume& v : Volumes())
        if (v.ObjectName.compare(objectName, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

bool TEmbeddedStore::HasServer(const QString& server)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT 1 FROM objects WHERE class = 'NCP Server' AND name = ? COLLATE NOCASE");
    q.Bind(1, server);
    return q.Step();
}

std::optional<TLocation> TEmbeddedStore::Locate(const QString& unc)
{
    QString p = unc;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!p.startsWith(QLatin1String("\\\\")))
        return std::nullopt;
    const QStringList parts = PathParts(p);
    if (parts.size() < 2)
        return std::nullopt;
    const auto volume = FindVolume(parts[0], parts[1]);
    if (!volume)
        return std::nullopt;
    return Place(*volume, parts.mid(2).join(QLatin1Char('\\')));
}

TLocation TEmbeddedStore::Place(const TVolume& volume, const QString& pathInVolume)
{
    const QStringList parts = PathParts(pathInVolume);
    return TLocation {volume, JoinKey(parts), parts.join(QLatin1Char('\\')), ResolveLocal(volume.LocalRoot, parts)};
}

namespace {

// The columns of a folder row as FolderInfo reads them, from the column first on.
TFolderInfo ReadFolderInfo(const TStatement& q, int first)
{
    TFolderInfo info;
    info.Owner = q.Text(first);
    info.Created = q.Real(first + 1);
    info.DeleteInhibit = q.Int(first + 2) != 0;
    info.RenameInhibit = q.Int(first + 3) != 0;
    info.SpaceLimit = static_cast<int>(q.Int(first + 4));
    return info;
}

// A folder made outside the network (by a plain file-system call) has the file system's date.
TFolderInfo UnrecordedFolderInfo(const QString& localPath)
{
    const QFileInfo fi(localPath);
    TFolderInfo info;
    info.Created = ToTDateTime(fi.birthTime().isValid() ? fi.birthTime() : fi.lastModified());
    return info;
}

} // namespace

TFolderInfo TEmbeddedStore::FolderInfo(const TLocation& where)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT o.full_name, f.created, f.delete_inhibit, f.rename_inhibit, f.space_limit "
                         "FROM folders f LEFT JOIN objects o ON o.id = f.owner "
                         "WHERE f.volume = ? AND f.path = ? AND f.identity = ?");
    q.Bind(1, where.Volume.Id).Bind(2, where.Key).Bind(3, FolderIdentity(where.LocalPath));
    return q.Step() ? ReadFolderInfo(q, 0) : UnrecordedFolderInfo(where.LocalPath);
}

QHash<QString, TSubfolder> TEmbeddedStore::Subfolders(const TLocation& where)
{
    QHash<QString, TSubfolder> found;
    QSet<QString> doubled;
    const QStringList names
        = QDir(where.LocalPath).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        const QString key = name.toUpper();
        if (doubled.contains(key) || found.remove(key)) {
            doubled.insert(key);
            continue;
        }
        found.insert(key, TSubfolder {where.LocalPath + QLatin1Char('/') + name, {}});
    }
    // The rows of the folders directly below: a range of the primary key, deeper ones passed over.
    const QString prefix = where.Key.isEmpty() ? QString() : where.Key + QLatin1Char('\\');
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT f.path, f.identity, o.full_name, f.created, f.delete_inhibit, f.rename_inhibit, "
                         "f.space_limit FROM folders f LEFT JOIN objects o ON o.id = f.owner "
                         "WHERE f.volume = ?1 AND f.path > ?2 AND (?3 IS NULL OR f.path < ?3) "
                         "AND instr(substr(f.path, ?4), '\\') = 0");
    q.Bind(1, where.Volume.Id).Bind(2, prefix).Bind(4, prefix.size() + 1);
    if (prefix.isEmpty())
        q.BindNull(3);
    else
        q.Bind(3, where.Key + QLatin1Char(']')); // the character after the separator
    QSet<QString> recorded;
    while (q.Step()) {
        const QString key = q.Text(0).mid(prefix.size());
        const auto it = found.find(key);
        if (it != found.end() && q.Text(1) == FolderIdentity(it->LocalPath)) {
            it->Info = ReadFolderInfo(q, 2);
            recorded.insert(key);
        }
    }
    for (auto it = found.begin(); it != found.end(); ++it)
        if (!recorded.contains(it.key()))
            it->Info = UnrecordedFolderInfo(it->LocalPath);
    return found;
}

qint64 TEmbeddedStore::EnsureFolderRow(TConnection& db, const TLocation& where)
{
    const QString identity = FolderIdentity(where.LocalPath);
    if (identity.isEmpty())
        throw ERefusedError(QStringLiteral("Der Ordner %1 existiert nicht").arg(Shown(where)));
    auto row = db.Prepare("SELECT identity FROM folders WHERE volume = ? AND path = ?");
    row.Bind(1, where.Volume.Id).Bind(2, where.Key);
    if (row.Step()) {
        const QString recorded = row.Text(0);
        if (recorded == identity)
            return where.Volume.Id;
        // The row is another folder's: one removed since, whose metadata goes now, or a case
        // variant beside this one, which the network cannot tell apart from it.
        const QString name = where.LocalPath.mid(where.LocalPath.lastIndexOf(QLatin1Char('/')) + 1);
        const QString parent = where.LocalPath.left(where.LocalPath.lastIndexOf(QLatin1Char('/')));
        if (!where.Key.isEmpty()) {
            for (const QString& other : QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
                if (other != name && other.compare(name, Qt::CaseInsensitive) == 0
                    && FolderIdentity(parent + QLatin1Char('/') + other) == recorded)
                    throw ERefusedError(
                        QStringLiteral("Der Ordner %1 unterscheidet sich von %2 nur in der Groß-/Kleinschreibung; "
                                       "das Netz kann die beiden nicht unterscheiden")
                            .arg(Shown(where), other));
            }
        }
        for (const char* sql : {"DELETE FROM folders WHERE volume = ? AND path = ?",
                                "DELETE FROM trustees WHERE volume = ? AND path = ?"})
            db.Prepare(sql).Bind(1, where.Volume.Id).Bind(2, where.Key).Run();
    }
    const QFileInfo fi(where.LocalPath);
    const QDateTime born = fi.birthTime().isValid() ? fi.birthTime() : fi.lastModified();
    db.Prepare("INSERT INTO folders(volume, path, owner, created, identity) VALUES(?, ?, NULL, ?, ?)")
        .Bind(1, where.Volume.Id)
        .Bind(2, where.Key)
        .Bind(3, ToTDateTime(born))
        .Bind(4, identity)
        .Run();
    return where.Volume.Id;
}

void TEmbeddedStore::RequireFolderRight(TConnection& db, const TObject& caller, const TLocation& where, quint16 anyOf,
                                        const QString& letters)
{
    if (!(RightsIn(db, caller, where) & anyOf))
        Refuse(caller, letters, Shown(where));
}

// A folder's owner and space restriction: for the folder's supervisor, or for whoever
// administers the folder that holds it.
void TEmbeddedStore::RequireAdministers(TConnection& db, const TObject& caller, const TLocation& where)
{
    if ((RightsIn(db, caller, where) & NWRightSupervisor) || OwnsFolder(db, caller, where))
        return;
    if (where.Key.isEmpty())
        Refuse(caller, QStringLiteral("S"), Shown(where));
    const TLocation parent = ParentPlace(where);
    if (!(RightsIn(db, caller, parent) & NWRightAccessControl))
        Refuse(caller, QStringLiteral("S"), Shown(where) + QStringLiteral(" oder das Recht A auf ") + Shown(parent));
}

void TEmbeddedStore::SetFolderOwner(const TObject& caller, const TLocation& where, const TObject& owner)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    Validate(*db, owner);
    RequireAdministers(*db, caller, where);
    EnsureFolderRow(*db, where);
    // Handing a folder on ends its creator's say, as for a group; the first owner chosen for a new
    // folder (a project made for a colleague) does not.
    db->Prepare("UPDATE folders SET creator = NULL WHERE volume = ? AND path = ? AND owner_chosen AND owner IS NOT ?")
        .Bind(1, where.Volume.Id)
        .Bind(2, where.Key)
        .Bind(3, owner.Id)
        .Run();
    db->Prepare("UPDATE folders SET owner = ?, owner_chosen = 1 WHERE volume = ? AND path = ?")
        .Bind(1, owner.Id)
        .Bind(2, where.Volume.Id)
        .Bind(3, where.Key)
        .Run();
    tx.Commit();
}

void TEmbeddedStore::SetFolderValue(const TObject& caller, const TLocation& where, const char* sql, qint64 value,
                                    bool administrative)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    if (administrative)
        RequireAdministers(*db, caller, where);
    else
        RequireFolderRight(*db, caller, where, NWRightModify | NWRightAccessControl, QStringLiteral("M oder A"));
    EnsureFolderRow(*db, where);
    db->Prepare(sql).Bind(1, value).Bind(2, where.Volume.Id).Bind(3, where.Key).Run();
    tx.Commit();
}

void TEmbeddedStore::SetDeleteInhibit(const TObject& caller, const TLocation& where, bool on)
{
    SetFolderValue(caller, where, "UPDATE folders SET delete_inhibit = ? WHERE volume = ? AND path = ?", on ? 1 : 0,
                   false);
}

void TEmbeddedStore::SetRenameInhibit(const TObject& caller, const TLocation& where, bool on)
{
    SetFolderValue(caller, where, "UPDATE folders SET rename_inhibit = ? WHERE volume = ? AND path = ?", on ? 1 : 0,
                   false);
}

void TEmbeddedStore::SetSpaceLimit(const TObject& caller, const TLocation& where, int kilobytes)
{
    if (kilobytes < 0)
        throw ERefusedError(QStringLiteral("Ungültige Platzbeschränkung %1 KB für %2\\%3")
                                .arg(kilobytes)
                                .arg(where.Volume.Prefix(), where.Key));
    SetFolderValue(caller, where, "UPDATE folders SET space_limit = ? WHERE volume = ? AND path = ?", kilobytes, true);
}

void TEmbeddedStore::AddTrustee(const TObject& caller, const TLocation& where, const TObject& trustee)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    Validate(*db, trustee);
    RequireFolderRight(*db, caller, where, NWRightAccessControl, QStringLiteral("A"));
    EnsureFolderRow(*db, where);
    db->Prepare("INSERT OR IGNORE INTO trustees(volume, path, trustee, rights) VALUES(?, ?, ?, 0)")
        .Bind(1, where.Volume.Id)
        .Bind(2, where.Key)
        .Bind(3, trustee.Id)
        .Run();
    tx.Commit();
}

void TEmbeddedStore::RemoveTrustee(const TObject& caller, const TLocation& where, const TObject& trustee)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    RequireFolderRight(*db, caller, where, NWRightAccessControl, QStringLiteral("A"));
    // Only an assignment of the folder that is there now counts.
    EnsureFolderRow(*db, where);
    db->Prepare("DELETE FROM trustees WHERE volume = ? AND path = ? AND trustee = ?")
        .Bind(1, where.Volume.Id)
        .Bind(2, where.Key)
        .Bind(3, trustee.Id)
        .Run();
    if (db->Changes() == 0)
        throw ERefusedError(
            QStringLiteral("%1 ist kein Trustee von %2\\%3").arg(trustee.FullName, where.Volume.Prefix(), where.Key));
    tx.Commit();
}

void TEmbeddedStore::ChangeTrusteeRights(const TObject& caller, const TLocation& where, const TObject& trustee,
                                         quint16 bits, bool on)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    RequireFolderRight(*db, caller, where, NWRightAccessControl, QStringLiteral("A"));
    EnsureFolderRow(*db, where);
    // A hands on every right but S: granting or taking Supervisor is for supervisors.
    if (bits & NWRightSupervisor) {
        auto current = db->Prepare("SELECT rights FROM trustees WHERE volume = ? AND path = ? AND trustee = ?");
        current.Bind(1, where.Volume.Id).Bind(2, where.Key).Bind(3, trustee.Id);
        const bool has = current.Step() && (current.Int(0) & NWRightSupervisor);
        if (has != on)
            RequireFolderRight(*db, caller, where, NWRightSupervisor, QStringLiteral("S"));
    }
    // A right given through the controls reaches the folders below, as every assignment the file
    // server knows does.
    auto q = on ? db->Prepare("UPDATE trustees SET rights = rights | ?1, here_only = here_only & ~?1 "
                              "WHERE volume = ?2 AND path = ?3 AND trustee = ?4")
                : db->Prepare("UPDATE trustees SET rights = rights & ~?1, here_only = here_only & ~?1 "
                              "WHERE volume = ?2 AND path = ?3 AND trustee = ?4");
    q.Bind(1, static_cast<qint64>(bits)).Bind(2, where.Volume.Id).Bind(3, where.Key).Bind(4, trustee.Id).Run();
    if (db->Changes() == 0)
        throw ERefusedError(
            QStringLiteral("%1 ist kein Trustee von %2\\%3").arg(trustee.FullName, where.Volume.Prefix(), where.Key));
    tx.Commit();
}

std::optional<quint16> TEmbeddedStore::TrusteeRights(const TLocation& where, const TObject& trustee)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT t.rights FROM trustees t JOIN folders f ON f.volume = t.volume AND f.path = t.path "
                         "WHERE t.volume = ? AND t.path = ? AND t.trustee = ? AND f.identity = ?");
    q.Bind(1, where.Volume.Id).Bind(2, where.Key).Bind(3, trustee.Id).Bind(4, FolderIdentity(where.LocalPath));
    if (!q.Step())
        return std::nullopt;
    return static_cast<quint16>(q.Int(0));
}

void TEmbeddedStore::RemoveFolder(const TObject& caller, const TLocation& parent, const QString& name)
{
    const QStringList nameParts = PathParts(name);
    if (nameParts.size() != 1)
        throw ERefusedError(QStringLiteral("Ungültiger Ordnername \"%1\"").arg(name));
    const TLocation where = Place(parent.Volume, parent.Path + QLatin1Char('\\') + nameParts.first());
    const QString shown = where.Volume.Prefix() + QLatin1Char('\\') + where.Key;
    // One look at the file system answers both questions: exists() asked first would look apart
    // from isDir(), and a folder another process removed in between would be "no folder".
    const QFileInfo fi(where.LocalPath);
    if (!fi.isDir()) {
        if (!fi.exists())
            throw ERefusedError(QStringLiteral("Der Ordner %1 existiert nicht").arg(shown));
        throw ERefusedError(QStringLiteral("%1 ist kein Ordner").arg(shown));
    }
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    RequireFolderRight(*db, caller, where, NWRightErase, QStringLiteral("E"));
    const QString identity = FolderIdentity(where.LocalPath);
    auto q = db->Prepare("SELECT delete_inhibit FROM folders WHERE volume = ? AND path = ? AND identity = ?");
    q.Bind(1, where.Volume.Id).Bind(2, where.Key).Bind(3, identity);
    if (q.Step() && q.Int(0) != 0)
        throw ERefusedError(QStringLiteral("Der Ordner %1 ist gegen Löschen geschützt (Delete Inhibit)").arg(shown));
    if (!QDir(where.LocalPath).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        throw ERefusedError(QStringLiteral("Der Ordner %1 ist nicht leer und kann nicht gelöscht werden").arg(shown));
    // rmdir refuses a folder that filled up meanwhile: no file is ever removed.
    if (!QDir().rmdir(where.LocalPath)) {
        if (!QFileInfo::exists(where.LocalPath))
            throw ERefusedError(QStringLiteral("Der Ordner %1 existiert nicht").arg(shown));
        throw EVelmoraError(QStringLiteral("Der Ordner %1 kann nicht gelöscht werden").arg(shown));
    }
    // The removed folder's rows go with it; a case variant beside it keeps its own.
    auto own = db->Prepare("SELECT 1 FROM folders WHERE volume = ? AND path = ? AND identity = ?");
    own.Bind(1, where.Volume.Id).Bind(2, where.Key).Bind(3, identity);
    const bool owned = own.Step();
    const bool variantLeft = QFileInfo(Place(where.Volume, where.Path).LocalPath).isDir();
    if (owned || !variantLeft) {
        for (const char* sql : {"DELETE FROM folders WHERE volume = ? AND path = ?",
                                "DELETE FROM trustees WHERE volume = ? AND path = ?"})
            db->Prepare(sql).Bind(1, where.Volume.Id).Bind(2, where.Key).Run();
    }
    if (!variantLeft) {
        const QString below = where.Key + QLatin1Char('\\');
        for (const char* sql : {"DELETE FROM folders WHERE volume = ? AND substr(path, 1, length(?)) = ?",
                                "DELETE FROM trustees WHERE volume = ? AND substr(path, 1, length(?)) = ?"})
            db->Prepare(sql).Bind(1, where.Volume.Id).Bind(2, below).Bind(3, below).Run();
    }
    tx.Commit();
}

void TEmbeddedStore::MakeFolder(const TObject& caller, const TLocation& where)
{
    const QStringList parts = PathParts(where.Path);
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    Validate(*db, caller);
    int existing = 0;
    TLocation base = Place(where.Volume, QString());
    for (; existing < parts.size(); ++existing) {
        const TLocation step = Place(where.Volume, parts.mid(0, existing + 1).join(QLatin1Char('\\')));
        if (!QFileInfo(step.LocalPath).isDir())
            break;
        base = step;
    }
    if (existing == parts.size())
        return;
    // The new folders below base inherit its rights: C there allows each of them.
    RequireFolderRight(*db, caller, base, NWRightCreate, QStringLiteral("C"));
    RemoveLeftovers(base.LocalPath);

    // Made below a hidden name, and renamed into place only once their rows are committed: a
    // rollback or a kill leaves no folder without owner and date under the real name.
    const QString hidden
        = MakeFresh(base.LocalPath, kNewFolderPrefix + QString::number(QCoreApplication::applicationPid()), {},
                    [](const QByteArray& path) { return ::mkdir(path.constData(), 0777) == 0; });
    if (hidden.isEmpty())
        throw EVelmoraError(
            QStringLiteral("Der Ordner %1\\%2 kann nicht angelegt werden: %3")
                .arg(where.Volume.Prefix(), JoinKey(parts.mid(0, existing + 1)), qt_error_string(errno)));
    struct TRemove
    {
        QString Path;
        ~TRemove()
        {
            if (!Path.isEmpty())
                RemoveEmptyTree(Path);
        }
    } cleanup {hidden};
    const TDateTime now = ToTDateTime(QDateTime::currentDateTime());
    QString local = hidden;
    for (int i = existing; i < parts.size(); ++i) {
        const QString key = JoinKey(parts.mid(0, i + 1));
        if (i > existing) {
            local += QLatin1Char('/') + parts[i];
            if (!QDir().mkdir(local))
                throw EVelmoraError(
                    QStringLiteral("Der Ordner %1\\%2 kann nicht angelegt werden").arg(where.Volume.Prefix(), key));
        }
        // Rows left by an earlier folder of this name are no longer its.
        db->Prepare("DELETE FROM trustees WHERE volume = ? AND path = ?").Bind(1, where.Volume.Id).Bind(2, key).Run();
        db->Prepare("INSERT OR REPLACE INTO folders(volume, path, owner, creator, owner_chosen, created, identity) "
                    "VALUES(?1, ?2, ?3, ?3, 0, ?4, ?5)")
            .Bind(1, where.Volume.Id)
            .Bind(2, key)
            .Bind(3, caller.Id)
            .Bind(4, now)
            .Bind(5, FolderIdentity(local))
            .Run();
    }
    if (MakeFolderProbe)
        MakeFolderProbe("rows written");
    tx.Commit();
    if (MakeFolderProbe)
        MakeFolderProbe("committed");
    const QString target = base.LocalPath + QLatin1Char('/') + parts[existing];
    // Not over a folder another process made meanwhile; the rows written for ours then belong
    // to no folder and count as absent.
    if (!RenameNoReplace(hidden, target))
        throw EVelmoraError(
            QStringLiteral("Der Ordner %1\\%2 kann nicht angelegt werden: %3")
                .arg(where.Volume.Prefix(), JoinKey(parts.mid(0, existing + 1)), qt_error_string(errno)));
    cleanup.Path.clear();
}

quint16 TEmbeddedStore::EffectiveRights(const TObject& user, const TLocation& where)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Read);
    return RightsIn(*db, user, where);
}

// A folder's owner, and its creator until the folder is handed on by someone else, decide its
// trustees, owner and limit, as the owner of a folder does on a file server; the folders below
// have owners of their own.
bool TEmbeddedStore::OwnsFolder(TConnection& db, const TObject& user, const TLocation& where)
{
    auto q = db.Prepare("SELECT 1 FROM folders WHERE volume = ? AND path = ? AND identity = ? "
                        "AND (owner = ?4 OR creator = ?4)");
    q.Bind(1, where.Volume.Id).Bind(2, where.Key).Bind(3, FolderIdentity(where.LocalPath)).Bind(4, user.Id);
    return q.Step();
}

quint16 TEmbeddedStore::RightsIn(TConnection& db, const TObject& user, const TLocation& where)
{
    const QList<qint64> trustees = TrusteesOf(db, user);
    // The folder and its ancestors, nearest first, each with the identity of the folder there now:
    // assignments written for an earlier folder of the same name do not count.
    QList<std::pair<QString, QString>> paths;
    QStringList parts = PathParts(where.Key);
    QString local = where.LocalPath;
    for (;;) {
        paths.append({parts.join(QLatin1Char('\\')), FolderIdentity(local)});
        if (parts.isEmpty())
            break;
        parts.removeLast();
        local = local.left(local.lastIndexOf(QLatin1Char('/')));
    }
    quint16 rights = 0;
    auto q = db.Prepare("SELECT t.rights, t.here_only FROM trustees t "
                        "JOIN folders f ON f.volume = t.volume AND f.path = t.path "
                        "WHERE t.volume = ? AND t.path = ? AND t.trustee = ? AND f.identity = ?");
    for (qint64 trustee : trustees) {
        for (const auto& [path, identity] : paths) {
            q.Reset();
            q.Bind(1, where.Volume.Id).Bind(2, path).Bind(3, trustee).Bind(4, identity);
            if (q.Step()) {
                const qint64 hereOnly = path == paths.first().first ? 0 : q.Int(1);
                rights |= static_cast<quint16>(q.Int(0) & ~hereOnly);
                break;
            }
        }
    }
    if (OwnsFolder(db, user, where))
        rights |= NWRightAccessControl;
    if (rights & NWRightSupervisor)
        rights = kAllRights;
    return rights;
}

} // namespace embedded
