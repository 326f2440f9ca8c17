// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/embedded/EmbeddedStore.h"
#include "platform/network/ldap/LdapConnection.h"
#include "platform/network/ldap/LdapNames.h"
#include "platform/network/ldap/LdapNetwork.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <mutex>
#include <optional>

// A directory object on the server.
struct TLdapNode
{
    QString Dn;
    QString FullName; // as the server spells it
    QString ClassName; // directory class: "User", "Group", "Organizational Unit", ..., "Tree" for the base
    QString ShortName() const { return FullName.mid(FullName.lastIndexOf(QLatin1Char('\\')) + 1); }
};

// The directory half of the LDAP backend: names, reads, listings and changes on the server, and
// the principal directory of the file servers' rights checks. Shared by every control of one
// backend; all public calls are serialised.
//
// What a listing or read returned serves the following reads of the same entries (the catalogue
// asks "Owner" and "Description" of every project right after listing them, the member page and
// the picker "Surname" and "Given Name" of every user they show) for a few seconds,
// and never after a change made through this backend: a short window, because others change the
// directory too, and the program reads again on the user's next step anyway. Which entries exist
// and what class they are is kept across this backend's changes of values and members (only its
// deletes forget entries), for the same few seconds.
class TLdapDirectory : public embedded::IPrincipalDirectory
{
public:
    TLdapDirectory(TLdapConfig config, const QString& password);

    // Connects, logs in, checks the base and finds the logged-in user.
    void Login();
    const TLdapNames& Names() const { return m_names; }
    const TLdapNode& LoginUser() const { return m_login; }

    static bool IsContainer(const QString& className);
    std::optional<TLdapNode> Find(const QString& fullName);
    // Throws "Das Objekt ... existiert nicht" when there is none.
    TLdapNode Get(const QString& fullName);
    // Children of the classes given (all mapped classes when empty), sorted like the embedded
    // network's: by name, letter case ignored. One search.
    QList<TLdapNode> Children(const TLdapNode& container, const QStringList& classes);
    // The values of a directory attribute, names of objects as full names; empty when none.
    QStringList Attribute(const TLdapNode& node, const QString& attribute);
    // All values in one modify; an empty value removes the attribute.
    void SetAttributes(const TLdapNode& node, const QList<std::pair<QString, QString>>& values);
    void RemoveChild(const TLdapNode& parent, const QString& shortName);
    // Whether the server would allow RemoveChild, nothing deleted: the delete sent with the No-Op
    // control where the server offers it (slapd), else decided from the security descriptors of
    // the entry and its parent (Active Directory). A server with neither is not asked.
    void CheckRemoveChild(const TLdapNode& parent, const QString& shortName);
    // A group with the logged-in user as its placeholder member (a group needs one): the first
    // member added replaces it in the same change, or keeps it when it is that user.
    // Given members (full names) and values (attribute, value), the group is added with them
    // instead, in the one add where the schema allows (a manager's rights take a second change).
    TLdapNode CreateGroup(const QString& fullName, const QStringList& members = {},
                          const QList<std::pair<QString, QString>>& values = {});
    QStringList Members(const TLdapNode& group); // full names, sorted
    QHash<QString, int> MemberCounts(const QString& container);
    // The members of every group in the container (full names, sorted), from one search.
    QHash<QString, QStringList> ContainerMembers(const QString& container);
    // Whether the server lets the bound user create an entry of the class in the container, where
    // the profile names the attribute it answers that in; nullopt otherwise.
    std::optional<bool> MayCreate(const QString& container, const QString& className);
    // Whether the server lets the bound user write the directory attribute of the entry, where
    // the profile names the attribute it answers that in; nullopt otherwise.
    std::optional<bool> MayWrite(const QString& entry, const QString& attribute);
    void AddMember(const TLdapNode& group, const TLdapNode& user);
    // The users in one modify.
    void AddMembers(const TLdapNode& group, const QList<TLdapNode>& users);
    void RemoveMember(const TLdapNode& group, const TLdapNode& user);

    std::optional<std::pair<QString, QString>> Lookup(const QString& fullName) override;
    QStringList SecurityEquivalents(const QString& userFullName) override;
    QByteArray Sid(const QString& fullName) override;
    QString NameOfSid(const QByteArray& sid) override;
    QList<QByteArray> LoginSids() override;
    // The logged-in user's login name for other servers (userPrincipalName, else sAMAccountName,
    // else uid, else the entry's name) and the password of a simple bind (empty for SASL logins):
    // the file servers log in as the same user. The password stays in memory.
    std::pair<QString, QString> LoginCredentials();

    TLdapStats Stats();
    void ResetStats();
    void DropCache();
    // Nested: while held, what was read answers until a change through this backend, however old.
    void HoldReads(bool hold);
    // A mark of the present moment; Fresh tells whether what was read at that mark may still
    // answer (the rule of the class comment).
    std::pair<qint64, quint64> Mark();
    bool Fresh(const std::pair<qint64, quint64>& mark);

private:
    struct TCached
    {
        TLdapNode Node;
        TLdapEntry Entry;
        QSet<QString> Requested; // lower-cased attributes the entry was read with
        qint64 At = 0;
    };
    QStringList ListingAttributes() const;
    QString ClassOf(const TLdapEntry& entry, bool topLevel) const;
    QString LoginDn();
    // Whether the operational attribute effective of the entry lists value (letter case ignored);
    // nullopt where effective is empty or the entry is not there.
    std::optional<bool> Lists(const QString& fullName, const QString& effective, const QString& value);
    // Throws the refusal the server would give a delete of child, read from the DACLs of child and
    // parent and the logged-in user's SIDs.
    void CheckDeleteByRights(const TLdapNode& child, const TLdapNode& parent);
    // The schemaIDGUID of a class, by its lDAPDisplayName.
    QByteArray ClassGuid(const QString& ldapClass);
    // The filter that finds the groups the user is in, nested ones included where the server knows
    // nesting: by the SIDs of her tokenGroups where the profile names them, else by member.
    QString GroupsFilter(const TLdapNode& user);
    // An account name for a new group that no entry of the domain has yet.
    QString FreeAccountName(const QString& name, const QString& entry);
    // The change of the group's security descriptor that gives its new manager (a DN; empty:
    // none) the schema's ManagerAccess and takes it from the one before.
    TLdapChange ManagerAce(const TLdapNode& group, const QString& manager);
    TLdapNode Remember(const TLdapEntry& entry, const QStringList& requested);
    const TCached* Fresh(const QString& fullName) const;
    bool Expired(qint64 readAt) const;
    // Whether an entry of that short name is below the container: while reads are held from one
    // listing of its names for the whole run, otherwise asked.
    bool HasChild(const TLdapNode& container, const QString& shortName);
    // The case-folded names of every entry directly in the container, each entry remembered, from
    // one search the first time while reads are held.
    const QSet<QString>& ChildNames(const TLdapNode& container);
    // The groups directly in the container with their member values, in one search; while reads
    // are held, each group's members answer its later reads.
    QList<std::pair<TLdapNode, QStringList>> GroupsWithMemberDns(const QString& container);
    QString LdapAttributeOf(const TLdapNode& node, const QString& attribute) const;
    bool IsNameAttribute(const QString& ldapAttribute) const;
    QStringList MemberDns(const TLdapNode& group, const TLdapEntry& entry) const;
    // The full names of DN values, sorted; values no full name can hold are left out.
    QStringList FullNames(const QStringList& dns);
    // After a write: values read before are stale; a removed entry (and what was below it) is gone.
    // memberships: whose groups changed is not known, and every user's are read again.
    void Changed(const QString& removed = QString(), bool memberships = true);
    // The groups of these new members are read again (of every user where one is a group).
    void ForgetEquivalents(const QList<TLdapNode>& members);

    std::recursive_mutex m_lock;
    quint64 m_changes = 0;
    int m_holds = 0;
    qint64 m_heldSince = 0; // when the outermost hold began
    TLdapNames m_names;
    TLdapConnection m_connection;
    TLdapNode m_login;
    QElapsedTimer m_clock;
    QHash<QString, TCached> m_cache; // by TLdapNames::Key of the full name
    // The DNs of names met as values (owners, members): whether such a name is an ou or a cn is
    // known then, so finding it takes one read.
    QHash<QString, QString> m_dnOfName;
    QHash<QString, QString> m_placeholders; // normalised group DN -> the placeholder member's DN
    QHash<QString, std::pair<qint64, QStringList>> m_equivalents; // by user key
    QHash<QString, QByteArray> m_classGuids; // by lower-cased lDAPDisplayName
    // The RDN attribute the last entry found below a container was named by (by the container's
    // key): its siblings are asked for by it first, not by a candidate that fails.
    QHash<QString, QString> m_childRdns;
    // While reads are held: the lower-cased names below a container (by its key) from one listing,
    // so that a create in it needs no read of a name that is not there.
    QHash<QString, QSet<QString>> m_childNames;
};
