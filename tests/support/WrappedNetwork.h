// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/controls/NetworkBackend.h"

#include <memory>

// A network that passes every call to the one it wraps, the file servers' readers too (their
// defaults read local folders, which a file server on a share has none of); a test's wrapper
// overrides what it changes.
class TWrappedNetwork : public INetworkBackend
{
public:
    explicit TWrappedNetwork(std::shared_ptr<INetworkBackend> inner)
        : m_inner(std::move(inner))
    {
    }
    std::unique_ptr<INWDir> CreateDir() override { return m_inner->CreateDir(); }
    std::unique_ptr<INWVolAdm> CreateVolAdm() override { return m_inner->CreateVolAdm(); }
    std::unique_ptr<INWUsrGrp> CreateUsrGrp() override { return m_inner->CreateUsrGrp(); }
    std::unique_ptr<INWSess> CreateSess() override { return m_inner->CreateSess(); }
    std::unique_ptr<INWClient> CreateClient() override { return m_inner->CreateClient(); }
    QString LocalPath(const QString& path) const override { return m_inner->LocalPath(path); }
    void ForceDirectories(const QString& path) override { m_inner->ForceDirectories(path); }
    QList<TFileServer> FileServers() const override { return m_inner->FileServers(); }
    std::optional<TFolderItem> FindItem(const QString& path) const override { return m_inner->FindItem(path); }
    QList<TFolderItem> ListFolder(const QString& path) const override { return m_inner->ListFolder(path); }
    bool WalkTree(const QString& path, const TWalkVisitor& visit, const TWalkStop& stop) const override
    {
        return m_inner->WalkTree(path, visit, stop);
    }

protected:
    std::shared_ptr<INetworkBackend> m_inner;
};
