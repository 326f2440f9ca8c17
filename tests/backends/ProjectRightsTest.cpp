// SPDX-License-Identifier: GPL-3.0-or-later
// Teachers create projects in the projects folder and manage their own project folders, but their
// rights there do not reach into colleagues' project folders: C on the projects folder holds for
// that folder only, and a folder's owner (and its creator until someone else hands it on) holds A
// on it. Checked on every backend, since the file servers look the directory's users up.
#include "tests/backends/Suite.h"

#include "main/ProjectOps.h"
#include "main/ProjectRules.h"
#include "settings/Settings.h"
#include "tests/backends/Window.h"

namespace {

// The school with the rights of the demo: teachers R F on the projects folder, inherited, and C
// there only; Chor's folder is lehrer1's.
QByteArray SchoolWithOwnFolders()
{
    QByteArray school = School();
    const std::pair<const char*, const char*> changes[] = {
        {R"("Lehrer.SCHULE": "RFA", "lehrer1.Lehrer.SCHULE": "C",)", R"("Lehrer.SCHULE": "RF",)"},
        {R"("Schueler.SCHULE": "RF"}},)", R"("Schueler.SCHULE": "RF"}, "thisFolderOnly": {"Lehrer.SCHULE": "C"}},)"},
    };
    for (const auto& [from, to] : changes) {
        EXPECT_EQ(school.count(from), 1) << from;
        school.replace(from, to);
    }
    return school;
}

const QString kProjectRoot = QStringLiteral("\\\\SRV1\\DATA\\Projekte");

class FolderRights : public BackendTest
{
protected:
    // The settings a session of the user has after the start-up.
    void LogIn(TNDK& ndk)
    {
        ResetSettings();
        TSettings& s = Settings();
        s.ProjectsOU = N("Projekte");
        s.ProjectRoot = kProjectRoot;
        s.FolderFlags = QStringLiteral("+DI +RI");
        s.LoginName = ndk.GetLoginName(1);
        s.CanManageProjects = MayManageProjects(ndk.EffectiveRights(kProjectRoot));
    }
    void TearDown() override { ResetSettings(); }

    static void Create(TNDK& ndk, const QString& name, const QString& owner)
    {
        CreateProject(
            ndk, name, owner, 2048, [](int) {}, [](const QString&) {});
    }
};

// In the program's order: create (for herself and for a colleague), change limit and owner, delete.
TEST_P(FolderRights, TeacherCreatesAndManagesHerOwnProjects)
{
    Open(SchoolWithOwnFolders());
    auto teacher = Session(kTeacher);
    LogIn(*teacher);
    EXPECT_TRUE(Settings().CanManageProjects);
    const QString folder = kProjectRoot + QStringLiteral("\\Eigen");
    const QString group = N("Projekte\\Eigen");
    Create(*teacher, QStringLiteral("Eigen"), kTeacher);
    teacher->SetSpaceLimit(folder, 4096);
    EXPECT_EQ(teacher->GetSpaceLimit(folder), 4096);
    EXPECT_NO_THROW(teacher->SetFolderOwner(folder, N("Lehrer\\lehrer1")));
    EXPECT_NO_THROW(DeleteProject(*teacher, group, folder));
    EXPECT_FALSE(teacher->FolderExists(folder));

    // Made for a colleague: the creator finishes the set-up; the colleague manages and deletes it.
    if (!Rig->GivesFoldersAway())
        GTEST_SKIP() << "the file server lets only a privileged login make a colleague a folder's owner";
    Create(*teacher, QStringLiteral("Fuer_B"), kOtherTeacher);
    const QString forColleague = kProjectRoot + QStringLiteral("\\Fuer_B");
    EXPECT_EQ(teacher->GetSpaceLimit(forColleague), 2048);
    auto colleague = Session(kOtherTeacher);
    LogIn(*colleague);
    colleague->SetSpaceLimit(forColleague, 0);
    EXPECT_NO_THROW(DeleteProject(*colleague, N("Projekte\\Fuer_B"), forColleague));
}

// lehrer2 with her own session aimed at lehrer1's project folder: every change is refused by the
// file server and leaves everything as it was.
TEST_P(FolderRights, ColleaguesProjectFolderIsRefusedWithNothingChanged)
{
    TRig& rig = Open(SchoolWithOwnFolders());
    const QString chor = kProjectRoot + QStringLiteral("\\Chor");
    const QString lehrer2 = N("Lehrer\\lehrer2");
    const struct
    {
        const char* name;
        std::function<void(TNDK&)> call;
    } cases[] = {
        {"sets the limit", [&](TNDK& n) { n.SetSpaceLimit(chor, 0); }},
        {"makes herself owner", [&](TNDK& n) { n.SetFolderOwner(chor, lehrer2); }},
        {"makes a folder inside", [&](TNDK& n) { n.Backend().ForceDirectories(chor + QStringLiteral("\\Neu")); }},
        {"makes herself trustee", [&](TNDK& n) { n.AddTrustee(chor, lehrer2, QStringLiteral("RWCEMF")); }},
        {"lifts the protection", [&](TNDK& n) { n.SetFolderFlags(chor, QStringLiteral("-DI -RI")); }},
        {"deletes it", [&](TNDK& n) { n.DeleteFolder(chor); }},
    };
    auto colleague = Session(kOtherTeacher);
    EXPECT_EQ(colleague->EffectiveRights(chor), QStringLiteral("R----F-"));
    const QStringList before = rig.State();
    for (const auto& c : cases) {
        const QString refusal = Refusal([&] { c.call(*colleague); });
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("Zugriff verweigert")))
            << c.name << ": " << refusal.toStdString();
        EXPECT_EQ(rig.State(), before) << c.name;
    }
}

// The creator's say ends once the colleague she made the project for hands it on.
TEST_P(FolderRights, CreatorLosesTheFolderWhenItsOwnerHandsItOn)
{
    Open(SchoolWithOwnFolders());
    if (!Rig->GivesFoldersAway())
        GTEST_SKIP() << "the file server lets only a privileged login make a colleague a folder's owner";
    auto teacher = Session(kTeacher);
    LogIn(*teacher);
    Create(*teacher, QStringLiteral("Weiter"), kOtherTeacher);
    const QString folder = kProjectRoot + QStringLiteral("\\Weiter");
    auto colleague = Session(kOtherTeacher);
    colleague->SetFolderOwner(folder, N("DIENSTE\\ADMIN"));
    EXPECT_TRUE(Refusal([&] { teacher->SetSpaceLimit(folder, 0); }).startsWith(QStringLiteral("Zugriff verweigert")));
    EXPECT_TRUE(Refusal([&] { colleague->SetSpaceLimit(folder, 0); }).startsWith(QStringLiteral("Zugriff verweigert")));
}

VELMORA_BACKEND_ROWS(FolderRights);

class Administrators : public BackendTest
{
};

// With "Admins" in the settings, membership in that group decides who sees every project and may
// delete any; "ADMIN" or "DIENSTE" in a name then counts for nothing. The window starts as each
// user and lists what that user sees.
TEST_P(Administrators, TheGroupDecidesInsteadOfTheName)
{
    TRig& rig = Open();
    auto admin = Session(kAdminUser);
    admin->CreateGroup(N("DIENSTE"), QStringLiteral("Verwaltung"));
    admin->AddGroupMember(N("DIENSTE\\Verwaltung"), N("Lehrer\\lehrer2"));
    const QString byGroup = QStringLiteral("Admins=Verwaltung.DIENSTE.SCHULE\r\n");
    const QStringList all {QStringLiteral("Chor"), QStringLiteral("Theater")};
    const struct
    {
        QString user;
        QString settings;
        QStringList projects;
        bool administers;
    } cases[] = {
        {kAdminUser, {}, all, true},
        {kOtherTeacher, {}, {QStringLiteral("Theater")}, false},
        {kOtherTeacher, byGroup, all, true},
        {kAdminUser, byGroup, {QStringLiteral("keine Projekte")}, false},
        {kTeacher, byGroup, {QStringLiteral("Chor")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.user + QLatin1Char(' ') + c.settings).toStdString());
        MessageRecorder messages;
        TWindow t(rig.Tree(), rig.Login(c.user), c.settings);
        EXPECT_EQ(Texts(t.W->LBProjekte), c.projects);
        EXPECT_EQ(Settings().AdministersProjects, c.administers);
        EXPECT_EQ(Settings().SeeAllProjects, c.administers);
        EXPECT_EQ(messages.texts(), QStringList());
    }
}

// A group that is not there stops the start-up with a message naming the setting, rather than
// quietly making nobody or everybody an administrator.
TEST_P(Administrators, AMissingGroupIsNamed)
{
    TRig& rig = Open();
    MessageRecorder messages;
    TWindow t(rig.Tree(), rig.Login(kAdminUser), QStringLiteral("Admins=Fehlt.DIENSTE.SCHULE\r\n"));
    EXPECT_FALSE(Settings().AdministersProjects);
    EXPECT_TRUE(messages.texts().join(QLatin1Char('|')).contains(QStringLiteral("\"Admins\"")))
        << messages.texts().join(QLatin1Char('|')).toStdString();
}

VELMORA_BACKEND_ROWS(Administrators);

} // namespace
