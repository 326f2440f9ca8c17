// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/DateTime.h"
#include "platform/network/embedded/Sqlite.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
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
    TEmbeddedStore(const QString& databaseFile, const QString& volumesRoot, const QByteArray& seedJson);

    QString TreeName();
    QString TreeRoot() { return QStringLiteral("NDS:\\\\") + TreeName(); }
    // The full name of a dotted typeless name ("user.OU.O") or of a full name, checked to exist.
    TObject Resolve(const QString& name);

    // Directory
    std::optional<TObject> Find(const QString& fullName);
    TObject Get(const QString& fullName); // throws when there is none
    static bool IsContainerClass(const QString& className);
    // Children sorted by name; classes empty: all classes (letter case ignored).
    QList<TObject> Children(const TObject& container, const QStringList& classes);
    std::optional<QString> Attribute(const TObject& object, const QString& attribute);
    // Writes all values in one transaction; throws for attributes the class does not have.
    void SetAttributes(const TObject& object, const QList<std::pair<QString, QString>>& values);
    void RemoveChild(const TObject& parent, const QString& shortName);
    TObject CreateGroup(const QString& fullName);
    QList<TObject> Members(const TObject& group);
    QList<TObject> GroupsOf(const TObject& user);
    void AddMember(const TObject& group, const TObject& user);
    void RemoveMember(const TObject& group, const TObject& user);

    // File servers
    QList<TVolume> Volumes();
    std::optional<TVolume> FindVolume(const QString& server, const QString& volume);
    std::optional<TVolume> FindVolumeObject(const QString& objectName);
    bool HasServer(const QString& server);
    // The location of a UNC path "\\SERVER\VOLUME\folders"; nullopt when it is on no volume.
    std::optional<TLocation> Locate(const QString& unc);
    TLocation Place(const TVolume& volume, const QString& pathInVolume);

    TFolderInfo FolderInfo(const TLocation& where);
    void SetFolderOwner(const TLocation& where, const TObject& owner);
    void SetDeleteInhibit(const TLocation& where, bool on);
    void SetRenameInhibit(const TLocation& where, bool on);
    void SetSpaceLimit(const TLocation& where, int kilobytes);
    // Ensures an assignment of the trustee exists (0 rights when new).
    void AddTrustee(const TLocation& where, const TObject& trustee);
    // Removes an existing assignment; throws when there is none.
    void RemoveTrustee(const TLocation& where, const TObject& trustee);
    // Sets or clears rights bits of an existing assignment.
    void ChangeTrusteeRights(const TLocation& where, const TObject& trustee, quint16 bits, bool on);
    std::optional<quint16> TrusteeRights(const TLocation& where, const TObject& trustee);
    // Removes the empty, not delete-inhibited sub-folder name of parent (never any file).
    void RemoveFolder(const TLocation& parent, const QString& name);
    // Creates the folder with its missing parents; records owner and date for each new one.
    void MakeFolder(const TLocation& where, const TObject& owner);

    // The user's effective rights (TNWRightsBit) on a place: the union over the user, the user's
    // groups and the containers above the user of the assignment nearest to the place.
    quint16 EffectiveRights(const TObject& user, const TLocation& where);

private:
    void CreateSchema(TConnection& db);
    void Seed(TConnection& db, const QByteArray& json);
    void Validate(TConnection& db, const TObject& object);
    qint64 EnsureFolderRow(TConnection& db, const TLocation& where);
    void SetFolderValue(const TLocation& where, const char* sql, qint64 value);

    QString m_volumesRoot;
    TConnectionPool m_pool;
    QString m_treeName;
};

// "\"-separated parts of a path inside a volume, no empty parts; "/" counts as "\".
QStringList PathParts(const QString& path);

// The local path of parts below root, each part matched to an existing entry without regard to
// letter case (exact spelling preferred); missing parts keep their spelling.
QString ResolveLocal(const QString& root, const QStringList& parts);

} // namespace embedded
