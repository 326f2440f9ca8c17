// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded network built from a description given as input: it is built or refused with
// EVelmoraError, and nothing appears outside its database and volumes folder.
#include "FuzzSupport.h"

#include "platform/core/Errors.h"
#include "platform/network/embedded/EmbeddedStore.h"

#include <QDirIterator>
#include <QFileInfo>

namespace {

// Every entry below dir, as paths relative to it.
QStringList Entries(const QString& dir)
{
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(dir).relativeFilePath(it.next());
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The network lies deep below base, so that a name climbing out with ".." still lands inside
    // base, which must then hold nothing but the network's database (with SQLite's side files),
    // its volumes and the folders above them.
    const QString base = FuzzTempRoot() + QStringLiteral("/description");
    const QString nest = QStringLiteral("run/a/b/c/d/e/f/g/net");
    const QString run = base + QLatin1Char('/') + nest;
    FUZZ_CHECK(QDir().mkpath(run));
    const QString database = run + QStringLiteral("/network.sqlite");
    const QString volumes = run + QStringLiteral("/volumes");
    const QByteArray seed(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    try {
        embedded::TEmbeddedStore store(database, volumes, seed);
        store.TreeName();
        for (const embedded::TVolume& v : store.Volumes())
            FUZZ_CHECK(QFileInfo(v.LocalRoot)
                           .canonicalFilePath()
                           .startsWith(QFileInfo(volumes).canonicalFilePath() + QLatin1Char('/')));
    } catch (const EVelmoraError&) {
    }

    for (const QString& entry : Entries(base)) {
        const bool inside = nest.startsWith(entry + QLatin1Char('/')) || entry == nest
            || entry.startsWith(nest + QLatin1String("/network.sqlite")) || entry == nest + QLatin1String("/volumes")
            || entry.startsWith(nest + QLatin1String("/volumes/"));
        if (!inside) {
            std::fprintf(stderr, "created outside the network's folders: %s\n", qPrintable(entry));
            FUZZ_CHECK(false);
        }
    }
    FUZZ_CHECK(QDir(base + QStringLiteral("/run")).removeRecursively());
    return 0;
}
