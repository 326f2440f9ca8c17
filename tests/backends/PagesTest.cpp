// SPDX-License-Identifier: GPL-3.0-or-later
// The pages' flows on the real main window, on every backend: create, change, delete, members,
// names the program refuses, and a create that fails half way.
#include "tests/backends/Suite.h"
#include "tests/backends/Window.h"

#include "directory/OUBrowser_U.h"
#include "main/FProjekt.h"
#include "main/PageLoesch.h"
#include "main/PageMitglied.h"
#include "main/PageNeu.h"
#include "main/PageOwner.h"
#include "main/ProjectRules.h"
#include "platform/network/controls/NWClient.h"
#include "platform/network/controls/NWDir.h"
#include "settings/Settings.h"
#include "tests/pages/FailingNetwork.h"
#include "tests/support/MessageRecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const QString kProjectRoot = QStringLiteral("\\\\SRV1\\DATA\\Projekte");

QString Folder(const QString& name)
{
    return kProjectRoot + QLatin1Char('\\') + name;
}

void ClickRow(QListWidget* list, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(found.first()).center());
}

// Clicks the node of the member page's tree that stands for the container (a full name).
void ClickContainer(QTreeWidget* tree, const QString& container)
{
    QTreeWidgetItem* node = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == container)
            node = *it;
    }
    ASSERT_TRUE(node) << container.toStdString();
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
}

class Pages : public BackendTest
{
protected:
    std::unique_ptr<TWindow> Window(const QString& user)
    {
        return std::make_unique<TWindow>(Rig->Tree(), Rig->Login(user));
    }
    embedded::TFolderInfo FolderInfo(const QString& name) { return Rig->FolderInfo(Folder(name)); }
    bool FolderExists(const QString& name) { return QFileInfo::exists(Rig->LocalFolder(Folder(name))); }
};

// Self-owned or for a colleague: exactly one member (the owner), the owner's folder with the
// group as trustee, listed and catalogued.
TEST_P(Pages, CreateAProject)
{
    TRig& rig = Open();
    const struct
    {
        const char* name;
        QString owner; // empty: the creator
    } cases[] = {{"Mathe_AG", {}}, {"Physik", N("Lehrer\\lehrer2")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // See GivesFoldersAway.
        if (!c.owner.isEmpty() && !rig.GivesFoldersAway())
            continue;
        const QString name = QString::fromLatin1(c.name);
        MessageRecorder messages;
        TWindow t(rig.Tree(), rig.Login(kTeacher));
        ASSERT_TRUE(t.Exposed);
        EXPECT_TRUE(Settings().CanManageProjects);
        TProjektNeuPage& p = *t.W->tsProjektNeu;
        t.FillNew(name);
        if (!c.owner.isEmpty()) {
            ClickBox(p.chOwner);
            TouBrowser::AnswerNext(c.owner);
            QTest::mouseClick(p.spOwner, Qt::LeftButton);
        }
        p.SpSpace->setValue(50);
        t.Create(messages);
        EXPECT_EQ(messages.texts().size(), 1) << messages.lastText().toStdString();

        const QString owner = c.owner.isEmpty() ? N("Lehrer\\lehrer1") : c.owner;
        const QString group = N(QStringLiteral("Projekte\\") + name);
        const std::optional<TGroupFacts> facts = rig.Group(group);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->Owner, owner);
        EXPECT_EQ(facts->Description, ProjectDescription(QDate::currentDate(), QStringLiteral("lehrer1")));
        EXPECT_EQ(facts->Members, QStringList {owner});
        const embedded::TFolderInfo folder = FolderInfo(name);
        EXPECT_EQ(folder.Owner, owner);
        EXPECT_TRUE(folder.DeleteInhibit);
        EXPECT_TRUE(folder.RenameInhibit);
        EXPECT_EQ(folder.SpaceLimit, 50 * 1024);
        EXPECT_EQ(rig.TrusteeRights(Folder(name), group),
                  quint16(NWRightRead | NWRightWrite | NWRightErase | NWRightCreate | NWRightModify | NWRightFileScan));
        EXPECT_TRUE(Texts(t.W->LBProjekte).contains(name));
        EXPECT_EQ(t.W->CurrentGroup, group);
        EXPECT_TRUE(bool(t.W->ProjectList.Find(name)));
        // The owner reaches the folder through the group.
        EXPECT_EQ(Session(owner == N("Lehrer\\lehrer1") ? kTeacher : kOtherTeacher)->EffectiveRights(Folder(name)),
                  QStringLiteral("RWCEMFA"));
    }
}

TEST_P(Pages, ChangeOwnerAndLimit)
{
    TRig& rig = Open();
    const QStringList before = rig.State();
    MessageRecorder messages;
    TWindow t(rig.Tree(), rig.Login(kTeacher));
    TFProjekt& w = *t.W;
    ClickRow(w.LBProjekte, QStringLiteral("Chor"));
    w.PageControl1->setCurrentWidget(w.tsOwner);
    TOwnerPage& p = *w.tsOwner;
    EXPECT_EQ(p.laChangeProject->text(), QStringLiteral("Chor"));
    TouBrowser::AnswerNext(N("Lehrer\\lehrer2"));
    QTest::mouseClick(p.spChangeOwner, Qt::LeftButton);
    EXPECT_EQ(p.edChangeOwner->text(), kOtherTeacher);
    p.spChangeSpace->setValue(30);
    messages.answer(TModalResult::Yes);
    QTest::mouseClick(p.buChangeOwner, Qt::LeftButton);
    // The teacher gives her project away: she is asked once.
    ASSERT_GE(messages.shown().size(), 1);
    EXPECT_TRUE(messages.texts().first().contains(QStringLiteral("Sie können das Projekt danach nicht mehr ändern")))
        << messages.texts().first().toStdString();
    if (!rig.GivesFoldersAway()) {
        // The file server refuses: the refusal is shown, and the project stays as it was, without
        // the member added for the hand-over, with its owner in the list and its limit.
        ASSERT_EQ(messages.shown().size(), 2);
        EXPECT_EQ(messages.shown().last().type, TMsgDlgType::Error);
        EXPECT_TRUE(messages.lastText().contains(QStringLiteral("Zugriff verweigert")))
            << messages.lastText().toStdString();
        EXPECT_EQ(rig.State(), before);
        EXPECT_EQ(w.ProjectList.Find(QStringLiteral("Chor"))->OwnerName, QStringLiteral("lehrer1"));
        EXPECT_EQ(w.tsProjMitglied->LBMember->count(), 2);
        return;
    }
    ASSERT_EQ(messages.shown().size(), 1);

    const std::optional<TGroupFacts> facts = rig.Group(N("Projekte\\Chor"));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->Owner, N("Lehrer\\lehrer2"));
    // The previous owner stays a member.
    EXPECT_EQ(facts->Members, (QStringList {N("Lehrer\\lehrer1"), N("Lehrer\\lehrer2"), N("Schueler\\5a\\schueler1")}));
    EXPECT_EQ(FolderInfo(QStringLiteral("Chor")).Owner, N("Lehrer\\lehrer2"));
    EXPECT_EQ(FolderInfo(QStringLiteral("Chor")).SpaceLimit, 30 * 1024);
    EXPECT_EQ(w.ProjectList.Find(QStringLiteral("Chor"))->OwnerName, QStringLiteral("lehrer2"));
    EXPECT_EQ(Texts(w.tsProjMitglied->LBMember),
              (QStringList {kTeacher, kOtherTeacher, QStringLiteral("schueler1.5a.Schueler.SCHULE")}));
}

// A project made and deleted again leaves the directory as it was, and no folder.
TEST_P(Pages, CreateAndDeleteAProject)
{
    TRig& rig = Open();
    const QStringList before = rig.DirectoryState();
    MessageRecorder messages;
    TWindow t(rig.Tree(), rig.Login(kTeacher));
    t.FillNew(QStringLiteral("Neu"));
    t.Create(messages);
    ASSERT_TRUE(rig.Exists(N("Projekte\\Neu")));
    ASSERT_TRUE(FolderExists(QStringLiteral("Neu")));
    TFProjekt& w = *t.W;
    w.PageControl1->setCurrentWidget(w.tsProjLoesch);
    EXPECT_EQ(w.tsProjLoesch->EdLoesch->text(), QStringLiteral("Neu"));
    messages.clear();
    messages.answer(TModalResult::Yes);
    QTest::mouseClick(w.tsProjLoesch->BuLoesch, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList {DeleteProjectQuestion(QStringLiteral("Neu"))});
    EXPECT_FALSE(rig.Exists(N("Projekte\\Neu")));
    EXPECT_FALSE(FolderExists(QStringLiteral("Neu")));
    EXPECT_EQ(rig.DirectoryState(), before);
    // A teacher's list shows her own projects.
    EXPECT_EQ(Texts(w.LBProjekte), QStringList {QStringLiteral("Chor")});
}

TEST_P(Pages, AddAndRemoveMembers)
{
    TRig& rig = Open();
    MessageRecorder messages;
    TWindow t(rig.Tree(), rig.Login(kTeacher));
    TFProjekt& w = *t.W;
    ClickRow(w.LBProjekte, QStringLiteral("Chor"));
    w.PageControl1->setCurrentWidget(w.tsProjMitglied);
    TProjMitgliedPage& page = *w.tsProjMitglied;
    ClickContainer(page.tvAuswahl, N("Schueler\\5a"));
    EXPECT_EQ(Texts(page.lbAuswahl),
              (QStringList {QStringLiteral("Anton"), QStringLiteral("Bert"), QStringLiteral("schueler1"),
                            QStringLiteral("zora")}));
    ClickRow(page.lbAuswahl, QStringLiteral("Anton"));
    ClickRow(page.lbAuswahl, QStringLiteral("zora"), Qt::ControlModifier);
    ASSERT_TRUE(page.spAdd->isEnabled());
    QTest::mouseClick(page.spAdd, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList());
    const QString chor = N("Projekte\\Chor");
    EXPECT_EQ(rig.Group(chor)->Members,
              (QStringList {N("Lehrer\\lehrer1"), N("Schueler\\5a\\Anton"), N("Schueler\\5a\\schueler1"),
                            N("Schueler\\5a\\zora")}));
    EXPECT_EQ(Texts(page.LBMember),
              (QStringList {QStringLiteral("Anton.5a.Schueler.SCHULE"), kTeacher, kPupil,
                            QStringLiteral("zora.5a.Schueler.SCHULE")}));

    // The owner stays; the others go.
    ClickRow(page.LBMember, kTeacher);
    ClickRow(page.LBMember, kPupil, Qt::ControlModifier);
    ClickRow(page.LBMember, QStringLiteral("zora.5a.Schueler.SCHULE"), Qt::ControlModifier);
    ASSERT_TRUE(page.spRemove->isEnabled());
    QTest::mouseClick(page.spRemove, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList {QStringLiteral("Der Projekteigentümer kann nicht gelöscht werden !")});
    EXPECT_EQ(rig.Group(chor)->Members, (QStringList {N("Lehrer\\lehrer1"), N("Schueler\\5a\\Anton")}));
    EXPECT_EQ(Texts(page.LBMember), (QStringList {QStringLiteral("Anton.5a.Schueler.SCHULE"), kTeacher}));
    EXPECT_EQ(Session(kPupil)->GroupMemberCount(chor), 2);
}

// The member buttons follow the directory's answer whether the user may change the group's
// members: its manager may; a colleague or a pupil who sees every project (as a member of the
// administrators' group) may not, where the directory tells; elsewhere the write decides.
TEST_P(Pages, ThePickerOffersChangesOnlyWhereTheDirectoryAllowsThem)
{
    TRig& rig = Open();
    auto admin = Session(kAdminUser);
    admin->CreateGroup(N("DIENSTE"), QStringLiteral("Verwaltung"));
    for (const char* user : {"Lehrer\\lehrer2", "Schueler\\5a\\schueler1"})
        admin->AddGroupMember(N("DIENSTE\\Verwaltung"), N(user));
    const std::pair<QString, bool> cases[] = {{kTeacher, true}, {kOtherTeacher, false}, {kPupil, false}};
    for (const auto& [user, manages] : cases) {
        SCOPED_TRACE(user.toStdString());
        MessageRecorder messages;
        TWindow t(rig.Tree(), rig.Login(user), QStringLiteral("Admins=Verwaltung.DIENSTE.SCHULE\r\n"));
        TFProjekt& w = *t.W;
        ClickRow(w.LBProjekte, QStringLiteral("Chor"));
        w.PageControl1->setCurrentWidget(w.tsProjMitglied);
        TProjMitgliedPage& page = *w.tsProjMitglied;
        ClickContainer(page.tvAuswahl, N("Schueler\\5a"));
        ClickRow(page.lbAuswahl, QStringLiteral("Anton"));
        ClickRow(page.LBMember, kPupil);
        const bool offered = manages || !rig.TellsRights();
        EXPECT_EQ(page.spAdd->isEnabled(), offered);
        EXPECT_EQ(page.spRemove->isEnabled(), offered);
        EXPECT_EQ(messages.texts(), QStringList());
    }
}

// The catalogue: the projects container's groups a user may see (all of them below DIENSTE, their
// own ones otherwise), with the owner and date of each folder; a group without folder is marked.
TEST_P(Pages, CatalogueShowsTheProjectsEachUserMaySee)
{
    TRig& rig = Open();
    const struct
    {
        QString user;
        QStringList projects;
    } cases[] = {
        {kAdminUser, {QStringLiteral("Chor"), QStringLiteral("Theater")}},
        {kTeacher, {QStringLiteral("Chor")}},
        {kOtherTeacher, {QStringLiteral("Theater")}},
        {kPupil, {QStringLiteral("keine Projekte")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        MessageRecorder messages;
        TWindow t(rig.Tree(), rig.Login(c.user));
        EXPECT_EQ(Texts(t.W->LBProjekte), c.projects);
        if (const TProjectPtr chor = t.W->ProjectList.Find(QStringLiteral("Chor"))) {
            EXPECT_EQ(chor->OwnerName, QStringLiteral("lehrer1"));
            EXPECT_EQ(FromTDateTime(chor->Created), QDateTime(QDate(2025, 9, 1), QTime(10, 30)));
            EXPECT_EQ(chor->GroupFullName, N("Projekte\\Chor"));
            EXPECT_FALSE(chor->FolderMissing);
        }
        if (const TProjectPtr theater = t.W->ProjectList.Find(QStringLiteral("Theater")))
            EXPECT_TRUE(theater->FolderMissing);
        EXPECT_EQ(messages.texts(), QStringList());
    }
}

// A second owner of a group: OpenLDAP holds it, Active Directory's managedBy and the embedded
// store hold one (the server refuses the second). Every owner sees the project and no one else; a
// hand-over says whom the new owner replaces, and replaces them all; No changes nothing.
TEST_P(Pages, EveryOwnerOfAGroupSeesItAndAHandOverReplacesThemAll)
{
    TRig& rig = Open();
    if (!rig.GivesFoldersAway())
        GTEST_SKIP() << "the file server lets only a privileged login make a colleague a folder's owner";
    const QString group = N("Projekte\\Chor");
    const QString lehrer1 = N("Lehrer\\lehrer1");
    const QString lehrer2 = N("Lehrer\\lehrer2");
    const bool severalOwners = rig.AddOwner(group, lehrer2);
    const QStringList owners = severalOwners ? QStringList {lehrer1, lehrer2} : QStringList {lehrer1};
    EXPECT_EQ(Session(kAdminUser)->GetFieldValues(group, QStringLiteral("Owner")), owners);
    for (const QString& user : {kTeacher, kOtherTeacher}) {
        SCOPED_TRACE(user.toStdString());
        MessageRecorder messages;
        TWindow t(rig.Tree(), rig.Login(user));
        const bool owner = user == kTeacher || severalOwners;
        ASSERT_EQ(Texts(t.W->LBProjekte).contains(QStringLiteral("Chor")), owner);
        if (owner) {
            ClickRow(t.W->LBProjekte, QStringLiteral("Chor"));
            EXPECT_EQ(t.W->LaOwner->text(),
                      severalOwners ? QStringLiteral("Projekteigentümer lehrer1, lehrer2")
                                    : QStringLiteral("Projekteigentümer lehrer1"));
        }
        EXPECT_EQ(messages.texts(), QStringList());
    }

    // With two owners the second hands the project to the first alone; with one, the owner to
    // her colleague.
    const QString giver = severalOwners ? kOtherTeacher : kTeacher;
    const QString taker = severalOwners ? lehrer1 : lehrer2;
    const QString question = severalOwners ? QStringLiteral("2 Eigentümer: lehrer1, lehrer2.\rlehrer1 ersetzt sie alle")
                                           : QStringLiteral("Das Projekt Chor wird an lehrer2 übergeben.");
    MessageRecorder messages;
    TWindow t(rig.Tree(), rig.Login(giver));
    TFProjekt& w = *t.W;
    ClickRow(w.LBProjekte, QStringLiteral("Chor"));
    w.PageControl1->setCurrentWidget(w.tsOwner);
    TOwnerPage& p = *w.tsOwner;
    for (const TModalResult answer : {TModalResult::No, TModalResult::Yes}) {
        SCOPED_TRACE(answer == TModalResult::Yes ? "Yes" : "No");
        messages.clear();
        TouBrowser::AnswerNext(taker);
        QTest::mouseClick(p.spChangeOwner, Qt::LeftButton);
        messages.answer(answer);
        QTest::mouseClick(p.buChangeOwner, Qt::LeftButton);
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown().first().type, TMsgDlgType::Confirmation);
        EXPECT_TRUE(messages.lastText().contains(question)) << messages.lastText().toStdString();
        EXPECT_EQ(Session(kAdminUser)->GetFieldValues(group, QStringLiteral("Owner")),
                  answer == TModalResult::Yes ? QStringList {taker} : owners);
    }
}

// The picker's tree over the directory, read at once or a level at a time: the same nodes, classes
// and person names.
TEST_P(Pages, PickerBrowsesTheDirectory)
{
    Open();
    auto ndk = Session(kTeacher);
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        TNWBrowse view;
        view.SetExpandMode(mode);
        view.SetPersonNameReader([&](const QString& fullName) {
            return PersonNameText(ndk->GetFieldValue(fullName, QStringLiteral("Surname")),
                                  ndk->GetFieldValue(fullName, QStringLiteral("Given Name")));
        });
        INWDir& dir = ndk->NWDir1();
        dir.SetFullName(N(""));
        dir.SetFilters(QStringLiteral("User,Organizational Unit,Organization"));
        view.Browse(dir);
        ASSERT_EQ(view.topLevelItemCount(), 1);
        QStringList units;
        for (int i = 0; i < view.topLevelItem(0)->childCount(); ++i)
            units << view.topLevelItem(0)->child(i)->text(0);
        EXPECT_EQ(units,
                  (QStringList {QStringLiteral("DIENSTE"), QStringLiteral("Lehrer"), QStringLiteral("Projekte"),
                                QStringLiteral("Schueler")}));
        QTreeWidgetItem* zora = view.FindEntry(N("Schueler\\5a\\ZORA"));
        ASSERT_TRUE(zora);
        EXPECT_EQ(TNWBrowse::FullNameOf(zora), N("Schueler\\5a\\zora"));
        EXPECT_EQ(TNWBrowse::ClassNameOf(zora), QStringLiteral("User"));
        EXPECT_EQ(zora->parent()->childCount(), 4);
        QTreeWidgetItem* lehrer1 = view.FindEntry(N("Lehrer\\lehrer1"));
        ASSERT_TRUE(lehrer1);
        EXPECT_EQ(view.PersonNameOf(lehrer1), QStringLiteral("Meier, Anna"));
        EXPECT_FALSE(view.FindEntry(N("Projekte\\Chor")));
    }
}

// Who sees the pages that change projects: whoever holds A on the project root.
TEST_P(Pages, ManagePagesFollowTheRightsOnTheProjectRoot)
{
    TRig& rig = Open();
    const std::pair<QString, bool> cases[] = {{kAdminUser, true}, {kTeacher, true}, {kPupil, false}};
    for (const auto& [user, manages] : cases) {
        MessageRecorder messages;
        TWindow t(rig.Tree(), rig.Login(user));
        EXPECT_EQ(Settings().CanManageProjects, manages) << user.toStdString();
        EXPECT_EQ(t.W->PageControl1->indexOf(t.W->tsProjektNeu) >= 0, manages) << user.toStdString();
        EXPECT_EQ(messages.texts(), QStringList());
    }
}

// Where the directory tells who may create a group in the projects container and change a
// group's members (AD, the embedded store), a teacher of the delegated group may create and the
// manager of Chor may change it, her colleague and a pupil may not; elsewhere the write decides.
TEST_P(Pages, TheDirectorySaysWhoMayCreateAndChangeAProjectGroup)
{
    TRig& rig = Open();
    const struct
    {
        QString user;
        bool creates;
        bool changesChor;
    } cases[] = {{kTeacher, true, true}, {kOtherTeacher, true, false}, {kPupil, false, false}};
    const auto told = [&](bool may) { return rig.TellsRights() ? std::optional<bool>(may) : std::nullopt; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        const std::unique_ptr<TNDK> session = Session(c.user);
        const std::optional<bool> answer = session->MayCreateEntry(N("Projekte"), QStringLiteral("Group"));
        EXPECT_EQ(answer, told(c.creates));
        EXPECT_EQ(MayManageProjects(QStringLiteral("RWCEMFA"), answer), c.creates || !answer.has_value());
        EXPECT_EQ(session->MayWriteAttribute(N("Projekte\\Chor"), QStringLiteral("Member")), told(c.changesChor));
    }
}

// Names with directory, filter or path meaning never reach the network: the program refuses them
// and nothing changes anywhere.
TEST_P(Pages, HostileProjectNamesAreRefusedBeforeAnythingIsMade)
{
    TRig& rig = Open();
    const QStringList before = rig.State();
    MessageRecorder messages;
    TWindow t(rig.Tree(), rig.Login(kTeacher));
    for (const QString& name :
         {QStringLiteral("a,b"), QStringLiteral("cn=x"), QStringLiteral("a+b"), QStringLiteral("a\\b"),
          QStringLiteral("a\"b"), QStringLiteral("<a>"), QStringLiteral("a;b"), QStringLiteral("#a"),
          QStringLiteral(" a"), QStringLiteral("a "), QStringLiteral("Müller"), QStringLiteral("a*"),
          QStringLiteral("Chor,ou=Lehrer"), QStringLiteral("..")}) {
        SCOPED_TRACE(name.toStdString());
        messages.clear();
        t.FillNew(QString());
        t.W->tsProjektNeu->EdNeu->setText(name);
        messages.answer(TModalResult::Yes);
        t.W->tsProjektNeu->BuNeuClick();
        EXPECT_EQ(messages.texts(), QStringList {InvalidProjectNameText()});
        EXPECT_EQ(rig.State(), before);
    }
    EXPECT_EQ(Texts(t.W->LBProjekte), QStringList {QStringLiteral("Chor")});
}

// A create that fails after its group was made takes back all it made: the group and the folder
// are gone, everything is as before. lehrer2 may make groups but no folders in the project root;
// the other failures come from a network that fails on demand.
TEST_P(Pages, CreateFailingHalfWayLeavesNothing)
{
    TRig& rig = Open();
    const QString group = N("Projekte\\Neu");
    const struct
    {
        const char* name;
        QString user;
        QString failing; // empty: the file server refuses the folder
    } cases[] = {
        {"folder refused", kOtherTeacher, {}},
        {"Owner", kTeacher, QStringLiteral("Entry.SetFieldValue:Owner")},
        {"Description", kTeacher, QStringLiteral("Entry.SetFieldValue:Description")},
        {"folder", kTeacher, QStringLiteral("ForceDirectories")},
        {"flags", kTeacher, QStringLiteral("Folder.SetDeleteInhibit")},
        {"folder owner", kTeacher, QStringLiteral("Folder.SetOwner")},
        {"trustee", kTeacher, QStringLiteral("Trustees.Add:") + group},
        {"membership", kTeacher, QStringLiteral("User.Memberships")},
        {"space limit", kTeacher, QStringLiteral("Folder.SetSpaceLimit")},
    };
    const QStringList before = rig.State();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        auto network = std::make_shared<TFailingNetwork>(rig.Login(c.user));
        TWindow t(rig.Tree(), network);
        if (!c.failing.isEmpty())
            network->Failures->Names.insert(c.failing);
        t.FillNew(QStringLiteral("Neu"));
        t.Create(messages);
        EXPECT_FALSE(QApplication::overrideCursor());
        ASSERT_EQ(messages.shown().size(), 2) << messages.lastText().toStdString();
        EXPECT_EQ(messages.shown().last().type, TMsgDlgType::Error);
        const QString text = messages.lastText();
        if (!c.failing.isEmpty())
            EXPECT_TRUE(text.startsWith(QStringLiteral("Testfehler bei ") + c.failing)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Vom Projekt Neu wurde wieder entfernt:"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Nicht rückgängig"))) << text.toStdString();
        EXPECT_FALSE(rig.Exists(group));
        EXPECT_FALSE(FolderExists(QStringLiteral("Neu")));
        const QStringList after = rig.State();
        QStringList changed;
        for (const QString& line : after)
            if (!before.contains(line))
                changed.append(QStringLiteral("+ ") + line);
        for (const QString& line : before)
            if (!after.contains(line))
                changed.append(QStringLiteral("- ") + line);
        EXPECT_EQ(after, before) << changed.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Texts(t.W->LBProjekte),
                  QStringList {c.user == kTeacher ? QStringLiteral("Chor") : QStringLiteral("Theater")});
    }
}

VELMORA_BACKEND_ROWS(Pages);

} // namespace
