// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/Errors.h"
#include "platform/network/controls/NetworkBackend.h"
#include "platform/network/embedded/EmbeddedStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// A network on one backend, set up from a network description for one test, with sessions as any
// of its users and a view of what it holds that does not go through the program.
struct TRigOptions
{
    int SizeLimit = 500; // the directory server's size limit, where there is one
    bool PagedResults = true;
    int ReplicationWaitMs = 0; // the client configuration's, where the directory is a server's
};

// A group as the directory holds it; names are full names ("NDS:\\TREE\O\OU\CN").
struct TGroupFacts
{
    QString Owner;
    QString Description;
    QStringList Members; // sorted without regard to letter case
};

class TRig
{
public:
    virtual ~TRig() = default;

    QString Tree() const { return m_tree; }
    QString Root() const { return QStringLiteral("NDS:\\\\") + m_tree; }

    // A new session as the user (dotted name) on its own connection.
    virtual std::shared_ptr<INetworkBackend> Login(const QString& dottedUser) = 0;

    // Everything the directory holds, one line per value, sorted.
    virtual QStringList DirectoryState() = 0;
    // Whether the directory holds the entry (a full name), and a group's facts.
    virtual bool Exists(const QString& fullName) = 0;
    virtual std::optional<TGroupFacts> Group(const QString& fullName) = 0;

    // The embedded file servers' store, read as it is (unused by a row whose files are elsewhere).
    embedded::TEmbeddedStore& Files() { return *m_files; }
    // Whether a teacher may make a colleague her folder's owner. An SMB server lets only a login
    // with SeRestorePrivilege set an owner other than herself, and refuses the rest.
    virtual bool GivesFoldersAway() const { return true; }
    // The file servers' records and the files of their volumes, sorted.
    virtual QStringList FileState();
    QStringList State() { return DirectoryState() + FileState(); }
    // Where a folder (UNC) is on this machine's disk.
    virtual QString LocalFolder(const QString& unc);
    // A folder's owner, flags and limit, and a trustee's (full name) rights there (0: none).
    virtual embedded::TFolderInfo FolderInfo(const QString& unc);
    virtual quint16 TrusteeRights(const QString& unc, const QString& trustee);

    // Whether the directory refuses to remove a group's last member (groupOfNames needs one; an
    // Active Directory group may be empty).
    virtual bool GroupsKeepAMember() const { return false; }

    // Whether the directory refuses a search without paged results that finds more than its size
    // limit (SizeLimit). Samba answers such a search whole: it applies its MaxPageSize to pages
    // only, where Windows Server stops at it with sizeLimitExceeded.
    virtual bool LimitsUnpagedSearches() const { return true; }

    // Whether the directory answers who may create a group in a container and write a group's
    // members (Active Directory's allowed*Effective, the embedded store's entry rights); elsewhere
    // the write decides.
    virtual bool TellsRights() const { return true; }

    // Gives the group (full name) one more owner, behind the program's back as the directory's
    // manager; false where the directory holds one owner per group (Active Directory's managedBy,
    // where the server refuses the second; the embedded store's one owner field).
    virtual bool AddOwner(const QString& group, const QString& owner)
    {
        Q_UNUSED(group);
        Q_UNUSED(owner);
        return false;
    }

    // Whether stopping the directory server stops the file servers too (one server for both).
    virtual bool FilesStopWithServer() const { return false; }
    // The directory server stopped and started again on the same data, where the rig has one.
    virtual void StopServer() { throw EVelmoraError(QStringLiteral("kein Verzeichnisserver")); }
    virtual void StartServer() { throw EVelmoraError(QStringLiteral("kein Verzeichnisserver")); }

protected:
    QString m_tree;
    QString m_database; // the file servers' database
    QString m_volumes;
    std::shared_ptr<embedded::TEmbeddedStore> m_files;
};

using TRigPtr = std::unique_ptr<TRig>;

// One backend the behaviour suite runs on.
struct TBackendRow
{
    const char* Name;
    bool (*Available)();
    TRigPtr (*Make)(const QByteArray& description, const TRigOptions& options);
    bool HasServer; // a directory server of its own (size limits, stopping it)
};

TRigPtr MakeEmbeddedRig(const QByteArray& description, const TRigOptions& options);
#ifdef VELMORA_LDAP_ROW
TRigPtr MakeLdapRig(const QByteArray& description, const TRigOptions& options);
bool LdapRigAvailable();
#endif
#ifdef VELMORA_AD_ROW
TRigPtr MakeAdRig(const QByteArray& description, const TRigOptions& options);
bool AdRigAvailable();
#endif
#ifdef VELMORA_SMB_ROW
TRigPtr MakeAdSmbRig(const QByteArray& description, const TRigOptions& options);
#endif

// The rows of every parameterised test of the suite, and those with a directory server.
const std::vector<TBackendRow>& BackendRows();
std::vector<TBackendRow> ServerRows();
