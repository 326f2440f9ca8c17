// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/Process.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sys/types.h>

struct TSambaDcOptions
{
    QString Realm = QStringLiteral("SCHULE.TEST");
    QString Domain = QStringLiteral("SCHULE"); // NetBIOS name of the domain
};

// A throwaway Samba Active Directory domain controller seeded from a network description (the JSON
// the embedded network takes).
//
// Mapping (the LDAP backend's AD profile names entries the same way): the tree is the domain, its
// base "DC=schule,DC=test" from the realm; the organisation SCHULE and every container below it
// are organizationalUnits (OU=SCHULE,DC=schule,DC=test, OU=Lehrer,OU=SCHULE,...); users are `user`
// entries CN=<name> with sAMAccountName = <name> (letter case kept; characters AD forbids as "_",
// see platform/network/ldap/ad/README.md) and userPrincipalName <account>@<realm in lower case>,
// groups global security `group` entries CN=<name>, sAMAccountName likewise, with member,
// managedBy (the "Owner") and description;
// Surname/Given Name/Full Name are sn/givenName/displayName. Every container that the description
// names in an "entryTrustees" gets a container group CN=<dotted name, "_" for ".">,CN=Users,<base>
// (CN=Lehrer_SCHULE) holding every user below it, and the entry rights are granted to it by
// platform/network/ldap/ad/delegate-projects.sh: on the projects OU the teachers create groups
// and manage those they made, each group's manager writes and deletes it; S is full control.
// Every user's password is Password(); Administrator's AdminPassword().
//
// Provisioned once per description and Samba version (samba-tool domain provision, velmora-ldif's
// seed through ldbadd, the delegation, a TLS certificate for the loopback addresses) into a
// template below /tmp/velmora-samba, made under a file lock so that parallel test processes share
// it; each instance copies it into a temporary folder below /tmp and runs `samba -i -M single` as
// our child on a loopback address of its own (127.0.0.2, 127.0.0.3 ...: two instances side by
// side), sent SIGTERM when the starting thread ends and ending by itself when our end of its
// standard input closes, so a killed test leaves no samba running.
//
// The DC also serves the share [daten] (ShareUrl()) for the projects volume through smbd.
//
// The DC needs root and a network namespace of its own (its ports 88, 389, 445, 636 never meet another
// test or a service of the machine): run the test binary through tests/support/in-netns.sh, which
// velmora_gtest(... NETNS ...) in cmake/VelmoraTesting.cmake sets as the test's launcher (ctest and
// gtest discovery). Every failure throws EVelmoraError with samba's output.
class TSambaDc
{
public:
    explicit TSambaDc(const QByteArray& descriptionJson, const TSambaDcOptions& options = {});
    // Stops samba and removes the folder.
    ~TSambaDc();
    TSambaDc(const TSambaDc&) = delete;
    TSambaDc& operator=(const TSambaDc&) = delete;

    // Samba and its tools are installed, we are root and in a network namespace with no interface
    // but loopback; otherwise the reason (tests skip with it), else empty.
    static QString Unavailable();
    static bool Available() { return Unavailable().isEmpty(); }

    QString Address() const { return m_address; } // "127.0.0.2"
    QString LdapsUri() const; // "ldaps://127.0.0.2"
    QString LdapUri() const; // "ldap://127.0.0.2", for StartTLS or SASL GSSAPI
    // Samba's privileged socket (private/ldap_priv/ldapi, root only): Samba offers no SASL EXTERNAL
    // there; an unbound connection reads as if bound, and writes nothing.
    QString LdapiUri() const;
    QString Base() const { return m_base; } // "DC=schule,DC=test"
    QString Realm() const { return m_options.Realm; }
    QString Tree() const { return m_tree; }
    static QString Password();
    static QString AdminPassword();
    // The CA of the DC's certificate (subject alternative names: the loopback addresses, localhost).
    QString CaFile() const;
    // The DN of an object of the description; name dotted or full.
    QString Dn(const QString& name) const;
    // "LDAPCONF=<folder>/ldap.conf" naming CaFile(): for OpenLDAP's tools and library.
    QStringList LdapEnvironment() const;

    // ldapsearch -LLL over LDAPS as Administrator, subtree, paged (AD's MaxPageSize is 1000).
    // No such base: empty. TSlapd::Values and TSlapd::Dns read the output.
    QByteArray Search(const QString& base, const QString& filter, const QStringList& attrs = {}) const;
    // ldapmodify over LDAPS as Administrator: the LDAP result code (0 done, 19 constraint
    // violation, ...); throws when the tool could not ask.
    int Modify(const QByteArray& ldif) const;

    // A Kerberos ticket for the user (dotted name or sAMAccountName) from this DC, in a credentials
    // cache in the folder: returns "KRB5_CONFIG=<folder>/krb5.conf" (the realm, KDC at Address())
    // and "KRB5CCNAME=FILE:<cache>". The DC accepts tickets for ldap/<Address()>, ldap/localhost
    // and cifs/<HostName()>; a GSSAPI bind over LDAPS goes unsigned, as on Windows DCs.
    QStringList Kinit(const QString& user) const;
    QString Krb5Config() const;

    // The file share [daten] on the DC (the projects volume): "smb://127.0.0.2/daten", its folder
    // Folder() + "/daten". Its root's ACL: see SetShareAcl() in SambaDc.cpp.
    QString ShareUrl() const;
    // smbclient on a share of the DC as user (sAMAccountName) with password, running commands
    // ("mkdir a; ls"); the password never on the command line.
    TToolResult Smbclient(const QString& user, const QString& password, const QString& commands,
                          const QString& share = QStringLiteral("daten")) const;
    // The DC by a host name of its address ("dc-2.schule.test" for 127.0.0.2): Samba's clients
    // use Kerberos only towards a name, never an address; the DC accepts tickets for cifs/ of it.
    // UseHostName() makes the name resolve to Address() in this process and its children (a mount
    // namespace of their own whose /etc/hosts names it); call it while the process has one thread.
    QString HostName() const;
    void UseHostName() const;
    // smbcacls on path of [daten] as Administrator with args ("--set", "ACL:...").
    TToolResult Smbcacls(const QStringList& args, const QString& path) const;

    // Stops samba (stdin closed, SIGTERM, SIGKILL after a bound) and starts it again on the same
    // database and address: a DC gone in the middle of a session.
    void Stop();
    void Start();
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    QString Folder() const { return m_dir.path(); }

private:
    void Launch();
    void SetShareAcl();

    TSambaDcOptions m_options;
    QByteArray m_description;
    QString m_tree;
    QString m_base;
    QString m_address;
    QTemporaryDir m_dir;
    pid_t m_pid = 0;
    int m_stdin = -1; // our end of samba's standard input
};
