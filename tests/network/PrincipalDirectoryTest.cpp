// SPDX-License-Identifier: GPL-3.0-or-later
// The file-server half with the directory kept elsewhere: users and groups are the other
// directory's, and rights follow its memberships, not the store's own copy of the seed.
#include "Fixture.h"

#include "platform/core/Errors.h"
#include "platform/network/controls/NWClient.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// A directory whose objects and memberships a test sets; counts the questions asked.
class TFakeDirectory : public embedded::IPrincipalDirectory
{
public:
    // Lookup counts every call in Lookups, whether or not it finds anything. It then compares
    // fullName with each key in Objects, ignoring case, and returns the key as stored together
    // with its class. For example, an upper-cased "NDS:\\\\NETZ\\SCHULE\\LEHRER\\LEHRER2" comes
    // back as kTeacher with "User". It returns nullopt when no key matches.
    std::optional<std::pair<QString, QString>> Lookup(const QString& fullName) override
    {
        ++Lookups;
        for (auto it = Objects.begin(); it != Objects.end(); ++it)
            if (it.key().compare(fullName, Qt::CaseInsensitive) == 0)
                return std::make_pair(it.key(), it.value());
        return std::nullopt;
    }
    // The user is matched against Equivalents, ignoring case. A user with no entry is equivalent
    // only to himself, so he holds no group's or container's rights until a test lists them.
    QStringList SecurityEquivalents(const QString& userFullName) override
    {
        for (auto it = Equivalents.begin(); it != Equivalents.end(); ++it)
            if (it.key().compare(userFullName, Qt::CaseInsensitive) == 0)
                return it.value();
        return {userFullName};
    }
    QMap<QString, QString> Objects;
    QMap<QString, QStringList> Equivalents;
    // Lookup raises this count on each call, both for hits and for misses.
    int Lookups = 0;
};

// These names are written the way the directory spells them; Lookup hands this spelling back
// however a caller writes the name.
const QString kTeacher = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer\\lehrer2");
const QString kAdmin = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\DIENSTE\\ADMIN");
const QString kNewGroup = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Projekte\\Neu");
// This is a folder path on volume DATA of SRV1, not a directory object.
const QString kProjects = QStringLiteral("\\\\SRV1\\DATA\\Projekte");

struct PrincipalDirectoryTest : ::testing::Test
{
    PrincipalDirectoryTest()
    {
        // The builder creates the network from the small school's seed. Releasing it leaves only
        // the database and volumes on disk for the store below.
        auto builder = CreateEmbeddedNetwork(Dir.path(), SmallSchool(), QStringLiteral("ADMIN.DIENSTE.SCHULE"));
        builder.reset();
        // An empty seed means the store opens the network the builder left and seeds nothing.
        Store = std::make_shared<embedded::TEmbeddedStore>(Dir.filePath(QStringLiteral("network.sqlite")),
                                                           Dir.filePath(QStringLiteral("volumes")), QByteArray());
        Directory = std::make_shared<TFakeDirectory>();
        // Only these four names exist for the store from now on. The seed's groups, and the Lehrer
        // container's members, are known to it only through Equivalents.
        Directory->Objects = {{kTeacher, QStringLiteral("User")},
                              {kAdmin, QStringLiteral("User")},
                              {kNewGroup, QStringLiteral("Group")},
                              {QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer"), QStringLiteral("Organizational Unit")}};
        // From this call on, the store asks Directory which principals exist and whom they are
        // equivalent to.
        Store->SetPrincipalDirectory(Directory);
    }
    // The user is resolved through Principal and the folder through Locate. value() throws
    // std::bad_optional_access if the folder cannot be located.
    quint16 Rights(const QString& user, const QString& folder)
    {
        return Store->EffectiveRights(Store->Principal(user), Store->Locate(folder).value());
    }

    QTemporaryDir Dir;
    std::shared_ptr<embedded::TEmbeddedStore> Store;
    std::shared_ptr<TFakeDirectory> Directory;
};

TEST_F(PrincipalDirectoryTest, RightsFollowTheOtherDirectorysMemberships)
{
    // The seed gives Lehrer.SCHULE "RFA" on Projekte; only the directory says who is a teacher.
    EXPECT_EQ(Rights(kTeacher, kProjects), 0);
    // The Lehrer container is added to the teacher's equivalents, so the seed's trustee assignment
    // on Projekte now reaches him.
    Directory->Equivalents[kTeacher] = {kTeacher, QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer")};
    // The seed's "RFA" maps to these three rights: R is Read, F is FileScan and A is
    // AccessControl.
    EXPECT_EQ(Rights(kTeacher, kProjects), NWRightRead | NWRightFileScan | NWRightAccessControl);
}

TEST_F(PrincipalDirectoryTest, NewGroupBecomesTrusteeAndOwner)
{
    Directory->Equivalents[kTeacher] = {kTeacher, QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer")};
    TEmbeddedBackend admin(Store, kAdmin);
    const QString folder = kProjects + QStringLiteral("\\Neu");
    // The admin creates the folder Neu below Projekte; it starts with no trustee of its own.
    admin.ForceDirectories(folder);
    auto volumes = admin.CreateVolAdm();
    volumes->SetFullName(QStringLiteral("\\\\SRV1\\DATA"));
    auto entry = volumes->FindEntry(folder);
    // Spelled as the directory spells it, whatever the caller wrote.
    entry->SetOwner(kTeacher.toUpper());
    // The stored owner is the key that Lookup returned, not the upper-cased text passed to
    // SetOwner.
    EXPECT_EQ(entry->Owner(), kTeacher);
    // Adding the trustee succeeds because Lookup knows kNewGroup as a "Group".
    entry->Trustees()->Add(kNewGroup, 0)->Rights()->SetRead(true);
    // The new trustee counts only after the group appears among the teacher's equivalents; the
    // store keeps no membership of its own.
    Directory->Equivalents[kTeacher].append(kNewGroup);
    EXPECT_TRUE(Rights(kTeacher, folder) & NWRightRead);
}

TEST_F(PrincipalDirectoryTest, UnknownNamesAreRefusedNotRecorded)
{
    TEmbeddedBackend admin(Store, QStringLiteral("ADMIN.DIENSTE.SCHULE"));
    // ADMIN is in the seed, but not in the directory: the seed no longer decides who exists.
    Directory->Objects.clear();
    // A login under a name that the directory does not know is refused with EVelmoraError.
    EXPECT_THROW(TEmbeddedBackend(Store, QStringLiteral("lehrer1.Lehrer.SCHULE")), EVelmoraError);
    auto volumes = admin.CreateVolAdm();
    volumes->SetFullName(QStringLiteral("\\\\SRV1\\DATA"));
    auto entry = volumes->FindEntry(kProjects + QStringLiteral("\\Chor"));
    try {
        // An unknown trustee must throw, and the error message must name it.
        entry->Trustees()->Add(QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Projekte\\Gibtsnicht"), 0);
        FAIL() << "an unknown trustee was accepted";
    } catch (const EVelmoraError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Gibtsnicht"))) << e.message().toStdString();
    }
    // The refused name must not have been recorded as an object in the store either.
    EXPECT_FALSE(Store->Find(QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Projekte\\Gibtsnicht")));
}

} // namespace
