// SPDX-License-Identifier: GPL-3.0-or-later
// The demo network as the README starts it: teachers may manage projects, pupils may not.
#include "Fixture.h"

#include "tests/support/MessageRecorder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct TDemoCase
{
    const char* name;
    QString user;
    QString rightsOnProjects;
};

void PrintTo(const TDemoCase& c, std::ostream* os)
{
    *os << c.name;
}

class DemoNetworkTest : public testing::TestWithParam<TDemoCase>
{
};

TEST_P(DemoNetworkTest, RightsOnTheProjectsFolder)
{
    QFile file(QStringLiteral(DEMO_DIR "/demo-network.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    TNDK ndk(CreateEmbeddedNetwork(dir.path(), file.readAll(), GetParam().user));
    ndk.CachedTreeRoot = QStringLiteral("NDS:\\\\SCHULNETZ");
    MessageRecorder messages;
    EXPECT_EQ(ndk.EffectiveRights(QStringLiteral("\\\\SRV1\\DATA\\Projekte")), GetParam().rightsOnProjects);
    EXPECT_TRUE(messages.texts().isEmpty());

    // What the start-up derives ProjectRoot from: the connection of volume DATA.
    TNDSList connections;
    ndk.ListConnections(connections);
    bool found = false;
    for (const TNDSItem& item : connections)
        found
            = found || (item.Text == QLatin1String("DATA") && item.Object.EntryName == QLatin1String("\\\\SRV1\\DATA"));
    EXPECT_TRUE(found);

    ndk.SetFilter(QStringLiteral("Group"));
    TNDSList projects;
    ndk.ListEntries(QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Projekte"), projects);
    EXPECT_GE(projects.size(), 3);
    for (const TNDSItem& p : projects) {
        EXPECT_FALSE(ndk.GetFieldValue(p.Object.EntryName, QStringLiteral("Owner")).isEmpty());
        EXPECT_GE(ndk.GroupMemberCount(p.Object.EntryName), 1);
        EXPECT_GT(ndk.GetFolderCreationDate(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\") + p.Text), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoNetworkTest,
    testing::Values(TDemoCase {"Administrator", QStringLiteral("ADMIN.DIENSTE.SCHULE"), QStringLiteral("RWCEMFA")},
                    TDemoCase {"Teacher", QStringLiteral("bauer.Lehrer.SCHULE"), QStringLiteral("R-C--FA")},
                    TDemoCase {"Pupil", QStringLiteral("lfischer.5a.Schueler.SCHULE"), QStringLiteral("R----F-")},
                    TDemoCase {"Services", QStringLiteral("PROJEKTDIENST.DIENSTE.SCHULE"), QStringLiteral("RWCEMFA")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
