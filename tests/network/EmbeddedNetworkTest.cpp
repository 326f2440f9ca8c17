// SPDX-License-Identifier: GPL-3.0-or-later
// The facade NDK against the embedded network, built from small descriptions.
#include "Fixture.h"

#include "platform/core/Errors.h"
#include "platform/network/controls/NetworkBackend.h"
#include "tests/support/MessageRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The display text of each listed item, in list order.
QStringList Texts(const TNDSList& list)
{
    QStringList texts;
    for (const TNDSItem& item : list)
        texts.append(item.Text);
    return texts;
}

// The full entry name of each listed item, in list order.
QStringList Names(const TNDSList& list)
{
    QStringList names;
    for (const TNDSItem& item : list)
        names.append(item.Object.EntryName);
    return names;
}

struct TListCase
{
    const char* name;
    QString container;
    // Class names passed to SetFilter. An empty filter lists every class.
    QString filter;
    // Expected display texts, in the expected order.
    QStringList texts;
};

void PrintTo(const TListCase& c, std::ostream* os)
{
    *os << c.name;
}

class ListEntriesTest : public testing::TestWithParam<TListCase>
{
};

// Each case lists one container through the facade with the case's filter set.
TEST_P(ListEntriesTest, ListsChildrenPassingTheFilter)
{
    TNetworkFixture net;
    const TListCase& c = GetParam();
    // The filter must be set before ListEntries; the listing call takes no filter of its own.
    net.NDK->SetFilter(c.filter);
    TNDSList list;
    net.NDK->ListEntries(c.container, list);
    EXPECT_EQ(Texts(list), c.texts);
    // Every item's full name is the container's name, a backslash, and the item's text.
    for (const TNDSItem& item : list)
        EXPECT_EQ(item.Object.EntryName, c.container + QLatin1Char('\\') + item.Text);
}

// The filter accepts a comma-separated list in any letter case, as in "organizational unit, USER".
// Without a filter the root also shows the server and one object per volume, named SERVER_VOLUME.
// A leaf, or a container with no match, yields an empty list.
INSTANTIATE_TEST_SUITE_P(
    Embedded, ListEntriesTest,
    testing::Values(TListCase {"GroupsOnly", kProjects, QStringLiteral("Group"), {QStringLiteral("Chor")}},
                    TListCase {"UnitsOfOrganisation",
                               kRoot,
                               QStringLiteral("Organizational Unit"),
                               {QStringLiteral("DIENSTE"), QStringLiteral("Lehrer"), QStringLiteral("Projekte"),
                                QStringLiteral("Schueler")}},
                    TListCase {"TwoClassesAnyCase",
                               kRoot + QStringLiteral("\\Schueler"),
                               QStringLiteral("organizational unit, USER"),
                               {QStringLiteral("5a")}},
                    TListCase {"NoFilterListsServerAndVolumes",
                               kRoot,
                               QString(),
                               {QStringLiteral("DIENSTE"), QStringLiteral("Lehrer"), QStringLiteral("Projekte"),
                                QStringLiteral("Schueler"), QStringLiteral("SRV1"), QStringLiteral("SRV1_DATA"),
                                QStringLiteral("SRV1_SYS")}},
                    TListCase {"LeafYieldsNothing", kLehrer1, QString(), {}},
                    TListCase {"EmptyContainer", kRoot + QStringLiteral("\\Projekte"), QStringLiteral("User"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmbeddedDirectory, ListingAnUnknownContainerFails)
{
    TNetworkFixture net;
    TNDSList list;
    // A failed listing leaves the output list untouched, so it stays empty.
    EXPECT_THROW(net.NDK->ListEntries(kRoot + QStringLiteral("\\Gibtsnicht"), list), EVelmoraError);
    EXPECT_TRUE(list.isEmpty());
}

TEST(EmbeddedDirectory, ReadsAttributesAndEmptyTextForMissingOnes)
{
    TNetworkFixture net;
    // Attribute names match without regard to case ("given name").
    EXPECT_EQ(net.NDK->GetFieldValue(kLehrer1, QStringLiteral("Surname")), QStringLiteral("Meier"));
    EXPECT_EQ(net.NDK->GetFieldValue(kLehrer1, QStringLiteral("given name")), QStringLiteral("Anna"));
    // Owner is read back as the full NDS name.
    EXPECT_EQ(net.NDK->GetFieldValue(kChor, QStringLiteral("Owner")), kLehrer1);
    // An attribute that is missing on an existing object, or an unknown attribute name, gives
    // empty text. Only an unknown object throws.
    EXPECT_EQ(net.NDK->GetFieldValue(kSchueler1, QStringLiteral("Title")), QString());
    EXPECT_EQ(net.NDK->GetFieldValue(kChor, QStringLiteral("Kein Attribut")), QString());
    EXPECT_THROW(net.NDK->GetFieldValue(kRoot + QStringLiteral("\\Niemand"), QStringLiteral("Surname")), EVelmoraError);
}

TEST(EmbeddedDirectory, WritesAttributesOnlyWhereTheClassHasThem)
{
    TNetworkFixture net;
    // Description is one of the attributes a Group has.
    net.NDK->SetFieldValue(kChor, QStringLiteral("Description"), QStringLiteral("Neu"));
    // The owner is stored in the directory's own spelling of the named object.
    net.NDK->SetFieldValue(kChor, QStringLiteral("Owner"), kLehrer1.toUpper());
    EXPECT_EQ(net.NDK->GetFieldValue(kChor, QStringLiteral("Description")), QStringLiteral("Neu"));
    EXPECT_EQ(net.NDK->GetFieldValue(kChor, QStringLiteral("Owner")), kLehrer1);
    // Surname is not an attribute of the Group class, so writing it throws.
    EXPECT_THROW(net.NDK->SetFieldValue(kChor, QStringLiteral("Surname"), QStringLiteral("x")), EVelmoraError);
    // The owner must name an existing object, and a failed write leaves the old owner in place, as
    // the next check shows.
    EXPECT_THROW(net.NDK->SetFieldValue(kChor, QStringLiteral("Owner"), kRoot + QStringLiteral("\\Niemand")),
                 EVelmoraError);
    EXPECT_EQ(net.NDK->GetFieldValue(kChor, QStringLiteral("Owner")), kLehrer1);
}

TEST(EmbeddedDirectory, CreatesAndDeletesGroups)
{
    TNetworkFixture net;
    // The container is accepted with a trailing backslash here and without one below.
    net.NDK->CreateGroup(kProjects + QLatin1Char('\\'), QStringLiteral("Theater"));
    net.NDK->SetFilter(QStringLiteral("Group"));
    TNDSList list;
    net.NDK->ListEntries(kProjects, list);
    EXPECT_EQ(Texts(list), (QStringList {QStringLiteral("Chor"), QStringLiteral("Theater")}));
    EXPECT_EQ(net.NDK->GetEntryClassName(kProjects + QStringLiteral("\\Theater")), QStringLiteral("Group"));
    // Names clash regardless of letter case: "theater" collides with "Theater".
    EXPECT_THROW(net.NDK->CreateGroup(kProjects, QStringLiteral("theater")), EVelmoraError);
    EXPECT_THROW(net.NDK->CreateGroup(kRoot + QStringLiteral("\\Fehlt"), QStringLiteral("X")), EVelmoraError);
    // A group cannot hold other entries, so kChor fails as a container.
    EXPECT_THROW(net.NDK->CreateGroup(kChor, QStringLiteral("X")), EVelmoraError);

    // The member is named in upper case and still found. A group that has members can then be
    // deleted.
    net.NDK->AddGroupMember(kChor, kRoot.toUpper() + QStringLiteral("\\LEHRER\\LEHRER2"));
    net.NDK->DeleteEntry(kChor);
    list.clear();
    net.NDK->ListEntries(kProjects, list);
    EXPECT_EQ(Texts(list), QStringList {QStringLiteral("Theater")});
    // Deleting the same entry a second time fails.
    EXPECT_THROW(net.NDK->DeleteEntry(kChor), EVelmoraError);
    // A container that still holds objects stays.
    EXPECT_THROW(net.NDK->DeleteEntry(kProjects), EVelmoraError);
}

TEST(EmbeddedDirectory, MembershipIsSeenFromGroupAndUser)
{
    TNetworkFixture net;
    const QString lehrer2 = kRoot + QStringLiteral("\\Lehrer\\lehrer2");
    // Chor starts with two members from SmallSchool.
    EXPECT_EQ(net.NDK->GroupMemberCount(kChor), 2);
    // Membership is also visible on the user side, as the "Group Membership" attribute.
    EXPECT_EQ(net.NDK->GetFieldValue(lehrer2, QStringLiteral("Group Membership")), QString());
    net.NDK->AddGroupMember(kChor, lehrer2);
    TNDSList members;
    net.NDK->ListGroupMembers(kChor, members);
    // lehrer2 was added last but is listed between the other two, so the listing order is not the
    // order in which members were added.
    EXPECT_EQ(Names(members), (QStringList {kLehrer1, lehrer2, kSchueler1}));
    EXPECT_EQ(net.NDK->GetFieldValue(lehrer2, QStringLiteral("Group Membership")), kChor);
    // Adding an existing member twice fails instead of being ignored.
    EXPECT_THROW(net.NDK->AddGroupMember(kChor, lehrer2), EVelmoraError);

    net.NDK->RemoveGroupMember(kChor, kLehrer1);
    EXPECT_EQ(net.NDK->GroupMemberCount(kChor), 2);
    EXPECT_THROW(net.NDK->RemoveGroupMember(kChor, kLehrer1), EVelmoraError);
    EXPECT_THROW(net.NDK->AddGroupMember(kChor, kRoot + QStringLiteral("\\Lehrer\\niemand")), EVelmoraError);
    // Members can only be added to groups. kProjects is an organizational unit.
    EXPECT_THROW(net.NDK->AddGroupMember(kProjects, lehrer2), EVelmoraError);
    // Counting members of a user fails.
    EXPECT_THROW(net.NDK->GroupMemberCount(kLehrer1), EVelmoraError);

    // A deleted user is no member any more.
    net.NDK->DeleteEntry(lehrer2);
    EXPECT_EQ(net.NDK->GroupMemberCount(kChor), 1);
    members.clear();
    net.NDK->ListGroupMembers(kChor, members);
    EXPECT_EQ(Names(members), (QStringList {kSchueler1}));
}

TEST(EmbeddedDirectory, LoginNameInThreeForms)
{
    // The login name is given in lower case. All three forms come back in the directory's own
    // spelling.
    TNetworkFixture net(QStringLiteral("lehrer1.lehrer.schule"));
    // Form 0 is the dotted name, form 1 the full NDS path, and form 2 the object's own name.
    EXPECT_EQ(net.NDK->GetLoginName(0), QStringLiteral("lehrer1.Lehrer.SCHULE"));
    EXPECT_EQ(net.NDK->GetLoginName(1), kLehrer1);
    EXPECT_EQ(net.NDK->GetLoginName(2), QStringLiteral("lehrer1"));
}

TEST(EmbeddedDirectory, LoginToAnotherTreeFails)
{
    TNetworkFixture net;
    // Pointing the cached tree root at another tree makes the login name unresolvable.
    net.NDK->CachedTreeRoot = QStringLiteral("NDS:\\\\ANDERER");
    EXPECT_THROW(net.NDK->GetLoginName(1), EVelmoraError);
    // Logging in as a group rather than a user fails already while the fixture is constructed.
    EXPECT_THROW(TNetworkFixture(QStringLiteral("Chor.Projekte.SCHULE")), EVelmoraError);
}

TEST(EmbeddedDirectory, ConnectionsNameEachVolume)
{
    TNetworkFixture net;
    TNDSList list;
    // One connection per volume: the text is the volume name, and the entry name is its UNC root.
    net.NDK->ListConnections(list);
    EXPECT_EQ(Texts(list), (QStringList {QStringLiteral("DATA"), QStringLiteral("SYS")}));
    EXPECT_EQ(Names(list), (QStringList {QStringLiteral("\\\\SRV1\\DATA"), QStringLiteral("\\\\SRV1\\SYS")}));
}

TEST(EmbeddedDirectory, ClassNames)
{
    TNetworkFixture net;
    // The tree root itself has class Tree. Volumes appear as objects of class Volume named
    // SERVER_VOLUME. Lookups ignore letter case (kProjects.toLower()).
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("NDS:\\\\NETZ"), QStringLiteral("Tree")},
        {kRoot, QStringLiteral("Organization")},
        {kProjects.toLower(), QStringLiteral("Organizational Unit")},
        {kLehrer1, QStringLiteral("User")},
        {kChor, QStringLiteral("Group")},
        {kRoot + QStringLiteral("\\SRV1_DATA"), QStringLiteral("Volume")},
    };
    for (const auto& [entry, className] : cases)
        EXPECT_EQ(net.NDK->GetEntryClassName(entry), className) << entry.toStdString();
    EXPECT_THROW(net.NDK->GetEntryClassName(kRoot + QStringLiteral("\\X")), EVelmoraError);
    // GetShortName answers in the directory's spelling even when asked in upper case.
    EXPECT_EQ(net.NDK->GetShortName(kChor.toUpper()), QStringLiteral("Chor"));
}

// UNC path of the Chor folder that SmallSchool describes.
const QString kChorFolder = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor");

TEST(EmbeddedVolumes, FolderOwnerDateFlagsAndSpaceLimit)
{
    TNetworkFixture net;
    EXPECT_EQ(net.NDK->GetFolderOwner(kChorFolder), kLehrer1);
    // Folder paths match without regard to case. The stored time of the Chor folder converts back
    // exactly.
    EXPECT_EQ(FromTDateTime(net.NDK->GetFolderCreationDate(kChorFolder.toUpper())),
              QDateTime(QDate(2025, 9, 1), QTime(10, 30)));
    EXPECT_EQ(net.NDK->GetSpaceLimit(kChorFolder), 2048);
    // Leer reads back a limit of 0.
    EXPECT_EQ(net.NDK->GetSpaceLimit(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Leer")), 0);

    net.NDK->SetFolderOwner(kChorFolder, kSchueler1);
    net.NDK->SetSpaceLimit(kChorFolder, 5 * 1024);
    // A new login reads the owner and limit back, so the changes were written to the store rather
    // than cached in the first facade.
    auto again = net.LoginAs(QStringLiteral("ADMIN.DIENSTE.SCHULE"));
    EXPECT_EQ(again->GetFolderOwner(kChorFolder), kSchueler1);
    EXPECT_EQ(again->GetSpaceLimit(kChorFolder), 5 * 1024);
    // A negative limit is refused.
    EXPECT_THROW(net.NDK->SetSpaceLimit(kChorFolder, -1), EVelmoraError);
    EXPECT_THROW(net.NDK->SetFolderOwner(kChorFolder, kRoot + QStringLiteral("\\Niemand")), EVelmoraError);
}

TEST(EmbeddedVolumes, FolderMadeByTheFileSystemGetsMetadataOnFirstWrite)
{
    TNetworkFixture net;
    const QString folder = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Neu");
    // The folder is made directly on disk, bypassing the network, so it has no stored metadata
    // yet.
    ASSERT_TRUE(QDir().mkpath(net.Local(folder)));
    // A folder without a metadata record has no owner, which reads as empty text.
    EXPECT_EQ(net.NDK->GetFolderOwner(folder), QString());
    // Even without a record, a positive creation date is reported.
    EXPECT_GT(net.NDK->GetFolderCreationDate(folder), 0);
    // Flags are accepted in lower case. Setting them is the first write that gives the folder a
    // record.
    net.NDK->SetFolderFlags(folder, QStringLiteral("+di +ri"));
    net.NDK->SetFolderOwner(folder, kLehrer1);
    EXPECT_EQ(net.NDK->GetFolderOwner(folder), kLehrer1);
    // +DI (Delete Inhibit) blocks DeleteFolder until it is cleared with -DI.
    EXPECT_THROW(net.NDK->DeleteFolder(folder), EVelmoraError);
    net.NDK->SetFolderFlags(folder, QStringLiteral("-DI -RI"));
    net.NDK->DeleteFolder(folder);
    EXPECT_FALSE(QFileInfo::exists(net.Local(folder)));
}

TEST(EmbeddedVolumes, MakeFolderRecordsOwnerAndMapsWithoutLetterCase)
{
    // Logged in as lehrer1, so folders made by this facade record lehrer1 as their owner.
    TNetworkFixture net(QStringLiteral("lehrer1.Lehrer.SCHULE"));
    // Server, volume and existing folder are given in the wrong case. They map onto the spellings
    // already on disk, and only Kunst/Bilder are new.
    net.Backend->ForceDirectories(QStringLiteral("\\\\srv1\\data\\PROJEKTE\\Kunst\\Bilder"));
    EXPECT_TRUE(QFileInfo(net.Dir.filePath(QStringLiteral("volumes/SRV1_DATA/Projekte/Kunst/Bilder"))).isDir());
    // The new Kunst folder records the logged-in user as owner.
    EXPECT_EQ(net.NDK->GetFolderOwner(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\KUNST")), kLehrer1);
    // LocalPath maps any letter case onto the folder's spelling on disk.
    EXPECT_EQ(net.Backend->LocalPath(QStringLiteral("\\\\SRV1\\DATA\\projekte\\chor")),
              net.Dir.filePath(QStringLiteral("volumes/SRV1_DATA/Projekte/Chor")));
    // An unknown server has no local path and throws.
    EXPECT_THROW(net.Backend->LocalPath(QStringLiteral("\\\\SRV9\\DATA\\x")), EVelmoraError);
}

TEST(EmbeddedVolumes, TrusteeGetsExactlyTheLetters)
{
    TNetworkFixture net;
    const QString leer = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Leer");
    // Rights letters are read in any case. Each letter maps to one NWRight flag.
    net.NDK->AddTrustee(leer, kChor, QStringLiteral("rwecmf"));
    embedded::TEmbeddedStore& store = net.Backend->Store();
    // Locate returns an optional, dereferenced here because Leer is known to exist.
    const auto where = *store.Locate(leer);
    // Exactly the six letters given become rights. Nothing is added, so there is no A.
    EXPECT_EQ(store.TrusteeRights(where, store.Get(kChor)),
              NWRightRead | NWRightWrite | NWRightErase | NWRightCreate | NWRightModify | NWRightFileScan);
    // Given again, the assignment is replaced, not added to.
    net.NDK->AddTrustee(leer, kChor, QStringLiteral("A"));
    // Giving "A" afterwards leaves only access control.
    EXPECT_EQ(store.TrusteeRights(where, store.Get(kChor)), NWRightAccessControl);
    EXPECT_THROW(net.NDK->AddTrustee(leer, kRoot + QStringLiteral("\\Niemand"), QStringLiteral("R")), EVelmoraError);
    // Both the trustee object and the folder must exist.
    EXPECT_THROW(net.NDK->AddTrustee(leer + QStringLiteral("\\Fehlt"), kChor, QStringLiteral("R")), EVelmoraError);
}

struct TRightsCase
{
    const char* name;
    QString user;
    QString path;
    // Seven positions in the order R W C E M F A, with '-' for a right that is missing.
    QString rights;
    QString message; // empty: none shown
};

void PrintTo(const TRightsCase& c, std::ostream* os)
{
    *os << c.name;
}

class EffectiveRightsTest : public testing::TestWithParam<TRightsCase>
{
};

// Each case computes rights as one user at one path, and checks the message shown while doing so.
TEST_P(EffectiveRightsTest, AsTheFileServerComputesThem)
{
    TNetworkFixture net;
    const TRightsCase& c = GetParam();
    // LoginAs gives a separate facade for this user on the same network.
    auto ndk = net.LoginAs(c.user);
    // Created after the login, so only messages from EffectiveRights are recorded.
    MessageRecorder messages;
    EXPECT_EQ(ndk->EffectiveRights(c.path), c.rights);
    EXPECT_EQ(messages.lastText(), c.message);
}

// A separate constant in this file's anonymous namespace. It has the same value as the one in
// DescriptionTest.cpp.
const QString kAdmin = QStringLiteral("ADMIN.DIENSTE.SCHULE");
const QString kTeacher = QStringLiteral("lehrer1.Lehrer.SCHULE");
const QString kOtherTeacher = QStringLiteral("lehrer2.Lehrer.SCHULE");
const QString kPupil = QStringLiteral("schueler1.5a.Schueler.SCHULE");

// The supervisor gets all rights. Rights from a container that lists the user unite with rights
// given to the user's groups: lehrer1 gets RWCEMF through Chor plus R, F and A from Projekte. An
// assignment on a nearer folder replaces the inherited one: lehrer2 has only R on Leer.
// Unresolvable paths give seven dashes and a message.
INSTANTIATE_TEST_SUITE_P(
    Embedded, EffectiveRightsTest,
    testing::Values(
        TRightsCase {"SupervisorImpliesAll",
                     kAdmin,
                     QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor"),
                     QStringLiteral("RWCEMFA"),
                     {}},
        TRightsCase {"ContainerGivesTeachersAccessControl",
                     kOtherTeacher,
                     QStringLiteral("\\\\SRV1\\DATA\\Projekte"),
                     QStringLiteral("R----FA"),
                     {}},
        TRightsCase {
            "PupilsMayOnlyLook", kPupil, QStringLiteral("\\\\SRV1\\DATA\\Projekte"), QStringLiteral("R----F-"), {}},
        TRightsCase {"GroupAndInheritedContainerUnite",
                     kTeacher,
                     QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor"),
                     QStringLiteral("RWCEMFA"),
                     {}},
        TRightsCase {"PupilAsGroupMember",
                     kPupil,
                     QStringLiteral("\\\\srv1\\data\\projekte\\chor"),
                     QStringLiteral("RWCEMF-"),
                     {}},
        TRightsCase {"NearerAssignmentReplacesInherited",
                     kOtherTeacher,
                     QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Leer"),
                     QStringLiteral("R------"),
                     {}},
        TRightsCase {"InheritedIntoFile",
                     kOtherTeacher,
                     QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor\\noten.txt"),
                     QStringLiteral("R----FA"),
                     {}},
        TRightsCase {"NoAssignmentAnywhere", kPupil, QStringLiteral("\\\\SRV1\\SYS"), QStringLiteral("-------"), {}},
        TRightsCase {"VolumePathForm", kPupil, QStringLiteral("SRV1_DATA:Projekte"), QStringLiteral("R----F-"), {}},
        TRightsCase {"UnknownServer", kAdmin, QStringLiteral("\\\\SRV9\\DATA\\Projekte"), QStringLiteral("-------"),
                     QStringLiteral("NWParsePath 34831")},
        TRightsCase {"UnknownVolume", kAdmin, QStringLiteral("\\\\SRV1\\VOL9\\Projekte"), QStringLiteral("-------"),
                     QStringLiteral("NWParsePath 35224")},
        TRightsCase {"MissingFolder", kAdmin, QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Fehlt"),
                     QStringLiteral("-------"), QStringLiteral("NWGetEffectiveRights 35228")}),
    [](const auto& info) { return std::string(info.param.name); });

// Paths outside every volume get their rights from the local file system, not from trustees.
TEST(EmbeddedVolumes, LocalPathsGetRightsFromTheOperatingSystem)
{
    TNetworkFixture net;
    MessageRecorder messages;
    QTemporaryDir local;
    // The facade upper-cases the path; the local file system still finds it.
    EXPECT_EQ(net.NDK->EffectiveRights(local.path()), QStringLiteral("RWCEMFA"));
    const QString readOnly = local.filePath(QStringLiteral("nurlesen"));
    ASSERT_TRUE(QDir().mkdir(readOnly));
    // Owner read and execute only, which makes the folder read-only for its owner.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(net.NDK->EffectiveRights(readOnly),
              geteuid() == 0 ? QStringLiteral("RWCEMFA") : QStringLiteral("R----FA"));
    EXPECT_TRUE(messages.texts().isEmpty());
    // A missing local path reports no rights and records a message. An existing path records none.
    EXPECT_EQ(net.NDK->EffectiveRights(local.filePath(QStringLiteral("fehlt"))), QStringLiteral("-------"));
    EXPECT_EQ(messages.lastText(), QStringLiteral("NWGetEffectiveRights 35228"));
    // Restores write permission so that QTemporaryDir can delete the folder when the test ends.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// "ß" has no one-letter upper case; the facade's upper-cased path must still reach the folder.
TEST(EmbeddedVolumes, EffectiveRightsOnPathsWithSharpS)
{
    QByteArray description = SmallSchool();
    const QByteArray leer = R"({"path": "Projekte/Leer")";
    ASSERT_EQ(description.count(leer), 1);
    // Two folders whose names contain ß are inserted before Leer. Straße gives the Lehrer
    // container RWCEMF.
    const QByteArray folders = R"({"path": "Projekte/Straße", "trustees": {"Lehrer.SCHULE": "RWCEMF"}}, )"
                               R"({"path": "Projekte/Straße/Maß"}, )";
    // folders + leer puts the new entries in front of Leer's own entry, so the list stays valid
    // JSON.
    description.replace(leer, folders + leer);
    TNetworkFixture net(QStringLiteral("ADMIN.DIENSTE.SCHULE"), description);
    QTemporaryDir local;
    // A local folder name with ß, to cover paths outside the volumes as well.
    const QString program = local.filePath(QStringLiteral("weiß/Velmora"));
    ASSERT_TRUE(QDir().mkpath(program));
    const struct
    {
        QString user;
        QString path;
        QString rights;
    } rows[] = {
        {kOtherTeacher, QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Straße"), QStringLiteral("RWCEMF-")},
        {kOtherTeacher, QStringLiteral("\\\\srv1\\data\\projekte\\straße\\maß"), QStringLiteral("RWCEMF-")},
        {kAdmin, QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Straße"), QStringLiteral("RWCEMFA")},
        {kPupil, QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Straße\\Maß"), QStringLiteral("R----F-")},
        {kTeacher, program, QStringLiteral("RWCEMFA")},
    };
    // Created once for all rows. Any message from any row fails the final check.
    MessageRecorder messages;
    for (const auto& row : rows) {
        auto ndk = net.LoginAs(row.user);
        EXPECT_EQ(ndk->EffectiveRights(row.path), row.rights) << row.path.toStdString();
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.lastText().toStdString();
}

TEST(EmbeddedVolumes, DeleteFolderNeverDeletesFiles)
{
    TNetworkFixture net;
    const QString versteckt = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Versteckt");
    const QString leer = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Leer");
    // Delete Inhibit.
    EXPECT_THROW(net.NDK->DeleteFolder(kChorFolder), EVelmoraError);
    // With the inhibit cleared, the folder is still refused because it holds noten.txt.
    net.NDK->SetFolderFlags(kChorFolder, QStringLiteral("-DI"));
    try {
        net.NDK->DeleteFolder(kChorFolder);
        FAIL() << "a folder with a file was removed";
    } catch (const EVelmoraError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nicht leer"))) << e.what();
    }
    // The refusal leaves the file in place.
    EXPECT_TRUE(QFileInfo::exists(net.Local(kChorFolder + QStringLiteral("\\noten.txt"))));
    // A hidden file counts too.
    EXPECT_THROW(net.NDK->DeleteFolder(versteckt), EVelmoraError);
    EXPECT_TRUE(QFileInfo::exists(net.Local(versteckt + QStringLiteral("\\.hidden"))));

    net.NDK->DeleteFolder(leer);
    EXPECT_FALSE(QFileInfo::exists(net.Local(leer)));
    // A second delete of the same folder fails because the folder is gone.
    EXPECT_THROW(net.NDK->DeleteFolder(leer), EVelmoraError);
    // A new folder of the same name starts without the old trustees.
    ASSERT_TRUE(QDir().mkpath(net.Local(leer)));
    auto teacher = net.LoginAs(kOtherTeacher);
    // Only the RFA inherited from Projekte remains. The deleted folder's own assignment did not
    // come back with the new folder.
    EXPECT_EQ(teacher->EffectiveRights(leer), QStringLiteral("R----FA"));
}

TEST(EmbeddedVolumes, UnknownVolumeOrFolderFails)
{
    TNetworkFixture net;
    EXPECT_THROW(net.NDK->GetFolderOwner(QStringLiteral("\\\\SRV1\\VOL9\\Projekte")), EVelmoraError);
    EXPECT_THROW(net.NDK->GetFolderOwner(QStringLiteral("\\\\SRV1\\DATA\\Fehlt")), EVelmoraError);
    EXPECT_THROW(net.NDK->GetSpaceLimit(QStringLiteral("\\\\SRV9\\DATA\\Projekte")), EVelmoraError);
    // A file is no folder.
    EXPECT_THROW(net.NDK->GetFolderOwner(kChorFolder + QStringLiteral("\\noten.txt")), EVelmoraError);
}

TEST(EmbeddedNetwork, ClientConfigurationSeedsOnceAndResolvesRelativePaths)
{
    QTemporaryDir dir;
    // The configuration and the seed lie in conf. The database and volumes paths are relative to
    // that folder and point into a sibling folder, state.
    QDir(dir.path()).mkpath(QStringLiteral("conf"));
    QFile seed(dir.filePath(QStringLiteral("conf/netz.json")));
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write(SmallSchool());
    seed.close();
    QFile config(dir.filePath(QStringLiteral("conf/velmora-client.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"database": "../state/netz.sqlite", "volumes": "../state/volumes",
                    "seed": "netz.json", "user": "lehrer1.Lehrer.SCHULE"})");
    config.close();

    // The environment variable is set empty before the lookup, so the configuration is found in
    // the folder given to ClientConfigFile.
    qputenv("VELMORA_CLIENT_CONFIG", QByteArray());
    EXPECT_EQ(ClientConfigFile(dir.filePath(QStringLiteral("conf"))), config.fileName());
    {
        // The inner scope closes this facade before the network is opened again below.
        TNDK ndk(OpenEmbeddedNetwork(config.fileName()));
        ndk.CreateGroup(kProjects, QStringLiteral("Theater"));
        EXPECT_EQ(ndk.GetLoginName(1), kLehrer1);
    }
    // The seed's files were written under the configured volumes folder, resolved relative to
    // conf.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("state/volumes/SRV1_DATA/Projekte/Chor/noten.txt"))).isFile());
    // Opened again, the network is reused, not seeded anew.
    TNDK ndk(OpenEmbeddedNetwork(config.fileName()));
    // Theater, which the first facade created, is still there, so the second open did not seed the
    // network anew.
    EXPECT_EQ(ndk.GetEntryClassName(kProjects + QStringLiteral("\\Theater")), QStringLiteral("Group"));

    // A configuration file that does not exist fails to open.
    EXPECT_THROW(OpenEmbeddedNetwork(dir.filePath(QStringLiteral("fehlt.json"))), EVelmoraError);
}

TEST(EmbeddedNetwork, BadDescriptionsAreRefusedWithTheirFault)
{
    // Each case has an invalid document and a piece of text its message must contain. The expected
    // text points to the fault: a JSON syntax error, a missing tree, the class Alias, or the
    // unknown member "fehlt".
    const std::pair<QByteArray, QString> cases[] = {
        {"{", QStringLiteral("Netzbeschreibung")},
        {R"({"objects": []})", QStringLiteral("tree")},
        {R"({"tree": "T", "objects": [{"name": "O", "class": "Alias"}]})", QStringLiteral("Alias")},
        {R"({"tree": "T", "objects": [{"name": "O", "class": "Organization", "children": [
            {"name": "G", "class": "Group", "members": ["fehlt.O"]}]}]})",
         QStringLiteral("fehlt")},
        // Only a directory server could name the folders' owners and trustees.
        {R"({"tree": "T", "servers": [{"name": "S", "volumes": [{"name": "V", "folders": [
            {"path": "P", "owner": "lehrer1.Lehrer.SCHULE"}]}]}]})",
         QStringLiteral("Netzbeschreibung: das Dokument, Feld \"objects\": fehlt: ohne Verzeichnisserver")},
    };
    for (const auto& [json, expected] : cases) {
        QTemporaryDir dir;
        try {
            // The login name "x" is never used, because every case is refused first.
            CreateEmbeddedNetwork(dir.path(), json, QStringLiteral("x"));
            // Reached only if the description was accepted. ADD_FAILURE lets the remaining cases
            // still run.
            ADD_FAILURE() << json.constData();
        } catch (const EVelmoraError& e) {
            EXPECT_TRUE(e.message().contains(expected)) << e.what();
        }
    }
}

} // namespace

// The catalogue's reads of a whole container answer what the reads entry by entry answer.
TEST(EmbeddedDirectory, GroupAttributesOfAContainerAreThoseOfEachGroup)
{
    TNetworkFixture net;
    // Theater has neither attribute, so it must be left out of the container-wide answer.
    net.NDK->CreateGroup(kProjects, QStringLiteral("Theater")); // no Owner, no Description
    const QString theater = kProjects + QStringLiteral("\\Theater");

    // Attribute names match without regard to case, so "description" works as well.
    for (const QString attribute : {QStringLiteral("Owner"), QStringLiteral("description")}) {
        // Returns an optional map from group entry name to values. The ASSERT checks that this
        // backend answers for a whole container at all.
        const auto values = net.NDK->GroupAttributeValues(kProjects, attribute);
        ASSERT_TRUE(values);
        // Only groups that have a value appear. Theater is missing from the keys, as its empty
        // per-group reads below confirm.
        EXPECT_EQ(values->keys(), QStringList {kChor});
        EXPECT_EQ(values->value(kChor), net.NDK->GetFieldValues(kChor, attribute));
        EXPECT_TRUE(net.NDK->GetFieldValues(theater, attribute).isEmpty());
    }
}

TEST(EmbeddedVolumes, SubfoldersOfAFolderHaveWhatEachFolderHas)
{
    TNetworkFixture net;
    const QString root = QStringLiteral("\\\\SRV1\\DATA\\Projekte");
    // Builds the UNC path of a direct child of Projekte.
    const auto unc = [&](const char* name) { return root + QLatin1Char('\\') + QLatin1String(name); };
    // One made outside the network, one made again after its metadata was written, one with a
    // case variant beside it, a file, and a deeper folder with metadata of its own.
    ASSERT_TRUE(QDir().mkpath(net.Local(unc("Extern"))));
    // Alt gets a record and a limit through the network. It is then removed and remade on disk, so
    // the new folder must not inherit the old metadata.
    net.Backend->ForceDirectories(unc("Alt"));
    net.NDK->SetSpaceLimit(unc("Alt"), 1024);
    ASSERT_TRUE(QDir().rmdir(net.Local(unc("Alt"))));
    ASSERT_TRUE(QDir().mkpath(net.Local(root) + QStringLiteral("/Alt")));
    // Paar is made through the network and PAAR on disk, giving two spellings that differ only in
    // case.
    net.Backend->ForceDirectories(unc("Paar"));
    ASSERT_TRUE(QDir().mkpath(net.Local(root) + QStringLiteral("/PAAR")));
    QFile file(net.Local(root) + QStringLiteral("/Datei"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Noten lies below Chor, one level deeper than the listing reaches, so it must not appear in
    // the keys.
    net.Backend->ForceDirectories(unc("Chor\\Noten"));
    net.NDK->SetSpaceLimit(unc("Chor\\Noten"), 512);

    // Keys are upper-case folder names. Listed are only direct child folders on disk: the file
    // Datei, both spellings of Paar, and the deeper Noten are left out.
    const auto below = net.NDK->GetSubfolderFacts(root, true);

    ASSERT_TRUE(below);
    QStringList keys = below->keys();
    keys.sort();
    EXPECT_EQ(keys,
              (QStringList {QStringLiteral("ALT"), QStringLiteral("CHOR"), QStringLiteral("EXTERN"),
                            QStringLiteral("LEER"), QStringLiteral("VERSTECKT")}));
    // Each listed folder's owner, date and limit must equal what the per-folder read reports for
    // it.
    for (auto it = below->cbegin(); it != below->cend(); ++it) {
        const QString folder = root + QLatin1Char('\\') + it.key();
        const TFolderFacts facts = net.NDK->GetFolderFacts(folder, true, true);
        EXPECT_EQ(it->Owner, facts.Owner) << it.key().toStdString();
        EXPECT_EQ(it->Created, facts.Created) << it.key().toStdString();
        EXPECT_EQ(it->SpaceLimitKB, facts.SpaceLimitKB) << it.key().toStdString();
    }
    EXPECT_EQ(below->value(QStringLiteral("CHOR")).SpaceLimitKB, 2048);
    // The remade Alt has a limit of 0, so the 1024 set before its removal was not carried over.
    EXPECT_EQ(below->value(QStringLiteral("ALT")).SpaceLimitKB, 0);
    // Another form of path than UNC is looked up folder by folder.
    EXPECT_FALSE(net.NDK->GetSubfolderFacts(QStringLiteral("SRV1\\DATA:Projekte"), true));
}

// The folders of one listing are each named their own owner, the owners being asked for all at
// once, and an owner who has left the directory leaves the folder without one.
TEST(EmbeddedVolumes, SubfoldersNameEachFolderItsOwnOwner)
{
    TNetworkFixture net;
    embedded::TEmbeddedStore& store = net.Backend->Store();
    // The store is used directly, acting as this admin object for every change below.
    const embedded::TObject admin = store.Resolve(QStringLiteral("ADMIN.DIENSTE.SCHULE"));
    const QString root = QStringLiteral("\\\\SRV1\\DATA\\Projekte");
    const struct
    {
        const char* Folder;
        // Without an explicit owner, the folder keeps the owner recorded when it was made: the
        // fixture's login, admin.
        const char* Owner; // nullptr: the one who made it
        bool OwnerLeaves;
    } rows[] = {
        {"Eins", "lehrer2.Lehrer.SCHULE", false},
        {"Zwei", "lehrer1.Lehrer.SCHULE", false},
        {"Drei", nullptr, false},
        {"Vier", "schueler1.5a.Schueler.SCHULE", true},
        {"Fuenf", "lehrer2.Lehrer.SCHULE", false},
    };
    for (const auto& row : rows) {
        const QString unc = root + QLatin1Char('\\') + QLatin1String(row.Folder);
        net.Backend->ForceDirectories(unc);
        if (row.Owner)
            store.SetFolderOwner(admin, store.Locate(unc).value(), store.Resolve(QLatin1String(row.Owner)));
    }
    // Removes schueler1, the owner of Vier, from the directory after the owners were set.
    store.RemoveChild(admin, store.Resolve(QStringLiteral("5a.Schueler.SCHULE")), QStringLiteral("schueler1"));

    // One call answers for all direct subfolders. The hash is keyed by upper-case folder name.
    const QHash<QString, embedded::TSubfolder> below = store.Subfolders(store.Locate(root).value());

    for (const auto& row : rows) {
        const QString folder = QLatin1String(row.Folder);
        // Vier expects no owner, because its owner left. Rows with an owner expect that object's
        // full name, and Drei expects admin's.
        const QString expected = row.OwnerLeaves ? QString()
            : row.Owner                          ? store.Resolve(QLatin1String(row.Owner)).FullName
                                                 : admin.FullName;
        EXPECT_EQ(below.value(folder.toUpper()).Info.Owner, expected) << row.Folder;
        // The bulk listing must agree with FolderInfo read for each folder on its own.
        EXPECT_EQ(store.FolderInfo(store.Locate(root + QLatin1Char('\\') + folder).value()).Owner, expected)
            << row.Folder;
    }
    // The folders from SmallSchool appear in the same listing: Chor with lehrer1 as owner, and
    // Leer without an owner.
    EXPECT_EQ(below.value(QStringLiteral("CHOR")).Info.Owner, kLehrer1);
    EXPECT_EQ(below.value(QStringLiteral("LEER")).Info.Owner, QString());
}
