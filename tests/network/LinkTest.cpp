// SPDX-License-Identifier: GPL-3.0-or-later
// Clean-up removes only what the program made: a symbolic link named like one of its leftovers,
// or found inside one, is never followed, and the files it points to stay as they were.
#include "Fixture.h"

#include "platform/core/Errors.h"
#include "platform/network/embedded/LocalTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using embedded::TEntryKind;

// A process id no process has (above the kernel's largest): a leftover of it counts as stale.
const QString kDeadPid = QStringLiteral("999999999");
const QString kNewFolder = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Neu");

void WriteFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray ReadFile(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(fehlt)");
}

// Someone else's files: a folder with a file and an empty folder, each of which a clean-up
// reaching through a link would remove.
struct TVictim
{
    explicit TVictim(const QString& path)
        : Path(path)
    {
        QDir().mkpath(Path + QStringLiteral("/leer"));
        WriteFile(Path + QStringLiteral("/daten.txt"), "fremd");
    }
    void ExpectIntact() const
    {
        EXPECT_EQ(ReadFile(Path + QStringLiteral("/daten.txt")), QByteArray("fremd"));
        EXPECT_TRUE(QFileInfo(Path + QStringLiteral("/leer")).isDir());
    }
    QString Path;
};

struct TLeftover
{
    const char* Name;
    QString Entry; // beside network.sqlite and volumes, %1 the process id
    bool OwnPid; // named with this process's id instead of a dead one
    bool ToFile; // the link points at a file, else at a folder
};

void PrintTo(const TLeftover& c, std::ostream* os)
{
    *os << c.Name;
}

class FirstStartLinkTest : public testing::TestWithParam<TLeftover>
{
};

// A link under a temporary's name, of a process gone or of this one, points at someone's folder
// or file; the first start makes its network and leaves the link's target as it was.
TEST_P(FirstStartLinkTest, TargetStaysIntact)
{
    QTemporaryDir dir;
    const TVictim victim(dir.filePath(QStringLiteral("fremd")));
    const QString pid = GetParam().OwnPid ? QString::number(QCoreApplication::applicationPid()) : kDeadPid;
    const QString link = dir.filePath(GetParam().Entry.arg(pid));
    ASSERT_TRUE(QFile::link(GetParam().ToFile ? victim.Path + QStringLiteral("/daten.txt") : victim.Path, link));

    embedded::TEmbeddedStore store(dir.filePath(QStringLiteral("network.sqlite")),
                                   dir.filePath(QStringLiteral("volumes")), SmallSchool());
    EXPECT_EQ(store.TreeName(), QStringLiteral("NETZ"));
    victim.ExpectIntact();
    // Not the program's: left where it was.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, FirstStartLinkTest,
    testing::Values(
        TLeftover {"database temporary of a dead process", QStringLiteral(".network.sqlite.neu-%1"), false, false},
        TLeftover {"volumes temporary of a dead process", QStringLiteral(".volumes.neu-%1"), false, false},
        TLeftover {"journal of a dead process", QStringLiteral(".network.sqlite.neu-%1-journal"), false, true},
        TLeftover {"database temporary named for this process", QStringLiteral(".network.sqlite.neu-%1"), true, true},
        TLeftover {"numbered database temporary named for this process", QStringLiteral(".network.sqlite.neu-%1-0"),
                   true, true},
        TLeftover {"journal named for this process", QStringLiteral(".network.sqlite.neu-%1-0-journal"), true, true},
        TLeftover {"volumes temporary named for this process", QStringLiteral(".volumes.neu-%1-0"), true, false}),
    [](const testing::TestParamInfo<TLeftover>& info) {
        std::string name = info.param.Name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Leftovers of the kind the program makes are still cleaned; another kind under such a name stays.
TEST(FirstStartLeftovers, OnlyTheKindTheProgramMakesIsRemoved)
{
    QTemporaryDir dir;
    const QString staleDb = dir.filePath(QStringLiteral(".network.sqlite.neu-") + kDeadPid);
    const QString staleVolumes = dir.filePath(QStringLiteral(".volumes.neu-") + kDeadPid);
    const QString folderAsDb = dir.filePath(QStringLiteral(".network.sqlite.neu-") + kDeadPid + QStringLiteral("-1"));
    const QString fileAsVolumes = dir.filePath(QStringLiteral(".volumes.neu-") + kDeadPid + QStringLiteral("-1"));
    WriteFile(staleDb, "halb");
    QDir().mkpath(staleVolumes + QStringLiteral("/SRV1_DATA/Projekte"));
    WriteFile(staleVolumes + QStringLiteral("/SRV1_DATA/Projekte/a.txt"), "halb");
    const TVictim folder(folderAsDb);
    WriteFile(fileAsVolumes, "fremd");

    embedded::TEmbeddedStore store(dir.filePath(QStringLiteral("network.sqlite")),
                                   dir.filePath(QStringLiteral("volumes")), SmallSchool());
    EXPECT_FALSE(QFileInfo::exists(staleDb));
    EXPECT_FALSE(QFileInfo::exists(staleVolumes));
    folder.ExpectIntact();
    EXPECT_EQ(ReadFile(fileAsVolumes), QByteArray("fremd"));
}

// Volumes used in place with a link where the description puts a file: the file it points to is
// not written; the start fails naming the file.
TEST(FirstStartLeftovers, SeedFileIsNotWrittenThroughALink)
{
    QTemporaryDir dir;
    const TVictim victim(dir.filePath(QStringLiteral("fremd")));
    const QString chor = dir.filePath(QStringLiteral("volumes/SRV1_DATA/Projekte/Chor"));
    ASSERT_TRUE(QDir().mkpath(chor));
    ASSERT_TRUE(QFile::link(victim.Path + QStringLiteral("/daten.txt"), chor + QStringLiteral("/noten.txt")));
    try {
        embedded::TEmbeddedStore store(dir.filePath(QStringLiteral("network.sqlite")),
                                       dir.filePath(QStringLiteral("volumes")), SmallSchool());
        ADD_FAILURE() << "no error";
    } catch (const EVelmoraError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("noten.txt"))) << e.message().toStdString();
    }
    victim.ExpectIntact();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("network.sqlite"))));
}

// A link named like a leftover new folder in the folder where a teacher makes one: the empty
// folders of its target stay.
TEST(FolderLeftovers, LinkNamedLikeALeftoverIsNotFollowed)
{
    for (const bool ownPid : {false, true}) {
        SCOPED_TRACE(ownPid ? "named for this process" : "of a dead process");
        TNetworkFixture net;
        const TVictim victim(net.Dir.filePath(QStringLiteral("fremd")));
        const QString projects = QFileInfo(net.Local(kNewFolder)).path();
        // This process's names, whatever its counter has reached.
        const int names = ownPid ? 300 : 1;
        for (int n = 0; n < names; ++n) {
            const QString pid = ownPid ? QString::number(QCoreApplication::applicationPid()) : kDeadPid;
            ASSERT_TRUE(QFile::link(victim.Path, projects + QStringLiteral("/.velmora-neu-%1-%2").arg(pid).arg(n)));
        }
        auto teacher = net.LoginAs(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        try {
            teacher->Backend().ForceDirectories(kNewFolder);
        } catch (const EVelmoraError&) {
            // A refusal is fine; reaching through the link is not.
        }
        victim.ExpectIntact();
    }
}

// The remover on its own: links inside a folder it removes are unlinked, never followed.
TEST(RemoveMadeEntry, LinksInsideAreUnlinkedNotFollowed)
{
    for (const bool emptyFoldersOnly : {false, true}) {
        SCOPED_TRACE(emptyFoldersOnly ? "empty folders only" : "whole tree");
        QTemporaryDir dir;
        const TVictim victim(dir.filePath(QStringLiteral("fremd")));
        const QString made = dir.filePath(QStringLiteral("made"));
        QDir().mkpath(made + QStringLiteral("/a/b"));
        ASSERT_TRUE(QFile::link(victim.Path, made + QStringLiteral("/a/zum-ordner")));
        ASSERT_TRUE(QFile::link(victim.Path + QStringLiteral("/daten.txt"), made + QStringLiteral("/zur-datei")));

        const bool gone
            = embedded::RemoveMadeEntry(dir.path(), QStringLiteral("made"), TEntryKind::Folder, emptyFoldersOnly);
        victim.ExpectIntact();
        // Only empty folders go: the links keep theirs.
        EXPECT_EQ(gone, !emptyFoldersOnly);
        EXPECT_EQ(QFileInfo::exists(made), emptyFoldersOnly);
        EXPECT_FALSE(QFileInfo::exists(made + QStringLiteral("/a/b")));
    }
}

} // namespace
