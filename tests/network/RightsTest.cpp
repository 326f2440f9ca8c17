// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded network refuses what a file server and a directory refuse, and changes nothing
// when it does.
#include "Fixture.h"

#include "platform/core/Errors.h"
#include "platform/network/embedded/Sqlite.h"

#include <QDirIterator>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kAdmin = QStringLiteral("ADMIN.DIENSTE.SCHULE");
const QString kTeacher = QStringLiteral("lehrer1.Lehrer.SCHULE");
const QString kOtherTeacher = QStringLiteral("lehrer2.Lehrer.SCHULE");
const QString kPupil = QStringLiteral("schueler1.5a.Schueler.SCHULE");
const QString kLehrer2 = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer\\lehrer2");
const QString kProjectsFolder = QStringLiteral("\\\\SRV1\\DATA\\Projekte");
const QString kChorFolder = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor");
const QString kLeerFolder = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Leer");

// Everything the network holds: its database rows and the files and folders of its volumes.
QStringList State(const QString& dir)
{
    // The State snapshot reads the database directly, so it sees rows that the network's own
    // interfaces might not show.
    QStringList state;
    embedded::TConnection db(dir + QStringLiteral("/network.sqlite"));
    // Each row is joined into one text line. ifnull is needed because in SQLite "||" with a NULL
    // operand yields NULL, which would otherwise blank the whole line whenever parent, creator,
    // owner or identity is unset.
    for (const char* sql :
         {"SELECT id || ' ' || ifnull(parent, '') || ' ' || name || ' ' || ifnull(creator, '') FROM objects ORDER BY 1",
          "SELECT object || ' ' || name || ' ' || value FROM attributes ORDER BY 1",
          "SELECT grp || ' ' || usr FROM members ORDER BY 1",
          "SELECT object || ' ' || trustee || ' ' || rights FROM entry_trustees ORDER BY 1",
          "SELECT volume || ' ' || path || ' ' || ifnull(owner, '') || ' ' || created || ' ' || delete_inhibit || ' '"
          " || rename_inhibit || ' ' || space_limit || ' ' || ifnull(identity, '') FROM folders ORDER BY 1",
          "SELECT volume || ' ' || path || ' ' || trustee || ' ' || rights FROM trustees ORDER BY 1"}) {
        auto q = db.Prepare(sql);
        while (q.Step())
            state.append(q.Text(0));
    }
    // Every file and folder path below volumes is added, hidden entries included, so a folder made
    // on disk but not in the database still shows up.
    QDirIterator it(dir + QStringLiteral("/volumes"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        state.append(it.next());
    // Sorting makes two snapshots compare equal regardless of query order or directory iteration
    // order.
    state.sort();
    return state;
}

// A folder's entry through the controls, for what the facade does not offer.
std::unique_ptr<INWFolderEntry> FolderEntry(INetworkBackend& backend, const QString& folder)
{
    // The volume control must be pointed at \\\\SRV1\\DATA before FindEntry can resolve a folder
    // path.
    auto volumes = backend.CreateVolAdm();
    volumes->SetFullName(QStringLiteral("\\\\SRV1\\DATA"));
    return volumes->FindEntry(folder);
}

// In each case, user logs in and runs call with the resulting NDK and its backend. message is the
// exact refusal text expected, and name names the test instance.
struct TRefusal
{
    const char* name;
    QString user;
    std::function<void(TNDK&, INetworkBackend&)> call;
    QString message;
};

// gtest prints only the case's name for a failing parameter, instead of a raw dump of the struct
// with its std::function.
void PrintTo(const TRefusal& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedCallTest : public testing::TestWithParam<TRefusal>
{
};

// The pupil is a member of Chor (RWECMF on its folder, R F on Projekte), lehrer2 a teacher who
// neither owns Chor nor may create folders, lehrer1 the owner of Chor with A but no S.
TEST_P(RefusedCallTest, NamesTheMissingRightAndChangesNothing)
{
    // Each case gets a fresh network, so no refused call can leave changes behind for the next
    // one.
    TNetworkFixture net;
    const TRefusal& c = GetParam();
    auto ndk = net.LoginAs(c.user);
    // The snapshot is taken after login, so only changes made by the call itself are compared.
    const QStringList before = State(net.Dir.path());
    try {
        // Only EVelmoraError is caught. Any other exception escapes and fails the case in gtest.
        c.call(*ndk, ndk->Backend());
        ADD_FAILURE() << "not refused";
    } catch (const EVelmoraError& e) {
        EXPECT_EQ(e.message(), c.message);
    }
    // The refusal must leave every row and every volume entry as it was, for example no half-made
    // folder on disk.
    EXPECT_EQ(State(net.Dir.path()), before);
}

// The three arguments fill the placeholders in order. For example, Refused(kPupil, "C",
// kProjectsFolder) gives "Zugriff verweigert: schueler1.5a.Schueler.SCHULE fehlt das Recht C auf
// \\\\SRV1\\DATA\\Projekte".
QString Refused(const QString& user, const QString& right, const QString& target)
{
    return QStringLiteral("Zugriff verweigert: %1 fehlt das Recht %2 auf %3").arg(user, right, target);
}

// This is used as the right in Refused with the folder above (Projekte) as the target. The
// resulting text reads "... fehlt das Recht S auf \\\\SRV1\\DATA\\Projekte\\Chor oder das Recht A
// auf \\\\SRV1\\DATA\\Projekte", naming both ways of being allowed to set a folder's owner or
// limit.
const QString kAdministers = QStringLiteral("S auf \\\\SRV1\\DATA\\Projekte\\Chor oder das Recht A");

// The last argument names each generated test after TRefusal::name.
INSTANTIATE_TEST_SUITE_P(
    Embedded, RefusedCallTest,
    testing::Values(
        TRefusal {"PupilMakesHimselfFolderOwner", kPupil,
                  [](TNDK& n, auto&) { n.SetFolderOwner(kChorFolder, kSchueler1); },
                  Refused(kPupil, kAdministers, kProjectsFolder)},
        TRefusal {"PupilLiftsTheSpaceLimit", kPupil, [](TNDK& n, auto&) { n.SetSpaceLimit(kChorFolder, 0); },
                  Refused(kPupil, kAdministers, kProjectsFolder)},
        TRefusal {"PupilMakesHimselfTrustee", kPupil,
                  [](TNDK& n, auto&) { n.AddTrustee(kChorFolder, kSchueler1, QStringLiteral("SRWCEMFA")); },
                  Refused(kPupil, QStringLiteral("A"), kChorFolder)},
        TRefusal {"PupilRemovesTheGroupsTrustee", kPupil,
                  [](TNDK&, INetworkBackend& b) { FolderEntry(b, kChorFolder)->Trustees()->Remove(kChor); },
                  Refused(kPupil, QStringLiteral("A"), kChorFolder)},
        TRefusal {"PupilProtectsTheProjectsFolder", kPupil,
                  [](TNDK& n, auto&) { n.SetFolderFlags(kProjectsFolder, QStringLiteral("+DI")); },
                  Refused(kPupil, QStringLiteral("M oder A"), kProjectsFolder)},
        TRefusal {"PupilMakesAFolder", kPupil,
                  [](TNDK&, INetworkBackend& b) { b.ForceDirectories(kProjectsFolder + QStringLiteral("\\Hack")); },
                  Refused(kPupil, QStringLiteral("C"), kProjectsFolder)},
        TRefusal {"PupilDeletesAFolder", kPupil, [](TNDK& n, auto&) { n.DeleteFolder(kLeerFolder); },
                  Refused(kPupil, QStringLiteral("E"), kLeerFolder)},
        TRefusal {"PupilCreatesAGroup", kPupil,
                  [](TNDK& n, auto&) { n.CreateGroup(kProjects, QStringLiteral("Hack")); },
                  Refused(kPupil, QStringLiteral("C"), QStringLiteral("Projekte.SCHULE"))},
        TRefusal {"PupilDeletesTheGroup", kPupil, [](TNDK& n, auto&) { n.DeleteEntry(kChor); },
                  Refused(kPupil, QStringLiteral("D"), QStringLiteral("Chor.Projekte.SCHULE"))},
        TRefusal {"PupilRewritesTheOwner", kPupil,
                  [](TNDK& n, auto&) { n.SetFieldValue(kChor, QStringLiteral("Owner"), kSchueler1); },
                  Refused(kPupil, QStringLiteral("W"), QStringLiteral("Chor.Projekte.SCHULE"))},
        TRefusal {"PupilAddsAMember", kPupil, [](TNDK& n, auto&) { n.AddGroupMember(kChor, kLehrer2); },
                  Refused(kPupil, QStringLiteral("W"), QStringLiteral("Chor.Projekte.SCHULE"))},
        TRefusal {"PupilRemovesTheOwnerFromTheGroup", kPupil,
                  [](TNDK& n, auto&) { n.RemoveGroupMember(kChor, kLehrer1); },
                  Refused(kPupil, QStringLiteral("W"), QStringLiteral("Chor.Projekte.SCHULE"))},
        TRefusal {"PupilWritesHisOwnAttributes", kPupil,
                  [](TNDK& n, auto&) { n.SetFieldValue(kSchueler1, QStringLiteral("Title"), QStringLiteral("x")); },
                  Refused(kPupil, QStringLiteral("W"), QStringLiteral("schueler1.5a.Schueler.SCHULE"))},
        TRefusal {"TeacherTakesOverAnotherTeachersGroup", kOtherTeacher,
                  [](TNDK& n, auto&) { n.SetFieldValue(kChor, QStringLiteral("Owner"), kLehrer2); },
                  Refused(kOtherTeacher, QStringLiteral("W"), QStringLiteral("Chor.Projekte.SCHULE"))},
        TRefusal {"TeacherDeletesAnotherTeachersGroup", kOtherTeacher, [](TNDK& n, auto&) { n.DeleteEntry(kChor); },
                  Refused(kOtherTeacher, QStringLiteral("D"), QStringLiteral("Chor.Projekte.SCHULE"))},
        TRefusal {
            "TeacherWithoutCreateMakesAFolder", kOtherTeacher,
            [](TNDK&, INetworkBackend& b) { b.ForceDirectories(kProjectsFolder + QStringLiteral("\\Neu\\Tief")); },
            Refused(kOtherTeacher, QStringLiteral("C"), kProjectsFolder)},
        TRefusal {"NearerAssignmentTakesAccessControl", kOtherTeacher,
                  [](TNDK& n, auto&) { n.AddTrustee(kLeerFolder, kLehrer2, QStringLiteral("RWCEMF")); },
                  Refused(kOtherTeacher, QStringLiteral("A"), kLeerFolder)},
        TRefusal {"AccessControlCannotGrantSupervisor", kTeacher,
                  [](TNDK&, INetworkBackend& b) {
                      // lehrer1 owns Chor and holds A on it, but A does not let her grant S, so
                      // the refusal names S on Chor.
                      FolderEntry(b, kChorFolder)->Trustees()->Add(kChor, 0)->Rights()->SetSupervisor(true);
                  },
                  Refused(kTeacher, QStringLiteral("S"), kChorFolder)},
        TRefusal {"OwnerOfTheVolumeRootIsForSupervisors", kTeacher,
                  [](TNDK& n, auto&) { n.SetFolderOwner(QStringLiteral("\\\\SRV1\\DATA"), kLehrer1); },
                  Refused(kTeacher, QStringLiteral("S"), QStringLiteral("\\\\SRV1\\DATA"))}),
    [](const auto& info) { return std::string(info.param.name); });

// There is no expected message here: a case passes exactly when its call throws nothing.
struct TAllowed
{
    const char* name;
    QString user;
    std::function<void(TNDK&)> call;
};

void PrintTo(const TAllowed& c, std::ostream* os)
{
    *os << c.name;
}

class AllowedCallTest : public testing::TestWithParam<TAllowed>
{
};

// Only the absence of an exception is checked; the resulting state is not inspected.
TEST_P(AllowedCallTest, Succeeds)
{
    TNetworkFixture net;
    auto ndk = net.LoginAs(GetParam().user);
    GetParam().call(*ndk);
}

INSTANTIATE_TEST_SUITE_P(Embedded, AllowedCallTest,
                         testing::Values(
                             // Whoever administers the folder above decides a project folder's owner and limit.
                             TAllowed {"TeacherSetsOwnerAndLimitBelowWhatSheAdministers", kOtherTeacher,
                                       [](TNDK& n) {
                                           // lehrer2 is refused as owner of Chor in the refusal
                                           // cases, yet here she may set its owner and limit. The
                                           // check is made against the folder above, Projekte.
                                           n.SetFolderOwner(kChorFolder, kLehrer2);
                                           n.SetSpaceLimit(kChorFolder, 0);
                                       }},
                             TAllowed {"GroupOwnerManagesItsMembersAndHandsItOn", kTeacher,
                                       [](TNDK& n) {
                                           // These member changes come before the Owner change, so
                                           // they are made while lehrer1 is still the group's
                                           // owner.
                                           n.AddGroupMember(kChor, kLehrer2);
                                           n.RemoveGroupMember(kChor, kSchueler1);
                                           n.SetFieldValue(kChor, QStringLiteral("Owner"), kLehrer2);
                                       }},
                             TAllowed {"GroupOwnerDeletesIt", kTeacher, [](TNDK& n) { n.DeleteEntry(kChor); }},
                             // Modify on a folder is enough for its flags, as on a file server.
                             TAllowed {"MemberWithModifyClearsTheFlags", kPupil,
                                       [](TNDK& n) { n.SetFolderFlags(kChorFolder, QStringLiteral("-DI -RI")); }},
                             TAllowed {"DirectorySupervisorWritesAnyEntry", kAdmin,
                                       [](TNDK& n) {
                                           // This is the same attribute write that is refused for
                                           // the pupil himself in PupilWritesHisOwnAttributes.
                                           n.SetFieldValue(kSchueler1, QStringLiteral("Title"),
                                                           QStringLiteral("Klassensprecher"));
                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A teacher who may create groups writes the "Owner" of the group she has just created, and
// from then on only that owner (or a directory supervisor) may change it.
// A teacher sets up a project for a colleague in the program's order: group, "Owner", then the rest.
TEST(EmbeddedRights, CreatorAndOwnerManageTheGroup)
{
    // TNetworkFixture logs in as many users as needed against one network; each LoginAs returns
    // its own NDK.
    TNetworkFixture net;
    auto creator = net.LoginAs(kOtherTeacher);
    const QString group = kProjects + QStringLiteral("\\Theater");
    creator->CreateGroup(kProjects, QStringLiteral("Theater"));
    // The creator writes Owner right after CreateGroup, while she may still write the new group.
    creator->SetFieldValue(group, QStringLiteral("Owner"), kLehrer1);
    // She can still write Description and add a member after naming lehrer1 as owner.
    creator->SetFieldValue(group, QStringLiteral("Description"), QStringLiteral("angelegt von lehrer2"));
    creator->AddGroupMember(group, kLehrer1);
    EXPECT_EQ(creator->GetFieldValue(group, QStringLiteral("Owner")), kLehrer1);

    auto pupil = net.LoginAs(kPupil);
    // The pupil is neither the creator nor the owner, so all three of these calls must throw.
    EXPECT_THROW(pupil->SetFieldValue(group, QStringLiteral("Description"), QStringLiteral("x")), EVelmoraError);
    EXPECT_THROW(pupil->AddGroupMember(group, kSchueler1), EVelmoraError);
    EXPECT_THROW(pupil->DeleteEntry(group), EVelmoraError);

    // lehrer1, now named as owner, can change the description and the members.
    auto owner = net.LoginAs(kTeacher);
    owner->SetFieldValue(group, QStringLiteral("Description"), QStringLiteral("Theater-AG"));
    owner->AddGroupMember(group, kSchueler1);
    // The creator can still delete the group after ownership has passed to lehrer1.
    creator->DeleteEntry(group);
}

// C for this folder only makes folders in it but not inside the folders below; the same right
// given through the controls is an ordinary assignment and reaches below.
TEST(EmbeddedRights, FolderOnlyRightsStayOnTheirFolderUntilGivenThroughTheControls)
{
    QByteArray school = SmallSchool();
    const QByteArray from = R"("Schueler.SCHULE": "RF"}},)";
    // The ASSERT guarantees that the replace below edits exactly one place in the seed, so the
    // C-for-this-folder-only assignment lands on a single folder's trustees.
    ASSERT_EQ(school.count(from), 1);
    school.replace(from, R"("Schueler.SCHULE": "RF"}, "thisFolderOnly": {"lehrer2.Lehrer.SCHULE": "C"}},)");
    // The fixture logs in as kAdmin and builds the network from the edited seed.
    TNetworkFixture net(kAdmin, school);
    auto teacher = net.LoginAs(kOtherTeacher);
    // C on Projekte itself is enough to make a folder directly inside it.
    teacher->Backend().ForceDirectories(kProjectsFolder + QStringLiteral("\\Neu"));
    const QString inside = kChorFolder + QStringLiteral("\\Tief");
    try {
        // Tief would go inside Chor, a folder below Projekte, where the folder-only C does not
        // reach.
        teacher->Backend().ForceDirectories(inside);
        ADD_FAILURE() << "not refused";
    } catch (const ERefusedError& e) {
        EXPECT_EQ(e.message(), Refused(kOtherTeacher, QStringLiteral("C"), kChorFolder));
    }
    // The admin grants C on Projekte through the folder controls. This creates an ordinary trustee
    // assignment that folders below inherit.
    FolderEntry(net.NDK->Backend(), kProjectsFolder)->Trustees()->Add(kLehrer2, 0)->Rights()->SetCreate(true);
    teacher->Backend().ForceDirectories(inside);
    // The same ForceDirectories call now succeeds, and the folder exists.
    EXPECT_TRUE(teacher->FolderExists(inside));
}

} // namespace
