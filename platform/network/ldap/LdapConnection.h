// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/ldap/LdapNetwork.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

typedef struct ldap LDAP;

// One entry as a search returned it: attribute names lower-cased, values as sent (UTF-8).
struct TLdapEntry
{
    QString Dn;
    QHash<QString, QList<QByteArray>> Values;

    QStringList Texts(const QString& attribute) const;
    QString First(const QString& attribute) const;
};

// One change of a modify or one attribute of an add.
struct TLdapChange
{
    enum class TOp { Add, Delete, Replace } Op = TOp::Replace;
    QString Attribute;
    QStringList Values; // Replace without values removes the attribute
    QList<QByteArray> Binary {}; // values sent as they are (a security descriptor)
};

// A request control sent with a search: its OID, BER value (empty for none) and criticality.
struct TLdapControl
{
    QByteArray Oid;
    QByteArray Value;
    bool Critical = false;
};

// The German text of an LDAP result code for an operation on entry (a full name, or what the
// user knows it by); detail, the server's own words, follows after ": " when there is any.
QString LdapResultText(int code, const QString& entry, const QString& detail = QString());

// Whether a result code means the server could not be reached (rather than that it said no).
bool LdapLost(int code);

// Refuses a password over a connection that protects nothing, unless the configuration allows it.
void CheckBindProtection(const TLdapConfig& config);

// One connection to the directory server, logged in as the configured identity. A lost
// connection fails the operation with a clear error; the next operation connects and logs in
// again. The password lives only in this object.
class TLdapConnection
{
public:
    TLdapConnection(TLdapConfig config, QString bindDn, QString password);
    // The password of a simple bind, for the file servers' login as the same user; empty otherwise.
    const QString& Password() const { return m_password; }
    ~TLdapConnection();
    TLdapConnection(const TLdapConnection&) = delete;
    TLdapConnection& operator=(const TLdapConnection&) = delete;

    // Connects and logs in unless already connected.
    void Open();
    // The DN the server knows the session by; empty when the server does not say (Active
    // Directory has no "Who am I?") and the login named no DN.
    QString WhoAmI();
    // The name the login used: the bind DN or name of a simple bind, the SASL user of a ticket.
    QString LoginName();

    enum class TScope { Base, OneLevel, Subtree };
    // entry: how the user knows the search base, for messages. Paged when the configuration
    // says so; a result cut short by a server limit throws, naming the limit.
    QList<TLdapEntry> Search(const QString& base, TScope scope, const QString& filter, const QStringList& attributes,
                             const QString& entry, const QList<TLdapControl>& controls = {});
    // A base read; nullopt when there is no such entry.
    std::optional<TLdapEntry> Read(const QString& dn, const QStringList& attributes, const QString& entry,
                                   const QList<TLdapControl>& controls = {});
    // Whether the server's root DSE lists the control among its supportedControl (read once).
    bool Supports(const QString& controlOid);
    // An attribute of the root DSE (schemaNamingContext ...), read once; empty when not given.
    QString RootDse(const QString& attribute);
    void Add(const QString& dn, const QList<TLdapChange>& attributes, const QString& entry);
    // Throws with the result code in Code() for callers that explain single codes themselves.
    void Modify(const QString& dn, const QList<TLdapChange>& changes, const QString& entry);
    void Delete(const QString& dn, const QString& entry);
    // The delete sent with the No-Op control (critical, so that a server without it refuses
    // rather than deletes): the server checks access and the entry as for the delete and answers
    // without deleting. Throws as Delete for a refusal.
    void CheckDelete(const QString& dn, const QString& entry);

    const TLdapConfig& Config() const { return m_config; }
    TLdapStats Stats;
    // While set, searches and modifies carry Active Directory's SD flags control for the DACL
    // alone: nTSecurityDescriptor is read and written without the owner and audit parts, which a
    // user who may change an object's rights may still not touch.
    bool DaclOnly = false;

private:
    void Bind();
    void Close();
    const TLdapEntry& RootEntry();
    // Throws for a failed result; a lost server closes the connection first.
    void Check(int code, const QString& entry, const QString& detail = QString());
    QString Diagnostic();

    TLdapConfig m_config;
    QString m_bindDn;
    QString m_password;
    LDAP* m_ld = nullptr;
    std::optional<TLdapEntry> m_rootDse;
};

// A refusal by the server, with its result code.
class ELdapError : public EVelmoraError
{
public:
    ELdapError(int code, const QString& message)
        : EVelmoraError(message)
        , m_code(code)
    {
    }
    int Code() const { return m_code; }
    // Whether the server answered and said no (a right, a name, a schema rule): its result codes,
    // except a failed bind and the server's own limits and faults. Lost connections, timeouts and
    // the client library's own errors (codes below zero) are failures.
    bool Refused() const;
    bool Refusal() const override { return Refused(); }

private:
    int m_code;
};
