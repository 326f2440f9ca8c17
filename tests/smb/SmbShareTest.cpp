// SPDX-License-Identifier: GPL-3.0-or-later
// TSmbClient on the share of a throwaway Samba DC, and what the server then enforces: a teacher
// makes a project folder and gives the project group its rights; members and non-members log in
// with their own passwords through smbclient. Faults: a share that does not exist, a wrong
// password, a folder someone made meanwhile, a folder that is not empty.
#include "platform/core/Errors.h"
#include "platform/network/controls/NWClient.h"
#include "platform/network/smb/NtRights.h"
#include "platform/network/smb/SmbClient.h"
#include "tests/smb/SmbSchool.h"
#include "tests/support/Process.h"
#include "tests/support/SambaDc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class SmbShareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString unavailable = TSambaDc::Unavailable();
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
        dc = std::make_unique<TSambaDc>(kSmbSchool);
    }

    TSmbLogin Login(const QString& user, const QString& password = TSambaDc::Password()) const
    {
        TSmbLogin login;
        login.User = user;
        login.Domain = QStringLiteral("SCHULE");
        login.Password = password;
        login.Kerberos = false;
        return login;
    }

    QByteArray ObjectSid(const QString& name) const
    {
        const QByteArray ldif
            = dc->Search(dc->Dn(name), QStringLiteral("(objectClass=*)"), {QStringLiteral("objectSid")});
        for (const QByteArray& line : ldif.split('\n'))
            if (line.startsWith("objectSid:: "))
                return QByteArray::fromBase64(line.mid(12).trimmed());
        ADD_FAILURE() << "no objectSid for " << name.toStdString();
        return {};
    }

    QString Url(const QString& relative) const { return TSmbClient::Url(dc->ShareUrl(), relative); }

    bool As(const QString& user, const QString& commands) const { return SmbclientAs(*dc, user, commands); }

    // lehrer1 makes "Chor" and gives the group Chor rights (as Velmora's create does).
    void MakeProjectFolder(quint16 rights)
    {
        TSmbClient teacher(Login(QStringLiteral("lehrer1")));
        teacher.Mkdir(Url(QStringLiteral("Chor")));
        const TSecurityDescriptor sd = teacher.ReadSecurity(Url(QStringLiteral("Chor")));
        ASSERT_TRUE(sd.Dacl);
        teacher.WriteDacl(Url(QStringLiteral("Chor")),
                          WithTrustee(*sd.Dacl, ObjectSid(QStringLiteral("Chor.Projekte.SCHULE")), rights));
    }

    std::unique_ptr<TSambaDc> dc;
};

constexpr quint16 kMemberRights
    = NWRightRead | NWRightWrite | NWRightCreate | NWRightErase | NWRightModify | NWRightFileScan;

TEST_F(SmbShareTest, TheTeacherMakesTheFolderOwnsItAndTheGroupsEntryIsWhatIsReadBack)
{
    MakeProjectFolder(kMemberRights);
    TSmbClient teacher(Login(QStringLiteral("lehrer1")));
    const TSecurityDescriptor sd = teacher.ReadSecurity(Url(QStringLiteral("Chor")));
    EXPECT_EQ(sd.Owner, ObjectSid(QStringLiteral("lehrer1.Lehrer.SCHULE")));
    EXPECT_EQ(TrusteeRights(*sd.Dacl, ObjectSid(QStringLiteral("Chor.Projekte.SCHULE"))), kMemberRights);
    const std::optional<TSmbEntry> entry = teacher.Stat(Url(QStringLiteral("Chor")));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->Folder);
    EXPECT_FALSE(teacher.Stat(Url(QStringLiteral("Fehlt"))));
}

TEST_F(SmbShareTest, MembersWorkInTheFolderAndOthersCannotEvenListIt)
{
    MakeProjectFolder(kMemberRights);
    EXPECT_TRUE(As(QStringLiteral("schueler1"), QStringLiteral("cd Chor; mkdir Noten; ls; rename Noten Lieder")));
    EXPECT_TRUE(As(QStringLiteral("schueler1"), QStringLiteral("cd Chor; rmdir Lieder")));
    EXPECT_FALSE(As(QStringLiteral("lehrer2"), QStringLiteral("cd Chor; ls")));
    EXPECT_FALSE(As(QStringLiteral("lehrer2"), QStringLiteral("mkdir Chor\\Fremd")));
}

TEST_F(SmbShareTest, ANewSubfolderInheritsTheGroupsRights)
{
    MakeProjectFolder(kMemberRights);
    ASSERT_TRUE(As(QStringLiteral("schueler1"), QStringLiteral("mkdir Chor\\Stimmen")));
    TSmbClient teacher(Login(QStringLiteral("lehrer1")));
    const TSecurityDescriptor sd = teacher.ReadSecurity(Url(QStringLiteral("Chor/Stimmen")));
    ASSERT_TRUE(sd.Dacl);
    const QByteArray group = ObjectSid(QStringLiteral("Chor.Projekte.SCHULE"));
    quint32 mask = 0;
    for (const TAce& ace : sd.Dacl->Aces)
        if (ace.Sid == group && ace.Type == TAce::Allowed)
            mask |= ace.Mask;
    EXPECT_EQ(RightsFromNtMask(mask), kMemberRights);
    EXPECT_TRUE(As(QStringLiteral("lehrer1"), QStringLiteral("cd Chor\\Stimmen; mkdir Alt")));
    EXPECT_FALSE(As(QStringLiteral("lehrer2"), QStringLiteral("cd Chor\\Stimmen; ls")));
}

TEST_F(SmbShareTest, AMemberRemovedLosesAccessAtHerNextSession)
{
    MakeProjectFolder(kMemberRights);
    ASSERT_TRUE(As(QStringLiteral("schueler1"), QStringLiteral("cd Chor; ls")));
    ASSERT_EQ(dc->Modify(QStringLiteral("dn: %1\nchangetype: modify\ndelete: member\nmember: %2\n")
                             .arg(dc->Dn(QStringLiteral("Chor.Projekte.SCHULE")),
                                  dc->Dn(QStringLiteral("schueler1.Schueler.SCHULE")))
                             .toUtf8()),
              0);
    EXPECT_FALSE(As(QStringLiteral("schueler1"), QStringLiteral("cd Chor; ls")));
}

TEST_F(SmbShareTest, DeleteInhibitStopsMembersDeletingAndRenamingTheFolder)
{
    MakeProjectFolder(kMemberRights);
    TSmbClient teacher(Login(QStringLiteral("lehrer1")));
    const TSecurityDescriptor sd = teacher.ReadSecurity(Url(QStringLiteral("Chor")));
    teacher.WriteDacl(Url(QStringLiteral("Chor")), WithInhibit(*sd.Dacl, TInhibit::Delete, true));
    EXPECT_TRUE(HasInhibit(*teacher.ReadSecurity(Url(QStringLiteral("Chor"))).Dacl, TInhibit::Delete));
    EXPECT_FALSE(As(QStringLiteral("schueler1"), QStringLiteral("rmdir Chor")));
    EXPECT_FALSE(As(QStringLiteral("schueler1"), QStringLiteral("rename Chor Chor2")));
    EXPECT_THROW(teacher.Rmdir(Url(QStringLiteral("Chor"))), ERefusedError);
    EXPECT_TRUE(QFileInfo(dc->Folder() + QLatin1String("/daten/Chor")).isDir());
    // Inside the folder members go on working.
    EXPECT_TRUE(As(QStringLiteral("schueler1"), QStringLiteral("mkdir Chor\\Noten; rmdir Chor\\Noten")));
    // The administrators, holding "delete child" on the projects volume, still may.
    TSmbClient admin(Login(QStringLiteral("Administrator"), TSambaDc::AdminPassword()));
    admin.Rmdir(Url(QStringLiteral("Chor")));
    EXPECT_FALSE(QFileInfo::exists(dc->Folder() + QLatin1String("/daten/Chor")));
}

TEST_F(SmbShareTest, UmlautsAndSharpSInAPathAreListedWithSizesAndTimes)
{
    TSmbClient teacher(Login(QStringLiteral("lehrer1")));
    const QString name = QStringLiteral("Grüße aus der Straße 100%");
    teacher.Mkdir(Url(name));
    teacher.Mkdir(Url(name + QStringLiteral("/Öl")));
    // On the server under exactly that name.
    ASSERT_TRUE(QFileInfo(dc->Folder() + QLatin1String("/daten/") + name + QStringLiteral("/Öl")).isDir());
    QFile file(dc->Folder() + QLatin1String("/daten/") + name + QStringLiteral("/Maß.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    QList<TSmbEntry> entries = teacher.List(Url(name));
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].Name, QStringLiteral("Maß.txt"));
    EXPECT_FALSE(entries[0].Folder);
    EXPECT_EQ(entries[0].Size, 5u);
    EXPECT_TRUE(entries[0].Modified.isValid());
    EXPECT_EQ(entries[1].Name, QStringLiteral("Öl"));
    EXPECT_TRUE(entries[1].Folder);
}

TEST_F(SmbShareTest, FaultsAreRefusalsNamingTheFolder)
{
    TSmbClient teacher(Login(QStringLiteral("lehrer1")));
    // Someone made the folder meanwhile.
    ASSERT_TRUE(As(QStringLiteral("lehrer2"), QStringLiteral("mkdir Chor")));
    try {
        teacher.Mkdir(Url(QStringLiteral("Chor")));
        ADD_FAILURE() << "no refusal";
    } catch (const ERefusedError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("/daten/Chor"))) << e.what();
    }
    // A folder that is not empty is not deleted, nor anything in it.
    ASSERT_TRUE(As(QStringLiteral("lehrer2"), QStringLiteral("mkdir Chor\\Noten")));
    TSmbClient other(Login(QStringLiteral("lehrer2")));
    EXPECT_THROW(other.Rmdir(Url(QStringLiteral("Chor"))), ERefusedError);
    EXPECT_TRUE(QFileInfo(dc->Folder() + QLatin1String("/daten/Chor/Noten")).isDir());
    // No such share; a wrong password.
    EXPECT_THROW(teacher.List(TSmbClient::Url(QStringLiteral("smb://") + dc->Address(), QStringLiteral("fehlt"))),
                 ERefusedError);
    TSmbClient wrong(Login(QStringLiteral("lehrer1"), QStringLiteral("falsch")));
    EXPECT_THROW(wrong.List(dc->ShareUrl()), ERefusedError);
}

// A client whose connection the server closed while it was idle (a restart): the next request
// goes out on a new connection and succeeds the first time.
TEST_F(SmbShareTest, AnIdleClientWorksAgainAfterTheServerRestarted)
{
    TSmbClient teacher(Login(QStringLiteral("lehrer1")));
    // Twice: libsmbclient checks a cached connection with an echo only when its last echo is
    // older than its timeout, and the second request made one.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(teacher.List(dc->ShareUrl()).isEmpty());
    dc->Stop();
    dc->Start();
    teacher.Mkdir(Url(QStringLiteral("Chor")));
    EXPECT_TRUE(QFileInfo(dc->Folder() + QLatin1String("/daten/Chor")).isDir());
}

TEST_F(SmbShareTest, AnUnreachableServerIsNoRefusal)
{
    TSmbClient teacher(Login(QStringLiteral("lehrer1")));
    dc->Stop();
    try {
        teacher.List(dc->ShareUrl());
        ADD_FAILURE() << "listed a stopped server";
    } catch (const EVelmoraError& e) {
        EXPECT_FALSE(e.Refusal()) << e.what();
    }
}

} // namespace
