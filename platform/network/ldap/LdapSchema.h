// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// How the directory's classes and attributes are spelled on an LDAP server, and the rules of its
// naming: a profile. "openldap" (the default) suits OpenLDAP's standard schemas, "ad" an Active
// Directory; a client configuration may override single entries ("classes", "attributes").
// Names on the directory side compare without regard to letter case.
struct TLdapSchema
{
    // Directory class -> LDAP object class ("User" -> "inetOrgPerson"). Several classes separated
    // by blanks are all listed as that class; the first one is what a new entry gets.
    QHash<QString, QString> Classes;
    // Directory attribute -> LDAP attribute ("Surname" -> "sn").
    QHash<QString, QString> Attributes;
    // The naming attribute of each container class's entries, and of every other class ("cn").
    QString OrganizationRdn = QStringLiteral("o");
    QString UnitRdn = QStringLiteral("ou");
    QString LeafRdn = QStringLiteral("cn");
    // What the entries directly below the base may be named by, most likely first.
    QStringList TopRdns {QStringLiteral("o")};
    // A filter of entries listings leave out (objects only an expert's view shows); empty: none.
    QString HiddenFilter;
    // A group needs a member (groupOfNames): a new one starts with its creator.
    bool GroupNeedsMember = true;
    // The matching rule that also finds a user's groups through the groups it is in; empty: the
    // groups naming the user themselves.
    QString NestedMemberRule;
    // The constructed attribute of a user listing the SIDs of every security group she is in, nested
    // ones included (tokenGroups): her groups are then found by objectSid, where the matching rule
    // above makes the server walk every group of the domain. Empty: by the member filter.
    QString GroupSidsAttribute;
    // The domain-wide account name a new group needs beside its RDN; empty: none.
    QString AccountAttribute;
    int AccountLength = 0;
    QString AccountForbidden; // characters an account name cannot hold
    // The attribute a login name ("bauer", or "bauer@REALM" of a Kerberos ticket) is found by,
    // for a server that does not answer "Who am I?"; empty: none.
    QString LoginAttribute;
    // The longest RDN value the server takes; 0: no bound known.
    int NameLength = 0;
    // The rights a group's manager (the "Owner") gets by an ACE of her own in the group's security
    // descriptor, given whenever the program changes the manager; 0: the server's ACLs follow the
    // owner attribute themselves.
    quint32 ManagerAccess = 0;
    // Members asked for in ranges of this many ("member;range=0-1499"), the rest range by range;
    // 0: whole. Windows sends ranges unasked beyond MaxValRange, Samba only when asked.
    int MemberRange = 0;
    // The operational attribute listing the classes the bound user may create below an entry
    // (allowedChildClassesEffective); empty: the server does not tell.
    QString ChildClassesAttribute;
    // The operational attribute listing the attributes the bound user may write on an entry
    // (allowedAttributesEffective); empty: the server does not tell.
    QString WritableAttribute;
    // Values every new group gets ("groupType" of a global security group).
    QList<std::pair<QString, QString>> GroupValues;

    static TLdapSchema Defaults();
    // The profile of that name ("openldap", "ad"); nullopt for an unknown one.
    static std::optional<TLdapSchema> Profile(const QString& name);
    // The profile a client configuration's "profile" names (default "openldap") with the
    // overrides of its "classes" and "attributes" objects. Throws for an unknown profile.
    static TLdapSchema FromConfig(const QJsonObject& ldapConfig);

    // The LDAP class of a directory class (the first of several); empty when unmapped.
    QString LdapClass(const QString& directoryClass) const;
    // Every LDAP class listed as a directory class.
    QStringList LdapClasses(const QString& directoryClass) const;
    // The directory class of an entry's objectClass values; empty when none is mapped. Where two
    // directory classes share an LDAP class, an Organization only stands directly below the base.
    QString DirectoryClass(const QStringList& objectClasses, bool topLevel = true) const;
    // The LDAP attribute of a directory attribute; empty when unmapped.
    QString LdapAttribute(const QString& directoryAttribute) const;
    // The naming attribute of entries of a directory class.
    QString RdnAttribute(const QString& directoryClass) const;
    // The account name a new group of that name gets: forbidden characters as "_", cut to the
    // bound, blanks and dots at the end dropped. suffix (e.g. "~2") makes it unique.
    QString AccountName(const QString& name, const QString& suffix = QString()) const;
};

// An attribute value as it stands in a DN's RDN (RFC 4514): "," "+" "\"" "\\" "<" ">" ";" "=",
// a leading "#" or blank, a trailing blank and NUL are escaped.
QString LdapEscapeDnValue(const QString& value);
// An assertion value as it stands in a search filter (RFC 4515): "*" "(" ")" "\\" and NUL.
QString LdapEscapeFilterValue(const QString& value);
