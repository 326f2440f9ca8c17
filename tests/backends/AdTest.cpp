// SPDX-License-Identifier: GPL-3.0-or-later
// What only an Active Directory has: logging in with a Kerberos ticket, account names unique in
// the whole domain, and groups too large to come in one answer. On a throwaway Samba DC.
#include "platform/network/ldap/LdapNetwork.h"
#include "platform/network/ldap/LdapSchema.h"
#include "tests/backends/Suite.h"
#include "tests/support/SambaDc.h"
#include "tests/support/Slapd.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

class AdTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const QString unavailable = TSambaDc::Unavailable();
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }

    // A session on the DC as the rig's workstation has it, with the given login.
    std::unique_ptr<TNDK> Session(const TSambaDc& dc, TLdapConfig::TBind bind, const QString& user,
                                  const QString& password)
    {
        return std::make_unique<TNDK>(Backend(dc, bind, user, password));
    }
    std::shared_ptr<TLdapBackend> Backend(const TSambaDc& dc, TLdapConfig::TBind bind, const QString& user,
                                          const QString& password)
    {
        TLdapConfig config;
        config.Uri = bind == TLdapConfig::TBind::Gssapi ? dc.LdapUri() : dc.LdapsUri();
        config.Base = dc.Base();
        config.Tree = dc.Tree();
        config.Bind = bind;
        config.User = user;
        config.CaFile = dc.CaFile();
        config.Schema = *TLdapSchema::Profile(QStringLiteral("ad"));
        return CreateLdapNetwork(
            config,
            std::make_shared<embedded::TEmbeddedStore>(m_dir.filePath(QStringLiteral("files.sqlite")),
                                                       m_dir.filePath(QStringLiteral("volumes")), School()),
            password);
    }

    QString N(const QString& path) const { return QStringLiteral("NDS:\\\\NETZ\\SCHULE\\") + path; }

    QTemporaryDir m_dir;
};

// The environment of a Kerberos ticket for as long as the test runs.
class TTicket
{
public:
    explicit TTicket(const QStringList& env)
    {
        for (const QString& line : env) {
            const QByteArray name = line.section(QLatin1Char('='), 0, 0).toUtf8();
            m_saved.append({name, qgetenv(name.constData()), qEnvironmentVariableIsSet(name.constData())});
            qputenv(name.constData(), line.section(QLatin1Char('='), 1).toUtf8());
        }
    }
    ~TTicket()
    {
        for (const auto& [name, value, set] : m_saved)
            set ? qputenv(name.constData(), value) : qunsetenv(name.constData());
    }

private:
    QList<std::tuple<QByteArray, QByteArray, bool>> m_saved;
};

// The suite's school with more objects below SCHULE.
QByteArray SchoolWith(const QJsonArray& more)
{
    QJsonObject school = QJsonDocument::fromJson(School()).object();
    QJsonArray objects = school.value(QStringLiteral("objects")).toArray();
    QJsonObject top = objects.at(0).toObject();
    QJsonArray children = top.value(QStringLiteral("children")).toArray();
    for (const QJsonValue& object : more)
        children.append(object);
    top.insert(QStringLiteral("children"), children);
    objects[0] = top;
    school.insert(QStringLiteral("objects"), objects);
    return QJsonDocument(school).toJson(QJsonDocument::Compact);
}

// An OU of users s0000, s0001, ..., with person names where names is set.
QJsonObject UnitOfUsers(const QString& unit, int count, bool names = false)
{
    QJsonArray users;
    for (int i = 0; i < count; ++i) {
        QJsonObject user {{QStringLiteral("name"), QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0'))},
                          {QStringLiteral("class"), QStringLiteral("User")}};
        if (names)
            user.insert(QStringLiteral("attributes"),
                        QJsonObject {{QStringLiteral("Surname"), QStringLiteral("Nachname%1").arg(i)},
                                     {QStringLiteral("Given Name"), QStringLiteral("Vorname%1").arg(i)}});
        users.append(user);
    }
    return QJsonObject {{QStringLiteral("name"), unit},
                        {QStringLiteral("class"), QStringLiteral("Organizational Unit")},
                        {QStringLiteral("children"), users}};
}

// With a ticket from kinit, SASL GSSAPI logs in as the ticket's user with no password anywhere.
TEST_F(AdTest, AKerberosTicketLogsInWithoutAPassword)
{
    TSambaDc dc(School());
    const TTicket ticket(dc.Kinit(kTeacher));
    auto ndk = Session(dc, TLdapConfig::TBind::Gssapi, QString(), QString());
    EXPECT_EQ(ndk->GetLoginName(1), N(QStringLiteral("Lehrer\\lehrer1")));
    EXPECT_EQ(ndk->GetFieldValue(N(QStringLiteral("Projekte\\Chor")), QStringLiteral("Owner")),
              N(QStringLiteral("Lehrer\\lehrer1")));
}

// A new group's account name is free in the whole domain and as long as AD takes: a name a user
// has elsewhere gets "~2", a long one is cut; the group keeps its full name as cn.
TEST_F(AdTest, NewGroupsGetAnAccountNameFreeInTheDomain)
{
    TSambaDc dc(School());
    auto admin = Session(dc, TLdapConfig::TBind::Simple, kAdminUser, TSambaDc::Password());
    const struct
    {
        QString Name;
        QString Account;
    } rows[] = {
        {QStringLiteral("lehrer1"), QStringLiteral("lehrer1~2")},
        {QStringLiteral("Arbeitsgemeinschaft Robotik"), QStringLiteral("Arbeitsgemeinschaft")},
        {QStringLiteral("Arbeitsgemeinschaft Robotik 2"), QStringLiteral("Arbeitsgemeinschaf~2")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name.toStdString());
        admin->CreateGroup(N(QStringLiteral("Projekte")), row.Name);
        const QByteArray entry = dc.Search(QStringLiteral("CN=%1,OU=Projekte,OU=SCHULE,%2").arg(row.Name, dc.Base()),
                                           QStringLiteral("(objectClass=group)"),
                                           {QStringLiteral("sAMAccountName"), QStringLiteral("cn")});
        EXPECT_EQ(TSlapd::Values(entry, QStringLiteral("sAMAccountName")), QStringList {row.Account});
        EXPECT_EQ(TSlapd::Values(entry, QStringLiteral("cn")), QStringList {row.Name});
    }
}

// AD sends at most 1,500 values of member per answer (MaxValRange); the rest comes by ranges,
// which the backend asks for until the last.
TEST_F(AdTest, AGroupOfFiveThousandIsListedWhole)
{
    constexpr int kMembers = 5000;
    QJsonArray members;
    for (int i = 0; i < kMembers; ++i)
        members.append(QStringLiteral("s%1.Viele.SCHULE").arg(i, 4, 10, QLatin1Char('0')));
    TSambaDc dc(SchoolWith({UnitOfUsers(QStringLiteral("Viele"), kMembers),
                            QJsonObject {{QStringLiteral("name"), QStringLiteral("Alle")},
                                         {QStringLiteral("class"), QStringLiteral("Group")},
                                         {QStringLiteral("members"), members}}}));

    // The server does range what the backend asks: the first 1,500 and a next range to ask for.
    const QByteArray first = dc.Search(QStringLiteral("CN=Alle,OU=SCHULE,") + dc.Base(),
                                       QStringLiteral("(objectClass=group)"), {QStringLiteral("member;range=0-1499")});
    EXPECT_EQ(TSlapd::Values(first, QStringLiteral("member;range=0-1499")).size(), 1500);

    auto admin = Session(dc, TLdapConfig::TBind::Simple, kAdminUser, TSambaDc::Password());
    TNDSList list;
    admin->ListGroupMembers(N(QStringLiteral("Alle")), list);
    EXPECT_EQ(list.size(), kMembers);
    EXPECT_EQ(admin->GroupMemberCount(N(QStringLiteral("Alle"))), kMembers);
}

// A group inside a group gives its members the outer group's rights: lehrer2, in a group that is a
// member of Chor, holds Chor's rights on its folder (found through the DC's tokenGroups).
TEST_F(AdTest, ANestedGroupGivesItsMembersTheOuterGroupsRights)
{
    TSambaDc dc(School());
    const QString folder = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor");
    const auto rights = [&] {
        return Session(dc, TLdapConfig::TBind::Simple, kOtherTeacher, TSambaDc::Password())->EffectiveRights(folder);
    };
    EXPECT_FALSE(rights().contains(QLatin1Char('W')));
    const QString inner = QStringLiteral("CN=Innen,") + dc.Dn(QStringLiteral("DIENSTE.SCHULE"));
    ASSERT_EQ(dc.Modify(QStringLiteral("dn: %1\nchangetype: add\nobjectClass: group\nmember: %2\n\n"
                                       "dn: %3\nchangetype: modify\nadd: member\nmember: %1\n")
                            .arg(inner, dc.Dn(kOtherTeacher), dc.Dn(QStringLiteral("Chor.Projekte.SCHULE")))
                            .toUtf8()),
              0);
    EXPECT_EQ(rights(), QStringLiteral("RWCEMFA"));
}

// What the member page costs on AD: a class of 40 with every pupil's name is one search of one
// page; a container of 2,000 users is one search in pages of the configured size and nothing more.
// The DC answers a page that ends exactly at the last entry with a cookie still: one empty page
// ends such a listing.
TEST_F(AdTest, ListingsCostOneSearchInPages)
{
    TSambaDc dc(
        SchoolWith({UnitOfUsers(QStringLiteral("Klasse"), 40, true), UnitOfUsers(QStringLiteral("Viele"), 2000)}));
    const auto backend = Backend(dc, TLdapConfig::TBind::Simple, kAdminUser, TSambaDc::Password());
    TNDK ndk(backend);
    const int pageSize = TLdapConfig().PageSize;
    const struct
    {
        const char* container;
        int users;
        bool names;
        int pages;
    } cases[] = {{"Klasse", 40, true, 1}, {"Viele", 2000, false, 2000 / pageSize + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.container);
        const QString container = N(QString::fromUtf8(c.container));
        ndk.GetEntryClassName(container); // the container is found before counting
        backend->ResetStats();
        ndk.SetFilter(QStringLiteral("User"));
        TNDSList users;
        ndk.ListEntries(container, users);
        ASSERT_EQ(users.size(), c.users);
        if (c.names) {
            for (const TNDSItem& user : users) {
                EXPECT_TRUE(ndk.GetFieldValue(user.Object.EntryName, QStringLiteral("Surname"))
                                .startsWith(QStringLiteral("Nachname")));
                EXPECT_TRUE(ndk.GetFieldValue(user.Object.EntryName, QStringLiteral("Given Name"))
                                .startsWith(QStringLiteral("Vorname")));
            }
        }
        const TLdapStats stats = backend->Stats();
        EXPECT_EQ(stats.Searches, 1);
        EXPECT_EQ(stats.Pages, c.pages);
        EXPECT_EQ(stats.Adds + stats.Modifies + stats.Deletes + stats.Binds + stats.Extended, 0);
    }
}

} // namespace
