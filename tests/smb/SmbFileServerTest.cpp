// SPDX-License-Identifier: GPL-3.0-or-later
// The SMB file servers behind the controls, logged in as the directory's user on the Samba DC:
// a project folder made with its parents, owned by its maker, the group's rights as the server
// enforces them for members and others, the inhibit flags, the space restriction refused, the
// effective rights from the user's token, the server's rmdir and the readers.
#include "platform/network/smb/SmbFileServer.h"
#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"
#include "platform/network/controls/NWClient.h"
#include "platform/network/ldap/LdapDirectory.h"
#include "tests/smb/SmbSchool.h"
#include "tests/support/Process.h"
#include "tests/support/SambaDc.h"
#include "tests/support/SmbdRequests.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const QString kVolume = QStringLiteral("\\\\DC1\\DATEN");
const QString kChor = kVolume + QStringLiteral("\\Projekte\\Chor");

QString N(const QString& path)
{
    return QStringLiteral("NDS:\\\\NETZ\\SCHULE\\") + path;
}

class SmbFileServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString unavailable = TSambaDc::Unavailable();
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
        dc = std::make_unique<TSambaDc>(kSmbSchool);
        // The projects folder as a school sets it up: made by an administrator, teachers may list
        // it and make folders in it, but hold no "delete child" there (which would outweigh a
        // project folder's Delete Inhibit).
        ASSERT_EQ(
            dc->Smbclient(QStringLiteral("Administrator"), TSambaDc::AdminPassword(), QStringLiteral("mkdir Projekte"))
                .Exit,
            0);
        ASSERT_EQ(dc->Smbcacls({QStringLiteral("--add"), QStringLiteral("ACL:S-1-5-11:ALLOWED/0/0x001200af")},
                               QStringLiteral("/Projekte"))
                      .Exit,
                  0);
    }

    // Velmora's login as the user: the directory over LDAPS, the share with the same password.
    std::shared_ptr<TSmbFileServer> Login(const QString& dottedUser)
    {
        TLdapConfig config;
        config.Uri = dc->LdapsUri();
        config.Base = dc->Base();
        config.Tree = dc->Tree();
        config.Bind = TLdapConfig::TBind::Simple;
        config.User = dottedUser;
        config.CaFile = dc->CaFile();
        config.Schema = *TLdapSchema::Profile(QStringLiteral("ad"));
        directory = std::make_shared<TLdapDirectory>(config, TSambaDc::Password());
        directory->Login();
        TSmbLogin login;
        std::tie(login.User, login.Password) = directory->LoginCredentials();
        // As the program logs in: a ticket first (none here), then the password.
        login.Kerberos = true;
        const QJsonObject json
            = QJsonDocument::fromJson(
                  QStringLiteral(R"({"smb": {"volumes": {"\\\\DC1\\DATEN": "%1/"}}})").arg(dc->ShareUrl()).toUtf8())
                  .object();
        return std::make_shared<TSmbFileServer>(ReadSmbConfig(json, QStringLiteral("test.json")), login, directory);
    }

    bool As(const QString& user, const QString& commands) const { return SmbclientAs(*dc, user, commands); }

    // lehrer1 makes the Chor folder and gives the group its rights, as the create does.
    std::unique_ptr<INWFolderEntry> MakeChor(TSmbFileServer& files)
    {
        files.ForceDirectories(kChor);
        auto volAdm = files.CreateVolAdm();
        volAdm->SetFullName(kVolume);
        auto entry = volAdm->FindEntry(kChor);
        auto rights = entry->Trustees()->Add(N(QStringLiteral("Projekte\\Chor")), 0)->Rights();
        rights->SetRead(true);
        rights->SetFileScan(true);
        rights->SetWrite(true);
        rights->SetCreate(true);
        rights->SetErase(true);
        rights->SetModify(true);
        return entry;
    }

    quint16 EffectiveRights(TSmbFileServer& files, const QString& unc)
    {
        auto client = files.CreateClient();
        QString server, volume, path;
        TNWConnHandle connection = 0;
        EXPECT_EQ(client->NWParsePath(unc, server, connection, volume, path), 0);
        TNWDirHandle handle = 0;
        EXPECT_EQ(client->NWAllocTemporaryDirectoryHandle(connection, 0, volume + QLatin1Char(':') + path, handle), 0);
        quint16 rights = 0;
        EXPECT_EQ(client->NWGetEffectiveRights(connection, handle, QString(), rights), 0);
        client->NWDeallocateDirectoryHandle(connection, handle);
        return rights;
    }

    std::unique_ptr<TSambaDc> dc;
    std::shared_ptr<TLdapDirectory> directory;
};

TEST_F(SmbFileServerTest, AProjectFolderIsMadeOwnedByItsMakerAndEnforcedForMembersOnly)
{
    auto files = Login(QStringLiteral("lehrer1.Lehrer.SCHULE"));
    // What the projects folder grants every teacher: listing and making folders there.
    EXPECT_EQ(EffectiveRights(*files, kVolume + QStringLiteral("\\Projekte")),
              NWRightRead | NWRightFileScan | NWRightCreate);
    auto entry = MakeChor(*files);
    EXPECT_TRUE(QFileInfo(dc->Folder() + QLatin1String("/daten/Projekte/Chor")).isDir());
    // Her own folder: full control through CREATOR OWNER.
    EXPECT_EQ(EffectiveRights(*files, kChor),
              NWRightSupervisor | NWRightRead | NWRightWrite | NWRightCreate | NWRightErase | NWRightModify
                  | NWRightFileScan | NWRightAccessControl);
    EXPECT_EQ(entry->Owner().toLower(), N(QStringLiteral("Lehrer\\lehrer1")).toLower());
    EXPECT_TRUE(As(QStringLiteral("schueler1"), QStringLiteral("cd Projekte\\Chor; mkdir Noten; rename Noten Lieder")));
    EXPECT_FALSE(As(QStringLiteral("lehrer2"), QStringLiteral("cd Projekte\\Chor; ls")));
    // The member's rights as she sees them in Velmora: the group's letters, from her token.
    auto member = Login(QStringLiteral("schueler1.Schueler.SCHULE"));
    EXPECT_EQ(EffectiveRights(*member, kChor),
              NWRightRead | NWRightFileScan | NWRightWrite | NWRightCreate | NWRightErase | NWRightModify);
    auto stranger = Login(QStringLiteral("lehrer2.Lehrer.SCHULE"));
    EXPECT_EQ(EffectiveRights(*stranger, kChor), 0);
    // Removing the trustee takes the members' access away.
    entry->Trustees()->Remove(N(QStringLiteral("Projekte\\Chor")));
    EXPECT_FALSE(As(QStringLiteral("schueler1"), QStringLiteral("cd Projekte\\Chor; ls")));
    EXPECT_THROW(entry->Trustees()->Remove(N(QStringLiteral("Projekte\\Chor"))), ERefusedError);
}

TEST_F(SmbFileServerTest, DeleteInhibitIsReadBackAndTheServersRmdirDecides)
{
    auto files = Login(QStringLiteral("lehrer1.Lehrer.SCHULE"));
    auto entry = MakeChor(*files);
    entry->SetDeleteInhibit(true);
    EXPECT_TRUE(entry->DeleteInhibit());
    EXPECT_FALSE(entry->RenameInhibit());
    EXPECT_FALSE(As(QStringLiteral("schueler1"), QStringLiteral("rename Projekte\\Chor Projekte\\Weg")));
    auto volAdm = files->CreateVolAdm();
    volAdm->SetFullName(kVolume);
    auto projects = volAdm->FindEntry(kVolume + QStringLiteral("\\Projekte"));
    EXPECT_THROW(projects->Children()->Remove(QStringLiteral("Chor")), ERefusedError);
    entry->SetDeleteInhibit(false);
    EXPECT_FALSE(entry->DeleteInhibit());
    // Not empty: the server refuses, nothing inside is deleted.
    ASSERT_TRUE(As(QStringLiteral("schueler1"), QStringLiteral("mkdir Projekte\\Chor\\Noten")));
    EXPECT_THROW(projects->Children()->Remove(QStringLiteral("Chor")), ERefusedError);
    EXPECT_TRUE(QFileInfo(dc->Folder() + QLatin1String("/daten/Projekte/Chor/Noten")).isDir());
    ASSERT_TRUE(As(QStringLiteral("schueler1"), QStringLiteral("rmdir Projekte\\Chor\\Noten")));
    projects->Children()->Remove(QStringLiteral("Chor"));
    EXPECT_FALSE(QFileInfo::exists(dc->Folder() + QLatin1String("/daten/Projekte/Chor")));
}

TEST_F(SmbFileServerTest, TheOwnerIsNeverFaked)
{
    auto files = Login(QStringLiteral("lehrer1.Lehrer.SCHULE"));
    auto entry = MakeChor(*files);
    // A teacher holds no privilege to give a folder away.
    EXPECT_THROW(entry->SetOwner(N(QStringLiteral("Lehrer\\lehrer2"))), ERefusedError);
    EXPECT_EQ(entry->Owner().toLower(), N(QStringLiteral("Lehrer\\lehrer1")).toLower());
}

// NT ACLs name accounts, never an OU: a container as trustee (here one the domain even has a
// container group for) is refused, naming it, and the folder's ACL stays as it was.
TEST_F(SmbFileServerTest, AContainerIsRefusedAsATrusteeAndNothingIsWritten)
{
    auto files = Login(QStringLiteral("lehrer1.Lehrer.SCHULE"));
    auto entry = MakeChor(*files);
    const QByteArray before = dc->Smbcacls({QStringLiteral("--numeric")}, QStringLiteral("/Projekte/Chor")).Out;
    try {
        entry->Trustees()->Add(N(QStringLiteral("Lehrer")), 0)->Rights()->SetRead(true);
        ADD_FAILURE() << "a container written as a trustee";
    } catch (const ERefusedError& e) {
        EXPECT_TRUE(e.message().contains(N(QStringLiteral("Lehrer")) + QLatin1Char(' '))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("kein Container"))) << e.what();
    }
    EXPECT_EQ(dc->Smbcacls({QStringLiteral("--numeric")}, QStringLiteral("/Projekte/Chor")).Out, before);
}

// The creation date is the birth time the server keeps, which a later change of the folder
// (here its modification time set apart) does not move.
TEST_F(SmbFileServerTest, TheCreationDateIsTheFoldersBirthNotItsLastChange)
{
    auto files = Login(QStringLiteral("lehrer1.Lehrer.SCHULE"));
    MakeChor(*files);
    ASSERT_TRUE(As(QStringLiteral("lehrer1"),
                   QStringLiteral("utimes Projekte\\Chor 2025:09:01-10:30:00 -1 2026:03:04-05:06:07 -1")));
    auto volAdm = files->CreateVolAdm();
    volAdm->SetFullName(kVolume);
    EXPECT_EQ(FromTDateTime(volAdm->FindEntry(kChor)->CreationDate()).toString(Qt::ISODate),
              QStringLiteral("2025-09-01T10:30:00"));
}

// The catalogue's facts of every project folder: each folder's date and limit as its own entry
// answers, from one listing of the projects folder (each folder's date alone lists its parent).
TEST_F(SmbFileServerTest, TheSubfoldersFactsComeFromOneListing)
{
    TSmbdRequests requests(*dc); // before the login: smbd counts for connections made after this
    auto files = Login(QStringLiteral("lehrer1.Lehrer.SCHULE"));
    MakeChor(*files);
    const QStringList names {QStringLiteral("Chor"), QStringLiteral("Theater"), QStringLiteral("Kunst")};
    for (const QString& name : names.mid(1))
        files->ForceDirectories(kVolume + QStringLiteral("\\Projekte\\") + name);
    ASSERT_TRUE(As(QStringLiteral("lehrer1"),
                   QStringLiteral("utimes Projekte\\Theater 2024:02:03-04:05:06 -1 2026:03:04-05:06:07 -1")));
    auto volAdm = files->CreateVolAdm();
    volAdm->SetFullName(kVolume);
    volAdm->FindEntry(kVolume + QStringLiteral("\\Projekte\\Kunst"))->SetSpaceLimit(4096);
    const TSmbdRequests::TCounts before = requests.Available() ? requests.Settled() : TSmbdRequests::TCounts();
    const auto facts = files->SubfolderFacts(kVolume + QStringLiteral("\\Projekte"), true);
    if (requests.Available()) {
        EXPECT_EQ(requests.Since(before).value(QStringLiteral("find")), 2) << "a listing and its end";
    }
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->size(), names.size());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(facts->contains(name.toUpper()));
        const TSubfolderFacts& folder = facts->value(name.toUpper());
        auto entry = volAdm->FindEntry(kVolume + QStringLiteral("\\Projekte\\") + name);
        EXPECT_EQ(folder.Created, entry->CreationDate());
        EXPECT_EQ(folder.SpaceLimitKB, entry->SpaceLimit());
        EXPECT_TRUE(folder.Owner.isEmpty());
    }
    EXPECT_EQ(FromTDateTime(facts->value(QStringLiteral("THEATER")).Created).toString(Qt::ISODate),
              QStringLiteral("2024-02-03T04:05:06"));
    EXPECT_EQ(facts->value(QStringLiteral("KUNST")).SpaceLimitKB, 4096);
    // Without the limits (no statistics): the listing alone, not a limit file opened.
    const TSmbdRequests::TCounts listed = requests.Available() ? requests.Settled() : TSmbdRequests::TCounts();
    const auto dated = files->SubfolderFacts(kVolume + QStringLiteral("\\Projekte"), false);
    if (requests.Available()) {
        const TSmbdRequests::TCounts made = requests.Since(listed);
        EXPECT_EQ(made.value(QStringLiteral("find")), 2) << TSmbdRequests::Listed(made);
        EXPECT_EQ(made.value(QStringLiteral("create")), 1) << TSmbdRequests::Listed(made);
    }
    ASSERT_TRUE(dated.has_value());
    EXPECT_EQ(dated->value(QStringLiteral("KUNST")).SpaceLimitKB, 0);
    EXPECT_EQ(dated->value(QStringLiteral("THEATER")).Created, facts->value(QStringLiteral("THEATER")).Created);
    EXPECT_FALSE(files->SubfolderFacts(QStringLiteral("\\\\ANDERS\\DATEN\\Projekte"), true).has_value());
}

// A trustee's eight letters are one change of the folder's security descriptor: one read, one
// write, and none where nothing changes (it was a read and a write per letter).
TEST_F(SmbFileServerTest, ATrusteesRightsAreWrittenAtOnce)
{
    TSmbdRequests requests(*dc);
    auto files = Login(QStringLiteral("lehrer1.Lehrer.SCHULE"));
    auto entry = MakeChor(*files);
    auto rights = entry->Trustees()->Add(N(QStringLiteral("Lehrer\\lehrer2")), 0)->Rights();
    constexpr quint16 kWanted = NWRightRead | NWRightFileScan | NWRightWrite | NWRightCreate;
    TSmbdRequests::TCounts before = requests.Available() ? requests.Settled() : TSmbdRequests::TCounts();
    rights->SetAll(kWanted);
    if (requests.Available()) {
        // Our read, and libsmbclient's open, read and write of the descriptor to set it.
        const TSmbdRequests::TCounts made = requests.Since(before);
        EXPECT_EQ(made.value(QStringLiteral("setinfo")), 1) << TSmbdRequests::Listed(made);
        EXPECT_LE(made.value(QStringLiteral("getinfo")), 2) << TSmbdRequests::Listed(made);
        EXPECT_LE(made.value(QString()), 9) << TSmbdRequests::Listed(made);
        before = requests.Settled();
    }
    rights->SetAll(kWanted);
    if (requests.Available()) {
        EXPECT_EQ(requests.Since(before).value(QStringLiteral("setinfo")), 0);
    }
    auto colleague = Login(QStringLiteral("lehrer2.Lehrer.SCHULE"));
    EXPECT_EQ(EffectiveRights(*colleague, kChor), kWanted);
    // Letters taken away as well as given, in the same one write.
    rights->SetAll(NWRightRead | NWRightFileScan | NWRightErase);
    EXPECT_EQ(EffectiveRights(*colleague, kChor), NWRightRead | NWRightFileScan | NWRightErase);
    EXPECT_TRUE(As(QStringLiteral("schueler1"), QStringLiteral("cd Projekte\\Chor; mkdir Noten")));
}

// A refused delete says why: "not empty" only to a user who may delete the folder (libsmbclient
// reports any refused rmdir of a folder the user can list as "not empty"). Nothing inside goes, and
// the limit file, here the administrator's, stays as it was, owner and all.
TEST_F(SmbFileServerTest, ARefusedDeleteSaysWhyAndLeavesTheLimitFileAsItWas)
{
    auto files = Login(QStringLiteral("lehrer1.Lehrer.SCHULE"));
    auto entry = MakeChor(*files);
    auto reader = entry->Trustees()->Add(N(QStringLiteral("Lehrer\\lehrer2")), 0)->Rights();
    reader->SetRead(true);
    reader->SetFileScan(true);
    entry->SetSpaceLimit(2048);
    const QString limitFile = QStringLiteral("/Projekte/Chor/.velmora-speicherplatz");
    ASSERT_EQ(dc->Smbcacls({QStringLiteral("--chown"), QStringLiteral("Administrator")}, limitFile).Exit, 0);
    ASSERT_TRUE(As(QStringLiteral("schueler1"), QStringLiteral("mkdir Projekte\\Chor\\Noten")));
    const QByteArray limitAcl = dc->Smbcacls({QStringLiteral("--numeric")}, limitFile).Out;
    const struct
    {
        const char* user;
        const char* says;
    } cases[] = {
        {"lehrer1.Lehrer.SCHULE", "nicht leer"},
        {"lehrer2.Lehrer.SCHULE", "Zugriff verweigert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        auto volAdm = Login(QString::fromUtf8(c.user))->CreateVolAdm();
        volAdm->SetFullName(kVolume);
        try {
            volAdm->FindEntry(kVolume + QStringLiteral("\\Projekte"))->Children()->Remove(QStringLiteral("Chor"));
            ADD_FAILURE() << "deleted";
        } catch (const ERefusedError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.what();
        }
        EXPECT_TRUE(QFileInfo(dc->Folder() + QLatin1String("/daten/Projekte/Chor/Noten")).isDir());
        EXPECT_EQ(dc->Smbcacls({QStringLiteral("--numeric")}, limitFile).Out, limitAcl);
    }
}

// The limit lives where members cannot change it, is no entry of the folder for the readers and
// does not keep the project from being deleted.
TEST_F(SmbFileServerTest, TheSpaceLimitIsKeptWhereMembersCannotChangeIt)
{
    auto files = Login(QStringLiteral("lehrer1.Lehrer.SCHULE"));
    auto entry = MakeChor(*files);
    EXPECT_EQ(entry->SpaceLimit(), 0);
    QFile bigger(dc->Folder() + QLatin1String("/eingabe.txt"));
    ASSERT_TRUE(bigger.open(QIODevice::WriteOnly));
    bigger.write("999999\n");
    bigger.close();
    // Where there is none, a member may make the file (she adds files), but it sets no limit.
    ASSERT_TRUE(As(QStringLiteral("schueler1"),
                   QStringLiteral("cd Projekte\\Chor; put %1 .velmora-speicherplatz").arg(bigger.fileName())));
    EXPECT_EQ(entry->SpaceLimit(), 0);
    entry->SetSpaceLimit(2048);
    EXPECT_EQ(entry->SpaceLimit(), 2048);
    EXPECT_TRUE(files->ListFolder(kChor).isEmpty());
    auto member = Login(QStringLiteral("schueler1.Schueler.SCHULE"));
    auto memberVolAdm = member->CreateVolAdm();
    memberVolAdm->SetFullName(kVolume);
    EXPECT_EQ(memberVolAdm->FindEntry(kChor)->SpaceLimit(), 2048);
    EXPECT_FALSE(As(QStringLiteral("schueler1"),
                    QStringLiteral("cd Projekte\\Chor; put %1 .velmora-speicherplatz").arg(bigger.fileName())));
    EXPECT_FALSE(As(QStringLiteral("schueler1"), QStringLiteral("cd Projekte\\Chor; del .velmora-speicherplatz")));
    EXPECT_EQ(entry->SpaceLimit(), 2048);
    // Its maker, who may change the folder's permissions, may change it with any client.
    EXPECT_TRUE(As(QStringLiteral("lehrer1"),
                   QStringLiteral("cd Projekte\\Chor; put %1 .velmora-speicherplatz").arg(bigger.fileName())));
    EXPECT_EQ(entry->SpaceLimit(), 999999);
    entry->SetSpaceLimit(2048);
    // Deleting the project folder is not stopped by the limit; a refused delete keeps it.
    auto volAdm = files->CreateVolAdm();
    volAdm->SetFullName(kVolume);
    auto projects = volAdm->FindEntry(kVolume + QStringLiteral("\\Projekte"));
    ASSERT_TRUE(As(QStringLiteral("schueler1"), QStringLiteral("mkdir Projekte\\Chor\\Noten")));
    EXPECT_THROW(projects->Children()->Remove(QStringLiteral("Chor")), ERefusedError);
    EXPECT_EQ(entry->SpaceLimit(), 2048);
    ASSERT_TRUE(As(QStringLiteral("schueler1"), QStringLiteral("rmdir Projekte\\Chor\\Noten")));
    projects->Children()->Remove(QStringLiteral("Chor"));
    EXPECT_FALSE(QFileInfo::exists(dc->Folder() + QLatin1String("/daten/Projekte/Chor")));
    EXPECT_THROW(entry->SetSpaceLimit(-1), EVelmoraError);
}

TEST_F(SmbFileServerTest, TheReadersListAndWalkWithSizes)
{
    auto files = Login(QStringLiteral("lehrer1.Lehrer.SCHULE"));
    MakeChor(*files);
    files->ForceDirectories(kChor + QStringLiteral("\\Stimmen\\Alt"));
    QFile file(dc->Folder() + QStringLiteral("/daten/Projekte/Chor/Stimmen/Maß.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1234567");
    file.close();
    EXPECT_TRUE(files->FolderExists(kChor + QStringLiteral("\\stimmen")));
    EXPECT_FALSE(files->FindItem(kChor + QStringLiteral("\\Fehlt")));
    EXPECT_EQ(files->ListFolder(kChor).size(), 1);
    qint64 bytes = 0;
    int entries = 0;
    EXPECT_TRUE(files->WalkTree(
        kChor,
        [&](const TWalkItem& item) {
            ++entries;
            bytes += item.Size;
            return true;
        },
        [] { return false; }));
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(bytes, 7);
    EXPECT_THROW(files->ListFolder(QStringLiteral("\\\\DC1\\FEHLT\\x")), ERefusedError);
}

} // namespace
