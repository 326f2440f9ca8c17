// SPDX-License-Identifier: GPL-3.0-or-later
// network_embedded_writer <network folder> <prefix> <count>: creates count groups named
// prefix + number in the projects container of the small school, each with a member and a
// folder with a trustee, as a second running instance of the program would.
// network_embedded_writer <network folder> --create <seed file>: creates the network from the
// seed, or opens it when another process was first, as a starting instance of the program would.
// network_embedded_writer <network folder> --kill-at <point> <folder>: makes the folder and ends
// the process at that point of the store's folder creation, as a kill would (exit code 9).
#include "Fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[2] == QLatin1String("--kill-at")) {
        const QByteArray point = args[3].toUtf8();
        auto store = std::make_shared<embedded::TEmbeddedStore>(args[1] + QStringLiteral("/network.sqlite"),
                                                                args[1] + QStringLiteral("/volumes"), QByteArray());
        store->MakeFolderProbe = [point](const char* at) {
            if (point == at)
                ::_exit(9);
        };
        TEmbeddedBackend(store, QStringLiteral("ADMIN.DIENSTE.SCHULE")).ForceDirectories(args[4]);
        return 0;
    }
    if (args.size() == 4 && args[2] == QLatin1String("--create")) {
        try {
            QFile seed(args[3]);
            if (!seed.open(QIODevice::ReadOnly))
                return 2;
            embedded::TEmbeddedStore store(args[1] + QStringLiteral("/network.sqlite"),
                                           args[1] + QStringLiteral("/volumes"), seed.readAll());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (args.size() != 4) {
        std::fputs("usage: network_embedded_writer <dir> <prefix> <count>\n", stderr);
        return 2;
    }
    try {
        const QString dir = args[1];
        auto store = std::make_shared<embedded::TEmbeddedStore>(dir + QStringLiteral("/network.sqlite"),
                                                                dir + QStringLiteral("/volumes"), QByteArray());
        auto backend = std::make_shared<TEmbeddedBackend>(store, QStringLiteral("ADMIN.DIENSTE.SCHULE"));
        TNDK ndk(backend);
        ndk.AddTrusteeDelayMs = 0;
        const int count = args[3].toInt();
        for (int i = 0; i < count; ++i) {
            const QString name = args[2] + QString::number(i);
            ndk.CreateGroup(kProjects, name);
            ndk.AddGroupMember(kProjects + QLatin1Char('\\') + name, kLehrer1);
            const QString folder = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\") + name;
            backend->ForceDirectories(folder);
            ndk.AddTrustee(folder, kProjects + QLatin1Char('\\') + name, QStringLiteral("RWECMF"));
            ndk.SetSpaceLimit(folder, i + 1);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
