// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/DateTime.h"
#include "platform/network/embedded/EmbeddedPrincipals.h"
#include "platform/network/embedded/Sqlite.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace embedded {

// A volume of a file server: a real folder below the volumes root.
struct TVolume
{
    qint64 Id = 0; // the volume object's id
    QString Server; // "SRV1"
    QString Name; // "DATA"
    QString ObjectName; // "SRV1_DATA"
    QString LocalRoot; // absolute local folder
    QString Prefix() const { return QStringLiteral("\\\\") + Server + QLatin1Char('\\') + Name; }
};

// A place on a volume: what a UNC path names.
struct TLocation
{
    TVolume Volume;
    QString Key; // path inside the volume, upper case, "\"-separated, no outer separators; "" = root
    QString Path; // the same as spelled by the caller
    QString LocalPath; // the local file or folder (resolved without regard to letter case)
};

struct TFolderInfo
{
    QString Owner; // full name; empty when none is recorded
    TDateTime Created = 0;
    bool DeleteInhibit = false;
    bool RenameInhibit = false;
    int SpaceLimit = 0; // kilobytes, 0 = none
};

// A folder directly below another and its metadata.
struct TSubfolder
{
    QString LocalPath;
    TFolderInfo Info;
};

class TJsonText;
struct TJsonSlice;

// What building the volumes of a new network asks of its directory, in the building's transaction.
struct TSeedDirectory
{
    // The principal a name of the description names.
    std::function<TObject(const QString& name)> Principal;
    // Records a file server's object in its context; refused when the name is taken.
    std::function<void(const TObject& context, const QString& server)> AddServer;
    // Records a volume's object ("SRV1_DATA") in its server's context.
    std::function<TObject(const TObject& context, const QString& objectName)> AddVolume;
};

// The file servers' half of the embedded network: the volumes as real folders below a volumes
// root, each folder's owner, dates, flags, trustees and space limit in the tables volumes, folders
// and trustees of the shared database. Users and groups are reached only through the principals
// given (the directory half). Threads, processes and failures as TEmbeddedStore.
class TEmbeddedVolumeStore
{
public:
    TEmbeddedVolumeStore(std::shared_ptr<TConnectionPool> pool, const QString& volumesRoot,
                         IVolumePrincipals& principals);

    // The user or group a dotted or full name names, as owners and trustees refer to it (the
    // directory half's principal); ERefusedError when there is none.
    TObject Principal(const QString& name) { return m_principals.Principal(name); }

    QList<TVolume> Volumes();
    std::optional<TVolume> FindVolume(const QString& server, const QString& volume);
    std::optional<TVolume> FindVolumeObject(const QString& objectName);
    bool HasServer(const QString& server);
    // The location of a UNC path "\\SERVER\VOLUME\folders"; nullopt when it is on no volume.
    std::optional<TLocation> Locate(const QString& unc);
    TLocation Place(const TVolume& volume, const QString& pathInVolume);

    // A folder's metadata belongs to the folder it was written for (device, inode and birth
    // time): a folder removed and made again, or a case variant beside it, starts without any.
    TFolderInfo FolderInfo(const TLocation& where);
    // FolderInfo of every folder directly below a place, by its name in upper case (as keys spell
    // it), from one listing and one query. Names that differ only in letter case are left out: the
    // network cannot tell them apart, and a caller looks such a name up on its own.
    QHash<QString, TSubfolder> Subfolders(const TLocation& where);
    // Every change names its caller, the logged-in user, and is refused ("Zugriff verweigert: ...")
    // unless the caller holds the right it needs (demo/README.md, "Rights"); a refused call
    // changes nothing.
    void SetFolderOwner(const TObject& caller, const TLocation& where, const TObject& owner);
    void SetDeleteInhibit(const TObject& caller, const TLocation& where, bool on);
    void SetRenameInhibit(const TObject& caller, const TLocation& where, bool on);
    void SetSpaceLimit(const TObject& caller, const TLocation& where, int kilobytes);
    // Ensures an assignment of the trustee exists (0 rights when new).
    void AddTrustee(const TObject& caller, const TLocation& where, const TObject& trustee);
    // Removes an existing assignment; throws when there is none.
    void RemoveTrustee(const TObject& caller, const TLocation& where, const TObject& trustee);
    // Sets or clears rights bits of an existing assignment.
    void ChangeTrusteeRights(const TObject& caller, const TLocation& where, const TObject& trustee, quint16 bits,
                             bool on);
    std::optional<quint16> TrusteeRights(const TLocation& where, const TObject& trustee);
    // Removes the empty, not delete-inhibited sub-folder name of parent (never any file).
    void RemoveFolder(const TObject& caller, const TLocation& parent, const QString& name);
    // Creates the folder with its missing parents, the caller owning each new one. The new
    // folders appear under their names only after their metadata is committed.
    void MakeFolder(const TObject& caller, const TLocation& where);
    // Called by MakeFolder at "rows written" (before the commit) and "committed" (before the new
    // folders are renamed into place), so that tests can fail or end the process there.
    std::function<void(const char* point)> MakeFolderProbe;

    // The user's effective rights (TNWRightsBit) on a place: the union over the user, the user's
    // groups and the containers above the user of the assignment nearest to the place.
    quint16 EffectiveRights(const TObject& user, const TLocation& where);

protected:
    // The volumes' tables, for a new database; what later versions added, for any.
    static void CreateVolumeTables(TConnection& db);
    static void UpgradeVolumeTables(TConnection& db);
    // Writes the description's servers, volumes and folders with their owners, dates, flags,
    // limits, trustees and files, for a new network.
    void SeedServers(TConnection& db, const TJsonText& text, const QList<TJsonSlice>& servers,
                     const TSeedDirectory& directory);
    // Folder rows without an identity (from the description, or from before identities were kept)
    // take the folder that is there now; rows of folders that are gone go.
    void AdoptFolders(TConnection& db);
    const QString& VolumesRoot() const { return m_volumesRoot; }

private:
    qint64 EnsureFolderRow(TConnection& db, const TLocation& where);
    // administrative: owner and space restriction (RequireAdministers); otherwise the flags.
    void SetFolderValue(const TObject& caller, const TLocation& where, const char* sql, qint64 value,
                        bool administrative);
    quint16 RightsIn(TConnection& db, const TObject& user, const TLocation& where);
    bool OwnsFolder(TConnection& db, const TObject& user, const TLocation& where);
    void RequireFolderRight(TConnection& db, const TObject& caller, const TLocation& where, quint16 anyOf,
                            const QString& letters);
    void RequireAdministers(TConnection& db, const TObject& caller, const TLocation& where);

    std::shared_ptr<TConnectionPool> m_connections;
    QString m_volumesRoot;
    IVolumePrincipals& m_principals;
};

// "\"-separated parts of a path inside a volume, no empty parts; "/" counts as "\".
QStringList PathParts(const QString& path);

// The local path of parts below root, each part matched to an existing entry without regard to
// letter case (exact spelling preferred); missing parts keep their spelling.
QString ResolveLocal(const QString& root, const QStringList& parts);

} // namespace embedded
