// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of the SMB file servers on the DC's share lists the folders ahead of itself on helper
// connections: it must still meet the entries in the order, with the folders passed over and the
// stop, of a plain walk folder by folder, and cost one listing per folder, never a request per
// file.
#include "platform/network/ldap/LdapDirectory.h"
#include "platform/network/ldap/LdapSchema.h"
#include "platform/network/smb/SmbFileServer.h"
#include "platform/network/smb/SmbListingAhead.h"
#include "tests/smb/SmbSchool.h"
#include "tests/support/SambaDc.h"
#include "tests/support/SmbdRequests.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QString kTree = QStringLiteral("\\\\DC1\\DATEN\\Projekte\\Baum");

// Folders of the tree (below Projekte/Baum) and how many files each holds; the files' sizes differ.
const QList<std::pair<QString, int>> kFolders {
    {QString(), 2},
    {QStringLiteral("a"), 3},
    {QStringLiteral("a/a1"), 2},
    {QStringLiteral("a/a1/a11"), 1},
    {QStringLiteral("a/.versteckt"), 2},
    {QStringLiteral("a/x-aus"), 2},
    {QStringLiteral("a/x-aus/tief"), 1},
    {QStringLiteral("Grüße"), 2},
    {QStringLiteral("leer"), 0},
    {QStringLiteral("b"), 0},
    {QStringLiteral("b/b1"), 1},
    {QStringLiteral("b/b2"), 1},
    {QStringLiteral("b/b3"), 1},
};

// Files and folders below Baum.
int TreeEntries()
{
    int entries = int(kFolders.size()) - 1;
    for (const auto& folder : kFolders)
        entries += folder.second;
    return entries;
}

class SmbWalk : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        unavailable = TSambaDc::Unavailable();
        if (!unavailable.isEmpty())
            return;
        dc = std::make_unique<TSambaDc>(kSmbSchool);
        // Straight into the share's folder: root's files, which the DC's Administrator reads.
        int size = 1;
        for (const auto& [folder, count] : kFolders) {
            const QString path = dc->Folder() + QLatin1String("/daten/Projekte/Baum/") + folder;
            ASSERT_TRUE(QDir().mkpath(path));
            for (int i = 0; i < count; ++i) {
                QFile file(path + QStringLiteral("/f%1.txt").arg(i));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(size++, 'x'));
            }
        }
        files = MakeFiles();
    }
    // The file servers as the DC's Administrator, the share logged in with the password.
    static std::shared_ptr<TSmbFileServer> MakeFiles()
    {
        TLdapConfig config;
        config.Uri = dc->LdapsUri();
        config.Base = dc->Base();
        config.Tree = dc->Tree();
        config.Bind = TLdapConfig::TBind::Simple;
        config.User = QStringLiteral("Administrator@") + dc->Realm().toLower();
        config.CaFile = dc->CaFile();
        config.Schema = *TLdapSchema::Profile(QStringLiteral("ad"));
        auto directory = std::make_shared<TLdapDirectory>(config, TSambaDc::AdminPassword());
        directory->Login();
        TSmbLogin login;
        std::tie(login.User, login.Password) = directory->LoginCredentials();
        login.Kerberos = false;
        const QJsonObject json
            = QJsonDocument::fromJson(
                  QStringLiteral(R"({"smb": {"volumes": {"\\\\DC1\\DATEN": "%1"}}})").arg(dc->ShareUrl()).toUtf8())
                  .object();
        return std::make_shared<TSmbFileServer>(ReadSmbConfig(json, QStringLiteral("test.json")), login, directory);
    }
    static void TearDownTestSuite()
    {
        files.reset();
        dc.reset();
    }
    void SetUp() override
    {
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
        ASSERT_TRUE(files);
    }

    static inline QString unavailable;
    static inline std::unique_ptr<TSambaDc> dc;
    static inline std::shared_ptr<TSmbFileServer> files;
};

// What a walk met, an entry a line: "depth name size" ("/" after a folder's name).
struct TMet
{
    QStringList Lines;
    bool Finished = false;
};

QString Line(int depth, const QString& name, bool folder, qint64 size)
{
    return QStringLiteral("%1 %2%3 %4").arg(depth).arg(name, folder ? QStringLiteral("/") : QString()).arg(size);
}

struct TWalkCase
{
    const char* Name;
    std::function<bool(const QString& name)> Enter; // for a folder: whether the walk goes in
    int StopAfter; // entries met before the stop is asked for; -1: never
};

void PrintTo(const TWalkCase& c, std::ostream* out)
{
    *out << c.Name;
}

class SmbWalkCases : public SmbWalk, public ::testing::WithParamInterface<TWalkCase>
{
};

// The walk as its contract reads, one ListFolder after the other: the order to compare with.
bool PlainWalk(const TSmbFileServer& files, const QString& unc, int depth, const TWalkCase& c, TMet& met)
{
    for (const TFolderItem& item : files.ListFolder(unc)) {
        met.Lines.append(Line(depth, item.Name, item.IsFolder, item.Size));
        if (!item.IsFolder || !c.Enter(item.Name))
            continue;
        if (c.StopAfter >= 0 && met.Lines.size() >= c.StopAfter)
            return false;
        if (!PlainWalk(files, unc + QLatin1Char('\\') + item.Name, depth + 1, c, met))
            return false;
    }
    return true;
}

TEST_P(SmbWalkCases, MeetsTheEntriesOfAPlainWalkInItsOrder)
{
    const TWalkCase& c = GetParam();
    TMet expected;
    expected.Finished = PlainWalk(*files, kTree, 0, c, expected);
    TMet met;
    met.Finished = files->WalkTree(
        kTree,
        [&](const TWalkItem& item) {
            const QString name = QString::fromUtf8(item.Name.data(), qsizetype(item.Name.size()));
            met.Lines.append(Line(item.Depth, name, item.IsFolder, item.Size));
            return item.IsFolder && c.Enter(name);
        },
        [&] { return c.StopAfter >= 0 && met.Lines.size() >= c.StopAfter; });
    EXPECT_EQ(met.Lines, expected.Lines);
    EXPECT_EQ(met.Finished, expected.Finished);
    EXPECT_EQ(met.Finished, c.StopAfter < 0);
}

const auto kEverything = [](const QString&) { return true; };
INSTANTIATE_TEST_SUITE_P(Visitors, SmbWalkCases,
                         ::testing::Values(TWalkCase {"EveryFolder", kEverything, -1},
                                           TWalkCase {"NoDotOrXFolders",
                                                      [](const QString& name) {
                                                          return !name.startsWith(QLatin1Char('.'))
                                                              && !name.startsWith(QLatin1Char('x'));
                                                      },
                                                      -1},
                                           TWalkCase {"NoFolders", [](const QString&) { return false; }, -1},
                                           TWalkCase {"StoppedInTheMiddle", kEverything, 9}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A helper whose login the server refuses: its listings are made again on the walk's own
// connection, and no folder is passed over for them.
TEST_F(SmbWalk, AListingAHelperCouldNotMakeIsMadeOnTheWalksOwnConnection)
{
    TSmbLogin login;
    login.User = QStringLiteral("Administrator");
    login.Domain = QStringLiteral("SCHULE");
    login.Password = TSambaDc::AdminPassword();
    login.Kerberos = false;
    TSmbClient own(login);
    login.Password = QStringLiteral("falsch");
    TSmbClient helper(login);
    const QString url = files->UrlOf(kTree);
    const QString below = TSmbClient::Url(url, QStringLiteral("a"));
    const auto names = [](const QList<TSmbEntry>& entries) {
        QStringList list;
        for (const TSmbEntry& entry : entries)
            list.append(entry.Name);
        return list;
    };
    const QStringList expected = names(own.List(below));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_THROW(helper.List(below), EVelmoraError);
    TSmbListingAhead ahead(own, {&helper});
    ahead.Offer({below});
    // Time for the helper to fail first; had it not tried yet, the walk lists it itself anyway.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(names(ahead.Take(below)), expected);
}

TEST_F(SmbWalk, ListsEachFolderOnceAndNeverAFile)
{
    TSmbdRequests requests(*dc);
    if (!requests.Available())
        GTEST_SKIP() << "smbd counts no requests";
    const auto walk = [&] {
        int entries = 0;
        EXPECT_TRUE(files->WalkTree(kTree,
                                    [&](const TWalkItem&) {
                                        ++entries;
                                        return true;
                                    },
                                    {}));
        return entries;
    };
    walk(); // the helpers' logins
    const TSmbdRequests::TCounts before = requests.Settled();
    EXPECT_EQ(walk(), TreeEntries());
    const TSmbdRequests::TCounts walked = requests.Since(before);
    const qint64 folders = kFolders.size();
    SCOPED_TRACE(TSmbdRequests::Listed(walked));
    // A folder: its open, its listing and the listing's end, its close. Nothing else but the
    // login of a helper connection the first walk happened not to need, which may open and
    // close the share's root once. A stat per file would open and close every file.
    const qint64 logins = walked.value(QStringLiteral("sesssetup"));
    EXPECT_GE(walked.value(QStringLiteral("create")), folders);
    EXPECT_LE(walked.value(QStringLiteral("create")), folders + logins);
    EXPECT_EQ(walked.value(QStringLiteral("close")), walked.value(QStringLiteral("create")));
    // A connection libsmbclient finds stale under load is given up and made anew, asking the
    // share's attributes once.
    EXPECT_LE(walked.value(QStringLiteral("getinfo")), logins);
    EXPECT_LE(walked.value(QStringLiteral("find")), 2 * folders);
    const QStringList kinds {QStringLiteral("create"),  QStringLiteral("close"),     QStringLiteral("find"),
                             QStringLiteral("negprot"), QStringLiteral("sesssetup"), QStringLiteral("tcon"),
                             QStringLiteral("ioctl"),   QStringLiteral("keepalive"), QStringLiteral("tdis"),
                             QStringLiteral("getinfo")};
    for (auto it = walked.cbegin(); it != walked.cend(); ++it)
        if (!it.key().isEmpty() && !kinds.contains(it.key()))
            ADD_FAILURE() << it.key().toStdString() << ": " << it.value();
}

// The scan walks on its thread while the window's controls work on theirs, each with contexts of
// its own: libsmbclient must not mix up their calls (it aborts on stack frames freed out of turn).
TEST_F(SmbWalk, WalksOnSeveralThreadsAtOnce)
{
    const auto others = MakeFiles();
    const auto count = [](const TSmbFileServer& server) {
        int entries = 0;
        for (int i = 0; i < 10; ++i)
            server.WalkTree(kTree,
                            [&](const TWalkItem&) {
                                ++entries;
                                return true;
                            },
                            {});
        return entries;
    };
    int theirs = 0;
    std::thread thread([&] { theirs = count(*others); });
    const int ours = count(*files);
    thread.join();
    EXPECT_EQ(ours, 10 * TreeEntries());
    EXPECT_EQ(theirs, 10 * TreeEntries());
}

} // namespace
