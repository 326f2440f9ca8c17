// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/ldap/LdapSchema.h"

#include "platform/core/Errors.h"

#include <algorithm>

namespace {

// A linear, case-insensitive search; an unknown key yields an empty string, which callers read as
// "not mapped".
QString Lookup(const QHash<QString, QString>& map, const QString& key)
{
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    return QString();
}

// Each key may be spelled in any case; the default entry of that name is erased before the
// configured one is inserted, so the map never holds two spellings of one key.
void Override(QHash<QString, QString>& map, const QJsonObject& overrides)
{
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        // The configuration may spell a key in any case; it replaces the default of that name.
        for (auto m = map.begin(); m != map.end(); ++m)
            if (m.key().compare(it.key(), Qt::CaseInsensitive) == 0) {
                map.erase(m);
                break;
            }
        map.insert(it.key(), it.value().toString());
    }
}

} // namespace

// Directory class and attribute names mapped to their LDAP counterparts; a class value may list
// several LDAP classes separated by blanks.
TLdapSchema TLdapSchema::Defaults()
{
    TLdapSchema s;
    s.Classes = {
        {QStringLiteral("Organization"), QStringLiteral("organization")},
        {QStringLiteral("Organizational Unit"), QStringLiteral("organizationalUnit")},
        {QStringLiteral("User"), QStringLiteral("inetOrgPerson")},
        {QStringLiteral("Group"), QStringLiteral("groupOfNames")},
    };
    s.Attributes = {
        {QStringLiteral("Surname"), QStringLiteral("sn")},
        {QStringLiteral("Given Name"), QStringLiteral("givenName")},
        {QStringLiteral("Full Name"), QStringLiteral("displayName")},
        {QStringLiteral("Owner"), QStringLiteral("owner")},
        {QStringLiteral("Description"), QStringLiteral("description")},
        {QStringLiteral("Member"), QStringLiteral("member")},
        {QStringLiteral("Group Membership"), QStringLiteral("memberOf")},
        {QStringLiteral("Telephone Number"), QStringLiteral("telephoneNumber")},
        {QStringLiteral("Internet EMail Address"), QStringLiteral("mail")},
        {QStringLiteral("Title"), QStringLiteral("title")},
        {QStringLiteral("L"), QStringLiteral("l")},
        {QStringLiteral("CN"), QStringLiteral("cn")},
    };
    return s;
}

// An empty name, as a configuration without "profile" gives, selects the defaults; any name other
// than "openldap" or "ad", in any case, yields nullopt.
std::optional<TLdapSchema> TLdapSchema::Profile(const QString& name)
{
    if (name.isEmpty() || name.compare(QLatin1String("openldap"), Qt::CaseInsensitive) == 0)
        return Defaults();
    if (name.compare(QLatin1String("ad"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Active Directory: the school's top containers are OUs (the top one stands for the
    // Organization), built-in ones like CN=Users are containers; the owner is managedBy.
    TLdapSchema s = Defaults();
    // "Organizational Unit" lists two LDAP classes, so either class is recognised as an OU, while
    // LdapClass returns the first, "organizationalUnit".
    s.Classes = {
        {QStringLiteral("Organization"), QStringLiteral("organizationalUnit")},
        {QStringLiteral("Organizational Unit"), QStringLiteral("organizationalUnit container")},
        {QStringLiteral("User"), QStringLiteral("user")},
        {QStringLiteral("Group"), QStringLiteral("group")},
    };
    // insert replaces the default "Owner" mapping because the key is spelled the same.
    s.Attributes.insert(QStringLiteral("Owner"), QStringLiteral("managedBy"));
    s.OrganizationRdn = QStringLiteral("ou");
    s.TopRdns = {QStringLiteral("ou"), QStringLiteral("cn")};
    // What the domain's own tools hide; a computer is a user to the schema, not to the school.
    s.HiddenFilter = QStringLiteral("(|(showInAdvancedViewOnly=TRUE)(objectClass=computer))");
    s.GroupNeedsMember = false;
    s.NestedMemberRule = QStringLiteral("1.2.840.113556.1.4.1941"); // LDAP_MATCHING_RULE_IN_CHAIN
    s.GroupSidsAttribute = QStringLiteral("tokenGroups");
    s.AccountAttribute = QStringLiteral("sAMAccountName");
    s.LoginAttribute = s.AccountAttribute;
    s.AccountLength = 20; // the pre-Windows-2000 name
    s.AccountForbidden = QStringLiteral("\"/\\[]:;|=,+*?<>");
    s.NameLength = 64; // the upper range of cn
    s.GroupValues = {{QStringLiteral("groupType"), QStringLiteral("-2147483646")}}; // global, security
    // RPWPCRSDDTRCWD, as the creator has it: she may hand the group on in turn.
    s.MemberRange = 1500; // MaxValRange
    s.ChildClassesAttribute = QStringLiteral("allowedChildClassesEffective");
    s.WritableAttribute = QStringLiteral("allowedAttributesEffective");
    s.ManagerAccess = 0x10 | 0x20 | 0x100 | 0x10000 | 0x40 | 0x20000 | 0x40000;
    return s;
}

// The profile's schema comes first, then the configuration's "classes" and "attributes" maps
// override its entries key by key.
TLdapSchema TLdapSchema::FromConfig(const QJsonObject& ldapConfig)
{
    const QString profile = ldapConfig.value(QLatin1String("profile")).toString();
    std::optional<TLdapSchema> found = Profile(profile);
    if (!found)
        throw EVelmoraError(QStringLiteral("Unbekanntes Verzeichnisprofil \"%1\"").arg(profile));
    TLdapSchema s = *found;
    Override(s.Classes, ldapConfig.value(QLatin1String("classes")).toObject());
    Override(s.Attributes, ldapConfig.value(QLatin1String("attributes")).toObject());
    return s;
}

QString TLdapSchema::LdapClass(const QString& directoryClass) const
{
    // The first of the listed LDAP classes, or an empty string when the class is unknown, since
    // value(0) on an empty list returns an empty QString.
    return LdapClasses(directoryClass).value(0);
}

QStringList TLdapSchema::LdapClasses(const QString& directoryClass) const
{
    return Lookup(Classes, directoryClass).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Among the classes whose LDAP list shares a class with objectClasses, the first match is kept
// unless a later one fits topLevel; with the AD profile an organizationalUnit entry gives
// "Organization" at the top and "Organizational Unit" below it.
QString TLdapSchema::DirectoryClass(const QStringList& objectClasses, bool topLevel) const
{
    QString found;
    for (auto it = Classes.begin(); it != Classes.end(); ++it) {
        bool matches = false;
        for (const QString& c : it.value().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            matches = matches || objectClasses.contains(c, Qt::CaseInsensitive);
        if (!matches)
            continue;
        const bool organization = it.key().compare(QLatin1String("Organization"), Qt::CaseInsensitive) == 0;
        if (found.isEmpty() || organization == topLevel)
            found = it.key();
    }
    return found;
}

QString TLdapSchema::LdapAttribute(const QString& directoryAttribute) const
{
    return Lookup(Attributes, directoryAttribute);
}

// Any class other than the two container classes, such as User or Group, is named by LeafRdn.
QString TLdapSchema::RdnAttribute(const QString& directoryClass) const
{
    if (directoryClass.compare(QLatin1String("Organization"), Qt::CaseInsensitive) == 0)
        return OrganizationRdn;
    if (directoryClass.compare(QLatin1String("Organizational Unit"), Qt::CaseInsensitive) == 0)
        return UnitRdn;
    return LeafRdn;
}

// Characters in AccountForbidden and control characters become "_"; the name is cut so that name
// and suffix fit AccountLength, trailing blanks and dots and leading blanks are dropped, and an
// empty result becomes "_". With AccountLength 20 and suffix "2", "Anna/Meier." gives "Anna_Meier"
// plus "2", i.e. "Anna_Meier2".
QString TLdapSchema::AccountName(const QString& name, const QString& suffix) const
{
    QString account;
    for (const QChar c : name)
        account += AccountForbidden.contains(c) || c.unicode() < 0x20 ? QLatin1Char('_') : c;
    if (AccountLength > 0)
        account.truncate(std::max<qsizetype>(0, AccountLength - suffix.size()));
    while (account.endsWith(QLatin1Char(' ')) || account.endsWith(QLatin1Char('.')))
        account.chop(1);
    while (account.startsWith(QLatin1Char(' ')))
        account.remove(0, 1);
    if (account.isEmpty())
        account = QStringLiteral("_");
    return account + suffix;
}

QString LdapEscapeDnValue(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QChar(0)) {
            out += QLatin1String("\\00");
            continue;
        }
        const bool special = QStringView(u",+\"\\<>;=").contains(c);
        const bool leading = i == 0 && (c == QLatin1Char('#') || c == QLatin1Char(' '));
        const bool trailing = i == value.size() - 1 && c == QLatin1Char(' ');
        if (special || leading || trailing)
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString LdapEscapeFilterValue(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '*':
            out += QLatin1String("\\2a");
            break;
        case '(':
            out += QLatin1String("\\28");
            break;
        case ')':
            out += QLatin1String("\\29");
            break;
        case '\\':
            out += QLatin1String("\\5c");
            break;
        case 0:
            out += QLatin1String("\\00");
            break;
        default:
            out += c;
        }
    }
    return out;
}
