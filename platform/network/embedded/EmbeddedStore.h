// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/DateTime.h"
#include "platform/network/controls/FileServerBackend.h"
#include "platform/network/embedded/Sqlite.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace embedded {

// A directory object as the store knows it. A plain value.
struct TObject
{
    qint64 Id = 0;
    QString FullName; // canonical spelling: "NDS:\\TREE\O\OU\name"
    QString ShortName;
    QString ClassName;
};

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

// Directory rights on the entries below a container, granted by "entryTrustees" in the network
// description and inherited downwards. Supervisor gives all.
enum TEntryRight : quint16 {
    EntryRightSupervisor = 0x01,
    EntryRightCreate = 0x02, // create entries in the container
    EntryRightDelete = 0x04, // delete entries of the container
    EntryRightWrite = 0x08, // write attributes and members of entries of the container
};

// A directory kept outside the store (a directory server). The store then serves the file servers
// only and knows users and groups as principals: rows of their full names, made on first use, which
// owners and trustee assignments refer to.
using IPrincipalDirectory = ::IPrincipalDirectory;

struct TFolderInfo
{
    QString Owner; // full name; empty when none is recorded
    TDateTime Created = 0;
    bool DeleteInhibit = false;
    bool RenameInhibit = false;
    int SpaceLimit = 0; // kilobytes, 0 = none
};

// The whole embedded network: the directory and the file servers' metadata in one SQLite
// database, the volumes' contents in real folders below a volumes root.
//
// Threads and processes: every operation takes a pooled connection and runs in its own
// transaction, so any thread may call it, and several processes may share one database; each
// write is atomic and durable once the call returns. Failures: EVelmoraError naming the object,
// path or database.
class TEmbeddedStore
{
public:
    // Opens the database, creating it from the description (JSON, see demo/README.md) when it
    // holds no network yet. seedJson may be empty when the database must exist already.
    // principals: the directory the store serves (SetPrincipalDirectory), attached before seeding,
    // so that the description's names are also looked up there and it may list no objects.
    TEmbeddedStore(const QString& databaseFile, const QString& volumesRoot, const QByteArray& seedJson,
                   std::shared_ptr<IPrincipalDirectory> principals = {});

    QString TreeName();
    QString TreeRoot() { return QStringLiteral("NDS:\\\\") + TreeName(); }
    // The full name of a dotted typeless name ("user.OU.O") or of a full name, checked to exist.
    TObject Resolve(const QString& name);

    // With a principal directory, users and groups are the directory's, and Principal is how the
    // volume side names them; Resolve, Find and Get then only know principals already used.
    void SetPrincipalDirectory(std::shared_ptr<IPrincipalDirectory> directory);
    bool HasPrincipalDirectory() const { return m_directory != nullptr; }
    // The object a dotted or full name names: Resolve without a principal directory; with one, the
    // directory's object, recorded as a principal row on first use. Throws when there is none.
    TObject Principal(const QString& name);

    // Directory
    std::optional<TObject> Find(const QString& fullName);
    TObject Get(const QString& fullName); // throws when there is none
    static bool IsContainerClass(const QString& className);
    // Children sorted by name; classes empty: all classes (letter case ignored).
    QList<TObject> Children(const TObject& container, const QStringList& classes);
    std::optional<QString> Attribute(const TObject& object, const QString& attribute);
    // Every change names its caller, the logged-in user, and is refused ("Zugriff verweigert: ...")
    // unless the caller holds the right it needs (demo/README.md, "Rights"); a refused call
    // changes nothing.

    // Writes all values in one transaction; throws for attributes the class does not have.
    void SetAttributes(const TObject& caller, const TObject& object, const QList<std::pair<QString, QString>>& values);
    void RemoveChild(const TObject& caller, const TObject& parent, const QString& shortName);
    // RemoveChild's checks without the removal.
    void CheckRemoveChild(const TObject& caller, const TObject& parent, const QString& shortName);
    // Records the caller as the group's creator.
    TObject CreateGroup(const TObject& caller, const QString& fullName);
    QList<TObject> Members(const TObject& group);
    int MemberCount(const TObject& group);
    // MemberCount of every group directly in the container, by full name.
    QHash<QString, int> MemberCounts(const TObject& container);
    QList<TObject> GroupsOf(const TObject& user);
    void AddMember(const TObject& caller, const TObject& group, const TObject& user);
    void RemoveMember(const TObject& caller, const TObject& group, const TObject& user);
    // The user's directory rights (TEntryRight) on the entries of a container.
    quint16 EntryRights(const TObject& user, const TObject& container);

    // File servers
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

private:
    struct TBuildOnly
    {
    };
    // Builds a whole network into databaseFile and volumesRoot, both new; nothing else.
    TEmbeddedStore(TBuildOnly, const QString& databaseFile, const QString& volumesRoot, const QByteArray& seedJson,
                   std::shared_ptr<IPrincipalDirectory> principals);
    // Places a network built from seedJson at databaseFile (and volumesRoot, when it is new)
    // completely or not at all, unless another process has just placed one there.
    static void CreateNetwork(const QString& databaseFile, const QString& volumesRoot, const QByteArray& seedJson,
                              const std::shared_ptr<IPrincipalDirectory>& principals);
    void CreateSchema(TConnection& db);
    void Upgrade(TConnection& db);
    void AdoptFolders(TConnection& db);
    void Seed(TConnection& db, const QByteArray& json);
    void Validate(TConnection& db, const TObject& object);
    qint64 EnsureFolderRow(TConnection& db, const TLocation& where);
    // administrative: owner and space restriction (RequireAdministers); otherwise the flags.
    void SetFolderValue(const TObject& caller, const TLocation& where, const char* sql, qint64 value,
                        bool administrative);
    quint16 RightsIn(TConnection& db, const TObject& user, const TLocation& where);
    bool OwnsFolder(TConnection& db, const TObject& user, const TLocation& where);
    quint16 EntryRightsIn(TConnection& db, const TObject& user, qint64 container);
    void RequireFolderRight(TConnection& db, const TObject& caller, const TLocation& where, quint16 anyOf,
                            const QString& letters);
    void RequireAdministers(TConnection& db, const TObject& caller, const TLocation& where);
    bool Manages(TConnection& db, const TObject& caller, const TObject& object);
    // The child RemoveChild may remove; throws its refusals.
    TObject RemovableChild(TConnection& db, const TObject& caller, const TObject& parent, const QString& shortName);
    void RequireEntryWrite(TConnection& db, const TObject& caller, const TObject& object);

    QList<qint64> TrusteesOf(TConnection& db, const TObject& user);

    QString m_volumesRoot;
    TConnectionPool m_pool;
    std::shared_ptr<IPrincipalDirectory> m_directory;
    QString m_treeName;
};

// "Zeile L, Spalte C" of a byte offset into a UTF-8 text, as QJsonParseError reports it.
QString TextPosition(const QByteArray& text, qsizetype offset);

// "\"-separated parts of a path inside a volume, no empty parts; "/" counts as "\".
QStringList PathParts(const QString& path);

// The local path of parts below root, each part matched to an existing entry without regard to
// letter case (exact spelling preferred); missing parts keep their spelling.
QString ResolveLocal(const QString& root, const QStringList& parts);

} // namespace embedded
