// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/ldap/LdapSchema.h"

#include <QString>
#include <QStringList>

// Directory full names ("NDS:\\TREE\O\OU\CN") and the DNs of the same entries on the server
// ("cn=CN,ou=OU,o=O,<base>"). A DN is always built from escaped values and read with the
// library's parser, so no name can change which entry an operation touches. Names the program
// cannot show (a "\" in a value, several values in one RDN, binary values) are refused.
class TLdapNames
{
public:
    TLdapNames(QString base, QString tree, TLdapSchema schema);

    const QString& Base() const { return m_base; }
    // "NDS:\\" + tree.
    QString TreeRoot() const { return m_treeRoot; }

    // The names from the top level down of a full name in this tree ("[Root]" names the tree
    // root: no parts). Throws for another tree or a name that is no full name.
    QStringList Parts(const QString& fullName) const;
    // The DN of parts (not empty), the last one named by lastRdn, the levels above by "o" at the
    // top and "ou" below it. Throws when a value cannot stand in a DN.
    QString Dn(const QStringList& parts, const QString& lastRdn) const;
    // The DN of the entry value named by rdn right below parentDn (a DN the server gave). Throws
    // when the value cannot stand in a DN.
    static QString ChildDn(const QString& parentDn, const QString& rdn, const QString& value);
    // The naming attributes the entry of a depth (1 = below the tree root) may have, most
    // likely first for a container name: the profile's at the top (o), then ou or cn.
    QStringList RdnCandidates(int depth) const;
    // The full name of a DN at or below the base. Throws for a DN outside the base or one whose
    // values a full name cannot hold.
    QString FullName(const QString& dn) const;
    // A DN's comparison form: attribute types lower-cased, values decoded and case-folded.
    // Throws for a DN the library cannot parse.
    static QString NormalizedDn(const QString& dn);
    // A full name's comparison form: letter case ignored, "[Root]" and trailing "\" dropped.
    static QString Key(const QString& fullName);
    // The full name a dotted typeless name ("bauer.Lehrer.SCHULE") stands for, or fullName itself.
    QString FromDotted(const QString& name) const;

private:
    QString m_base;
    QString m_treeRoot;
    QString m_baseKey;
    int m_baseDepth = 0;
    TLdapSchema m_schema;
};
