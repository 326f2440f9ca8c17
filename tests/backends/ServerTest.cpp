// SPDX-License-Identifier: GPL-3.0-or-later
// What only a directory server does: limits on the size of an answer, and going away in the
// middle of a session.
#include "tests/backends/Suite.h"
#include "tests/backends/Window.h"

#include "main/PageLoesch.h"
#include "main/PageMitglied.h"
#include "main/ProjectOps.h"
#include "tests/pages/FailingNetwork.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>

namespace {

class Server : public BackendTest
{
};

constexpr int kPupils = 30;
constexpr int kGroups = 25;

// The school with a class of kPupils and kGroups more projects: more than a size limit of 20.
QByteArray LargeSchool()
{
    QByteArray pupils;
    for (int i = 0; i < kPupils; ++i)
        pupils += QStringLiteral(R"(, {"name": "p%1", "class": "User"})").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
    QByteArray groups;
    for (int i = 0; i < kGroups; ++i)
        groups
            += QStringLiteral(R"(, {"name": "G%1", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"},
             "members": ["lehrer1.Lehrer.SCHULE"]})")
                   .arg(i, 2, 10, QLatin1Char('0'))
                   .toUtf8();
    QByteArray school = School();
    const QByteArray fifth = R"({"name": "5a", "class": "Organizational Unit", "children": [)";
    EXPECT_EQ(school.count(fifth), 1);
    school.replace(fifth,
                   R"({"name": "7c", "class": "Organizational Unit", "children": [)" + pupils.mid(2) + "]}, " + fifth);
    const QByteArray theater = R"({"name": "Theater", "class": "Group")";
    EXPECT_EQ(school.count(theater), 1);
    school.replace(theater, groups.mid(2) + ", " + theater);
    return school;
}

// With paged results a listing is whole whatever the server's size limit; without them it is an
// error naming the limit, never a shorter list (or whole, where the server has no limit for it).
TEST_P(Server, ListingsLargerThanTheSizeLimit)
{
    for (const bool paged : {true, false}) {
        SCOPED_TRACE(paged ? "paged" : "not paged");
        TRigOptions options;
        options.SizeLimit = 20;
        options.PagedResults = paged;
        TRig& rig = Open(LargeSchool(), options);
        const bool whole = paged || !rig.LimitsUnpagedSearches();
        auto ndk = Session(kAdminUser);
        const struct
        {
            QString container;
            QString filter;
            int count;
        } cases[] = {
            {N("Schueler\\7c"), QStringLiteral("User"), kPupils},
            {N("Projekte"), QStringLiteral("Group"), kGroups + 2},
            {N("Projekte"), QString(), kGroups + 2},
        };
        for (const auto& c : cases) {
            ndk->SetFilter(c.filter);
            TNDSList list;
            if (whole) {
                ndk->ListEntries(c.container, list);
                EXPECT_EQ(list.size(), c.count) << c.container.toStdString();
                continue;
            }
            const QString refusal = Refusal([&] { ndk->ListEntries(c.container, list); });
            EXPECT_TRUE(refusal.contains(QStringLiteral("Größenbeschränkung"))) << refusal.toStdString();
            EXPECT_TRUE(list.isEmpty());
        }
        QHash<QString, int> counts;
        try {
            counts = ndk->GroupMemberCounts(N("Projekte"));
        } catch (const EVelmoraError& e) {
            EXPECT_FALSE(whole) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Größenbeschränkung"))) << e.what();
        }
        // Counted at once or not at all: never a part of the groups.
        if (whole || !counts.isEmpty()) {
            EXPECT_EQ(counts.size(), kGroups + 2);
        }
    }
}

// The server gone in the middle of a session: each call fails with a German message and changes
// nothing; once it is back, the same session works again.
TEST_P(Server, StoppedAndStartedAgainMidSession)
{
    TRig& rig = Open();
    auto ndk = Session(kTeacher);
    ndk->SetFilter(QStringLiteral("Group"));
    TNDSList list;
    ndk->ListEntries(N("Projekte"), list);
    ASSERT_EQ(list.size(), 2);
    const QString chor = N("Projekte\\Chor");
    EXPECT_EQ(ndk->GroupMemberCount(chor), 2);

    rig.StopServer();
    const std::function<void()> calls[] = {
        [&] {
            TNDSList l;
            ndk->ListEntries(N("Projekte"), l);
        },
        [&] { ndk->CreateGroup(N("Projekte"), QStringLiteral("Neu")); },
        [&] { ndk->AddGroupMember(chor, N("Schueler\\5a\\zora")); },
        [&] { ndk->SetFieldValue(chor, QStringLiteral("Description"), QStringLiteral("x")); },
        [&] {
            TNDSList l;
            ndk->ListGroupMembers(chor, l);
        },
    };
    for (const auto& call : calls) {
        const QString refusal = Refusal(call);
        EXPECT_TRUE(refusal.contains(QStringLiteral("Verzeichnisserver"))) << refusal.toStdString();
    }
    rig.StartServer();

    const QStringList before = rig.DirectoryState();
    EXPECT_FALSE(rig.Exists(N("Projekte\\Neu")));
    list.clear();
    ndk->ListEntries(N("Projekte"), list);
    EXPECT_EQ(Texts(list), (QStringList {QStringLiteral("Chor"), QStringLiteral("Theater")}));
    ndk->AddGroupMember(chor, N("Schueler\\5a\\zora"));
    EXPECT_EQ(ndk->GroupMemberCount(chor), 3);
    EXPECT_TRUE(rig.Group(chor)->Members.contains(N("Schueler\\5a\\zora")));
    EXPECT_NE(rig.DirectoryState(), before);
}

// A session left idle while the server restarted: its next change goes through the first time, not
// over the closed connection (a write whose outcome would be unknown).
TEST_P(Server, AnIdleSessionsFirstChangeAfterARestartGoesThrough)
{
    TRig& rig = Open();
    auto ndk = Session(kTeacher);
    const QString chor = N("Projekte\\Chor");
    ASSERT_EQ(ndk->GroupMemberCount(chor), 2);
    rig.StopServer();
    rig.StartServer();
    ndk->SetFieldValue(chor, QStringLiteral("Description"), QStringLiteral("Nach dem Neustart"));
    EXPECT_EQ(rig.Group(chor)->Description, QStringLiteral("Nach dem Neustart"));
}

// The main window's error display shows the failure; after the server is back the window goes
// on where it was. Where the file servers stop with it, the check for an existing folder fails
// before the question is asked, and the file server is named.
TEST_P(Server, WindowSurvivesTheServerGoingAway)
{
    TRig& rig = Open();
    MessageRecorder messages;
    TWindow t(rig.Tree(), rig.Login(kTeacher));
    ASSERT_TRUE(t.Exposed);
    TFProjekt& w = *t.W;
    ASSERT_EQ(w.CurrentGroup, N("Projekte\\Chor"));

    rig.StopServer();
    t.FillNew(QStringLiteral("Neu"));
    t.Create(messages);
    ASSERT_EQ(messages.shown().size(), rig.FilesStopWithServer() ? 1 : 2) << messages.lastText().toStdString();
    EXPECT_EQ(messages.shown().last().type, TMsgDlgType::Error);
    EXPECT_TRUE(messages.lastText().contains(rig.FilesStopWithServer() ? QStringLiteral("Dateiserver nicht erreichbar")
                                                                       : QStringLiteral("Verzeichnisserver")))
        << messages.lastText().toStdString();
    rig.StartServer();
    EXPECT_FALSE(rig.Exists(N("Projekte\\Neu")));

    messages.clear();
    t.FillNew(QStringLiteral("Neu"));
    t.Create(messages);
    EXPECT_EQ(messages.texts().size(), 1) << messages.lastText().toStdString();
    EXPECT_TRUE(rig.Exists(N("Projekte\\Neu")));
    EXPECT_EQ(rig.Group(N("Projekte\\Neu"))->Members, QStringList {N("Lehrer\\lehrer1")});
    EXPECT_EQ(w.tsProjMitglied->LBMember->count(), 1);
}

// A network whose directory server stops when the create asks for the project's folder, before
// or after the folder is made (where the file servers are on that server too, they stop with it).
class TStopAtFolder : public TWrappedNetwork
{
public:
    TStopAtFolder(std::shared_ptr<INetworkBackend> inner, TRig& rig, bool afterFolder)
        : TWrappedNetwork(std::move(inner))
        , m_rig(rig)
        , m_afterFolder(afterFolder)
    {
    }
    void ForceDirectories(const QString& path) override
    {
        if (!m_afterFolder)
            m_rig.StopServer();
        m_inner->ForceDirectories(path);
        if (m_afterFolder)
            m_rig.StopServer();
    }
    QHash<QString, int> GroupMemberCounts(const QString& container) const override
    {
        return m_inner->GroupMemberCounts(container);
    }

private:
    TRig& m_rig;
    bool m_afterFolder;
};

// The server gone half way through a create, before or after the project's folder is made: the
// undo cannot reach it either, and the message names the server and says what is left. Once the
// server is back, the next start takes the half-made project back, its folder too.
TEST_P(Server, GoneHalfWayThroughACreate)
{
    for (const bool afterFolder : {false, true}) {
        SCOPED_TRACE(afterFolder ? "after the folder" : "before the folder");
        TRig& rig = Open();
        const QStringList before = rig.DirectoryState();
        const QString group = N("Projekte\\Neu");
        {
            MessageRecorder messages;
            TWindow t(rig.Tree(), std::make_shared<TStopAtFolder>(rig.Login(kTeacher), rig, afterFolder));
            t.FillNew(QStringLiteral("Neu"));
            t.Create(messages);
            ASSERT_EQ(messages.shown().size(), 2);
            const QString text = messages.lastText();
            EXPECT_TRUE(text.contains(rig.FilesStopWithServer() ? QStringLiteral("Dateiserver nicht erreichbar")
                                                                : QStringLiteral("Verzeichnisserver")))
                << text.toStdString();
            // Among what is left (where the file servers stopped too, after the folder that could
            // not be looked at).
            EXPECT_TRUE(text.section(QStringLiteral("Nicht rückgängig gemacht werden konnte:"), 1)
                            .contains(QStringLiteral("\rdie Gruppe Neu.Projekte.SCHULE")))
                << text.toStdString();
            EXPECT_TRUE(text.endsWith(NextStartMendsText())) << text.toStdString();
            EXPECT_EQ(Texts(t.W->LBProjekte), QStringList {QStringLiteral("Chor")});
            rig.StartServer();
        }
        ASSERT_TRUE(rig.Exists(group));

        // The next start takes the marked group back before it lists the projects.
        MessageRecorder messages;
        TWindow t(rig.Tree(), rig.Login(kTeacher));
        EXPECT_EQ(messages.texts(), QStringList());
        EXPECT_EQ(Texts(t.W->LBProjekte), QStringList {QStringLiteral("Chor")});
        EXPECT_FALSE(rig.Exists(group));
        EXPECT_FALSE(QFileInfo::exists(rig.LocalFolder(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Neu"))));
        EXPECT_EQ(rig.DirectoryState(), before);
    }
}

// A group on a server whose groups need a member keeps one: the last one's removal is refused, in
// German, naming the group, and the member stays. Where groups may be empty it goes like any other.
TEST_P(Server, LastMemberStays)
{
    TRig& rig = Open();
    auto ndk = Session(kAdminUser);
    const QString theater = N("Projekte\\Theater");
    ndk->RemoveGroupMember(theater, N("Schueler\\5a\\Anton"));
    ndk->RemoveGroupMember(theater, N("Schueler\\5a\\Bert"));
    if (!rig.GroupsKeepAMember()) {
        ndk->RemoveGroupMember(theater, N("Lehrer\\lehrer2"));
        EXPECT_EQ(rig.Group(theater)->Members, QStringList());
        EXPECT_EQ(ndk->GroupMemberCount(theater), 0);
        return;
    }
    const QStringList before = rig.State();
    const QString refusal = Refusal([&] { ndk->RemoveGroupMember(theater, N("Lehrer\\lehrer2")); });
    EXPECT_TRUE(refusal.contains(QStringLiteral("Theater"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("Mitglied"))) << refusal.toStdString();
    EXPECT_EQ(rig.State(), before);
    EXPECT_EQ(ndk->GroupMemberCount(theater), 1);
}

VELMORA_SERVER_ROWS(Server);

} // namespace
