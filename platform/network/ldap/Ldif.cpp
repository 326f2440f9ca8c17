// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/ldap/Ldif.h"

#include "platform/core/Errors.h"
#include "platform/network/embedded/EmbeddedStore.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace {

// One described object, flattened out of the nesting. Load fills m_nodes with these depth-first,
// so each parent's index comes before its children's. Later passes reach an object by index or by
// the reference Resolve returns.
struct TNode
{
    QString Name;
    QString Class; // as the description spells it
    // The first LDAP class the schema maps Class to. It is written as objectClass, and an empty
    // mapping is refused while loading.
    QString LdapClass;
    // The path from the tree root, with a backslash before each name. Case-folded, it is the
    // object's key in m_index.
    QString FullName;
    // The RDN attribute of its class, the escaped name, then the parent's DN. Top-level objects
    // end in the base.
    QString Dn;
    // The object as described. "members", "attributes" and "entryTrustees" are read from it in
    // later passes, not while loading.
    QJsonObject Json;
    QStringList MemberOf; // DNs of the groups it is a member of, in description order
    QString Account; // sAMAccountName of a user or group on AD
};

// Case-insensitive equality with an ASCII literal. The description's class names and attribute
// keys compare without regard to letter case.
bool Is(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The attribute and the unescaped value of a DN's first RDN (RFC 4514 escapes).
std::pair<QString, QString> FirstRdn(const QString& dn)
{
    // Works on UTF-8 bytes, so a hex escape adds exactly one byte and multi-byte characters are
    // rebuilt by fromUtf8 at the end. For example "o=A\2Cb,dc=x" gives ("o", "A,b").
    const QByteArray utf8 = dn.toUtf8();
    QByteArray type;
    QByteArray value;
    bool inValue = false;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        // Every byte before the first "=" belongs to the attribute type. The type is trimmed at
        // the end; the value is not.
        if (!inValue) {
            if (c == '=')
                inValue = true;
            else
                type += c;
            continue;
        }
        // An unescaped "," or "+" ends the first RDN, so a multi-valued RDN yields only its first
        // value.
        if (c == ',' || c == '+')
            break;
        // A backslash before two hex digits stands for one byte; before anything else, the next
        // byte is taken literally.
        if (c == '\\' && i + 1 < utf8.size()) {
            bool hex = false;
            // The hex is read only when two bytes follow. For "\,a", toInt fails, hex stays false
            // and the comma is copied.
            const int byte = i + 2 < utf8.size() ? utf8.mid(i + 1, 2).toInt(&hex, 16) : 0;
            if (hex) {
                value += static_cast<char>(byte);
                i += 2;
            } else {
                value += utf8.at(++i);
            }
            continue;
        }
        value += c;
    }
    return {QString::fromUtf8(type).trimmed(), QString::fromUtf8(value)};
}

// Load must run first. Ldif, Trustees and Dn only read the nodes, index, memberships and accounts
// it builds. The schema is held by reference, so it must outlive the writer; each free function
// below keeps it on its own stack.
class TLdifWriter
{
public:
    // activeDirectory selects the ldbadd form: no base entry, accounts, container groups and no
    // memberOf. adPassword is read only in that form.
    TLdifWriter(const QString& base, const TLdapSchema& schema, const QString& passwordHash,
                const QString& adPassword = QString(), bool activeDirectory = false)
        : m_base(base)
        , m_schema(schema)
        , m_passwordHash(passwordHash)
        , m_adPassword(adPassword)
        , m_ad(activeDirectory)
    {
    }

    // The order of steps matters. Every object is indexed before memberships are resolved, since a
    // member may be described after its group. Folder trustees are gathered before accounts,
    // because container groups draw from the same pool of account names.
    void Load(const QByteArray& json)
    {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError)
            throw EVelmoraError(QStringLiteral("Die Netzbeschreibung ist fehlerhaft (%1): %2")
                                    .arg(embedded::TextPosition(json, error.offset), error.errorString()));
        if (!doc.isObject())
            throw EVelmoraError(QStringLiteral("Die Netzbeschreibung ist kein JSON-Objekt"));
        const QJsonObject root = doc.object();
        const QString tree = root.value(QLatin1String("tree")).toString();
        // A backslash in the tree name would split full names wrongly, and an empty one gives no
        // root.
        if (tree.isEmpty() || tree.contains(QLatin1Char('\\')))
            throw EVelmoraError(QStringLiteral("Netzbeschreibung: \"tree\" fehlt oder ist ungültig"));
        // A tree "T" gives the root NDS:\\T. An object Org below it gets NDS:\\T\Org as its full
        // name.
        m_treeRoot = QStringLiteral("NDS:\\\\") + tree;

        AddChildren(root.value(QLatin1String("objects")), m_treeRoot, m_base);
        // The file servers' trustees: a container among them needs its container group too when
        // the folders are on a share whose ACLs name accounts only.
        for (const QJsonValue& server : root.value(QLatin1String("servers")).toArray())
            for (const QJsonValue& volume : server[QLatin1String("volumes")].toArray())
                for (const QJsonValue& folder : volume[QLatin1String("folders")].toArray())
                    for (const char* key : {"trustees", "thisFolderOnly"})
                        m_folderTrustees += folder[QLatin1String(key)].toObject().keys();
        // Only groups may carry "members". Groups are handled in node order, so each member's
        // MemberOf lists its groups in description order.
        for (TNode& node : m_nodes)
            if (Is(node.Class, "Group"))
                CollectMembers(node);
            else if (node.Json.contains(QLatin1String("members")))
                throw EVelmoraError(
                    QStringLiteral("Netzbeschreibung: %1 ist keine Gruppe und kann keine Mitglieder haben")
                        .arg(node.FullName));
        // Accounts are assigned once every object and folder trustee is known, so clashes across
        // all of them are seen.
        if (m_ad)
            AssignAccounts();
    }

    QByteArray Ldif()
    {
        // The domain's own entry exists from the provisioning on.
        QByteArray out = m_ad ? QByteArray() : BaseEntry();
        // Each entry ends in a newline, so the extra "\n" before each later entry leaves the blank
        // line that separates LDIF entries. The first entry gets none.
        for (const TNode& node : m_nodes)
            out += (out.isEmpty() ? "" : "\n") + Entry(node);
        // Container groups come after every object. Their accounts were stored by node index in
        // AssignAccounts.
        if (m_ad)
            for (const qsizetype container : TrusteeContainers())
                out += '\n' + ContainerGroup(container);
        return out;
    }

    // "container DN<TAB>trustee DN<TAB>letters" per entry trustee; a container as trustee is its
    // container group (AD grants rights to accounts only).
    QByteArray Trustees()
    {
        // One line per entry trustee. An unknown trustee name throws, naming the object whose
        // entryTrustees hold it.
        QByteArray out;
        for (const TNode& node : m_nodes) {
            const QJsonObject trustees = node.Json.value(QLatin1String("entryTrustees")).toObject();
            for (auto it = trustees.begin(); it != trustees.end(); ++it) {
                const TNode& trustee = Resolve(it.key(), QStringLiteral("entryTrustees"), node.FullName);
                // Rights on AD go to accounts, so a container as trustee is replaced by the DN of
                // its container group. That group is written by Ldif in AD mode.
                const QString dn = IsContainer(trustee) ? ContainerGroupDn(trustee) : trustee.Dn;
                out += (node.Dn + QLatin1Char('\t') + dn + QLatin1Char('\t') + it.value().toString().toUpper()).toUtf8()
                    + '\n';
            }
        }
        return out;
    }

    // The empty role makes Resolve throw the shorter message without role and owner.
    QString Dn(const QString& name) { return Resolve(name, QString(), QString()).Dn; }

private:
    // Recurses once per nesting level. A missing "children" is undefined and gives no children;
    // any other non-array value, null included, throws.
    void AddChildren(const QJsonValue& children, const QString& parentName, const QString& parentDn)
    {
        if (!children.isUndefined() && !children.isArray())
            throw EVelmoraError(
                QStringLiteral("Netzbeschreibung: die Einträge unter %1 sind keine Liste").arg(parentName));
        for (const QJsonValue& value : children.toArray()) {
            if (!value.isObject())
                throw EVelmoraError(
                    QStringLiteral("Netzbeschreibung: ein Eintrag unter %1 ist kein Objekt").arg(parentName));
            TNode node;
            node.Json = value.toObject();
            node.Name = node.Json.value(QLatin1String("name")).toString();
            node.Class = node.Json.value(QLatin1String("class")).toString();
            node.FullName = parentName + QLatin1Char('\\') + node.Name;
            if (node.Name.isEmpty() || node.Name.contains(QLatin1Char('\\')))
                throw EVelmoraError(
                    QStringLiteral("Netzbeschreibung: ein Eintrag unter %1 hat keinen gültigen Namen").arg(parentName));
            node.LdapClass = m_schema.LdapClass(node.Class);
            if (node.LdapClass.isEmpty())
                throw EVelmoraError(QStringLiteral("Netzbeschreibung: %1 hat die Klasse \"%2\", für die es keine "
                                                   "LDAP-Objektklasse gibt")
                                        .arg(node.FullName, node.Class));
            // For example a User "a,b" below ou=U,o=O,dc=x gets cn=a\,b,ou=U,o=O,dc=x, assuming
            // the schema's RDN attribute for User is cn.
            node.Dn = m_schema.RdnAttribute(node.Class) + QLatin1Char('=') + LdapEscapeDnValue(node.Name)
                + QLatin1Char(',') + parentDn;
            // Duplicates are found without regard to letter case, so "Unit" and "unit" under the
            // same parent clash.
            const QString key = node.FullName.toCaseFolded();
            if (m_index.contains(key))
                throw EVelmoraError(QStringLiteral("Netzbeschreibung: %1 ist doppelt beschrieben").arg(node.FullName));
            // The size before push_back is the index the new node will have.
            m_index.insert(key, m_nodes.size());
            const QJsonValue grandChildren = node.Json.value(QLatin1String("children"));
            // Copied before the move, which leaves node emptied.
            const QString fullName = node.FullName;
            const QString dn = node.Dn;
            // The parent is stored before its children are added, which keeps m_nodes
            // parents-first as the LDIF output needs.
            m_nodes.push_back(std::move(node));
            AddChildren(grandChildren, fullName, dn);
        }
    }

    // The object a dotted ("bauer.Lehrer.SCHULE") or full name of this tree names; role and
    // owner say where the name stands, for the message.
    TNode& Resolve(const QString& name, const QString& role, const QString& owner)
    {
        // A name holding a backslash is taken as a full name. A dotted name is reversed below the
        // root: "x.Unit.Org" in tree T gives NDS:\\T\Org\Unit\x.
        QString full;
        if (name.contains(QLatin1Char('\\'))) {
            full = name;
        } else {
            full = m_treeRoot;
            // Empty parts are skipped, so "x..Org" resolves like "x.Org".
            const QStringList parts = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                full += QLatin1Char('\\') + *it;
        }
        const auto found = m_index.constFind(full.toCaseFolded());
        // An empty name is refused outright. Only Dn passes an empty role, and it gets the message
        // without role and owner.
        if ((name.isEmpty() || found == m_index.constEnd()) && role.isEmpty())
            throw EVelmoraError(QStringLiteral("Netzbeschreibung: %1 existiert nicht").arg(name));
        if (name.isEmpty() || found == m_index.constEnd())
            throw EVelmoraError(
                QStringLiteral("Netzbeschreibung: %1 (%2 von %3) existiert nicht").arg(name, role, owner));
        // The reference stays valid because m_nodes only grows inside AddChildren, before any
        // Resolve runs.
        return m_nodes[*found];
    }

    // Records each membership twice: the member DN under the group, and the group DN on the
    // member. A non-string entry becomes an empty name, which Resolve refuses.
    void CollectMembers(TNode& group)
    {
        const QJsonValue members = group.Json.value(QLatin1String("members"));
        if (!members.isUndefined() && !members.isArray())
            throw EVelmoraError(
                QStringLiteral("Netzbeschreibung: \"members\" von %1 ist keine Liste").arg(group.FullName));
        QSet<QString> seen;
        for (const QJsonValue& value : members.toArray()) {
            TNode& member = Resolve(value.toString(), QStringLiteral("Mitglied"), group.FullName);
            // Duplicates compare by case-folded DN, so a member named once dotted and once in full
            // is listed once.
            if (seen.contains(member.Dn.toCaseFolded()))
                continue;
            seen.insert(member.Dn.toCaseFolded());
            // Keyed by the exact DN; Entry looks it up with the same node.Dn.
            m_members[group.Dn].append(member.Dn);
            member.MemberOf.append(group.Dn);
        }
        // A group on AD may be empty.
        if (!seen.isEmpty() || m_ad)
            return;
        // groupOfNames needs a member: an empty group holds its owner, as a group made by the
        // program holds its creator.
        const QString owner = AttributeValue(group, "Owner");
        if (owner.isEmpty())
            throw EVelmoraError(QStringLiteral("Netzbeschreibung: die Gruppe %1 hat weder Mitglieder noch einen "
                                               "\"Owner\"; eine Gruppe auf dem LDAP-Server braucht ein Mitglied")
                                    .arg(group.FullName));
        TNode& member = Resolve(owner, QStringLiteral("Owner"), group.FullName);
        m_members[group.Dn].append(member.Dn);
        member.MemberOf.append(group.Dn);
    }

    // The first key matching without regard to case, in the object's iteration order. Non-string
    // values give an empty string here; Entry checks the types when it writes.
    static QString AttributeValue(const TNode& node, const char* attribute)
    {
        const QJsonObject attributes = node.Json.value(QLatin1String("attributes")).toObject();
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            if (Is(it.key(), attribute))
                return it.value().toString();
        return QString();
    }

    // An unmapped attribute throws and names the object, so nothing is written without a target
    // attribute.
    QString LdapAttribute(const QString& directoryAttribute, const TNode& node) const
    {
        const QString attribute = m_schema.LdapAttribute(directoryAttribute);
        if (attribute.isEmpty())
            throw EVelmoraError(QStringLiteral("Netzbeschreibung: das Attribut \"%1\" von %2 hat keine "
                                               "Entsprechung auf dem LDAP-Server")
                                    .arg(directoryAttribute, node.FullName));
        return attribute;
    }

    // Only bases starting with dc=, o= or ou= can be made an entry. "dc=example,dc=org" gives
    // objectClass domain and "dc: example".
    QByteArray BaseEntry() const
    {
        const auto [type, value] = FirstRdn(m_base);
        QString objectClass;
        if (Is(type, "dc"))
            objectClass = QStringLiteral("domain");
        else if (Is(type, "o"))
            objectClass = QStringLiteral("organization");
        else if (Is(type, "ou"))
            objectClass = QStringLiteral("organizationalUnit");
        if (objectClass.isEmpty() || value.isEmpty())
            throw EVelmoraError(
                QStringLiteral("Die Basis \"%1\" beginnt nicht mit dc=, o= oder ou= und einem Wert").arg(m_base));
        return LdifLine(QStringLiteral("dn"), m_base) + LdifLine(QStringLiteral("objectClass"), QStringLiteral("top"))
            + LdifLine(QStringLiteral("objectClass"), objectClass) + LdifLine(type.toLower(), value);
    }

    QByteArray Entry(const TNode& node)
    {
        // The RDN value is repeated as an attribute, unescaped, because an LDIF entry must hold
        // the value its RDN names.
        QByteArray out = LdifLine(QStringLiteral("dn"), node.Dn)
            + LdifLine(QStringLiteral("objectClass"), QStringLiteral("top"))
            + LdifLine(QStringLiteral("objectClass"), node.LdapClass)
            + LdifLine(m_schema.RdnAttribute(node.Class), node.Name);
        const bool user = Is(node.Class, "User");
        const bool group = Is(node.Class, "Group");
        const QJsonValue attributesValue = node.Json.value(QLatin1String("attributes"));
        if (!attributesValue.isUndefined() && !attributesValue.isObject())
            throw EVelmoraError(
                QStringLiteral("Netzbeschreibung: \"attributes\" von %1 ist kein Objekt").arg(node.FullName));
        const QJsonObject attributes = attributesValue.toObject();
        bool hasSurname = false;
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            if (!it.value().isString())
                throw EVelmoraError(QStringLiteral("Netzbeschreibung: das Attribut \"%1\" von %2 ist kein Text")
                                        .arg(it.key(), node.FullName));
            QString value = it.value().toString();
            // Empty values are left out before anything else, so an empty "Surname" does not count
            // as one.
            if (value.isEmpty())
                continue;
            // The Owner's value is a description name and is written as the DN of the object it
            // names.
            if (Is(it.key(), "Owner"))
                value = Resolve(value, QStringLiteral("Owner"), node.FullName).Dn;
            hasSurname = hasSurname || Is(it.key(), "Surname");
            out += LdifLine(LdapAttribute(it.key(), node), value);
        }
        // A user without a non-empty Surname gets its own name as the mapped surname attribute.
        if (user && !hasSurname)
            out += LdifLine(LdapAttribute(QStringLiteral("Surname"), node), node.Name);
        // Includes the Owner placed in an otherwise empty group by CollectMembers.
        if (group)
            for (const QString& member : m_members.value(node.Dn))
                out += LdifLine(LdapAttribute(QStringLiteral("Member"), node), member);
        // AD mode stops here. The server keeps memberOf itself, and the password goes in as
        // unicodePwd instead of userPassword.
        if (m_ad)
            return out + AdAccount(node, user, group);
        // Memberships are written on the member's own entry, one line per group, in MemberOf
        // order.
        for (const QString& groupDn : node.MemberOf)
            out += LdifLine(LdapAttribute(QStringLiteral("Group Membership"), node), groupDn);
        if (user && !m_passwordHash.isEmpty())
            out += LdifLine(QStringLiteral("userPassword"), m_passwordHash);
        return out;
    }

    // What makes a user or group an account of the domain; memberOf is the server's own.
    QByteArray AdAccount(const TNode& node, bool user, bool group) const
    {
        // Containers get no account lines.
        if (!user && !group)
            return QByteArray();
        QByteArray out = LdifLine(QStringLiteral("sAMAccountName"), node.Account);
        if (group)
            return out + LdifLine(QStringLiteral("groupType"), QString::number(kGlobalSecurityGroup));
        out += LdifLine(QStringLiteral("userPrincipalName"), node.Account + QLatin1Char('@') + DnsDomain(m_base));
        if (m_adPassword.isEmpty())
            return out;
        // unicodePwd: the password in double quotes, UTF-16LE; a normal account, enabled.
        const QString quoted = QLatin1Char('"') + m_adPassword + QLatin1Char('"');
        // The string's 16-bit code units are copied byte for byte, two bytes per unit. The value
        // is written with "::" and base64 directly, since it is bytes and not text for LdifLine.
        const QByteArray utf16(reinterpret_cast<const char*>(quoted.utf16()), quoted.size() * 2);
        return out + "unicodePwd:: " + utf16.toBase64() + '\n'
            + LdifLine(QStringLiteral("userAccountControl"), QString::number(kNormalAccount));
    }

    // Account names unique in the domain, in the form AD holds (as the backend makes them for new
    // groups): forbidden characters as "_", at most 20 characters, "~2", "~3" ... when taken.
    void AssignAccounts()
    {
        // Taken names are case-folded, so accounts that differ only in letter case count as the
        // same name.
        QSet<QString> taken;
        const auto assign = [&](const QString& name) {
            for (int n = 1;; ++n) {
                // The first try is the plain name, then "~2", "~3" and so on. Two users named
                // "Lee" in different units get "Lee" and "Lee~2". The loop ends only when a free
                // name is found.
                const QString account = m_schema.AccountName(name, n == 1 ? QString() : QStringLiteral("~%1").arg(n));
                if (!taken.contains(account.toCaseFolded())) {
                    taken.insert(account.toCaseFolded());
                    return account;
                }
            }
        };
        // Users and groups are named first, in node order, so they keep their plain names ahead of
        // any clashing container group.
        for (TNode& node : m_nodes)
            if (Is(node.Class, "User") || Is(node.Class, "Group"))
                node.Account = assign(node.Name);
        for (const qsizetype container : TrusteeContainers())
            m_containerAccounts.insert(container, assign(ContainerGroupName(m_nodes[container])));
    }

    static bool IsContainer(const TNode& node)
    {
        return Is(node.Class, "Organization") || Is(node.Class, "Organizational Unit");
    }

    // The containers that entryTrustees and then the folders' trustees name, in the order first named.
    std::vector<qsizetype> TrusteeContainers()
    {
        // The index comes from reference arithmetic against m_nodes.data(). std::find keeps the
        // first-named order and drops repeats.
        std::vector<qsizetype> containers;
        const auto add = [&](const QString& name, const QString& role, const QString& owner) {
            const qsizetype index = &Resolve(name, role, owner) - m_nodes.data();
            if (IsContainer(m_nodes[index])
                && std::find(containers.begin(), containers.end(), index) == containers.end())
                containers.push_back(index);
        };
        // Entry trustees first, then folder trustees. Both Ldif and AssignAccounts call this, so
        // they see the same containers.
        for (const TNode& node : m_nodes)
            for (const QString& name : node.Json.value(QLatin1String("entryTrustees")).toObject().keys())
                add(name, QStringLiteral("entryTrustees"), node.FullName);
        // The file servers check their own trustees; a name the objects lack is not this one's to refuse.
        for (const QString& name : std::as_const(m_folderTrustees))
            try {
                add(name, QStringLiteral("trustees"), QStringLiteral("servers"));
            } catch (const EVelmoraError&) {
            }
        return containers;
    }

    // "Lehrer_SCHULE" for NDS:\\TREE\SCHULE\Lehrer: the dotted name, "_" for ".".
    QString ContainerGroupName(const TNode& container) const
    {
        // Drops the root and its backslash, then reverses the path: NDS:\\T\Org\Unit gives
        // "Unit_Org".
        QStringList parts = container.FullName.mid(m_treeRoot.size() + 1).split(QLatin1Char('\\'));
        std::reverse(parts.begin(), parts.end());
        return parts.join(QLatin1Char('_'));
    }

    QString ContainerGroupDn(const TNode& container) const
    {
        // For example CN=Unit_Org,CN=Users,DC=example,DC=org.
        return QStringLiteral("CN=") + LdapEscapeDnValue(ContainerGroupName(container)) + QStringLiteral(",CN=Users,")
            + m_base;
    }

    // A global group of every user below the container, in the domain's Users container, outside
    // the school's tree.
    QByteArray ContainerGroup(qsizetype index) const
    {
        const TNode& container = m_nodes[index];
        const QString name = ContainerGroupName(container);
        QByteArray out = LdifLine(QStringLiteral("dn"), ContainerGroupDn(container))
            + LdifLine(QStringLiteral("objectClass"), QStringLiteral("group")) + LdifLine(QStringLiteral("cn"), name)
            + LdifLine(QStringLiteral("sAMAccountName"), m_containerAccounts.value(index))
            + LdifLine(QStringLiteral("groupType"), QString::number(kGlobalSecurityGroup))
            + LdifLine(QStringLiteral("description"), QStringLiteral("Alle Benutzer unter ") + container.FullName);
        // The trailing backslash restricts matches to objects below the container, so a sibling
        // "Org2" does not match "Org". Users at every depth below it match.
        const QString prefix = container.FullName.toCaseFolded() + QLatin1Char('\\');
        for (const TNode& node : m_nodes)
            if (Is(node.Class, "User") && node.FullName.toCaseFolded().startsWith(prefix))
                out += LdifLine(QStringLiteral("member"), node.Dn);
        return out;
    }

    // Written through QString::number as the signed decimal that groupType takes in LDIF.
    static constexpr qint64 kGlobalSecurityGroup = -2147483646; // 0x80000002
    static constexpr int kNormalAccount = 0x200;

    QString m_base;
    // A reference: the caller's schema must outlive the writer.
    const TLdapSchema& m_schema;
    QString m_passwordHash;
    QString m_adPassword;
    bool m_ad = false;
    // Set by Load. It prefixes every full name in m_index.
    QString m_treeRoot;
    std::vector<TNode> m_nodes; // parents before their children
    QHash<QString, qsizetype> m_index; // case-folded full name -> m_nodes
    QHash<QString, QStringList> m_members; // group DN -> member DNs
    QHash<qsizetype, QString> m_containerAccounts; // container -> its container group's account
    QStringList m_folderTrustees; // the dotted names the file servers' folders name as trustees
};

} // namespace

// RFC 2849 safety test on the UTF-8 bytes. " a", ":a" and non-ASCII values such as "Müller" are
// base64-encoded; an empty value gives "attribute: " with nothing after it.
QByteArray LdifLine(const QString& attribute, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    bool safe
        = utf8.isEmpty() || (utf8.front() != ' ' && utf8.front() != ':' && utf8.front() != '<' && utf8.back() != ' ');
    for (const char c : utf8)
        if (c == '\0' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) > 0x7f)
            safe = false;
    if (safe)
        return attribute.toUtf8() + ": " + utf8 + '\n';
    return attribute.toUtf8() + ":: " + utf8.toBase64() + '\n';
}

QByteArray DescriptionToLdif(const QByteArray& descriptionJson, const QString& base, const TLdapSchema& schema,
                             const QString& userPasswordHash)
{
    // Non-AD mode; userPasswordHash is written verbatim as each user's userPassword when it is not
    // empty.
    TLdifWriter writer(base, schema, userPasswordHash);
    writer.Load(descriptionJson);
    return writer.Ldif();
}

QByteArray DescriptionToAdLdif(const QByteArray& descriptionJson, const QString& base, const QString& password)
{
    // A local copy, because the writer keeps only a reference and must not outlive it.
    const TLdapSchema schema = AdSeedSchema();
    TLdifWriter writer(base, schema, QString(), password, true);
    writer.Load(descriptionJson);
    return writer.Ldif();
}

QByteArray DescriptionAdTrustees(const QByteArray& descriptionJson, const QString& base)
{
    // The same seed schema as DescriptionToAdLdif, so the trustee DNs match the entries it writes.
    const TLdapSchema schema = AdSeedSchema();
    TLdifWriter writer(base, schema, QString(), QString(), true);
    writer.Load(descriptionJson);
    return writer.Trustees();
}

TLdapSchema AdSeedSchema()
{
    // Starts from the defaults, replaces Classes wholesale and adds Owner as managedBy. Both
    // container classes map to organizationalUnit and are named by ou=.
    TLdapSchema s = TLdapSchema::Defaults();
    s.Classes = {
        {QStringLiteral("Organization"), QStringLiteral("organizationalUnit")},
        {QStringLiteral("Organizational Unit"), QStringLiteral("organizationalUnit")},
        {QStringLiteral("User"), QStringLiteral("user")},
        {QStringLiteral("Group"), QStringLiteral("group")},
    };
    s.OrganizationRdn = QStringLiteral("ou");
    s.Attributes.insert(QStringLiteral("Owner"), QStringLiteral("managedBy"));
    // The account attribute, length and forbidden characters come from the "ad" profile, so
    // AccountName spells seeded accounts by that profile's rules.
    const TLdapSchema ad = *TLdapSchema::Profile(QStringLiteral("ad"));
    s.AccountAttribute = ad.AccountAttribute;
    s.AccountLength = ad.AccountLength;
    s.AccountForbidden = ad.AccountForbidden;
    return s;
}

QString DnsDomain(const QString& base)
{
    QStringList labels;
    // Splits at every comma and keeps only parts whose type is dc, lower-cased:
    // "OU=x,DC=Example,DC=Org" gives "example.org".
    for (const QString& rdn : base.split(QLatin1Char(','))) {
        const qsizetype equals = rdn.indexOf(QLatin1Char('='));
        if (equals > 0 && rdn.left(equals).trimmed().compare(QLatin1String("dc"), Qt::CaseInsensitive) == 0)
            labels.append(rdn.mid(equals + 1).trimmed().toLower());
    }
    return labels.join(QLatin1Char('.'));
}

QString DescriptionDn(const QByteArray& descriptionJson, const QString& base, const TLdapSchema& schema,
                      const QString& name)
{
    // Load still checks the whole description, members included, so an invalid description throws
    // even when the name exists.
    TLdifWriter writer(base, schema, QString());
    writer.Load(descriptionJson);
    return writer.Dn(name);
}
