// SPDX-License-Identifier: GPL-3.0-or-later
// The facade's directory and file-server operations, with the same expectations on every backend.
#include "tests/backends/Suite.h"

#include "tests/support/MessageRecorder.h"

namespace {

class Directory : public BackendTest
{
};

// The cases pin down how the filter and the sort work. A comma-separated filter such as
// "organizational unit, USER" admits either class in any letter case, and a null filter admits
// every class. A user with no children and a class the container lacks both give an empty list.
// Sorting ignores case, so "schueler1" falls between "Bert" and "zora", and "DIENSTE" comes before
// "Lehrer".
TEST_P(Directory, ListsChildrenByClassSortedWithoutRegardToLetterCase)
{
    Open();
    auto ndk = Session(kPupil);
    const struct
    {
        QString container;
        QString filter;
        QStringList texts;
    } cases[] = {
        {N("Projekte"), QStringLiteral("Group"), {QStringLiteral("Chor"), QStringLiteral("Theater")}},
        {N(""),
         QStringLiteral("Organizational Unit"),
         {QStringLiteral("DIENSTE"), QStringLiteral("Lehrer"), QStringLiteral("Projekte"), QStringLiteral("Schueler")}},
        {N("Schueler"), QStringLiteral("organizational unit, USER"), {QStringLiteral("5a")}},
        {N("Schueler\\5a"),
         QStringLiteral("User"),
         {QStringLiteral("Anton"), QStringLiteral("Bert"), QStringLiteral("schueler1"), QStringLiteral("zora")}},
        {N("Lehrer"), QString(), {QStringLiteral("lehrer1"), QStringLiteral("lehrer2")}},
        {N("Lehrer\\lehrer1"), QString(), {}},
        {N("Projekte"), QStringLiteral("User"), {}},
    };
    for (const auto& c : cases) {
        // The filter is set again in every case, including to a null QString, so no case inherits
        // the class choice of the one before it.
        ndk->SetFilter(c.filter);
        TNDSList list;
        ndk->ListEntries(c.container, list);
        // The container and filter streamed after the check name the case that failed.
        EXPECT_EQ(Texts(list), c.texts) << c.container.toStdString() << " / " << c.filter.toStdString();
        // Each item's EntryName must be its container joined to its Text by a backslash, e.g.
        // N("Schueler\\5a") + "\\Anton".
        for (const TNDSItem& item : list)
            EXPECT_EQ(item.Object.EntryName, c.container + QLatin1Char('\\') + item.Text);
    }
    TNDSList list;
    // A container that does not exist must be refused, and the refused call must not have put
    // anything into the list it was given.
    Refusal([&] { ndk->ListEntries(N("Gibtsnicht"), list); });
    EXPECT_TRUE(list.isEmpty());
}

// Three kinds of read give the same empty QString: an unset attribute on an existing entry, an
// unset Title on a user, and an attribute name the group does not have at all. Only an entry that
// does not exist is refused. Owner reads back as a full name built with N(), not as a dotted or DN
// form.
TEST_P(Directory, ReadsAttributesAndEmptyTextForMissingOnes)
{
    Open();
    auto ndk = Session(kPupil);
    const struct
    {
        QString entry;
        QString attribute;
        QString value;
    } cases[] = {
        {N("Lehrer\\lehrer1"), QStringLiteral("Surname"), QStringLiteral("Meier")},
        {N("Lehrer\\lehrer1"), QStringLiteral("given name"), QStringLiteral("Anna")},
        {N("Projekte\\Chor"), QStringLiteral("Owner"), N("Lehrer\\lehrer1")},
        {N("Projekte\\Chor"), QStringLiteral("Description"), QStringLiteral("Angelegt 01.09.2025")},
        {N("Projekte\\Theater"), QStringLiteral("Description"), QString()},
        {N("Schueler\\5a\\schueler1"), QStringLiteral("Title"), QString()},
        {N("Projekte\\Chor"), QStringLiteral("Kein Attribut"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ndk->GetFieldValue(c.entry, c.attribute), c.value)
            << c.entry.toStdString() << " " << c.attribute.toStdString();
    Refusal([&] { ndk->GetFieldValue(N("Niemand"), QStringLiteral("Surname")); });
    // Each kind of entry reports its class; the root N("") reports the Organization.
    EXPECT_EQ(ndk->GetEntryClassName(N("Projekte\\Chor")), QStringLiteral("Group"));
    EXPECT_EQ(ndk->GetEntryClassName(N("Lehrer\\lehrer1")), QStringLiteral("User"));
    EXPECT_EQ(ndk->GetEntryClassName(N("Lehrer")), QStringLiteral("Organizational Unit"));
    EXPECT_EQ(ndk->GetEntryClassName(N("")), QStringLiteral("Organization"));
}

TEST_P(Directory, WritesAttributesSeenByOtherSessionsAndTheDirectory)
{
    TRig& rig = Open();
    auto ndk = Session(kAdminUser);
    const QString chor = N("Projekte\\Chor");
    // The value holds non-ASCII letters, parentheses and an ampersand, so a backend that drops or
    // mangles such characters fails the round trip.
    const QString description = QStringLiteral("Proben dienstags, Raum 3 (Aula) – Müller & Söhne");
    ndk->SetFieldValue(chor, QStringLiteral("Description"), description);
    // Whatever the spelling given, the owner is stored as the directory spells the object.
    ndk->SetFieldValue(chor, QStringLiteral("Owner"), N("Lehrer\\lehrer2").toUpper());
    EXPECT_EQ(ndk->GetFieldValue(chor, QStringLiteral("Description")), description);
    EXPECT_EQ(ndk->GetFieldValue(chor, QStringLiteral("Owner")), N("Lehrer\\lehrer2"));
    // A fresh pupil session, and then the rig's own look at the server, rule out a value that only
    // the writing session remembers.
    auto other = Session(kPupil);
    EXPECT_EQ(other->GetFieldValue(chor, QStringLiteral("Description")), description);
    EXPECT_EQ(other->GetFieldValue(chor, QStringLiteral("Owner")), N("Lehrer\\lehrer2"));
    // ASSERT rather than EXPECT, so the dereferences below never run on an empty optional.
    ASSERT_TRUE(rig.Group(chor));
    EXPECT_EQ(rig.Group(chor)->Description, description);
    EXPECT_EQ(rig.Group(chor)->Owner, N("Lehrer\\lehrer2"));

    // Refused writes leave the group as it was.
    const QStringList before = rig.DirectoryState();
    // The cases are Surname, which the group does not carry, and an owner naming no entry.
    Refusal([&] { ndk->SetFieldValue(chor, QStringLiteral("Surname"), QStringLiteral("x")); });
    Refusal([&] { ndk->SetFieldValue(chor, QStringLiteral("Owner"), N("Niemand")); });
    EXPECT_EQ(rig.DirectoryState(), before);
    EXPECT_EQ(ndk->GetFieldValue(chor, QStringLiteral("Owner")), N("Lehrer\\lehrer2"));
}

TEST_P(Directory, CreatesAndDeletesGroups)
{
    TRig& rig = Open();
    auto ndk = Session(kTeacher);
    const QString projects = N("Projekte");
    const QString kunst = N("Projekte\\Kunst");
    ndk->CreateGroup(projects, QStringLiteral("Kunst"));
    ndk->SetFilter(QStringLiteral("Group"));
    TNDSList list;
    ndk->ListEntries(projects, list);
    // The new group sorts between the two existing ones.
    EXPECT_EQ(Texts(list), (QStringList {QStringLiteral("Chor"), QStringLiteral("Kunst"), QStringLiteral("Theater")}));
    EXPECT_EQ(ndk->GetEntryClassName(kunst), QStringLiteral("Group"));
    EXPECT_TRUE(rig.Exists(kunst));
    // A second session, under another user, sees the new group's class.
    EXPECT_EQ(Session(kPupil)->GetEntryClassName(kunst), QStringLiteral("Group"));

    const QStringList before = rig.DirectoryState();
    // "kunst" differs from the existing group only in letter case and counts as a duplicate. A
    // missing parent, and a group used as a parent, are refused as well.
    Refusal([&] { ndk->CreateGroup(projects, QStringLiteral("kunst")); });
    Refusal([&] { ndk->CreateGroup(N("Fehlt"), QStringLiteral("X")); });
    Refusal([&] { ndk->CreateGroup(N("Projekte\\Chor"), QStringLiteral("X")); });
    EXPECT_EQ(rig.DirectoryState(), before);

    ndk->DeleteEntry(kunst);
    EXPECT_FALSE(rig.Exists(kunst));
    list.clear();
    ndk->ListEntries(projects, list);
    EXPECT_EQ(Texts(list), (QStringList {QStringLiteral("Chor"), QStringLiteral("Theater")}));
    // A second delete of the same group is refused, because the entry is already gone.
    Refusal([&] { ndk->DeleteEntry(kunst); });
    // A container that still holds entries stays.
    auto admin = Session(kAdminUser);
    // Even the administrator's session is refused, and Projekte still exists afterwards.
    Refusal([&] { admin->DeleteEntry(projects); });
    EXPECT_TRUE(rig.Exists(projects));
}

TEST_P(Directory, MembershipIsSeenFromGroupUserAndDirectory)
{
    TRig& rig = Open();
    auto ndk = Session(kAdminUser);
    const QString chor = N("Projekte\\Chor");
    const QString lehrer1 = N("Lehrer\\lehrer1");
    const QString lehrer2 = N("Lehrer\\lehrer2");
    const QString schueler1 = N("Schueler\\5a\\schueler1");
    // Chor starts with lehrer1 and schueler1, and lehrer2 is only in Theater.
    EXPECT_EQ(ndk->GroupMemberCount(chor), 2);
    EXPECT_EQ(ndk->GetFieldValue(lehrer2, QStringLiteral("Group Membership")), N("Projekte\\Theater"));
    // The member is given in upper case, yet the listing and the rig's view below show it spelled
    // as the directory holds it.
    ndk->AddGroupMember(chor, lehrer2.toUpper());
    TNDSList members;
    ndk->ListGroupMembers(chor, members);
    EXPECT_EQ(EntryNames(members), (QStringList {lehrer1, lehrer2, schueler1}));
    EXPECT_EQ(ndk->GroupMemberCount(chor), 3);
    EXPECT_EQ(rig.Group(chor)->Members, (QStringList {lehrer1, lehrer2, schueler1}));
    const QString memberships = Session(kPupil)->GetFieldValue(lehrer2, QStringLiteral("Group Membership"));
    EXPECT_TRUE(memberships.contains(chor)) << memberships.toStdString();

    QStringList before = rig.DirectoryState();
    // The cases are a member already present, a user that does not exist, a container in place of
    // a group, and a member count on a user.
    Refusal([&] { ndk->AddGroupMember(chor, lehrer2); });
    Refusal([&] { ndk->AddGroupMember(chor, N("Lehrer\\niemand")); });
    Refusal([&] { ndk->AddGroupMember(N("Projekte"), lehrer2); });
    Refusal([&] { ndk->GroupMemberCount(lehrer1); });
    EXPECT_EQ(rig.DirectoryState(), before);

    ndk->RemoveGroupMember(chor, lehrer1);
    EXPECT_EQ(ndk->GroupMemberCount(chor), 2);
    EXPECT_EQ(rig.Group(chor)->Members, (QStringList {lehrer2, schueler1}));
    before = rig.DirectoryState();
    Refusal([&] { ndk->RemoveGroupMember(chor, lehrer1); });
    EXPECT_EQ(rig.DirectoryState(), before);

    // A deleted user is no member any more.
    ndk->DeleteEntry(lehrer2);
    EXPECT_EQ(ndk->GroupMemberCount(chor), 1);
    members.clear();
    ndk->ListGroupMembers(chor, members);
    EXPECT_EQ(EntryNames(members), (QStringList {schueler1}));
    EXPECT_EQ(rig.Group(N("Projekte\\Theater"))->Members,
              (QStringList {N("Schueler\\5a\\Anton"), N("Schueler\\5a\\Bert")}));
}

// Where the backend counts the members of a container's groups at once, the counts are those of
// the group-by-group count and of the member listing.
TEST_P(Directory, MemberCountsAgreeWithTheMemberListing)
{
    Open();
    auto ndk = Session(kTeacher);
    // Adding zora brings Chor to 3, the same as Theater, so a batch count that missed the add
    // would disagree.
    ndk->AddGroupMember(N("Projekte\\Chor"), N("Schueler\\5a\\zora"));
    ndk->SetFilter(QStringLiteral("Group"));
    TNDSList groups;
    ndk->ListEntries(N("Projekte"), groups);
    ASSERT_EQ(groups.size(), 2);
    // An empty hash stands for a backend without a count for the whole container. Only the
    // group-by-group count is then checked.
    const QHash<QString, int> counts = ndk->GroupMemberCounts(N("Projekte"));
    for (const TNDSItem& group : groups) {
        TNDSList members;
        ndk->ListGroupMembers(group.Object.EntryName, members);
        EXPECT_EQ(ndk->GroupMemberCount(group.Object.EntryName), members.size()) << group.Text.toStdString();
        if (!counts.isEmpty()) {
            // The default of -1 makes a group missing from the hash fail, instead of passing
            // against a listing of zero.
            EXPECT_EQ(counts.value(group.Object.EntryName, -1), members.size()) << group.Text.toStdString();
        }
    }
    EXPECT_EQ(ndk->GroupMemberCount(N("Projekte\\Chor")), 3);
    EXPECT_EQ(ndk->GroupMemberCount(N("Projekte\\Theater")), 3);
    if (!counts.isEmpty()) {
        EXPECT_EQ(counts.size(), 2);
    }
}

TEST_P(Directory, LoginNameInThreeFormsAsTheDirectorySpellsIt)
{
    Open();
    // The session is opened with the dotted name in lower case. Forms 1 and 2 must still come back
    // as the directory spells them, and form 0 must equal kTeacher.
    auto ndk = Session(QStringLiteral("lehrer1.lehrer.schule"));
    EXPECT_EQ(ndk->GetLoginName(0), kTeacher);
    EXPECT_EQ(ndk->GetLoginName(1), N("Lehrer\\lehrer1"));
    EXPECT_EQ(ndk->GetLoginName(2), QStringLiteral("lehrer1"));
    auto admin = Session(kAdminUser);
    // The administrator's full name comes back in upper case, just as it is stored.
    EXPECT_EQ(admin->GetLoginName(1), N("DIENSTE\\ADMIN"));
}

TEST_P(Directory, ConnectionsNameEachVolume)
{
    Open();
    TNDSList list;
    Session(kPupil)->ListConnections(list);
    // Text is the volume name and EntryName its UNC path; both lists are sorted.
    EXPECT_EQ(Texts(list), (QStringList {QStringLiteral("DATA"), QStringLiteral("SYS")}));
    EXPECT_EQ(EntryNames(list), (QStringList {QStringLiteral("\\\\SRV1\\DATA"), QStringLiteral("\\\\SRV1\\SYS")}));
}

// The rights the main window decides CanManageProjects by ("A" on the project root) and the rights
// a group's members get on its folder: the file server's, with users, groups and containers from
// the directory.
TEST_P(Directory, EffectiveRightsComeFromTheDirectorysUsersGroupsAndContainers)
{
    // Each rights string has seven places, R W C E M F A in that order, with '-' for a right not
    // held. The lower-cased Chor path shows that the path's letter case does not matter. On SYS,
    // where the pupil has no trustee, all seven places are '-'.
    Open();
    const QString projects = QStringLiteral("\\\\SRV1\\DATA\\Projekte");
    const QString chor = projects + QStringLiteral("\\Chor");
    const struct
    {
        QString user;
        QString path;
        QString rights;
    } cases[] = {
        {kAdminUser, projects, QStringLiteral("RWCEMFA")},
        {kTeacher, projects, QStringLiteral("R-C--FA")},
        {kOtherTeacher, projects, QStringLiteral("R----FA")},
        {kPupil, projects, QStringLiteral("R----F-")},
        {kTeacher, chor, QStringLiteral("RWCEMFA")},
        {kPupil, chor.toLower(), QStringLiteral("RWCEMF-")},
        {kOtherTeacher, chor, QStringLiteral("R----FA")},
        {QStringLiteral("zora.5a.Schueler.SCHULE"), chor, QStringLiteral("R----F-")},
        {kPupil, QStringLiteral("\\\\SRV1\\SYS"), QStringLiteral("-------")},
    };
    // The recorder must stay empty through every rights lookup and the member add below, so no
    // step may pop up a message.
    MessageRecorder messages;
    for (const auto& c : cases)
        EXPECT_EQ(Session(c.user)->EffectiveRights(c.path), c.rights)
            << c.user.toStdString() << " " << c.path.toStdString();

    // A new member has the group's rights from the next session on.
    Session(kTeacher)->AddGroupMember(N("Projekte\\Chor"), N("Lehrer\\lehrer2"));
    // The session opened after the add gets the group's full rights on the folder.
    EXPECT_EQ(Session(kOtherTeacher)->EffectiveRights(chor), QStringLiteral("RWCEMFA"));
    EXPECT_EQ(messages.texts(), QStringList());
}

VELMORA_BACKEND_ROWS(Directory);

} // namespace
