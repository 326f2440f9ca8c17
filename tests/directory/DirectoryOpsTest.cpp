// SPDX-License-Identifier: GPL-3.0-or-later
// The directory operations against the recording network: which control members they call, in
// which order and with which arguments, and which failures they pass on.
#include "platform/core/Errors.h"
#include "tests/directory/NdkFixture.h"

namespace {

using NdkDirectory = NdkFixture;

// DeleteEntry reads the short name, sets the directory to the parent (the full name cut at its
// last backslash) and removes the child from the parent's Children by short name, in exactly this
// order.
TEST_F(NdkDirectory, DeleteEntryLooksUpTheParentAndRemovesTheChildByShortName)
{
    ndk->DeleteEntry(S(R"(NDS:\\NETZ\SCHULE\Projekte\Chor)"));
    EXPECT_EQ(rec.Log(),
              Calls({R"(Dir.SetFullName(NDS:\\NETZ\SCHULE\Projekte\Chor))", "Dir.ShortName",
                     R"(Dir.SetFullName(NDS:\\NETZ\SCHULE\Projekte))", R"(Dir.FindEntry(NDS:\\NETZ\SCHULE\Projekte))",
                     "Entry.Children", "Children.Remove(Chor)"}));
}

// A name with no backslash has no parent. The error is expected to quote the name, and no Children
// call may be made. FAIL is reached only if nothing is thrown.
TEST_F(NdkDirectory, DeleteEntryOfANameWithoutLevelsFailsNamingIt)
{
    try {
        ndk->DeleteEntry(S("Chor"));
        FAIL() << "no error";
    } catch (const EVelmoraError& e) {
        EXPECT_TRUE(e.message().contains(S("\"Chor\""))) << e.what();
    }
    EXPECT_TRUE(rec.LogOf(S("Children.")).isEmpty());
}

TEST_F(NdkDirectory, DeleteEntryPassesTheRemovalFailureOn)
{
    // FailNext scripts a failure on the next Children.Remove; it must surface as EVelmoraError
    // rather than be swallowed.
    rec.FailNext(S("Children.Remove"));
    EXPECT_THROW(ndk->DeleteEntry(S(R"(NDS:\\NETZ\SCHULE\Projekte\Chor)")), EVelmoraError);
}

TEST_F(NdkDirectory, CreateGroupJoinsContainerAndNameWithOneBackslash)
{
    // With or without a trailing backslash the new group's full name has exactly one backslash
    // before Chor. The container itself is passed to SetFullName as given.
    for (const char* container : {R"(NDS:\\NETZ\SCHULE\Projekte)", R"(NDS:\\NETZ\SCHULE\Projekte\)"}) {
        // Clearing per iteration keeps each container's log separate.
        rec.ClearLog();
        ndk->CreateGroup(S(container), S("Chor"));
        EXPECT_EQ(rec.Log(),
                  QStringList({S("UsrGrp.SetFullName(%1)").arg(S(container)), S("UsrGrp.Groups"),
                               S(R"(Groups.Add(NDS:\\NETZ\SCHULE\Projekte\Chor))")}));
    }
}

TEST_F(NdkDirectory, SetFilterSetsTheDirectoryFilters)
{
    ndk->SetFilter(S("Organizational Unit,User"));
    // The filter text reaches NWDir1's Filters unchanged.
    EXPECT_EQ(ndk->NWDir1().Filters(), S("Organizational Unit,User"));
}

TEST_F(NdkDirectory, ListEntriesAppendsShortNamesWithFullNames)
{
    const QString container = S(R"(NDS:\\NETZ\SCHULE\Projekte)");
    rec.Children[container] = {{S("Chor"), S(R"(NDS:\\NETZ\SCHULE\Projekte\Chor)"), S("Group")},
                               {S("AG"), S(R"(NDS:\\NETZ\SCHULE\Projekte\AG)"), S("Group")}};
    // A pre-filled row stays first; ListEntries appends and never clears.
    TNDSList list {{S("vorher"), {S("X")}}};
    ndk->ListEntries(container, list);

    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].Text, S("vorher"));
    EXPECT_EQ(list[1].Text, S("Chor"));
    EXPECT_EQ(list[1].Object.EntryName, S(R"(NDS:\\NETZ\SCHULE\Projekte\Chor)"));
    EXPECT_EQ(list[2].Text, S("AG"));
    EXPECT_EQ(list[2].Object.EntryName, S(R"(NDS:\\NETZ\SCHULE\Projekte\AG)"));
    // Entries is fetched again after Refresh. Each Item(i) is read twice, once per entry for each
    // of its two logged reads.
    EXPECT_EQ(rec.Log(),
              Calls({R"(Dir.SetFullName(NDS:\\NETZ\SCHULE\Projekte))", "Dir.Entries", "Entries.Refresh", "Dir.Entries",
                     "Entries.Count", "Entries.Item(0)", "Entries.Item(0)", "Entries.Item(1)", "Entries.Item(1)"}));
}

// lehrer1 is a user with no children in the recorder; ListEntries then makes no Entries call, adds
// nothing and throws nothing.
TEST_F(NdkDirectory, ListEntriesWithoutCollectionAddsNothingAndRaisesNothing)
{
    TNDSList list;
    EXPECT_NO_THROW(ndk->ListEntries(S(R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)"), list));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(rec.LogOf(S("Entries.")).isEmpty());
}

TEST_F(NdkDirectory, ListEntriesPassesAFailingContainerOn)
{
    // A failing SetFullName is passed on as EVelmoraError.
    rec.FailNext(S("Dir.SetFullName"));
    TNDSList list;
    EXPECT_THROW(ndk->ListEntries(S(R"(NDS:\\NETZ\GIBTSNICHT)"), list), EVelmoraError);
}

// One row of the GetFieldValue table: whether an attribute value is stored, which call fails, and
// the text expected back.
struct FieldCase
{
    const char* name;
    const char* failPrefix; // scripted failure, or nullptr
    bool hasValue;
    QVariant value;
    const char* expected;
};

// gtest prints a failing parameter through this, by its row name only.
void PrintTo(const FieldCase& row, std::ostream* os)
{
    *os << row.name;
}

class NdkFieldValue : public NdkFixture, public ::testing::WithParamInterface<FieldCase>
{
};

TEST_P(NdkFieldValue, ReadsTheAttributeOrGivesEmpty)
{
    const FieldCase& c = GetParam();
    const QString entry = S(R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)");
    // The recorder keys attributes as "entry|field".
    if (c.hasValue)
        rec.Attributes[entry + S("|Surname")] = c.value;
    if (c.failPrefix)
        rec.FailNext(S(c.failPrefix));
    // A number comes back as its text, and a null value, a missing attribute or a failing
    // Dir.Entry or read all give an empty string rather than an exception.
    EXPECT_EQ(ndk->GetFieldValue(entry, S("Surname")), S(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, NdkFieldValue,
                         ::testing::Values(FieldCase {"text", nullptr, true, QVariant(S("Müller")), "Müller"},
                                           FieldCase {"number", nullptr, true, QVariant(42), "42"},
                                           FieldCase {"null_value", nullptr, true, QVariant(), ""},
                                           FieldCase {"attribute_missing", nullptr, false, {}, ""},
                                           FieldCase {"entry_fails", "Dir.Entry", true, QVariant(S("Müller")), ""},
                                           FieldCase {"read_fails", "Entry.GetFieldValue", true, QVariant(S("Müller")),
                                                      ""}),
                         [](const auto& info) { return RowName(info.param.name); });

// Unlike failures of Dir.Entry or the read, a failing SetFullName is thrown.
TEST_F(NdkDirectory, GetFieldValuePassesAFailureOfTheFullNameOn)
{
    rec.FailNext(S("Dir.SetFullName"));
    EXPECT_THROW(ndk->GetFieldValue(S(R"(NDS:\\NETZ\X)"), S("Owner")), EVelmoraError);
}

TEST_F(NdkDirectory, GetFieldValueReadsTheEntryNamedByFullName)
{
    ndk->GetFieldValue(S(R"(NDS:\\NETZ\SCHULE\Projekte\Chor)"), S("Owner"));
    EXPECT_EQ(
        rec.Log(),
        Calls({R"(Dir.SetFullName(NDS:\\NETZ\SCHULE\Projekte\Chor))", "Dir.Entry", "Entry.GetFieldValue(Owner)"}));
}

// The value is written first and then committed by Entry.Update.
TEST_F(NdkDirectory, SetFieldValueWritesThenCommits)
{
    ndk->SetFieldValue(S(R"(NDS:\\NETZ\SCHULE\Projekte\Chor)"), S("Description"), S("angelegt"));
    EXPECT_EQ(rec.Log(),
              Calls({R"(Dir.SetFullName(NDS:\\NETZ\SCHULE\Projekte\Chor))", "Dir.Entry",
                     "Entry.SetFieldValue(Description,angelegt)", "Entry.Update"}));
}

TEST_F(NdkDirectory, SetFieldValuePassesACommitFailureOn)
{
    // A failing commit is thrown, not ignored.
    rec.FailNext(S("Entry.Update"));
    EXPECT_THROW(ndk->SetFieldValue(S(R"(NDS:\\NETZ\X)"), S("Owner"), S("y")), EVelmoraError);
}

TEST_F(NdkDirectory, ListGroupMembersAndCount)
{
    const QString group = S(R"(NDS:\\NETZ\SCHULE\Projekte\Chor)");
    rec.Members[group]
        = {{S(R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)"), S("lehrer1")}, {S(R"(NDS:\\NETZ\SCHULE\Schueler\s1)"), S("s1")}};
    TNDSList list;
    ndk->ListGroupMembers(group, list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Text, S("lehrer1"));
    EXPECT_EQ(list[0].Object.EntryName, S(R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)"));
    EXPECT_EQ(list[1].Object.EntryName, S(R"(NDS:\\NETZ\SCHULE\Schueler\s1)"));
    // Only the first three calls are checked: the group is found through UsrGrp, then its Members
    // read.
    EXPECT_EQ(rec.Log().mid(0, 3),
              Calls({R"(UsrGrp.SetFullName(NDS:\\NETZ\SCHULE\Projekte\Chor))",
                     R"(UsrGrp.FindGroup(NDS:\\NETZ\SCHULE\Projekte\Chor))", "Group.Members"}));

    rec.ClearLog();
    // The count repeats the same lookup and adds Members.Count.
    EXPECT_EQ(ndk->GroupMemberCount(group), 2);
    EXPECT_EQ(rec.Log(),
              Calls({R"(UsrGrp.SetFullName(NDS:\\NETZ\SCHULE\Projekte\Chor))",
                     R"(UsrGrp.FindGroup(NDS:\\NETZ\SCHULE\Projekte\Chor))", "Group.Members", "Members.Count"}));
}

// Membership is changed on the user's Memberships, never through the group, and each change is
// followed by User.Update.
TEST_F(NdkDirectory, MembershipIsChangedOnTheUserAndCommitted)
{
    const QString group = S(R"(NDS:\\NETZ\SCHULE\Projekte\Chor)");
    const QString user = S(R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)");
    ndk->AddGroupMember(group, user);
    ndk->RemoveGroupMember(group, user);
    EXPECT_EQ(rec.Log(),
              Calls({R"(UsrGrp.FindUser(NDS:\\NETZ\SCHULE\Lehrer\lehrer1))", "User.Memberships",
                     R"(Memberships.Add(NDS:\\NETZ\SCHULE\Projekte\Chor))", "User.Update",
                     R"(UsrGrp.FindUser(NDS:\\NETZ\SCHULE\Lehrer\lehrer1))", "User.Memberships",
                     R"(Memberships.Remove(NDS:\\NETZ\SCHULE\Projekte\Chor))", "User.Update"}));
}

TEST_F(NdkDirectory, AddGroupMemberPassesTheControlsReactionOn)
{
    rec.FailNext(S("Memberships.Add"));
    EXPECT_THROW(ndk->AddGroupMember(S(R"(NDS:\\NETZ\G)"), S(R"(NDS:\\NETZ\U)")), EVelmoraError);
    // When Add fails, User.Update must not follow.
    EXPECT_TRUE(rec.LogOf(S("User.Update")).isEmpty());
}

struct LoginCase
{
    const char* name;
    const char* login;
    int form;
    const char* expected;
};

void PrintTo(const LoginCase& row, std::ostream* os)
{
    *os << row.name;
}

class NdkLoginName : public NdkFixture, public ::testing::WithParamInterface<LoginCase>
{
};

// With CachedTreeRoot set, the tree is found from it. Form 0 reverses the levels below the tree
// into dotted form: lehrer1.Lehrer.SCHULE. Form 1 keeps the full name, and form 2 keeps what
// follows the last backslash or the whole text when there is none.
TEST_P(NdkLoginName, GivesTheForm)
{
    const LoginCase& c = GetParam();
    ndk->CachedTreeRoot = S(R"(NDS:\\NETZ)");
    rec.LoginName = S(c.login);
    EXPECT_EQ(ndk->GetLoginName(c.form), S(c.expected));
    EXPECT_EQ(rec.Log(), Calls({R"(Sess.FindTree(NDS:\\NETZ))", "Tree.LoginName"}));
}

INSTANTIATE_TEST_SUITE_P(Table, NdkLoginName,
                         ::testing::Values(LoginCase {"dotted", R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)", 0,
                                                      "lehrer1.Lehrer.SCHULE"},
                                           LoginCase {"full", R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)", 1,
                                                      R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)"},
                                           LoginCase {"short", R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)", 2, "lehrer1"},
                                           LoginCase {"short_without_backslash", "admin", 2, "admin"},
                                           LoginCase {"short_of_empty", "", 2, ""}),
                         [](const auto& info) { return RowName(info.param.name); });

TEST_F(NdkDirectory, ListConnectionsGivesVolumeNamesWithTheirPrefixes)
{
    // The list keeps the recorder's order; Text is the volume name and EntryName the UNC prefix.
    rec.Connections = {{S(R"(\\SRV1\SYS)"), S("SYS")}, {S(R"(\\SRV1\DATA)"), S("DATA")}};
    TNDSList list;
    ndk->ListConnections(list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].Text, S("DATA"));
    EXPECT_EQ(list[1].Object.EntryName, S(R"(\\SRV1\DATA)"));
}

TEST_F(NdkDirectory, GetEntryClassNameReadsTheClassDescription)
{
    rec.Classes[S(R"(NDS:\\NETZ\SCHULE)")] = S("Organization");
    EXPECT_EQ(ndk->GetEntryClassName(S(R"(NDS:\\NETZ\SCHULE)")), S("Organization"));
    // The class name comes from the entry's ClassDescription, read by one Class.ClassName call.
    EXPECT_EQ(
        rec.Log(),
        Calls({R"(Dir.SetFullName(NDS:\\NETZ\SCHULE))", "Dir.Entry", "Entry.ClassDescription", "Class.ClassName"}));
}

} // namespace
