// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/ldap/LdapSchema.h"

#include <QByteArray>
#include <QString>

// The directory part of a network description (the JSON the embedded network is created from,
// platform/network/embedded/demo/README.md) as LDIF for slapadd: the base entry, then every
// Organization, Organizational Unit, User and Group, each parent before its children.
//
// Names: Organization -> o=, Organizational Unit -> ou=, every other class -> cn=, below base.
// Users get cn and sn (the name when the description has no "Surname"); with userPasswordHash
// (e.g. "{SSHA}..." from slappasswd) every user gets it as userPassword. Groups get member
// (an empty group its "Owner", since groupOfNames needs one), owner and description; their members
// get memberOf, because slapadd bypasses the overlay that keeps it on a running server. Names in
// "members" and "Owner" are dotted or full names of objects of the same description. Attributes
// with an empty value are left out: a directory string cannot be empty.
//
// The servers, volumes and rights of the description are not part of the directory and are left
// out. Throws EVelmoraError naming the object at fault (a class or attribute without a mapping, a
// name that names nothing, an empty group without an owner, a base it cannot make an entry of).
QByteArray DescriptionToLdif(const QByteArray& descriptionJson, const QString& base, const TLdapSchema& schema,
                             const QString& userPasswordHash = QString());

// The DN DescriptionToLdif gives the object a dotted or full name of the description names.
// Throws EVelmoraError when the description has no such object.
QString DescriptionDn(const QByteArray& descriptionJson, const QString& base, const TLdapSchema& schema,
                      const QString& name);

// One LDIF line "attribute: value", or "attribute:: <base64>" when the value is no safe string
// (RFC 2849: non-ASCII, a control character, a leading blank, ":" or "<", a trailing blank).
QByteArray LdifLine(const QString& attribute, const QString& value);

// The same directory as LDIF for ldbadd on a freshly provisioned Active Directory database (Samba's
// private/sam.ldb, before the server starts), mapped by AdSeedSchema(): no base entry (the domain
// exists), Organization and Organizational Unit as organizationalUnit (OU=), users as user with
// sAMAccountName = the name as the AD profile's AccountName() spells it (unique in the domain: "~2"
// when taken), userPrincipalName = account@<DNS domain of base> and, with a password, unicodePwd and
// an enabled normal account; groups as global security groups (sAMAccountName likewise) with member
// and managedBy for the "Owner", empty groups allowed.
// memberOf is left to the server, which keeps it also for ldbadd. AD grants rights to accounts, not
// to containers: every container named in an "entryTrustees" or as a folder's trustee gets a container group,
// CN=<dotted name with "_" for ".">,CN=Users,<base> (e.g. CN=Lehrer_SCHULE), holding every user below it.
QByteArray DescriptionToAdLdif(const QByteArray& descriptionJson, const QString& base, const QString& password);
// The description's entry trustees for platform/network/ldap/ad/delegate-projects.sh --grants: one line
// "container DN<TAB>trustee DN<TAB>letters" each, a container as trustee named by its container group.
QByteArray DescriptionAdTrustees(const QByteArray& descriptionJson, const QString& base);
// The mapping DescriptionToAdLdif seeds with; DescriptionDn(..., AdSeedSchema(), name) names its DNs.
TLdapSchema AdSeedSchema();
// "schule.test" for "DC=schule,DC=test": the DC= parts of a base, joined by dots.
QString DnsDomain(const QString& base);
