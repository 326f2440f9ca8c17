// SPDX-License-Identifier: GPL-3.0-or-later
// A folder's owner, flags, limit and trustees belong to that folder: not to a later folder of the
// same name, not to a case variant beside it, and a new folder never appears without them.
#include "Fixture.h"

#include "platform/core/Errors.h"

#include <QDir>
#include <QFileInfo>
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
