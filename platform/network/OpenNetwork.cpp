// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/OpenNetwork.h"

#include "platform/core/Errors.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "platform/network/ldap/LdapNetwork.h"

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
    // and sets its opener here, e.g. if (fileServer == "smb") files = ...; none: "embedded", the
    // store beside the directory.
    [[maybe_unused]] const QString fileServer = Choice(config, configFile, "fileServer", {QStringLiteral("embedded")});
    TFileServerOpener files;
    if (directory == QLatin1String("ldap"))
        return OpenLdapNetwork(configFile, files);
    return OpenEmbeddedNetwork(configFile);
}
