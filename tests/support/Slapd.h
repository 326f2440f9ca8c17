// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/ldap/LdapNetwork.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sys/types.h>

struct TSlapdOptions
{
    int SizeLimit = 500; // entries per search, except paged searches
    // The dotted name of the user that SASL EXTERNAL over ldapi maps this process's uid to; empty:
    // such a bind stays anonymous-like (authenticated, no entry: read only).
    QString ExternalUser;
    QString Base = QStringLiteral("dc=schulnetz");
};

// A throwaway slapd of our own: the example configuration (platform/network/ldap/slapd/), seeded
// from a network description (the JSON the embedded network takes) with slapadd, listening on an
// ldapi socket and a loopback TCP port in a temporary folder below /tmp.
//
// slapd runs as our child in the foreground and is sent SIGTERM when the thread that started it
// ends (PR_SET_PDEATHSIG), so a crashed test leaves nothing running; start it from a thread that
// outlives it (the test's main thread). Every failure throws EVelmoraError with slapd's output.
class TSlapd
{
public:
    explicit TSlapd(const QByteArray& descriptionJson, const TSlapdOptions& options = {});
    // Stops slapd and removes the folder.
    ~TSlapd();
    TSlapd(const TSlapd&) = delete;
    TSlapd& operator=(const TSlapd&) = delete;

    // slapd, slapadd, slappasswd and ldapsearch are installed (tests skip without them).
    static bool Available();

    QString LdapiUri() const; // "ldapi://%2Ftmp%2Fvslapd-...%2Fldapi"
    QString TcpUri() const; // "ldap://127.0.0.1:<port>"
    QString Base() const { return m_options.Base; }
    QString Tree() const { return m_tree; }
    // Every seeded user's password (for a simple bind over TcpUri).
    static QString Password();
    // The DN an object of the description has on the server; name dotted or full.
    QString Dn(const QString& name) const;

    // Stops slapd (SIGTERM, SIGKILL after a bound) and starts it again on the same database and
    // the same addresses: a server gone in the middle of a session.
    void Stop();
    void Start();
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    QString Folder() const { return m_dir.path(); }

    // ldapsearch -LLL over ldapi as the manager (past every access rule and limit), subtree below
    // base; operational attributes such as memberOf only when named in attrs. No such base: empty.
    QByteArray Search(const QString& base, const QString& filter, const QStringList& attrs = {}) const;
    // ldapmodify as the manager (past every access rule): changes the tests make behind the
    // program's back. Throws with the tool's text when the server refuses.
    void Modify(const QByteArray& ldif) const;
    // The values of one attribute in Search's output, base64 values decoded, in order.
    static QStringList Values(const QByteArray& ldif, const QString& attribute);
    // The DNs in Search's output, in order.
    static QStringList Dns(const QByteArray& ldif) { return Values(ldif, QStringLiteral("dn")); }

    // Runs an OpenLDAP tool (ldapsearch, ldapmodify, ldapwhoami ...) to its end without the
    // machine's ldap.conf; returns its exit code.
    static int RunTool(const QString& program, const QStringList& args, QByteArray* out = nullptr,
                       QByteArray* err = nullptr);

    // A client configuration logging in as the user (dotted name) by simple bind over TcpUri,
    // unencrypted, which only a test server may allow.
    TLdapConfig Config(const QString& dottedUser) const;

private:
    void Launch();

    TSlapdOptions m_options;
    QByteArray m_description;
    QString m_tree;
    QString m_rootPassword;
    QTemporaryDir m_dir;
    int m_port = 0;
    pid_t m_pid = 0;
};
