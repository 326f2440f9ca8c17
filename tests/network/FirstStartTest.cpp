// SPDX-License-Identifier: GPL-3.0-or-later
// The first start creates the network from its seed description completely or not at all.
#include "Fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

void WriteFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Config(bool withSeed)
{
    QByteArray config = R"({"database": "network.sqlite", "volumes": "volumes", "user": "ADMIN.DIENSTE.SCHULE")";
    if (withSeed)
        config += R"(, "seed": "seed.json")";
    return config + "}";
}

// Syntax error on line 3: the list of objects is closed by a brace.
const QByteArray kSyntaxError = "{\n \"tree\": \"NETZ\",\n \"objects\": [}\n}\n";

// Well-formed, but a folder path leaves its volume after earlier folders have been made.
QByteArray FolderOutsideVolume()
{
    QByteArray seed = SmallSchool();
    seed.replace(R"({"path": "Projekte/Leer")", R"({"path": "Projekte/../../Leer")");
    return seed;
}

struct TBadStart
{
    const char* Name;
    bool WithSeed;
    QByteArray Seed;
    QStringList MessageParts; // besides the file's name
};

// Each fault leaves only the files that were there before; once the configuration and the seed
// are right, the next start creates the network.
TEST(EmbeddedFirstStart, AFaultLeavesNothingAndTheNextStartRecovers)
{
    const TBadStart cases[] = {
        {"syntax error",
         true,
         kSyntaxError,
         {QStringLiteral("Die Netzbeschreibung "), QStringLiteral("seed.json ist fehlerhaft (Zeile 3, Spalte 15): ")}},
        {"folder outside its volume", true, FolderOutsideVolume(), {QStringLiteral("..")}},
        {"no seed named", false, SmallSchool(), {QStringLiteral("network.sqlite")}},
    };
    for (const TBadStart& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString configFile = dir.filePath(QStringLiteral("client.json"));
        WriteFile(configFile, Config(c.WithSeed));
        WriteFile(dir.filePath(QStringLiteral("seed.json")), c.Seed);
        const QStringList before = Entries(dir.path());
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                OpenEmbeddedNetwork(configFile);
                ADD_FAILURE() << "no error";
            } catch (const EVelmoraError& e) {
                for (const QString& part : c.MessageParts)
                    EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
            }
            EXPECT_EQ(Entries(dir.path()), before);
        }

        WriteFile(configFile, Config(true));
        WriteFile(dir.filePath(QStringLiteral("seed.json")), SmallSchool());
        auto backend = OpenEmbeddedNetwork(configFile);
        EXPECT_EQ(backend->Store().TreeName(), QStringLiteral("NETZ"));
        EXPECT_TRUE(QFileInfo(backend->LocalPath(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor"))).isDir());
        backend.reset();
        EXPECT_EQ(Entries(dir.path()),
                  (QStringList {QStringLiteral("client.json"), QStringLiteral("network.sqlite"),
                                QStringLiteral("seed.json"), QStringLiteral("volumes")}));
    }
}

TEST(EmbeddedFirstStart, SyntaxErrorPositionCountsCharactersNotBytes)
{
    EXPECT_EQ(embedded::TextPosition("{\n \"ä\": x", 9), QStringLiteral("Zeile 2, Spalte 7"));
    EXPECT_EQ(embedded::TextPosition("x", 0), QStringLiteral("Zeile 1, Spalte 1"));
}

// Two instances starting at once on a network not yet made: both open the same, one network.
TEST(EmbeddedFirstStart, TwoProcessesCreatingAtOnceEndWithOneNetwork)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        const QString seedFile = dir.filePath(QStringLiteral("seed.json"));
        WriteFile(seedFile, SmallSchool());
        QProcess first;
        QProcess second;
        for (QProcess* p : {&first, &second})
            p->start(QStringLiteral(NETWORK_WRITER), {dir.path(), QStringLiteral("--create"), seedFile});
        for (QProcess* p : {&first, &second}) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
        }
        EXPECT_EQ(
            Entries(dir.path()),
            (QStringList {QStringLiteral("network.sqlite"), QStringLiteral("seed.json"), QStringLiteral("volumes")}));
        embedded::TEmbeddedStore store(dir.filePath(QStringLiteral("network.sqlite")),
                                       dir.filePath(QStringLiteral("volumes")), QByteArray());
        EXPECT_EQ(store.TreeName(), QStringLiteral("NETZ"));
        EXPECT_EQ(Entries(dir.filePath(QStringLiteral("volumes"))),
                  (QStringList {QStringLiteral("SRV1_DATA"), QStringLiteral("SRV1_SYS")}));
    }
}

} // namespace
