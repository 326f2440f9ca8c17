// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/controls/FileServerBackend.h"
#include "platform/network/smb/SmbClient.h"

#include <QJsonObject>
#include <QMap>
#include <memory>
#include <vector>

// The client configuration's "smb" object: each volume "\\SERVER\VOLUME" of the INI file and the
// pages mapped to an SMB share "smb://host/share[/path]".
struct TSmbConfig
{
    QMap<QString, QString> Volumes; // "\\SERVER\VOLUME" as written -> smb URL without a trailing "/"
};
// Throws EVelmoraError naming the file and the key for a missing or unusable "smb" object.
TSmbConfig ReadSmbConfig(const QJsonObject& config, const QString& configFile);

// The file servers on SMB shares: folders made on the share, their rights as NT ACL entries the
// server enforces (NtRights.h), principals and the user's token from the directory by their SIDs.
//
// Logged in as the directory's user: her Kerberos ticket, else her password (memory only).
// Owner: the folder's owner in its security descriptor; where the server does not let the user
// set it, a refusal. Space restriction: SMB has none per folder; it is kept in a file in the
// folder that only those who may change the folder's permissions can write (README.md), shown
// against the usage as elsewhere and enforced by the server's quotas where a school sets them.
//
// Threads: the controls use one libsmbclient context, the readers (FindItem, ListFolder,
// WalkTree) another, each behind its own lock, so that the scan thread never shares a context
// with the window's controls; WalkTree lists ahead on kWalkHelpers more, on threads of its own.
class TSmbFileServer : public IFileServerBackend
{
public:
    TSmbFileServer(TSmbConfig config, const TSmbLogin& login, std::shared_ptr<IPrincipalDirectory> directory);

    std::unique_ptr<INWVolAdm> CreateVolAdm() override;
    std::unique_ptr<INWClient> CreateClient() override;
    std::unique_ptr<INWConnections> Connections() override;
    QList<TFileServer> FileServers() const override;
    void ForceDirectories(const QString& unc) override;
    std::optional<TFolderItem> FindItem(const QString& unc) const override;
    QList<TFolderItem> ListFolder(const QString& unc) const override;
    bool WalkTree(const QString& unc, const TWalkVisitor& visit, const TWalkStop& stop) const override;
    // Dates from the folder's one listing, each subfolder's space limit from its limit file; no
    // owners (each is in the subfolder's security descriptor). Main thread only.
    std::optional<QHash<QString, TSubfolderFacts>> SubfolderFacts(const QString& unc, bool withLimits) const override;

    // The volume prefix ("\\SERVER\VOLUME" as configured) and the share URL of a UNC path below
    // it; ERefusedError for a path on no configured volume.
    std::pair<QString, QString> Place(const QString& unc) const;
    QString UrlOf(const QString& unc) const { return Place(unc).second; }

    struct TShared
    {
        TSmbConfig Config;
        std::shared_ptr<IPrincipalDirectory> Directory;
        std::unique_ptr<TSmbClient> Controls;
        std::unique_ptr<TSmbClient> Readers;
        // The walk's listings ahead (SmbListingAhead.h), a connection each.
        std::vector<std::unique_ptr<TSmbClient>> WalkHelpers;
    };
    static constexpr int kWalkHelpers = 2;

private:
    std::shared_ptr<TShared> m_shared;
};
