// SPDX-License-Identifier: GPL-3.0-or-later
// The backend against a throwaway slapd, for what only this backend has: the operating-system
// login over ldapi, the count of operations per listing, paged results against the size limit,
// the placeholder member of a new group, and a server that goes away and comes back.
#include "directory/ndk_u.h"
#include "platform/core/Errors.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "tests/network/Fixture.h"
#include "tests/support/Slapd.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kTeacher = QStringLiteral("lehrer1.Lehrer.SCHULE");
const QString kOtherTeacher = QStringLiteral("lehrer2.Lehrer.SCHULE");

// The small school with extra groups in Projekte, so that a listing is longer than a small limit.
QByteArray School(int extraGroups)
{
    QByteArray school = SmallSchool();
    QByteArray groups;
    for (int i = 0; i < extraGroups; ++i)
        groups += QStringLiteral(R"(, {"name": "G%1", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE",
            "Description": "d%1"}, "members": ["lehrer2.Lehrer.SCHULE"]})")
                      .arg(i, 2, 10, QLatin1Char('0'))
                      .toUtf8();
    school.replace(R"("members": ["lehrer1.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"]})",
                   R"("members": ["lehrer1.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"]})" + groups);
    return school;
}

class LdapSmoke : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!TSlapd::Available())
            GTEST_SKIP() << "slapd is not installed";
    }
    void Start(const QByteArray& description, const TSlapdOptions& options = {})
    {
        m_description = description;
        Server = std::make_unique<TSlapd>(description, options);
        // The file servers' store is made once; every login opens it again.
        embedded::TEmbeddedStore(Files.filePath(QStringLiteral("files.sqlite")),
                                 Files.filePath(QStringLiteral("volumes")), description);
    }
    std::shared_ptr<embedded::TEmbeddedStore> Store()
    {
        return std::make_shared<embedded::TEmbeddedStore>(Files.filePath(QStringLiteral("files.sqlite")),
                                                          Files.filePath(QStringLiteral("volumes")), QByteArray());
    }
    std::shared_ptr<TLdapBackend> Login(const QString& user, bool paged = true)
    {
        TLdapConfig config = Server->Config(user);
        config.PagedResults = paged;
        return CreateLdapNetwork(config, Store(), TSlapd::Password());
    }
    QString N(const QString& path) const { return QStringLiteral("NDS:\\\\NETZ\\SCHULE\\") + path; }
    QStringList Members(const QString& dn) const
    {
        QStringList members
            = TSlapd::Values(Server->Search(dn, QStringLiteral("(objectClass=*)"), {QStringLiteral("member")}),
                             QStringLiteral("member"));
        for (QString& m : members)
            m = m.toLower();
        members.sort();
        return members;
    }

    QTemporaryDir Files;
    std::unique_ptr<TSlapd> Server;
    QByteArray m_description;
};

TEST_F(LdapSmoke, TheOperatingSystemLoginOverLdapiIsTheDirectoryLogin)
{
    TSlapdOptions options;
    options.ExternalUser = kTeacher;
    Start(School(0), options);
    TLdapConfig config = Server->Config(kTeacher);
    config.Uri = Server->LdapiUri();
    config.Bind = TLdapConfig::TBind::External;
    config.User.clear();
    config.AllowUnencrypted = false;
    const auto backend = CreateLdapNetwork(config, Store());
    TNDK ndk(backend);
    EXPECT_EQ(ndk.GetLoginName(1), N(QStringLiteral("Lehrer\\lehrer1")));
    EXPECT_EQ(ndk.GetLoginName(0), kTeacher);
}

TEST_F(LdapSmoke, AListingAndTheReadsOfItsEntriesCostOneSearchWhateverTheirNumber)
{
    Start(School(30));
    const auto backend = Login(kTeacher);
    TNDK ndk(backend);
    // The containers are found once, before counting.
    for (const char* container : {"Projekte", "Lehrer"})
        ndk.GetEntryClassName(N(QString::fromUtf8(container)));
    backend->ResetStats();

    ndk.SetFilter(QStringLiteral("Group"));
    TNDSList groups;
    ndk.ListEntries(N(QStringLiteral("Projekte")), groups);
    ASSERT_EQ(groups.size(), 31);
    EXPECT_EQ(backend->Stats().Searches, 1);
    for (const TNDSItem& group : groups) {
        EXPECT_FALSE(ndk.GetFieldValue(group.Object.EntryName, QStringLiteral("Owner")).isEmpty());
        ndk.GetFieldValue(group.Object.EntryName, QStringLiteral("Description"));
        EXPECT_EQ(ndk.GetEntryClassName(group.Object.EntryName), QStringLiteral("Group"));
    }
    EXPECT_EQ(backend->Stats().Searches, 1);
    // An owner named by a value is found with one read: the value says it is a cn, not an ou.
    const QString owner = ndk.GetFieldValue(N(QStringLiteral("Projekte\\G07")), QStringLiteral("Owner"));
    EXPECT_EQ(ndk.GetShortName(owner), QStringLiteral("lehrer2"));
    EXPECT_EQ(backend->Stats().Searches, 2);
    backend->ResetStats();

    ndk.SetFilter(QStringLiteral("User"));
    TNDSList teachers;
    ndk.ListEntries(N(QStringLiteral("Lehrer")), teachers);
    ASSERT_EQ(teachers.size(), 2);
    for (const TNDSItem& teacher : teachers) {
        EXPECT_FALSE(ndk.GetFieldValue(teacher.Object.EntryName, QStringLiteral("Surname")).isEmpty());
        EXPECT_FALSE(ndk.GetFieldValue(teacher.Object.EntryName, QStringLiteral("Given Name")).isEmpty());
    }
    EXPECT_EQ(backend->Stats().Searches, 1);

    const QHash<QString, int> counts = ndk.GroupMemberCounts(N(QStringLiteral("Projekte")));
    EXPECT_EQ(counts.value(N(QStringLiteral("Projekte\\G07"))), 1);
    const TLdapStats stats = backend->Stats();
    EXPECT_EQ(stats.Searches, 2);
    EXPECT_EQ(stats.Modifies + stats.Adds + stats.Deletes + stats.Binds, 0);
}

// Changing members writes the group once per change and reads nothing again: the names of the
// group and the users stay known across the change (only their values are read anew).
TEST_F(LdapSmoke, EachMembershipChangeIsOneModifyWithoutSearches)
{
    Start(School(0));
    const auto backend = Login(kTeacher);
    TNDK ndk(backend);
    const QString chor = N(QStringLiteral("Projekte\\Chor"));
    const QString colleague = N(QStringLiteral("Lehrer\\lehrer2"));
    ndk.SetFilter(QStringLiteral("User"));
    TNDSList teachers;
    ndk.ListEntries(N(QStringLiteral("Lehrer")), teachers);
    EXPECT_EQ(ndk.GroupMemberCount(chor), 2);
    backend->ResetStats();
    for (int i = 0; i < 3; ++i) {
        ndk.AddGroupMember(chor, colleague);
        ndk.RemoveGroupMember(chor, colleague);
    }
    const TLdapStats stats = backend->Stats();
    EXPECT_EQ(stats.Modifies, 6);
    EXPECT_EQ(stats.Searches, 0);
    EXPECT_EQ(ndk.GroupMemberCount(chor), 2);
}

TEST_F(LdapSmoke, AListingOverTheSizeLimitIsCompleteWhenPagedAndAnErrorOtherwise)
{
    TSlapdOptions options;
    options.SizeLimit = 10;
    Start(School(24), options);
    for (const bool paged : {true, false}) {
        SCOPED_TRACE(paged ? "paged" : "not paged");
        const auto backend = Login(kTeacher, paged);
        TNDK ndk(backend);
        ndk.SetFilter(QStringLiteral("Group"));
        TNDSList groups;
        if (paged) {
            ndk.ListEntries(N(QStringLiteral("Projekte")), groups);
            EXPECT_EQ(groups.size(), 25);
            continue;
        }
        try {
            ndk.ListEntries(N(QStringLiteral("Projekte")), groups);
            ADD_FAILURE() << "a listing cut short was taken for complete: " << groups.size();
        } catch (const EVelmoraError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("unvollständig"))) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Größenbeschränkung"))) << e.what();
            EXPECT_TRUE(e.message().contains(N(QStringLiteral("Projekte")))) << e.what();
        }
    }
}

// The group needs a member from its first moment; the first member added replaces the creator
// unless the creator is that member, and never fails as "already a member".
TEST_F(LdapSmoke, TheCreatorStandsInAsMemberOnlyUntilTheFirstMemberIsAdded)
{
    Start(School(0));
    const struct
    {
        const char* Label;
        QString Owner;
        QStringList Members;
    } rows[] = {
        {"creator owns it", kTeacher, {QStringLiteral("cn=lehrer1,ou=lehrer,o=schule,dc=schulnetz")}},
        {"made for a colleague", kOtherTeacher, {QStringLiteral("cn=lehrer2,ou=lehrer,o=schule,dc=schulnetz")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        TNDK ndk(Login(kTeacher));
        const QString group = N(QStringLiteral("Projekte\\Neu"));
        const QString owner = ndk.DNToFullName(row.Owner);
        ndk.CreateGroup(N(QStringLiteral("Projekte")), QStringLiteral("Neu"));
        EXPECT_EQ(ndk.GroupMemberCount(group), 0);
        ndk.SetFieldValue(group, QStringLiteral("Owner"), owner);
        ndk.AddGroupMember(group, owner);
        EXPECT_EQ(Members(QStringLiteral("cn=Neu,ou=Projekte,o=SCHULE,dc=schulnetz")), row.Members);
        TNDSList members;
        ndk.ListGroupMembers(group, members);
        ASSERT_EQ(members.size(), 1);
        EXPECT_EQ(members.first().Object.EntryName, owner);
        ndk.DeleteEntry(group);
    }
}

TEST_F(LdapSmoke, AServerGoneInTheMiddleOfASessionIsReportedAndUsedAgainWhenBack)
{
    Start(School(0));
    const auto backend = Login(kTeacher);
    TNDK ndk(backend);
    const QString chor = N(QStringLiteral("Projekte\\Chor"));
    EXPECT_EQ(ndk.GroupMemberCount(chor), 2);
    Server->Stop();
    try {
        ndk.GroupMemberCount(chor);
        ADD_FAILURE() << "no error without a server";
    } catch (const EVelmoraError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Der Verzeichnisserver ")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("ist nicht erreichbar"))) << e.what();
        EXPECT_FALSE(e.message().contains(TSlapd::Password()));
    }
    Server->Start();
    EXPECT_EQ(ndk.GroupMemberCount(chor), 2);
    ndk.AddGroupMember(chor, N(QStringLiteral("Lehrer\\lehrer2")));
    EXPECT_EQ(ndk.GroupMemberCount(chor), 3);
}

} // namespace
