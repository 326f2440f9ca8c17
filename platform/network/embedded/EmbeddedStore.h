// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/embedded/EmbeddedDirectoryStore.h"
#include "platform/network/embedded/EmbeddedVolumeStore.h"
#include "platform/network/embedded/Sqlite.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace embedded {

// The whole embedded network: the directory (TEmbeddedDirectoryStore) and the file servers'
// metadata (TEmbeddedVolumeStore) in one SQLite database over one connection pool, the volumes'
// contents in real folders below a volumes root. The volume half names users and groups only
// through the directory half's principals. This class makes and opens the database and builds a
// new network from its description.
//
// Threads and processes: every operation takes a pooled connection and runs in its own
// transaction, so any thread may call it, and several processes may share one database; each
// write is atomic and durable once the call returns. Failures: EVelmoraError naming the object,
// path or database.
class TEmbeddedStore : public TEmbeddedDirectoryStore, public TEmbeddedVolumeStore
{
public:
    // Opens the database, creating it from the description (JSON, see demo/README.md) when it
    // holds no network yet. seedJson may be empty when the database must exist already.
    // principals: the directory the store serves (SetPrincipalDirectory), attached before seeding,
    // so that the description's names are also looked up there and it may list no objects.
    TEmbeddedStore(const QString& databaseFile, const QString& volumesRoot, const QByteArray& seedJson,
                   std::shared_ptr<IPrincipalDirectory> principals = {});

    // The same principal through either half.
    using TEmbeddedDirectoryStore::Principal;

private:
    struct TBuildOnly
    {
    };
    // Builds a whole network into databaseFile and volumesRoot, both new; nothing else.
    TEmbeddedStore(TBuildOnly, const QString& databaseFile, const QString& volumesRoot, const QByteArray& seedJson,
                   std::shared_ptr<IPrincipalDirectory> principals);
    // Places a network built from seedJson at databaseFile (and volumesRoot, when it is new)
    // completely or not at all, unless another process has just placed one there.
    static void CreateNetwork(const QString& databaseFile, const QString& volumesRoot, const QByteArray& seedJson,
                              const std::shared_ptr<IPrincipalDirectory>& principals);
    void CreateSchema(TConnection& db);
    void Upgrade(TConnection& db);
    void Seed(TConnection& db, const QByteArray& json);
};

// "Zeile L, Spalte C" of a byte offset into a UTF-8 text, as QJsonParseError reports it.
QString TextPosition(const QByteArray& text, qsizetype offset);

} // namespace embedded
