// SPDX-License-Identifier: GPL-3.0-or-later
// Paths matched without regard to letter case, also after folders change outside the program,
// and the statements each connection keeps.
#include "Fixture.h"

#include "platform/network/embedded/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using embedded::ResolveLocal;

namespace {

// Sets a folder's modification time to one long past (always the same): its names then count as
// settled and are kept.
void SettleTimes(const QString& folder)
{
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0);
}

QStringList Parts(const char* path)
{
    return QString::fromUtf8(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

struct TLookupCase
{
    const char* name;
    const char* asked; // "/"-separated parts below the root
    const char* found; // the local path below the root
};

class LookupTest : public testing::TestWithParam<TLookupCase>
{
};

// Volume with Projekte/Chor/noten.txt, Projekte/Theater and the file Projekte/liste.txt.
TEST_P(LookupTest, MatchesEachPartWithoutRegardToCase)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Projekte/Chor")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Projekte/Theater")));
    for (const char* file : {"Projekte/Chor/noten.txt", "Projekte/liste.txt"}) {
        QFile f(root + QLatin1Char('/') + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Once from a fresh listing, once from the kept one.
    SettleTimes(root + QStringLiteral("/Projekte"));
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(ResolveLocal(root, Parts(GetParam().asked)),
                  root + QLatin1Char('/') + QLatin1String(GetParam().found))
            << "pass " << pass;
}

INSTANTIATE_TEST_SUITE_P(
    Embedded, LookupTest,
    testing::Values(TLookupCase {"Exact", "Projekte/Chor", "Projekte/Chor"},
                    TLookupCase {"OtherCase", "PROJEKTE/chor", "Projekte/Chor"},
                    TLookupCase {"FileInOtherCase", "projekte/CHOR/NOTEN.TXT", "Projekte/Chor/noten.txt"},
                    TLookupCase {"MissingLastPart", "projekte/Kunst", "Projekte/Kunst"},
                    // Below a missing part nothing is matched; the caller's spelling stays.
                    TLookupCase {"BelowMissingPart", "projekte/kunst/chor", "Projekte/kunst/chor"},
                    TLookupCase {"BelowAFile", "projekte/LISTE.TXT/chor", "Projekte/liste.txt/chor"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmbeddedLookup, UncPathOfOtherCaseFindsTheFolder)
{
    TNetworkFixture net;
    EXPECT_EQ(net.Local(QStringLiteral("\\\\SRV1\\DATA\\PROJEKTE\\chor")),
              net.Local(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor")));
    EXPECT_TRUE(net.Local(QStringLiteral("\\\\srv1\\data\\PROJEKTE\\chor")).endsWith(QLatin1String("/Projekte/Chor")));
}

// Of two spellings present, the one asked for exactly wins.
TEST(EmbeddedLookup, ExactSpellingPreferred)
{
    QTemporaryDir dir;
    for (const char* name : {"Chor", "CHOR"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(QLatin1String(name)));
    EXPECT_EQ(ResolveLocal(dir.path(), {QStringLiteral("Chor")}), dir.filePath(QStringLiteral("Chor")));
    EXPECT_EQ(ResolveLocal(dir.path(), {QStringLiteral("CHOR")}), dir.filePath(QStringLiteral("CHOR")));
    const QString other = ResolveLocal(dir.path(), {QStringLiteral("chor")});
    EXPECT_TRUE(other == dir.filePath(QStringLiteral("Chor")) || other == dir.filePath(QStringLiteral("CHOR")))
        << other.toStdString();
}

struct TOutsideCase
{
    const char* name;
    void (*change)(const QString& projects);
    const char* asked;
    const char* found;
};

// A folder whose names were read and kept, then changed by another program: the next look-up
// sees the change, also when that program puts the folder's old modification time back (as
// copying and unpacking tools do). Names are kept only once the folder's times have settled for
// a few seconds, hence one wait for all cases.
TEST(EmbeddedLookup, SeesChangesMadeOutsideAfterReading)
{
    const TOutsideCase cases[] = {
        {"created", [](const QString& p) { ASSERT_TRUE(QDir(p).mkdir(QStringLiteral("Neu"))); }, "projekte/NEU",
         "Projekte/Neu"},
        {"renamed",
         [](const QString& p) { ASSERT_TRUE(QDir(p).rename(QStringLiteral("Chor"), QStringLiteral("Neu"))); },
         "projekte/NEU", "Projekte/Neu"},
        {"renamed, old name",
         [](const QString& p) { ASSERT_TRUE(QDir(p).rename(QStringLiteral("Chor"), QStringLiteral("Neu"))); },
         "projekte/CHOR", "Projekte/CHOR"},
        {"removed", [](const QString& p) { ASSERT_TRUE(QDir(p).rmdir(QStringLiteral("Chor"))); }, "projekte/chor",
         "Projekte/chor"},
    };
    QTemporaryDir dir;
    const auto rootOf = [&](const TOutsideCase& c, bool timesKept) {
        return dir.filePath(QString::number(&c - cases) + (timesKept ? QStringLiteral("k") : QString()));
    };
    for (const TOutsideCase& c : cases) {
        for (bool timesKept : {false, true}) {
            const QString projects = rootOf(c, timesKept) + QStringLiteral("/Projekte");
            ASSERT_TRUE(QDir().mkpath(projects + QStringLiteral("/Chor")));
            SettleTimes(projects);
        }
    }
    QThread::sleep(3);
    for (const TOutsideCase& c : cases) {
        for (bool timesKept : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (timesKept ? ", times kept" : ""));
            const QString root = rootOf(c, timesKept);
            const QString projects = root + QStringLiteral("/Projekte");
            // Misses read the folder's names.
            ASSERT_EQ(ResolveLocal(root, Parts("PROJEKTE/chor")), projects + QStringLiteral("/Chor"));
            ASSERT_EQ(ResolveLocal(root, Parts("PROJEKTE/neu")), projects + QStringLiteral("/neu"));
            c.change(projects);
            if (timesKept)
                SettleTimes(projects);
            EXPECT_EQ(ResolveLocal(root, Parts(c.asked)), root + QLatin1Char('/') + QLatin1String(c.found));
        }
    }
}

// ---- Statements ------------------------------------------------------------------------------

class StatementCacheTest : public testing::Test
{
protected:
    StatementCacheTest()
        : Db(Dir.filePath(QStringLiteral("t.sqlite")))
    {
        Db.Exec("CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT)");
    }
    QTemporaryDir Dir;
    embedded::TConnection Db;
};

// Run twice with other values, the kept statement runs with the new values only: the
// bindings of the first run are cleared and the statement starts from its first row again.
TEST_F(StatementCacheTest, ReusedWithNewBindings)
{
    const char* insert = "INSERT INTO t(k, v) VALUES(?, ?)";
    sqlite3_stmt* first = nullptr;
    {
        auto q = Db.Prepare(insert);
        first = q.Handle();
        q.Bind(1, 1).Bind(2, QStringLiteral("eins")).Run();
    }
    {
        auto q = Db.Prepare(insert);
        EXPECT_EQ(q.Handle(), first);
        q.Bind(1, 2).Run(); // v left unbound: NULL, not the earlier "eins"
    }
    const char* select = "SELECT v FROM t WHERE k >= ? ORDER BY k";
    {
        auto q = Db.Prepare(select);
        q.Bind(1, 1);
        ASSERT_TRUE(q.Step()); // left in the middle of its rows
        EXPECT_EQ(q.Text(0), QStringLiteral("eins"));
    }
    auto q = Db.Prepare(select);
    q.Bind(1, 2);
    ASSERT_TRUE(q.Step());
    EXPECT_TRUE(q.IsNull(0));
    EXPECT_FALSE(q.Step());
}

// The same text prepared while its kept statement still steps gets a statement of its own.
TEST_F(StatementCacheTest, NestedUseGetsItsOwnStatement)
{
    for (int k = 1; k <= 3; ++k)
        Db.Prepare("INSERT INTO t(k, v) VALUES(?, ?)").Bind(1, k).Bind(2, QString::number(k)).Run();
    const char* select = "SELECT k FROM t WHERE k >= ? ORDER BY k";
    auto outer = Db.Prepare(select);
    outer.Bind(1, 1);
    QList<qint64> pairs;
    while (outer.Step()) {
        auto inner = Db.Prepare(select);
        EXPECT_NE(inner.Handle(), outer.Handle());
        inner.Bind(1, outer.Int(0));
        while (inner.Step())
            pairs.append(outer.Int(0) * 10 + inner.Int(0));
    }
    EXPECT_EQ(pairs, (QList<qint64> {11, 12, 13, 22, 23, 33}));
}

} // namespace
