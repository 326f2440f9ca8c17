// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/embedded/EmbeddedVolumeStore.h"

#include "platform/core/Errors.h"
#include "platform/network/controls/NWClient.h"
#include "platform/network/embedded/LocalTree.h"
#include "platform/network/embedded/NetworkDescription.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <tuple>
#include <unistd.h>

namespace embedded {

namespace {

constexpr quint16 kAllRights = NWRightRead | NWRightWrite | NWRightCreate | NWRightErase | NWRightAccessControl
    | NWRightFileScan | NWRightModify | NWRightSupervisor;

// The volume object is named server + "_" + volume, as the description makes it.
TVolume ReadVolume(TStatement& q, const QString& volumesRoot)
{
    TVolume v;
    v.Id = q.Int(0);
    v.Server = q.Text(1);
    v.Name = q.Text(2);
    v.ObjectName = v.Server + QLatin1Char('_') + v.Name;
    v.LocalRoot = QDir(volumesRoot).absoluteFilePath(v.ObjectName);
    return v;
}

constexpr const char* kVolumeSelect = "SELECT v.object, v.server, v.name FROM volumes v ";

// A path's parts as the key of its folder rows: upper case, "\"-separated.
QString JoinKey(const QStringList& parts)
{
    return parts.join(QLatin1Char('\\')).toUpper();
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

// A place as the messages show it: "\\SERVER\VOLUME\path".
QString Shown(const TLocation& where)
{
    return where.Path.isEmpty() ? where.Volume.Prefix() : where.Volume.Prefix() + QLatin1Char('\\') + where.Path;
}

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

} // namespace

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

TEmbeddedVolumeStore::TEmbeddedVolumeStore(std::shared_ptr<TConnectionPool> pool, const QString& volumesRoot,
                                           IVolumePrincipals& principals)
    : m_connections(std::move(pool))
    , m_volumesRoot(volumesRoot)
    , m_principals(principals)
{
}

void TEmbeddedVolumeStore::AdoptFolders(TConnection& db)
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

QList<TVolume> TEmbeddedVolumeStore::Volumes()
{
    auto db = m_connections->Acquire();
    auto q = db->Prepare((QByteArray(kVolumeSelect) + "ORDER BY v.object").constData());
    QList<TVolume> result;
    while (q.Step())
        result.append(ReadVolume(q, m_volumesRoot));
    return result;
}

std::optional<TVolume> TEmbeddedVolumeStore::FindVolume(const QString& server, const QString& volume)
{
    auto db = m_connections->Acquire();
    auto q = db->Prepare((QByteArray(kVolumeSelect) + "WHERE v.server = ? AND v.name = ?").constData());
    q.Bind(1, server).Bind(2, volume);
    if (!q.Step())
        return std::nullopt;
    return ReadVolume(q, m_volumesRoot);
}

std::optional<TVolume> TEmbeddedVolumeStore::FindVolumeObject(const QString& objectName)
{
    for (const TVolume& v : Volumes())
        if (v.ObjectName.compare(objectName, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

bool TEmbeddedVolumeStore::HasServer(const QString& server)
{
    auto db = m_connections->Acquire();
    return m_principals.HoldsServer(*db, server);
}

std::optional<TLocation> TEmbeddedVolumeStore::Locate(const QString& unc)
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

TLocation TEmbeddedVolumeStore::Place(const TVolume& volume, const QString& pathInVolume)
{
    const QStringList parts = PathParts(pathInVolume);
    return TLocation {volume, JoinKey(parts), parts.join(QLatin1Char('\\')), ResolveLocal(volume.LocalRoot, parts)};
}

namespace {

// The columns of a folder row as FolderInfo reads them, from the column first on: the owner's id
// (0 for none; the principals name it), the date, the flags and the limit.
std::pair<TFolderInfo, qint64> ReadFolderInfo(const TStatement& q, int first)
{
    TFolderInfo info;
    info.Created = q.Real(first + 1);
    info.DeleteInhibit = q.Int(first + 2) != 0;
    info.RenameInhibit = q.Int(first + 3) != 0;
    info.SpaceLimit = static_cast<int>(q.Int(first + 4));
    return {info, q.IsNull(first) ? 0 : q.Int(first)};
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

TFolderInfo TEmbeddedVolumeStore::FolderInfo(const TLocation& where)
{
    auto db = m_connections->Acquire();
    // The row and its owner's name from one snapshot: an id freed meanwhile may name someone else.
    TTransaction tx(*db, TTransaction::Read);
    auto q = db->Prepare("SELECT owner, created, delete_inhibit, rename_inhibit, space_limit FROM folders "
                         "WHERE volume = ? AND path = ? AND identity = ?");
    q.Bind(1, where.Volume.Id).Bind(2, where.Key).Bind(3, FolderIdentity(where.LocalPath));
    if (!q.Step())
        return UnrecordedFolderInfo(where.LocalPath);
    auto [info, owner] = ReadFolderInfo(q, 0);
    q.Reset();
    // An owner no longer there is none.
    if (owner != 0)
        info.Owner = m_principals.FullNames(*db, {owner}).value(owner);
    return info;
}

QHash<QString, TSubfolder> TEmbeddedVolumeStore::Subfolders(const TLocation& where)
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
    auto db = m_connections->Acquire();
    TTransaction tx(*db, TTransaction::Read); // as FolderInfo
    auto q = db->Prepare("SELECT path, identity, owner, created, delete_inhibit, rename_inhibit, space_limit "
                         "FROM folders WHERE volume = ?1 AND path > ?2 AND (?3 IS NULL OR path < ?3) "
                         "AND instr(substr(path, ?4), '\\') = 0");
    q.Bind(1, where.Volume.Id).Bind(2, prefix).Bind(4, prefix.size() + 1);
    if (prefix.isEmpty())
        q.BindNull(3);
    else
        q.Bind(3, where.Key + QLatin1Char(']')); // the character after the separator
    QHash<QString, qint64> ownerOf; // recorded folders' keys -> owner id, 0 for none
    while (q.Step()) {
        const QString key = q.Text(0).mid(prefix.size());
        const auto it = found.find(key);
        if (it != found.end() && q.Text(1) == FolderIdentity(it->LocalPath)) {
            const auto [info, owner] = ReadFolderInfo(q, 2);
            it->Info = info;
            ownerOf.insert(key, owner);
        }
    }
    q.Reset();
    // The owners' names in one question, however many folders.
    QSet<qint64> owners(ownerOf.cbegin(), ownerOf.cend());
    owners.remove(0);
    const QHash<qint64, QString> ownerNames
        = owners.isEmpty() ? QHash<qint64, QString>() : m_principals.FullNames(*db, owners);
    for (auto it = found.begin(); it != found.end(); ++it) {
        const auto owner = ownerOf.constFind(it.key());
        if (owner == ownerOf.cend())
            it->Info = UnrecordedFolderInfo(it->LocalPath);
        else
            it->Info.Owner = ownerNames.value(*owner);
    }
    return found;
}

qint64 TEmbeddedVolumeStore::EnsureFolderRow(TConnection& db, const TLocation& where)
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

void TEmbeddedVolumeStore::RequireFolderRight(TConnection& db, const TObject& caller, const TLocation& where,
                                              quint16 anyOf, const QString& letters)
{
    if (!(RightsIn(db, caller, where) & anyOf))
        Refuse(caller, letters, Shown(where));
}

// A folder's owner and space restriction: for the folder's supervisor, or for whoever
// administers the folder that holds it.
void TEmbeddedVolumeStore::RequireAdministers(TConnection& db, const TObject& caller, const TLocation& where)
{
    if ((RightsIn(db, caller, where) & NWRightSupervisor) || OwnsFolder(db, caller, where))
        return;
    if (where.Key.isEmpty())
        Refuse(caller, QStringLiteral("S"), Shown(where));
    const TLocation parent = ParentPlace(where);
    if (!(RightsIn(db, caller, parent) & NWRightAccessControl))
        Refuse(caller, QStringLiteral("S"), Shown(where) + QStringLiteral(" oder das Recht A auf ") + Shown(parent));
}

void TEmbeddedVolumeStore::SetFolderOwner(const TObject& caller, const TLocation& where, const TObject& owner)
{
    auto db = m_connections->Acquire();
    TTransaction tx(*db, TTransaction::Write);
    m_principals.RequirePrincipal(*db, owner);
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

void TEmbeddedVolumeStore::SetFolderValue(const TObject& caller, const TLocation& where, const char* sql, qint64 value,
                                          bool administrative)
{
    auto db = m_connections->Acquire();
    TTransaction tx(*db, TTransaction::Write);
    if (administrative)
        RequireAdministers(*db, caller, where);
    else
        RequireFolderRight(*db, caller, where, NWRightModify | NWRightAccessControl, QStringLiteral("M oder A"));
    EnsureFolderRow(*db, where);
    db->Prepare(sql).Bind(1, value).Bind(2, where.Volume.Id).Bind(3, where.Key).Run();
    tx.Commit();
}

void TEmbeddedVolumeStore::SetDeleteInhibit(const TObject& caller, const TLocation& where, bool on)
{
    SetFolderValue(caller, where, "UPDATE folders SET delete_inhibit = ? WHERE volume = ? AND path = ?", on ? 1 : 0,
                   false);
}

void TEmbeddedVolumeStore::SetRenameInhibit(const TObject& caller, const TLocation& where, bool on)
{
    SetFolderValue(caller, where, "UPDATE folders SET rename_inhibit = ? WHERE volume = ? AND path = ?", on ? 1 : 0,
                   false);
}

void TEmbeddedVolumeStore::SetSpaceLimit(const TObject& caller, const TLocation& where, int kilobytes)
{
    if (kilobytes < 0)
        throw ERefusedError(QStringLiteral("Ungültige Platzbeschränkung %1 KB für %2\\%3")
                                .arg(kilobytes)
                                .arg(where.Volume.Prefix(), where.Key));
    SetFolderValue(caller, where, "UPDATE folders SET space_limit = ? WHERE volume = ? AND path = ?", kilobytes, true);
}

void TEmbeddedVolumeStore::AddTrustee(const TObject& caller, const TLocation& where, const TObject& trustee)
{
    auto db = m_connections->Acquire();
    TTransaction tx(*db, TTransaction::Write);
    m_principals.RequirePrincipal(*db, trustee);
    RequireFolderRight(*db, caller, where, NWRightAccessControl, QStringLiteral("A"));
    EnsureFolderRow(*db, where);
    db->Prepare("INSERT OR IGNORE INTO trustees(volume, path, trustee, rights) VALUES(?, ?, ?, 0)")
        .Bind(1, where.Volume.Id)
        .Bind(2, where.Key)
        .Bind(3, trustee.Id)
        .Run();
    tx.Commit();
}

void TEmbeddedVolumeStore::RemoveTrustee(const TObject& caller, const TLocation& where, const TObject& trustee)
{
    auto db = m_connections->Acquire();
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

void TEmbeddedVolumeStore::ChangeTrusteeRights(const TObject& caller, const TLocation& where, const TObject& trustee,
                                               quint16 bits, bool on)
{
    auto db = m_connections->Acquire();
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

std::optional<quint16> TEmbeddedVolumeStore::TrusteeRights(const TLocation& where, const TObject& trustee)
{
    auto db = m_connections->Acquire();
    auto q = db->Prepare("SELECT t.rights FROM trustees t JOIN folders f ON f.volume = t.volume AND f.path = t.path "
                         "WHERE t.volume = ? AND t.path = ? AND t.trustee = ? AND f.identity = ?");
    q.Bind(1, where.Volume.Id).Bind(2, where.Key).Bind(3, trustee.Id).Bind(4, FolderIdentity(where.LocalPath));
    if (!q.Step())
        return std::nullopt;
    return static_cast<quint16>(q.Int(0));
}

void TEmbeddedVolumeStore::RemoveFolder(const TObject& caller, const TLocation& parent, const QString& name)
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
    auto db = m_connections->Acquire();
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

void TEmbeddedVolumeStore::MakeFolder(const TObject& caller, const TLocation& where)
{
    const QStringList parts = PathParts(where.Path);
    auto db = m_connections->Acquire();
    TTransaction tx(*db, TTransaction::Write);
    m_principals.RequirePrincipal(*db, caller);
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

quint16 TEmbeddedVolumeStore::EffectiveRights(const TObject& user, const TLocation& where)
{
    auto db = m_connections->Acquire();
    TTransaction tx(*db, TTransaction::Read);
    return RightsIn(*db, user, where);
}

// A folder's owner, and its creator until the folder is handed on by someone else, decide its
// trustees, owner and limit, as the owner of a folder does on a file server; the folders below
// have owners of their own.
bool TEmbeddedVolumeStore::OwnsFolder(TConnection& db, const TObject& user, const TLocation& where)
{
    auto q = db.Prepare("SELECT 1 FROM folders WHERE volume = ? AND path = ? AND identity = ? "
                        "AND (owner = ?4 OR creator = ?4)");
    q.Bind(1, where.Volume.Id).Bind(2, where.Key).Bind(3, FolderIdentity(where.LocalPath)).Bind(4, user.Id);
    return q.Step();
}

quint16 TEmbeddedVolumeStore::RightsIn(TConnection& db, const TObject& user, const TLocation& where)
{
    const QList<qint64> trustees = m_principals.EquivalentIds(db, user);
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

void TEmbeddedVolumeStore::SeedServers(TConnection& db, const TJsonText& text, const QList<TJsonSlice>& servers,
                                       const TSeedDirectory& directory)
{
    for (const TJsonSlice& serverValue : servers) {
        const TJsonText::TObject server = text.Object(serverValue, {"volumes"});
        const QJsonObject& s = server.Small;
        const QString serverName = s.value(QLatin1String("name")).toString();
        const QString serverEntry = QStringLiteral("Server ") + serverName;
        const TObject context = Within(serverEntry, QStringLiteral("context"), [&] {
            return directory.Principal(s.value(QLatin1String("context")).toString());
        });
        Within(serverEntry, QStringLiteral("name"), [&] { directory.AddServer(context, serverName); });
        for (const TJsonSlice& volumeValue : text.LargeList(server, "volumes")) {
            const TJsonText::TObject volumeEntry = text.Object(volumeValue, {"folders"});
            const QJsonObject& v = volumeEntry.Small;
            TVolume volume;
            volume.Server = serverName;
            volume.Name = v.value(QLatin1String("name")).toString();
            if (volume.Name.isEmpty() || volume.Name.contains(QLatin1Char('\\')))
                throw EVelmoraError(QStringLiteral("Netzbeschreibung: ungültiger Volume-Name auf %1").arg(serverName));
            volume.ObjectName = serverName + QLatin1Char('_') + volume.Name;
            Within(QStringLiteral("Volume \\\\%1\\%2").arg(serverName, volume.Name), QStringLiteral("name"), [&] {
                volume.Id = directory.AddVolume(context, volume.ObjectName).Id;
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
            for (const TJsonSlice& folderValue : text.LargeList(volumeEntry, "folders")) {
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
                    q.Bind(3,
                           Within(folderEntry, QStringLiteral("owner"), [&] { return directory.Principal(owner).Id; }));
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
                    const quint16 bits = RightsFromLetters(it.value().toString());
                    auto& [rights, here] = assigned[Within(folderEntry, QStringLiteral("thisFolderOnly"),
                                                           [&] { return directory.Principal(it.key()).Id; })];
                    rights |= bits;
                    here |= bits;
                }
                const QJsonObject trustees = f.value(QLatin1String("trustees")).toObject();
                for (auto it = trustees.begin(); it != trustees.end(); ++it) {
                    const quint16 bits = RightsFromLetters(it.value().toString());
                    auto& [rights, here] = assigned[Within(folderEntry, QStringLiteral("trustees"),
                                                           [&] { return directory.Principal(it.key()).Id; })];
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

// Owners and trustees are rows of the directory's objects (principals): the references keep the
// directory's deletions (an owner gone, an assignment with it).
void TEmbeddedVolumeStore::CreateVolumeTables(TConnection& db)
{
    db.Exec(R"(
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
}

void TEmbeddedVolumeStore::UpgradeVolumeTables(TConnection& db)
{
    if (!db.HasColumn("folders", "identity"))
        db.Exec("ALTER TABLE folders ADD COLUMN identity TEXT");
    if (!db.HasColumn("folders", "creator"))
        db.Exec("ALTER TABLE folders ADD COLUMN creator INTEGER REFERENCES objects(id) ON DELETE SET NULL");
    // 0 while a new folder has the owner it was made with, before anyone chose one.
    if (!db.HasColumn("folders", "owner_chosen"))
        db.Exec("ALTER TABLE folders ADD COLUMN owner_chosen INTEGER NOT NULL DEFAULT 1");
    // The rights of an assignment that hold on its own folder only and do not reach the folders below.
    if (!db.HasColumn("trustees", "here_only"))
        db.Exec("ALTER TABLE trustees ADD COLUMN here_only INTEGER NOT NULL DEFAULT 0");
}

} // namespace embedded
