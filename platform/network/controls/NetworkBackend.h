// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/controls/FileServerBackend.h"
#include "platform/network/controls/NWClient.h"
#include "platform/network/controls/NWDir.h"
#include "platform/network/controls/NWSess.h"
#include "platform/network/controls/NWUsrGrp.h"
#include "platform/network/controls/NWVolAdm.h"

#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// One network the program works on: a directory half (INWDir, INWUsrGrp, the session's tree) and
// a file-server half (IFileServerBackend: INWVolAdm, INWClient, the session's volumes, folder
// access), each chosen on its own in the client configuration. A backend composes the two and
// forwards the file-server methods to its half, so that nothing above these interfaces asks which
// one it is. TNDK is created with a backend and asks it once for each control; each instance keeps
// its own state (FullName, Filters, DefaultFullName) as the controls did, so two instances of one
// kind do not share it.
//
// The backend must outlive every control it created (TNDK holds it by shared_ptr for that).
// Create* may be called on any thread and throw EVelmoraError when the network is unusable.
class INetworkBackend
{
public:
    virtual ~INetworkBackend() = default;
    virtual std::unique_ptr<INWDir> CreateDir() = 0;
    virtual std::unique_ptr<INWVolAdm> CreateVolAdm() = 0;
    virtual std::unique_ptr<INWUsrGrp> CreateUsrGrp() = 0;
    virtual std::unique_ptr<INWSess> CreateSess() = 0;
    virtual std::unique_ptr<INWClient> CreateClient() = 0;

    // Where a network path ("\\SERVER\VOLUME\...") lies on this machine (a mounted share, or the
    // embedded network's folders), any other path unchanged: for tools and tests that place files
    // directly. Safe on any thread. Throws EVelmoraError for a network path on no known volume or
    // on a file server that is not reached through the local file system.
    virtual QString LocalPath(const QString& path) const { return path; }
    // Creates the folder with its missing parents (the new folders belong to the logged-in user).
    virtual void ForceDirectories(const QString& path)
    {
        if (!QDir().mkpath(LocalPath(path)))
            throw EVelmoraError(QStringLiteral("Verzeichnis %1 kann nicht angelegt werden").arg(path));
    }
    // The file servers this workstation can browse, each with its volumes, sorted by name; what
    // lies below a volume is read through ListFolder. Read-only. Empty for a network that offers
    // no browsing.
    virtual QList<TFileServer> FileServers() const { return {}; }

    // What lies in the file servers' folders, as IFileServerBackend reads it; safe on any thread.
    // Every reader above the controls asks these, never the local file system. The defaults read
    // the local folders LocalPath names, for a network whose volumes lie on this machine.
    virtual std::optional<TFolderItem> FindItem(const QString& path) const { return LocalFolderItem(LocalPath(path)); }
    bool FolderExists(const QString& path) const
    {
        const std::optional<TFolderItem> item = FindItem(path);
        return item && item->IsFolder;
    }
    virtual QList<TFolderItem> ListFolder(const QString& path) const { return ListLocalFolder(LocalPath(path), path); }
    virtual bool WalkTree(const QString& path, const TWalkVisitor& visit, const TWalkStop& stop) const
    {
        return WalkLocalTree(LocalPath(path), path, visit, stop);
    }
    // The member count of every group directly in the container, by the group's full name, in one
    // question; empty for a network that counts only group by group (INWGroup::Members). Main
    // thread only, like the controls.
    virtual QHash<QString, int> GroupMemberCounts(const QString& container) const
    {
        Q_UNUSED(container);
        return {};
    }
    // The members (full names) of every group directly in the container, by the group's full name,
    // in one question; empty for a network that lists only group by group (INWGroup::Members).
    virtual QHash<QString, QStringList> GroupMembers(const QString& container) const
    {
        Q_UNUSED(container);
        return {};
    }
    // Held (nested): what the directory returned answers later reads of the same entries until a
    // change through this backend, however long ago it was read, so that one command's run or one
    // build of the catalogue never reads an entry twice. No effect on a network that keeps no copies.
    virtual void HoldReads(bool hold) { Q_UNUSED(hold); }
    // The values of a stored attribute (not one derived, as a member list) of every group directly
    // in the container, by the group's full name, groups without a value left out, in one question;
    // nullopt for a network that reads entry by entry (INWEntry). Main thread only.
    virtual std::optional<QHash<QString, QStringList>> GroupAttributeValues(const QString& container,
                                                                            const QString& attribute) const
    {
        Q_UNUSED(container);
        Q_UNUSED(attribute);
        return std::nullopt;
    }
    // Every folder directly below a network folder ("\\SERVER\VOLUME\folders"), by its name in upper
    // case, with what the file server records of it, in one question; names only the letter case
    // tells apart are left out. nullopt for a network that looks up folder by folder, or a folder
    // it does not know. The space limits only withLimits. Main thread only.
    virtual std::optional<QHash<QString, TSubfolderFacts>> SubfolderFacts(const QString& uncFolder,
                                                                          bool withLimits) const
    {
        Q_UNUSED(uncFolder);
        Q_UNUSED(withLimits);
        return std::nullopt;
    }
    // Whether the logged-in user may create an entry of the class (a directory class, "Group")
    // directly in the container, as the directory server answers it without writing; nullopt for
    // a network that cannot tell (the write decides).
    virtual std::optional<bool> MayCreateEntry(const QString& container, const QString& className) const
    {
        Q_UNUSED(container);
        Q_UNUSED(className);
        return std::nullopt;
    }
    // How long a group just made may take to reach the server that the file servers ask about it
    // (directory replication), in milliseconds. 0 for a network that reads back what it wrote.
    virtual int ReplicationWaitMs() const { return 0; }
    // Whether the logged-in user may write the attribute (a directory attribute, "Member") of the
    // entry, as the directory server answers it without writing; nullopt for a network that
    // cannot tell (the write decides).
    virtual std::optional<bool> MayWriteAttribute(const QString& entry, const QString& attribute) const
    {
        Q_UNUSED(entry);
        Q_UNUSED(attribute);
        return std::nullopt;
    }
};
