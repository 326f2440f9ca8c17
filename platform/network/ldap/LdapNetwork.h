// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/controls/ComposedNetwork.h"
#include "platform/network/embedded/EmbeddedStore.h"
#include "platform/network/ldap/LdapSchema.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class TLdapDirectory;

// The "ldap" object of a client configuration: where the directory server is and how to log in.
struct TLdapConfig
{
    QString Uri; // ldapi://..., ldap://host:port or ldaps://host; several separated by blanks
    QString Base; // the naming context that is the tree root ("dc=schulnetz")
    QString Tree; // the tree's name in full names ("SCHULNETZ")
    // Gssapi: the Kerberos ticket of the session; Auto: that ticket when there is one, otherwise
    // a simple bind as User.
    enum class TBind { External, Simple, Gssapi, Auto } Bind = TBind::External;
    QString User; // simple bind: dotted name, full name, DN or login name (user@REALM) of the user
    bool StartTls = true; // simple bind over ldap://
    QString CaFile; // the certificates the server's must come from; empty: ldap.conf's TLS_CACERT
    bool AllowUnencrypted = false; // a password over a plain connection: test servers only
    bool PagedResults = true;
    int PageSize = 500;
    int TimeoutSeconds = 10;
    // Set for a server that passes writes on to another and learns of them by replication.
    int ReplicationWaitMs = 0;
    TLdapSchema Schema = TLdapSchema::Defaults();

    // Throws EVelmoraError naming configFile and the key at fault.
    static TLdapConfig FromJson(const QJsonObject& ldap, const QString& configFile);
};

// Operations sent to the server since the backend was made (or ResetStats).
struct TLdapStats
{
    int Searches = 0; // searches asked for; a paged search counts once
    int Adds = 0;
    int Modifies = 0;
    int Deletes = 0;
    int Binds = 0;
    int Pages = 0; // search requests sent: one per page of a paged search
    int Extended = 0; // extended operations: StartTLS, "Who am I?"
};

// The directory on an LDAP server, with any file servers (by default an embedded store whose
// rights checks ask this directory for a user's groups and containers). The server decides what
// the logged-in user may do; its refusals arrive as EVelmoraError with a German text naming the
// entry.
//
// Threads: the controls on the main thread, like every backend's; the directory itself is
// serialised by a lock, so the file-server half may ask it from the thread that uses it.
class TLdapBackend : public TComposedNetwork
{
public:
    TLdapBackend(std::shared_ptr<TLdapDirectory> directory, std::shared_ptr<embedded::TEmbeddedStore> files,
                 int replicationWaitMs = 0);
    // files: logged in as the directory's user, naming principals as this directory does.
    TLdapBackend(std::shared_ptr<TLdapDirectory> directory, std::shared_ptr<IFileServerBackend> files,
                 int replicationWaitMs = 0);
    ~TLdapBackend() override;

    std::unique_ptr<INWDir> CreateDir() override;
    std::unique_ptr<INWUsrGrp> CreateUsrGrp() override;
    std::unique_ptr<INWSess> CreateSess() override;
    QHash<QString, int> GroupMemberCounts(const QString& container) const override;
    std::optional<bool> MayCreateEntry(const QString& container, const QString& className) const override;
    int ReplicationWaitMs() const override { return m_replicationWaitMs; }

    // The logged-in user's full name.
    QString LoginName() const;
    TLdapStats Stats() const;
    void ResetStats();
    // Forgets what earlier reads returned, so that the next calls ask the server again.
    void DropCache();

private:
    std::shared_ptr<TLdapDirectory> m_directory;
    int m_replicationWaitMs = 0;
};

// Connects and logs in (password: simple bind only; held in memory, never written anywhere).
// Throws EVelmoraError when the server cannot be reached or refuses the login.
std::shared_ptr<TLdapBackend> CreateLdapNetwork(const TLdapConfig& config,
                                                std::shared_ptr<embedded::TEmbeddedStore> files,
                                                const QString& password = QString());

// Opens the file servers a client configuration names for a directory just logged in, whose users
// and groups they name; logged in as the directory's user. Throws EVelmoraError naming the file.
using TFileServerOpener = std::function<std::shared_ptr<IFileServerBackend>(
    const QString& configFile, const QJsonObject& config, const std::shared_ptr<TLdapDirectory>& directory)>;

// Opens the network a client configuration file with "directory": "ldap" names: the directory
// from its "ldap" object, the file servers by files, or without it from "database", "volumes" and
// "seed" as for the embedded network. A simple bind asks the password prompt; a cancelled prompt
// throws ELdapLoginCancelled. Other faults throw EVelmoraError naming the file.
std::shared_ptr<TLdapBackend> OpenLdapNetwork(const QString& configFile, const TFileServerOpener& files = {});

// The user cancelled the password prompt: the start ends without an error message.
class ELdapLoginCancelled : public EVelmoraError
{
public:
    ELdapLoginCancelled()
        : EVelmoraError(QStringLiteral("Anmeldung abgebrochen"))
    {
    }
};

// Asks for the password of a simple bind: user and server as the configuration names them;
// nullopt when the user cancels. Without a prompt a simple bind fails with a message.
void SetLdapPasswordPrompt(std::function<std::optional<QString>(const QString& user, const QString& uri)> prompt);

// The same with up to tries questions, as a login dialog asks: after a password the server
// refused (or an empty one) the prompt is asked again with the refusal's text in failure (empty
// on the first question); the last refusal is thrown.
using TLdapPasswordPrompt
    = std::function<std::optional<QString>(const QString& user, const QString& uri, const QString& failure)>;
void SetLdapPasswordPrompt(TLdapPasswordPrompt prompt, int tries);
