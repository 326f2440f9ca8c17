// SPDX-License-Identifier: GPL-3.0-or-later
// Projects a create or delete left half done: a delete the directory would stop is refused before
// anything changes.
#include "tests/backends/Suite.h"
#include "tests/backends/Window.h"

#include "main/ProjectOps.h"
#include "settings/Settings.h"
#include "tests/pages/FailingNetwork.h"

#include <QFileInfo>
#include <string_view>

namespace {

const QString kProjectRoot = QStringLiteral("\\\\SRV1\\DATA\\Projekte");

// The school with an empty folder for Theater, whose members have the group's rights on it.
QByteArray TheaterSchool()
{
    QByteArray school = School();
    school.replace(R"({"path": "Projekte/Leer",)",
                   R"({"path": "Projekte/Theater", "owner": "lehrer2.Lehrer.SCHULE", "flags": "+DI +RI",
         "spaceLimit": 4096, "trustees": {"Theater.Projekte.SCHULE": "RWECMF"}},
        {"path": "Projekte/Leer",)");
    return school;
}

// A network whose file servers stop answering once the create has made the project's folder (a
// file server stopped), until Back: every look at the volumes fails as an unreachable server's.
class TFilesGoneAfterFolder : public TWrappedNetwork
{
public:
    using TWrappedNetwork::TWrappedNetwork;
    void ForceDirectories(const QString& path) override
    {
        m_inner->ForceDirectories(path);
        *m_gone = true;
    }
    std::unique_ptr<INWVolAdm> CreateVolAdm() override
    {
        return std::make_unique<TVolAdm>(m_inner->CreateVolAdm(), m_gone);
    }
    std::optional<TFolderItem> FindItem(const QString& path) const override
    {
        Check(m_gone);
        return m_inner->FindItem(path);
    }
    QList<TFolderItem> ListFolder(const QString& path) const override
    {
        Check(m_gone);
        return m_inner->ListFolder(path);
    }
    void Back() { *m_gone = false; }

private:
    using TGone = std::shared_ptr<bool>;
    static void Check(const TGone& gone)
    {
        if (*gone)
            throw EVelmoraError(QStringLiteral("Dateiserver nicht erreichbar (Testfehler)"));
    }
    class TVolAdm : public INWVolAdm
    {
    public:
        TVolAdm(std::unique_ptr<INWVolAdm> inner, TGone gone)
            : m_inner(std::move(inner))
            , m_gone(std::move(gone))
        {
        }
        QString FullName() const override { return m_inner->FullName(); }
        void SetFullName(const QString& serverVolume) override { m_inner->SetFullName(serverVolume); }
        std::unique_ptr<INWFolderEntry> FindEntry(const QString& path) override
        {
            Check(m_gone);
            return m_inner->FindEntry(path);
        }

    private:
        std::unique_ptr<INWVolAdm> m_inner;
        TGone m_gone;
    };
    TGone m_gone = std::make_shared<bool>(false);
};

class HalfMade : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        ResetSettings();
    }
    void TearDown() override { ResetSettings(); }

    QString Folder(const QString& name) const { return kProjectRoot + QLatin1Char('\\') + name; }
    // The settings of a start-up as the user, who manages projects.
    void LogIn(const QString& dottedUser)
    {
        TSettings& s = Settings();
        s.ProjectsOU = N("Projekte");
        s.ProjectRoot = kProjectRoot;
        s.FolderFlags = QStringLiteral("+DI +RI");
        s.CanManageProjects = true;
        s.LoginName = Session(dottedUser)->DNToFullName(dottedUser);
    }
    QString Create(TNDK& ndk, const QString& name)
    {
        return CreateProject(
            ndk, name, Settings().LoginName, 2048, [](int) {}, [](const QString&) {});
    }
};

// A member with E and M on the folder who may write the group but not delete it (the owner on
// the LDAP server, whose rule lets only teachers delete; the right W without D on the container
// in the embedded directory and on Active Directory, where the delegation lets him write every
// group there and delete none): nothing is removed, neither the folder nor its trustees, owner,
// flags and limit.
TEST_P(HalfMade, DeleteRefusedByTheDirectoryChangesNothing)
{
    QByteArray school = TheaterSchool();
    if (GetParam().Name == std::string_view("Ldap"))
        school.replace(R"("Theater", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"})",
                       R"("Theater", "class": "Group", "attributes": {"Owner": "Anton.5a.Schueler.SCHULE"})");
    else
        school.replace(R"("entryTrustees": {"Lehrer.SCHULE": "C"})",
                       R"("entryTrustees": {"Lehrer.SCHULE": "C", "Anton.5a.Schueler.SCHULE": "W"})");
    ASSERT_NE(school, TheaterSchool());
    TRig& rig = Open(school);
    ASSERT_TRUE(QFileInfo::exists(rig.LocalFolder(Folder(QStringLiteral("Theater")))));
    const QStringList before = rig.State();
    auto ndk = Session(QStringLiteral("Anton.5a.Schueler.SCHULE"));
    const QString text
        = Refusal([&] { DeleteProject(*ndk, N("Projekte\\Theater"), Folder(QStringLiteral("Theater"))); });
    EXPECT_TRUE(text.contains(QStringLiteral("Theater"))) << text.toStdString();
    EXPECT_EQ(rig.State(), before);
}

// The check before a delete lets through whom the directory lets delete the group: the owner by
// her right on the group itself, the administrator by her container's rights on the whole school
// (on Active Directory a right of a group she is in).
TEST_P(HalfMade, DeleteAllowedByTheDirectoryGoesThrough)
{
    for (const QString& user : {kOtherTeacher, kAdminUser}) {
        SCOPED_TRACE(user.toStdString());
        TRig& rig = Open(TheaterSchool());
        const QString folder = Folder(QStringLiteral("Theater"));
        DeleteProject(*Session(user), N("Projekte\\Theater"), folder);
        EXPECT_FALSE(rig.Exists(N("Projekte\\Theater")));
        EXPECT_FALSE(QFileInfo::exists(rig.LocalFolder(folder)));
    }
}

// A delete stopped at the folder after the group was marked, by a folder that cannot go (a file
// in it) or by protection that cannot be lifted: the group gets its description back and the
// folder its protection, so that no start takes it for an interrupted delete.
TEST_P(HalfMade, ADeleteStoppedAtTheFolderLeavesTheProjectAsItWas)
{
    TRig& rig = Open();
    LogIn(kTeacher);
    const QStringList before = rig.State();
    const struct
    {
        const char* name;
        QSet<QString> failures;
    } cases[] = {
        {"a file in the folder", {}},
        {"the protection cannot be lifted", {QStringLiteral("Folder.SetRenameInhibit")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto network = std::make_shared<TFailingNetwork>(Rig->Login(kTeacher));
        network->Failures->Names = c.failures;
        TNDK ndk(network);
        EXPECT_FALSE(
            Refusal([&] { DeleteProject(ndk, N("Projekte\\Chor"), Folder(QStringLiteral("Chor"))); }).isEmpty());
        EXPECT_EQ(rig.State(), before);
        EXPECT_EQ(FinishInterruptedProjects(*Session(kTeacher)), QList<TIncompleteProject> {});
    }
}

// The answer to the group add is lost: the group is there all the same. When the directory
// answers again, the create takes the group back and says so; when it does not, the message says
// the project may be half made and the next start names it.
TEST_P(HalfMade, CreateWhoseAddAnswerIsLostTakesTheGroupBackOrSaysWhatMayBeLeft)
{
    TRig& rig = Open();
    LogIn(kTeacher);
    const QStringList before = rig.State();
    const struct
    {
        const char* name;
        QSet<QString> failures;
        QString says;
    } cases[] = {
        {"directory answers again", {QStringLiteral("Groups.Add:lost")}, QStringLiteral(" trotzdem angelegt.")},
        {"directory gone",
         {QStringLiteral("Groups.Add:lost"), QStringLiteral("Dir.SetFullName")},
         QStringLiteral("Das Projekt Neu ist vielleicht halb angelegt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto network = std::make_shared<TFailingNetwork>(Rig->Login(kTeacher));
        network->Failures->Names = c.failures;
        TNDK ndk(network);
        ndk.AddTrusteeDelayMs = 0;
        const QString text = Refusal([&] { Create(ndk, QStringLiteral("Neu")); });
        EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("die Gruppe Neu.Projekte.SCHULE"), Qt::CaseInsensitive))
            << text.toStdString();
        if (c.failures.size() > 1) {
            const QList<TIncompleteProject> left = FinishInterruptedProjects(*Session(kTeacher));
            ASSERT_EQ(left.size(), 1);
            EXPECT_EQ(left.first().Name, QStringLiteral("Neu"));
            Session(kAdminUser)->DeleteEntry(N("Projekte\\Neu"));
        }
        EXPECT_EQ(rig.State(), before);
    }
}

// The file server gone once the folder is made: the undo can neither look at the folder nor
// remove it, so the group stays with its marker and the message says what is left; once the
// server is back, the next start takes back folder and group. (The group gone and the folder left
// would be a folder no start names.)
TEST_P(HalfMade, CreateWhoseFileServerGoesAwayIsTakenBackAtTheNextStart)
{
    TRig& rig = Open();
    LogIn(kTeacher);
    const QStringList before = rig.State();
    auto network = std::make_shared<TFilesGoneAfterFolder>(Rig->Login(kTeacher));
    TNDK ndk(network);
    ndk.AddTrusteeDelayMs = 0;
    const QString text = Refusal([&] { Create(ndk, QStringLiteral("Neu")); });
    EXPECT_TRUE(text.section(QStringLiteral("Nicht rückgängig gemacht werden konnte:"), 1)
                    .contains(QStringLiteral("der Projektordner ") + Folder(QStringLiteral("Neu"))))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(NextStartMendsText())) << text.toStdString();
    ASSERT_TRUE(rig.Exists(N("Projekte\\Neu")));
    network->Back();
    EXPECT_EQ(FinishInterruptedProjects(*Session(kTeacher)), QList<TIncompleteProject> {});
    EXPECT_EQ(rig.State(), before);
}

// A create or delete killed after any of its steps: the next start of the same user takes the
// create back or finishes the delete, so that the network holds the project whole or not at all.
TEST_P(HalfMade, KilledCreateAndDeleteAreFinishedOrTakenBackAtTheNextStart)
{
    TRig& rig = Open();
    LogIn(kTeacher);
    const QStringList before = rig.State();
    for (const bool deleting : {false, true}) {
        for (int step = 0;; ++step) {
            SCOPED_TRACE((deleting ? "delete killed after step " : "create killed after step ") + std::to_string(step));
            const QString name = QStringLiteral("P%1").arg(step);
            if (deleting)
                Create(*Session(kTeacher), name);
            const QStringList complete = rig.State();
            auto network = std::make_shared<TFailingNetwork>(Rig->Login(kTeacher));
            network->Failures->KillAfter = step;
            TNDK killed(network);
            killed.AddTrusteeDelayMs = 0;
            bool finished = true;
            try {
                if (deleting)
                    DeleteProject(killed, N(QStringLiteral("Projekte\\") + name), Folder(name));
                else
                    Create(killed, name);
            } catch (const std::exception&) {
                finished = false;
            }
            const QList<TIncompleteProject> left = FinishInterruptedProjects(*Session(kTeacher));
            if (!deleting && step <= 1) {
                // Killed between the add (step 0: before its answer) and the marker: a bare group,
                // named but left.
                ASSERT_EQ(left.size(), 1);
                EXPECT_EQ(left.first().Name, name);
                Session(kAdminUser)->DeleteEntry(N(QStringLiteral("Projekte\\") + name));
            } else {
                EXPECT_EQ(left, QList<TIncompleteProject> {});
            }
            const QStringList after = rig.State();
            if (finished) {
                if (!deleting)
                    DeleteProject(*Session(kTeacher), N(QStringLiteral("Projekte\\") + name), Folder(name));
                EXPECT_EQ(rig.State(), before);
                break;
            }
            ASSERT_LT(step, 40) << "the steps never end";
            EXPECT_TRUE(after == before || (deleting && after == complete));
            if (deleting && after == complete)
                DeleteProject(*Session(kTeacher), N(QStringLiteral("Projekte\\") + name), Folder(name));
            ASSERT_EQ(rig.State(), before);
        }
    }
}

// The window's start mends the user's own interrupted create before it lists the projects.
TEST_P(HalfMade, TheWindowsStartTakesBackTheUsersInterruptedCreate)
{
    TRig& rig = Open();
    LogIn(kTeacher);
    const QStringList before = rig.State();
    auto network = std::make_shared<TFailingNetwork>(Rig->Login(kTeacher));
    network->Failures->KillAfter = 5; // the group marked, its folder made
    TNDK killed(network);
    killed.AddTrusteeDelayMs = 0;
    Refusal([&] { Create(killed, QStringLiteral("Halb")); });
    ASSERT_NE(rig.State(), before);
    MessageRecorder messages;
    TWindow t(rig.Tree(), rig.Login(kTeacher));
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_EQ(Texts(t.W->LBProjekte), QStringList {QStringLiteral("Chor")});
    EXPECT_EQ(rig.State(), before);
}

} // namespace

VELMORA_BACKEND_ROWS(HalfMade);
