// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/ldap/LdapDirectory.h"

#include "platform/core/Errors.h"
#include "platform/network/ldap/AdSecurity.h"
#include "platform/network/ldap/SecurityDescriptor.h"

#include <algorithm>
#include <ldap.h>

namespace {

// Active Directory's LDAP_SERVER_SD_FLAGS_OID: which parts of nTSecurityDescriptor a read returns.
constexpr char kSdFlagsControl[] = "1.2.840.113556.1.4.801";

// How long what the server returned may answer reads; see the class comment.
constexpr qint64 kCacheMs = 5000;

using TGuard = std::lock_guard<std::recursive_mutex>;

// Builds the DN a simple bind uses; any other bind kind gets an empty string. A user that already
// reads as a DN is passed on unchanged. So is "user@REALM" when the schema has a login attribute.
// Anything else goes through the program's dotted form and its parts into a DN whose leaf uses
// LeafRdn.
QString BindDn(const TLdapConfig& config, const TLdapNames& names)
{
    if (config.Bind != TLdapConfig::TBind::Simple)
        return QString();
    const QString user = config.User.trimmed();
    // A backslash rules out the DN reading even when the name has an "=", so such a name goes on
    // to the conversion below.
    if (user.contains(QLatin1Char('=')) && !user.contains(QLatin1Char('\\')))
        return user; // a DN already
    if (!config.Schema.LoginAttribute.isEmpty() && user.contains(QLatin1Char('@')))
        return user; // a login name the server knows (user@REALM)
    return names.Dn(names.Parts(names.FromDotted(user)), config.Schema.LeafRdn);
}

// Orders nodes by short name regardless of case; Children sorts its result with it.
bool ByName(const TLdapNode& a, const TLdapNode& b)
{
    return a.ShortName().toUpper() < b.ShortName().toUpper();
}

// Orders full names regardless of case. FullNames sorts with it, so callers get names in this
// order and not in the server's.
bool ByFullName(const QString& a, const QString& b)
{
    return a.toUpper() < b.toUpper();
}

} // namespace

// m_connection's initializer calls BindDn with m_names, so m_names must be declared before
// m_connection in the class. Members are built in declaration order, not in the order written
// here.
TLdapDirectory::TLdapDirectory(TLdapConfig config, const QString& password)
    : m_names(config.Base, config.Tree, config.Schema)
    , m_connection(config, BindDn(config, m_names), password)
{
    // Every cache time stamp, hold start and Mark is a millisecond count from here.
    m_clock.start();
}

// Checks that the configured base exists, finds the DN the bind became, and requires it to be a
// user entry below the base. The result is kept in m_login, which CreateGroup, AddMembers,
// LoginSids, LoginCredentials and CheckDeleteByRights use, so Login must succeed before any of
// them.
void TLdapDirectory::Login()
{
    TGuard guard(m_lock);
    const TLdapConfig& config = m_connection.Config();
    // An empty optional here means the base is not there; reading objectClass alone is enough to
    // tell.
    if (!m_connection.Read(config.Base, {QStringLiteral("objectClass")}, m_names.TreeRoot()))
        throw EVelmoraError(
            QStringLiteral("Die Basis \"%1\" gibt es auf dem Verzeichnisserver %2 nicht").arg(config.Base, config.Uri));
    QString dn = m_connection.WhoAmI();
    // An empty answer from WhoAmI means the server gave none. LoginDn may also return empty, and
    // that empty DN then fails in FullName below.
    if (dn.isEmpty())
        dn = LoginDn();
    QString fullName;
    try {
        // FullName throws for a DN outside the base or a name the program cannot show. That
        // failure is reported as a mapping problem on the server rather than as a missing user.
        fullName = m_names.FullName(dn);
    } catch (const EVelmoraError&) {
        throw EVelmoraError(QStringLiteral("Die Anmeldung am Verzeichnisserver %1 gilt für \"%2\", keinen Benutzer "
                                           "unter %3 (authz-regexp des Servers prüfen)")
                                .arg(config.Uri, dn, config.Base));
    }
    const auto entry = m_connection.Read(dn, ListingAttributes(), fullName);
    if (!entry)
        throw EVelmoraError(QStringLiteral("Anmeldung: das Objekt %1 existiert nicht").arg(fullName));
    // Remembering with the listing attributes lets later Attribute calls on the login answer from
    // the cache for those attributes.
    m_login = Remember(*entry, ListingAttributes());
    // The class comes from ClassOf, so this needs the schema to map the login's objectClass to
    // "User".
    if (m_login.ClassName != QLatin1String("User"))
        throw EVelmoraError(QStringLiteral("Anmeldung: %1 ist kein Benutzer").arg(m_login.FullName));
}

// Returns the login name as given when it already contains "=". Otherwise the bare account is
// searched by LoginAttribute below the base, and "1.1" asks for DNs only. Exactly one hit is
// required: none or several give an empty string.
QString TLdapDirectory::LoginDn()
{
    // A server without "Who am I?" (Active Directory): the entry of the name the login used.
    const TLdapConfig& config = m_connection.Config();
    QString login = m_connection.LoginName();
    if (login.contains(QLatin1Char('=')))
        return login;
    // Drops a realm and a domain prefix. Example: "DOM\jdoe@REALM" becomes "DOM\jdoe" through the
    // first section, then "jdoe" through the last section after a backslash.
    login = login.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('\\'), -1);
    if (login.isEmpty() || config.Schema.LoginAttribute.isEmpty())
        return QString();
    // Only the value is escaped; the attribute name is taken from the schema as written.
    const QString filter = QStringLiteral("(%1=%2)").arg(config.Schema.LoginAttribute, LdapEscapeFilterValue(login));
    const QList<TLdapEntry> found = m_connection.Search(config.Base, TLdapConnection::TScope::Subtree, filter,
                                                        {QStringLiteral("1.1")}, m_names.TreeRoot());
    return found.size() == 1 ? found.first().Dn : QString();
}

// Only these three program classes count as containers. Find uses listings only for them while
// held, and CreateGroup refuses any other parent.
bool TLdapDirectory::IsContainer(const QString& className)
{
    return className == QLatin1String("Tree") || className == QLatin1String("Organization")
        || className == QLatin1String("Organizational Unit");
}

// The attribute set read with every listed or found entry. Remember stores it as what was
// requested, and Attribute answers from the cache only for attributes in it. Unmapped program
// attributes are skipped. Duplicates are removed because the schema may map two RDNs or program
// attributes to one LDAP name.
QStringList TLdapDirectory::ListingAttributes() const
{
    const TLdapSchema& s = m_connection.Config().Schema;
    QStringList attributes {QStringLiteral("objectClass"), s.OrganizationRdn, s.UnitRdn, s.LeafRdn};
    // What the pages read of every entry they list: a group's owner and description, a user's names.
    for (const char* name : {"Owner", "Description", "Surname", "Given Name"}) {
        const QString ldap = s.LdapAttribute(QLatin1String(name));
        if (!ldap.isEmpty())
            attributes.append(ldap);
    }
    attributes.removeDuplicates();
    return attributes;
}

// Picks the program class of an entry, and the schema mapping wins. topLevel lets the schema map
// entries directly below the tree root differently. Unmapped, the base entry itself is "Tree". Any
// other entry takes its last objectClass value other than "top", in the case the server sent it.
// An entry whose only class is "top" gets an empty class.
QString TLdapDirectory::ClassOf(const TLdapEntry& entry, bool topLevel) const
{
    const QStringList classes = entry.Texts(QStringLiteral("objectClass"));
    const QString mapped = m_connection.Config().Schema.DirectoryClass(classes, topLevel);
    if (!mapped.isEmpty())
        return mapped;
    if (TLdapNames::NormalizedDn(entry.Dn) == TLdapNames::NormalizedDn(m_names.Base()))
        return QStringLiteral("Tree");
    for (auto it = classes.rbegin(); it != classes.rend(); ++it)
        if (it->compare(QLatin1String("top"), Qt::CaseInsensitive) != 0)
            return *it;
    return QString();
}

TLdapNode TLdapDirectory::Remember(const TLdapEntry& entry, const QStringList& requested)
{
    const QString fullName = m_names.FullName(entry.Dn);
    // Top level means one backslash more than the tree root. Example: with a root holding one
    // backslash, a full name with two is top level and one with three is not.
    const bool topLevel = fullName.count(QLatin1Char('\\')) == m_names.TreeRoot().count(QLatin1Char('\\')) + 1;
    TLdapNode node {entry.Dn, fullName, ClassOf(entry, topLevel)};
    // operator[] creates the slot on a first read. Every field is rewritten, so attributes
    // requested by an earlier read but not by this one no longer count as known.
    TCached& cached = m_cache[TLdapNames::Key(node.FullName)];
    cached.Node = node;
    cached.Entry = entry;
    cached.Requested.clear();
    // Stored lower-cased, because Attribute and Members look up lower-cased LDAP names.
    for (const QString& attribute : requested)
        cached.Requested.insert(attribute.toLower());
    cached.At = m_clock.elapsed();
    return node;
}

// Returns the cached slot for a name only while Expired says it is still good. The pointer points
// into m_cache and is good only until that hash changes, for example through Remember. Callers
// copy from it before anything else touches the cache.
const TLdapDirectory::TCached* TLdapDirectory::Fresh(const QString& fullName) const
{
    const auto it = m_cache.constFind(TLdapNames::Key(fullName));
    if (it == m_cache.constEnd() || Expired(it->At))
        return nullptr;
    return &*it;
}

// A read older than kCacheMs expires, unless reads are held and the read came after the hold
// began. Example: a hold begins at 10000 ms. A read from 9000 still expires at 14000, and one from
// 12000 lasts as long as the hold. Once released, the read from 12000 expires at 17000, or at once
// if that time has passed.
bool TLdapDirectory::Expired(qint64 readAt) const
{
    // Held, what was read before the hold ages as ever: a refresh must not see an old copy.
    return (m_holds == 0 || readAt < m_heldSince) && m_clock.elapsed() - readAt >= kCacheMs;
}

// Drops cached security equivalents only for the users whose groups changed. A member that is not
// a user passes groups on to its own members, who are not known here, so then every entry is
// dropped.
void TLdapDirectory::ForgetEquivalents(const QList<TLdapNode>& members)
{
    for (const TLdapNode& member : members) {
        // A group joining another gives its own members that group.
        if (member.ClassName != QLatin1String("User")) {
            // After the first non-user member everything is gone already, so the rest of the loop
            // is skipped.
            m_equivalents.clear();
            return;
        }
        m_equivalents.remove(TLdapNames::Key(member.FullName));
    }
}

// Records a change for Mark and Fresh. It also makes every cached entry's values unknown while
// keeping the nodes, so Find still answers but Attribute and Members read again. A removed full
// name takes its own cached entry and everything below it out of the cache and out of the
// listings. A removal or a membership change drops all security equivalents.
void TLdapDirectory::Changed(const QString& removed, bool memberships)
{
    ++m_changes;
    // Which entries exist and what they are stays known; their values are read again.
    for (TCached& cached : m_cache)
        cached.Requested.clear();
    if (!removed.isEmpty()) {
        const QString key = TLdapNames::Key(removed);
        // The trailing backslash keeps siblings out: removing "A\B" drops "A\B\c" but not "A\BC".
        const QString below = key + QLatin1Char('\\');
        m_cache.removeIf(
            [&](const QHash<QString, TCached>::iterator it) { return it.key() == key || it.key().startsWith(below); });
        // The parent's key ends at the last backslash. For "a\b\c" it is "a\b", and the short name
        // taken out of its listing is "c".
        const QString parentKey = key.left(key.lastIndexOf(QLatin1Char('\\')));
        if (const auto names = m_childNames.find(parentKey); names != m_childNames.end())
            names->remove(key.mid(parentKey.size() + 1));
        m_childNames.removeIf([&](const QHash<QString, QSet<QString>>::iterator it) {
            return it.key() == key || it.key().startsWith(below);
        });
    }
    if (memberships || !removed.isEmpty())
        m_equivalents.clear();
}

// Resolves a full name to a node, trying each source in turn. An empty name gives the tree root
// without a read. Then come a fresh cache entry, the parent's listing while reads are held, and a
// DN learned by FullNames. Last come a DN built from the name with each RDN candidate and a DN
// below the parent's actual DN. Returns nothing when every read comes back empty; Parts may throw
// for a name the program cannot show.
std::optional<TLdapNode> TLdapDirectory::Find(const QString& fullName)
{
    TGuard guard(m_lock);
    const QStringList parts = m_names.Parts(fullName);
    if (parts.isEmpty())
        return TLdapNode {m_names.Base(), m_names.TreeRoot(), QStringLiteral("Tree")};
    if (const TCached* cached = Fresh(fullName))
        return cached->Node;
    const QString parentName = fullName.left(fullName.lastIndexOf(QLatin1Char('\\')));
    // Two or more parts means the parent is not the root. The recursive Find on the parent also
    // lists each level above once per hold.
    if (m_holds > 0 && parts.size() >= 2) {
        // Held, a container is listed once for the names asked below it (its users, its groups)
        // instead of a read each. A name the listing lacks is still read: the server may list
        // less than it lets the user read.
        const auto parent = Find(parentName);
        if (!parent)
            return std::nullopt;
        // The listing remembers every child, so the second Fresh normally succeeds. When it does
        // not, the reads below run just as they do outside a hold.
        if (IsContainer(parent->ClassName) && ChildNames(*parent).contains(parts.last().toCaseFolded()))
            if (const TCached* cached = Fresh(fullName))
                return cached->Node;
    }
    // m_dnOfName holds DNs the server returned as values (members, owners), under their full
    // names. A hint that no longer reads falls through to the guesses below.
    const auto hint = m_dnOfName.constFind(TLdapNames::Key(fullName));
    if (hint != m_dnOfName.constEnd()) {
        if (const auto entry = m_connection.Read(*hint, ListingAttributes(), fullName))
            return Remember(*entry, ListingAttributes());
    }
    // The last name is an ou or a cn below the top level: the server says which. Siblings are
    // mostly alike (the users of a class, the classes of a year), so the RDN that found the last
    // one is asked first.
    const QString parentKey = TLdapNames::Key(parentName);
    QStringList candidates = m_names.RdnCandidates(static_cast<int>(parts.size()));
    // Example: with candidates [A, B], if the previous child of this parent was found with B, B is
    // tried first. Alike siblings then need one read each.
    if (const auto known = m_childRdns.constFind(parentKey); known != m_childRdns.cend() && candidates.contains(*known))
        candidates.move(candidates.indexOf(*known), 0);
    // Records the RDN that worked for this parent before remembering the entry.
    const auto found = [&](const TLdapEntry& entry, const QString& rdn) {
        m_childRdns.insert(parentKey, rdn);
        return Remember(entry, ListingAttributes());
    };
    for (const QString& rdn : candidates) {
        const QString dn = m_names.Dn(parts, rdn);
        if (const auto entry = m_connection.Read(dn, ListingAttributes(), fullName))
            return found(*entry, rdn);
    }
    // A one-part name has no parent to look below.
    if (parts.size() < 2)
        return std::nullopt;
    // A container above may be named otherwise (an Active Directory's CN=Users): below its DN.
    const auto parent = Find(parentName);
    if (!parent)
        return std::nullopt;
    for (const QString& rdn : candidates) {
        const QString dn = TLdapNames::ChildDn(parent->Dn, rdn, parts.last());
        // When the parent's DN is the one the name would build anyway, this DN was already read in
        // the first loop and is skipped.
        if (TLdapNames::NormalizedDn(dn) == TLdapNames::NormalizedDn(m_names.Dn(parts, rdn)))
            continue; // asked already
        if (const auto entry = m_connection.Read(dn, ListingAttributes(), fullName))
            return found(*entry, rdn);
    }
    return std::nullopt;
}

// Outside a hold this is a Find, with its reads. While held it answers from the parent's listing
// alone, and unlike Find it takes a name the listing lacks as absent. Short names are compared
// case-folded.
bool TLdapDirectory::HasChild(const TLdapNode& container, const QString& shortName)
{
    if (m_holds == 0)
        return Find(container.FullName + QLatin1Char('\\') + shortName).has_value();
    return ChildNames(container).contains(shortName.toCaseFolded());
}

// Lists a container one level deep and keeps the case-folded short names under the container's
// key. They stay until the last hold ends or Changed removes the container. Each child is
// remembered on the way, so Find can answer for it from the cache. The returned reference lives
// inside m_childNames and is good only until that hash changes.
const QSet<QString>& TLdapDirectory::ChildNames(const TLdapNode& container)
{
    const QString key = TLdapNames::Key(container.FullName);
    auto names = m_childNames.find(key);
    if (names != m_childNames.end())
        return *names;
    QSet<QString> children;
    for (const TLdapEntry& entry :
         m_connection.Search(container.Dn, TLdapConnection::TScope::OneLevel, QStringLiteral("(objectClass=*)"),
                             ListingAttributes(), container.FullName)) {
        try {
            // Remember throws, through FullName, for a name the program cannot show; such an entry
            // is left out of the listing.
            children.insert(Remember(entry, ListingAttributes()).ShortName().toCaseFolded());
        } catch (const EVelmoraError&) {
            // A name the program cannot show cannot be asked for either.
        }
    }
    // insert returns an iterator to the stored set, so the reference returned points into the hash
    // and not to the local copy.
    return *m_childNames.insert(key, children);
}

// Find, but throwing a refusal instead of returning nothing.
TLdapNode TLdapDirectory::Get(const QString& fullName)
{
    if (auto node = Find(fullName))
        return *node;
    throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht").arg(fullName));
}

// Lists the children of a container that map to the given program classes, or to any mapped class
// when none are given. Classes without an LDAP mapping are dropped, and when none are left no
// search is made. Results are sorted by short name regardless of case.
QList<TLdapNode> TLdapDirectory::Children(const TLdapNode& container, const QStringList& classes)
{
    TGuard guard(m_lock);
    const TLdapSchema& schema = m_connection.Config().Schema;
    QStringList wanted;
    if (classes.isEmpty()) {
        for (auto it = schema.Classes.begin(); it != schema.Classes.end(); ++it)
            wanted.append(it.key());
    } else {
        for (const QString& c : classes)
            if (!schema.LdapClass(c.trimmed()).isEmpty())
                wanted.append(c.trimmed());
    }
    if (wanted.isEmpty())
        return {};
    // Example: LDAP classes a and b give "(|(objectClass=a)(objectClass=b))". A HiddenFilter
    // "(h=1)" turns this into "(&(|(objectClass=a)(objectClass=b))(!(h=1)))". HiddenFilter is
    // inserted as written, so it must be a whole parenthesised filter.
    QString filter = QStringLiteral("(|");
    for (const QString& c : wanted)
        for (const QString& ldapClass : schema.LdapClasses(c))
            filter += QStringLiteral("(objectClass=%1)").arg(LdapEscapeFilterValue(ldapClass));
    filter += QLatin1Char(')');
    if (!schema.HiddenFilter.isEmpty())
        filter = QStringLiteral("(&%1(!%2))").arg(filter, schema.HiddenFilter);
    const QList<TLdapEntry> entries = m_connection.Search(container.Dn, TLdapConnection::TScope::OneLevel, filter,
                                                          ListingAttributes(), container.FullName);
    QList<TLdapNode> result;
    result.reserve(entries.size());
    for (const TLdapEntry& entry : entries) {
        try {
            const TLdapNode node = Remember(entry, ListingAttributes());
            // Matching an objectClass does not settle the program class. ClassOf may map the entry
            // to a class not asked for, and such entries are dropped here.
            if (wanted.contains(node.ClassName, Qt::CaseInsensitive))
                result.append(node);
        } catch (const EVelmoraError&) {
            // A name the program cannot show (a "\" in it) is left out rather than misread.
        }
    }
    std::sort(result.begin(), result.end(), ByName);
    return result;
}

// Maps a program attribute to its LDAP name through the schema-wide mapping; the node is used only
// in the error. An unmapped attribute throws, so callers never get an empty name.
QString TLdapDirectory::LdapAttributeOf(const TLdapNode& node, const QString& attribute) const
{
    const QString ldap = m_connection.Config().Schema.LdapAttribute(attribute);
    if (ldap.isEmpty())
        throw EVelmoraError(QStringLiteral("Die Klasse %1 von %2 hat kein Attribut \"%3\"")
                                .arg(node.ClassName, node.FullName, attribute));
    return ldap;
}

// True for the LDAP attributes mapped from Owner, Member and Group Membership, compared regardless
// of case. Their values are shown and written as full names.
bool TLdapDirectory::IsNameAttribute(const QString& ldapAttribute) const
{
    const TLdapSchema& s = m_connection.Config().Schema;
    for (const char* name : {"Owner", "Member", "Group Membership"})
        if (s.LdapAttribute(QLatin1String(name)).compare(ldapAttribute, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Member DNs of a group, with the placeholder hidden. m_placeholders maps a normalized group DN to
// the member CreateGroup added only because the schema needs one. Both sides are normalized before
// comparing.
QStringList TLdapDirectory::MemberDns(const TLdapNode& group, const TLdapEntry& entry) const
{
    QStringList dns = entry.Texts(m_connection.Config().Schema.LdapAttribute(QStringLiteral("Member")));
    const auto placeholder = m_placeholders.constFind(TLdapNames::NormalizedDn(group.Dn));
    if (placeholder != m_placeholders.constEnd()) {
        // Until its first member is added, the group is as empty as a new group elsewhere.
        const QString key = TLdapNames::NormalizedDn(*placeholder);
        dns.erase(std::remove_if(dns.begin(), dns.end(),
                                 [&](const QString& dn) { return TLdapNames::NormalizedDn(dn) == key; }),
                  dns.end());
    }
    return dns;
}

// Reads one program attribute of a node. CN and Object Class come from the node without a server
// read. Otherwise the cache answers only when it is fresh and the attribute was requested in that
// read; else just this attribute is read. Member values lose the placeholder, and DN values come
// back as sorted full names.
QStringList TLdapDirectory::Attribute(const TLdapNode& node, const QString& attribute)
{
    TGuard guard(m_lock);
    if (attribute.compare(QLatin1String("CN"), Qt::CaseInsensitive) == 0)
        return {node.ShortName()};
    if (attribute.compare(QLatin1String("Object Class"), Qt::CaseInsensitive) == 0)
        return {node.ClassName};
    const QString ldap = LdapAttributeOf(node, attribute);
    TLdapEntry entry;
    const TCached* cached = Fresh(node.FullName);
    // Without the Requested check, an entry read without this attribute would look as if the
    // attribute had no value.
    if (cached && cached->Requested.contains(ldap.toLower())) {
        entry = cached->Entry;
    } else {
        const auto read = m_connection.Read(node.Dn, {ldap}, node.FullName);
        // An empty read means the entry has gone since the node was found.
        if (!read)
            throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht mehr").arg(node.FullName));
        entry = *read;
    }
    const bool members
        = ldap.compare(m_connection.Config().Schema.LdapAttribute(QStringLiteral("Member")), Qt::CaseInsensitive) == 0;
    QStringList values = members ? MemberDns(node, entry) : entry.Texts(ldap);
    if (!IsNameAttribute(ldap))
        return values;
    return FullNames(values);
}

// Turns DNs into full names and records each DN under its name in m_dnOfName, so a later Find
// reads that DN directly. DNs outside the tree or not showable are dropped, and the rest are
// sorted regardless of case.
QStringList TLdapDirectory::FullNames(const QStringList& dns)
{
    QStringList names;
    for (const QString& dn : dns) {
        try {
            const QString name = m_names.FullName(dn);
            m_dnOfName.insert(TLdapNames::Key(name), dn);
            names.append(name);
        } catch (const EVelmoraError&) {
            // An object outside the tree or with a name the program cannot show.
        }
    }
    std::sort(names.begin(), names.end(), ByFullName);
    return names;
}

// Writes program attributes of one node in a single modify, each as a replace. An empty value
// becomes a replace with no values, which in LDAP deletes the attribute. Name attributes take a
// full name, resolved by Get before anything is written, so an unknown name writes nothing. Member
// and Group Membership are refused here.
void TLdapDirectory::SetAttributes(const TLdapNode& node, const QList<std::pair<QString, QString>>& values)
{
    TGuard guard(m_lock);
    if (values.isEmpty())
        return;
    const TLdapSchema& schema = m_connection.Config().Schema;
    QList<TLdapChange> changes;
    for (const auto& [attribute, value] : values) {
        const QString ldap = LdapAttributeOf(node, attribute);
        if (ldap.compare(schema.LdapAttribute(QStringLiteral("Member")), Qt::CaseInsensitive) == 0
            || ldap.compare(schema.LdapAttribute(QStringLiteral("Group Membership")), Qt::CaseInsensitive) == 0)
            throw ERefusedError(
                QStringLiteral("\"%1\" von %2 ändert sich nur über Mitgliedschaften").arg(attribute, node.FullName));
        TLdapChange change {TLdapChange::TOp::Replace, ldap, {}};
        // Example: values [(Owner, "X"), (Owner, "")] end in one replace of the owner with no
        // values.
        if (!value.isEmpty())
            change.Values = {IsNameAttribute(ldap) ? Get(value).Dn : value};
        // The last value given for an attribute wins, as it would written one by one.
        changes.erase(
            std::remove_if(changes.begin(), changes.end(),
                           [&](const TLdapChange& c) { return c.Attribute.compare(ldap, Qt::CaseInsensitive) == 0; }),
            changes.end());
        changes.append(change);
    }
    const QString owner = schema.LdapAttribute(QStringLiteral("Owner"));
    const auto manager = std::find_if(changes.begin(), changes.end(), [&](const TLdapChange& c) {
        return c.Attribute.compare(owner, Qt::CaseInsensitive) == 0;
    });
    // When the owner changes and the schema gives managers rights, the group's DACL is rewritten
    // in the same modify. value(0) is empty when the owner is cleared; ManagerAce then only takes
    // away the previous manager's rights.
    const bool ace = schema.ManagerAccess != 0 && manager != changes.end();
    if (ace)
        changes.append(ManagerAce(node, manager->Values.value(0)));
    // The manager and her rights in one modify: both or neither.
    m_connection.DaclOnly = ace;
    // DaclOnly is reset on both paths, so no later call of the connection runs with it.
    try {
        m_connection.Modify(node.Dn, changes, node.FullName);
    } catch (...) {
        m_connection.DaclOnly = false;
        // After a failure, what the server holds is not known, so every cached value is read
        // again.
        Changed();
        throw;
    }
    m_connection.DaclOnly = false;
    // memberships is false here, so an attribute write leaves security equivalents as they were.
    Changed(QString(), false);
}

// Builds the replace of nTSecurityDescriptor that moves the manager's ACE from the group's current
// owner to manager. The descriptor and the owner are read with DaclOnly set, and an unreadable
// descriptor is refused as missing access. The SIDs of both accounts go to AdDaclWithManager
// together with ManagerAccess. The result becomes the change's binary value.
TLdapChange TLdapDirectory::ManagerAce(const TLdapNode& group, const QString& manager)
{
    const TLdapSchema& schema = m_connection.Config().Schema;
    const QString owner = schema.LdapAttribute(QStringLiteral("Owner"));
    const QString descriptor = QStringLiteral("nTSecurityDescriptor");
    m_connection.DaclOnly = true;
    std::optional<TLdapEntry> entry;
    try {
        entry = m_connection.Read(group.Dn, {descriptor, owner}, group.FullName);
    } catch (...) {
        m_connection.DaclOnly = false;
        throw;
    }
    m_connection.DaclOnly = false;
    // Values are keyed by lower-cased attribute name, hence toLower here and the lower-case
    // "objectsid" below.
    const QByteArray sd = entry ? entry->Values.value(descriptor.toLower()).value(0) : QByteArray();
    if (sd.isEmpty())
        throw ERefusedError(LdapResultText(LDAP_INSUFFICIENT_ACCESS, group.FullName,
                                           QStringLiteral("die Rechte der Gruppe sind nicht lesbar")));
    // A manager gone meanwhile has no ACE left to take; a new one must be an account.
    const auto sidOf = [&](const QString& dn, bool required) {
        // An empty DN gives an empty SID without a read. With required set, an empty SID is an
        // error.
        const auto account
            = dn.isEmpty() ? std::nullopt : m_connection.Read(dn, {QStringLiteral("objectSid")}, group.FullName);
        const QByteArray sid = account ? account->Values.value(QStringLiteral("objectsid")).value(0) : QByteArray();
        if (sid.isEmpty() && required)
            throw ERefusedError(
                QStringLiteral("%1 ist kein Konto der Domäne und kann %2 nicht verwalten").arg(dn, group.FullName));
        return sid;
    };
    // entry is set here, because an empty read leaves sd empty, which threw above. An empty owner
    // value gives an empty previous DN and so no old ACE to take away.
    const QString previous = QString::fromUtf8(entry->Values.value(owner.toLower()).value(0));
    return {TLdapChange::TOp::Replace,
            descriptor,
            {},
            {AdDaclWithManager(sd, sidOf(previous, false), sidOf(manager, !manager.isEmpty()), schema.ManagerAccess)}};
}

// Deletes a child by short name. A refused delete still calls Changed, since the server may have
// changed meanwhile. A successful one drops the child's placeholder record and prunes it and
// everything below it from the caches.
void TLdapDirectory::RemoveChild(const TLdapNode& parent, const QString& shortName)
{
    TGuard guard(m_lock);
    const auto child = Find(parent.FullName + QLatin1Char('\\') + shortName);
    if (!child)
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht in %2").arg(shortName, parent.FullName));
    try {
        m_connection.Delete(child->Dn, child->FullName);
    } catch (...) {
        Changed();
        throw;
    }
    m_placeholders.remove(TLdapNames::NormalizedDn(child->Dn));
    Changed(child->FullName);
}

// Tells whether deleting a child would be allowed, without deleting it. A server with the SD flags
// control and without No-Op is answered from the descriptors. Any other is asked through the
// connection's CheckDelete, and an unavailable-critical-extension answer lets the check pass.
// Unlike RemoveChild, a missing child is an EVelmoraError, not a refusal.
void TLdapDirectory::CheckRemoveChild(const TLdapNode& parent, const QString& shortName)
{
    TGuard guard(m_lock);
    const auto child = Find(parent.FullName + QLatin1Char('\\') + shortName);
    if (!child)
        throw EVelmoraError(QStringLiteral("Das Objekt %1 existiert nicht in %2").arg(shortName, parent.FullName));
    // slapd does not list the No-Op control among its supportedControl; Active Directory lists
    // its SD flags control and does not know No-Op.
    if (!m_connection.Supports(QString::fromLatin1(LDAP_CONTROL_NOOP))
        && m_connection.Supports(QString::fromLatin1(kSdFlagsControl))) {
        // The answer comes from the DACLs the login can read; no delete is sent.
        CheckDeleteByRights(*child, parent);
        return;
    }
    try {
        m_connection.CheckDelete(child->Dn, child->FullName);
    } catch (const ELdapError& e) {
        // A server with neither cannot be asked without deleting: the delete goes on, and a
        // refusal of the group comes after the folder is gone (README, "Before a project is deleted").
        if (e.Code() != LDAP_UNAVAILABLE_CRITICAL_EXTENSION)
            throw;
    }
}

// Allows the delete when the child's DACL grants DELETE to one of the login's SIDs, or the
// parent's DACL grants delete-child for the child's class. Both descriptors are read DACL-only
// through the control. A missing child ends as no such object, an unreadable descriptor as a
// refusal, and a lack of both rights as missing access.
void TLdapDirectory::CheckDeleteByRights(const TLdapNode& child, const TLdapNode& parent)
{
    // SD flags DACL only: SEQUENCE { INTEGER 4 }. Reading the DACL needs READ_CONTROL, which
    // authenticated users hold on groups and containers by default.
    const QList<TLdapControl> daclOnly {{QByteArray(kSdFlagsControl), AdDaclOnlyControlValue(), true}};
    const QString sdAttribute = QStringLiteral("nTSecurityDescriptor");
    const auto object
        = m_connection.Read(child.Dn, {sdAttribute, QStringLiteral("objectClass")}, child.FullName, daclOnly);
    if (!object)
        throw ELdapError(LDAP_NO_SUCH_OBJECT, LdapResultText(LDAP_NO_SUCH_OBJECT, child.FullName));
    // The parent may come back empty; the loop below refuses that case too.
    const auto container = m_connection.Read(parent.Dn, {sdAttribute}, parent.FullName, daclOnly);
    // Pointers avoid copying the entries. Both must carry a descriptor before either is parsed.
    for (const auto& [entry, node] : {std::pair {&object, &child}, std::pair {&container, &parent}}) {
        if (!*entry || (*entry)->Values.value(sdAttribute.toLower()).isEmpty())
            throw ERefusedError(QStringLiteral("Die Rechte an %1 sind für den angemeldeten Benutzer nicht lesbar; "
                                               "ohne sie wird %2 nicht gelöscht")
                                    .arg(node->FullName, child.FullName));
    }
    const QList<QByteArray> sids = LoginSids();
    if (sids.isEmpty())
        throw ERefusedError(QStringLiteral("Die Gruppen des angemeldeten Benutzers %1 sind nicht lesbar; ohne sie "
                                           "wird %2 nicht gelöscht")
                                .arg(m_login.FullName, child.FullName));
    if (DaclGrants(ParseSecurityDescriptor(object->Values.value(sdAttribute.toLower()).first()).Dacl, sids, kStdDelete))
        return;
    const QStringList classes = object->Texts(QStringLiteral("objectClass"));
    // The class GUID comes from the last objectClass value; a class with no objectClass values
    // gives an empty GUID.
    const QByteArray classGuid = classes.isEmpty() ? QByteArray() : ClassGuid(classes.last());
    if (DaclGrants(ParseSecurityDescriptor(container->Values.value(sdAttribute.toLower()).first()).Dacl, sids,
                   kAdsDeleteChild, classGuid))
        return;
    throw ELdapError(
        LDAP_INSUFFICIENT_ACCESS,
        LdapResultText(
            LDAP_INSUFFICIENT_ACCESS, child.FullName,
            QStringLiteral("weder das Recht zum Löschen der Gruppe noch das zum Löschen in %1").arg(parent.FullName)));
}

// The login's own SID and its tokenGroups, plus the two general SIDs. When the read returns no SID
// at all the list stays empty, so CheckDeleteByRights refuses rather than decide on the general
// SIDs alone. The mutex is recursive, so callers that already hold it may call this.
QList<QByteArray> TLdapDirectory::LoginSids()
{
    const TGuard lock(m_lock);
    const auto login
        = m_connection.Read(m_login.Dn, {QStringLiteral("objectSid"), QStringLiteral("tokenGroups")}, m_login.FullName);
    QList<QByteArray> sids;
    if (login)
        sids = login->Values.value(QStringLiteral("objectsid")) + login->Values.value(QStringLiteral("tokengroups"));
    // Every session holds Everyone and Authenticated Users besides its groups.
    if (!sids.isEmpty())
        sids << SidFromString(QStringLiteral("S-1-1-0")) << SidFromString(QStringLiteral("S-1-5-11"));
    return sids;
}

// Account name and password of the login. The name is the first non-empty value among the three
// attributes, in the order listed. When none is readable, the login's short name is used.
std::pair<QString, QString> TLdapDirectory::LoginCredentials()
{
    const TGuard lock(m_lock);
    const QStringList names {QStringLiteral("userPrincipalName"), QStringLiteral("sAMAccountName"),
                             QStringLiteral("uid")};
    const auto login = m_connection.Read(m_login.Dn, names, m_login.FullName);
    QString account = m_login.ShortName();
    for (const QString& name : names)
        if (login && !login->First(name).isEmpty()) {
            account = login->First(name);
            break;
        }
    return {account, m_connection.Password()};
}

// The objectSid of a named entry; empty when the name is not found or the entry has none.
QByteArray TLdapDirectory::Sid(const QString& fullName)
{
    const TGuard lock(m_lock);
    const std::optional<TLdapNode> node = Find(fullName);
    if (!node)
        return {};
    const auto entry = m_connection.Read(node->Dn, {QStringLiteral("objectSid")}, node->FullName);
    return entry ? entry->Values.value(QStringLiteral("objectsid")).value(0) : QByteArray();
}

// Finds the full name of the one entry below the base with this objectSid. Every byte is written
// as a two-digit hex escape, so bytes 0x01 0x05 become "\01\05". No hit, several hits or a name
// the program cannot show give an empty string.
QString TLdapDirectory::NameOfSid(const QByteArray& sid)
{
    const TGuard lock(m_lock);
    // A binary filter value: every byte escaped.
    QString escaped;
    for (const char byte : sid)
        escaped += QStringLiteral("\\%1").arg(quint8(byte), 2, 16, QLatin1Char('0'));
    const QList<TLdapEntry> found
        = m_connection.Search(m_names.Base(), TLdapConnection::TScope::Subtree,
                              QStringLiteral("(objectSid=%1)").arg(escaped), {QStringLiteral("1.1")}, m_names.Base());
    // Going through FullNames also records the DN for later Finds.
    return found.size() == 1 ? FullNames({found.first().Dn}).value(0) : QString();
}

// Looks up the schemaIDGUID of an LDAP class in the schema naming context, cached per lower-cased
// class name. A search that finds nothing caches an empty GUID, so that class is not searched
// again. A missing schemaNamingContext is not cached, so it is asked for on each call.
QByteArray TLdapDirectory::ClassGuid(const QString& ldapClass)
{
    const QString key = ldapClass.toLower();
    if (const auto it = m_classGuids.constFind(key); it != m_classGuids.cend())
        return *it;
    const QString schema = m_connection.RootDse(QStringLiteral("schemaNamingContext"));
    if (schema.isEmpty())
        return QByteArray();
    const QList<TLdapEntry> found = m_connection.Search(
        schema, TLdapConnection::TScope::OneLevel,
        QStringLiteral("(&(objectClass=classSchema)(lDAPDisplayName=%1))").arg(LdapEscapeFilterValue(ldapClass)),
        {QStringLiteral("schemaIDGUID")}, schema);
    const QByteArray guid
        = found.size() == 1 ? found.first().Values.value(QStringLiteral("schemaidguid")).value(0) : QByteArray();
    m_classGuids.insert(key, guid);
    return guid;
}

// Creates a group below an existing container in one add: class, RDN, members, owner, other
// values, the schema's fixed values, and a domain-wide account name when the schema has one. Every
// name is resolved first. When the schema needs a member and none is given, the login becomes a
// hidden placeholder member. An owner whose rights come with a modify is set after the add, and
// the group is deleted again if that fails.
TLdapNode TLdapDirectory::CreateGroup(const QString& fullName, const QStringList& members,
                                      const QList<std::pair<QString, QString>>& values)
{
    TGuard guard(m_lock);
    const QStringList parts = m_names.Parts(fullName);
    if (parts.isEmpty() || parts.last().trimmed().isEmpty())
        throw ERefusedError(QStringLiteral("Ungültiger Gruppenname %1").arg(fullName));
    const QString parentName = fullName.left(fullName.lastIndexOf(QLatin1Char('\\')));
    const TLdapNode parent = Get(parentName);
    if (!IsContainer(parent.ClassName))
        throw ERefusedError(QStringLiteral("%1 ist kein Container").arg(parent.FullName));
    const QString name = parts.last();
    const QString spelled = parent.FullName + QLatin1Char('\\') + name;
    // An ou of that name would be another DN on the server, but the same name to the program.
    if (HasChild(parent, name))
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert bereits").arg(spelled));
    const TLdapSchema& schema = m_connection.Config().Schema;
    // A NameLength of zero or less means no limit. With 64, a name of 65 characters is refused
    // before any write.
    if (schema.NameLength > 0 && name.size() > schema.NameLength)
        throw ERefusedError(QStringLiteral("Der Name \"%1\" ist zu lang: der Verzeichnisserver nimmt höchstens %2 "
                                           "Zeichen an")
                                .arg(name)
                                .arg(schema.NameLength));
    const QString dn = TLdapNames::ChildDn(parent.Dn, schema.LeafRdn, name);
    // The node carries the full name as the caller spelled it, below the parent's found name.
    const TLdapNode made {dn, spelled, QStringLiteral("Group")};
    QList<TLdapChange> attributes {
        {TLdapChange::TOp::Add, QStringLiteral("objectClass"), {schema.LdapClass(QStringLiteral("Group"))}},
        {TLdapChange::TOp::Add, schema.LeafRdn, {name}},
    };
    // Every name is found before anything is written: an unknown one makes nothing.
    QStringList memberDns;
    QList<TLdapNode> joining; // whose groups change
    for (const QString& member : members) {
        const TLdapNode node = Get(member);
        // A member named twice, or by two names for the same DN, is added once; DNs are compared
        // regardless of case.
        if (!memberDns.contains(node.Dn, Qt::CaseInsensitive)) {
            memberDns.append(node.Dn);
            joining.append(node);
        }
    }
    const bool placeholder = schema.GroupNeedsMember && memberDns.isEmpty();
    if (placeholder) {
        // placeholder is only true when there are no members, so these replace empty lists.
        memberDns = {m_login.Dn};
        joining = {m_login};
    }
    if (!memberDns.isEmpty())
        attributes.append({TLdapChange::TOp::Add, schema.LdapAttribute(QStringLiteral("Member")), memberDns});
    const QString owner = schema.LdapAttribute(QStringLiteral("Owner"));
    QList<std::pair<QString, QString>> afterwards;
    // Without an Owner value, the login becomes owner. An empty value clears it, and no owner is
    // written. With ManagerAccess the given owner is set afterwards, so until then the group is
    // owned by the login.
    QString ownerDn = m_login.Dn;
    for (const auto& [attribute, value] : values) {
        const QString ldap = LdapAttributeOf(made, attribute);
        if (ldap.compare(owner, Qt::CaseInsensitive) == 0 && schema.ManagerAccess != 0) {
            afterwards.append({attribute, value}); // the manager's rights go with a modify
        } else if (ldap.compare(owner, Qt::CaseInsensitive) == 0) {
            ownerDn = value.isEmpty() ? QString() : Get(value).Dn;
        } else if (!value.isEmpty()) {
            // Empty values are skipped because an add needs at least one value.
            attributes.append({TLdapChange::TOp::Add, ldap, {IsNameAttribute(ldap) ? Get(value).Dn : value}});
        }
    }
    if (!owner.isEmpty() && !ownerDn.isEmpty())
        attributes.append({TLdapChange::TOp::Add, owner, {ownerDn}});
    if (!schema.AccountAttribute.isEmpty())
        attributes.append({TLdapChange::TOp::Add, schema.AccountAttribute, {FreeAccountName(name, spelled)}});
    for (const auto& [attribute, value] : schema.GroupValues)
        attributes.append({TLdapChange::TOp::Add, attribute, {value}});
    try {
        m_connection.Add(dn, attributes, spelled);
    } catch (const ELdapError& e) {
        Changed();
        // The entry is free but its account name was taken meanwhile, somewhere in the domain.
        if ((e.Code() == LDAP_ALREADY_EXISTS || e.Code() == LDAP_CONSTRAINT_VIOLATION)
            && !schema.AccountAttribute.isEmpty() && !m_connection.Read(dn, {QStringLiteral("1.1")}, spelled))
            throw ERefusedError(QStringLiteral("Der Name %1 ist in der Domäne bereits vergeben (%2): %3")
                                    .arg(spelled, schema.AccountAttribute, e.message()));
        throw;
    } catch (...) {
        Changed();
        throw;
    }
    // Only the groups of the new members changed: the others' stay known.
    ForgetEquivalents(joining);
    // Only the joining users lose their cached equivalents; the add itself counts as a change
    // without memberships.
    Changed(QString(), false);
    // Recorded only after a successful add; from then on MemberDns and AddMembers treat the login
    // as the placeholder.
    if (placeholder)
        m_placeholders.insert(TLdapNames::NormalizedDn(dn), m_login.Dn);
    // Known to be there from now on; its values are read when asked.
    TCached& cached = m_cache[TLdapNames::Key(spelled)];
    // A fresh slot with nothing requested: Find answers from it for kCacheMs, while Attribute and
    // Members read the values from the server.
    cached = TCached();
    cached.Node = made;
    cached.Entry.Dn = dn;
    cached.At = m_clock.elapsed();
    // A listing not yet made is left alone; it will include the group when it is made.
    if (const auto names = m_childNames.find(TLdapNames::Key(parent.FullName)); names != m_childNames.end())
        names->insert(name.toCaseFolded());
    if (!afterwards.isEmpty()) {
        try {
            SetAttributes(made, afterwards);
        } catch (...) {
            // Whole or not at all; a group left behind carries the caller's marker.
            try {
                // RemoveChild's own failure is swallowed, so the caller sees the error from
                // SetAttributes.
                RemoveChild(parent, name);
            } catch (const std::exception&) {
            }
            throw;
        }
    }
    return made;
}

// Tries the account names with suffixes "", "~2", ... "~99" through AccountName. It returns the
// first that no entry below the base has, and refuses after 99 tries. Another writer may take the
// name between this search and the add; CreateGroup reports that case.
QString TLdapDirectory::FreeAccountName(const QString& name, const QString& entry)
{
    // Unique in the whole domain, not only in the container: the first free of name, name~2, ...
    const TLdapSchema& schema = m_connection.Config().Schema;
    for (int n = 1; n < 100; ++n) {
        const QString account = schema.AccountName(name, n == 1 ? QString() : QStringLiteral("~%1").arg(n));
        const QString filter = QStringLiteral("(%1=%2)").arg(schema.AccountAttribute, LdapEscapeFilterValue(account));
        if (m_connection
                .Search(m_names.Base(), TLdapConnection::TScope::Subtree, filter, {QStringLiteral("1.1")}, entry)
                .isEmpty())
            return account;
    }
    throw ERefusedError(QStringLiteral("Für %1 ist in der Domäne kein freier Kontoname (%2) mehr zu finden")
                            .arg(entry, schema.AccountAttribute));
}

// Member full names of a group, with the placeholder hidden. The cache may answer only while reads
// are held, for example with member values GroupsWithMemberDns stored. Outside a hold the members
// are always read.
QStringList TLdapDirectory::Members(const TLdapNode& group)
{
    TGuard guard(m_lock);
    const QString member = m_connection.Config().Schema.LdapAttribute(QStringLiteral("Member"));
    if (m_holds > 0) {
        const TCached* cached = Fresh(group.FullName);
        if (cached && cached->Requested.contains(member.toLower()))
            return FullNames(MemberDns(group, cached->Entry));
    }
    const auto entry = m_connection.Read(group.Dn, {member}, group.FullName);
    if (!entry)
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht mehr").arg(group.FullName));
    return FullNames(MemberDns(group, *entry));
}

// Lists every group one level below a container with its member DNs, placeholder hidden, in one
// search. Nodes are built directly with class "Group", not through ClassOf. While held, the member
// values are merged into the cache, so Members and Attribute answer without a read. The callers
// below take the lock.
QList<std::pair<TLdapNode, QStringList>> TLdapDirectory::GroupsWithMemberDns(const QString& container)
{
    const TLdapNode node = Get(container);
    const TLdapSchema& schema = m_connection.Config().Schema;
    const QString filter
        = QStringLiteral("(objectClass=%1)").arg(LdapEscapeFilterValue(schema.LdapClass(QStringLiteral("Group"))));
    const QString member = schema.LdapAttribute(QStringLiteral("Member"));
    QList<std::pair<TLdapNode, QStringList>> groups;
    for (const TLdapEntry& entry :
         m_connection.Search(node.Dn, TLdapConnection::TScope::OneLevel, filter, {member}, node.FullName)) {
        try {
            const TLdapNode group {entry.Dn, m_names.FullName(entry.Dn), QStringLiteral("Group")};
            groups.append({group, MemberDns(group, entry)});
            if (m_holds == 0)
                continue;
            // Kept beside what a listing read of the group: the members join its values.
            TCached& cached = m_cache[TLdapNames::Key(group.FullName)];
            // An empty Dn means operator[] just made the slot, and an expired slot is replaced. A
            // fresh one keeps its other values and gains the members.
            if (cached.Node.Dn.isEmpty() || Expired(cached.At)) {
                cached = TCached();
                cached.Node = group;
                cached.Entry.Dn = entry.Dn;
                cached.At = m_clock.elapsed();
            }
            cached.Entry.Values.insert(member.toLower(), entry.Values.value(member.toLower()));
            cached.Requested.insert(member.toLower());
        } catch (const EVelmoraError&) {
            // A name the program cannot show (a "\" in it) is left out rather than misread.
        }
    }
    return groups;
}

// Member count per group full name. The count is of DNs, so members that FullNames would drop
// still count here.
QHash<QString, int> TLdapDirectory::MemberCounts(const QString& container)
{
    TGuard guard(m_lock);
    QHash<QString, int> counts;
    for (const auto& [group, dns] : GroupsWithMemberDns(container))
        counts.insert(group.FullName, static_cast<int>(dns.size()));
    return counts;
}

// Member full names per group full name, each list sorted by FullNames.
QHash<QString, QStringList> TLdapDirectory::ContainerMembers(const QString& container)
{
    TGuard guard(m_lock);
    QHash<QString, QStringList> members;
    for (const auto& [group, dns] : GroupsWithMemberDns(container))
        members.insert(group.FullName, FullNames(dns));
    return members;
}

// Whether the effective-rights attribute lets the login create this class in the container;
// nothing when that cannot be told. Example: a mapping "a b" asks for "a".
std::optional<bool> TLdapDirectory::MayCreate(const QString& container, const QString& className)
{
    const TLdapSchema& schema = m_connection.Config().Schema;
    // The class a new entry gets is the first of the mapping's.
    return Lists(container, schema.ChildClassesAttribute, schema.LdapClass(className).section(QLatin1Char(' '), 0, 0));
}

// Whether the login may write this program attribute of the entry. Gives nothing for an unmapped
// attribute or when Lists cannot tell.
std::optional<bool> TLdapDirectory::MayWrite(const QString& entry, const QString& attribute)
{
    const TLdapSchema& schema = m_connection.Config().Schema;
    const QString ldapAttribute = schema.LdapAttribute(attribute);
    if (ldapAttribute.isEmpty())
        return std::nullopt;
    return Lists(entry, schema.WritableAttribute, ldapAttribute);
}

// Reads the computed attribute named by effective through a base search of one entry and says
// whether value is among its values, regardless of case. Gives nothing when the schema names no
// such attribute or the entry is not found. An attribute left out of the answer gives false.
std::optional<bool> TLdapDirectory::Lists(const QString& fullName, const QString& effective, const QString& value)
{
    TGuard guard(m_lock);
    if (effective.isEmpty())
        return std::nullopt;
    // An entry not there is for the caller's own read to say.
    const std::optional<TLdapNode> node = Find(fullName);
    if (!node)
        return std::nullopt;
    // AD leaves the attribute out when the user may do none of it there.
    for (const TLdapEntry& found : m_connection.Search(
             node->Dn, TLdapConnection::TScope::Base, QStringLiteral("(objectClass=*)"), {effective}, node->FullName)) {
        for (const QString& listed : found.Texts(effective))
            if (listed.compare(value, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

void TLdapDirectory::AddMember(const TLdapNode& group, const TLdapNode& user)
{
    AddMembers(group, {user});
}

// Adds users to a group in one modify. A placeholder is deleted in the same modify unless it is
// among the users, in which case it stays on as a real member. Either way no placeholder is
// recorded afterwards. A value already present fails the whole modify, reported with or without
// the user's name depending on how many users were given.
void TLdapDirectory::AddMembers(const TLdapNode& group, const QList<TLdapNode>& users)
{
    TGuard guard(m_lock);
    const QString member = m_connection.Config().Schema.LdapAttribute(QStringLiteral("Member"));
    const QString groupKey = TLdapNames::NormalizedDn(group.Dn);
    const QString placeholder = m_placeholders.value(groupKey);
    // The placeholder among them is a member already: not written, and no "already a member".
    QStringList dns;
    bool placeholderStays = false;
    for (const TLdapNode& user : users) {
        if (!placeholder.isEmpty() && TLdapNames::NormalizedDn(user.Dn) == TLdapNames::NormalizedDn(placeholder))
            placeholderStays = true;
        else
            dns.append(user.Dn);
    }
    // Example: a group with placeholder P is given only P. Nothing is written, and P stops being
    // hidden. An empty list does the same.
    if (dns.isEmpty()) {
        m_placeholders.remove(groupKey);
        Changed();
        return;
    }
    QList<TLdapChange> changes {{TLdapChange::TOp::Add, member, dns}};
    const bool placeholderLeaves = !placeholder.isEmpty() && !placeholderStays;
    if (placeholderLeaves)
        changes.append({TLdapChange::TOp::Delete, member, {placeholder}});
    try {
        m_connection.Modify(group.Dn, changes, group.FullName);
    } catch (const ELdapError& e) {
        Changed();
        if (e.Code() == LDAP_TYPE_OR_VALUE_EXISTS)
            throw ERefusedError(
                users.size() == 1
                    ? QStringLiteral("%1 ist bereits Mitglied der Gruppe %2")
                          .arg(users.first().FullName, group.FullName)
                    : QStringLiteral("Einer der Benutzer ist bereits Mitglied der Gruppe %1").arg(group.FullName));
        throw;
    }
    m_placeholders.remove(groupKey);
    // A placeholder that left means the login's groups changed too.
    ForgetEquivalents(placeholderLeaves ? users + QList<TLdapNode> {m_login} : users);
    Changed(QString(), false);
}

// Removes one member. The hidden placeholder is refused as no member, matching what Members shows.
// A value that is not present, and a schema that forbids removing the last member, come back as
// refusals with their own messages.
void TLdapDirectory::RemoveMember(const TLdapNode& group, const TLdapNode& user)
{
    TGuard guard(m_lock);
    const QString notMember = QStringLiteral("%1 ist kein Mitglied der Gruppe %2").arg(user.FullName, group.FullName);
    const auto placeholder = m_placeholders.constFind(TLdapNames::NormalizedDn(group.Dn));
    if (placeholder != m_placeholders.constEnd()
        && TLdapNames::NormalizedDn(*placeholder) == TLdapNames::NormalizedDn(user.Dn))
        throw ERefusedError(notMember);
    const QString member = m_connection.Config().Schema.LdapAttribute(QStringLiteral("Member"));
    try {
        m_connection.Modify(group.Dn, {{TLdapChange::TOp::Delete, member, {user.Dn}}}, group.FullName);
    } catch (const ELdapError& e) {
        Changed();
        if (e.Code() == LDAP_NO_SUCH_ATTRIBUTE)
            throw ERefusedError(notMember);
        if (e.Code() == LDAP_OBJECT_CLASS_VIOLATION)
            throw ERefusedError(QStringLiteral("%1 ist das letzte Mitglied der Gruppe %2 und kann nicht entfernt "
                                               "werden: eine Gruppe braucht mindestens ein Mitglied")
                                    .arg(user.FullName, group.FullName));
        throw;
    }
    ForgetEquivalents({user});
    Changed(QString(), false);
}

// The full name and class of a name, or nothing when it cannot be shown or is not found; unlike
// Get, it does not throw in those cases.
std::optional<std::pair<QString, QString>> TLdapDirectory::Lookup(const QString& fullName)
{
    TGuard guard(m_lock);
    try {
        m_names.Parts(fullName);
    } catch (const EVelmoraError&) {
        return std::nullopt;
    }
    const auto node = Find(fullName);
    if (!node)
        return std::nullopt;
    return std::make_pair(node->FullName, node->ClassName);
}

// Builds the filter for the groups of a user. With GroupSidsAttribute, the user's SIDs become an
// OR of objectSid matches, each byte hex-escaped. Without that attribute, or when the user has no
// values in it, the filter matches groups that list the user's DN as member.
QString TLdapDirectory::GroupsFilter(const TLdapNode& user)
{
    const TLdapSchema& schema = m_connection.Config().Schema;
    if (!schema.GroupSidsAttribute.isEmpty()) {
        const auto entry = m_connection.Read(user.Dn, {schema.GroupSidsAttribute}, user.FullName);
        const QList<QByteArray> sids
            = entry ? entry->Values.value(schema.GroupSidsAttribute.toLower()) : QList<QByteArray>();
        if (!sids.isEmpty()) {
            QString filter = QStringLiteral("(|");
            for (const QByteArray& sid : sids) {
                filter += QStringLiteral("(objectSid=");
                for (const char byte : sid)
                    filter += QStringLiteral("\\%1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
                filter += QLatin1Char(')');
            }
            return filter + QLatin1Char(')');
        }
    }
    // Where the server knows nesting, a group inside a group gives its members the outer one's rights.
    QString member = schema.LdapAttribute(QStringLiteral("Member"));
    // Example: member attribute m and rule r give "(m:r:=<DN>)", an extensible match.
    if (!schema.NestedMemberRule.isEmpty())
        member += QLatin1Char(':') + schema.NestedMemberRule + QLatin1Char(':');
    return QStringLiteral("(&(objectClass=%1)(%2=%3))")
        .arg(LdapEscapeFilterValue(schema.LdapClass(QStringLiteral("Group"))), member, LdapEscapeFilterValue(user.Dn));
}

// Returns the user, every group found by GroupsFilter and every container above the user up to the
// tree root. The list is cached per user under Expired's rules. Groups the program cannot show are
// left out.
QStringList TLdapDirectory::SecurityEquivalents(const QString& userFullName)
{
    TGuard guard(m_lock);
    const QString key = TLdapNames::Key(userFullName);
    const auto known = m_equivalents.constFind(key);
    if (known != m_equivalents.constEnd() && !Expired(known->first))
        return known->second;
    const TLdapNode user = Get(userFullName);
    QStringList names {user.FullName};
    for (const TLdapEntry& group : m_connection.Search(m_names.Base(), TLdapConnection::TScope::Subtree,
                                                       GroupsFilter(user), {QStringLiteral("1.1")}, user.FullName)) {
        try {
            names.append(m_names.FullName(group.Dn));
        } catch (const EVelmoraError&) {
        }
    }
    for (QString above = user.FullName; above.size() > m_names.TreeRoot().size();) {
        above.truncate(above.lastIndexOf(QLatin1Char('\\')));
        names.append(above);
    }
    m_equivalents.insert(key, {m_clock.elapsed(), names});
    return names;
}

// The connection's counters, read under the lock like every other use of the connection.
TLdapStats TLdapDirectory::Stats()
{
    TGuard guard(m_lock);
    return m_connection.Stats;
}

void TLdapDirectory::ResetStats()
{
    TGuard guard(m_lock);
    m_connection.Stats = TLdapStats();
}

// Makes every cached value unknown and bumps the change count, so every Mark taken before goes
// stale.
void TLdapDirectory::DropCache()
{
    TGuard guard(m_lock);
    Changed();
}

// Nested holds are counted. Only the first sets the hold start, and only the last release drops
// the listings. Extra releases are clamped at zero, so each hold must be paired with one release.
void TLdapDirectory::HoldReads(bool hold)
{
    TGuard guard(m_lock);
    // Released, what was read keeps its age: an old read expires at once.
    if (hold && m_holds == 0)
        m_heldSince = m_clock.elapsed();
    m_holds = std::max(0, m_holds + (hold ? 1 : -1));
    if (m_holds == 0)
        m_childNames.clear();
}

// A time and a change count for Fresh to compare against later.
std::pair<qint64, quint64> TLdapDirectory::Mark()
{
    TGuard guard(m_lock);
    return {m_clock.elapsed(), m_changes};
}

// True while no change has happened since the mark and its time has not expired under Expired's
// rules. A mark taken inside a hold therefore lasts as long as the hold.
bool TLdapDirectory::Fresh(const std::pair<qint64, quint64>& mark)
{
    TGuard guard(m_lock);
    return mark.second == m_changes && !Expired(mark.first);
}
