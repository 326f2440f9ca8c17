// SPDX-License-Identifier: GPL-3.0-or-later
// The throwaway Samba AD DC: the seed, logins by password and by Kerberos ticket, the delegated
// rights of teachers and managers, restarts, instances side by side and that nothing outlives it.
#include "tests/support/SambaDc.h"
#include "platform/core/Errors.h"
#include "tests/support/Process.h"
#include "tests/support/Slapd.h"

#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Readable failures.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace std::chrono_literals;

// The seed every test starts from, written as nested objects whose dotted names run leaf first.
// lehrer1 owns Chor and is a member of it with schueler1, while lehrer2 owns the memberless Leer.
// The trustees on SCHULE and Projekte are the delegated rights that the delegation rows below
// exercise. The non-ASCII surname puts UTF-8 through the seeding.
const QByteArray kSchool = R"({"tree": "NETZ", "objects": [
  {"name": "SCHULE", "class": "Organization", "entryTrustees": {"DIENSTE.SCHULE": "S"}, "children": [
    {"name": "DIENSTE", "class": "Organizational Unit", "children": [
      {"name": "ADMIN", "class": "User", "attributes": {"Surname": "Verwalter"}}]},
    {"name": "Lehrer", "class": "Organizational Unit", "children": [
      {"name": "lehrer1", "class": "User", "attributes": {"Surname": "Meier", "Given Name": "Anna"}},
      {"name": "lehrer2", "class": "User", "attributes": {"Surname": "Schulz"}}]},
    {"name": "Schueler", "class": "Organizational Unit", "children": [
      {"name": "5a", "class": "Organizational Unit", "children": [
        {"name": "schueler1", "class": "User", "attributes": {"Surname": "Yılmaz"}}]}]},
    {"name": "Projekte", "class": "Organizational Unit", "entryTrustees": {"Lehrer.SCHULE": "C"}, "children": [
      {"name": "Chor", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE", "Description": "Singen"},
       "members": ["lehrer1.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"]},
      {"name": "Leer", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"}}]}]}]})";

// Fixture for every test here, so each test skips instead of failing when the DC harness cannot
// run.
class SambaDcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty text means the harness is usable; any other text is the reason, handed to the
        // skip message.
        const QString unavailable = TSambaDc::Unavailable();
        // A skip in SetUp also skips the test body, so no TSambaDc is ever constructed on an
        // unusable host.
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }
};

// An LDIF change applied as a user (dotted name) by simple bind over LDAPS, the DC's certificate
// verified; the exit code, the tool's error text in err.
int Change(const TSambaDc& dc, const QString& user, const QString& ldif, QByteArray* err = nullptr)
{
    // Runs ldapmodify with -x, a simple bind as the user's DN over the LDAPS URI, using the
    // password shared by all seeded users. The LDIF goes on stdin after @BASE@ is replaced by
    // dc.Base(). For example, "CN=Chor,OU=Projekte,OU=SCHULE,@BASE@" becomes
    // "CN=Chor,OU=Projekte,OU=SCHULE,DC=schule,DC=test". LdapEnvironment supplies the client
    // configuration that verifies the certificate.
    const TToolResult r
        = RunProgram(QStringLiteral("ldapmodify"),
                     {QStringLiteral("-x"), QStringLiteral("-H"), dc.LdapsUri(), QStringLiteral("-D"), dc.Dn(user),
                      QStringLiteral("-w"), TSambaDc::Password()},
                     QString(ldif).replace(QLatin1String("@BASE@"), dc.Base()).toUtf8(), dc.LdapEnvironment());
    // The error text is optional; callers that only compare the exit code pass nothing.
    if (err)
        *err = r.Err;
    // The raw ldapmodify exit code: 0 on success, 50 when the server refuses for lack of rights.
    return r.Exit;
}

TEST_F(SambaDcTest, SeedsTheDescriptionAsAccountsWithTheServersMemberOf)
{
    // Each test builds its own DC from kSchool, so changes made in one test never reach another.
    TSambaDc dc(kSchool);
    EXPECT_EQ(dc.Base(), QStringLiteral("DC=schule,DC=test"));
    EXPECT_EQ(dc.Tree(), QStringLiteral("NETZ"));
    const QString lehrer1 = dc.Dn(QStringLiteral("lehrer1.Lehrer.SCHULE"));
    const QByteArray user = dc.Search(lehrer1, QStringLiteral("(objectClass=user)"),
                                      {QStringLiteral("sAMAccountName"), QStringLiteral("userPrincipalName"),
                                       QStringLiteral("givenName"), QStringLiteral("memberOf")});
    EXPECT_EQ(TSlapd::Values(user, QStringLiteral("sAMAccountName")), QStringList {QStringLiteral("lehrer1")});
    EXPECT_EQ(TSlapd::Values(user, QStringLiteral("userPrincipalName")),
              QStringList {QStringLiteral("lehrer1@schule.test")});
    // The seed's "Given Name" attribute lands in givenName; lehrer2, who has none, is not checked.
    EXPECT_EQ(TSlapd::Values(user, QStringLiteral("givenName")), QStringList {QStringLiteral("Anna")});
    const QString chor = dc.Dn(QStringLiteral("Chor.Projekte.SCHULE"));
    // memberOf is filled in by the server from Chor's member list, not written by the seed, and DN
    // case may differ, hence the case-insensitive lookup.
    EXPECT_TRUE(TSlapd::Values(user, QStringLiteral("memberOf")).contains(chor, Qt::CaseInsensitive));

    const QByteArray group = dc.Search(chor, QStringLiteral("(objectClass=group)"),
                                       {QStringLiteral("groupType"), QStringLiteral("managedBy"),
                                        QStringLiteral("member"), QStringLiteral("description")});
    // The same groupType value that kCreate sends for new groups.
    EXPECT_EQ(TSlapd::Values(group, QStringLiteral("groupType")), QStringList {QStringLiteral("-2147483646")});
    // The seed's Owner becomes managedBy; both sides are lowercased because DN case may differ.
    EXPECT_EQ(TSlapd::Values(group, QStringLiteral("managedBy")).value(0).toLower(), lehrer1.toLower());
    // Two members, lehrer1 and schueler1, as listed in the seed.
    EXPECT_EQ(TSlapd::Values(group, QStringLiteral("member")).size(), 2);
    EXPECT_EQ(TSlapd::Values(group, QStringLiteral("description")), QStringList {QStringLiteral("Singen")});
    // An empty group is allowed on AD; the container groups hold the users below their container.
    EXPECT_FALSE(
        dc.Search(dc.Dn(QStringLiteral("Leer.Projekte.SCHULE")), QStringLiteral("(objectClass=group)")).isEmpty());
    // The container group is named after the dotted container name with "." turned into "_" and
    // lives in CN=Users. It holds lehrer1 and lehrer2, hence the count of 2.
    const QByteArray teachers = dc.Search(QStringLiteral("CN=Lehrer_SCHULE,CN=Users,") + dc.Base(),
                                          QStringLiteral("(objectClass=group)"), {QStringLiteral("member")});
    EXPECT_EQ(TSlapd::Values(teachers, QStringLiteral("member")).size(), 2);
}

// One bind case: its display name, whether to use StartTLS, the password and the expected
// ldapsearch exit code.
struct TBind
{
    const char* Name;
    bool StartTls;
    const char* Password; // nullptr: the seeded password
    // 0 for a successful search; 49 is LDAP's invalid-credentials result, expected for the wrong
    // password.
    int Exit;
};

// Lets gtest print a row by its name instead of its bytes.
void PrintTo(const TBind& bind, std::ostream* out)
{
    *out << bind.Name;
}

class SambaDcBindTest : public SambaDcTest, public ::testing::WithParamInterface<TBind>
{
};

// Simple binds with the certificate verified (LDAPCONF names the DC's CA; no "never").
TEST_P(SambaDcBindTest, UsersBindWithTheirPasswordOverTls)
{
    TSambaDc dc(kSchool);
    const TBind& bind = GetParam();
    // With StartTls the plain LDAP URI is used and upgraded by -ZZ; otherwise the LDAPS URI is
    // used directly.
    QStringList args {QStringLiteral("-x"),
                      QStringLiteral("-H"),
                      bind.StartTls ? dc.LdapUri() : dc.LdapsUri(),
                      QStringLiteral("-D"),
                      dc.Dn(QStringLiteral("schueler1.5a.Schueler.SCHULE")),
                      QStringLiteral("-w"),
                      bind.Password ? QString::fromUtf8(bind.Password) : TSambaDc::Password()};
    // -ZZ makes ldapsearch fail if StartTLS does not succeed, rather than go on unencrypted.
    if (bind.StartTls)
        args.append(QStringLiteral("-ZZ"));
    // Samba has no "Who am I?": reading the own entry needs the login (AD answers no anonymous search).
    args += {QStringLiteral("-b"), dc.Dn(QStringLiteral("schueler1.5a.Schueler.SCHULE")), QStringLiteral("-s"),
             QStringLiteral("base"), QStringLiteral("sAMAccountName")};
    // Nothing on stdin; the password is passed with -w.
    const TToolResult r = RunProgram(QStringLiteral("ldapsearch"), args, QByteArray(), dc.LdapEnvironment());
    EXPECT_EQ(r.Exit, bind.Exit) << r.Err.toStdString();
    // Only a successful bind has output worth checking.
    if (bind.Exit == 0)
        EXPECT_TRUE(r.Out.contains("sAMAccountName: schueler1")) << r.Out.toStdString();
}

// The name generator turns each row's Name into the test name, so Names must stay unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(Binds, SambaDcBindTest,
                         ::testing::Values(TBind {"Ldaps", false, nullptr, 0}, TBind {"StartTls", true, nullptr, 0},
                                           TBind {"WrongPassword", false, "falsch", 49}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SambaDcTest, PlainSimpleBindIsRefusedByTheServer)
{
    TSambaDc dc(kSchool);
    // Plain LDAP without TLS, and without LdapEnvironment, since no certificate is involved.
    const TToolResult r
        = RunProgram(QStringLiteral("ldapwhoami"),
                     {QStringLiteral("-x"), QStringLiteral("-H"), dc.LdapUri(), QStringLiteral("-D"),
                      dc.Dn(QStringLiteral("lehrer1.Lehrer.SCHULE")), QStringLiteral("-w"), TSambaDc::Password()});
    // The server must refuse this bind; either of the two error texts counts as that refusal.
    EXPECT_NE(r.Exit, 0);
    EXPECT_TRUE(r.Err.contains("Strong(er) authentication required") || r.Err.contains("encryption"))
        << r.Err.toStdString();
}

TEST_F(SambaDcTest, KinitGetsATicketTheLdapServiceAccepts)
{
    TSambaDc dc(kSchool);
    // Kinit returns environment entries pointing the tools at the ticket obtained for lehrer2.
    const QStringList env = dc.Kinit(QStringLiteral("lehrer2.Lehrer.SCHULE"));
    // GSSAPI over the plain LDAP URI, so the login comes from the ticket alone with no password
    // given.
    const TToolResult r = RunProgram(QStringLiteral("ldapsearch"),
                                     {QStringLiteral("-Y"), QStringLiteral("GSSAPI"), QStringLiteral("-H"),
                                      dc.LdapUri(), QStringLiteral("-b"), dc.Base(),
                                      QStringLiteral("(sAMAccountName=lehrer2)"), QStringLiteral("sAMAccountName")},
                                     QByteArray(), env + dc.LdapEnvironment());
    EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains("sAMAccountName: lehrer2")) << r.Out.toStdString();
}

// One delegation case: the acting user's dotted name, the LDIF to apply and whether the server
// must allow it.
struct TDelegation
{
    const char* Name;
    const char* User;
    const char* Ldif;
    bool Allowed;
};

void PrintTo(const TDelegation& row, std::ostream* out)
{
    *out << row.Name;
}

class SambaDcDelegationTest : public SambaDcTest, public ::testing::WithParamInterface<TDelegation>
{
};

// What delegate-projects.sh grants: teachers create groups in Projekte, the manager writes and
// deletes her group; a colleague and a pupil are refused and nothing changes.
TEST_P(SambaDcDelegationTest, TheServerDecidesByTheDelegatedRights)
{
    TSambaDc dc(kSchool);
    const TDelegation& row = GetParam();
    // A snapshot of all project groups and their descriptions, taken before the change so a
    // refusal can be shown to have changed nothing.
    const QByteArray before = dc.Search(QStringLiteral("OU=Projekte,OU=SCHULE,") + dc.Base(),
                                        QStringLiteral("(objectClass=group)"), {QStringLiteral("description")});
    QByteArray err;
    const int exit = Change(dc, QString::fromUtf8(row.User), QString::fromUtf8(row.Ldif), &err);
    // For an allowed change only the exit code is checked; the row's effect itself is not
    // verified.
    if (row.Allowed) {
        EXPECT_EQ(exit, 0) << err.toStdString();
        return;
    }
    constexpr int kInsufficientAccess = 50;
    EXPECT_EQ(exit, kInsufficientAccess) << err.toStdString();
    // A create would add Neu, a write would alter Chor's description and a delete would remove
    // Chor. Any of these would make this output differ from the snapshot.
    EXPECT_EQ(dc.Search(QStringLiteral("OU=Projekte,OU=SCHULE,") + dc.Base(), QStringLiteral("(objectClass=group)"),
                        {QStringLiteral("description")}),
              before);
}

// A new group Neu in Projekte, with the same groupType and a sAMAccountName that the seeded groups
// carry.
constexpr const char* kCreate = "dn: CN=Neu,OU=Projekte,OU=SCHULE,@BASE@\nchangetype: add\nobjectClass: group\n"
                                "sAMAccountName: Neu\ngroupType: -2147483646\n";
constexpr const char* kWriteChor = "dn: CN=Chor,OU=Projekte,OU=SCHULE,@BASE@\nchangetype: modify\n"
                                   "replace: description\ndescription: geaendert\n";
constexpr const char* kDeleteChor = "dn: CN=Chor,OU=Projekte,OU=SCHULE,@BASE@\nchangetype: delete\n";

// lehrer2 is a teacher but not Chor's manager, lehrer1 manages Chor, ADMIN sits in DIENSTE, and
// schueler1 is a pupil. Each row pairs one of them with one change.
INSTANTIATE_TEST_SUITE_P(
    Rights, SambaDcDelegationTest,
    ::testing::Values(TDelegation {"TeacherCreates", "lehrer2.Lehrer.SCHULE", kCreate, true},
                      TDelegation {"ManagerWrites", "lehrer1.Lehrer.SCHULE", kWriteChor, true},
                      TDelegation {"ManagerDeletes", "lehrer1.Lehrer.SCHULE", kDeleteChor, true},
                      TDelegation {"AdministratorDeletes", "ADMIN.DIENSTE.SCHULE", kDeleteChor, true},
                      TDelegation {"ColleagueWrites", "lehrer2.Lehrer.SCHULE", kWriteChor, false},
                      TDelegation {"ColleagueDeletes", "lehrer2.Lehrer.SCHULE", kDeleteChor, false},
                      TDelegation {"PupilCreates", "schueler1.5a.Schueler.SCHULE", kCreate, false},
                      TDelegation {"PupilWrites", "schueler1.5a.Schueler.SCHULE", kWriteChor, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SambaDcTest, ACreatorManagesTheGroupSheMade)
{
    TSambaDc dc(kSchool);
    // Everything after this step needs Neu to exist, so a failed create stops the test.
    ASSERT_EQ(Change(dc, QStringLiteral("lehrer2.Lehrer.SCHULE"), QString::fromUtf8(kCreate)), 0);
    const QString neu = QStringLiteral("dn: CN=Neu,OU=Projekte,OU=SCHULE,@BASE@\nchangetype: ");
    // lehrer1 manages Chor but not Neu, so the delete is refused with 50 and Neu stays in place
    // for the next steps.
    EXPECT_EQ(Change(dc, QStringLiteral("lehrer1.Lehrer.SCHULE"), neu + QLatin1String("delete\n")), 50);
    // The creator's own modify succeeds even though lehrer2 is refused on Chor.
    EXPECT_EQ(Change(dc, QStringLiteral("lehrer2.Lehrer.SCHULE"),
                     neu + QLatin1String("modify\nreplace: description\ndescription: x\n")),
              0);
    // The delete comes last, because once Neu is gone the modify above would fail.
    EXPECT_EQ(Change(dc, QStringLiteral("lehrer2.Lehrer.SCHULE"), neu + QLatin1String("delete\n")), 0);
}

// The projects share: Administrator makes a folder, a seeded user sees it with her own password and
// makes one of her own; a wrong password is refused.
TEST_F(SambaDcTest, TheShareServesAdministratorAndSeededUsers)
{
    TSambaDc dc(kSchool);
    // The share is named daten and is reached at the DC's own address.
    EXPECT_EQ(dc.ShareUrl(), QStringLiteral("smb://%1/daten").arg(dc.Address()));
    const TToolResult admin
        = dc.Smbclient(QStringLiteral("Administrator"), TSambaDc::AdminPassword(), QStringLiteral("mkdir Verwaltung"));
    ASSERT_EQ(admin.Exit, 0) << Text(admin.Out).toStdString() << Text(admin.Err).toStdString();
    // The SMB login uses the account name lehrer1, not the dotted name. The two commands run in
    // one session, so ls shows the administrator's folder.
    const TToolResult user
        = dc.Smbclient(QStringLiteral("lehrer1"), TSambaDc::Password(), QStringLiteral("mkdir Eigenes; ls"));
    ASSERT_EQ(user.Exit, 0) << Text(user.Out).toStdString() << Text(user.Err).toStdString();
    EXPECT_TRUE(user.Out.contains("Verwaltung"));
    // The folder made over SMB appears on disk below the DC's folder, under daten.
    EXPECT_TRUE(QFileInfo(dc.Folder() + QLatin1String("/daten/Eigenes")).isDir());
    EXPECT_NE(dc.Smbclient(QStringLiteral("lehrer1"), QStringLiteral("falsch"), QStringLiteral("ls")).Exit, 0);
}

TEST_F(SambaDcTest, StopAndStartKeepTheDataAndTheAddress)
{
    TSambaDc dc(kSchool);
    // A change written before the stop, so the check after the restart shows the data survived.
    ASSERT_EQ(Change(dc, QStringLiteral("lehrer1.Lehrer.SCHULE"), QString::fromUtf8(kWriteChor)), 0);
    const QString address = dc.Address();
    dc.Stop();
    EXPECT_FALSE(dc.Running());
    // Nothing answers on the LDAPS port any more.
    EXPECT_FALSE(TcpAnswers(address, 636));
    // Searching a stopped DC throws instead of returning empty output.
    EXPECT_THROW(dc.Search(dc.Base(), QStringLiteral("(cn=Chor)")), EVelmoraError);
    dc.Start();
    EXPECT_EQ(dc.Address(), address);
    const QByteArray chor = dc.Search(dc.Dn(QStringLiteral("Chor.Projekte.SCHULE")), QStringLiteral("(cn=Chor)"),
                                      {QStringLiteral("description")});
    // The description kWriteChor wrote before the stop.
    EXPECT_EQ(TSlapd::Values(chor, QStringLiteral("description")), QStringList {QStringLiteral("geaendert")});
}

TEST_F(SambaDcTest, TwoInstancesRunSideBySideOnTheirOwnData)
{
    TSambaDc first(kSchool);
    TSambaDc second(kSchool);
    // Each instance gets an address of its own.
    EXPECT_NE(first.Address(), second.Address());
    ASSERT_EQ(Change(first, QStringLiteral("lehrer1.Lehrer.SCHULE"), QString::fromUtf8(kDeleteChor)), 0);
    // The delete on the first instance leaves the second one's Chor untouched.
    EXPECT_TRUE(first.Search(first.Dn(QStringLiteral("Chor.Projekte.SCHULE")), QStringLiteral("(cn=Chor)")).isEmpty());
    EXPECT_FALSE(
        second.Search(second.Dn(QStringLiteral("Chor.Projekte.SCHULE")), QStringLiteral("(cn=Chor)")).isEmpty());
}

// Whether the process is gone (or a zombie nobody has reaped yet).
bool Gone(pid_t pid)
{
    // Signal 0 only checks that the process exists. ESRCH means it does not; any other failure,
    // such as a missing permission, counts as not gone.
    if (kill(pid, 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state letter follows the ") " closing the command name in /proc/<pid>/stat, and Z marks
    // a zombie. A file that cannot be opened counts as not gone.
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

TEST_F(SambaDcTest, AKilledTestLeavesNoSambaRunning)
{
    // The pipe carries samba's pid from the child to the parent.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The child plays the test; the parent kills it without warning.
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // The "test": starts a DC, reports its pid and waits to be killed.
        close(pipeFds[0]);
        // Any exception ends the child through _exit(1) without a report, which the parent sees as
        // a short read.
        try {
            TSambaDc dc(kSchool);
            const pid_t pid = dc.Pid();
            // The pid travels as raw bytes; the parent reads exactly sizeof(pid_t).
            if (write(pipeFds[1], &pid, sizeof pid) != sizeof pid)
                _exit(1);
            // Blocks until a signal arrives. SIGKILL ends the child with no destructors run, so
            // TSambaDc cannot tidy up after itself.
            pause();
        } catch (...) {
        }
        // _exit rather than exit, so the forked copy runs none of the parent's exit handlers or
        // gtest's teardown.
        _exit(1);
    }
    // Closing the write end lets the read see end of file if the child dies before writing.
    close(pipeFds[1]);
    pid_t samba = 0;
    // Fewer bytes than a pid means no report; samba stays 0 and the assert below fails.
    const bool reported = read(pipeFds[0], &samba, sizeof samba) == sizeof samba;
    close(pipeFds[0]);
    // The child is killed and reaped before any assertion, so a failing assert cannot leave it
    // behind.
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    ASSERT_TRUE(reported);
    // A bound, not a timing assertion: samba ends at once on SIGTERM and on its closed input.
    for (int i = 0; i < 1000 && !Gone(samba); ++i)
        std::this_thread::sleep_for(20ms);
    // The loop above bounds the wait at 1000 × 20 ms, 20 seconds, before this final check.
    EXPECT_TRUE(Gone(samba));
}

} // namespace
