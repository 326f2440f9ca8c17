// SPDX-License-Identifier: GPL-3.0-or-later
// The Kerberos login to the SMB share of the throwaway Samba DC: with a ticket from kinit and no
// password, TSmbClient and the whole program (a GSSAPI bind to the directory, "fileServer":
// "smb") list and make folders as the ticket's user; without a ticket, or with the server named
// by its address, no password means a German refusal that says what is missing.
#include "platform/core/Errors.h"
#include "platform/network/OpenNetwork.h"
#include "platform/network/controls/NetworkBackend.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "platform/network/smb/SmbClient.h"
#include "tests/smb/SmbSchool.h"
#include "tests/support/Process.h"
#include "tests/support/SambaDc.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One DC and one credentials cache for the whole suite: Samba's client keeps its Kerberos set-up
// (the KDC, the cache's name) for the process, as a program keeps the session's.
class SmbKerberosTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!TSambaDc::Available())
            return;
        dir = new QTemporaryDir;
        dc = new TSambaDc(kSmbSchool);
        dc->UseHostName();
        qputenv("KRB5_CONFIG", dc->Krb5Config().toUtf8());
        qputenv("KRB5CCNAME", (u"FILE:"_s + CacheFile()).toUtf8());
    }

    static void TearDownTestSuite()
    {
        qunsetenv("KRB5CCNAME");
        qunsetenv("KRB5_CONFIG");
        delete dc;
        delete dir;
        dc = nullptr;
        dir = nullptr;
    }

    void SetUp() override
    {
        const QString unavailable = TSambaDc::Unavailable();
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
        ASSERT_TRUE(dc && dir->isValid());
        // No ticket until a test takes one.
        QFile::remove(CacheFile());
    }

    static QString CacheFile() { return dir->filePath(u"krb5cc"_s); }

    // kinit as lehrer1 into the suite's cache (the environment is kinit's too).
    static void TakeTicket()
    {
        const TToolResult r
            = RunProgram(u"kinit"_s, {u"lehrer1@"_s + dc->Realm()}, TSambaDc::Password().toUtf8() + '\n');
        ASSERT_EQ(r.Exit, 0) << r.Err.toStdString();
    }

    QString ShareByName() const { return u"smb://%1/daten"_s.arg(dc->HostName()); }

    // The login the program makes from a GSSAPI bind: the account, no password, the ticket.
    static TSmbLogin TicketLogin()
    {
        TSmbLogin login;
        login.User = u"lehrer1@schule.test"_s;
        login.Kerberos = true;
        return login;
    }

    QByteArray ObjectSid(const QString& name) const
    {
        const QByteArray ldif = dc->Search(dc->Dn(name), u"(objectClass=*)"_s, {u"objectSid"_s});
        for (const QByteArray& line : ldif.split('\n'))
            if (line.startsWith("objectSid:: "))
                return QByteArray::fromBase64(line.mid(12).trimmed());
        return {};
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline TSambaDc* dc = nullptr;
};

TEST_F(SmbKerberosTest, ATicketAloneListsAndMakesFoldersAsItsUser)
{
    TakeTicket();
    // The DC takes the ticket for cifs/ of its name from Samba's own client, too.
    const TToolResult smbclient = RunProgram(
        u"smbclient"_s, {u"//%1/daten"_s.arg(dc->HostName()), u"--use-kerberos=required"_s, u"-c"_s, u"ls"_s});
    EXPECT_EQ(smbclient.Exit, 0) << smbclient.Out.toStdString() << smbclient.Err.toStdString();
    TSmbClient client(TicketLogin());
    const QString folder = TSmbClient::Url(ShareByName(), u"Grüße"_s);
    client.Mkdir(folder);
    QStringList names;
    for (const TSmbEntry& entry : client.List(ShareByName()))
        names << entry.Name;
    EXPECT_TRUE(names.contains(u"Grüße"_s)) << names.join(u", "_s).toStdString();
    // Made as the ticket's user: hers, and smbclient with her password sees it.
    EXPECT_EQ(client.ReadSecurity(folder).Owner, ObjectSid(u"lehrer1.Lehrer.SCHULE"_s));
    EXPECT_TRUE(SmbclientAs(*dc, u"lehrer1"_s, u"cd Grüße; ls"_s));
}

// As the program starts at a workstation where the user logged in with Kerberos: the directory
// by GSSAPI, the share through the same ticket, nothing asked.
TEST_F(SmbKerberosTest, TheProgramLogsInToTheShareWithTheTicket)
{
    TakeTicket();
    const QJsonObject ldap {{u"uri"_s, dc->LdapUri()}, {u"base"_s, dc->Base()},  {u"tree"_s, dc->Tree()},
                            {u"profile"_s, u"ad"_s},   {u"bind"_s, u"gssapi"_s}, {u"caFile"_s, dc->CaFile()},
                            {u"startTLS"_s, false}};
    const QJsonObject smb {{u"volumes"_s, QJsonObject {{u"\\\\DC1\\DATEN"_s, ShareByName()}}}};
    const QJsonObject config {
        {u"directory"_s, u"ldap"_s}, {u"fileServer"_s, u"smb"_s}, {u"ldap"_s, ldap}, {u"smb"_s, smb}};
    QFile file(dir->filePath(u"client.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(config).toJson());
    file.close();
    qputenv("VELMORA_CLIENT_CONFIG", file.fileName().toUtf8());
    SetLdapPasswordPrompt(nullptr); // a question would fail the start
    std::shared_ptr<INetworkBackend> network;
    try {
        network = OpenNetwork(dir->path());
    } catch (const EVelmoraError& e) {
        FAIL() << e.message().toStdString();
    }
    qunsetenv("VELMORA_CLIENT_CONFIG");
    ASSERT_TRUE(network);
    network->ForceDirectories(u"\\\\DC1\\DATEN\\Projekte\\Chor"_s);
    QStringList names;
    for (const TFolderItem& item : network->ListFolder(u"\\\\DC1\\DATEN\\Projekte"_s))
        names << item.Name;
    EXPECT_EQ(names, QStringList {u"Chor"_s});
    EXPECT_TRUE(SmbclientAs(*dc, u"lehrer1"_s, u"cd Projekte\\Chor; mkdir Noten"_s));
}

// No password and no ticket the server takes: the start fails saying what is missing, in German,
// and nothing is made. It is no refusal of a right: the server was never logged in to.
TEST_F(SmbKerberosTest, WithoutTicketOrPasswordTheFailureSaysWhatIsMissing)
{
    const struct
    {
        const char* name;
        bool ticket;
        bool byName;
        QString says;
    } rows[] = {
        {"no ticket", false, true, u"es gibt kein gültiges Kerberos-Ticket"_s},
        {"no ticket, server by address", false, false, u"nicht mit seiner Adresse"_s},
        {"ticket, server by address", true, false, u"nicht mit seiner Adresse"_s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.ticket)
            TakeTicket();
        TSmbClient client(TicketLogin());
        const QString share = row.byName ? ShareByName() : dc->ShareUrl();
        try {
            client.Mkdir(TSmbClient::Url(share, u"Theater"_s));
            ADD_FAILURE() << "made without a login";
        } catch (const EVelmoraError& e) {
            EXPECT_TRUE(e.message().startsWith(u"Die Anmeldung als lehrer1@schule.test am Dateiserver "_s))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(row.says)) << e.message().toStdString();
            EXPECT_FALSE(dynamic_cast<const ERefusedError*>(&e)) << e.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(dc->Folder() + u"/daten/Theater"_s));
    }
}

} // namespace
