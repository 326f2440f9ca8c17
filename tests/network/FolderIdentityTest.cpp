// SPDX-License-Identifier: GPL-3.0-or-later
// A folder's owner, flags, limit and trustees belong to that folder: not to a later folder of the
// same name, not to a case variant beside it, and a new folder never appears without them.
#include "Fixture.h"

#include "platform/core/Errors.h"
#include "platform/network/embedded/Sqlite.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

namespace {

using embedded::TEmbeddedStore;

const QString kAdminName = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\DIENSTE\\ADMIN");
const QString kPupil = QStringLiteral("schueler1.5a.Schueler.SCHULE");
const QString kChorFolder = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor");
const QString kNewFolder = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Alt");

QStringList Hidden(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral(".velmora"));
}

struct TRemake
{
    const char* name;
    std::function<void(TNetworkFixture&)> make;
};

void PrintTo(const TRemake& c, std::ostream* os)
{
    *os << c.name;
}

class FolderMadeAgainTest : public testing::TestWithParam<TRemake>
{
};

TEST_P(FolderMadeAgainTest, StartsWithoutTheOldFoldersMetadata)
{
    TNetworkFixture net;
    net.Backend->ForceDirectories(kNewFolder);
    net.NDK->SetFolderFlags(kNewFolder, QStringLiteral("+DI +RI"));
    net.NDK->SetSpaceLimit(kNewFolder, 1024);
    net.NDK->AddTrustee(kNewFolder, kSchueler1, QStringLiteral("RWECMF"));
    // Removed by the file system, not through the network, then made again.
    ASSERT_TRUE(QDir().rmdir(net.Local(kNewFolder)));
    GetParam().make(net);

    TEmbeddedStore& store = net.Backend->Store();
    const auto where = *store.Locate(kNewFolder);
    const embedded::TFolderInfo info = store.FolderInfo(where);
    EXPECT_FALSE(info.DeleteInhibit);
    EXPECT_FALSE(info.RenameInhibit);
    EXPECT_EQ(info.SpaceLimit, 0);
    EXPECT_FALSE(store.TrusteeRights(where, store.Get(kSchueler1)));
    EXPECT_EQ(net.LoginAs(kPupil)->EffectiveRights(kNewFolder), QStringLiteral("R----F-"));
    // A write gives the new folder its own row; the old assignment does not come back with it.
    net.NDK->SetFolderOwner(kNewFolder, kLehrer1);
    EXPECT_EQ(net.NDK->GetFolderOwner(kNewFolder), kLehrer1);
    EXPECT_FALSE(store.TrusteeRights(where, store.Get(kSchueler1)));
    EXPECT_EQ(net.NDK->GetSpaceLimit(kNewFolder), 0);
}

INSTANTIATE_TEST_SUITE_P(Embedded, FolderMadeAgainTest,
                         testing::Values(TRemake {"ByTheFileSystem",
                                                  [](TNetworkFixture& net) {
                                                      ASSERT_TRUE(QDir().mkdir(net.Local(kNewFolder)));
                                                  }},
                                         TRemake {"ThroughTheNetwork",
                                                  [](TNetworkFixture& net) {
                                                      net.Backend->ForceDirectories(kNewFolder);
                                                      EXPECT_EQ(net.NDK->GetFolderOwner(kNewFolder), kAdminName);
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The network does not tell letter case apart: it makes no second spelling of a folder, and one
// made beside it by the file system shares nothing with it and cannot be given metadata.
TEST(EmbeddedFolders, CaseVariantSharesNoMetadata)
{
    TNetworkFixture net;
    const QString variant = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\CHOR");
    net.Backend->ForceDirectories(variant);
    EXPECT_EQ(
        QDir(net.Local(QStringLiteral("\\\\SRV1\\DATA\\Projekte"))).entryList({QStringLiteral("chor")}, QDir::Dirs),
        QStringList {QStringLiteral("Chor")});

    const QString local = QFileInfo(net.Local(kChorFolder)).path() + QStringLiteral("/CHOR");
    ASSERT_TRUE(QDir().mkdir(local));
    TEmbeddedStore& store = net.Backend->Store();
    const auto where = *store.Locate(variant);
    ASSERT_EQ(where.LocalPath, local);
    const embedded::TFolderInfo info = store.FolderInfo(where);
    EXPECT_EQ(info.Owner, QString());
    EXPECT_EQ(info.SpaceLimit, 0);
    EXPECT_FALSE(info.DeleteInhibit);
    const embedded::TObject pupil = store.Get(kSchueler1);
    EXPECT_EQ(store.EffectiveRights(pupil, where), NWRightRead | NWRightFileScan);
    EXPECT_FALSE(store.TrusteeRights(where, store.Get(kChor)));

    try {
        net.NDK->SetFolderOwner(variant, kSchueler1);
        ADD_FAILURE() << "a case variant got an owner";
    } catch (const EVelmoraError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Groß-/Kleinschreibung"))) << e.what();
    }
    // Removing the variant leaves the folder's own metadata alone.
    net.NDK->DeleteFolder(variant);
    EXPECT_FALSE(QFileInfo::exists(local));
    const auto chor = *store.Locate(kChorFolder);
    EXPECT_EQ(store.FolderInfo(chor).Owner, kLehrer1);
    EXPECT_EQ(store.FolderInfo(chor).SpaceLimit, 2048);
    EXPECT_TRUE(store.TrusteeRights(chor, store.Get(kChor)));
}

// A failure inside the store's transaction takes the new folders with it.
TEST(EmbeddedFolders, FolderOfARolledBackTransactionDoesNotSurvive)
{
    TNetworkFixture net;
    const QString projects = net.Local(QStringLiteral("\\\\SRV1\\DATA\\Projekte"));
    const QStringList before = QDir(projects).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    net.Backend->Store().MakeFolderProbe = [](const char* point) {
        if (qstrcmp(point, "rows written") == 0)
            throw EVelmoraError(QStringLiteral("Abbruch"));
    };
    EXPECT_THROW(net.Backend->ForceDirectories(kNewFolder + QStringLiteral("\\Tief")), EVelmoraError);
    EXPECT_EQ(QDir(projects).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

// Another process makes the folder between our commit and our rename: ours is refused and
// removed, and the rows written for it do not become the other folder's.
TEST(EmbeddedFolders, FolderMadeMeanwhileIsNotTakenOver)
{
    TNetworkFixture net;
    const QString local = net.Local(kNewFolder);
    net.Backend->Store().MakeFolderProbe = [&](const char* point) {
        if (qstrcmp(point, "committed") == 0)
            QDir().mkdir(local);
    };
    EXPECT_THROW(net.Backend->ForceDirectories(kNewFolder), EVelmoraError);
    EXPECT_TRUE(QFileInfo(local).isDir());
    EXPECT_EQ(net.NDK->GetFolderOwner(kNewFolder), QString());
    EXPECT_TRUE(Hidden(QFileInfo(local).path()).isEmpty());
}

// A process killed while making a folder leaves no folder under its name; the next one made
// there cleans the leftover and gets its own owner.
TEST(EmbeddedFolders, KilledWhileMakingAFolder)
{
    for (const char* point : {"rows written", "committed"}) {
        SCOPED_TRACE(point);
        TNetworkFixture net;
        const QString local = net.Local(kNewFolder);
        QProcess writer;
        writer.start(QStringLiteral(NETWORK_WRITER),
                     {net.Dir.path(), QStringLiteral("--kill-at"), QLatin1String(point), kNewFolder});
        ASSERT_TRUE(writer.waitForFinished(60000));
        ASSERT_EQ(writer.exitCode(), 9) << writer.readAllStandardError().constData();
        EXPECT_FALSE(QFileInfo::exists(local));
        EXPECT_EQ(Hidden(QFileInfo(local).path()).size(), 1);

        auto teacher = net.LoginAs(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        teacher->Backend().ForceDirectories(kNewFolder);
        EXPECT_EQ(net.NDK->GetFolderOwner(kNewFolder), kLehrer1);
        EXPECT_TRUE(Hidden(QFileInfo(local).path()).isEmpty());
    }
}

} // namespace

namespace {

// The tables of a database as their columns, in order.
QMap<QString, QStringList> Columns(const QString& databaseFile)
{
    embedded::TConnection db(databaseFile);
    QMap<QString, QStringList> columns;
    auto tables = db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (tables.Step()) {
        const QString table = tables.Text(0);
        auto q = db.Prepare(("PRAGMA table_info(" + table.toUtf8() + ")").constData());
        while (q.Step())
            columns[table].append(q.Text(1));
    }
    return columns;
}

} // namespace

// A database of the first version (no folder identities, creators, here-only rights, entry rights)
// opens with the tables of a new network, its folder rows taking the folders there now and the
// rows of folders gone dropped; each half completes its own tables.
TEST(FolderIdentity, ADatabaseOfTheFirstVersionOpensWithTheTablesOfANewNetwork)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("network.sqlite"));
    const QString volumes = dir.filePath(QStringLiteral("volumes"));
    ASSERT_TRUE(QDir().mkpath(volumes + QStringLiteral("/SRV1_DATA/Projekte/Chor")));
    {
        embedded::TConnection db(file);
        db.Exec(R"(
            CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
            CREATE TABLE objects(id INTEGER PRIMARY KEY, parent INTEGER REFERENCES objects(id),
                name TEXT NOT NULL, class TEXT NOT NULL, full_name TEXT NOT NULL, key TEXT NOT NULL UNIQUE);
            CREATE TABLE attributes(object INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
                name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY(object, name));
            CREATE TABLE members(grp INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
                usr INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE, PRIMARY KEY(grp, usr));
            CREATE TABLE volumes(object INTEGER PRIMARY KEY REFERENCES objects(id) ON DELETE CASCADE,
                server TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE, UNIQUE(server, name));
            CREATE TABLE folders(volume INTEGER NOT NULL REFERENCES volumes(object) ON DELETE CASCADE,
                path TEXT NOT NULL, owner INTEGER REFERENCES objects(id) ON DELETE SET NULL,
                created REAL NOT NULL, delete_inhibit INTEGER NOT NULL DEFAULT 0,
                rename_inhibit INTEGER NOT NULL DEFAULT 0, space_limit INTEGER NOT NULL DEFAULT 0,
                PRIMARY KEY(volume, path));
            CREATE TABLE trustees(volume INTEGER NOT NULL REFERENCES volumes(object) ON DELETE CASCADE,
                path TEXT NOT NULL, trustee INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
                rights INTEGER NOT NULL, PRIMARY KEY(volume, path, trustee));
            INSERT INTO meta VALUES('tree', 'NETZ');
            INSERT INTO objects VALUES(1, NULL, 'NETZ', 'Tree', 'NDS:\\NETZ', 'NDS:\\NETZ');
            INSERT INTO objects VALUES(2, 1, 'SCHULE', 'Organization', 'NDS:\\NETZ\SCHULE', 'NDS:\\NETZ\SCHULE');
            INSERT INTO objects VALUES(3, 2, 'lehrer1', 'User', 'NDS:\\NETZ\SCHULE\lehrer1',
                                       'NDS:\\NETZ\SCHULE\LEHRER1');
            INSERT INTO objects VALUES(4, 2, 'SRV1', 'NCP Server', 'NDS:\\NETZ\SCHULE\SRV1', 'NDS:\\NETZ\SCHULE\SRV1');
            INSERT INTO objects VALUES(5, 2, 'SRV1_DATA', 'Volume', 'NDS:\\NETZ\SCHULE\SRV1_DATA',
                                       'NDS:\\NETZ\SCHULE\SRV1_DATA');
            INSERT INTO volumes VALUES(5, 'SRV1', 'DATA');
            INSERT INTO folders VALUES(5, 'PROJEKTE\CHOR', 3, 45900.5, 1, 0, 2048);
            INSERT INTO folders VALUES(5, 'PROJEKTE\WEG', 3, 45900.5, 0, 0, 0);
            INSERT INTO trustees VALUES(5, 'PROJEKTE\CHOR', 3, 1);
            INSERT INTO trustees VALUES(5, 'PROJEKTE\WEG', 3, 1);
        )");
    }
    TNetworkFixture fresh;

    TEmbeddedStore store(file, volumes, QByteArray());

    EXPECT_EQ(Columns(file), Columns(fresh.Dir.filePath(QStringLiteral("network.sqlite"))));
    const embedded::TLocation chor = store.Locate(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor")).value();
    const embedded::TFolderInfo info = store.FolderInfo(chor);
    EXPECT_EQ(info.Owner, QStringLiteral("NDS:\\\\NETZ\\SCHULE\\lehrer1"));
    EXPECT_TRUE(info.DeleteInhibit);
    EXPECT_EQ(info.SpaceLimit, 2048);
    EXPECT_EQ(store.TrusteeRights(chor, store.Resolve(QStringLiteral("lehrer1.SCHULE"))), quint16(1));
    embedded::TConnection db(file);
    auto gone = db.Prepare("SELECT count(*) FROM folders WHERE path = 'PROJEKTE\\WEG'");
    ASSERT_TRUE(gone.Step());
    EXPECT_EQ(gone.Int(0), 0);
}
