// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-cli as a teacher runs it on a school with Active Directory and its SMB share (the
// throwaway Samba DC): a project made with members and a space limit, listed with the share's
// statistics, its members changed, its owner as the server allows, deleted only when its folder is
// empty. What the server holds is read past the program: the share's folder, smbclient as the
// users themselves, the DC's LDAP.
#include "tests/cli/CliRun.h"
#include "tests/smb/SmbSchool.h"
#include "tests/support/SambaDc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kLehrer1 = u"lehrer1.Lehrer.SCHULE"_s;
const QString kLehrer2 = u"lehrer2.Lehrer.SCHULE"_s;
const QString kSchueler1 = u"schueler1.Schueler.SCHULE"_s;

class SmbCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString unavailable = TSambaDc::Unavailable();
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
        ASSERT_TRUE(dir.isValid());
        dc = std::make_unique<TSambaDc>(kSmbSchool);
        // The projects folder as a school sets it up (see SmbFileServerTest).
        ASSERT_EQ(dc->Smbclient(u"Administrator"_s, TSambaDc::AdminPassword(), u"mkdir Projekte"_s).Exit, 0);
        ASSERT_EQ(dc->Smbcacls({u"--add"_s, u"ACL:S-1-5-11:ALLOWED/0/0x001200af"_s}, u"/Projekte"_s).Exit, 0);
        Write(u"Velmora.ini"_s,
              "[Einstellungen]\r\nTree=NETZ\r\nOU=Projekte.SCHULE\r\nOwner=Lehrer.SCHULE\r\n"
              "Pfad=\\\\DC1\\DATEN\\Projekte\r\nSpaceLimit=102400\r\nShowInfo=false\r\n");
    }

    void Write(const QString& name, const QByteArray& content)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The workstation's client configuration: the AD directory over LDAPS, the share as the volume,
    // the password asked. With ticketUri: the ticket first ("bind": "auto") on that directory
    // server, the share named by its host name.
    QString ConfigFor(const QString& user, const QString& ticketUri = {})
    {
        const QString bind = ticketUri.isEmpty() ? u"simple"_s : u"auto"_s;
        const QJsonObject ldap {{u"uri"_s, ticketUri.isEmpty() ? dc->LdapsUri() : ticketUri},
                                {u"base"_s, dc->Base()},
                                {u"tree"_s, dc->Tree()},
                                {u"profile"_s, u"ad"_s},
                                {u"bind"_s, bind},
                                {u"user"_s, user},
                                {u"caFile"_s, dc->CaFile()},
                                {u"startTLS"_s, !ticketUri.isEmpty()}};
        const QString share = bind == u"simple"_s ? dc->ShareUrl() : u"smb://%1/daten"_s.arg(dc->HostName());
        const QJsonObject smb {{u"volumes"_s, QJsonObject {{u"\\\\DC1\\DATEN"_s, share}}}};
        const QJsonObject config {
            {u"directory"_s, u"ldap"_s}, {u"fileServer"_s, u"smb"_s}, {u"ldap"_s, ldap}, {u"smb"_s, smb}};
        const QString name = u"client-%1.json"_s.arg(user);
        Write(name, QJsonDocument(config).toJson());
        return dir.filePath(name);
    }

    // velmora-cli as a script runs it: the password one line on stdin, no Kerberos ticket.
    TRun Run(const QString& user, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VELMORA_CLIENT_CONFIG"_s, ConfigFor(user));
        env.insert(u"KRB5CCNAME"_s, u"FILE:"_s + dir.filePath(u"kein-ticket"_s));
        const TRun run
            = RunCli(QStringLiteral(VELMORA_CLI), QStringList {u"--ini"_s, dir.filePath(u"Velmora.ini"_s)} + arguments,
                     env, (TSambaDc::Password() + u"\n"_s).toUtf8());
        // No control's bare return code reaches the user ("NWGetEffectiveRights 35228").
        EXPECT_FALSE(run.Err.contains(u"NW"_s)) << run.Err.toStdString();
        return run;
    }

    QString ShareFolder(const QString& path) const { return dc->Folder() + u"/daten/"_s + path; }
    bool As(const QString& user, const QString& commands) const { return SmbclientAs(*dc, user, commands); }
    bool GroupExists(const QString& name) const
    {
        // The output has referral comments besides the entries.
        return dc->Search(dc->Base(), u"(sAMAccountName=%1)"_s.arg(name), {u"1.1"_s}).startsWith("dn: ");
    }
    QStringList GroupValues(const QString& name, const QString& attribute) const
    {
        return LdifValues(dc->Search(dc->Base(), u"(sAMAccountName=%1)"_s.arg(name), {attribute}), attribute);
    }
    // The values of an attribute in ldapsearch -LLL output (single-line values are enough here).
    static QStringList LdifValues(const QByteArray& ldif, const QString& attribute)
    {
        QStringList values;
        for (const QByteArray& line : ldif.split('\n')) {
            const QByteArray prefix = attribute.toUtf8() + ": ";
            if (line.startsWith(prefix))
                values << QString::fromUtf8(line.mid(prefix.size()));
        }
        return values;
    }

    QTemporaryDir dir;
    std::unique_ptr<TSambaDc> dc;
};

TEST_F(SmbCliTest, AProjectLivesOnTheShareFromCreateToDelete)
{
    TRun run = Run(kLehrer1,
                   {u"create"_s, u"Theater"_s, u"--owner"_s, kLehrer1, u"--space-mb"_s, u"50"_s, u"--member"_s,
                    kSchueler1, u"--yes"_s});
    ASSERT_EQ(run.Code, 0) << testing::PrintToString(run);
    ASSERT_TRUE(QFileInfo(ShareFolder(u"Projekte/Theater"_s)).isDir());
    EXPECT_TRUE(GroupExists(u"Theater"_s));
    // The server enforces the project's rights: the member works in the folder, a colleague
    // who is no member cannot even list it.
    EXPECT_TRUE(As(u"schueler1"_s, u"cd Projekte\\Theater; mkdir Kulissen; put /etc/hostname text.txt"_s));
    EXPECT_FALSE(As(u"lehrer2"_s, u"cd Projekte\\Theater; ls"_s));

    // The list with statistics read from the share: the member's folder counts.
    run = Run(kLehrer1, {u"show"_s, u"Theater"_s, u"--format"_s, u"json"_s});
    ASSERT_EQ(run.Code, 0) << testing::PrintToString(run);
    const QJsonObject shown = QJsonDocument::fromJson(run.Out.toUtf8()).object();
    EXPECT_FALSE(shown.isEmpty()) << run.Out.toStdString();
    run = Run(kLehrer1, {u"list"_s, u"--format"_s, u"csv"_s});
    ASSERT_EQ(run.Code, 0) << testing::PrintToString(run);
    EXPECT_TRUE(run.Out.contains(u"Theater"_s)) << run.Out.toStdString();

    // Members: lehrer2 added gets in at her next session, removed is out again.
    run = Run(kLehrer1, {u"members"_s, u"add"_s, u"Theater"_s, kLehrer2});
    ASSERT_EQ(run.Code, 0) << testing::PrintToString(run);
    EXPECT_TRUE(As(u"lehrer2"_s, u"cd Projekte\\Theater; ls"_s));
    run = Run(kLehrer1, {u"members"_s, u"remove"_s, u"Theater"_s, kLehrer2});
    ASSERT_EQ(run.Code, 0) << testing::PrintToString(run);
    EXPECT_FALSE(As(u"lehrer2"_s, u"cd Projekte\\Theater; ls"_s));

    // The owner: the folder's owner changes where the server lets the teacher set it; where it
    // does not, a German refusal and the group's manager and members as they were (lehrer2 is
    // made a member for the hand-over and taken out again).
    const QStringList managerBefore = GroupValues(u"Theater"_s, u"managedBy"_s);
    QStringList membersBefore = GroupValues(u"Theater"_s, u"member"_s);
    membersBefore.sort();
    run = Run(kLehrer1, {u"owner"_s, u"Theater"_s, kLehrer2, u"--yes"_s});
    EXPECT_TRUE(run.Code == 0 || run.Code == 3) << testing::PrintToString(run);
    if (run.Code == 3) {
        // The refusal names the folder and the person as the user knows them.
        EXPECT_TRUE(run.Err.contains(u"\\\\DC1\\DATEN\\Projekte\\Theater nicht auf lehrer2 setzen"_s))
            << testing::PrintToString(run);
        EXPECT_FALSE(run.Err.contains(u"smb://"_s) || run.Err.contains(u"S-1-5-"_s)) << testing::PrintToString(run);
        EXPECT_EQ(GroupValues(u"Theater"_s, u"managedBy"_s), managerBefore);
        QStringList members = GroupValues(u"Theater"_s, u"member"_s);
        members.sort();
        EXPECT_EQ(members, membersBefore);
    }

    // Not empty: the server's rmdir refuses, nothing is lost, the group stays.
    run = Run(kLehrer1, {u"delete"_s, u"Theater"_s, u"--yes"_s});
    EXPECT_EQ(run.Code, 3) << testing::PrintToString(run);
    EXPECT_TRUE(QFileInfo(ShareFolder(u"Projekte/Theater/text.txt"_s)).isFile());
    EXPECT_TRUE(QFileInfo(ShareFolder(u"Projekte/Theater/Kulissen"_s)).isDir());
    EXPECT_TRUE(GroupExists(u"Theater"_s));

    // Emptied by the member: deleted whole.
    ASSERT_TRUE(As(u"schueler1"_s, u"cd Projekte\\Theater; rmdir Kulissen; del text.txt"_s));
    run = Run(kLehrer1, {u"delete"_s, u"Theater"_s, u"--yes"_s});
    EXPECT_EQ(run.Code, 0) << testing::PrintToString(run);
    EXPECT_FALSE(QFileInfo::exists(ShareFolder(u"Projekte/Theater"_s)));
    EXPECT_FALSE(GroupExists(u"Theater"_s));
}

// At a workstation logged in with Kerberos: nothing is asked or read from stdin, the directory (over
// ldap:// with StartTLS or over ldaps://) and the share take the ticket; the project's folder is the
// ticket user's.
TEST_F(SmbCliTest, WithATicketTheShareTakesItAndNothingIsAsked)
{
    dc->UseHostName();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : dc->Kinit(kLehrer1))
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    const QStringList ini {u"--ini"_s, dir.filePath(u"Velmora.ini"_s)};
    for (const QString& uri : {dc->LdapUri(), dc->LdapsUri()}) {
        SCOPED_TRACE(uri.toStdString());
        const QString name = u"Theater_"_s + uri.section(u':', 0, 0);
        env.insert(u"VELMORA_CLIENT_CONFIG"_s, ConfigFor(kLehrer1, uri));
        TRun run = RunCli(QStringLiteral(VELMORA_CLI),
                          ini + QStringList {u"create"_s, name, u"--owner"_s, kLehrer1, u"--yes"_s}, env, {});
        ASSERT_EQ(run.Code, 0) << testing::PrintToString(run);
        EXPECT_TRUE(QFileInfo(ShareFolder(u"Projekte/"_s + name)).isDir());
        EXPECT_TRUE(As(u"lehrer1"_s, u"cd Projekte\\%1; mkdir Noten; rmdir Noten"_s.arg(name)));
        run = RunCli(QStringLiteral(VELMORA_CLI), ini + QStringList {u"list"_s, u"--format"_s, u"csv"_s}, env, {});
        ASSERT_EQ(run.Code, 0) << testing::PrintToString(run);
        EXPECT_TRUE(run.Out.contains(name)) << run.Out.toStdString();
        EXPECT_FALSE(run.Err.contains(u"Kennwort"_s)) << run.Err.toStdString();
    }
}

} // namespace
