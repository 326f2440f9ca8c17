// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/ldap/LdapSchema.h"

namespace {

QString Lookup(const QHash<QString, QString>& map, const QString& key)
{
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    return QString();
}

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

TLdapSchema TLdapSchema::FromConfig(const QJsonObject& ldapConfig)
{
    TLdapSchema s = Defaults();
    Override(s.Classes, ldapConfig.value(QLatin1String("classes")).toObject());
    Override(s.Attributes, ldapConfig.value(QLatin1String("attributes")).toObject());
    return s;
}

QString TLdapSchema::LdapClass(const QString& directoryClass) const
{
    return Lookup(Classes, directoryClass);
}

QString TLdapSchema::DirectoryClass(const QStringList& objectClasses) const
{
    for (auto it = Classes.begin(); it != Classes.end(); ++it)
        if (objectClasses.contains(it.value(), Qt::CaseInsensitive))
            return it.key();
    return QString();
}

QString TLdapSchema::LdapAttribute(const QString& directoryAttribute) const
{
    return Lookup(Attributes, directoryAttribute);
}

QString TLdapSchema::RdnAttribute(const QString& directoryClass) const
{
    if (directoryClass.compare(QLatin1String("Organization"), Qt::CaseInsensitive) == 0)
        return OrganizationRdn;
    if (directoryClass.compare(QLatin1String("Organizational Unit"), Qt::CaseInsensitive) == 0)
        return UnitRdn;
    return LeafRdn;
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
