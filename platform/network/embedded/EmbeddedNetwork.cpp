// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/embedded/EmbeddedNetwork.h"

#include "platform/core/Errors.h"
#include "platform/core/InstalledFiles.h"
#include "platform/network/embedded/EmbeddedStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using namespace embedded;

namespace {

// Reads the whole file into memory. `what` names the file's role in the German message, so a
// caller's error says which file could not be opened, with Qt's reason appended.
QByteArray ReadFile(const QString& fileName, const QString& what)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVelmoraError(
            QStringLiteral("%1 %2 kann nicht gelesen werden: %3").arg(what, fileName, file.errorString()));
    return file.readAll();
}

} // namespace

// The database and volumes names are fixed below dir. Errors from the store or the login pass
// through without the file name that OpenEmbeddedNetwork adds to its own.
std::shared_ptr<TEmbeddedBackend> CreateEmbeddedNetwork(const QString& dir, const QByteArray& descriptionJson,
                                                        const QString& loginUser)
{
    const QDir base(dir);
    auto store = std::make_shared<TEmbeddedStore>(base.absoluteFilePath(QStringLiteral("network.sqlite")),
                                                  base.absoluteFilePath(QStringLiteral("volumes")), descriptionJson);
    return std::make_shared<TEmbeddedBackend>(store, loginUser);
}

QJsonObject ReadClientConfig(const QString& configFile)
{
    // Checked first so that a missing file gets its own message rather than the open error
    // ReadFile would give.
    if (!QFileInfo::exists(configFile))
        throw EVelmoraError(QStringLiteral("Client-Konfiguration %1 nicht gefunden").arg(configFile));
    QJsonParseError error;
    const QJsonDocument doc
        = QJsonDocument::fromJson(ReadFile(configFile, QStringLiteral("Client-Konfiguration")), &error);
    // Valid JSON whose top level is an array or a scalar is refused too; the parser then reported
    // no error, so the message carries no real reason.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw EVelmoraError(QStringLiteral("Client-Konfiguration %1: %2 bei Zeichen %3")
                                .arg(configFile, error.errorString())
                                .arg(error.offset));
    return doc.object();
}

std::shared_ptr<TEmbeddedStore> OpenEmbeddedStore(const QString& configFile, const QJsonObject& config,
                                                  std::shared_ptr<IPrincipalDirectory> principals)
{
    // Relative paths in the configuration count from the configuration file's folder, not the
    // working directory: "db/net.sqlite" in /etc/velmora/client.json becomes
    // /etc/velmora/db/net.sqlite.
    const QDir base = QFileInfo(configFile).absoluteDir();
    // toString() yields an empty string for a key that is absent or not a string, so a numeric
    // "database" is reported as missing.
    auto pathOf = [&](const char* key) {
        const QString value = config.value(QLatin1String(key)).toString();
        if (value.isEmpty())
            throw EVelmoraError(
                QStringLiteral("Client-Konfiguration %1: \"%2\" fehlt").arg(configFile, QLatin1String(key)));
        // "~/" keeps a shared configuration's state in each user's home.
        if (value.startsWith(QLatin1String("~/")))
            return QDir::cleanPath(QDir::home().absoluteFilePath(value.mid(2)));
        return QDir::cleanPath(base.absoluteFilePath(value));
    };
    const QString database = pathOf("database");
    const QString volumes = pathOf("volumes");
    QByteArray seed;
    // The seed is read only while the database is absent and the key is present. Otherwise seed
    // stays empty and the store demands an existing database. An empty "seed" string still throws
    // through pathOf.
    if (!QFileInfo::exists(database) && config.contains(QLatin1String("seed"))) {
        const QString seedFile = pathOf("seed");
        seed = ReadFile(seedFile, QStringLiteral("Netzbeschreibung"));
        // Checked here, where the file's name is known, so the message can lead to the fault.
        QJsonParseError seedError;
        // The parsed document is thrown away; only the error matters here.
        QJsonDocument::fromJson(seed, &seedError);
        if (seedError.error != QJsonParseError::NoError)
            throw EVelmoraError(QStringLiteral("Die Netzbeschreibung %1 ist fehlerhaft (%2): %3")
                                    .arg(seedFile, TextPosition(seed, seedError.offset), seedError.errorString()));
    }
    // Only EVelmoraError is rewrapped with the configuration's name; other exceptions pass
    // unchanged.
    try {
        return std::make_shared<TEmbeddedStore>(database, volumes, seed, std::move(principals));
    } catch (const EVelmoraError& e) {
        throw EVelmoraError(QStringLiteral("Client-Konfiguration %1: %2").arg(configFile, e.message()));
    }
}

std::shared_ptr<TEmbeddedBackend> OpenEmbeddedNetwork(const QString& configFile)
{
    const QJsonObject config = ReadClientConfig(configFile);
    // The keys are checked in the order the configuration's faults were always reported.
    for (const char* key : {"database", "volumes"})
        if (config.value(QLatin1String(key)).toString().isEmpty())
            throw EVelmoraError(
                QStringLiteral("Client-Konfiguration %1: \"%2\" fehlt").arg(configFile, QLatin1String(key)));
    // Checked before the store is opened, so a configuration without a user never builds its
    // network from the seed.
    const QString user = config.value(QLatin1String("user")).toString();
    if (user.isEmpty())
        throw EVelmoraError(QStringLiteral("Client-Konfiguration %1: \"user\" fehlt").arg(configFile));
    // No principal directory is passed; the header's empty default applies.
    auto store = OpenEmbeddedStore(configFile, config);
    try {
        return std::make_shared<TEmbeddedBackend>(store, user);
    } catch (const EVelmoraError& e) {
        throw EVelmoraError(QStringLiteral("Client-Konfiguration %1: %2").arg(configFile, e.message()));
    }
}

QString ClientConfigFile(const QString& programDir)
{
    // An empty variable counts as unset. A set one is returned unchecked, so a wrong path is only
    // reported when ReadClientConfig finds no file there.
    const QString named = qEnvironmentVariable("VELMORA_CLIENT_CONFIG");
    if (!named.isEmpty())
        return named;
    return ConfigFileFor(programDir, QStringLiteral("velmora-client.json"));
}
