// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/controls/FileServerBackend.h"
#include "platform/network/controls/NetworkBackend.h"

#include <memory>
#include <utility>

// A network of a directory half (the derived class: CreateDir, CreateUsrGrp, CreateSess and the
// directory's questions) and any file-server half, to which every file-server method goes. Paths
// that are no network path ("\\SERVER\...") are local ones, read from the local file system as
// INetworkBackend always allowed.
class TComposedNetwork : public INetworkBackend
{
public:
    explicit TComposedNetwork(std::shared_ptr<IFileServerBackend> files)
        : m_files(std::move(files))
    {
    }

    std::unique_ptr<INWVolAdm> CreateVolAdm() override { return m_files->CreateVolAdm(); }
    std::unique_ptr<INWClient> CreateClient() override { return m_files->CreateClient(); }
    QString LocalPath(const QString& path) const override
    {
        if (!IsNetworkPath(path))
            return path;
        if (std::optional<QString> local = m_files->LocalPath(path))
            return *local;
        throw EVelmoraError(QStringLiteral("Der Pfad %1 liegt auf keinem Laufwerk dieses Rechners").arg(path));
    }
    void ForceDirectories(const QString& path) override { m_files->ForceDirectories(path); }
    QList<TFileServer> FileServers() const override { return m_files->FileServers(); }
    std::optional<TFolderItem> FindItem(const QString& path) const override
    {
        return IsNetworkPath(path) ? m_files->FindItem(path) : INetworkBackend::FindItem(path);
    }
    QList<TFolderItem> ListFolder(const QString& path) const override
    {
        return IsNetworkPath(path) ? m_files->ListFolder(path) : INetworkBackend::ListFolder(path);
    }
    bool WalkTree(const QString& path, const TWalkVisitor& visit, const TWalkStop& stop) const override
    {
        return IsNetworkPath(path) ? m_files->WalkTree(path, visit, stop)
                                   : INetworkBackend::WalkTree(path, visit, stop);
    }

    std::optional<QHash<QString, TSubfolderFacts>> SubfolderFacts(const QString& path, bool withLimits) const override
    {
        return IsNetworkPath(path) ? m_files->SubfolderFacts(path, withLimits) : std::nullopt;
    }

    IFileServerBackend& Files() const { return *m_files; }

protected:
    static bool IsNetworkPath(const QString& path)
    {
        return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"));
    }

    std::shared_ptr<IFileServerBackend> m_files;
};
