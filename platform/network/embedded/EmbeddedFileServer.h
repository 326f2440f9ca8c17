// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/controls/FileServerBackend.h"
#include "platform/network/embedded/EmbeddedVolumeStore.h"

#include <memory>

// The embedded network's file servers: volumes as real folders below the store's volumes root, each
// folder's owner, flags, trustees and space restriction in the store. It serves the embedded
// directory as well as a directory server (the store's principal directory); every change is
// checked against the logged-in user's rights.
class TEmbeddedFileServer : public IFileServerBackend
{
public:
    // loginUser: dotted or full name of a User the store (or its principal directory) knows.
    TEmbeddedFileServer(std::shared_ptr<embedded::TEmbeddedVolumeStore> store, const QString& loginUser);

    std::unique_ptr<INWVolAdm> CreateVolAdm() override;
    std::unique_ptr<INWClient> CreateClient() override;
    std::unique_ptr<INWConnections> Connections() override;
    // The servers and volumes of the network description.
    QList<TFileServer> FileServers() const override;
    // Records the new folders' creation dates too.
    void ForceDirectories(const QString& unc) override;
    std::optional<TFolderItem> FindItem(const QString& unc) const override;
    QList<TFolderItem> ListFolder(const QString& unc) const override;
    bool WalkTree(const QString& unc, const TWalkVisitor& visit, const TWalkStop& stop) const override;
    // The local folder (parts matched without regard to letter case); always there.
    std::optional<QString> LocalPath(const QString& unc) const override;
    std::optional<QHash<QString, TSubfolderFacts>> SubfolderFacts(const QString& unc, bool withLimits) const override;

    const embedded::TObject& Login() const { return m_login; }

private:
    // The place of a path on a volume, asking no database: the readers run once per project.
    embedded::TLocation Locate(const QString& unc) const;

    std::shared_ptr<embedded::TEmbeddedVolumeStore> m_store;
    embedded::TObject m_login;
    QList<embedded::TVolume> m_volumes; // the description's, fixed for the network's life
};
