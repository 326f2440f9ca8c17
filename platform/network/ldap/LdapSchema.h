// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// How the directory's classes and attributes are spelled on an LDAP server. The defaults suit
// OpenLDAP's standard schemas; a client configuration may override single entries ("classes",
// "attributes"). Names on the directory side compare without regard to letter case.
struct TLdapSchema
{
    // Directory class -> LDAP object class ("User" -> "inetOrgPerson").
    QHash<QString, QString> Classes;
    // Directory attribute -> LDAP attribute ("Surname" -> "sn").
    QHash<QString, QString> Attributes;
    // The naming attribute of each container class's entries, and of every other class ("cn").
    QString OrganizationRdn = QStringLiteral("o");
    QString UnitRdn = QStringLiteral("ou");
    QString LeafRdn = QStringLiteral("cn");

    static TLdapSchema Defaults();
    // Defaults with the overrides of a client configuration's "classes" and "attributes" objects.
    static TLdapSchema FromConfig(const QJsonObject& ldapConfig);

    // The LDAP class of a directory class; empty when unmapped.
    QString LdapClass(const QString& directoryClass) const;
    // The directory class of an entry's objectClass values; empty when none is mapped.
    QString DirectoryClass(const QStringList& objectClasses) const;
    // The LDAP attribute of a directory attribute; empty when unmapped.
    QString LdapAttribute(const QString& directoryAttribute) const;
    // The naming attribute of entries of a directory class.
    QString RdnAttribute(const QString& directoryClass) const;
};

// An attribute value as it stands in a DN's RDN (RFC 4514): "," "+" "\"" "\\" "<" ">" ";" "=",
// a leading "#" or blank, a trailing blank and NUL are escaped.
QString LdapEscapeDnValue(const QString& value);
// An assertion value as it stands in a search filter (RFC 4515): "*" "(" ")" "\\" and NUL.
QString LdapEscapeFilterValue(const QString& value);
