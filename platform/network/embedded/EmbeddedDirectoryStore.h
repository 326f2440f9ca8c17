// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/controls/FileServerBackend.h"
#include "platform/network/embedded/EmbeddedPrincipals.h"
#include "platform/network/embedded/Sqlite.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace embedded {

class TJsonText;
struct TJsonSlice;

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

// The directory half of the embedded network: containers, users, groups, their attributes and
// members and the entry rights, in the tables meta, objects, attributes, members and
// entry_trustees of the shared database. It names the principals of the volume store, from its
// own objects or, with a principal directory, as rows of the directory server's objects.
// Threads, processes and failures as TEmbeddedStore.
class TEmbeddedDirectoryStore : public IVolumePrincipals
{
public:
    TEmbeddedDirectoryStore(std::shared_ptr<TConnectionPool> pool, std::shared_ptr<IPrincipalDirectory> principals);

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
    TObject Principal(const QString& name) override;

    std::optional<TObject> Find(const QString& fullName);
    TObject Get(const QString& fullName); // throws when there is none
    static bool IsContainerClass(const QString& className);
    // Children sorted by name; classes empty: all classes (letter case ignored).
    QList<TObject> Children(const TObject& container, const QStringList& classes);
    std::optional<QString> Attribute(const TObject& object, const QString& attribute);
    // The stored value of the attribute of every object of the class directly in the container, by
    // full name; objects without one are left out. One query, however many objects.
    QHash<QString, QString> ChildAttributes(const TObject& container, const QString& className,
                                            const QString& attribute);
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
    // Whether the user may write the entry's attributes and members (what AddMember, RemoveMember
    // and SetAttributes require); nullopt for an entry no longer there.
    std::optional<bool> MayWriteEntry(const TObject& user, const TObject& object);

    // The volume store's questions.
    void RequirePrincipal(TConnection& db, const TObject& principal) override;
    QList<qint64> EquivalentIds(TConnection& db, const TObject& user) override;
    QHash<qint64, QString> FullNames(TConnection& db, const QSet<qint64>& ids) override;
    bool HoldsServer(TConnection& db, const QString& server) override;

protected:
    // The directory's tables, for a new database; what later versions added, for any.
    static void CreateDirectoryTables(TConnection& db);
    static void UpgradeDirectoryTables(TConnection& db);
    // Writes the tree and the description's objects with their attributes, members and entry
    // rights, for a new network.
    void SeedObjects(TConnection& db, const TJsonText& text, const QString& tree, const QList<TJsonSlice>& objects);
    // The object a name of the description names: listed there, or else the principal directory's.
    TObject SeedPrincipal(TConnection& db, const QString& name);
    // The objects of the description's file servers and volumes, in their context containers.
    static void SeedServerObject(TConnection& db, const TObject& context, const QString& server);
    static TObject SeedVolumeObject(TConnection& db, const TObject& context, const QString& objectName);

    std::shared_ptr<TConnectionPool> m_pool;
    std::shared_ptr<IPrincipalDirectory> m_directory;
    QString m_treeName;

private:
    quint16 EntryRightsIn(TConnection& db, const TObject& user, qint64 container);
    bool Manages(TConnection& db, const TObject& caller, const TObject& object);
    // The child RemoveChild may remove; throws its refusals.
    TObject RemovableChild(TConnection& db, const TObject& caller, const TObject& parent, const QString& shortName);
    void RequireEntryWrite(TConnection& db, const TObject& caller, const TObject& object);
    // RequireEntryWrite's answer; nullopt for an entry no longer there.
    std::optional<bool> MayWriteIn(TConnection& db, const TObject& caller, const TObject& object);
};

} // namespace embedded
