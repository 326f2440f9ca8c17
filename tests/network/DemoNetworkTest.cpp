// SPDX-License-Identifier: GPL-3.0-or-later
// The demo network as the README starts it: teachers may manage projects, pupils may not.
#include "Fixture.h"

#include "platform/core/Errors.h"
#include "tests/support/MessageRecorder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Returns an empty array if the file cannot be opened, without failing the test itself.
// RightsOnTheProjectsFolder asserts the open instead.
QByteArray Demo()
{
    QFile file(QStringLiteral(DEMO_DIR "/demo-network.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A project named X has its group at kDemoProjects\X in the directory tree and its folder at
// kDemoRoot\X on SRV1's volume DATA.
const QString kDemoProjects = QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Projekte");
const QString kDemoRoot = QStringLiteral("\\\\SRV1\\DATA\\Projekte");
const QString kPupil = QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Schueler\\5a\\lfischer");
const QString kWagner = QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Lehrer\\wagner");

// The calls of creating a project, in the order the new-project page makes them.
void CreateProject(TNDK& ndk, const QString& name, const QString& owner)
{
    const QString group = kDemoProjects + QLatin1Char('\\') + name;
    const QString folder = kDemoRoot + QLatin1Char('\\') + name;
    // The group comes first, because the steps after it set its fields, make it a trustee of the
    // folder and add the owner as a member.
    ndk.CreateGroup(kDemoProjects, name);
    ndk.SetFieldValue(group, QStringLiteral("Owner"), owner);
    ndk.SetFieldValue(group, QStringLiteral("Description"), QStringLiteral("angelegt mit Velmora"));
    // The folder is created through the backend before its flags, owner and trustee are set on it.
    ndk.Backend().ForceDirectories(folder);
    ndk.SetFolderFlags(folder, QStringLiteral("+DI +RI"));
    ndk.SetFolderOwner(folder, owner);
    ndk.AddTrustee(folder, group, QStringLiteral("RWECMF"));
    // The owner becomes the first member, which is why a project later counts two members after
    // one pupil is added.
    ndk.AddGroupMember(group, owner);
    // 100 * 1024 gives 102400, the value TeacherCreatesAProjectForAColleague reads back.
    ndk.SetSpaceLimit(folder, 100 * 1024);
}

// The calls of deleting a project, in the order the delete page makes them.
void DeleteProject(TNDK& ndk, const QString& name)
{
    const QString folder = kDemoRoot + QLatin1Char('\\') + name;
    // The flags are cleared before the folder is deleted, and the group entry is removed last.
    ndk.SetFolderFlags(folder, QStringLiteral("-DI -RI"));
    ndk.DeleteFolder(folder);
    ndk.DeleteEntry(kDemoProjects + QLatin1Char('\\') + name);
}

struct TCycleCase
{
    const char* name;
    QString user;
    bool mayManage;
};

// Makes gtest print only the case name rather than the raw bytes of the struct's QString.
void PrintTo(const TCycleCase& c, std::ostream* os)
{
    *os << c.name;
}

class DemoProjectCycleTest : public testing::TestWithParam<TCycleCase>
{
};

// Create, change (members, owner, space) and delete an own project.
TEST_P(DemoProjectCycleTest, OwnProjectFromCreationToDeletion)
{
    QTemporaryDir dir;
    TNDK ndk(CreateEmbeddedNetwork(dir.path(), Demo(), GetParam().user));
    // Zero is set on every TNDK in the tests that create or change projects.
    ndk.AddTrusteeDelayMs = 0;
    ndk.CachedTreeRoot = QStringLiteral("NDS:\\\\SCHULNETZ");
    const QString me = ndk.GetLoginName(1);
    const QString group = kDemoProjects + QStringLiteral("\\Kunst_AG");
    const QString folder = kDemoRoot + QStringLiteral("\\Kunst_AG");
    // For users who may not manage projects, each call must throw EVelmoraError and nothing may be
    // left behind: no group entry and no local folder.
    if (!GetParam().mayManage) {
        EXPECT_THROW(CreateProject(ndk, QStringLiteral("Kunst_AG"), me), EVelmoraError);
        // A throwing GetEntryClassName is how these tests show that an entry does not exist.
        EXPECT_THROW(ndk.GetEntryClassName(group), EVelmoraError);
        EXPECT_FALSE(QFileInfo::exists(ndk.Backend().LocalPath(folder)));
        // Nor anything on the pupil's own project, of whose group she is a member.
        const QString chor = kDemoProjects + QStringLiteral("\\Schulchor");
        EXPECT_THROW(ndk.SetFieldValue(chor, QStringLiteral("Owner"), me), EVelmoraError);
        EXPECT_THROW(ndk.AddGroupMember(chor, kWagner), EVelmoraError);
        EXPECT_THROW(ndk.SetSpaceLimit(kDemoRoot + QStringLiteral("\\Schulchor"), 0), EVelmoraError);
        EXPECT_THROW(ndk.DeleteEntry(chor), EVelmoraError);
        // Returns so that the managing steps below never run for a pupil.
        return;
    }
    CreateProject(ndk, QStringLiteral("Kunst_AG"), me);
    EXPECT_EQ(ndk.GetFolderOwner(folder), me);
    // Adding and then removing a pupil only checks that both calls succeed; no member count is
    // compared.
    ndk.AddGroupMember(group, kPupil);
    ndk.RemoveGroupMember(group, kPupil);
    ndk.SetFieldValue(group, QStringLiteral("Owner"), me);
    ndk.SetFolderOwner(folder, me);
    ndk.SetSpaceLimit(folder, 300 * 1024);
    // The limit must read back unchanged; it is then reset to 0 before the project is deleted.
    EXPECT_EQ(ndk.GetSpaceLimit(folder), 300 * 1024);
    ndk.SetSpaceLimit(folder, 0);
    DeleteProject(ndk, QStringLiteral("Kunst_AG"));
    EXPECT_FALSE(QFileInfo::exists(ndk.Backend().LocalPath(folder)));
    EXPECT_THROW(ndk.GetEntryClassName(group), EVelmoraError);
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoProjectCycleTest,
                         testing::Values(TCycleCase {"Teacher", QStringLiteral("bauer.Lehrer.SCHULE"), true},
                                         TCycleCase {"Administrator", QStringLiteral("ADMIN.DIENSTE.SCHULE"), true},
                                         TCycleCase {"Pupil", QStringLiteral("lfischer.5a.Schueler.SCHULE"), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A teacher hands her project to a colleague, who may then delete it; she may no longer change it.
// A teacher hands her project to a colleague, who may then delete it; she may no longer change it.
TEST(DemoNetwork, NewOwnerTakesTheProjectOver)
{
    QTemporaryDir dir;
    const QByteArray demo = Demo();
    // The backend is kept so its LoginName can be passed as owner and used again after the
    // handover.
    auto bauer = CreateEmbeddedNetwork(dir.path(), demo, QStringLiteral("bauer.Lehrer.SCHULE"));
    TNDK ndk(bauer);
    ndk.AddTrusteeDelayMs = 0;
    CreateProject(ndk, QStringLiteral("Kunst_AG"), bauer->LoginName());
    const QString group = kDemoProjects + QStringLiteral("\\Kunst_AG");
    // In the order of the change page: membership, "Owner", folder owner.
    ndk.AddGroupMember(group, kWagner);
    ndk.SetFieldValue(group, QStringLiteral("Owner"), kWagner);
    ndk.SetFolderOwner(kDemoRoot + QStringLiteral("\\Kunst_AG"), kWagner);
    // Once Owner and the folder owner point to wagner, bauer can neither take the project back nor
    // delete the group.
    EXPECT_THROW(ndk.SetFieldValue(group, QStringLiteral("Owner"), bauer->LoginName()), EVelmoraError);
    EXPECT_THROW(ndk.DeleteEntry(group), EVelmoraError);

    // A second store is opened on the same SQLite file and volumes directory, so wagner's
    // connection sees the project bauer created.
    auto store = std::make_shared<embedded::TEmbeddedStore>(dir.filePath(QStringLiteral("network.sqlite")),
                                                            dir.filePath(QStringLiteral("volumes")), QByteArray());
    // Here the user is given as a full NDS path (kWagner), not in the dotted form used with
    // CreateEmbeddedNetwork.
    TNDK wagner(std::make_shared<TEmbeddedBackend>(store, kWagner));
    wagner.AddTrusteeDelayMs = 0;
    DeleteProject(wagner, QStringLiteral("Kunst_AG"));
    // bauer's connection confirms that the deletion made through wagner's connection took effect.
    EXPECT_THROW(ndk.GetEntryClassName(group), EVelmoraError);
}

// A teacher sets up a project whose owner is a colleague; both may then change it.
TEST(DemoNetwork, TeacherCreatesAProjectForAColleague)
{
    QTemporaryDir dir;
    const QByteArray demo = Demo();
    auto bauer = CreateEmbeddedNetwork(dir.path(), demo, QStringLiteral("bauer.Lehrer.SCHULE"));
    TNDK ndk(bauer);
    ndk.AddTrusteeDelayMs = 0;
    CreateProject(ndk, QStringLiteral("Kunst_AG"), kWagner);
    const QString group = kDemoProjects + QStringLiteral("\\Kunst_AG");
    const QString folder = kDemoRoot + QStringLiteral("\\Kunst_AG");
    // Because wagner was passed as owner, both the folder owner and the Owner field name wagner
    // rather than the creating teacher.
    EXPECT_EQ(ndk.GetFolderOwner(folder), kWagner);
    EXPECT_EQ(ndk.GetFieldValue(group, QStringLiteral("Owner")), kWagner);
    EXPECT_EQ(ndk.GetSpaceLimit(folder), 100 * 1024);

    auto store = std::make_shared<embedded::TEmbeddedStore>(dir.filePath(QStringLiteral("network.sqlite")),
                                                            dir.filePath(QStringLiteral("volumes")), QByteArray());
    TNDK wagner(std::make_shared<TEmbeddedBackend>(store, kWagner));
    wagner.AddTrusteeDelayMs = 0;
    wagner.AddGroupMember(group, kPupil);
    // Two members: wagner, added as owner by CreateProject, and the pupil. bauer is not a member.
    EXPECT_EQ(wagner.GroupMemberCount(group), 2);
    // Removing a member still works for bauer; only deleting the project fails below.
    ndk.RemoveGroupMember(group, kPupil);
    // Only members hold E on the folder: its owner deletes the project, not the teacher who made it.
    EXPECT_THROW(DeleteProject(ndk, QStringLiteral("Kunst_AG")), EVelmoraError);
    DeleteProject(wagner, QStringLiteral("Kunst_AG"));
    EXPECT_THROW(ndk.GetEntryClassName(group), EVelmoraError);
}

struct TDemoCase
{
    const char* name;
    QString user;
    QString rightsOnProjects;
};

void PrintTo(const TDemoCase& c, std::ostream* os)
{
    *os << c.name;
}

class DemoNetworkTest : public testing::TestWithParam<TDemoCase>
{
};

TEST_P(DemoNetworkTest, RightsOnTheProjectsFolder)
{
    QFile file(QStringLiteral(DEMO_DIR "/demo-network.json"));
    // Asserting the open makes a missing demo file fail here instead of going on with empty data.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    TNDK ndk(CreateEmbeddedNetwork(dir.path(), file.readAll(), GetParam().user));
    ndk.CachedTreeRoot = QStringLiteral("NDS:\\\\SCHULNETZ");
    // The recorder is created before the rights query, so an empty text list shows the query
    // produced no messages.
    MessageRecorder messages;
    // Rights are compared as a seven-character string with "-" in each position not held, for
    // example "R-C--F-" for the teacher.
    EXPECT_EQ(ndk.EffectiveRights(QStringLiteral("\\\\SRV1\\DATA\\Projekte")), GetParam().rightsOnProjects);
    EXPECT_TRUE(messages.texts().isEmpty());

    // What the start-up derives ProjectRoot from: the connection of volume DATA.
    TNDSList connections;
    ndk.ListConnections(connections);
    bool found = false;
    for (const TNDSItem& item : connections)
        found
            = found || (item.Text == QLatin1String("DATA") && item.Object.EntryName == QLatin1String("\\\\SRV1\\DATA"));
    EXPECT_TRUE(found);

    // With the Group filter the listing returns only group entries, and the demo must hold at
    // least three projects.
    ndk.SetFilter(QStringLiteral("Group"));
    TNDSList projects;
    ndk.ListEntries(QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Projekte"), projects);
    EXPECT_GE(projects.size(), 3);
    for (const TNDSItem& p : projects) {
        EXPECT_FALSE(ndk.GetFieldValue(p.Object.EntryName, QStringLiteral("Owner")).isEmpty());
        EXPECT_GE(ndk.GroupMemberCount(p.Object.EntryName), 1);
        // Each project's folder path is built from the item's Text, so a group's name must match
        // its folder's name.
        EXPECT_GT(ndk.GetFolderCreationDate(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\") + p.Text), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoNetworkTest,
    testing::Values(TDemoCase {"Administrator", QStringLiteral("ADMIN.DIENSTE.SCHULE"), QStringLiteral("RWCEMFA")},
                    TDemoCase {"Teacher", QStringLiteral("bauer.Lehrer.SCHULE"), QStringLiteral("R-C--F-")},
                    TDemoCase {"Pupil", QStringLiteral("lfischer.5a.Schueler.SCHULE"), QStringLiteral("R----F-")},
                    TDemoCase {"Services", QStringLiteral("PROJEKTDIENST.DIENSTE.SCHULE"), QStringLiteral("RWCEMFA")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
