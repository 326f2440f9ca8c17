// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-ldif DESCRIPTION.json BASE [PASSWORD-HASH] > seed.ldif
//     the directory of a network description as LDIF for slapadd (see Ldif.h)
// velmora-ldif --dn NAME DESCRIPTION.json BASE
//     the DN that LDIF gives the object NAME (dotted or full)
// velmora-ldif --ad DESCRIPTION.json BASE [PASSWORD] > seed.ldif
// velmora-ldif --ad --dn NAME DESCRIPTION.json BASE
// velmora-ldif --ad --trustees DESCRIPTION.json BASE
//     the same for ldbadd on a provisioned Active Directory database (see Ldif.h)
#include "platform/core/Errors.h"
#include "platform/network/ldap/Ldif.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EVelmoraError(QStringLiteral("%1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
    return file.readAll();
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const bool ad = !args.isEmpty() && args.at(0) == QLatin1String("--ad");
    if (ad)
        args.removeFirst();
    const bool dn = args.size() == 4 && args.at(0) == QLatin1String("--dn");
    const bool trustees = ad && args.size() == 3 && args.at(0) == QLatin1String("--trustees");
    if (!dn && !trustees && (args.size() < 2 || args.size() > 3 || args.at(0).startsWith(QLatin1Char('-')))) {
        std::fputs("Aufruf: velmora-ldif NETZBESCHREIBUNG.json BASIS-DN [PASSWORT-HASH] > seed.ldif\n"
                   "        velmora-ldif --dn NAME NETZBESCHREIBUNG.json BASIS-DN\n"
                   "        velmora-ldif --ad NETZBESCHREIBUNG.json BASIS-DN [KENNWORT] > seed.ldif\n"
                   "        velmora-ldif --ad --dn NAME NETZBESCHREIBUNG.json BASIS-DN\n"
                   "        velmora-ldif --ad --trustees NETZBESCHREIBUNG.json BASIS-DN\n",
                   stderr);
        return 2;
    }
    try {
        QByteArray out;
        const TLdapSchema schema = ad ? AdSeedSchema() : TLdapSchema::Defaults();
        if (dn)
            out = DescriptionDn(ReadFile(args.at(2)), args.at(3), schema, args.at(1)).toUtf8() + '\n';
        else if (trustees)
            out = DescriptionAdTrustees(ReadFile(args.at(1)), args.at(2));
        else if (ad)
            out = DescriptionToAdLdif(ReadFile(args.at(0)), args.at(1), args.value(2));
        else
            out = DescriptionToLdif(ReadFile(args.at(0)), args.at(1), schema, args.value(2));
        if (std::fwrite(out.constData(), 1, out.size(), stdout) != static_cast<size_t>(out.size())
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
