// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/controls/ComposedNetwork.h"
#include "platform/network/embedded/EmbeddedStore.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <memory>

// The embedded network: a whole small NetWare-style network on the local machine, kept between
// runs in an SQLite database (the directory, folder owners, flags, trustees, space limits) and
// in real folders (one per volume, named server + "_" + volume, below a volumes root). Its
// directory half is this class, its file servers a TEmbeddedFileServer on the same store.
// The formats of the client configuration and of the network description are in demo/README.md.
class TEmbeddedBackend : public TComposedNetwork
{
public:
    // loginUser: dotted ("lehrer1.Lehrer.SCHULE") or full name of an existing User object.
    TEmbeddedBackend(std::shared_ptr<embedded::TEmbeddedStore> store, const QString& loginUser);
    ~TEmbeddedBackend() override;

    std::unique_ptr<INWDir> CreateDir() override;
    std::unique_ptr<INWUsrGrp> CreateUsrGrp() override;
    std::unique_ptr<INWSess> CreateSess() override;
    QHash<QString, int> GroupMemberCounts(const QString& container) const override;
    // The logged-in user's entry rights, as the writes check them: C (or S) on the container, W
    // (or S) on the entry's container or managing the entry. nullopt for an entry not there.
    std::optional<bool> MayCreateEntry(const QString& container, const QString& className) const override;
    std::optional<bool> MayWriteAttribute(const QString& entry, const QString& attribute) const override;
    std::optional<QHash<QString, QStringList>> GroupAttributeValues(const QString& container,
                                                                    const QString& attribute) const override;

    QString LoginName() const { return m_loginName; }
    embedded::TEmbeddedStore& Store() const { return *m_store; }

private:
    std::shared_ptr<embedded::TEmbeddedStore> m_store;
    embedded::TObject m_login; // every change through this backend is checked against its rights
    QString m_loginName;
};

// Creates a new embedded network in dir (database "network.sqlite", volumes below "volumes")
// from a network description and logs loginUser in. For tests and tools; dir should be empty.
std::shared_ptr<TEmbeddedBackend> CreateEmbeddedNetwork(const QString& dir, const QByteArray& descriptionJson,
                                                        const QString& loginUser);

// Opens the network a client configuration file names, creating it from its seed description
// when its database does not exist yet. Throws EVelmoraError naming the file on any fault.
std::shared_ptr<TEmbeddedBackend> OpenEmbeddedNetwork(const QString& configFile);

// The client configuration file as a JSON object; throws EVelmoraError naming the file.
QJsonObject ReadClientConfig(const QString& configFile);
// The file servers a client configuration names ("database", "volumes", "seed"), created from the
// seed when the database does not exist yet; principals: the directory server the seed's names
// are also looked up in. Throws EVelmoraError naming the file on any fault.
std::shared_ptr<embedded::TEmbeddedStore> OpenEmbeddedStore(const QString& configFile, const QJsonObject& config,
                                                            std::shared_ptr<embedded::IPrincipalDirectory> principals
                                                            = {});

// The client configuration the program uses: $VELMORA_CLIENT_CONFIG when set, otherwise
// "velmora-client.json" beside the program or in the installation's configuration folder
// (ConfigFileFor).
QString ClientConfigFile(const QString& programDir);
