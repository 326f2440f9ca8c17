// SPDX-License-Identifier: GPL-3.0-or-later
// The backend against a throwaway slapd, for what only this backend has: the operating-system
// login over ldapi, the count of operations per listing, paged results against the size limit,
// the placeholder member of a new group, a server that goes away and comes back, file servers
// described without the directory's objects, and file servers given by an opener.
#include "directory/ndk_u.h"
#include "platform/core/Errors.h"
#include "platform/network/embedded/EmbeddedFileServer.h"
#include "platform/network/ldap/LdapDirectory.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "tests/network/Fixture.h"
#include "tests/support/Slapd.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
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
    // A workstation's start with a client configuration whose file servers are made from
    // description in dir when they do not exist yet (or opened by files); the user logs in by
    // password.
    std::shared_ptr<TLdapBackend> OpenWithSeed(const QTemporaryDir& dir, const QByteArray& description,
                                               const QString& user, const TFileServerOpener& files = {})
    {
        QFile seed(dir.filePath(QStringLiteral("seed.json")));
        if (!seed.open(QIODevice::WriteOnly) || seed.write(description) != description.size())
            throw EVelmoraError(QStringLiteral("seed.json kann nicht geschrieben werden"));
        seed.close();
        const TLdapConfig ldap = Server->Config(user);
        const QJsonObject config {{QStringLiteral("directory"), QStringLiteral("ldap")},
                                  {QStringLiteral("ldap"),
                                   QJsonObject {{QStringLiteral("uri"), ldap.Uri},
                                                {QStringLiteral("base"), ldap.Base},
                                                {QStringLiteral("tree"), ldap.Tree},
                                                {QStringLiteral("bind"), QStringLiteral("simple")},
                                                {QStringLiteral("user"), user},
                                                {QStringLiteral("allowUnencrypted"), true}}},
                                  {QStringLiteral("database"), QStringLiteral("network.sqlite")},
                                  {QStringLiteral("volumes"), QStringLiteral("volumes")},
                                  {QStringLiteral("seed"), QStringLiteral("seed.json")}};
        QFile file(dir.filePath(QStringLiteral("client.json")));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0)
            throw EVelmoraError(QStringLiteral("client.json kann nicht geschrieben werden"));
        file.close();
        SetLdapPasswordPrompt([](const QString&, const QString&) { return std::optional(TSlapd::Password()); });
        struct TForget
        {
            ~TForget() { SetLdapPasswordPrompt(nullptr); }
        } forget;
        return OpenLdapNetwork(file.fileName(), files);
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

// The file servers of a school with a directory server: volumes and folders only, their owners
// and trustees (dotted and full names) the directory's users, groups and containers.
const QByteArray kFilesOnly = R"({"tree": "NETZ", "servers": [{"name": "SRV1", "context": "SCHULE", "volumes": [
  {"name": "DATA", "folders": [
    {"path": "", "trustees": {"ADMIN.DIENSTE.SCHULE": "S"}},
    {"path": "Projekte", "trustees": {"Lehrer.SCHULE": "RF"}, "thisFolderOnly": {"Lehrer.SCHULE": "C"}},
    {"path": "Projekte/Chor", "owner": "lehrer1.Lehrer.SCHULE", "spaceLimit": 2048,
     "trustees": {"NDS:\\\\NETZ\\SCHULE\\Projekte\\Chor": "RWECMF"}}]}]}]})";

TEST_F(LdapSmoke, AFilesOnlyDescriptionTakesItsOwnersAndTrusteesFromTheDirectory)
{
    Start(SmallSchool());
    QTemporaryDir dir;
    const QString chor = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor");
    {
        // The first start makes the file servers; the pupil has the rights of his project's group.
        TNDK pupil(OpenWithSeed(dir, kFilesOnly, QStringLiteral("schueler1.5a.Schueler.SCHULE")));
        EXPECT_EQ(pupil.EffectiveRights(chor), QStringLiteral("RWCEMF-"));
        EXPECT_EQ(pupil.GetFolderOwner(chor), N(QStringLiteral("Lehrer\\lehrer1")));
        EXPECT_EQ(pupil.GetSpaceLimit(chor), 2048);
    }
    const std::pair<QString, QString> rows[] = {
        {kTeacher, QStringLiteral("RWCEMFA")}, // member and owner
        {kOtherTeacher, QStringLiteral("R----F-")}, // what the teachers' container has above
        {QStringLiteral("ADMIN.DIENSTE.SCHULE"), QStringLiteral("RWCEMFA")},
    };
    for (const auto& [user, rights] : rows) {
        SCOPED_TRACE(user.toStdString());
        TNDK ndk(OpenWithSeed(dir, kFilesOnly, user));
        EXPECT_EQ(ndk.EffectiveRights(chor), rights);
    }
}

// Any file servers compose with the directory: those the opener gives are logged in as the
// directory's user and ask it for groups; the configuration's own store is then not made.
TEST_F(LdapSmoke, TheFileServersComeFromTheOpenerGiven)
{
    Start(SmallSchool());
    QTemporaryDir dir;
    QString openedFor;
    const TFileServerOpener files
        = [&](const QString& configFile, const QJsonObject& config, const std::shared_ptr<TLdapDirectory>& directory) {
              EXPECT_EQ(config.value(QStringLiteral("seed")).toString(), QStringLiteral("seed.json"));
              EXPECT_TRUE(configFile.endsWith(QStringLiteral("client.json")));
              openedFor = directory->LoginUser().FullName;
              auto store = Store();
              store->SetPrincipalDirectory(directory);
              return std::make_shared<TEmbeddedFileServer>(store, openedFor);
          };
    TNDK pupil(OpenWithSeed(dir, SmallSchool(), QStringLiteral("schueler1.5a.Schueler.SCHULE"), files));
    EXPECT_EQ(openedFor, N(QStringLiteral("Schueler\\5a\\schueler1")));
    const QString chor = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor");
    EXPECT_EQ(pupil.EffectiveRights(chor), QStringLiteral("RWCEMF-"));
    ASSERT_EQ(pupil.Backend().ListFolder(chor).size(), 1);
    EXPECT_EQ(pupil.Backend().ListFolder(chor).first().Name, QStringLiteral("noten.txt"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("network.sqlite"))));
}

struct TUnknownName
{
    const char* Label;
    const char* From; // replaced in kFilesOnly
    const char* To;
    const char* Entry;
    const char* Field;
};

// A name the directory does not know is refused naming the entry and field, and no file servers
// are left behind: the next start may seed the mended description.
TEST_F(LdapSmoke, AFilesOnlyDescriptionNamingWhatTheDirectoryLacksIsRefused)
{
    Start(SmallSchool());
    const TUnknownName rows[] = {
        {"owner", R"("owner": "lehrer1.)", R"("owner": "lehrer9.)", R"(Ordner \\SRV1\DATA\Projekte\Chor)", "owner"},
        {"trustee by full name", R"(Projekte\\Chor)", R"(Projekte\\Theater)", R"(Ordner \\SRV1\DATA\Projekte\Chor)",
         "trustees"},
        {"this folder only", R"("thisFolderOnly": {"Lehrer.)", R"("thisFolderOnly": {"Referendare.)",
         R"(Ordner \\SRV1\DATA\Projekte)", "thisFolderOnly"},
        {"context", R"("context": "SCHULE")", R"("context": "GYMNASIUM")", "Server SRV1", "context"},
        {"another tree", R"("tree": "NETZ")", R"("tree": "ANDERS")", "das Dokument", "tree"},
    };
    for (const TUnknownName& row : rows) {
        SCOPED_TRACE(row.Label);
        QTemporaryDir dir;
        QByteArray description = kFilesOnly;
        ASSERT_TRUE(description.contains(row.From));
        description.replace(row.From, row.To);
        try {
            OpenWithSeed(dir, description, kTeacher);
            ADD_FAILURE() << "accepted";
        } catch (const EVelmoraError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Netzbeschreibung: %1, Feld \"%2\": ")
                                                 .arg(QString::fromUtf8(row.Entry), QLatin1String(row.Field))))
                << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("network.sqlite"))));
    }
}

} // namespace
