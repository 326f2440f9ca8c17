// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/LocalFolders.h"
#include "platform/network/controls/NWClient.h"
#include "platform/network/controls/NWSess.h"
#include "platform/network/controls/NWVolAdm.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

// A file server as the workstation sees it: its name and the names of its volumes.
// What the file server records of a folder, read with its neighbours in one question.
struct TSubfolderFacts
{
    // Full name; empty when none is recorded or the listing does not tell it (an SMB folder's owner
    // is in its own security descriptor): the folder's own entry then answers.
    QString Owner;
    TDateTime Created = 0;
    int SpaceLimitKB = 0; // 0 as well where the limits were not asked for
};

struct TFileServer
{
    QString Name;
    QStringList Volumes;
};

// The directory a file server names its principals in (folder owners, trustees): the directory
// half of the network, asked by the file-server half. Called on the thread that uses the file
// server's controls.
class IPrincipalDirectory
{
public:
    virtual ~IPrincipalDirectory() = default;
    // The object's full name as the directory spells it and its class ("User", "Group",
    // "Organizational Unit", ...); nullopt when there is no such object.
    virtual std::optional<std::pair<QString, QString>> Lookup(const QString& fullName) = 0;
    // The full names a user's rights come from: the user, its groups and the containers above it.
    virtual QStringList SecurityEquivalents(const QString& userFullName) = 0;
    // Security identifiers (binary SIDs), where the directory keeps them (Active Directory's
    // objectSid); empty where it keeps none. The object's SID, empty when there is no such object;
    // the full name of the object holding a SID, empty when none; the SIDs of the logged-in user's
    // token: hers, her groups' (tokenGroups), Everyone's and Authenticated Users'.
    virtual QByteArray Sid(const QString& fullName)
    {
        Q_UNUSED(fullName);
        return {};
    }
    virtual QString NameOfSid(const QByteArray& sid)
    {
        Q_UNUSED(sid);
        return {};
    }
    virtual QList<QByteArray> LoginSids() { return {}; }
};

// The file-server half of a network, chosen independently of the directory half: the volumes the
// workstation reaches, each folder's owner, flags, trustees and space restriction (INWVolAdm), the
// logged-in user's effective rights (INWClient), and what lies in the folders. It is logged in as
// the same user as the directory. Paths are network paths "\\SERVER\VOLUME\folders"; their parts
// are matched without regard to letter case, "/" counts as "\".
//
// Threads: the controls as documented with them. The readers (FindItem, ListFolder, WalkTree) may
// be called on any thread, also while another thread uses the controls: the folder scan walks on
// its own thread.
// Failures: ERefusedError when the server answered no (a path on no volume, a folder that does not
// exist, a right missing); plain EVelmoraError when it could not be reached.
class IFileServerBackend
{
public:
    virtual ~IFileServerBackend() = default;

    virtual std::unique_ptr<INWVolAdm> CreateVolAdm() = 0;
    virtual std::unique_ptr<INWClient> CreateClient() = 0;
    // The volumes the session reaches, for INWSess::Connections.
    virtual std::unique_ptr<INWConnections> Connections() = 0;
    // The file servers this workstation can browse, each with its volumes, sorted by name. Empty
    // when the file servers offer no browsing.
    virtual QList<TFileServer> FileServers() const = 0;
    // Creates the folder with its missing parents, the logged-in user owning each new one. Needs
    // the right to create where the new folders begin.
    virtual void ForceDirectories(const QString& unc) = 0;

    // The entry the path names, as the server reaches it; nullopt when there is none. Throws for
    // a path on no volume.
    virtual std::optional<TFolderItem> FindItem(const QString& unc) const = 0;
    bool FolderExists(const QString& unc) const
    {
        const std::optional<TFolderItem> item = FindItem(unc);
        return item && item->IsFolder;
    }
    // Everything in one folder, hidden entries included, "." and ".." not, in the server's order,
    // from one listing (not one question per entry). Throws when it is no folder.
    virtual QList<TFolderItem> ListFolder(const QString& unc) const = 0;
    // Everything below the folder, depth first (WalkLocalTree's rules: one listing per folder,
    // links never followed, folders that cannot be listed passed over). True when the walk reached
    // its end, false when stop ended it. Throws when the folder cannot be listed at all.
    virtual bool WalkTree(const QString& unc, const TWalkVisitor& visit, const TWalkStop& stop) const = 0;

    // Where the path lies on this machine, for tools and tests that put files there directly;
    // nullopt for a file server reached over the network. The program itself reads folders only
    // through the readers above.
    virtual std::optional<QString> LocalPath(const QString& unc) const
    {
        Q_UNUSED(unc);
        return std::nullopt;
    }
    // Every folder directly below a folder, by its name in upper case, with what the file server
    // records of it, in one listing; names only the letter case tells apart are left out. nullopt
    // for a file server that looks up folder by folder, or a folder it does not know. The space
    // limits only withLimits: a file server may have to read them folder by folder.
    virtual std::optional<QHash<QString, TSubfolderFacts>> SubfolderFacts(const QString& unc, bool withLimits) const
    {
        Q_UNUSED(unc);
        Q_UNUSED(withLimits);
        return std::nullopt;
    }
};
