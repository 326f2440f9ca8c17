// SPDX-License-Identifier: GPL-3.0-or-later
// The directory controls on the LDAP server: thin adapters from the control interfaces to
// TLdapDirectory. Volumes and the client library are the embedded file servers'.
#include "platform/core/Errors.h"
#include "platform/network/controls/ValueControls.h"
#include "platform/network/embedded/EmbeddedFileServer.h"
#include "platform/network/ldap/LdapDirectory.h"
#include "platform/network/ldap/LdapNetwork.h"

#include <optional>

namespace {

using TDirectory = std::shared_ptr<TLdapDirectory>;

// Adapts a parent node's child removal to the directory. It keeps its own copy of the parent node,
// so it acts on the node as it was when the children were asked for.
class TEntryChildren : public INWEntryChildren
{
public:
    TEntryChildren(TDirectory directory, TLdapNode parent)
        : m_directory(std::move(directory))
        , m_parent(std::move(parent))
    {
    }
    void Remove(const QString& shortName) override { m_directory->RemoveChild(m_parent, shortName); }
    // Asks the directory whether the child could be removed, without removing it.
    void CheckRemove(const QString& shortName) override { m_directory->CheckRemoveChild(m_parent, shortName); }

private:
    TDirectory m_directory;
    TLdapNode m_parent;
};

// Wraps one directory node. Reads go to the directory at once. Writes wait in a queue until Update
// sends them together.
class TEntry : public INWEntry
{
public:
    TEntry(TDirectory directory, TLdapNode node)
        : m_directory(std::move(directory))
        , m_node(std::move(node))
    {
    }
    std::unique_ptr<INWClassDescription> ClassDescription() override
    {
        return std::make_unique<TNWClassDescriptionValue>(m_node.ClassName);
    }
    std::unique_ptr<INWEntryChildren> Children() override
    {
        return std::make_unique<TEntryChildren>(m_directory, m_node);
    }
    // Gives only the first value of a multi-valued attribute. An attribute with no values throws
    // instead of returning an empty variant, and the message names the node and the attribute.
    QVariant GetFieldValue(const QString& attribute) override
    {
        const QStringList values = m_directory->Attribute(m_node, attribute);
        if (values.isEmpty())
            throw EVelmoraError(QStringLiteral("%1 hat keinen Wert für \"%2\"").arg(m_node.FullName, attribute));
        return values.first();
    }
    QStringList GetFieldValues(const QString& attribute) override { return m_directory->Attribute(m_node, attribute); }
    void SetFieldValue(const QString& attribute, const QString& value) override
    {
        // Nothing reaches the server here. Pairs queue in call order, and setting the same
        // attribute twice queues both pairs.
        m_pending.append({attribute, value});
    }
    void Update() override
    {
        // std::exchange empties the queue before SetAttributes runs. So the queue is empty even
        // when that call throws, and a later Update does not send those values again.
        const auto pending = std::exchange(m_pending, {});
        m_directory->SetAttributes(m_node, pending);
    }

private:
    TDirectory m_directory;
    TLdapNode m_node;
    QList<std::pair<QString, QString>> m_pending;
};

// What one listing of a container returned. The control hands out its entries collection more
// than once (TNDK refreshes one and counts another); they share the listing while it is fresh.
struct TListing
{
    // The container as it was when the listing was made. Entries compares its Dn to decide whether
    // the listing can be reused.
    TLdapNode Container;
    // The class filter, already split and trimmed. The order of the names matters when listings
    // are compared.
    QStringList Classes;
    QList<TLdapNode> Items;
    // The directory's Mark taken just before Items were read. Entries hands it to Fresh to decide
    // whether the listing may be reused.
    std::optional<std::pair<qint64, quint64>> Read; // when Items were read; none: not yet
};

// Several of these objects may share one TListing. A Refresh through any of them replaces Items
// and Read for all of them.
class TEntries : public INWEntries
{
public:
    TEntries(TDirectory directory, std::shared_ptr<TListing> listing)
        : m_directory(std::move(directory))
        , m_listing(std::move(listing))
    {
    }
    // The mark is taken before the children are read, so the listing's age counts from the start
    // of the read.
    void Refresh() override
    {
        m_listing->Read = m_directory->Mark();
        m_listing->Items = m_directory->Children(m_listing->Container, m_listing->Classes);
    }
    int Count() override
    {
        Load();
        return static_cast<int>(m_listing->Items.size());
    }
    // Loads the listing first if needed. An index outside 0..Count()-1 throws ERangeError, which
    // covers an empty listing too.
    TNWEntryItem Item(int index) override
    {
        Load();
        if (index < 0 || index >= m_listing->Items.size())
            throw ERangeError();
        const TLdapNode& node = m_listing->Items[index];
        return TNWEntryItem {node.ShortName(), node.FullName, node.ClassName};
    }

private:
    // Reads the children only the first time, while Read is empty. After that, Count and Item
    // serve the stored Items until an explicit Refresh.
    void Load()
    {
        if (!m_listing->Read)
            Refresh();
    }
    TDirectory m_directory;
    std::shared_ptr<TListing> m_listing;
};

class TDir : public INWDir
{
public:
    // Starts at the tree root. The listing cache starts empty.
    explicit TDir(TDirectory directory)
        : m_directory(std::move(directory))
        , m_fullName(m_directory->Names().TreeRoot())
    {
    }
    QString FullName() const override { return m_fullName; }
    // Stores the full name the directory reports for the node, not the caller's text.
    void SetFullName(const QString& fullName) override { m_fullName = m_directory->Get(fullName).FullName; }
    // For the node of class Tree, returns the tree root name without its first six characters. Any
    // other node gives its own short name.
    QString ShortName() override
    {
        const TLdapNode node = m_directory->Get(m_fullName);
        if (node.ClassName == QLatin1String("Tree"))
            return m_directory->Names().TreeRoot().mid(6);
        return node.ShortName();
    }
    QString Filters() const override { return m_filters; }
    void SetFilters(const QString& classes) override { m_filters = classes; }
    // Builds the entry from the current full name each time, so it carries the node as the
    // directory returns it now.
    std::unique_ptr<INWEntry> Entry() override { return FindEntry(m_fullName); }
    // Returns nullptr when the current name does not resolve or is not a container.
    std::unique_ptr<INWEntries> Entries() override
    {
        const auto container = m_directory->Find(m_fullName);
        if (!container || !TLdapDirectory::IsContainer(container->ClassName))
            return nullptr;
        QStringList classes;
        // Splits the filter on commas and trims each part. Parts that are empty after trimming are
        // dropped, so " User, Group,," becomes ["User","Group"].
        for (const QString& c : m_filters.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!c.trimmed().isEmpty())
                classes.append(c.trimmed());
        // The old listing is kept only for the same container DN and the same class list, and only
        // if it was read and the directory still calls that mark fresh. An unread listing is
        // always replaced.
        const bool same = m_listing && m_listing->Container.Dn == container->Dn && m_listing->Classes == classes
            && m_listing->Read && m_directory->Fresh(*m_listing->Read);
        if (!same)
            m_listing = std::make_shared<TListing>(TListing {*container, classes, {}, std::nullopt});
        return std::make_unique<TEntries>(m_directory, m_listing);
    }
    // The name goes through the directory's Get, so the entry holds the node Get returns.
    std::unique_ptr<INWEntry> FindEntry(const QString& fullName) override
    {
        return std::make_unique<TEntry>(m_directory, m_directory->Get(fullName));
    }

private:
    TDirectory m_directory;
    QString m_fullName;
    QString m_filters;
    std::shared_ptr<TListing> m_listing;
};

// ---- Users and groups -----------------------------------------------------------------------

class TGroupMembers : public INWGroupMembers
{
public:
    // Holds a copy of the member list as it was when Members was called. Later changes to the
    // group do not show here.
    explicit TGroupMembers(QStringList members)
        : m_members(std::move(members))
    {
    }
    int Count() override { return static_cast<int>(m_members.size()); }
    TNWMemberItem Item(int index) override
    {
        if (index < 0 || index >= m_members.size())
            throw ERangeError();
        // Both name fields of the item carry the same member string.
        return TNWMemberItem {m_members[index], m_members[index]};
    }

private:
    QStringList m_members;
};

class TGroup : public INWGroup
{
public:
    TGroup(TDirectory directory, TLdapNode group)
        : m_directory(std::move(directory))
        , m_group(std::move(group))
    {
    }
    std::unique_ptr<INWGroupMembers> Members() override
    {
        return std::make_unique<TGroupMembers>(m_directory->Members(m_group));
    }

private:
    TDirectory m_directory;
    TLdapNode m_group;
};

// Compares the class name exactly and case-sensitively. On a mismatch it throws ERefusedError,
// built from the node's full name followed by "ist" and the caller's wording.
TLdapNode GetOfClass(TLdapDirectory& directory, const QString& fullName, const QString& className, const QString& what)
{
    const TLdapNode node = directory.Get(fullName);
    if (node.ClassName != className)
        throw ERefusedError(QStringLiteral("%1 ist %2").arg(node.FullName, what));
    return node;
}

TLdapNode GroupOf(TLdapDirectory& directory, const QString& fullName)
{
    return GetOfClass(directory, fullName, QStringLiteral("Group"), QStringLiteral("keine Gruppe"));
}

// Each change goes to the server at once, on the group's member attribute (the server keeps the
// user's memberOf); Update has nothing left to send.
class TMemberships : public INWMemberships
{
public:
    TMemberships(TDirectory directory, TLdapNode user)
        : m_directory(std::move(directory))
        , m_user(std::move(user))
    {
    }
    // Resolves the name as a group first. A name of any other class throws before anything is
    // sent.
    void Add(const QString& groupFullName) override
    {
        m_directory->AddMember(GroupOf(*m_directory, groupFullName), m_user);
    }
    void Remove(const QString& groupFullName) override
    {
        m_directory->RemoveMember(GroupOf(*m_directory, groupFullName), m_user);
    }

private:
    TDirectory m_directory;
    TLdapNode m_user;
};

class TUser : public INWUser
{
public:
    TUser(TDirectory directory, TLdapNode user)
        : m_directory(std::move(directory))
        , m_user(std::move(user))
    {
    }
    std::unique_ptr<INWMemberships> Memberships() override
    {
        return std::make_unique<TMemberships>(m_directory, m_user);
    }
    // Has nothing to do, because TMemberships has already sent each change.
    void Update() override { }

private:
    TDirectory m_directory;
    TLdapNode m_user;
};

class TGroups : public INWGroups
{
public:
    explicit TGroups(TDirectory directory)
        : m_directory(std::move(directory))
    {
    }
    // Creates the group on the server at once and wraps the node that the directory returns.
    std::unique_ptr<INWGroup> Add(const QString& groupFullName) override
    {
        return std::make_unique<TGroup>(m_directory, m_directory->CreateGroup(groupFullName));
    }

private:
    TDirectory m_directory;
};

class TUsrGrp : public INWUsrGrp
{
public:
    explicit TUsrGrp(TDirectory directory)
        : m_directory(std::move(directory))
        , m_fullName(m_directory->Names().TreeRoot())
    {
    }
    QString FullName() const override { return m_fullName; }
    // As in TDir, stores the full name the directory reports for the resolved node.
    void SetFullName(const QString& fullName) override { m_fullName = m_directory->Get(fullName).FullName; }
    std::unique_ptr<INWGroups> Groups() override { return std::make_unique<TGroups>(m_directory); }
    // Refuses any node whose class is not User.
    std::unique_ptr<INWUser> FindUser(const QString& fullName) override
    {
        return std::make_unique<TUser>(
            m_directory, GetOfClass(*m_directory, fullName, QStringLiteral("User"), QStringLiteral("kein Benutzer")));
    }
    std::unique_ptr<INWGroup> FindGroup(const QString& fullName) override
    {
        return std::make_unique<TGroup>(m_directory, GroupOf(*m_directory, fullName));
    }

private:
    TDirectory m_directory;
    QString m_fullName;
};

// ---- Session --------------------------------------------------------------------------------

// The directory's login; the volumes the workstation reaches are the file servers'.
class TSess : public INWSess
{
public:
    // The default name is the tree root followed by "\[Root]".
    TSess(TDirectory directory, std::shared_ptr<IFileServerBackend> files)
        : m_directory(std::move(directory))
        , m_files(std::move(files))
        , m_default(m_directory->Names().TreeRoot() + QStringLiteral("\\[Root]"))
    {
    }
    QString DefaultFullName() const override { return m_default; }
    // Stores the name as given. Unlike SetFullName in TDir and TUsrGrp, it does not resolve it
    // through the directory.
    void SetDefaultFullName(const QString& fullName) override { m_default = fullName; }
    std::unique_ptr<INWConnections> Connections() override { return m_files->Connections(); }
    // Only the tree this directory is logged in to is accepted. The answer is the login user's
    // full name.
    std::unique_ptr<INWTreeLogin> FindTree(const QString& treeRoot) override
    {
        QString tree = treeRoot;
        // Strips the seven characters of a trailing "\[Root]" in any case, so "TREE\[root]" and
        // "TREE" compare alike.
        if (tree.endsWith(QLatin1String("\\[Root]"), Qt::CaseInsensitive))
            tree.chop(7);
        const QString mine = m_directory->Names().TreeRoot();
        // The comparison ignores case. A different tree throws, naming both the tree asked for and
        // the current one.
        if (tree.compare(mine, Qt::CaseInsensitive) != 0)
            throw EVelmoraError(
                QStringLiteral("Nicht am Baum %1 angemeldet (angemeldet am Baum %2)").arg(treeRoot, mine));
        return std::make_unique<TNWTreeLoginValue>(m_directory->LoginUser().FullName);
    }

private:
    TDirectory m_directory;
    std::shared_ptr<IFileServerBackend> m_files;
    QString m_default;
};

} // namespace

namespace {

// The embedded file servers, asking this directory for the principals they name.
std::shared_ptr<IFileServerBackend> EmbeddedFilesFor(const std::shared_ptr<TLdapDirectory>& directory,
                                                     std::shared_ptr<embedded::TEmbeddedStore> files)
{
    // The store is pointed at this directory before the file server is built, so the store
    // resolves principal names through the same directory. The file server is given the login
    // user's full name.
    files->SetPrincipalDirectory(directory);
    return std::make_shared<TEmbeddedFileServer>(std::move(files), directory->LoginUser().FullName);
}

} // namespace

// Wraps the store in embedded file servers, then delegates to the constructor that takes any file
// server backend.
TLdapBackend::TLdapBackend(std::shared_ptr<TLdapDirectory> directory, std::shared_ptr<embedded::TEmbeddedStore> files,
                           int replicationWaitMs)
    : TLdapBackend(directory, EmbeddedFilesFor(directory, std::move(files)), replicationWaitMs)
{
}

// The file server backend goes to TComposedNetwork. The directory and the replication wait are
// kept here.
TLdapBackend::TLdapBackend(std::shared_ptr<TLdapDirectory> directory, std::shared_ptr<IFileServerBackend> files,
                           int replicationWaitMs)
    : TComposedNetwork(std::move(files))
    , m_directory(std::move(directory))
    , m_replicationWaitMs(replicationWaitMs)
{
}

TLdapBackend::~TLdapBackend() = default;

// Each call makes a new TDir, so every one starts at the tree root with its own listing cache.
std::unique_ptr<INWDir> TLdapBackend::CreateDir()
{
    return std::make_unique<TDir>(m_directory);
}

std::unique_ptr<INWUsrGrp> TLdapBackend::CreateUsrGrp()
{
    return std::make_unique<TUsrGrp>(m_directory);
}

// The session shares this backend's directory and file servers.
std::unique_ptr<INWSess> TLdapBackend::CreateSess()
{
    return std::make_unique<TSess>(m_directory, m_files);
}

QHash<QString, int> TLdapBackend::GroupMemberCounts(const QString& container) const
{
    return m_directory->MemberCounts(container);
}

std::optional<bool> TLdapBackend::MayCreateEntry(const QString& container, const QString& className) const
{
    return m_directory->MayCreate(container, className);
}

QString TLdapBackend::LoginName() const
{
    return m_directory->LoginUser().FullName;
}

TLdapStats TLdapBackend::Stats() const
{
    return m_directory->Stats();
}

void TLdapBackend::ResetStats()
{
    m_directory->ResetStats();
}

// Passes the request straight to the directory's cache.
void TLdapBackend::DropCache()
{
    m_directory->DropCache();
}
