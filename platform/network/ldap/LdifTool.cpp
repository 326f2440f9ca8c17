// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-ldif DESCRIPTION.json BASE [PASSWORD-HASH] > seed.ldif
// The directory of a network description as LDIF for slapadd (see Ldif.h).
#include "platform/core/Errors.h"
#include "platform/network/ldap/Ldif.h"

#include <QFile>
#include <QString>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fputs("Aufruf: velmora-ldif NETZBESCHREIBUNG.json BASIS-DN [PASSWORT-HASH] > seed.ldif\n", stderr);
        return 2;
    }
    try {
        const QString path = QString::fromLocal8Bit(argv[1]);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EVelmoraError(QStringLiteral("%1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
        const QByteArray ldif
            = DescriptionToLdif(file.readAll(), QString::fromLocal8Bit(argv[2]), TLdapSchema::Defaults(),
                                argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString());
        if (std::fwrite(ldif.constData(), 1, ldif.size(), stdout) != static_cast<size_t>(ldif.size())
            || std::fflush(stdout) != 0) {
            std::fputs("velmora-ldif: Schreibfehler\n", stderr);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-ldif: %s\n", e.what());
        return 1;
    }
    return 0;
}
