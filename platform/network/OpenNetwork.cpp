// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/OpenNetwork.h"

#include "platform/core/Errors.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "platform/network/ldap/LdapNetwork.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

std::shared_ptr<INetworkBackend> OpenNetwork(const QString& programDir)
{
    const QString configFile = ClientConfigFile(programDir);
    // Only the choice of directory is read here; every fault of the file itself is reported by the
    // embedded network's opener, as it always was.
    QFile file(configFile);
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        const QJsonValue directory = doc.object().value(QLatin1String("directory"));
        if (directory.toString().compare(QLatin1String("ldap"), Qt::CaseInsensitive) == 0)
            return OpenLdapNetwork(configFile);
        if (!directory.isUndefined()
            && directory.toString().compare(QLatin1String("embedded"), Qt::CaseInsensitive) != 0)
            throw EVelmoraError(QStringLiteral("Client-Konfiguration %1: \"directory\" muss \"embedded\" oder "
                                               "\"ldap\" sein")
                                    .arg(configFile));
    }
    return OpenEmbeddedNetwork(configFile);
}
