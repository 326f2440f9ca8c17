// SPDX-License-Identifier: GPL-3.0-or-later
// The throwaway slapd and the example server configuration: the seed, the access rules, the size
// limit, restarts and that nothing outlives the harness.
#include "tests/support/Slapd.h"
#include "platform/core/Errors.h"

#include <QDir>
#include <QTemporaryFile>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

// Readable failures.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Five users: ADMIN acts as administrator in the access test, and the hostile name has no Surname.
// schueler1 is a member of Chor and the owner of Verwaist, so deleting it later leaves Verwaist
// without an owner. Leer has only an owner, whom the seed also makes its member.
const QByteArray kSchool = R"({"tree": "NETZ", "objects": [
  {"name": "SCHULE", "class": "Organization", "children": [
    {"name": "DIENSTE", "class": "Organizational Unit", "children": [
      {"name": "ADMIN", "class": "User", "attributes": {"Surname": "Verwalter"}}]},
    {"name": "Lehrer", "class": "Organizational Unit", "children": [
      {"name": "lehrer1", "class": "User", "attributes": {"Surname": "Meier", "Given Name": "Anna"}},
      {"name": "lehrer2", "class": "User", "attributes": {"Surname": "Schulz"}}]},
    {"name": "Schueler", "class": "Organizational Unit", "children": [
      {"name": "5a", "class": "Organizational Unit", "children": [
        {"name": "schueler1", "class": "User", "attributes": {"Surname": "Yılmaz"}},
        {"name": " Ö, =+\"<>;# ", "class": "User"}]}]},
    {"name": "Projekte", "class": "Organizational Unit", "children": [
      {"name": "Chor", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE", "Description": "Singen"},
       "members": ["lehrer1.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"]},
      {"name": "Leer", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"}},
      {"name": "Verwaist", "class": "Group", "attributes": {"Owner": "schueler1.5a.Schueler.SCHULE"},
       "members": ["lehrer1.Lehrer.SCHULE"]}]}]}]})";

// The same name as in the JSON, after its JSON escape; compared with the unescaped cn values the
// server returns.
const QString kHostile = QStringLiteral(" Ö, =+\"<>;# ");

class SlapdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp marks every test of this fixture as skipped rather than failed where
        // slapd is absent.
        if (!TSlapd::Available())
            GTEST_SKIP() << "slapd is not installed";
    }
};

// An LDIF change (with changetype) applied as a user by simple bind over TCP; the exit code.
int Change(const TSlapd& server, const QString& user, const QString& ldif, QByteArray* err = nullptr)
{
    // The file has to exist until ldapmodify has read it; it is removed when it leaves scope after
    // RunTool returns.
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    file.write(ldif.toUtf8());
    // Flushed so the separate ldapmodify process reads the whole text.
    file.flush();
    // Simple bind (-x) over TCP as the DN of the dotted name, using the shared test password.
    // ldapmodify's exit code is the LDAP result code, which the access test compares with 50 and
    // 65; err carries the tool's error text into the failure message.
    return TSlapd::RunTool(QStringLiteral("ldapmodify"),
                           {QStringLiteral("-x"), QStringLiteral("-H"), server.TcpUri(), QStringLiteral("-D"),
                            server.Dn(user), QStringLiteral("-w"), TSlapd::Password(), QStringLiteral("-f"),
                            file.fileName()},
                           nullptr, err);
}

// "dn: ..." followed by the lines, with the base of the server.
QString Ldif(const TSlapd& server, const QString& text)
{
    // Works on a copy, since replace changes the string in place and the templates are const.
    return QString(text).replace(QLatin1String("@BASE@"), server.Base());
}

TEST_F(SlapdTest, SeedsTheDescriptionWithMemberOfAndExactNames)
{
    // The constructor seeds and starts the server.
    TSlapd server(kSchool);
    const QString chor = QStringLiteral("cn=Chor,ou=Projekte,o=SCHULE,dc=schulnetz");
    // Dn maps a dotted name, leaf first, to its DN under the base.
    EXPECT_EQ(server.Dn(QStringLiteral("Chor.Projekte.SCHULE")), chor);
    EXPECT_EQ(server.Tree(), QStringLiteral("NETZ"));

    const QByteArray users = server.Search(server.Base(), QStringLiteral("(objectClass=inetOrgPerson)"),
                                           {QStringLiteral("cn"), QStringLiteral("sn"), QStringLiteral("memberOf")});
    // ADMIN, lehrer1, lehrer2, schueler1 and the hostile user.
    EXPECT_EQ(TSlapd::Dns(users).size(), 5);
    // The cn comes back as stored, not escaped as in its DN.
    EXPECT_TRUE(TSlapd::Values(users, QStringLiteral("cn")).contains(kHostile));
    EXPECT_TRUE(TSlapd::Values(users, QStringLiteral("sn")).contains(QStringLiteral("Yılmaz")));

    const QByteArray lehrer1 = server.Search(server.Dn(QStringLiteral("lehrer1.Lehrer.SCHULE")),
                                             QStringLiteral("(objectClass=*)"), {QStringLiteral("memberOf")});
    // lehrer1 is a member of Chor and of Verwaist, listed in the order the server returns them.
    EXPECT_EQ(TSlapd::Values(lehrer1, QStringLiteral("memberOf")),
              (QStringList {chor, QStringLiteral("cn=Verwaist,ou=Projekte,o=SCHULE,dc=schulnetz")}));
    const QByteArray lehrer2 = server.Search(server.Dn(QStringLiteral("lehrer2.Lehrer.SCHULE")),
                                             QStringLiteral("(objectClass=*)"), {QStringLiteral("memberOf")});
    // Leer lists no member, so its owner lehrer2 became its member and so got memberOf.
    EXPECT_EQ(TSlapd::Values(lehrer2, QStringLiteral("memberOf")),
              QStringList {QStringLiteral("cn=Leer,ou=Projekte,o=SCHULE,dc=schulnetz")});

    // The hostile name is found by its escaped DN, so the seed's DN and the harness's agree.
    const QByteArray hostile
        = server.Search(server.Dn(QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Schueler\\5a\\") + kHostile),
                        QStringLiteral("(objectClass=*)"), {QStringLiteral("cn")});
    EXPECT_EQ(TSlapd::Values(hostile, QStringLiteral("cn")), QStringList {kHostile});
    // A search for an entry that does not exist yields empty output rather than an exception.
    EXPECT_TRUE(server.Search(QStringLiteral("cn=nicht,dc=schulnetz"), QStringLiteral("(objectClass=*)")).isEmpty());
}

TEST_F(SlapdTest, SaslExternalOverLdapiIsTheConfiguredUser)
{
    struct TCase
    {
        const char* ExternalUser;
        // Lowercase prefix the output must start with; the output is lowered before comparing.
        const char* WhoAmI; // normalised
    } cases[] = {
        {"lehrer1.Lehrer.SCHULE", "dn:cn=lehrer1,ou=lehrer,o=schule,dc=schulnetz"},
        // Without a mapping the peer's own identity stays: authenticated, no entry.
        {"", "dn:gidnumber="},
    };
    // A fresh server per case, since the mapping is a constructor option.
    for (const TCase& c : cases) {
        TSlapdOptions options;
        options.ExternalUser = QLatin1String(c.ExternalUser);
        TSlapd server(kSchool, options);
        QByteArray out;
        // -Y EXTERNAL over ldapi binds with the identity of the calling process; -Q keeps SASL
        // quiet.
        EXPECT_EQ(TSlapd::RunTool(QStringLiteral("ldapwhoami"),
                                  {QStringLiteral("-Q"), QStringLiteral("-Y"), QStringLiteral("EXTERNAL"),
                                   QStringLiteral("-H"), server.LdapiUri()},
                                  &out),
                  0);
        // Only the prefix is checked, since the rest of the unmapped identity varies with the
        // calling process.
        EXPECT_TRUE(out.toLower().startsWith(c.WhoAmI)) << out.constData();
    }
}

TEST_F(SlapdTest, AccessRulesLetTeachersOwnersAndAdministratorsDoTheirShareOnly)
{
    TSlapd server(kSchool);
    // LDAP result codes, which ldapmodify returns as its exit code: success,
    // insufficientAccessRights and objectClassViolation.
    constexpr int kOk = 0;
    constexpr int kInsufficientAccess = 50;
    constexpr int kObjectClassViolation = 65;
    // %1 is the group's cn; %2 is the teacher who becomes both its member and its owner.
    const QString newGroup = QStringLiteral("dn: cn=%1,ou=Projekte,o=SCHULE,@BASE@\nchangetype: add\n"
                                            "objectClass: groupOfNames\ncn: %1\n"
                                            "member: cn=%2,ou=Lehrer,o=SCHULE,@BASE@\n"
                                            "owner: cn=%2,ou=Lehrer,o=SCHULE,@BASE@\n");
    // Replaces a group's description: %1 is the group, %2 the new text.
    const QString describe = QStringLiteral("dn: cn=%1,ou=Projekte,o=SCHULE,@BASE@\nchangetype: modify\n"
                                            "replace: description\ndescription: %2\n");
    // In order: each step starts from what the steps before it left.
    struct TStep
    {
        // Dotted name of the user who binds for this step.
        const char* User;
        QString Ldif;
        // Expected exit code of ldapmodify for this step alone.
        int Result;
    } steps[] = {
        // Teachers create groups in the projects container, nowhere else; pupils nowhere.
        {"lehrer2.Lehrer.SCHULE", newGroup.arg(QStringLiteral("Neu"), QStringLiteral("lehrer2")), kOk},
        {"schueler1.5a.Schueler.SCHULE", newGroup.arg(QStringLiteral("Schuelerprojekt"), QStringLiteral("lehrer2")),
         kInsufficientAccess},
        {"lehrer2.Lehrer.SCHULE",
         QStringLiteral("dn: cn=Neu,ou=Lehrer,o=SCHULE,@BASE@\nchangetype: add\nobjectClass: groupOfNames\ncn: Neu\n"
                        "member: cn=lehrer2,ou=Lehrer,o=SCHULE,@BASE@\n"),
         kInsufficientAccess},
        // The owner writes her group; another teacher and a member do not.
        {"lehrer2.Lehrer.SCHULE", describe.arg(QStringLiteral("Chor"), QStringLiteral("fremd")), kInsufficientAccess},
        {"schueler1.5a.Schueler.SCHULE", describe.arg(QStringLiteral("Chor"), QStringLiteral("fremd")),
         kInsufficientAccess},
        {"lehrer1.Lehrer.SCHULE", describe.arg(QStringLiteral("Chor"), QStringLiteral("Chorprobe")), kOk},
        // The creator hands the group to a colleague and still writes it, as the program does.
        {"lehrer2.Lehrer.SCHULE",
         QStringLiteral("dn: cn=Neu,ou=Projekte,o=SCHULE,@BASE@\nchangetype: modify\nreplace: owner\n"
                        "owner: cn=lehrer1,ou=Lehrer,o=SCHULE,@BASE@\n"),
         kOk},
        {"lehrer2.Lehrer.SCHULE", describe.arg(QStringLiteral("Neu"), QStringLiteral("für lehrer1")), kOk},
        {"lehrer1.Lehrer.SCHULE", describe.arg(QStringLiteral("Neu"), QStringLiteral("meins")), kOk},
        // A group never loses its last member.
        {"lehrer1.Lehrer.SCHULE",
         QStringLiteral("dn: cn=Neu,ou=Projekte,o=SCHULE,@BASE@\nchangetype: modify\ndelete: member\n"
                        "member: cn=lehrer2,ou=Lehrer,o=SCHULE,@BASE@\n"),
         kObjectClassViolation},
        // Deleting: the owner's right, not another teacher's; administrators everything.
        {"lehrer2.Lehrer.SCHULE", QStringLiteral("dn: cn=Chor,ou=Projekte,o=SCHULE,@BASE@\nchangetype: delete\n"),
         kInsufficientAccess},
        {"ADMIN.DIENSTE.SCHULE",
         QStringLiteral("dn: cn=schueler1,ou=5a,ou=Schueler,o=SCHULE,@BASE@\nchangetype: modify\n"
                        "replace: sn\nsn: Yilmaz\n"),
         kOk},
        {"ADMIN.DIENSTE.SCHULE", QStringLiteral("dn: cn=Neu,ou=Projekte,o=SCHULE,@BASE@\nchangetype: delete\n"), kOk},
        // A deleted user leaves the groups it was a member or the owner of.
        {"ADMIN.DIENSTE.SCHULE",
         QStringLiteral("dn: cn=schueler1,ou=5a,ou=Schueler,o=SCHULE,@BASE@\nchangetype: delete\n"), kOk},
        {"lehrer2.Lehrer.SCHULE", QStringLiteral("dn: cn=Leer,ou=Projekte,o=SCHULE,@BASE@\nchangetype: delete\n"), kOk},
        // Passwords: one's own only.
        {"lehrer2.Lehrer.SCHULE",
         QStringLiteral("dn: cn=lehrer1,ou=Lehrer,o=SCHULE,@BASE@\nchangetype: modify\nreplace: userPassword\n"
                        "userPassword: fremd\n"),
         kInsufficientAccess},
        {"lehrer2.Lehrer.SCHULE",
         QStringLiteral("dn: cn=lehrer2,ou=Lehrer,o=SCHULE,@BASE@\nchangetype: modify\nreplace: userPassword\n"
                        "userPassword: eigen\n"),
         kOk},
    };
    // All steps run against one server and continue after a mismatch; the message shows the user,
    // the LDIF and the tool's error text.
    for (const TStep& step : steps) {
        QByteArray err;
        EXPECT_EQ(Change(server, QLatin1String(step.User), Ldif(server, step.Ldif), &err), step.Result)
            << step.User << "\n"
            << qPrintable(step.Ldif) << err.constData();
    }
    // Only Chor and Verwaist remain: ADMIN deleted Neu, and Leer's owner deleted Leer.
    const QByteArray groups = server.Search(server.Base(), QStringLiteral("(objectClass=groupOfNames)"),
                                            {QStringLiteral("description"), QStringLiteral("member")});
    EXPECT_EQ(TSlapd::Dns(groups),
              (QStringList {server.Dn(QStringLiteral("Chor.Projekte.SCHULE")),
                            server.Dn(QStringLiteral("Verwaist.Projekte.SCHULE"))}));
    // Only Chor has a description, the one its owner wrote; neither "fremd" write landed.
    EXPECT_EQ(TSlapd::Values(groups, QStringLiteral("description")), QStringList {QStringLiteral("Chorprobe")});
    // Chor kept lehrer1 after schueler1 was deleted, and Verwaist only ever had lehrer1, so
    // lehrer1 appears once per group.
    EXPECT_EQ(TSlapd::Values(groups, QStringLiteral("member")),
              QStringList(2, server.Dn(QStringLiteral("lehrer1.Lehrer.SCHULE"))));
    // Verwaist's owner was schueler1, so deleting that user left the group with no owner.
    EXPECT_TRUE(TSlapd::Values(server.Search(server.Dn(QStringLiteral("Verwaist.Projekte.SCHULE")),
                                             QStringLiteral("(objectClass=*)"), {QStringLiteral("owner")}),
                               QStringLiteral("owner"))
                    .isEmpty());
    // The overlay took the deleted groups off their members.
    const QByteArray lehrer2 = server.Search(server.Dn(QStringLiteral("lehrer2.Lehrer.SCHULE")),
                                             QStringLiteral("(objectClass=*)"), {QStringLiteral("memberOf")});
    // lehrer2's memberOf pointed at Leer, as its owner-member, and at Neu, as a member; both were
    // deleted.
    EXPECT_TRUE(TSlapd::Values(lehrer2, QStringLiteral("memberOf")).isEmpty()) << lehrer2.constData();

    // Anonymous: nothing but the root DSE.
    QByteArray out;
    // Without -D the bind is anonymous, and the search of the base must end with a nonzero exit
    // code.
    EXPECT_NE(TSlapd::RunTool(QStringLiteral("ldapsearch"),
                              {QStringLiteral("-x"), QStringLiteral("-LLL"), QStringLiteral("-H"), server.TcpUri(),
                               QStringLiteral("-b"), server.Base(), QStringLiteral("(objectClass=*)")},
                              &out),
              0);
    EXPECT_TRUE(TSlapd::Dns(out).isEmpty()) << out.constData();
    // An empty -b with -s base reads the root DSE, which stays readable anonymously and names only
    // the base.
    EXPECT_EQ(TSlapd::RunTool(QStringLiteral("ldapsearch"),
                              {QStringLiteral("-x"), QStringLiteral("-LLL"), QStringLiteral("-H"), server.TcpUri(),
                               QStringLiteral("-b"), QString(), QStringLiteral("-s"), QStringLiteral("base"),
                               QStringLiteral("namingContexts")},
                              &out),
              0);
    EXPECT_EQ(TSlapd::Values(out, QStringLiteral("namingContexts")), QStringList {server.Base()});
}

TEST_F(SlapdTest, SizeLimitCutsPlainSearchesButNotPagedOnes)
{
    // A limit of 3 is below the five users, so an unpaged search gets cut.
    TSlapdOptions options;
    options.SizeLimit = 3;
    TSlapd server(kSchool, options);
    // Simple bind as lehrer1 over TCP, searching from the base.
    const QStringList bind {QStringLiteral("-x"), QStringLiteral("-LLL"),
                            QStringLiteral("-H"), server.TcpUri(),
                            QStringLiteral("-D"), server.Dn(QStringLiteral("lehrer1.Lehrer.SCHULE")),
                            QStringLiteral("-w"), TSlapd::Password(),
                            QStringLiteral("-b"), server.Base()};
    const QString users = QStringLiteral("(objectClass=inetOrgPerson)");
    // LDAP result code sizeLimitExceeded, which ldapsearch returns when the limit cuts a search.
    constexpr int kSizeLimitExceeded = 4;
    struct TCase
    {
        QStringList Extra;
        int Result;
        // Number of dn lines expected: 3 when the limit cuts the plain search, all 5 when the
        // paged-results control fetches them two per page.
        qsizetype Entries;
    } cases[] = {
        {{}, kSizeLimitExceeded, 3},
        {{QStringLiteral("-E"), QStringLiteral("pr=2/noprompt")}, 0, 5},
    };
    for (const TCase& c : cases) {
        QByteArray out;
        // "1.1" requests no attributes, so the output holds only the dn lines that Dns counts.
        EXPECT_EQ(TSlapd::RunTool(QStringLiteral("ldapsearch"),
                                  bind + c.Extra + QStringList {users, QStringLiteral("1.1")}, &out),
                  c.Result)
            << c.Extra.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(TSlapd::Dns(out).size(), c.Entries) << out.constData();
    }
    // The harness's own searches see everything.
    EXPECT_EQ(TSlapd::Dns(server.Search(server.Base(), users)).size(), 5);
}

TEST_F(SlapdTest, StopAndStartKeepTheDataAndTheAddresses)
{
    TSlapdOptions options;
    options.ExternalUser = QStringLiteral("lehrer1.Lehrer.SCHULE");
    TSlapd server(kSchool, options);
    // Kept to show that the restart serves on the same addresses.
    const QString ldapi = server.LdapiUri();
    const QString tcp = server.TcpUri();
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // The DNs are spelled with dc=schulnetz, since the server runs on the default base.
    file.write("dn: cn=Neu,ou=Projekte,o=SCHULE,dc=schulnetz\nchangetype: add\nobjectClass: groupOfNames\n"
               "cn: Neu\nmember: cn=lehrer1,ou=Lehrer,o=SCHULE,dc=schulnetz\n"
               "owner: cn=lehrer1,ou=Lehrer,o=SCHULE,dc=schulnetz\n");
    file.flush();
    const QStringList external {QStringLiteral("-Q"), QStringLiteral("-Y"), QStringLiteral("EXTERNAL"),
                                QStringLiteral("-H"), ldapi};
    // Written over SASL EXTERNAL as the mapped teacher, so the access rules saw her.
    ASSERT_EQ(
        TSlapd::RunTool(QStringLiteral("ldapmodify"), external + QStringList {QStringLiteral("-f"), file.fileName()}),
        0);

    server.Stop();
    EXPECT_FALSE(server.Running());
    // While stopped, the bind must fail, showing the server really stopped serving.
    EXPECT_NE(TSlapd::RunTool(QStringLiteral("ldapwhoami"), external), 0);
    server.Start();
    EXPECT_TRUE(server.Running());
    EXPECT_EQ(server.LdapiUri(), ldapi);
    EXPECT_EQ(server.TcpUri(), tcp);
    EXPECT_EQ(TSlapd::RunTool(QStringLiteral("ldapwhoami"), external), 0);

    // Neu, added before the restart, survives it, and lehrer1's memberOf for it follows the seeded
    // Chor and Verwaist.
    const QByteArray lehrer1 = server.Search(server.Dn(QStringLiteral("lehrer1.Lehrer.SCHULE")),
                                             QStringLiteral("(objectClass=*)"), {QStringLiteral("memberOf")});
    EXPECT_EQ(TSlapd::Values(lehrer1, QStringLiteral("memberOf")),
              (QStringList {QStringLiteral("cn=Chor,ou=Projekte,o=SCHULE,dc=schulnetz"),
                            QStringLiteral("cn=Verwaist,ou=Projekte,o=SCHULE,dc=schulnetz"),
                            QStringLiteral("cn=Neu,ou=Projekte,o=SCHULE,dc=schulnetz")}));
}

bool ProcessExists(pid_t pid)
{
    // Signal 0 probes for the process without sending anything. A failure other than ESRCH, such
    // as EPERM, still means the process exists; errno is read only when kill failed.
    return kill(pid, 0) == 0 || errno != ESRCH;
}

TEST_F(SlapdTest, NothingOutlivesTheHarness)
{
    // However slapd ended (still running, stopped, killed from outside), the destructor leaves
    // no process and no folder behind.
    enum class TEnd { Running, Stopped, Killed };
    // One harness per way of ending, each checked on its own.
    for (const TEnd end : {TEnd::Running, TEnd::Stopped, TEnd::Killed}) {
        pid_t pid = 0;
        QString folder;
        {
            TSlapd server(kSchool);
            // Taken while the server lives, to be checked once it is gone.
            pid = server.Pid();
            folder = server.Folder();
            ASSERT_GT(pid, 0);
            ASSERT_TRUE(ProcessExists(pid));
            if (end == TEnd::Stopped)
                server.Stop();
            // Killed from outside, the harness meets an already dead process in its destructor.
            if (end == TEnd::Killed)
                kill(pid, SIGKILL);
        }
        // The int cast labels a failure 0, 1 or 2, in enum order.
        EXPECT_FALSE(ProcessExists(pid)) << static_cast<int>(end);
        EXPECT_FALSE(QDir(folder).exists()) << static_cast<int>(end);
    }
}

TEST_F(SlapdTest, ASeedTheServerRefusesThrowsWithItsText)
{
    // groupOfNames has no displayName: slapadd refuses the seed, and nothing is left running.
    const QByteArray json = R"({"tree": "T", "objects": [{"name": "O", "class": "Organization", "children": [
        {"name": "U", "class": "User"},
        {"name": "G", "class": "Group", "attributes": {"Owner": "U.O", "Full Name": "Gruppe"}}]}]})";
    try {
        // The constructor must throw; reaching the next line means the refused seed started a
        // server.
        TSlapd server(json);
        ADD_FAILURE() << "started";
    } catch (const EVelmoraError& e) {
        // The harness's own prefix, followed by slapadd's text, which names the refused attribute.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("slapadd ist gescheitert"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("displayName"))) << e.what();
    }
}

} // namespace
