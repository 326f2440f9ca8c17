// SPDX-License-Identifier: GPL-3.0-or-later
// The directory controls of the embedded network: thin adapters from the control interfaces to the
// directory store. The file servers' are in EmbeddedFileServer.cpp.
#include "platform/core/Errors.h"
#include "platform/network/controls/ValueControls.h"
#include "platform/network/embedded/EmbeddedFileServer.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "platform/network/embedded/EmbeddedStore.h"

#include <optional>

using namespace embedded;

namespace {

using TStore = std::shared_ptr<TEmbeddedDirectoryStore>;

// ---- Directory ------------------------------------------------------------------------------

class TEntryChildren : public INWEntryChildren
{
public:
    // Both calls hand the store the caller as well as the parent, so the store can judge the
    // removal for the logged-in object; the parent is the row read when the entry was looked up,
    // not read again.
    TEntryChildren(TStore store, TObject caller, TObject parent)
        : m_store(std::move(store))
        , m_caller(std::move(caller))
        , m_parent(std::move(parent))
    {
    }
    void Remove(const QString& shortName) override { m_store->RemoveChild(m_caller, m_parent, shortName); }
    void CheckRemove(const QString& shortName) override { m_store->CheckRemoveChild(m_caller, m_parent, shortName); }

private:
    TStore m_store;
    TObject m_caller;
    TObject m_parent;
};

class TEntry : public INWEntry
{
public:
    TEntry(TStore store, TObject caller, TObject object)
        : m_store(std::move(store))
        , m_caller(std::move(caller))
        , m_object(std::move(object))
    {
    }
    // The class name comes from the row read when this entry was made; a later change in the store
    // is not seen here.
    std::unique_ptr<INWClassDescription> ClassDescription() override
    {
        return std::make_unique<TNWClassDescriptionValue>(m_object.ClassName);
    }
    std::unique_ptr<INWEntryChildren> Children() override
    {
        return std::make_unique<TEntryChildren>(m_store, m_caller, m_object);
    }
    // The store gives an optional value; an absent one becomes EVelmoraError. GetFieldValues is
    // not overridden, so the base turns this throw into an empty list and a present value into a
    // one-element list.
    QVariant GetFieldValue(const QString& attribute) override
    {
        const auto value = m_store->Attribute(m_object, attribute);
        if (!value)
            throw EVelmoraError(QStringLiteral("%1 hat keinen Wert für \"%2\"").arg(m_object.FullName, attribute));
        return *value;
    }
    // Changes only queue up, in call order, repeats of one attribute included; the store sees none
    // of them until Update.
    void SetFieldValue(const QString& attribute, const QString& value) override
    {
        m_pending.append({attribute, value});
    }
    void Update() override
    {
        // std::exchange empties the queue before the write, so a later Update never sends these
        // changes again, even when SetAttributes throws and they were not stored.
        const auto pending = std::exchange(m_pending, {});
        m_store->SetAttributes(m_caller, m_object, pending);
    }

private:
    TStore m_store;
    TObject m_caller;
    TObject m_object;
    QList<std::pair<QString, QString>> m_pending;
};

// Reads the children lazily: Count and Item load them on first use when Refresh was not called,
// and the list then stays as read until the next Refresh.
class TEntries : public INWEntries
{
public:
    TEntries(TStore store, TObject container, QStringList classes)
        : m_store(std::move(store))
        , m_container(std::move(container))
        , m_classes(std::move(classes))
    {
    }
    void Refresh() override
    {
        m_items = m_store->Children(m_container, m_classes);
        m_loaded = true;
    }
    int Count() override
    {
        Load();
        return static_cast<int>(m_items.size());
    }
    TNWEntryItem Item(int index) override
    {
        Load();
        // Bounds are those of the loaded list: with three children, 0 to 2 answer and 3 throws
        // ERangeError.
        if (index < 0 || index >= m_items.size())
            throw ERangeError();
        const TObject& o = m_items[index];
        return TNWEntryItem {o.ShortName, o.FullName, o.ClassName};
    }

private:
    void Load()
    {
        if (!m_loaded)
            Refresh();
    }
    TStore m_store;
    TObject m_container;
    QStringList m_classes;
    QList<TObject> m_items;
    bool m_loaded = false;
};

class TDir : public INWDir
{
public:
    // The control starts at the store's tree root; the caller is kept for every entry it hands
    // out.
    TDir(TStore store, TObject caller)
        : m_store(std::move(store))
        , m_caller(std::move(caller))
        , m_fullName(m_store->TreeRoot())
    {
    }
    QString FullName() const override { return m_fullName; }
    // Get throws for an unknown name before the assignment, so FullName stays as it was; on
    // success it holds the store's spelling, not the argument's.
    void SetFullName(const QString& fullName) override { m_fullName = m_store->Get(fullName).FullName; }
    // Reads the object again on each call, so it throws once FullName names an object that is
    // gone.
    QString ShortName() override { return m_store->Get(m_fullName).ShortName; }
    QString Filters() const override { return m_filters; }
    void SetFilters(const QString& classes) override { m_filters = classes; }
    // Goes through FindEntry, so it throws like FindEntry when the object named by FullName no
    // longer exists.
    std::unique_ptr<INWEntry> Entry() override { return FindEntry(m_fullName); }
    std::unique_ptr<INWEntries> Entries() override
    {
        // Find instead of Get: a missing object yields nullptr here rather than a throw, the same
        // as an object that is no container.
        const auto container = m_store->Find(m_fullName);
        if (!container || !TEmbeddedDirectoryStore::IsContainerClass(container->ClassName))
            return nullptr;
        QStringList classes;
        // Filters are split on commas, trimmed, blanks dropped: " Group, ,User" gives ["Group",
        // "User"]; an empty Filters reaches the store as an empty list.
        for (const QString& c : m_filters.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!c.trimmed().isEmpty())
                classes.append(c.trimmed());
        return std::make_unique<TEntries>(m_store, *container, classes);
    }
    std::unique_ptr<INWEntry> FindEntry(const QString& fullName) override
    {
        return std::make_unique<TEntry>(m_store, m_caller, m_store->Get(fullName));
    }

private:
    TStore m_store;
    TObject m_caller;
    QString m_fullName;
    QString m_filters;
};

// ---- Users and groups -----------------------------------------------------------------------

// Counting needs no member's name: the list is read only when an item is asked for.
class TGroupMembers : public INWGroupMembers
{
public:
    // Until Item is first called, Count asks the store for a number; afterwards it counts the
    // loaded list, so Count and Item then agree.
    TGroupMembers(TStore store, TObject group)
        : m_store(std::move(store))
        , m_group(std::move(group))
    {
    }
    int Count() override { return m_members ? static_cast<int>(m_members->size()) : m_store->MemberCount(m_group); }
    TNWMemberItem Item(int index) override
    {
        if (!m_members)
            m_members = m_store->Members(m_group);
        if (index < 0 || index >= m_members->size())
            throw ERangeError();
        // Text is the full name as well.
        return TNWMemberItem {(*m_members)[index].FullName, (*m_members)[index].FullName};
    }

private:
    TStore m_store;
    TObject m_group;
    std::optional<QList<TObject>> m_members;
};

class TGroup : public INWGroup
{
public:
    TGroup(TStore store, TObject group)
        : m_store(std::move(store))
        , m_group(std::move(group))
    {
    }
    std::unique_ptr<INWGroupMembers> Members() override { return std::make_unique<TGroupMembers>(m_store, m_group); }

private:
    TStore m_store;
    TObject m_group;
};

// The class check compares the store's class name exactly with className; Get throws first for a
// missing name, a wrong class throws ERefusedError with the store's spelling of the name.
TObject GetOfClass(TEmbeddedDirectoryStore& store, const QString& fullName, const QString& className,
                   const QString& what)
{
    const TObject o = store.Get(fullName);
    if (o.ClassName != className)
        throw ERefusedError(QStringLiteral("%1 ist %2").arg(o.FullName, what));
    return o;
}

// Each change is written at once (the directory keeps group and user in step in one
// transaction); Update has nothing left to commit.
class TMemberships : public INWMemberships
{
public:
    TMemberships(TStore store, TObject caller, TObject user)
        : m_store(std::move(store))
        , m_caller(std::move(caller))
        , m_user(std::move(user))
    {
    }
    // The group must exist and be of class Group before the store is asked; the user is the one
    // fixed when this object was made.
    void Add(const QString& groupFullName) override
    {
        m_store->AddMember(m_caller,
                           GetOfClass(*m_store, groupFullName, QStringLiteral("Group"), QStringLiteral("keine Gruppe")),
                           m_user);
    }
    void Remove(const QString& groupFullName) override
    {
        m_store->RemoveMember(
            m_caller, GetOfClass(*m_store, groupFullName, QStringLiteral("Group"), QStringLiteral("keine Gruppe")),
            m_user);
    }

private:
    TStore m_store;
    TObject m_caller;
    TObject m_user;
};

class TUser : public INWUser
{
public:
    TUser(TStore store, TObject caller, TObject user)
        : m_store(std::move(store))
        , m_caller(std::move(caller))
        , m_user(std::move(user))
    {
    }
    std::unique_ptr<INWMemberships> Memberships() override
    {
        return std::make_unique<TMemberships>(m_store, m_caller, m_user);
    }
    // Nothing is left to commit: the user is only read again, which throws when the user no longer
    // exists.
    void Update() override { m_store->Get(m_user.FullName); }

private:
    TStore m_store;
    TObject m_caller;
    TObject m_user;
};

class TGroups : public INWGroups
{
public:
    TGroups(TStore store, TObject caller)
        : m_store(std::move(store))
        , m_caller(std::move(caller))
    {
    }
    std::unique_ptr<INWGroup> Add(const QString& groupFullName) override
    {
        // The store creates the group on the caller's behalf and returns its row, which the new
        // TGroup wraps.
        return std::make_unique<TGroup>(m_store, m_store->CreateGroup(m_caller, groupFullName));
    }

private:
    TStore m_store;
    TObject m_caller;
};

class TUsrGrp : public INWUsrGrp
{
public:
    // Like TDir, it starts at the store's tree root.
    TUsrGrp(TStore store, TObject caller)
        : m_store(std::move(store))
        , m_caller(std::move(caller))
        , m_fullName(m_store->TreeRoot())
    {
    }
    QString FullName() const override { return m_fullName; }
    void SetFullName(const QString& fullName) override { m_fullName = m_store->Get(fullName).FullName; }
    std::unique_ptr<INWGroups> Groups() override { return std::make_unique<TGroups>(m_store, m_caller); }
    std::unique_ptr<INWUser> FindUser(const QString& fullName) override
    {
        return std::make_unique<TUser>(
            m_store, m_caller, GetOfClass(*m_store, fullName, QStringLiteral("User"), QStringLiteral("kein Benutzer")));
    }
    std::unique_ptr<INWGroup> FindGroup(const QString& fullName) override
    {
        return std::make_unique<TGroup>(
            m_store, GetOfClass(*m_store, fullName, QStringLiteral("Group"), QStringLiteral("keine Gruppe")));
    }

private:
    TStore m_store;
    TObject m_caller;
    QString m_fullName;
};

// ---- Session --------------------------------------------------------------------------------

class TSess : public INWSess
{
public:
    // The default full name starts as the tree root plus "\[Root]".
    TSess(TStore store, QString loginName, std::shared_ptr<IFileServerBackend> files)
        : m_store(std::move(store))
        , m_files(std::move(files))
        , m_loginName(std::move(loginName))
        , m_default(m_store->TreeRoot() + QStringLiteral("\\[Root]"))
    {
    }
    QString DefaultFullName() const override { return m_default; }
    void SetDefaultFullName(const QString& fullName) override { m_default = fullName; }
    // Volumes come from the file-server half, not from the directory store.
    std::unique_ptr<INWConnections> Connections() override { return m_files->Connections(); }
    std::unique_ptr<INWTreeLogin> FindTree(const QString& treeRoot) override
    {
        QString tree = treeRoot;
        // chop(7) removes the seven characters of "\[Root]": "NDS:\\TREE\[Root]" becomes
        // "NDS:\\TREE", matched case-insensitively.
        if (tree.endsWith(QLatin1String("\\[Root]"), Qt::CaseInsensitive))
            tree.chop(7);
        if (tree.compare(m_store->TreeRoot(), Qt::CaseInsensitive) != 0)
            throw EVelmoraError(QStringLiteral("Nicht am Baum %1 angemeldet (angemeldet am Baum %2)")
                                    .arg(treeRoot, m_store->TreeRoot()));
        // The login name is the one given when the session was made; it is not read again.
        return std::make_unique<TNWTreeLoginValue>(m_loginName);
    }

private:
    TStore m_store;
    std::shared_ptr<IFileServerBackend> m_files;
    QString m_loginName;
    QString m_default;
};

} // namespace

// The base is built before m_store, so store still holds the pointer when the file server takes it
// and is moved only afterwards. The cast relies on Files() being the TEmbeddedFileServer made
// here.
TEmbeddedBackend::TEmbeddedBackend(std::shared_ptr<TEmbeddedStore> store, const QString& loginUser)
    : TComposedNetwork(std::make_shared<TEmbeddedFileServer>(store, loginUser))
    , m_store(std::move(store))
    , m_login(static_cast<const TEmbeddedFileServer&>(Files()).Login())
    , m_loginName(m_login.FullName)
{
}

TEmbeddedBackend::~TEmbeddedBackend() = default;

std::unique_ptr<INWDir> TEmbeddedBackend::CreateDir()
{
    // Every directory control gets the login object as its caller, so the store checks rights
    // against it.
    return std::make_unique<TDir>(m_store, m_login);
}

std::unique_ptr<INWUsrGrp> TEmbeddedBackend::CreateUsrGrp()
{
    return std::make_unique<TUsrGrp>(m_store, m_login);
}

std::unique_ptr<INWSess> TEmbeddedBackend::CreateSess()
{
    // The session shares the file-server half, so its Connections lists that half's volumes.
    return std::make_unique<TSess>(m_store, m_loginName, m_files);
}

QHash<QString, int> TEmbeddedBackend::GroupMemberCounts(const QString& container) const
{
    // Get throws for a container that does not exist.
    return m_store->MemberCounts(m_store->Get(container));
}

std::optional<QHash<QString, QStringList>> TEmbeddedBackend::GroupAttributeValues(const QString& container,
                                                                                  const QString& attribute) const
{
    // The store keeps one value per group, so each becomes a one-element list; this backend never
    // answers nullopt, and Get throws for an unknown container.
    QHash<QString, QStringList> values;
    const QHash<QString, QString> stored
        = m_store->ChildAttributes(m_store->Get(container), QStringLiteral("Group"), attribute);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        values.insert(it.key(), QStringList {it.value()});
    return values;
}

std::optional<bool> TEmbeddedBackend::MayCreateEntry(const QString& container, const QString& className) const
{
    // The class is ignored: the answer rests only on the login's rights on the container.
    Q_UNUSED(className);
    const std::optional<TObject> node = m_store->Find(container);
    // An unknown container gives nullopt, leaving the write itself to decide.
    if (!node)
        return std::nullopt;
    // Either bit suffices: rights holding only Create, or only Supervisor, answer true.
    return (m_store->EntryRights(m_login, *node) & (EntryRightSupervisor | EntryRightCreate)) != 0;
}

std::optional<bool> TEmbeddedBackend::MayWriteAttribute(const QString& entry, const QString& attribute) const
{
    // The attribute is ignored: permission to write the entry as a whole decides.
    Q_UNUSED(attribute);
    const std::optional<TObject> node = m_store->Find(entry);
    if (!node)
        return std::nullopt;
    return m_store->MayWriteEntry(m_login, *node);
}
