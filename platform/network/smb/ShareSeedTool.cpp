// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-share-seed DESCRIPTION.json CLIENT-CONFIG.json < password
//     the folders of a network description's volumes that the client configuration maps to SMB
//     shares, made there through the SMB file servers as the program makes them: their trustees,
//     Delete and Rename Inhibit, owner, space limit and files. Logged in as the configuration's
//     user (the password one line on stdin), who must be an administrator of the domain: only a
//     login with SeRestorePrivilege may give a folder to its teacher. The volume's own root is the
//     school's and stays as it is. What the server refuses is reported and passed over.
#include "platform/core/Errors.h"
#include "platform/network/ldap/LdapDirectory.h"
#include "platform/network/smb/SmbFileServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

QJsonObject ReadJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EVelmoraError(QStringLiteral("%1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// "Schulchor.Projekte.SCHULE" -> "NDS:\\NETZ\SCHULE\Projekte\Schulchor", as the controls name trustees.
QString FullName(const QString& tree, const QString& dotted)
{
    QStringList parts = dotted.split(QLatin1Char('.'));
    std::reverse(parts.begin(), parts.end());
    return QStringLiteral("NDS:\\\\%1\\%2").arg(tree, parts.join(QLatin1Char('\\')));
}

// Runs a step; a refusal or failure is reported and passed over.
template <typename TStep> void Try(const QString& what, TStep step)
{
    try {
        step();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(what), e.what());
    }
}

void SeedFolder(TSmbFileServer& files, TSmbClient& writer, INWVolAdm& volAdm, const QString& tree, const QString& unc,
                const QJsonObject& folder)
{
    files.ForceDirectories(unc);
    const std::unique_ptr<INWFolderEntry> entry = volAdm.FindEntry(unc);
    const QJsonObject trustees = folder.value(QLatin1String("trustees")).toObject();
    for (auto it = trustees.begin(); it != trustees.end(); ++it)
        Try(unc + QLatin1Char(' ') + it.key(), [&] {
            entry->Trustees()
                ->Add(FullName(tree, it.key()), 0)
                ->Rights()
                ->SetAll(RightsFromLetters(it.value().toString()));
        });
    // Files before the flags and the owner: written by the administrator, inheriting the
    // group's rights.
    const QJsonObject contents = folder.value(QLatin1String("files")).toObject();
    for (auto it = contents.begin(); it != contents.end(); ++it)
        Try(unc + QLatin1Char('\\') + it.key(), [&] {
            const QString file
                = unc + QLatin1Char('\\') + QString(it.key()).replace(QLatin1Char('/'), QLatin1Char('\\'));
            files.ForceDirectories(file.section(QLatin1Char('\\'), 0, -2));
            writer.WriteFile(files.UrlOf(file), it.value().toString().toUtf8());
        });
    const QString flags = folder.value(QLatin1String("flags")).toString();
    Try(unc, [&] {
        entry->SetDeleteInhibit(flags.contains(QLatin1String("+DI")));
        entry->SetRenameInhibit(flags.contains(QLatin1String("+RI")));
    });
    if (folder.contains(QLatin1String("spaceLimit")))
        Try(unc, [&] { entry->SetSpaceLimit(folder.value(QLatin1String("spaceLimit")).toInt()); });
    if (folder.contains(QLatin1String("owner")))
        Try(unc, [&] { entry->SetOwner(FullName(tree, folder.value(QLatin1String("owner")).toString())); });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("Aufruf: velmora-share-seed NETZBESCHREIBUNG.json CLIENT-KONFIGURATION.json < Kennwort\n", stderr);
        return 2;
    }
    try {
        const QJsonObject description = ReadJson(QString::fromLocal8Bit(argv[1]));
        const QString configFile = QString::fromLocal8Bit(argv[2]);
        const QJsonObject config = ReadJson(configFile);
        std::string password;
        std::getline(std::cin, password);
        auto directory = std::make_shared<TLdapDirectory>(
            TLdapConfig::FromJson(config.value(QLatin1String("ldap")).toObject(), configFile),
            QString::fromStdString(password));
        directory->Login();
        TSmbLogin login;
        std::tie(login.User, login.Password) = directory->LoginCredentials();
        login.Domain = config.value(QLatin1String("smb")).toObject().value(QLatin1String("domain")).toString();
        login.Kerberos = false;
        const TSmbConfig smb = ReadSmbConfig(config, configFile);
        TSmbFileServer files(smb, login, directory);
        TSmbClient writer(login);
        const QString tree = description.value(QLatin1String("tree")).toString();
        for (const QJsonValue& server : description.value(QLatin1String("servers")).toArray())
            for (const QJsonValue& volume : server.toObject().value(QLatin1String("volumes")).toArray()) {
                const QString volumeUnc = QStringLiteral("\\\\%1\\%2")
                                              .arg(server.toObject().value(QLatin1String("name")).toString(),
                                                   volume.toObject().value(QLatin1String("name")).toString());
                try {
                    files.Place(volumeUnc + QLatin1String("\\x"));
                } catch (const ERefusedError&) {
                    continue; // not on a share
                }
                const std::unique_ptr<INWVolAdm> volAdm = files.CreateVolAdm();
                volAdm->SetFullName(volumeUnc);
                for (const QJsonValue& value : volume.toObject().value(QLatin1String("folders")).toArray()) {
                    const QJsonObject folder = value.toObject();
                    const QString path = folder.value(QLatin1String("path")).toString();
                    if (path.isEmpty())
                        continue;
                    const QString unc
                        = volumeUnc + QLatin1Char('\\') + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
                    Try(unc, [&] { SeedFolder(files, writer, *volAdm, tree, unc, folder); });
                }
            }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-share-seed: %s\n", e.what());
        return 1;
    }
    return 0;
}
