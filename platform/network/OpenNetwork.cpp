// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/OpenNetwork.h"

#include "platform/core/Errors.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "platform/network/ldap/LdapDirectory.h"
#include "platform/network/ldap/LdapNetwork.h"
#ifdef VELMORA_SMB
#include "platform/network/smb/SmbFileServer.h"
#endif

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The value of a choice key, lower case; fallback when the key is absent. Throws naming the file,
// the key and the values it may take.
QString Choice(const QJsonObject& config, const QString& configFile, const char* key, const QStringList& values)
{
    const QJsonValue value = config.value(QLatin1String(key));
    if (value.isUndefined())
        return values.first();
    const QString chosen = value.toString().toLower();
    if (!value.isString() || !values.contains(chosen)) {
        QStringList quoted;
        for (const QString& v : values)
            quoted << QLatin1Char('"') + v + QLatin1Char('"');
        const QString alternatives = quoted.size() == 1
            ? quoted.first()
            : quoted.mid(0, quoted.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" oder ") + quoted.last();
        throw EVelmoraError(QStringLiteral("Client-Konfiguration %1: \"%2\" muss %3 sein")
                                .arg(configFile, QLatin1String(key), alternatives));
    }
    return chosen;
}

#ifdef VELMORA_SMB
// The SMB shares of the "smb" object, logged in as the directory's user: her Kerberos ticket, else
// the password she gave the directory.
std::shared_ptr<IFileServerBackend> OpenSmbFileServers(const QString& configFile, const QJsonObject& config,
                                                       const std::shared_ptr<TLdapDirectory>& directory)
{
    TSmbLogin login;
    std::tie(login.User, login.Password) = directory->LoginCredentials();
    login.Domain = config.value(QLatin1String("smb")).toObject().value(QLatin1String("domain")).toString();
    return std::make_shared<TSmbFileServer>(ReadSmbConfig(config, configFile), login, directory);
}
#endif

} // namespace

std::shared_ptr<INetworkBackend> OpenNetwork(const QString& programDir)
{
    const QString configFile = ClientConfigFile(programDir);
    // Only the choices are read here, both before anything is opened or a password asked; every
    // fault of the file itself is reported by the embedded network's opener, as it always was.
    QFile file(configFile);
    if (!file.open(QIODevice::ReadOnly))
        return OpenEmbeddedNetwork(configFile);
    const QJsonObject config = QJsonDocument::fromJson(file.readAll()).object();
    const QString directory
        = Choice(config, configFile, "directory", {QStringLiteral("embedded"), QStringLiteral("ldap")});
    // The file servers, chosen apart from the directory. A further kind adds its name to the list
    // and sets its opener here; none: "embedded", the store beside the directory.
    QStringList fileServers {QStringLiteral("embedded")};
#ifdef VELMORA_SMB
    fileServers << QStringLiteral("smb");
#endif
    const QString fileServer = Choice(config, configFile, "fileServer", fileServers);
    TFileServerOpener files;
#ifdef VELMORA_SMB
    if (fileServer == QLatin1String("smb")) {
        // The shares name their principals by the SIDs of an Active Directory.
        if (directory != QLatin1String("ldap"))
            throw EVelmoraError(QStringLiteral("Client-Konfiguration %1: \"fileServer\": \"smb\" braucht "
                                               "\"directory\": \"ldap\"")
                                    .arg(configFile));
        files = OpenSmbFileServers;
    }
#endif
    if (directory == QLatin1String("ldap"))
        return OpenLdapNetwork(configFile, files);
    return OpenEmbeddedNetwork(configFile);
}
